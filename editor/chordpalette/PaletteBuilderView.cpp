// The "Builder" page: the current chord built interval by interval, its voicing shaped below.
#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chords/ChordBuilderIntervals.h"
#include "editor/chords/ChordVoicingEditor.h"
#include "editor/chords/UIChordSettings.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "framework/PValue.h"
#include "theory/ChordDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/window/UIKitWindow.h"

#include <algorithm>
#include <vector>

namespace
{
// Edge colours in alpha, red, green, blue order: green marks a tone inside currentScale, red one
// outside it. The edge is set apart from the pressed state, so a tone of the chord can still show
// red.
constexpr uint32_t kBuilderInScale = 0xFF00FF00;
constexpr uint32_t kBuilderOutOfScale = 0xFFFF0000;
// Either bit is enough: with Shift or Ctrl held, switching a tone on leaves its alternatives in
// the chord.
constexpr int kBuilderShiftOrCtrl = 0x1 | 0x2;
constexpr const char* kBuilderRootMessage =
    "The root note must always be turned on.\nUsing rootless chords is possible by editing the voicing.";
} // namespace

// Rebuilds the page from nothing under the window lock and does nothing if the lock is refused.
// The voicing editor comes last, after the unlock, because UpdateChordVoicingEditorForChord takes
// the lock itself.
void ChordPaletteContext::ChordBuilder_Regenerate()
{
    if (fPageRoot == nullptr || fWindow == nullptr || !fWindow->TryLockWindow()) return;
    // Paired with the +1 before the unlock. A return added between them would have to restore the
    // counter and release the lock too.
    fWindow->AdjustUpdateCounter(-1);
    fPageRoot->RemoveAllChildren(true, true);
    fPageRoot->SetMargins(20, 10, 20, 10);
    auto* row = new UIElement(HORIZONTAL, "builderrow", 0, 0);
    ChordBuilder_Generate(row);
    fPageRoot->AddChild(row);
    // This spacer makes the page exactly two children long. UpdateChordVoicingEditorForChord takes
    // the last of three or more for the old editor, so another child added here would be removed
    // in its place.
    fPageRoot->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 1, 20, 20, -2, 0.5f));
    fWindow->AdjustUpdateCounter(1);
    fWindow->UnlockWindow();
    UpdateChordVoicingEditorForChord();
}

void ChordPaletteContext::ChordBuilder_Generate(UIElement* row)
{
    // Works on a copy, so that resolving a scale degree to a real root leaves currentChord in its
    // degree form.
    BasicChord resolved(currentChord);
    if (resolved.degreeMode != 0) resolved.ResolveScaleDegree(&currentScale);
    row->RemoveAllChildren(true, true);
    ResetPageGroup(fBuilderGroup);

    PFontManager* fonts = PFontManager::Get();
    PFormattedText measure("Root", nullptr, 0xFF000000);
    const int h = measure.GetHeight();
    // Integer arithmetic, about 1.75 times the text height: h = 16 gives 16 + 4 + 8 = 28, and h =
    // 15 gives 15 + 3 + 7 = 25.
    const int size = h + h / 4 + h / 2;
    PFont* font = fonts->GetFont(fonts->GetChordFontName(), 0, static_cast<float>(-size), 0);
    PFormattedText measureInFont("Root", font, 0xFF000000);
    const auto width = static_cast<float>(measureInFont.GetWidth() + 8);
    const auto height = static_cast<float>(size);

    // A column is made when its first button needs one and joins the row only at an entry with
    // closesColumn. The last table entry therefore has to close its column, or those buttons never
    // reach the row.
    UIElement* column = nullptr;
    for (const chord_builder_interval& entry : kChordBuilderIntervals)
    {
        if (column == nullptr) column = new UIElement(VERTICAL, "buildercolumn", 0, 0.5f);
        auto* button = new UIButton(entry.label, [this](UIButton* pressed)
                                    { ChordBuilder_Toggle(pressed, pressed->LastModifiers()); });
        button->SetBehaviour(button->Behaviour() | UIB_TOGGLE);
        const bool on = std::find(resolved.intervals.begin(), resolved.intervals.end(), entry.semitones) !=
                        resolved.intervals.end();
        button->SetState(on ? 1 : 0);
        // Tests the sounding pitch, not the bare interval: root 2 with alteration -1 and the entry
        // 4 asks the scale about pitch 5.
        const uint32_t edge =
            currentScale.ContainsNote(resolved.root + resolved.rootAlteration + entry.semitones)
                ? kBuilderInScale
                : kBuilderOutOfScale;
        button->SetEdgeTokens(edge, edge, 2);
        button->SetRadiusTokens(8, 8);
        // ChordBuilder_Toggle reads this number back, both from the pressed button and from its
        // neighbours when it refreshes them.
        button->Value() = PValue(static_cast<int32_t>(entry.semitones));
        if (font != nullptr) button->SetFont(font);
        button->SetSizeLimits(width, width, height, height, 0, 0.5f);
        column->AddChild(button);
        if (entry.closesColumn)
        {
            row->AddChild(column);
            column = nullptr;
        }
    }
    if (font != nullptr) font->Release();
}

