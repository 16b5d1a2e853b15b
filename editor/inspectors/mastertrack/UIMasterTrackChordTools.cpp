// The master track inspector's chord tools on the selected fragments: transposing their chords, and the
// scales that fit all of them, each a link that puts it on the song.
#include "editor/TESKEditor.h"
#include "editor/inspectors/InspectorRows.h"
#include "editor/inspectors/mastertrack/UIMasterTrackInspector.h"
#include "editor/songview/SongView.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"
#include "theory/ScaleDB.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UIURLString.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr int32_t kChordToolsInvalidateEnd = 0x7FFFFF;
constexpr int kMostCollectedScales = 20;
constexpr int32_t kCtrlModifier = 0x1;

UIElement* ChordToolsIndented(UIElement* control)
{
    auto* row = new UIElement(HORIZONTAL, "indent", 0, 0);
    const float indent = PFontManager::ScaleSize(1.0f);
    row->AddChild(new InspectorIndent(indent, 1));
    row->AddChild(control);
    row->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    return row;
}

// A link that tells apart a plain click and one with Ctrl held.
class CollectedScaleLink : public UIURLString
{
public:
    CollectedScaleLink(const char* text, std::function<void(bool ctrl)> chosen)
        : UIURLString(text, false), fChosen(std::move(chosen))
    {
    }
    // Acts on the press itself and does not call the base class, so the link's own handling of a
    // press does not run.
    void MouseDown(PPoint, int, int, int modifiers) override
    {
        if (fChosen) fChosen((modifiers & kCtrlModifier) != 0);
    }

private:
    std::function<void(bool)> fChosen;
};
} // namespace

// The choices live in transposeSemitones and transposeScales, which the callbacks below keep up to
// date. A section that is built again therefore shows the last choice. The callbacks hold this, so
// the inspector must outlive the controls.
void UIMasterTrackInspector::BuildTranspositionSection()
{
    UIButton* transpose = CreateOperationsButton("Transpose chords", FourCC("XPCh"), 0);
    transpose->SetName("XPCh");
    transpose->SetHelpText("Transpose the selected chords by semitones.");
    transpose->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    actionsView->AddChild(transpose);

    auto* by = new UIElement(HORIZONTAL, "transpose by", 0, 0.5f);
    by->AddChild(new UIString("By", true));
    transposeSelector = new UIValueSelector<int>(0);
    transposeSelector->Setup(-11, 11, 1, 1, "%d", "semitone");
    transposeSelector->SetValue(1);
    transposeSelector->SetValue(transposeSemitones);
    transposeSelector->SetHelpText("Select number of semitones for transposition.");
    // The selector runs from -11 to 11, which fits the int8_t, so the cast loses nothing.
    transposeSelector->SetChangeCallback([this](UIValueSelector<int>* selector)
                                         { transposeSemitones = static_cast<int8_t>(selector->GetValue()); });
    by->AddChild(transposeSelector);
    actionsView->AddChild(ChordToolsIndented(by));

    transposeScalesBox = new UICheckBox("Also transpose scales", static_cast<uint32_t>(0), nullptr, false);
    transposeScalesBox->SetSizeLimits(10, 200, transposeScalesBox->MinHeight(),
                                      transposeScalesBox->MaxHeight(), 0, 0.5f);
    transposeScalesBox->SetHelpText("Check to transpose the base note of scales too.");
    transposeScalesBox->SetState(transposeScales);
    transposeScalesBox->SetClickHandler(
        [this](UIButton* box) { transposeScales = static_cast<uint8_t>(box->GetState() > 0 ? 1 : 0); });
    actionsView->AddChild(ChordToolsIndented(transposeScalesBox));
}

void UIMasterTrackInspector::TransposeChords()
{
    Song* song = CurrentSong();
    if (song == nullptr || song->rootFragment == nullptr) return;
    // Only the low four bits decide, and a negative value counts as 0: 16 passes (16 & 0xF is 0),
    // while 17 is refused before anything has changed.
    if ((std::max(song->rootFragment->chordNaming, 0) & 0xF) != 0)
    {
        ShowError("Chord transposition works for absolute chords only!\nTo transpose 'roman numeral' chords, "
                  "change "
                  "the scale.");
        return;
    }
    // The controls are asked first; the stored fields stand in when the section has not been
    // built.
    const int semitones = transposeSelector != nullptr ? transposeSelector->GetValue() : transposeSemitones;
    const bool alsoScales = (transposeScalesBox != nullptr ? transposeScalesBox->GetState()
                                                           : static_cast<int32_t>(transposeScales)) > 0;
    // A null entry in the selection stands for the song's root fragment.
    for (SongFragment* fragment : selection)
        (fragment != nullptr ? fragment : song->rootFragment)->Transpose(semitones, alsoScales);
    // Invalidated and announced once, after the whole selection has been transposed, so that
    // nobody who reacts sees it half done. The editor's Do comes last, when the model is complete.
    song->InvalidateTracks(0, kChordToolsInvalidateEnd, true);
    Broadcast("FragmentDataChanged", nullptr, selection.IsEmpty() ? nullptr : selection.ItemAt(0), 0, nullptr,
              false);
    fEditor->Do("Chords transposed by %d semitones", semitones);
}

