#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/ChordSlots.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewHeaderItems.h"
#include "framework/Context.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

#include <algorithm>
#include <cmath>

using namespace editing_flags;

namespace
{
constexpr EditingFlags2 kTrackLaneFlags = 0x5B0B;
constexpr EditingFlags2 kCompositeLaneFlags = 0x4805B0B;
constexpr EditingFlags2 kCompositeMark = 0x4000000;
constexpr EditingFlags2 kRhythmLaneFlags = 0x80100000;
constexpr EditingFlags2 kGhostSet = 0x620000000000;
constexpr EditingFlags2 kGhostCleared = 0x802001800;
constexpr EditingFlags2 kOwnCleared = 0x220000000000;
constexpr EditingFlags2 kOwnSet = 0x800001000;
constexpr EditingFlags2 kPhraseBackgroundAll = 0x800;
constexpr EditingFlags2 kPhraseBackgroundSelected = 0x2000000;

// A note-shading option as two flag bits and the editor's scale-shading mode; other values change nothing.
void ApplyNoteShading(PhraseEditorElement2& roll, int32_t option)
{
    switch (option)
    {
    case 0:
        roll.flags &= ~(EF_HARMONY_ROWS_A | EF_HARMONY_ROWS_B);
        roll.SetScaleShading(0);
        break;
    case 1:
        roll.flags = (roll.flags | EF_HARMONY_ROWS_A) & ~EF_HARMONY_ROWS_B;
        roll.SetScaleShading(0);
        break;
    case 2:
    case 3:
        roll.flags = (roll.flags | EF_HARMONY_ROWS_B) & ~EF_HARMONY_ROWS_A;
        roll.SetScaleShading(option - 1);
        break;
    default:
        break;
    }
}

void ApplyPhraseBackground(PhraseEditorElement2& roll, int32_t option)
{
    roll.flags &= ~(kPhraseBackgroundAll | kPhraseBackgroundSelected);
    if (option == 2) roll.flags |= kPhraseBackgroundAll;
    if (option == 1) roll.flags |= kPhraseBackgroundSelected;
}

bool IsCompositeRoll(const PhraseEditorElement2* roll)
{
    return (roll->flags & kCompositeMark) != 0;
}

// Takes a reused piano roll over: its layout is redone and its harmony regions refilled by the caller.
void TakeOver(PhraseEditorElement2* roll, EditingMode2 mode)
{
    roll->layoutDirty[0] = roll->layoutDirty[1] = 1;
    roll->ClearHarmonyRegions();
    roll->SetEditingMode(mode);
    roll->flags &= ~(EF_DRUMS | kRhythmLaneFlags);
}
} // namespace

void SongView::FillHarmonyRegions(PhraseEditorElement2* roll, SongFragment* shown, bool second)
{
    if (roll == nullptr) return;
    bool first = true;
    auto add = [&](SongFragment* chord, const Scale* scale)
    {
        roll->AddHarmonyRegion(chord->start, chord->length, scale);
        const BasicChord* own = chord->GetChord();
        roll->AddChordRegion(chord->start, chord->length, own,
                             scale != nullptr ? *scale : SongFragment::DefaultScale());
        if (first && scale != nullptr) roll->SetScale(*scale);
        first = false;
    };
    if (!second)
    {
        ForEachChordSlot(shown, [&](SongFragment* chord) { add(chord, chord->GetScale(0)); });
        return;
    }
    // The other master track: every line keeps its chord slots and each slot its scale there.
    ForEachChordSlot(shown,
                     [&](SongFragment* chord)
                     {
                         SongFragment* line = chord->parent;
                         if (line == nullptr || !line->secondaryChildren || chord != line->ChildAt(0)) return;
                         for (SongFragment* other : *line->secondaryChildren)
                             add(other, SongFragment::IsScaleSet(other->secondaryScale)
                                            ? &other->secondaryScale
                                            : other->GetScale(1));
                     });
}

void SongView::ConfigureLane(PhraseEditorElement2* roll, const segmentinfo& band, const Track* track)
{
    const int32_t noteRow = editor != nullptr ? editor->Options().noteHeight : 32;
    roll->SetTickRange(band.start, band.start + band.length);
    roll->SetHorizontalZoom(LaneZoom(pixels_per_beat, roll->maxPixelsPerQuarter));
    roll->SetNoteAreaHeight(static_cast<float>(band.height - 1));
    roll->SetMinRows(12);
    roll->SetRowHeight(noteRow);
    roll->SetPitchPadding(4);
    roll->SetOverlapStyle(editor != nullptr ? editor->Options().overlap : 2);
    if (track != nullptr)
    {
        ApplyNoteShading(*roll, track->noteShading);
        roll->SetChordShading(track->showChordNotes == 0 ? 0 : (track->showAllNotes != 0 ? 2 : 1));
        ApplyPhraseBackground(*roll, track->phraseBackground);
        roll->SetShowNoteNames(track->noteLabels);
        roll->SetNoteColouring(track->noteColouring);
        roll->titleKind = track->phraseLabels;
        const bool ghost = track->ghostOf != nullptr || track->ghostOfId >= 0;
        if (ghost)
            roll->flags = (roll->flags | kGhostSet) & ~kGhostCleared;
        else
            roll->flags = (roll->flags & ~kOwnCleared) | kOwnSet;
        // The own-track bits include note hits, which an audio lane never takes.
        if (track->type == Track::kTypeAudio) roll->flags &= ~EF_NOTE_HIT;
        const auto [highlightStart, highlightEnd] = HighlightedRange();
        roll->highlightStart = highlightStart;
        roll->highlightEnd = highlightEnd;
    }
    else if (song != nullptr)
    {
        ApplyNoteShading(*roll, song->noteShading);
        roll->SetChordShading(song->chordNotesDisplay);
        ApplyPhraseBackground(*roll, song->phraseBackground);
        roll->SetShowNoteNames(song->noteLabels > 0 ? 1 : 0);
        roll->SetNoteColouring(song->noteColouring);
        roll->titleKind = song->phraseLabels;
    }
}