// Turns the pressed button's state, read as the new one, into a changed interval list, looks that
// list up as a chord and puts the result into currentChord. Releasing the root button changes no
// chord and ends early.
void ChordPaletteContext::ChordBuilder_Toggle(UIButton* button, int modifiers)
{
    if (button == nullptr) return;
    const int semitones = button->Value().GetInt32();
    const bool on = button->GetState() != 0;
    BasicChord copy(currentChord);
    std::vector<int> intervals(copy.intervals.begin(), copy.intervals.end());
    if (on)
    {
        // If 3 is listed as an alternative of 4, pressing 4 on {0, 3, 7} gives {0, 4, 7}; with
        // Shift or Ctrl it gives {0, 3, 4, 7}.
        if ((modifiers & kBuilderShiftOrCtrl) == 0)
            for (int other : ChordBuilderAlternatives(semitones))
                intervals.erase(std::remove(intervals.begin(), intervals.end(), other), intervals.end());
        if (std::find(intervals.begin(), intervals.end(), semitones) == intervals.end())
            intervals.push_back(semitones);
        // The new tone was appended at the end. The erasing branch needs no sort, since removal
        // keeps the order.
        std::sort(intervals.begin(), intervals.end());
    }
    else if (semitones != 0)
        intervals.erase(std::remove(intervals.begin(), intervals.end(), semitones), intervals.end());
    else
    {
        // A chord is built on its root: the button stays on.
        builderMessage = kBuilderRootMessage;
        if (UIElementWindow* window = button->Window())
        {
            const PRect frame = button->GetFrame();
            window->ShowHelpText(kBuilderRootMessage, PPoint(frame.left, frame.bottom), button);
        }
        button->SetState(1);
        button->Invalidate();
        return;
    }

    // The keys from middle C on, so that a root a flat below C stays above it.
    BasicChord resolved(copy);
    if (resolved.degreeMode != 0) resolved.ResolveScaleDegree(&currentScale);
    // Root 2 with alteration -1 gives base 61, so the intervals 0, 4, 7 become the keys 61, 65,
    // 68. The clamp below keeps each key within 0 to 127 before it is narrowed to a byte.
    const int base = 60 + resolved.root + resolved.rootAlteration;
    std::vector<unsigned char> keys;
    for (int interval : intervals)
        keys.push_back(static_cast<unsigned char>(std::clamp(base + interval, 0, 127)));
    BasicChord found;
    if (ChordDB* library = GetChordDB())
        library->FindOrCreateChord(keys.data(), static_cast<int>(keys.size()), &found, false, false);
    else
        return;
    // The new kind keeps the chord's own root and form.
    found.root = copy.root;
    found.rootAlteration = copy.rootAlteration;
    // The lookup saw absolute keys only, so the degree form comes from the unresolved copy. Taking
    // it from the resolved chord would tie a degree chord to a fixed root.
    found.degreeMode = copy.degreeMode;
    found.bass = copy.bass;
    found.bassAlteration = copy.bassAlteration;
    found.octave = copy.octave;
    currentChord.Assign(found, true);
    // The toggles show the chord as it is now (a tone's alternatives went off).
    if (UIElement* column = button->Parent(); column != nullptr && column->Parent() != nullptr)
    {
        UIElement* row = column->Parent();
        for (int c = 0; c < row->CountChildren(); ++c)
            for (int b = 0; b < row->ChildAt(c)->CountChildren(); ++b)
            {
                auto* toggle = dynamic_cast<UIButton*>(row->ChildAt(c)->ChildAt(b));
                if (toggle == nullptr) continue;
                const int offset = toggle->Value().GetInt32();
                const bool held = std::find(intervals.begin(), intervals.end(), offset) != intervals.end();
                // Only buttons that disagree with the new intervals are set and repainted.
                if ((toggle->GetState() != 0) != held)
                {
                    toggle->SetState(held ? 1 : 0);
                    toggle->Invalidate();
                }
            }
    }
    // These calls all read currentChord, so they have to follow the Assign above.
    ApplyChordToTarget();
    PreviewThroughGroup(fBuilderGroup);
    UpdateChordVoicingEditorForChord();
}

// Replaces the voicing editor with one for the present currentChord. It is run again after each
// change of intervals.
void ChordPaletteContext::UpdateChordVoicingEditorForChord()
{
    if (fPageRoot == nullptr || fWindow == nullptr || !fWindow->TryLockWindow()) return;
    fWindow->AdjustUpdateCounter(-1);
    const int count = fPageRoot->CountChildren();
    // Row, spacer, editor: the editor is the last child once there is one.
    if (count >= 3) fPageRoot->RemoveChild(fPageRoot->ChildAt(count - 1), true);
    // The editor is handed the address of this member, so the text is refreshed before the editor
    // is built.
    fBuilderVoicing = currentChord.VoicingNameText();
    ChordVoicingEditor* editor =
        BuildChordVoicingEditorElement(true, &currentChord, &currentScale, &fBuilderVoicing,
                                       [this](const PString&)
                                       {
                                           ApplyChordToTarget();
                                           fSettings->SetVoicingName(currentChord.VoicingNameText());
                                           PreviewThroughGroup(fBuilderGroup);
                                       });
    // Without an editor the page keeps just row and spacer, and the next call finds nothing to
    // remove.
    if (editor != nullptr)
    {
        editor->SetName("voicingeditor");
        fPageRoot->AddChild(editor);
    }
    fWindow->AdjustUpdateCounter(1);
    fWindow->UnlockWindow();
    fWindow->RedrawAll();
}
