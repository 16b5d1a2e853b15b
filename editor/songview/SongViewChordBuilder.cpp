/*
 * Builds the grid of interval buttons for a slot's chord and writes each press back to the slot.
 * UpdateChordBuilder empties the group and refills it from kChordBuilderIntervals, and each button
 * calls ChordBuilderToggled, which edits a sorted interval list and passes it to
 * AssignSlotIntervals to be turned back into a chord. The new chord is then previewed and
 * announced through ChordChanged. All of this works on copies with an absolute root, so a slot
 * that stores a scale degree is converted back just before the write.
 */
#include "editor/TESKEditor.h"
#include "editor/chords/ChordBuilderIntervals.h"
#include "editor/chords/ChordPreview.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/songview/ChordToolLayers.h"
#include "editor/songview/SongView.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "model/song/SongFragment.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "theory/ChordDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <vector>

namespace
{
constexpr uint32_t kInScaleText = 0xFF00FF00;
constexpr uint32_t kOutOfScaleText = 0xFFFF0000;
constexpr uint32_t kBuilderLayerFlags = 0x210;
constexpr const char* kRootHelp =
    "The root note must always be turned on.\nUsing rootless chords will be possible shortly...";

Scale BuilderScaleAt(SongFragment* slot)
{
    // Returns a copy, so callers never handle null: without a slot or a scale they get a
    // default-constructed Scale.
    const Scale* scale = slot != nullptr ? slot->GetScale() : nullptr;
    return scale != nullptr ? *scale : Scale();
}

// The slot's chord with an absolute root.
BasicChord ResolvedSlotChord(SongFragment* slot, const Scale& scale)
{
    // Only the copy is resolved. The slot itself keeps its scale degree, which AssignSlotIntervals
    // later tests to choose the form to store.
    BasicChord chord(slot->chord);
    if (chord.degreeMode != 0) chord.ResolveScaleDegree(&scale);
    return chord;
}
} // namespace

void MasterTrackChordTools::UpdateChordBuilder(SongFragment* slot, UIElement* group, bool noDependentRefresh,
                                               bool compact, bool)
{
    if (slot == nullptr || group == nullptr) return;
    UIWindowBase* window = fView.ChordToolWindow();
    const bool inWindow = group->Window() != nullptr;
    const bool locked = window != nullptr && window->LockWindow();
    // A group already in a window may be changed only under that window's lock, so a refused lock
    // leaves the old buttons standing. A group still being built, as in OpenChordBuilderLayer,
    // goes on without it.
    if (inWindow && !locked) return;

    const Scale scale = BuilderScaleAt(slot);
    const BasicChord chord = ResolvedSlotChord(slot, scale);
    while (group->CountChildren() > 0)
        group->RemoveChild(group->ChildAt(0), false);

    PFontManager* fonts = PFontManager::Get();
    const char* sample = compact ? "#11" : "Root";
    PFont* system = fonts->GetSystemFont();
    PFormattedText measure(sample, system, 0xFF000000);
    const int h = measure.GetHeight();
    if (system != nullptr) system->Release();
    // Each fraction is cut to a whole number on its own: h = 18 gives 18 + 4 + 9 = 31. The result
    // is both the button height and, negated, the size asked of the chord font.
    const int b = h + h / 4 + h / 2;
    PFont* chordFont = fonts->GetFont(fonts->GetChordFontName(), 0, static_cast<float>(-b), 0);
    PFormattedText measureChord(sample, chordFont, 0xFF000000);
    const float width = static_cast<float>(measureChord.GetWidth() + 8);
    const auto height = static_cast<float>(b);

    UIElement* column = nullptr;
    for (const chord_builder_interval& entry : kChordBuilderIntervals)
    {
        // A column is started on demand and joins the group only at an entry with closesColumn, so
        // the last entry of the table has to close its column.
        if (column == nullptr) column = new UIElement(VERTICAL, "buildercolumn", 0.5f, 0.5f);
        const char* label = compact && entry.semitones == 0 ? "R" : entry.label;
        const int interval = entry.semitones;
        // The button keeps the bare slot pointer, so the slot has to outlive the buttons or the
        // group has to be refilled first.
        auto* button = new UIButton(label, [this, slot, interval, noDependentRefresh](UIButton* pressed)
                                    { ChordBuilderToggled(slot, interval, pressed, noDependentRefresh); });
        button->SetName(label);
        button->SetBehaviour(button->Behaviour() | UIB_TOGGLE);
        // The test uses the sounding note, not the bare interval: root 2 with alteration 0 and
        // interval 4 asks the scale about note 6.
        const uint32_t colour =
            scale.ContainsNote(chord.root + chord.rootAlteration + interval) ? kInScaleText : kOutOfScaleText;
        button->SetLabelStyle(colour, colour);
        if (chordFont != nullptr) button->SetFont(chordFont);
        button->SetState(
            std::find(chord.intervals.begin(), chord.intervals.end(), interval) != chord.intervals.end() ? 1
                                                                                                         : 0);
        button->SetSizeLimits(width, width, height, height, 0, 0.5f);
        button->SetPreferredSize(width, height);
        column->AddChild(button);
        if (entry.closesColumn)
        {
            group->AddChild(column);
            column = nullptr;
        }
    }
    // Released only after the loop, since every button is given this same font.
    if (chordFont != nullptr) chordFont->Release();
    group->CalculateGroupLimits();
    if (inWindow) group->RequestRelayout(group, 0, nullptr);
    if (locked) window->UnlockWindow();
}