PhraseEditorElement2* SongView::SetUpTrackPianoRoll(segmentinfo& band, Track* track,
                                                    std::vector<PhraseEditorElement2*>& reusable)
{
    const EditingMode2 mode = LaneEditingMode(editing_mode, track->type);
    PhraseEditorElement2* roll = nullptr;
    for (auto it = reusable.begin(); it != reusable.end(); ++it)
        if (!IsCompositeRoll(*it) && (*it)->tracks.HasItem(track))
        {
            roll = *it;
            reusable.erase(it);
            TakeOver(roll, mode);
            break;
        }
    if (roll == nullptr)
    {
        roll =
            new PhraseEditorElement2(editor != nullptr ? editor->GetHub() : nullptr, kTrackLaneFlags, mode);
        roll->AddTrack(track);
    }
    band.piano_roll = roll;

    if (track->type == Track::kTypePercussion) roll->flags |= EF_DRUMS;
    if (track->type == Track::kTypeAudio) roll->flags = (roll->flags & ~EF_NOTE_HIT) | EF_AUDIO_TRACK;
    if (track->type == Track::kTypeRhythm) roll->flags |= kRhythmLaneFlags;
    if (editing_mode == 1 && mode == EM_LANE_EDIT)
        roll->flags |= EF_NOTE_EDITING;
    else
        roll->flags &= ~EF_NOTE_EDITING;
    roll->lanePressReport[0] = lane_option;
    // The DAW view shows each track's phrases as blocks filling the lane, every lane starting from its own
    // default vertical view; a lane taken back out of it shows its note rows again.
    roll->SetBlockDisplay(editing_mode == 6);
    roll->SetOwnerElement(this);
    InstallLaneCallbacks(roll);

    const bool otherMaster =
        track->masterTrack != 0 && song != nullptr && track->masterTrack != song->activeMasterTrack + 1;
    FillHarmonyRegions(roll, ActiveViewFragment(), otherMaster);
    piano_rolls.AddItem(roll);
    ConfigureLane(roll, band, track);
    roll->ComputeNoteRange();
    PlaceLaneEditor(roll, band);
    return roll;
}

PhraseEditorElement2* SongView::SetUpCompositePianoRoll(segmentinfo& band, int /*band_index*/,
                                                        std::vector<PhraseEditorElement2*>& reusable)
{
    const EditingMode2 mode = LaneEditingMode(editing_mode, Track::kTypeMIDI);
    PhraseEditorElement2* roll = nullptr;
    for (auto it = reusable.begin(); it != reusable.end(); ++it)
        if (IsCompositeRoll(*it))
        {
            roll = *it;
            reusable.erase(it);
            TakeOver(roll, mode);
            roll->tracks.MakeEmpty();
            break;
        }
    if (roll == nullptr)
        roll = new PhraseEditorElement2(editor != nullptr ? editor->GetHub() : nullptr, kCompositeLaneFlags,
                                        mode);
    band.piano_roll = roll;
    roll->SetOwnerElement(this);
    InstallLaneCallbacks(roll);
    FillHarmonyRegions(roll, ActiveViewFragment(), false);
    piano_rolls.AddItem(roll);
    for (Track* track : song->tracks)
    {
        if (track->type == Track::kTypeAudio || track->type == Track::kTypeFolder ||
            track->type == Track::kTypeGuitarTab || !track->IsInComposite() ||
            track->id == Track::kPreviewTrackId)
            continue;
        roll->AddTrack(track);
        header_items::AddCompositeMember(*this, header_items_3, track);
    }
    band.height = composite_track_height;
    ConfigureLane(roll, band, nullptr);
    roll->ComputeNoteRange();
    PlaceLaneEditor(roll, band);
    return roll;
}

void SongView::PlaceLaneEditor(PhraseEditorElement2* roll, const segmentinfo& band)
{
    const PRect frame = GetFrame();
    const ui_data_position* position = DataPosition();
    const float scrollX = position != nullptr ? std::floor(position->scroll.x + 0.499f) : 0;
    const float scrollY = position != nullptr ? std::floor(position->scroll.y + 0.499f) : 0;
    const float left = frame.left - scrollX + static_cast<float>(band.x);
    const float top = frame.top - scrollY + static_cast<float>(band.y) + 1;
    roll->SetFrame(PRect{left, top, left + static_cast<float>(band.width + 6),
                         top + static_cast<float>(band.height - 1)});
}
