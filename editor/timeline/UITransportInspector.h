#pragma once

#include "editor/inspectors/UIInspector.h"
#include "editor/timeline/TransportState.h"

#include <cstdint>

class EditorPanelRegistry;
class TESKEditor;
class UIButton;
class UIElement;

// The inspector named "Transport": it owns the transport bar (Back, Forw, Stop, Play, Record, Loop) that the
// song editor panel shows, takes the transport commands as four-character codes (from the bar, the keyboard
// shortcuts and other panels), and keeps the loop, region and speed settings through TransportState.
class UITransportInspector : public UIInspector
{
public:
    UITransportInspector(Context* parent, TESKEditor* editor);
    ~UITransportInspector() override;

    // Builds the bar once; the inspector keeps it and its buttons, and is the bar's context.
    UIElement* CreateTransportView();
    // The loop and region flags, reaching the first renderer (see TransportState).
    void SetPlayState(bool loop, bool region);
    // LIVE mode turns the bar's song controls off (false) and on again (true), stopping playback; Stop stays
    // usable.
    void EnableTransport(bool on);
    // While the host's transport drives the plug-in the buttons are off.
    void SetTransportLockedByHost(bool hostPlaying);

    bool MessageReceived(PMessage* message) override;

    // The "Playback Options" panel: host sync, the stop and start rules, the snap to the beat, which phrases
    // play, the playback speed and the bar's optional buttons.
    UIElement* PreparePlaybackPropertiesView();
    // The "Record Options" panel: record to a new track at each loop pass, and the conversion of a take to
    // relative notes with its mapping.
    UIElement* PrepareRecordPropertiesView();
    // The right clicks on Play and Record: the panels as modal layers at their buttons; false without the
    // button's window.
    bool OpenPlaybackOptions();
    bool OpenRecordOptions();
    // The "Loop Options" panel: "Region:" (the timeline range's enabled flag) and the range's start and end
    // in the timeline's primary format. A new panel for each layer; the caller owns it.
    UIElement* PrepareLoopPropertiesView();
    // Opens the panel as a modal layer at the Loop button (its right click); false without the button's
    // window.
    bool OpenLoopOptions();

    TransportState& State() { return fState; }
    UIButton* PlayButton() const { return fPlay; }
    UIButton* StopButton() const { return fStop; }
    UIButton* LoopButton() const { return fLoop; }
    UIButton* RecordButton() const { return fRecord; }
    UIButton* BackButton() const { return fBack; }
    UIButton* ForwButton() const { return fForw; }

    // Start a new track each time the loop ends while recording ("rec2newtrk"); the editor's import reads
    // it through SetRecordToNewTrack.
    int32_t recordToNewTrack = 0;
    int32_t controlsEnabled = 1;

private:
    void Stop();
    void Panic();
    void Back();
    void Forward();
    void PlaybackEnded(PMessage* message);
    void OpenPanel(PMessage* message);
    void ShowPanelAtPlayButton();
    void Broadcast(const char* name);
    void SetButton(UIButton* button, int32_t state);
    void StartRecording();
    // The layer's id, 0 when the button has no window.
    uint32_t OpenOptions(UIButton* at, UIElement* (UITransportInspector::*prepare)(), const char* title);
    // The Forw and Back buttons follow "show_ff_rew_buttons", the metronome's button "show_metronome_button".
    void ShowOptionalButtons();
    // The range changed here: the timeline and the panels that show it follow.
    void AnnounceRangeChange();
    // An open "Loop Options" layer shows the range as it is now.
    void RefreshLoopOptions();

    TESKEditor* fEditor; // not owned
    TransportState fState;
    UIElement* fBar = nullptr; // owned by the tree it is placed in
    UIButton* fStop = nullptr;
    UIButton* fPlay = nullptr;
    UIButton* fRecord = nullptr;
    UIButton* fLoop = nullptr;
    UIButton* fBack = nullptr;
    UIButton* fForw = nullptr;
    // The last "Loop Options" layer in the Loop button's window; it may have closed since (the window is
    // asked before it is touched).
    uint32_t fLoopOptionsLayer = 0;
    int32_t fHostLockListener = 0;
    int32_t fRecordStateListener = 0;
};

// Fills the editor window's transport-inspector slot: the inspector becomes a child of the editor's bus
// context, where the song editor panel finds it by its name to place the bar.
void RegisterTransportInspector(TESKEditor& editor);