void MasterTrackChordTools::AssignSlotIntervals(SongFragment* slot, const BasicChord& resolved,
                                                const std::vector<int>& intervals, const Scale& scale)
{
    if (slot == nullptr) return;
    // Read before Assign replaces the chord, because the old form decides the new one.
    const bool wasDegree = slot->chord.degreeMode != 0;
    const int root = resolved.root;
    BasicChord found;
    // The search starts from a note built on 60: root 7 with alteration -1 gives 66. The root is
    // then set again from the resolved chord, so the slot's root stays whatever the search put
    // there.
    FindChordForIntervals(60 + root + resolved.rootAlteration, intervals, &found);
    found.root = static_cast<int16_t>(root);
    found.degreeMode = 0;
    if (wasDegree) found.ConvertToScaleDegree(&scale);
    slot->chord.Assign(found, true);
}

bool MasterTrackChordTools::ChordBuilderToggled(SongFragment* slot, int interval, UIButton* button,
                                                bool noDependentRefresh)
{
    if (slot == nullptr || button == nullptr) return false;
    // The button has already toggled when this runs, so its state is the wanted one. The result is
    // true only if the slot's chord was written.
    const bool on = button->GetState() != 0;
    if (!on && interval == 0)
    {
        // A chord is built on its root: the button stays on.
        if (UIWindowBase* window = fView.ChordToolWindow())
        {
            const PRect frame = button->GetFrame();
            window->ShowHelpText(kRootHelp, PPoint(frame.left, frame.bottom), button);
        }
        button->SetState(1);
        button->Invalidate();
        return false;
    }
    const Scale scale = BuilderScaleAt(slot);
    BasicChord copy = ResolvedSlotChord(slot, scale);
    std::vector<int> intervals(copy.intervals.begin(), copy.intervals.end());
    if (on)
    {
        const uint32_t modifiers = GetModifiers();
        // A plain press replaces the alternatives, while Shift or Control keeps them. If 3 is
        // listed as an alternative of 4, pressing 4 turns {0, 3, 7} into {0, 4, 7}, or into {0, 3,
        // 4, 7} with Shift held.
        if ((modifiers & (key_modifier::kShift | key_modifier::kControl)) == 0)
            for (int other : ChordBuilderAlternatives(interval))
                intervals.erase(std::remove(intervals.begin(), intervals.end(), other), intervals.end());
        // Keeps the list free of duplicates, and the sort below restores ascending order after the
        // append.
        if (std::find(intervals.begin(), intervals.end(), interval) == intervals.end())
            intervals.push_back(interval);
        std::sort(intervals.begin(), intervals.end());
    }
    else
        intervals.erase(std::remove(intervals.begin(), intervals.end(), interval), intervals.end());

    AssignSlotIntervals(slot, copy, intervals, scale);

    UIChordGroup& quick = Layers().quickGroup;
    UIChordGroup preview;
    preview.settings = quick.settings != nullptr ? quick.settings : ChordPaletteSettings();
    preview.scale = scale;
    // Taken after the slot was written, so the preview plays the new chord. The call receives a
    // pointer to this copy and not to the slot's chord.
    BasicChord sounding(slot->chord);
    UIChordButton::PreviewChordForGroup(&preview, &sounding, fView.ChordToolWindow(), true);
    // The quick suggestions' other sections follow the chord; the layers that host only the builder ask for
    // none.
    if (!noDependentRefresh) RefreshQuickSuggestionSections(slot, false);
    ChordChanged(slot);
    return true;
}

void MasterTrackChordTools::OpenChordBuilderLayer(SongFragment* slot, PRect cell)
{
    fView.NoteChordToolRequest("chord builder", slot, cell, 1);
    if (slot == nullptr) return;
    auto* outer = new UIElement(VERTICAL, "chordbuilderlayer", 0, 0.5f);
    auto* inner = new UIElement(HORIZONTAL, "chordbuilder", 0, 0.5f);
    const float margin = PFontManager::ScaleSize(1.0f);
    inner->SetMargins(margin, margin, margin, margin);
    outer->AddChild(inner);
    UIChordSettings* settings = ChordPaletteSettings();
    settings->SetVoicingName(BasicChord(slot->chord).VoicingNameText());
    // Filled before the group is in a window, so no relayout is requested. The second true makes
    // the buttons skip the refresh of the quick suggestions.
    UpdateChordBuilder(slot, inner, true, true, false);
    const uint32_t id =
        OpenChordToolBubble(outer, fView.ToWindowPoint(PPoint(cell.left, cell.bottom)), kBuilderLayerFlags);
    // The id is 0 when there was no window, in which case the bubble call has already deleted
    // outer.
    Layers().toolLayer = id;
    active_chord_tool = chord_tool::kChordBuilder;
}
