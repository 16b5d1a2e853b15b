#include "model/song/Track.h"

#include "framework/PLock.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteListCleanup.h"
#include "model/song/Song.h"
#include "model/song/TimedEventList.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace
{

constexpr int32_t kHeaderExtra = 100;
constexpr int32_t kCollectKeySwitchLength = 32;

// "Play Phrases:" choices of the song.
constexpr int32_t kPlayAll = 0;
constexpr int32_t kPlaySelected = 1;

bool SkippedByFilter(const PhraseInstance& p, int32_t playPhrases)
{
    if (playPhrases == kPlayAll) return false;
    if (playPhrases == kPlaySelected) return p.selected == 0;
    return p.selected != 0;
}

// How far before its start any phrase of the list sounds (0 or negative). A later phrase can reach further
// back than an earlier one, so the scan may only stop once no phrase behind it can reach the window.
int32_t EarliestLead(const TObjectList<PhraseInstance*>& phrases)
{
    int32_t lead = 0;
    for (const PhraseInstance* p : phrases)
        lead = std::min(lead, p->first_note_start);
    return lead;
}

// Keeps the list's storage: the renderer refills it every block.
void EmptyList(TimedEventList& list)
{
    PAutoLock guard(list.lock);
    if (guard) list.MakeEmpty();
}

// A rhythm hit: pitch 60, the note's velocity as a byte, no offsets.
PhraseNoteEvent MakeHit(int64_t start, int64_t length, float velocity)
{
    const float scaled = velocity * 127.0f;
    const int level = scaled > 0.0f ? std::min(static_cast<int>(scaled), 127) : 0;
    PhraseNoteEvent hit(static_cast<int32_t>(start), static_cast<int32_t>(std::max<int64_t>(length, 0)),
                        Track::kRhythmHitPitch, level);
    hit.flags = Track::kRhythmHitFlags;
    return hit;
}

// A note collection sends: a MIDI pitch, not forwarded to another track, with a velocity above 0 (as the
// phrase collects it outside the live mode).
bool SoundsWhenCollected(const PhraseNoteEvent& note)
{
    return !note.IsDeleted() && note.note_rendered >= 0 && note.note_rendered <= 127 &&
           (note.flags & PhraseNoteEvent::kForwarded) == 0 && note.expr * 127.0f >= 1.0f;
}

bool IsHit(const PhraseNoteEvent& note)
{
    return !note.IsDeleted() && (note.flags & PhraseNoteEvent::kHidden) == 0;
}

} // namespace

bool Track::NeedsUpdateForWindow(int32_t start, int32_t end) const
{
    if (phrasesChanged) return true;
    if (!dirty) return false;
    if (start == end) return start >= dirtyStart && start < dirtyEnd;
    return start < dirtyEnd && end > dirtyStart;
}

void Track::RegenerateBeforeCollecting()
{
    // With a render worker attached the worker regenerates; collection takes the notes as last rendered and
    // never runs generators or waits for the editor.
    if (song != nullptr && song->renderWorker.load(std::memory_order_acquire) != nullptr) return;
    if (!dirty && !phrasesChanged) return;
    Update();
}

void Track::AddLeadingEvents(int32_t start, int32_t end, TimedEventList* list)
{
    // A program outside 1..128 has no MIDI message: nothing is sent rather than a wrapped data byte.
    if (start == 0 && program >= 1 && program <= 128)
        list->InsertEvent(0, 0, 0xC0, 0, program - 1, kHeaderExtra, id);

    // A rewind asked for every curve's current value: the collection applies it now.
    if (ccCurves && curvesRewound.exchange(false, std::memory_order_acq_rel)) ResendCurves();
    // The curve renderer takes both ends inside the window.
    if (ccCurves && end > start) ccCurves->Render(0, start, end - 1, list);

    if (start == 0 && defaultArticulationValue != -1)
    {
        const uint32_t bits = static_cast<uint32_t>(defaultArticulationValue);
        if (defaultArticulationValue >= 0)
        {
            const int32_t note = static_cast<int32_t>(bits >> 24) & 0x7F;
            const int32_t velocity = static_cast<int32_t>(bits >> 16) & 0x7F;
            list->InsertEvent(0, kCollectKeySwitchLength, 0x90, velocity, note, kHeaderExtra, id);
            list->InsertEvent(kCollectKeySwitchLength, 0, 0x80, 0, note, kHeaderExtra, id);
        }
        const int8_t controller = static_cast<int8_t>((bits >> 8) & 0xFF);
        if (controller >= 0)
            list->InsertEvent(0, 0, 0xB0, static_cast<int32_t>(bits & 0x7F), controller, kHeaderExtra, id);
    }
}

