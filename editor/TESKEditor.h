#pragma once

#include "editor/EditorOptionValues.h"
#include "editor/EditorPlaybackLinks.h"
#include "editor/EditorPreferenceRows.h"
#include "editor/EditorPreferences.h"
#include "editor/EditorTransportModel.h"
#include "editor/EditorVariableRegistry.h"
#include "editor/PlaybackOptions.h"
#include "editor/SongViewPort.h"
#include "editor/TimelinePort.h"
#include "editor/TransportPort.h"

#include "framework/Object.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class PMessage;
class Track;
class RTSongRenderer;
class RTSongRendererHandler;
class Song;
class UIWindowBase;
class VelquorPluginUnit;

// The main editor: exactly one per process. Every panel, inspector, browser and command reaches the current
// composition, the editor window, the playback objects and the editor-wide preferences through it.
//
// Its duties live in files of their own (start-up, window build, files, history, playback, preferences);
// the declarations below are grouped the same way, one block per duty.
class TESKEditor : public Object
{
public:
    // Receives the start-up job's progress lines: a text and its kind.
    using LogCallback = std::function<void(const char* text, int kind)>;

    // The hub and the window may be null: the editor then makes its own (and owns the hub it made).
    TESKEditor(VelquorPluginUnit* unit, RTSongRendererHandler* hub, LogCallback log, UIWindowBase* window);
    ~TESKEditor() override;

    // The one editor of the process, or null outside its lifetime. Other threads must tolerate null.
    static TESKEditor* Current();

    // ---- Object, window, song access (owner: core) ----

    // ---- Preferences (owner: prefs) ----
    // Reads the preferences from the application's settings into the editor; 0.
    int32_t LoadEditorPreferences();
    // Writes them back into the application's settings message (the application writes the file); 0.
    int32_t StoreEditorPreferences();
    // The few settings the constructor needs before the full load: "uisettings", "win", "font_scaling".
    void ReadEarlyUISettings();

    // The preferences bound by name, and those read one by one; valid for the editor's whole life.
    EditorPreferences& Preferences() { return fPreferences; }
    const EditorPreferences& Preferences() const { return fPreferences; }
    EditorOptionValues& Options() { return fOptions; }
    const EditorOptionValues& Options() const { return fOptions; }
    // The rows the settings pages build their controls from, in their fixed order.
    EditorPreferenceRows& PreferenceRows() { return fPreferenceRows; }
    // The variables the bound-variable commands may set, by id.
    EditorVariableRegistry& Variables() { return fVariables; }
    // The standalone keeps its preview choices under keys without the plug-in's "vst_" prefix.
    void SetPreferenceKeysForStandalone(bool standalone) { fStandalonePreferenceKeys = standalone; }
    // "master_gain" as the playback hub takes it: within [0.0001, 2].
    float PlaybackMasterGain() const;
    // Where "Loading preferences..." and its status go (the start-up log); nothing without one.
    void SetPreferencesLog(std::function<void(const char* text, const char* status)> log);
    // The window whose scale and redraws the preferences and their commands use; null: none.
    void SetPreferencesWindow(UIWindowBase* window) { fPreferencesWindow = window; }
    UIWindowBase* PreferencesWindow() const { return fPreferencesWindow; }
    // The language-model service choice (the callback of its settings row): the base URL of the service.
    void SelectAIService(int32_t service);

    // ---- Compositions, history, editor state in the song (owner: files) ----
    // A new song the caller owns: the built-in default composition.
    Song* CreateDefaultComposition();
    // A new song the caller owns: the user's default composition, else the built-in one.
    Song* NewComposition();
    // Makes song current and deletes the old one; the status text may be null.
    void ReplaceSong(Song* song, bool fromFile, const char* statusText);
    // Loads a composition file and makes it current; false (current song kept) when it cannot be read.
    bool OpenComposition(const char* path);
    // The finishing steps for a song that just became current.
    void CompositionOpened();
    // Records one undo step with a printf-style comment.
    void Do(const char* format, ...);
    // The editor's view state into the song and back (for composition files and the host's project).
    void WriteEditorState();
    void ReadEditorState();

    // ---- Playback commands and the transport model (owner: playback) ----
    // Stops; with toggle set a stopped editor starts instead; keepCursor leaves the cursor where it stopped.
    void StopPlayback(bool toggle, bool keepCursor);
    // Toggles playback of the whole song; onStop (may be empty) runs when this playback stops.
    void PlaySong(std::function<void()> onStop);
    // As PlaySong; stopAtSelectionEnd stands for "stop_playback_at_the_end_of_timeline_selection" for this
    // start only.
    void PlaySong(std::function<void()> onStop, bool stopAtSelectionEnd);
    // Selects [start, end) on the timeline, puts the cursor at start and, with playMode 1, plays it: to the
    // selection's end, or on to where the options say when runPastEnd is set.
    void PlaySongSection(int32_t start, int32_t end, int32_t playMode, bool runPastEnd,
                         std::function<void()> onStop);
    // A track's content in [start, end) changed while the song plays: its notes stop at once when the play
    // position is in the span (or up to 256 ticks before it).
    void CutTrackNotesInSpan(int32_t start, int32_t end, Track* track);
    // Every sound off: stops the song and the previews, then the output's panic.
    void Panic();

