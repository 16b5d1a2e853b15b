#pragma once

#include "framework/PString.h"
#include "ui/toolkit/UIElement.h"

#include <array>
#include <cstdint>
#include <functional>

class BasicChord;
class Scale;
class UIButton;
class UIKeyboard;
class UIMenuField;
class UIMenuSelector;
class UIPopUp;
class UIWindowBase;

// The voicing editor: a keyboard on which the sounding copies of a chord's tones are toggled, the voicings of
// the library in a menu, and "Reset". In chord mode it edits the voicing of one chord (shown with its real
// notes); in universal mode a voicing text for chords of three to seven notes on C, with "Show:" choosing the
// size edited, the four "Add" buttons for extensions the chord lacks and "Save..." into the library. The
// chord, scale and text belong to the caller, who keeps them alive while the editor exists.
class ChordVoicingEditor : public UIElement
{
public:
    // The universal text every editor starts from when it is given an empty one.
    static constexpr const char* kDefaultUniversalText =
        "New@0;0;0$0;0;0;0$0;0;0;0;0$0;0;0;0;0;0$0;0;0;0;0;0;0$";

    ChordVoicingEditor(bool isChord, BasicChord* chord, Scale* scale, PString* voicingText,
                       std::function<void(const PString&)> onChange);
    ~ChordVoicingEditor() override;

    // ---- what the widgets do (the tests call them as the widgets would)
    // A key was toggled on the keyboard.
    void KeyboardChanged();
    // A voicing of the menu was chosen: its whole text.
    void ChooseVoicing(const PString& text);
    void Reset();
    // "Show:" moved to size − 3.
    void ShowChanged(int value);
    // An "Add" button (7, 9, 11, 13) was switched.
    void AddToggled(int extension, bool on);
    // OK in the save dialog with the typed name.
    void SaveAs(const char* name);
    // The name the save dialog proposes.
    PString ProposedSaveName() const;
    void OpenSaveDialog();

    // ---- state
    bool IsChordMode() const { return fIsChord; }
    UIKeyboard* Keyboard() const { return fKeyboard; }
    UIMenuField* MenuField() const { return fMenuField; }
    UIButton* SaveButton() const { return fSave; }
    UIMenuSelector* ShowSelector() const { return fShow; }
    UIButton* AddButton(int extension) const;
    // The tone number of a key: 1 root, 3 third … 13 thirteenth, 0 none. The keyboard keeps them as its key
    // states, shows them and lets only those keys toggle.
    int ToneNumber(int key) const;
    // The shown chord size − 3 (universal mode).
    int ShowValue() const { return fShowValue; }
    // The label the menu field shows.
    const PString& ShownName() const;
    // The keys selected now, ascending.
    std::vector<int> SelectedKeys() const;
    // Redraws the keyboard marks from the chord or the text.
    void RefreshKeyboard();

private:
    void FillMenu(int chordSize, const char* mark);
    void ShowName(const PString& name);
    PString CurrentName() const;
    // The group of the selected keys, as the keyboard shows them.
    PString GroupFromKeys() const;
    void SetToneNumber(int pitchClass, int tone);
    void SetAddStates();

    bool fIsChord;
    BasicChord* fChord;
    Scale* fScale;
    PString* fText;
    std::function<void(const PString&)> fOnChange;
    UIKeyboard* fKeyboard = nullptr;
    UIMenuField* fMenuField = nullptr;
    UIButton* fSave = nullptr;
    UIMenuSelector* fShow = nullptr;
    std::array<UIButton*, 4> fAdd{};
    int fShowValue = 0;
    // The resolved note of each tone in chord mode.
    std::array<int, 7> fToneNotes{};
    int fToneCount = 0;
};

ChordVoicingEditor* BuildChordVoicingEditorElement(bool isChord, BasicChord* chord, Scale* scale,
                                                   PString* voicingText,
                                                   std::function<void(const PString&)> onChange);
// Opens the editor below the point; onClose runs when the layer closes. The layer's id, 0 without a window.
uint32_t OpenChordVoicingEditorLayer(UIWindowBase* window, bool isChord, BasicChord* chord, Scale* scale,
                                     PString* voicingText, PPoint point, int32_t side,
                                     std::function<void()> onClose,
                                     std::function<void(const PString&)> onChange);