void Track::CollectMIDIEvents(int32_t start, int32_t end, TimedEventList* list, bool filter)
{
    if (NeedsUpdateForWindow(start, end)) RegenerateBeforeCollecting();
    if (list == nullptr) return;
    EmptyList(*list);
    // Events a held list kept aside, this window's or an earlier one's, join it once it is free.
    struct DeferredTaker
    {
        TimedEventList& list;
        int32_t start;
        ~DeferredTaker() { list.TakeDeferred(start); }
    } deferredTaker{*list, start};

    AddLeadingEvents(start, end, list);

    const int32_t playPhrases = filter && song != nullptr ? song->playPhrases : kPlayAll;
    if (fCollectionIndexValid && fCollectionIndex.size() == static_cast<size_t>(phrases.CountItems()))
    {
        // Every phrase before the first whose running reach gets to start ends before the window.
        const auto first =
            std::lower_bound(collectionReachMax.begin(), collectionReachMax.end(), int64_t{start});
        for (auto i = static_cast<size_t>(first - collectionReachMax.begin()); i < fCollectionIndex.size();
             ++i)
        {
            const PhraseReach& reach = fCollectionIndex[i];
            if (reach.start + fCollectionLead >= end) break;
            if (reach.first >= end || reach.end < start) continue;
            PhraseInstance* p = phrases.ItemAt(static_cast<int>(i));
            if (!SkippedByFilter(*p, playPhrases)) p->CollectMIDIEvents(start, end, list);
        }
        return;
    }

    const int32_t lead = EarliestLead(phrases);
    for (PhraseInstance* p : phrases)
    {
        if (int64_t{p->start} + lead >= end) break;
        if (SkippedByFilter(*p, playPhrases)) continue;
        if (int64_t{p->start} + std::min(p->first_note_start, 0) >= end) continue;
        if (int64_t{p->start} + p->GetLinkedLength() >= start) p->CollectMIDIEvents(start, end, list);
    }
}

void Track::RebuildCollectionIndex()
{
    const auto count = static_cast<size_t>(phrases.CountItems());
    fCollectionIndex.resize(count);
    collectionReachMax.resize(count);
    fCollectionLead = EarliestLead(phrases);
    fPitchOrder.clear();
    fPitchOrderValid = false;
    int64_t reachMax = INT64_MIN;
    for (size_t i = 0; i < count; ++i)
    {
        PhraseInstance* p = phrases.ItemAt(static_cast<int>(i));
        const int64_t start = p->start;
        PhraseReach& reach = fCollectionIndex[i];
        reach = PhraseReach{start, start + std::min(p->first_note_start, 0), start + p->GetLinkedLength()};
        reachMax = std::max(reachMax, reach.end);
        collectionReachMax[i] = reachMax;
    }
    fCollectionIndexValid = true;
}

void Track::PreparePitchOrder()
{
    if (!fCollectionIndexValid || fPitchOrderValid ||
        fCollectionIndex.size() != static_cast<size_t>(phrases.CountItems()))
        return;
    fPitchOrder.clear();
    for (size_t i = 0; i < fCollectionIndex.size(); ++i)
    {
        const PhraseInstance* p = phrases.ItemAt(static_cast<int>(i));
        PhraseReach& reach = fCollectionIndex[i];
        // A counting sort by pitch keeps the start order within each pitch.
        const PhraseNoteList& notes = p->rendered_notes;
        std::array<size_t, 129> place{};
        for (int k = 0; k < notes.CountEvents(); ++k)
            if (SoundsWhenCollected(notes.EventAt(k)))
                ++place[static_cast<size_t>(notes.EventAt(k).note_rendered) + 1];
        reach.pitchOrderBegin = fPitchOrder.size();
        for (size_t pitch = 0; pitch < 128; ++pitch)
            place[pitch + 1] += place[pitch];
        reach.pitchOrderEnd = reach.pitchOrderBegin + place[128];
        fPitchOrder.resize(reach.pitchOrderEnd);
        for (int k = 0; k < notes.CountEvents(); ++k)
            if (SoundsWhenCollected(notes.EventAt(k)))
                fPitchOrder[reach.pitchOrderBegin +
                            place[static_cast<size_t>(notes.EventAt(k).note_rendered)]++] = k;
    }
    fPitchOrderValid = true;
}

