#include "generate/variations/RhythmVariations.h"

#include "framework/PRandom.h"
#include "generate/generators/RhythmMapper.h"
#include "generate/variations/VariationReading.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseNoteListCleanup.h"
#include "model/phrase/PhraseRhythmSections.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

#include <algorithm>
#include <memory>

namespace
{
namespace rm = rhythm_mapping_param;
namespace ro = rhythm_mapping_option;
namespace ar = apply_rhythm_param;
namespace er = extract_rhythm_param;

constexpr int kChordTolerance = 16;
constexpr int32_t kDropEighth = 128;
constexpr int32_t kDropBar = 1024;

// How the notes are laid onto rhythm: the shape-preserving slicing, or the direct mapping whose last slot
// ends at lastSlotEnd. A phrase without notes stays as it is under the direct mapping.
void MapOntoRhythm(PhraseInstance& instance, const PhraseNoteList& rhythm, int32_t mapping, uint32_t options,
                   const TArray<PhraseRhythmSection>& sections, int64_t lastSlotEnd)
{
    PhraseNoteList& notes = instance.rendered_notes;
    if (mapping != 0)
    {
        ApplyRhythm(notes, rhythm, (options & ro::kJoinFirst) != 0, (options & ro::kRemoveUnmatched) != 0,
                    (options & ro::kKeepAccents) != 0);
    }
    else if (sections.CountItems() > 0)
    {
        PhraseNoteList mapped(PhraseNoteList::kEmpty);
        const int64_t lastEnd = MapSectionsToHits(notes, sections, rhythm, lastSlotEnd,
                                                  (options & ro::kUseHitLengths) != 0, mapped);
        mapped.length = MappedLength(lastEnd);
        notes = std::move(mapped);
        instance.UpdateDisplayRange();
    }
    notes.PurgeDeletedEvents();
    notes.SortEvents();
}

uint32_t ReadOptions(const PhraseController& self, int32_t tick)
{
    return static_cast<uint32_t>(ReadVariationInt(self, rm::kOptions, tick));
}

// The attached rhythm in start order.
PhraseNoteList AttachedRhythm(const PhraseController& self)
{
    PhraseNoteList rhythm(PhraseNoteList::kEmpty);
    self.GetRhythm(rhythm);
    rhythm.SortEvents();
    return rhythm;
}

// Every note N lasts until the first later note that starts at or after N's end, the last ones until the
// list's end. The list is in start order, so that note is found by halving.
void SustainToNextNote(PhraseNoteList& notes)
{
    const int count = notes.CountEvents();
    for (int i = 0; i < count; ++i)
    {
        PhraseNoteEvent& note = notes.EventAt(i);
        const int64_t end = PhraseNoteList::EndOf(note);
        int lo = i + 1;
        int hi = count;
        while (lo < hi)
        {
            const int mid = lo + (hi - lo) / 2;
            if (notes.EventAt(mid).start >= end)
                hi = mid;
            else
                lo = mid + 1;
        }
        const int64_t until = lo < count ? int64_t{notes.EventAt(lo).start} : int64_t{notes.length};
        // A note that starts past the list's end keeps no negative length.
        note.length = static_cast<int32_t>(std::clamp<int64_t>(until - note.start, 0, INT32_MAX));
    }
}

// The tracks whose phrases are reading another track's rhythm on this thread, innermost last. A track that
// is already reading (a follows b follows a) is not read again: the inner phrase stays as it is instead of
// the two rendering each other without end. Fixed in size, so a long chain stops rather than allocates.
class FollowChain
{
public:
    static constexpr int kMaxDepth = 32;

    bool Contains(const Track* track) const
    {
        return std::find(fTracks, fTracks + fDepth, track) != fTracks + fDepth;
    }
    bool Push(const Track* track)
    {
        if (fDepth == kMaxDepth) return false;
        fTracks[fDepth++] = track;
        return true;
    }
    void Pop() { --fDepth; }

private:
    const Track* fTracks[kMaxDepth] = {};
    int fDepth = 0;
};

thread_local FollowChain tFollowing;

struct HitPitch
{
    uint32_t flags;
    int8_t index;
};
} // namespace

void FinishRhythmDrop(PhraseController& controller)
{
    auto rhythm = std::make_unique<PhraseNoteList>(PhraseNoteList::kEmpty);
    rhythm->Clear(kDropBar);
    for (int32_t start = 0; start < kDropBar; start += kDropEighth)
        rhythm->AddEvent(PhraseNoteEvent(start, kDropEighth, 60, PhraseNoteEvent::kStrongAccent));
    controller.note_list = std::move(rhythm);
    controller.rhythm_length = kDropBar;
    controller.rhythm_length_fixed = 0;
    controller.stretch_to_length = 0;
    controller.repeat_variations = 0;
    controller.repeat_variation_amount = 0;
    RandomSeed(&controller.random_state);
}

void FollowTrackRhythmCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    PhraseInstance* instance = target.instance;
    if (instance == nullptr || instance->track == nullptr) return;
    Song* song = instance->track->GetSong();
    const PhraseParameter* source = self.ParameterAt(rm::kSource);
    if (song == nullptr || source == nullptr) return;
    // Looked up by id on every run: a track removed meanwhile is simply not found.
    Track* rhythmTrack = song->GetTrackByID(source->int_value);
    if (rhythmTrack == nullptr || rhythmTrack == instance->track) return;

    if (tFollowing.Contains(rhythmTrack) || !tFollowing.Push(instance->track)) return;
    const int32_t start = instance->GetPosition();
    PhraseNoteList rhythm(PhraseNoteList::kEmpty);
    rhythmTrack->CollectRhythm(start, instance->GetLength(), rhythm);
    tFollowing.Pop();
    if (rhythm.CountEvents() == 0) return;

    const int32_t mapping = ReadVariationInt(self, rm::kMapping, start);
    const uint32_t options = ReadOptions(self, start);
    TArray<PhraseRhythmSection> sections;
    if (mapping == 0) GetMappingSections(instance->rendered_notes, sections);
    MapOntoRhythm(*instance, rhythm, mapping, options, sections, rhythm.length);
}

void ExtractRhythmCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    PhraseInstance* instance = target.instance;
    if (instance == nullptr) return;
    const int32_t start = instance->GetPosition();
    const int32_t choice = ReadVariationInt(self, er::kSetNote, start);
    const float number = std::clamp(ReadVariationValue(self, er::kNoteNumber, start), 0.0f, 127.0f);

    PhraseNoteList hits(PhraseNoteList::kEmpty);
    CopyMergingChords(instance->rendered_notes, hits, kChordTolerance, -1);
    const HitPitch choices[] = {
        {PhraseNoteEvent::kBass, 0},
        {PhraseNoteEvent::kChordTone, 0},
        {PhraseNoteEvent::kChordTone, 1},
        {PhraseNoteEvent::kChordTone, 2},
        {PhraseNoteEvent::kChordTone | PhraseNoteEvent::kFromTop, -1},
        {PhraseNoteEvent::kAbsolute, static_cast<int8_t>(number)},
    };
    for (PhraseNoteEvent& hit : hits.events)
    {
        if (choice >= 0 && choice < static_cast<int32_t>(std::size(choices)))
        {
            hit.flags = choices[choice].flags;
            hit.note_index = choices[choice].index;
        }
        hit.steps = 0;
        hit.semi = 0;
        hit.oct = 0;
    }
    instance->rendered_notes = std::move(hits);
    instance->rendered_notes.PurgeDeletedEvents();
    instance->rendered_notes.SortEvents();
}

void ApplyRhythmCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    PhraseInstance* instance = target.instance;
    if (instance == nullptr) return;
    const int32_t start = instance->GetPosition();
    const bool join = ReadVariationSwitch(self, ar::kJoinNotes, start);
    const bool remove = ReadVariationSwitch(self, ar::kRemoveUnmatched, start);
    const bool sustain = ReadVariationSwitch(self, ar::kSustainNotes, start);
    const bool keepAccents = ReadVariationSwitch(self, ar::kKeepAccents, start);

    const PhraseNoteList rhythm = AttachedRhythm(self);
    PhraseNoteList& notes = instance->rendered_notes;
    ApplyRhythm(notes, rhythm, join, remove, keepAccents);
    notes.PurgeDeletedEvents();
    notes.SortEvents();
    if (sustain) SustainToNextNote(notes);
}

void RhythmMapperCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    PhraseInstance* instance = target.instance;
    if (instance == nullptr) return;
    PhraseNoteList rhythm = AttachedRhythm(self);
    if (rhythm.CountEvents() == 0) return;
    // Seeded for the stored form's sake; nothing is drawn.
    if (PhraseParameter* first = self.ParameterAt(0); first != nullptr && first->random_state.s0 == 0)
        RandomSeed(&first->random_state);

    const int32_t start = instance->GetPosition();
    const int32_t mapping = ReadVariationInt(self, rm::kMapping, start);
    const uint32_t options = ReadOptions(self, start);
    TArray<PhraseRhythmSection> sections;
    GetMappingSections(instance->rendered_notes, sections);
    const int64_t period = RepeatRhythmToCount(rhythm, sections.CountItems(), rhythm.length);
    MapOntoRhythm(*instance, rhythm, mapping, options, sections, period);
}
