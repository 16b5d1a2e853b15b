// The chord builder of the chord controller's kind selector: one toggle per interval, columns by chord tone.
#include "editor/chords/ChordBuilderIntervals.h"
#include "editor/chords/UIChordController2.h"

#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "theory/ChordDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr uint32_t kInScaleEdge = 0xff00ff00;
constexpr uint32_t kOutOfScaleEdge = 0xffff0000;
constexpr int32_t kBuilderEdgeWidth = 2;
constexpr int32_t kBuilderCornerRadius = 8;
// Shown by ToggleChordBuilderInterval when the user tries to turn the root off.
constexpr const char* kRootRequired =
    "The root note must always be turned on.\nUsing rootless chords is possible by editing the voicing.";
} // namespace

// Rebuilds all toggles from the current chord. A button is on when its semitone count is among the
// chord's intervals; an interval that isn't in kChordBuilderIntervals has no button. The chord is
// resolved on a copy, so a chord held as a degree stays one.
void UIChordController2::RegenerateChordBuilder(UIElement* builder)
{
    if (builder == nullptr) return;
    builder->SetGroupKind(HORIZONTAL);
    const Scale* active = ActiveScale();
    BasicChord resolved(chord);
    resolved.ResolveScaleDegree(active);

    UIElementWindow* window = builder->Window();
    // The builder may have no window, and locking may fail; the toggles are built either way. The
    // result is kept so that the lock is released only if it was taken.
    const bool locked = window != nullptr && window->LockWindow();
    if (window != nullptr) window->SuspendDrawing();
    builder->RemoveAllChildren(false, true);

    PFontManager* fonts = PFontManager::Get();
    PFormattedText measure("Root", nullptr, 0xFF000000);
    const int h = measure.GetHeight();
    // A quarter is added to the text height: 16 gives 20. The width of "Root" in the chord font,
    // plus 8, then serves for every button, so the columns line up.
    const int size = h + h / 4;
    PFont* font = fonts->GetFont(fonts->GetChordFontName(), 0, static_cast<float>(-size), 0);
    PFormattedText measureInFont("Root", font, 0xFF000000);
    const auto width = static_cast<float>(measureInFont.GetWidth() + 8);
    const auto height = static_cast<float>(size);

    UIElement* column = nullptr;
    for (const chord_builder_interval& entry : kChordBuilderIntervals)
    {
        // A column is started by the first entry after a closed one and joins the builder at
        // closesColumn: "Root" stands alone, the flat and the natural third share the third
        // column. The table's last entry must close its column, or that column would never be
        // added.
        if (column == nullptr) column = new UIElement(VERTICAL, "buildercolumn", 0, 0.5f);
        auto* button =
            new UIButton(entry.label, [this](UIButton* pressed) { ToggleChordBuilderInterval(pressed); });
        button->SetBehaviour(button->Behaviour() | UIB_TOGGLE | UIB_MODIFIERS_KEEP_RADIO |
                             UIB_RADIO_ONLY_WHEN_OFF);
        button->AddFlags(UI_RADIO_BUTTON);
        const bool on = std::find(resolved.intervals.begin(), resolved.intervals.end(), entry.semitones) !=
                        resolved.intervals.end();
        button->SetState(on ? 1 : 0);
        // The edge tells whether the note lies in the active scale. The sum can pass the octave:
        // root 7 with interval 22 asks for 29.
        const uint32_t edge = active->ContainsNote(resolved.root + resolved.rootAlteration + entry.semitones)
                                  ? kInScaleEdge
                                  : kOutOfScaleEdge;
        button->SetEdgeTokens(edge, edge, kBuilderEdgeWidth);
        button->SetRadiusTokens(kBuilderCornerRadius, kBuilderCornerRadius);
        // ToggleChordBuilderInterval reads the interval back from this value, not from the label.
        button->Value() = PValue(static_cast<int32_t>(entry.semitones));
        if (font != nullptr) button->SetFont(font);
        button->SetSizeLimits(width, width, height, height, 0, 0.5f);
        button->SetPreferredSize(width, height);
        column->AddChild(button);
        if (entry.closesColumn)
        {
            builder->AddChild(column);
            column = nullptr;
        }
    }
    if (font != nullptr) font->Release();
    builder->CalculateGroupLimits();
    if (window != nullptr)
    {
        window->ResumeDrawing();
        builder->RequestRelayout();
        builder->Invalidate();
    }
    if (locked) window->UnlockWindow();
}

// Reads the button's state as the click left it and edits a copy of the chord's intervals. Turning
// on 3 in 0, 4, 7 drops 4, its alternative, and gives 0, 3, 7. The chord is then looked up from
// the new intervals.
void UIChordController2::ToggleChordBuilderInterval(UIButton* button)
{
    if (button == nullptr) return;
    const int semitones = button->Value().GetInt32();
    const bool on = button->GetState() != 0;
    BasicChord copy(chord);
    std::vector<int> intervals(copy.intervals.begin(), copy.intervals.end());
    if (on)
    {
        // With either of the two lowest modifier bits set the alternatives stay: the same click
        // then gives 0, 3, 4, 7.
        if ((button->LastModifiers() & 3) == 0)
            for (int other : ChordBuilderAlternatives(semitones))
                intervals.erase(std::remove(intervals.begin(), intervals.end(), other), intervals.end());
        if (std::find(intervals.begin(), intervals.end(), semitones) == intervals.end())
            intervals.push_back(semitones);
        // The new interval was added at the end and has to move to its place; erasing keeps the
        // order, so the other branch needs no sort.
        std::sort(intervals.begin(), intervals.end());
    }
    else if (semitones != 0)
        intervals.erase(std::remove(intervals.begin(), intervals.end(), semitones), intervals.end());
    else
    {
        // A chord is built on its root: the button stays on.
        if (UIElementWindow* window = button->Window())
        {
            const PRect frame = button->GetFrame();
            window->ShowHelpText(kRootRequired, PPoint(frame.left, frame.bottom), button);
        }
        // The click has already switched the button off, so it is set back on by hand. The chord
        // stays untouched.
        button->SetState(1);
        button->Invalidate();
        return;
    }

    // The search names the pitches by their lowest one: they are placed from middle C on, so that a root a
    // flat below C stays above it.
    BasicChord resolved(copy);
    // Only the search needs the root as a pitch: root 2 with alteration -1 gives 61. The copy
    // stays unresolved for the steps below.
    resolved.ResolveScaleDegree(ActiveScale());
    BasicChord found;
    FindChordForIntervals(60 + resolved.root + resolved.rootAlteration, intervals, &found);
    // The new kind on the chord's own root, bass, octave and place.
    found.root = copy.root;
    found.rootAlteration = copy.rootAlteration;
    // Root, bass and mode all come from the unresolved copy and belong together: a degree number
    // under the wrong mode would be read as a letter root.
    found.degreeMode = copy.degreeMode;
    found.bass = copy.bass;
    found.bassAlteration = copy.bassAlteration;
    found.octave = copy.octave;
    found.start = copy.start;
    found.length = copy.length;
    SetChord(&found, true);
}
