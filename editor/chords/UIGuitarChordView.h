#pragma once

#include "framework/PFormattedText.h"
#include "theory/BasicChord.h"
#include "theory/GuitarFingering.h"
#include "theory/GuitarSetup.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIElement.h"

#include <functional>
#include <memory>

class SongFragment;

// The guitar fingering of one chord, shown as a line of fret marks ("X 3 2 O 1 O"). It follows its chord:
// every paint compares the fragment's chord with the copy it last showed and finds the fingering again when
// the chord changed. The browse buttons, the fingering selector and the setup and fingering editors are not
// part of this view yet; it shows the fingering the chord keeps.
class UIGuitarChordView : public UIElement
{
public:
    UIGuitarChordView(SongFragment* fragment, bool showSetupButtons, bool tintIcons);
    ~UIGuitarChordView() override;
    UIGuitarChordView(const UIGuitarChordView&) = delete;
    UIGuitarChordView& operator=(const UIGuitarChordView&) = delete;

    // The panel that edits a guitar setup in place: tuning, capo, from and to fret, and with forChords the
    // search limits and "Update fingerings in all chords". onChange(true) follows a tuning or capo change,
    // onChange(false) a limit's. The setup must outlive the panel.
    static UIElement* PrepareGuitarSetupEditor(guitar_setup* setup, bool forChords,
                                               std::function<void(bool)> onChange);

    void CalculateLimits() override;
    // Synchronises with the chord, then draws the fret marks.
    void Draw(PDrawSurface* surface) override;

    SongFragment* Fragment() const { return fFragment; }
    // A new chord to show; null empties the fingering.
    void SetFragment(SongFragment* fragment);
    // 0: the theme's text colour.
    void SetColourOverride(uint32_t colour) { fColourOverride = colour; }
    uint32_t ColourOverride() const { return fColourOverride; }
    const guitar_fingering& CurrentFingering() const { return fFingering; }
    // The text the view shows now.
    PString FingeringText() const;

    // Called when the user chose another fingering (the chord's stored fingering has changed).
    std::function<void(UIGuitarChordView*)> fingeringChanged;
    std::function<void(UIGuitarChordView*)> setupChanged;

private:
    void Synchronise();

    SongFragment* fFragment = nullptr; // not owned
    BasicChord fChord;
    Scale fScale;
    bool fHasChord = false;
    bool fShowSetupButtons = false;
    bool fTintIcons = false;
    guitar_fingering fFingering;
    uint32_t fColourOverride = 0;
    std::unique_ptr<PFormattedText> fText;
};
