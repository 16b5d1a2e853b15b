// The master track inspector's "Fill chords": a fixed series of chords of the scale in force, written from
// the first selected fragment on, either into the slots there (keeping their lengths) or one bar each.
#include "editor/TESKEditor.h"
#include "editor/inspectors/InspectorRows.h"
#include "editor/inspectors/mastertrack/UIMasterTrackInspector.h"
#include "editor/timeline/TimeFormat.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/song/ProgressionAssignment.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/PitchClass.h"
#include "theory/Scale.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace
{
// End tick handed to InvalidateTracks after a fill that keeps the rhythm. With a start of 0 it
// stands for "to the end of the song", so it has to stay larger than a song's last tick.
constexpr int32_t kFillInvalidateEnd = 0x7FFFFF;
// Menu value of the dividing line. It has to fit in a signed char, the menu's value type, and must
// differ from the source numbers 0 to 6, so that MasterTrackFillChords answers it with an empty
// list.
constexpr int kFillSeparator = 100;

// The twelve keys from C take the chords c0 c0 c1 c1 c2 c3 c3 c4 c4 c5 c5 c6: a black key repeats the chord
// of the white key below it.
std::vector<BasicChord> OnWhiteKeys(const std::vector<BasicChord>& chords)
{
    // Indexed by pitch class, so the result has either twelve entries or none, and an index into
    // it is a key number. BuildFillSection relies on that when it brackets the black keys.
    static constexpr int kKeyChord[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    std::vector<BasicChord> keys;
    // Without this return the clamp below would compute index -1 for an empty list.
    if (chords.empty()) return keys;
    for (int index : kKeyChord)
        keys.push_back(
            chords[static_cast<size_t>(std::min<int>(index, static_cast<int>(chords.size()) - 1))]);
    return keys;
}

// Orders by pitch class counted from C, not by scale degree. For G major the roots 7 9 11 0 2 4 6
// become 0 2 4 6 7 9 11. std::sort is not stable, so chords on the same root may end up in either
// order.
void SortByRoot(std::vector<BasicChord>& chords)
{
    std::sort(chords.begin(), chords.end(),
              [](const BasicChord& a, const BasicChord& b)
              { return PitchClassOf(a.root) < PitchClassOf(b.root); });
}

// Copies the chords out of the framework's array, so that the standard algorithms can sort and
// rotate them and the result outlives the local array it came from.
std::vector<BasicChord> ToVector(const TArray<BasicChord>& chords)
{
    std::vector<BasicChord> out;
    for (int i = 0; i < chords.CountItems(); ++i)
        out.push_back(*chords.ItemAt(i));
    return out;
}

bool IsBlackKey(int pitchClass)
{
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}
} // namespace

// Builds the chord list for one entry of the fill menu. The source numbers are the values in
// kSources, and both the menu captions and FillChords come through here, so what the caption lists
// is what gets written. An unknown number gives an empty list.
std::vector<BasicChord> MasterTrackFillChords(const Scale& scale, int source)
{
    TArray<BasicChord> own;
    scale.GetDiatonicChords(own);
    std::vector<BasicChord> chords = ToVector(own);
    switch (source)
    {
    case 0:
        return chords;
    case 1:
        SortByRoot(chords);
        return chords;
    case 2:
    case 3:
    {
        // Sources 2 and 3 start from the scale's own chords and add a triad for each pitch class
        // that has no chord on it yet. Chords of the scale are thus kept as they are and not
        // replaced by built ones.
        SortByRoot(chords);
        for (int pitch = 0; pitch < 12; ++pitch)
        {
            // The test looks at the growing list, so a triad added for an earlier pitch counts as
            // taken too.
            const bool taken =
                std::any_of(chords.begin(), chords.end(),
                            [pitch](const BasicChord& c) { return PitchClassOf(c.root) == pitch; });
            if (taken) continue;
            BasicChord built;
            scale.GetTriadForNote(pitch, &built);
            chords.push_back(built);
        }
        // The added triads were appended at the end, so the list is sorted again before it is
        // returned or rotated.
        SortByRoot(chords);
        // Source 2 turns the sorted list until the chord on the scale root leads. With one chord
        // per pitch class and root D (2), two turns give D first and C sharp last. The turn count
        // ends the loop when no chord has that root; after a full round the list is back in its
        // order from C.
        if (source == 2 && !chords.empty())
            for (size_t turns = 0;
                 turns < chords.size() && PitchClassOf(chords.front().root) != PitchClassOf(scale.root);
                 ++turns)
                std::rotate(chords.begin(), chords.begin() + 1, chords.end());
        return chords;
    }
    case 4:
        return OnWhiteKeys(chords);
    case 5:
    case 6:
    {
        TArray<BasicChord> borrowed;
        scale.GetBorrowedDiatonicChords(borrowed);
        std::vector<BasicChord> list = ToVector(borrowed);
        return source == 5 ? list : OnWhiteKeys(list);
    }
    default:
        return {};
    }
}

// Adds the fill button, the source menu and the rhythm box to the Actions view. The choices live
// in fillChordsOption and fillKeepExistingRhythm, which the handlers update, so they carry over
// when the section is built again. With nothing selected there is no start position and the
// section is left out.
void UIMasterTrackInspector::BuildFillSection()
{
    SongFragment* first = selection.IsEmpty() ? nullptr : selection.ItemAt(0);
    if (first == nullptr) return;
    const Scale* scale = first->GetScale();
    char position[kSongPositionTextSize];
    FormatSongPosition(position, first->start, MasterTrackTimeFormat(fEditor));
    char text[kSongPositionTextSize + 32];
    std::snprintf(text, sizeof text, "Fill chords from %s", position);
    UIButton* fill = CreateOperationsButton(text, FourCC("FiCh"), 0);
    fill->SetName("FiCh");
    fill->SetHelpText(
        "'All chords' includes notes outside the current scale. For those notes, the closest matching "
        "chord tones are chosen from the scale.");
    fill->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    actionsView->AddChild(fill);

    fillMenu = new UIUniversalControllerT<signed char>(1, UNICTRL_MENU);
    // On a C root the "from C" entries would repeat the "from scale root" ones, so they are
    // skipped below. A missing scale is treated the same way.
    const bool onC = scale == nullptr || PitchClassOf(scale->root) == 0;
    static constexpr std::pair<int, const char*> kSources[] = {{0, "Scale chords from scale root: "},
                                                               {4, "Scale chords on white keys: "},
                                                               {1, "Scale chords from C: "},
                                                               {2, "All chords from scale root: "},
                                                               {3, "All chords from C: "},
                                                               {kFillSeparator, "--"},
                                                               {5, "Borrowed chords from scale root: "},
                                                               {6, "Borrowed chords on white keys: "}};
    for (const auto& [value, caption] : kSources)
    {
        if ((value == 1 || value == 3) && onC) continue;
        PString label(caption);
        if (value != kFillSeparator && scale != nullptr)
        {
            std::vector<BasicChord> chords = MasterTrackFillChords(*scale, value);
            // For the white key sources the position in the list is the key itself, so entry 1 is
            // C sharp and is shown in brackets as a repeat of the chord before it.
            const bool keys = value == 4 || value == 6;
            for (size_t i = 0; i < chords.size(); ++i)
            {
                const PString name =
                    chords[i].GetDisplayName(0, scale, true, false, nullptr, false, false, nullptr);
                const bool black = keys && IsBlackKey(static_cast<int>(i));
                if (black) label += "(";
                label += name;
                if (black) label += ")";
                label += " ";
            }
        }
        fillMenu->AddValue(label, static_cast<signed char>(value));
    }
    fillMenu->SetValue(fillChordsOption);
    fillMenu->fOnAction = [this](UIUniversalControllerT<signed char>* menu, ui_action)
    { fillChordsOption = menu->GetValue(); };
    auto* with = new UIElement(HORIZONTAL, "fill with", 0, 0.5f);
    with->AddChild(new UIString("with", true));
    with->AddChild(fillMenu);
    auto* indent = new UIElement(HORIZONTAL, "indent", 0, 0);
    const float size = PFontManager::ScaleSize(1.0f);
    indent->AddChild(new InspectorIndent(size, 1));
    indent->AddChild(with);
    actionsView->AddChild(indent);

    fillKeepBox = new UICheckBox("Keep harmonic rhythm", static_cast<uint32_t>(0), nullptr, false);
    fillKeepBox->SetHelpText(
        "Do not change the rhythm of the progression.\nThis will limit the number of chords to "
        "the current chord count.");
    fillKeepBox->SetState(fillKeepExistingRhythm != 0 ? 1 : 0);
    fillKeepBox->SetClickHandler([this](UIButton* box)
                                 { fillKeepExistingRhythm = box->GetState() > 0 ? 1 : 0; });
    auto* keep = new UIElement(HORIZONTAL, "indent", 0, 0);
    keep->AddChild(new InspectorIndent(size, 1));
    keep->AddChild(fillKeepBox);
    actionsView->AddChild(keep);
}

// Writes the chords of the chosen source into the song. It returns false when there is no menu, no
// song or no selection, or when the first selected fragment is not among the song's leaf slots in
// the mode that keeps the rhythm.
bool UIMasterTrackInspector::FillChords()
{
    Song* song = CurrentSong();
    if (fillMenu == nullptr || song == nullptr || selection.IsEmpty()) return false;
    SongFragment* first = selection.ItemAt(0);
    const Scale* scale = first->GetScale();
    const std::vector<BasicChord> chords =
        scale != nullptr ? MasterTrackFillChords(*scale, fillMenu->GetValue()) : std::vector<BasicChord>{};
    // Negative values of chordNaming count as 0, which means note names; with a larger value the
    // chords written into existing slots are converted to scale degrees.
    const bool noteNames = std::max(song->rootFragment->chordNaming, 0) == 0;
    if (fillKeepExistingRhythm != 0)
    {
        // The structure is brought up to date first, because the slot order and positions read
        // below depend on it.
        song->UpdateStructure();
        TList<SongFragment*> slots;
        song->CollectLeafFragments(slots);
        const int from = slots.IndexOf(first);
        if (from < 0) return false;
        // Ends at whichever runs out first. Seven chords filled from slot 2 of a song with five
        // slots write three chords, to slots 2, 3 and 4.
        for (size_t i = 0; i < chords.size() && from + static_cast<int>(i) < slots.CountItems(); ++i)
        {
            SongFragment* slot = slots.ItemAt(from + static_cast<int>(i));
            slot->chord.Assign(chords[i], false);
            // The slot's own position and length are put back on the chord after Assign; this is
            // what keeps the harmonic rhythm.
            slot->chord.start = slot->start;
            slot->chord.length = slot->length;
            if (!noteNames) slot->chord.ConvertToScaleDegree(slot->GetScale());
        }
        song->SetStructureChanged(false);
        song->currentFragment = nullptr;
        song->InvalidateTracks(0, kFillInvalidateEnd, true);
    }
    else if (!chords.empty())
    {
        const TimeSignature signature = SignatureInForce(first);
        // One chord per bar of the signature in force at the first fragment. With 1024 ticks to
        // the bar, seven chords make a line of 7168 ticks.
        const int32_t bar = signature.TicksPerBar();
        ChordProgression progression;
        for (const BasicChord& chord : chords)
        {
            BasicChord placed(chord);
            placed.length = bar;
            progression.InsertChord(placed, -1);
        }
        // A scratch part on the stack. AssignToPart divides it into children, and their chords and
        // lengths are then copied into new level 3 slots for the song; the scratch part itself is
        // not inserted.
        SongFragment line;
        line.level = 2;
        line.start = first->start;
        line.length = bar * static_cast<int32_t>(chords.size());
        line.signature = signature;
        line.song = song;
        // Taken before the song is changed; from here on the code works with this tick and no
        // longer reads the first fragment.
        const int32_t start = first->start;
        UIWindowBase* window = fEditor->GetWindow();
        // The window is locked before the song and released after it. An editor without a window
        // counts as locked, which is why the unlock below checks the pointer again.
        const bool windowLocked = window == nullptr || window->LockWindow();
        if (windowLocked)
        {
            AssignToPart(progression, &line, line.length, false);
            if (Song* held = fEditor->LockSong())
            {
                held->AssignPhrasesToFragments();
                // Clears the old selection, so that the fragment found at the start tick after the
                // insertion is the one left selected.
                held->rootFragment->ClearSelection();
                int32_t tick = start;
                for (int i = 0; i < line.CountChildren(); ++i)
                {
                    auto slot = std::make_unique<SongFragment>();
                    slot->chord.Assign(line.ChildAt(i)->chord, false);
                    slot->length = line.ChildAt(i)->length;
                    slot->level = 3;
                    slot->signature = TimeSignature(0, 0);
                    slot->tempo = -1.0f;
                    slot->song = held;
                    const int32_t slotLength = slot->length;
                    // The song owns the slot once InsertFragmentAt succeeds, hence the release.
                    // Otherwise the unique_ptr deletes it at the end of the pass. The length was
                    // read beforehand, so the tick advances without touching the slot again.
                    if (held->InsertFragmentAt(tick, slot.get())) slot.release();
                    tick += slotLength;
                }
                // The tracks follow after the structure has been updated, and the changed flag is
                // cleared once they have done so.
                held->UpdateStructure();
                for (Track* track : held->tracks)
                    track->FollowStructure();
                held->SetStructureChanged(false);
                held->InvalidateAll();
                if (SongFragment* at = SongFragment::FindFragmentAt(start, held->rootFragment, -1))
                    at->selected = true;
                TESKEditor::UnlockSong(held);
            }
            if (window != nullptr) window->UnlockWindow();
        }
    }
    // The edit is reported after both locks are released, so listeners of the broadcast can take
    // them themselves.
    fEditor->Do("%s", "Progression generated to region");
    if (Context* bus = fEditor->GetBusContext())
        bus->Broadcast("SongStructureChanged", nullptr, nullptr, 0, nullptr, true);
    return true;
}
