#pragma once

#include "editor/VirtualKeyboardLink.h"
#include "editor/chords/UIKeyboard.h"
#include "editor/chords/VirtualKeyboardEvents.h"
#include "editor/inspectors/UIInspector.h"
#include "framework/BackgroundWorker.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TESKEditor;
class Track;
class UIButton;
class UIMenuField;
class UIString;
class UIWindowBase;

// The on-screen piano of the virtual keyboard panel. Besides the keyboard's own release of a held key, it
// tells its owner when it is hidden or its window loses the focus: keys toggled in chord mode end there too.
class UIVirtualKeys : public UIKeyboard
{
public:
    using UIKeyboard::UIKeyboard;
    void Notify(uint32_t code) override;
    std::function<void()> onLetGo;
    // A note-name setting changed: the owner names its range menus again.
    std::function<void()> onNoteNamesChanged;
};

// The virtual keyboard: a floating panel of the editor window with a tool row (range, size, chord mode,
// source track, MIDI input display), the name of the held chord and the keyboard. Clicked keys sound through
// the source track's instrument; the source track's notes while the song plays, and the live input's notes
// when asked, light its keys; in live mode its keys are tinted by the split point and the play mode.
//
// Threads: the renderer reports the song's notes on its own thread through a note monitor that only pushes
// display words into a lock-free queue; the "VKeyboard" worker drains the queue into atomic per-key words and
// asks the window's thread to show them. Everything else runs on the window's thread.
class UIVirtualKeyboardPanel : public UIInspector, public VirtualKeyboardLink
{
public:
    explicit UIVirtualKeyboardPanel(TESKEditor* editor);
    ~UIVirtualKeyboardPanel() override;

    // ---- VirtualKeyboardLink
    void Open() override;
    void Close() override;
    bool IsShown() const override;
    void RefreshColours() override;
    void ShowSourceTrackNotes(int32_t position) override;
    void ReleaseOwnNotes() override;
    // While the panel is shown and its computer-keyboard switch is on (or the window's exclusive keyboard
    // access takes the keys), the keys of the chosen layout play its keys (see vkeyboard::TypedKeySemitone)
    // through the same path as a click; keys with Shift, Ctrl, Alt or the command key stay shortcuts.
    bool TypedKey(int32_t key, int32_t modifiers, bool down) override;
    void TypedKeysChanged() override;

    bool MessageReceived(PMessage* message) override;

    // The range's choices: the lowest note and the upper bound (one above the highest key), each a C.
    void ChooseLowest(int note);
    void ChooseUpper(int note);
    // The source track's id: -3 the selected track, -1 none.
    void ChooseSource(int32_t id);
    // The tool row's size buttons: one wheel step smaller (-1) or bigger (+1).
    void Resize(int step);
    void SetChordMode(bool on);

    // Shows what the display worker has collected so far (the window's thread does it when the worker asks).
    void ShowCollectedNotes();
    // Whether the worker has nothing left to show: the queue is drained and every key it touched is shown.
    static bool DisplayIdle();

    UIKeyboard* Keyboard() const { return fKeyboard; }
    UIString* ChordLabel() const { return fChordLabel; }
    UIElement* View() const { return fView; }
    UIElement* ToolRow() const { return fToolRow; }
    UIMenuField* LowestField() const { return fLowestField; }
    UIMenuField* HighestField() const { return fHighestField; }
    UIMenuField* SourceField() const { return fSourceField; }
    UIButton* ChordModeButton() const { return fChordModeButton; }
    UIButton* MIDIInputButton() const { return fMIDIInputButton; }
    UIButton* ComputerKeysButton() const { return fComputerKeysButton; }
    void SetComputerKeys(bool on);
    // The C the lower letter row starts at.
    int TypedBase() const { return fTypedBase; }
    // The keys the keyboard itself sounds, ascending.
    const std::vector<uint8_t>& HeldKeys() const { return fHeld; }

    // The renderer's note monitor (any thread, the audio thread in the plug-in): filters by the source
    // track, packs and queues; never blocks or allocates.
    static void RendererEventHook(uint8_t status, uint8_t data1, uint8_t data2, int32_t trackId,
                                  int32_t info);

private:
    void BuildView();
    UIElement* BuildToolRow();
    void KeysChanged();
    void ResetKeys();
    // Every note a computer key started ends.
    void ReleaseTypedKeys();
    Track* TargetTrack() const;
    void SendNote(int32_t trackId, int note, int velocity);
    void SetChordLabel(const char* text);
    void RenameRangeNotes();
    // The chord label from the selected keys ("-" for fewer than two).
    void NameSelectedChord();
    // The track id the note monitor lets through, from the source choice and the selection.
    void UpdateSourceFilter();
    void FillSourceMenu();
    void ApplyRange(int lowest, int upper);
    void ShowAt(UIWindowBase* window);
    void DisplayKey(int key, uint32_t word);
    bool RunDisplayWorker();

    TESKEditor* fEditor;
    UIElement* fView = nullptr;
    UIElement* fToolRow = nullptr;
    UIVirtualKeys* fKeyboard = nullptr;
    UIString* fChordLabel = nullptr;
    UIMenuField* fLowestField = nullptr;
    UIMenuField* fHighestField = nullptr;
    UIMenuField* fSourceField = nullptr;
    UIButton* fChordModeButton = nullptr;
    UIButton* fMIDIInputButton = nullptr;
    UIButton* fComputerKeysButton = nullptr;
    bool fComputerKeys = false;
    int fTypedBase = 48;
    // The note each computer key held down started (-1: none), so that its release ends that note even
    // after an octave shift.
    std::array<int16_t, vkeyboard::kTypedKeyCodes> fTypedNotes = MakeNoTypedNotes();
    static std::array<int16_t, vkeyboard::kTypedKeyCodes> MakeNoTypedNotes()
    {
        std::array<int16_t, vkeyboard::kTypedKeyCodes> none{};
        none.fill(-1);
        return none;
    }
    bool fBuilt = false;
    std::vector<uint8_t> fHeld;
    int32_t fLastTargetId = 0;
    bool fHasLastTarget = false;
    // Keys lit by the song's or the input's notes: shown, not sounded by the next click.
    std::array<bool, 128> fLitByDisplay{};
    std::atomic<bool> fStop{false};
    std::unique_ptr<BackgroundWorker> fWorker;
};

// The panel behind the live-mode menu's "Play mode settings" button: what each right-hand play mode does,
// with the scale mode's nearest-note option and the phrase mode's melody track, early start and section
// change options. The caller owns the returned element and opens it as a layer.
UIElement* PreparePlayModeSettings(TESKEditor& editor);