Track::NoteState Track::NoteStateAt(int pitch, int32_t tick) const
{
    if (pitch < 0 || pitch > 127) return NoteState::kSilent;
    if (!fCollectionIndexValid || !fPitchOrderValid ||
        fCollectionIndex.size() != static_cast<size_t>(phrases.CountItems()))
        return NoteState::kUnknown;
    if (song != nullptr && static_cast<int8_t>(song->liveKey) >= 0) return NoteState::kUnknown;
    const int32_t playPhrases = song != nullptr ? song->playPhrases : kPlayAll;
    // Phrases whose running reach ends before tick have no note-off left.
    const auto first = std::lower_bound(collectionReachMax.begin(), collectionReachMax.end(), int64_t{tick});
    for (auto i = static_cast<size_t>(first - collectionReachMax.begin()); i < fCollectionIndex.size(); ++i)
    {
        const PhraseReach& reach = fCollectionIndex[i];
        if (reach.start + fCollectionLead >= tick) break;
        if (reach.first >= tick || reach.end < tick) continue;
        const PhraseInstance* p = phrases.ItemAt(static_cast<int>(i));
        if (p->muted != 0 || SkippedByFilter(*p, playPhrases)) continue;
        const PhraseNoteList& notes = p->rendered_notes;
        const int64_t at = int64_t{tick} - p->start;
        const auto begin = fPitchOrder.begin() + static_cast<std::ptrdiff_t>(reach.pitchOrderBegin);
        const auto end = fPitchOrder.begin() + static_cast<std::ptrdiff_t>(reach.pitchOrderEnd);
        // The first of the phrase's notes at or after (pitch, at): the one before it is the pitch's last
        // note struck before tick, if it has that pitch.
        auto struck = std::lower_bound(begin, end, 0,
                                       [&](int32_t k, int)
                                       {
                                           const PhraseNoteEvent& note = notes.EventAt(k);
                                           return note.note_rendered < pitch ||
                                                  (note.note_rendered == pitch && note.start < at);
                                       });
        if (struck == begin || notes.EventAt(*(struck - 1)).note_rendered != pitch) continue;
        // Notes of a pitch struck together release their key with the longest of them.
        const int32_t strikeStart = notes.EventAt(*(struck - 1)).start;
        for (; struck != begin; --struck)
        {
            const PhraseNoteEvent& note = notes.EventAt(*(struck - 1));
            if (note.note_rendered != pitch || note.start != strikeStart) break;
            if (int64_t{note.start} + note.length >= at) return NoteState::kSounding;
        }
    }
    return NoteState::kSilent;
}

void Track::CollectSelectedMIDIEvents(TimedEventList* list)
{
    if (NeedsUpdateForWindow(0, kWholeTrackEnd)) RegenerateBeforeCollecting();
    if (list == nullptr) return;
    EmptyList(*list);

    AddLeadingEvents(0, kWholeTrackEnd, list);

    const int32_t lead = EarliestLead(phrases);
    for (PhraseInstance* p : phrases)
    {
        if (int64_t{p->start} + lead > kWholeTrackEnd - 1) break;
        if (p->selected == 0) continue;
        if (int64_t{p->start} + std::min(p->first_note_start, 0) > kWholeTrackEnd - 1) continue;
        p->CollectMIDIEvents(0, kWholeTrackEnd, list);
    }
}

void Track::CollectRhythm(int32_t start, int32_t length, PhraseNoteList& out)
{
    out.Clear(std::max(length, 0));
    if (type == kTypeAudio || type == kTypeFolder || length <= 0) return;
    RegenerateBeforeCollecting();
    if (type == kTypeRhythm)
        CollectRhythmOfRhythmTrack(start, length, out);
    else
        CollectRhythmOfTrack(start, length, out);
}

void Track::GetRhythmInRange(int32_t start, int32_t length, PhraseNoteList& out)
{
    CollectRhythm(start, length, out);
    if (type == kTypeRhythm) CleanupOverlaps(out);
}

void Track::CollectRhythmOfTrack(int32_t start, int32_t length, PhraseNoteList& out)
{
    const int64_t end = int64_t{start} + length;
    for (PhraseInstance* p : phrases)
    {
        if (p->start >= end) break;
        if (int64_t{p->start} + p->GetLinkedLength() <= start) continue;
        for (const PhraseNoteEvent& note : p->rendered_notes.events)
        {
            if (!IsHit(note)) continue;
            const int64_t at = int64_t{p->start} + note.start;
            if (at < start || at >= end) continue;
            out.AddEvent(MakeHit(at - start, note.length, note.expr));
        }
    }
    out.SortEvents();
    CleanupOverlaps(out);
}

void Track::CollectRhythmOfRhythmTrack(int32_t start, int32_t length, PhraseNoteList& out)
{
    const int count = phrases.CountItems();
    if (count == 0) return;
    const int64_t end = int64_t{start} + length;

    // The phrase in force at start: the last one starting at or before it, else the first.
    int first = 0;
    for (int i = 0; i < count && phrases.ItemAt(i)->start <= start; ++i)
        first = i;

    for (int i = first; i < count; ++i)
    {
        PhraseInstance* p = phrases.ItemAt(i);
        if (p->start >= end) break;
        const int64_t next = i + 1 < count ? phrases.ItemAt(i + 1)->start : kWholeTrackEnd;
        const int64_t limit = std::min(next, end);
        const int64_t period = p->GetLength();

        int64_t lastHitStart = 0;
        for (const PhraseNoteEvent& hit : p->rendered_notes.events)
            if (IsHit(hit)) lastHitStart = std::max<int64_t>(lastHitStart, hit.start);

        // Repetitions that end before the window cannot reach into it; a pattern without length plays once.
        int64_t repeat = p->start;
        if (period > 0 && start - lastHitStart > repeat)
            repeat += (start - lastHitStart - repeat) / period * period;
        for (; repeat < limit; repeat += period)
        {
            for (const PhraseNoteEvent& hit : p->rendered_notes.events)
            {
                if (!IsHit(hit)) continue;
                const int64_t at = repeat + hit.start;
                if (at < start || at >= end || at >= limit) continue;
                const int64_t hitEnd = std::min<int64_t>(at + hit.length, limit);
                out.AddEvent(MakeHit(at - start, hitEnd - at, hit.expr));
            }
            if (period <= 0) break;
        }
    }
    out.SortEvents();
}
