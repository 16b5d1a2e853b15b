#pragma once

#include "framework/TArray.h"
#include "theory/BasicChord.h"
#include "theory/GuitarFingering.h"
#include "theory/GuitarSetup.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIElement.h"

#include <functional>
#include <memory>

class SongFragment;
class UIButton;
class UIURLString;
class UIWindowBase;
template <typename T> class UIValueSelector;

// The guitar fingering of one chord as a row: the fingering's fret marks ("X 3 2 O 1 O"), buttons and a
// selector that step through every fingering the search finds for the chord under the guitar setup, and, when
// asked for, the setup editor's button and a warning for a fingering found only with looser limits. Each
// choice is written into the chord's stored fingering. Every repaint compares the chord and the setup with
// those the list was made for and searches again only when they differ.
class UIGuitarChordView : public UIElement
{
public:
    UIGuitarChordView(SongFragment* fragment, bool showSetupButtons, bool tintIcons);
    // The copy shown inside the fingering editor: the same chord, list and fingering, without the fret text
    // and with the setup buttons.
    explicit UIGuitarChordView(const UIGuitarChordView& other);
    ~UIGuitarChordView() override;
    UIGuitarChordView& operator=(const UIGuitarChordView&) = delete;

    // The panel that edits a guitar setup in place: tuning, capo, from and to fret, and with forChords the
    // search limits and "Update fingerings in all chords". onChange(true) follows a tuning or capo change,
    // onChange(false) a limit's. The setup must outlive the panel.
    static UIElement* PrepareGuitarSetupEditor(guitar_setup* setup, bool forChords,
                                               std::function<void(bool)> onChange);

    // Synchronises with the chord and the setup, then lays the row out in the frame the owner gave it.
    void Draw(PDrawSurface* surface) override;

    SongFragment* Fragment() const { return fFragment; }
    // A new chord to show; null empties the fingering and the list.
    void SetFragment(SongFragment* fragment);
    // A chord that is not a fragment's; used only when both are given.
    void SetExternalChord(BasicChord* chord, Scale* scale);
    // 0: the theme's colours.
    void SetColourOverride(uint32_t colour) { fColourOverride = colour; }
    uint32_t ColourOverride() const { return fColourOverride; }

    const guitar_fingering& CurrentFingering() const { return fFingering; }
    PString FingeringText() const;
    const TArray<guitar_fingering>& Fingerings() const { return fList; }
    // 1-based place of the current fingering in the list.
    int32_t CurrentIndex() const { return fIndex; }
    bool CurrentInList() const { return fFound; }
    UIValueSelector<int>* Selector() const { return fSelector; }
    UIButton* WarningButton() const { return fWarning; }
    UIButton* SetupButton() const { return fSetupButton; }
    // The text the warning shows for a fingering's search result.
    static const char* WarningText(int8_t status);

    // The list for the chord copy again (always when force is set or the list is empty), then the index, the
    // selector and the warning.
    void RegenerateUIForNewChord(bool force);
    // The browse actions of the buttons and the selector, each followed by the write-back into the chord.
    void ShowPrevious();
    void ShowNext();
    void SelectFingering(int index);
    // What a change in the setup editor opened from this view does.
    void SetupChanged(bool tuningOrCapo);
    // A view drawn detached inside another element (the master track's lane) takes its presses from that
    // element: the part under the point (a window point) acts as clicked, its pop-ups opening in window.
    // False when the point is outside the view or on no part of it.
    bool PressAt(PPoint point, int buttons, UIWindowBase* window);
    // The pop-up with this view's copy and a fretboard under the anchor.
    void OpenChordFingeringEditor(UIElement* anchor);
    // The setup editor as a pop-up layer at the button's right edge.
    void OpenSetupEditor(UIElement* anchor);

    // Called when the user chose another fingering (the chord's stored fingering has changed).
    std::function<void(UIGuitarChordView*)> fingeringChanged;
    std::function<void(UIGuitarChordView*)> setupChanged;

    // Installed by the editor: recompute every master-track chord's fingering (after a setup change), and
    // sound a chord with its fingering.
    static std::function<void()>& AllChordsUpdater();
    static std::function<void(const BasicChord&)>& FingeringPreview();

private:
    void CommonInit(bool tintIcons);
    void Synchronise();
    void ApplyColourOverride();
    void WriteBack();
    void UpdateText();
    void Relayout();
    BasicChord* SourceChord();

    // The window of an element, or for a detached view the window of the element that drew it.
    UIWindowBase* WindowOf(UIElement* element) const;
    UIWindowBase* fHostWindow = nullptr; // not owned
    SongFragment* fFragment = nullptr;   // not owned
    BasicChord* fExternalChord = nullptr;
    Scale* fExternalScale = nullptr;
    BasicChord fChord;
    Scale fScale;
    guitar_setup* fSetup = nullptr;
    bool fShowText = true;
    bool fShowBrowse = true;
    bool fShowSetupButtons = false;
    bool fTintIcons = false;
    guitar_fingering fFingering;
    guitar_setup fCachedSetup;
    int32_t fIndex = 1;
    bool fFound = false;
    TArray<guitar_fingering> fList;
    uint32_t fTint = 0x50FFFFFF;
    float fBrowseIconScale = 0.8f;
    float fSetupIconScale = 0.8f;
    UIURLString* fText = nullptr;
    UIButton* fPrevious = nullptr;
    UIButton* fNext = nullptr;
    UIButton* fSetupButton = nullptr;
    UIButton* fWarning = nullptr;
    UIValueSelector<int>* fSelector = nullptr;
    uint32_t fColourOverride = 0;
    uint32_t fAppliedOverride = 0xFFFFFFFF;
    PRect fLaidOut{0, 0, -1, -1};
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
};