    // The plug-in's process block, on the host's audio thread, at each change of the host's play state. It
    // only sets atomics and the main renderer's fields and posts 'XPRt' ("running") to the window.
    void OnHostTransport(bool running);
    // 'XPRt' on the window thread.
    void HostTransportChanged(bool running);
    // 'XUPd' on the window thread: the host's position moves the cursor while the editor does not play.
    void HostPositionChanged(int64_t samplePosition);
    // The window's timer: what the audio thread could only flag (a host transport change whose 'XPRt' got
    // lost, a redraw after a loop pass regenerated phrases) and the song's natural end (the Play button
    // released, the stop callback run).
    void ServicePlayback();

    // The editor's construction links its hub, output, window and song access here; until then the commands
    // find nothing to play.
    void ConnectPlayback(EditorPlaybackLinks links);
    // The song is playing: the output exists and the hub's renderer 0 plays.
    bool IsSongPlaying();
    // The hub's renderer 0, or null.
    RTSongRenderer* GetMainRenderer();
    // Where the last start began.
    int32_t GetPlaybackStartPosition() const { return fPlaybackStartPosition; }
    // Live mode's renderer (live mode owns it); Play and Stop only end it while the song view is live.
    void SetLiveRenderer(RTSongRenderer* renderer) { fLiveRenderer = renderer; }
    std::array<uint8_t, 128>& GetLiveKeys() { return fLiveKeys; }

    EditorTransportModel& GetTransportModel() { return fTransportModel; }
    TransportPort& GetTransportPort() { return fTransportPort; }
    TimelinePort& GetTimelinePort() { return fTimelinePort; }
    SongViewPort& GetSongViewPort() { return fSongViewPort; }
    PlaybackOptions& GetPlaybackOptions() { return fPlaybackOptions; }
    // Copies the preferences the playback commands read into their options; after every load and every
    // bound-variable change.
    void ApplyPlaybackPreferences();

private:
    // ---- (owner: core) ----

    // ---- (owner: prefs) ----
    void WritePreferencesLog(const char* status);
    void ReadExplicitPreferences(PMessage& settings);
    void WriteExplicitPreferences(PMessage& settings);
    void ApplyProcessWidePreferences();

    EditorPreferences fPreferences;
    EditorOptionValues fOptions;
    EditorPreferenceRows fPreferenceRows{fPreferences, fOptions,
                                         [this](int32_t service) { SelectAIService(service); }};
    EditorVariableRegistry fVariables = MakePreferenceVariables(fPreferences, fOptions);
    bool fStandalonePreferenceKeys = false;
    // A key file that exists but could not be read is left alone by the store unless a new key was set.
    bool fAPIKeyUnreadable = false;
    std::function<void(const char* text, const char* status)> fPreferencesLog;
    UIWindowBase* fPreferencesWindow = nullptr;

    // ---- (owner: files) ----

    // ---- (owner: playback) ----
    Song* PlaybackSong() const;
    bool TakeRendererLock();
    void ReleaseRendererLock();
    void SetOwnClock(bool on);
    void FinishPreviews();
    void ReleasePlayButton();
    void RunStopCallback();
    void SendControllerResets(Song& song);
    void PrepareMetronome(Song& song);
    void InstallPassCallback(RTSongRenderer& renderer);
    void StopLive();

    EditorPlaybackLinks fPlaybackLinks;
    EditorTransportModel fTransportModel;
    TransportPort fTransportPort{fTransportModel};
    TimelinePort fTimelinePort{fTransportModel};
    SongViewPort fSongViewPort{fTransportModel};
    PlaybackOptions fPlaybackOptions;
    std::function<void()> fStopCallback;
    int32_t fPlaybackStartPosition = 0;
    std::array<uint8_t, 128> fLiveKeys{};
    RTSongRenderer* fLiveRenderer = nullptr;
    RTSongRenderer* fPassCallbackRenderer = nullptr;
    // Written by the host's audio thread, read by the window thread.
    std::atomic<bool> fHostRunning{false};
    std::atomic<uint32_t> fHostTransportChanges{0};
    uint32_t fHostTransportHandled = 0;
    // Set on the audio thread when a loop pass regenerated phrases; shared with the pass callback, which may
    // outlive the editor inside its renderer.
    std::shared_ptr<std::atomic<bool>> fPassRegenerated = std::make_shared<std::atomic<bool>>(false);
};
