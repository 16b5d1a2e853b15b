/*
 * Moves the note groups of an instance's stored phrase onto the hits of its definition's rhythm.
 * MapRhythm merges near-simultaneous rhythm events, finds the source groups and repeats the rhythm
 * towards one hit per group. It then either hands the notes to ApplyRhythm or runs the direct
 * mapping, which also sets the instance's length from where the last copy ends. Tick sums are made
 * in 64 bits and clamped when stored, because repeated doubling can leave the 32-bit range.
 */
#include "generate/generators/RhythmMapper.h"

#include "generate/generators/GeneratorConventions.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseNoteListCleanup.h"
#include "model/phrase/PhraseRhythmSections.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kMergeTolerance = 16;
constexpr int kSectionTolerance = 15;
constexpr int64_t kBeatTicks = 256;

int64_t RoundUpToBeat(int64_t tick)
{
    // A tick already on a beat stays there: 256 gives 256, while 257 gives 512.
    return (tick + kBeatTicks - 1) / kBeatTicks * kBeatTicks;
}

int32_t ClampTick(int64_t tick)
{
    return static_cast<int32_t>(std::clamp<int64_t>(tick, INT32_MIN, INT32_MAX));
}
} // namespace

void GetMappingSections(const PhraseNoteList& source, TArray<PhraseRhythmSection>& sections)
{
    GetRhythmSections(source, sections, kSectionTolerance, false);
}

int64_t RepeatRhythmToCount(PhraseNoteList& rhythm, int count, int64_t period)
{
    int64_t e = period;
    // A rhythm with fewer events than the phrase has sections repeats, each pass shifted past the last.
    while (rhythm.CountEvents() > 0 && rhythm.CountEvents() < count &&
           rhythm.CountEvents() < kMaxGeneratedEvents)
    {
        const int hits = rhythm.CountEvents();
        const PhraseNoteEvent& last = rhythm.EventAt(hits - 1);
        const int64_t end = int64_t{last.start} + last.length;
        // With a period of 1024, a last hit ending at 1000 gives a shift of 1024, while one ending
        // at 1100 gives 1280, so that the copies start clear of it.
        const int64_t shift = end > e ? RoundUpToBeat(end) : e;
        // The number of hits was read before the first append, so a pass copies just the events it
        // started with: 3 become 6, then 12.
        for (int i = 0; i < hits && rhythm.CountEvents() < kMaxGeneratedEvents; ++i)
        {
            PhraseNoteEvent copy = rhythm.EventAt(i);
            copy.start = ClampTick(copy.start + shift);
            rhythm.AddEvent(copy);
        }
        e = std::min<int64_t>(2 * e, INT32_MAX);
    }
    return e;
}

int64_t MapSectionsToHits(const PhraseNoteList& source, const TArray<PhraseRhythmSection>& sections,
                          const PhraseNoteList& hits, int64_t lastSlotEnd, bool useHitLengths,
                          PhraseNoteList& out)
{
    const int used = std::min(hits.CountEvents(), sections.CountItems());
    int64_t lastEnd = 0;
    for (int i = 0; i < used; ++i)
    {
        const PhraseNoteEvent& hit = hits.EventAt(i);
        const int64_t t = hit.start;
        // The slot runs to the next hit even when no section is left for that hit, so only the
        // rhythm's very last hit uses lastSlotEnd.
        const int64_t slotEnd = i + 1 < hits.CountEvents() ? int64_t{hits.EventAt(i + 1).start} : lastSlotEnd;
        const PhraseRhythmSection& section = *sections.ItemAt(i);
        for (const int index : section.events)
        {
            // The section's indices refer to this source list, so it must not change between
            // finding the sections and mapping them.
            PhraseNoteEvent note = source.EventAt(index);
            const int64_t offset = int64_t{note.start} - section.start;
            // An offset of 64 in a section of 256 ticks lands 128 after the hit when the slot is
            // 512 long.
            int64_t start = t + offset;
            // A note at or past the source's end has a section of no length: it keeps its offset unscaled.
            if (section.length > 0)
                start =
                    t + static_cast<int64_t>(static_cast<float>(offset) / static_cast<float>(section.length) *
                                             static_cast<float>(slotEnd - t));
            note.start = ClampTick(start);
            if (useHitLengths)
                note.length = hit.length;
            else if (int64_t{note.start} + note.length > slotEnd)
                note.length = ClampTick(std::max<int64_t>(slotEnd - note.start, 0));
            lastEnd = int64_t{note.start} + note.length;
            out.AddEvent(note);
        }
    }
    return lastEnd;
}

int32_t MappedLength(int64_t lastEnd)
{
    return lastEnd > 0 ? ClampTick(RoundUpToBeat(lastEnd)) : 0;
}

void MapRhythm(PhraseController& controller, PhraseInstance& instance, int32_t startTick)
{
    PhraseDef& def = instance.definition;
    PhraseNoteList rhythm(PhraseNoteList::kEmpty);
    {
        PhraseNoteList sorted = def.rhythm;
        sorted.SortEvents();
        CopyMergingChords(sorted, rhythm, kMergeTolerance, -1);
    }
    // Cleared ahead of the return for an empty rhythm, so that no notes of an earlier run remain.
    def.notes.Clear(-1);
    // Seeded for the stored form's sake; nothing is drawn.
    GeneratorDrawState(controller, 0);
    if (rhythm.CountEvents() == 0) return;

    const int32_t mapping = ReadGeneratorInt(controller, 0, startTick, 0, 1);
    // Bit 1 is used by the direct mapping, bits 2, 4 and 8 when the phrase shape is preserved.
    const auto options = static_cast<uint32_t>(ReadGeneratorInt(controller, 1, startTick, 0, 31));
    const int32_t phraseLength = GeneratorFillLength(controller, instance.GetLength(), nullptr);
    const PhraseNoteList& source = instance.rhythm_map;
    TArray<PhraseRhythmSection> sections;
    GetMappingSections(source, sections);
    const int sectionCount = sections.CountItems();
    const int64_t e = RepeatRhythmToCount(rhythm, sectionCount, phraseLength);

    if (mapping != 0)
    {
        // ApplyRhythm works on the definition's list, so the source is copied there first and
        // stays unchanged.
        def.notes = source;
        ApplyRhythm(def.notes, rhythm, (options & 2) != 0, (options & 4) != 0, (options & 8) != 0);
        return;
    }

    // A source without notes has nothing to map and keeps the phrase's length.
    if (sectionCount == 0)
    {
        def.notes.length = phraseLength;
        return;
    }
    const int64_t lastEnd = MapSectionsToHits(source, sections, rhythm, e, (options & 1) != 0, def.notes);
    const int32_t length = MappedLength(lastEnd);
    instance.SetLengthOnly(length);
    def.notes.length = length;
}

void RunRhythmMapper(PhraseController& controller, const RunTarget& target, RenderContext&)
{
    if (PhraseInstance* instance = target.instance) MapRhythm(controller, *instance, instance->GetPosition());
}