void UIMasterTrackInspector::BuildCollectScalesSection()
{
    collectScalesButton = CreateOperationsButton("Collect scales for selected chords", FourCC("colS"), 0);
    collectScalesButton->SetName("colS");
    collectScalesButton->SetHelpText(
        "Collect all possible scales for the selected chords.\nThe first 20 scales are displayed.");
    collectScalesButton->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    // Passing false hangs the list at this button and makes it close after a choice.
    collectScalesButton->SetClickHandler([this](UIButton*) { OpenCollectedScales(false); });
    actionsView->AddChild(collectScalesButton);
}

// Looks for a window and an anchor in two tries: the button and its frame first, then the editor's
// window. The shortcut skips the first try.
void UIMasterTrackInspector::OpenCollectedScales(bool fromShortcut)
{
    UIWindowBase* window = nullptr;
    PRect target;
    int32_t side = -1;
    if (!fromShortcut && collectScalesButton != nullptr)
    {
        window = dynamic_cast<UIWindowBase*>(collectScalesButton->Window());
        target = collectScalesButton->GetFrame();
        side = 0;
    }
    // Also reached when the button exists but is not in a window, so a click then behaves like the
    // shortcut as far as the position goes.
    if (window == nullptr && fEditor != nullptr)
    {
        window = fEditor->GetWindow();
        if (window != nullptr) target = window->GetBounds();
        side = -1;
        // From the shortcut the list hangs under the song view's current chord while it is shown.
        SongView* songView = EditorSongView();
        // Without a song view this rectangle has its right edge left of its left edge, so the test
        // below fails and the window's bounds stay the target.
        const PRect cell = songView != nullptr ? songView->GetChordCellRect(songView->last_clicked_chord)
                                               : PRect(0, 0, -1, -1);
        if (window != nullptr && cell.right >= cell.left)
        {
            const PRect frame = songView->GetFrame();
            const PPoint scroll = songView->RoundedScroll();
            // Turns the cell's scrolled content position into a window position at the middle of
            // its bottom edge. With the frame at 50, a scroll of 30 and a cell from 100 to 140, x
            // is 50 - 30 + 120 = 140.
            const PPoint at(frame.left - scroll.x + (cell.left + cell.right) / 2, frame.top + cell.bottom);
            target = PRect(at.x, at.y, at.x, at.y);
            side = 1;
        }
    }
    if (window == nullptr) return;
    UIElement* content = PrepareCollectScalesUI(!fromShortcut);
    // The content belongs to nobody until the layer takes it, so it is deleted here when the
    // window cannot be locked.
    if (window->LockWindow())
    {
        window->OpenStandardModalLayer(target, side, content, nullptr, 0, 0, {});
        window->UnlockWindow();
    }
    else
        delete content;
}

UIElement* UIMasterTrackInspector::PrepareCollectScalesUI(bool closeOnChoice)
{
    // The links of an earlier list point to the scales held here, so that list must no longer be
    // in use when a new one is prepared.
    collectedScales.MakeEmpty();
    TObjectList<BasicChord*> chords{true};
    for (SongFragment* fragment : selection)
    {
        // Works on a copy, resolved against the scale in force at its own fragment. Fragments
        // under different scales can so be searched together, and the song's chords stay as they
        // are.
        auto* chord = new BasicChord(*fragment->GetChord());
        chord->ResolveScaleDegree(fragment->GetScale());
        chords.AddItem(chord);
    }
    TObjectList<Scale*> found{true};
    if (ScaleDB* scales = GetScaleDB(); scales != nullptr && !chords.IsEmpty())
        scales->FindScalesForChords(&chords, &found, false, false);
    // Borrows the pointers only: found keeps the scales until one is taken out for display.
    std::vector<Scale*> sorted;
    for (Scale* scale : found)
        sorted.push_back(scale);
    // Lower kind rank comes first, then fewer intervals; equal scales keep the order of the
    // search. Ranks 1, 0, 1 with 7, 7 and 5 intervals come out as the rank 0 scale, then the one
    // with 5, then the one with 7.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Scale* a, const Scale* b)
                     {
                         const int32_t rankA = a->GetKindRank();
                         const int32_t rankB = b->GetKindRank();
                         if (rankA != rankB) return rankA < rankB;
                         return a->intervals.Count() < b->intervals.Count();
                     });

    auto* group = new UIElement(VERTICAL, "collected scales", 0, 0);
    PFont* heading = PFontManager::Get()->GetAlternateFont();
    group->AddChild(new UIString("Possible scales:", heading, 0xF30000, false));
    // The reference from the font manager is given back only after the heading has been made with
    // it.
    if (heading != nullptr) heading->Release();
    const bool single = selection.CountItems() == 1;
    group->AddChild(new UIString(single ? "(Click to replace current scale\nCtrl-click to set local scale)"
                                        : "(Click to replace current scale)",
                                 nullptr, 0xFF0000, false));
    group->AddChild((new UIElement(0, nullptr, 0, 0))->SetSizeLimits(1, 1, 10, 10, NO_RESIZE, 0));
    if (sorted.empty())
    {
        group->AddChild(new UIString("(None)", nullptr, 0xFF0000, false));
        return group;
    }
    // The cut comes after the sorting, so with 35 scales found the first 20 in sorted order are
    // shown, and the other 15 stay in found.
    const int count = std::min<int>(static_cast<int>(sorted.size()), kMostCollectedScales);
    for (int i = 0; i < count; ++i)
    {
        Scale* scale = sorted[static_cast<size_t>(i)];
        // Taken out without deleting: the collected list owns it from now on.
        found.RemoveAt(found.IndexOf(scale));
        collectedScales.AddItem(scale);
        PString text = scale->GetName();
        if (single)
        {
            // With one fragment selected, chords holds just its resolved chord. A fresh copy is
            // converted for each scale, since the conversion changes the object and the next scale
            // must start from the absolute chord again.
            BasicChord degree(*chords.ItemAt(0));
            degree.ConvertToScaleDegree(scale);
            text += " (";
            text += degree.GetDisplayName(1, scale, true, false, nullptr, false, false, nullptr);
            text += ")";
        }
        // The captured scale pointer stays good because collectedScales now holds the object; it
        // would dangle if found still owned it when this function returns.
        auto* link = new CollectedScaleLink(text.String(),
                                            [this, scale, closeOnChoice, single](bool ctrl)
                                            {
                                                UIWindowBase* shown =
                                                    fEditor != nullptr ? fEditor->GetWindow() : nullptr;
                                                // Ctrl counts only for a single selected fragment;
                                                // with several, a Ctrl-click replaces the current
                                                // scale like a plain one.
                                                ChooseCollectedScale(scale, single && ctrl);
                                                // Closing comes last, as it takes away the layer
                                                // this link sits in. A list opened from the shortcut
                                                // stays, so several scales can be tried in turn.
                                                if (closeOnChoice && shown != nullptr) shown->CloseTopLayer();
                                            });
        link->SetName("collected scale");
        group->AddChild(link);
    }
    return group;
}

void UIMasterTrackInspector::ChooseCollectedScale(const Scale* scale, bool local)
{
    Song* song = CurrentSong();
    if (song == nullptr || scale == nullptr || selection.IsEmpty()) return;
    SongFragment* first = selection.ItemAt(0);
    SongFragment* target = nullptr;
    if (local)
    {
        // A local choice goes on the first selected fragment itself. Otherwise GetScale reports
        // through target which fragment the scale comes from, and that one is changed.
        target = first;
        const BasicChord* chord = first->GetChord();
        if (chord != nullptr && chord->degreeMode != 0)
        {
            // A chord stored as a scale degree would sound different under the new scale. It is
            // resolved with the old scale and expressed in the new one: the fifth degree of C
            // major is G, which is the first degree of G major. This must happen before target's
            // scale is replaced, because GetScale still has to give the old one.
            BasicChord moved(*chord);
            moved.ResolveScaleDegree(first->GetScale());
            moved.ConvertToScaleDegree(scale);
            first->chord.Assign(moved, false);
        }
    }
    else
        first->GetScale(0, &target);
    if (target == nullptr) return;
    // Copied by value, so the song does not depend on collectedScales, which the next search
    // empties.
    target->scale = *scale;
    song->InvalidateTracks(0, kChordToolsInvalidateEnd, true);
    // Announced here on the window thread: a looper of the inspector's own would take the song view's later
    // messages off the window thread too.
    Broadcast("FragmentDataChanged", nullptr, target, 0, nullptr, true);
    fEditor->Do("Scale changed to '%s'", target->scale.GetName().String());
}
