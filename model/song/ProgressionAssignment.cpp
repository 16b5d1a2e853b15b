/*
 * Turns a progression's chords into the chord slots of a song fragment, either by building new
 * slots or by changing the chords in those already there. AssignToPart picks the route: negative
 * ticks keep the slots, chords that carry lengths are placed by the song, and otherwise
 * DistributeBeats turns consonance into whole beats that become new slots. The functions for
 * children, grandchildren and lines all lead to it with different ticks and fit. The only state
 * shared between calls is the error handler.
 */
#include "model/song/ProgressionAssignment.h"

#include "model/song/ProgressionBeats.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/ChordProgression.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace
{
constexpr int32_t kAssignTicksPerQuarter = 256;

std::atomic<ProgressionErrorHandler> gErrorHandler{nullptr};

void ReportError(const ChordProgression& progression, int numerator, int chords, int64_t beats, int ticks,
                 int32_t remaining)
{
    // Loaded once, so the null test and the call see the same handler even if another thread
    // replaces it in between.
    const ProgressionErrorHandler handler = gErrorHandler.load();
    if (handler == nullptr) return;
    const PString text = PString::Format(
        "Progression '%s' could not be assigned!\nSignature:%d  Chords:%d  Beats:%d  LFI:%d  Remained:%d",
        progression.name.String(), numerator, chords, static_cast<int>(beats), ticks, remaining);
    // The text lives only until this function returns; a handler that shows it later has to copy
    // it.
    handler("Progression Error", text.String());
}

// The slots of target are about to be replaced: the song must not keep pointing at them.
void ForgetSlots(SongFragment* target)
{
    if (Song* song = target->song) song->SetStructureChanged(false);
}

SongFragment* NewSlot(int index, const BasicChord* chord, int32_t length)
{
    auto* slot = new SongFragment;
    slot->name = PString::Format("M%d", index);
    if (chord != nullptr) slot->chord.Assign(*chord, false);
    slot->length = length;
    return slot;
}
} // namespace

void SetProgressionErrorHandler(ProgressionErrorHandler handler)
{
    gErrorHandler.store(handler);
}

void AssignToPart(ChordProgression& progression, SongFragment* target, int ticks, bool fit)
{
    if (target == nullptr) return;
    if (ticks < 0)
    {
        AssignToExistingSlots(progression, target);
        return;
    }
    const int chordCount = progression.CountChords();
    // Only the first chord's length decides; when it is zero the chords share the beats below,
    // even with fit off.
    if (!fit && chordCount > 0 && progression.GetChord(0)->length > 0)
    {
        progression.UpdateChordPositions();
        if (target->song != nullptr)
            target->song->PlaceChordsAt(target->start, progression.chords, -1.0f, nullptr);
        return;
    }

    TimeSignature signature = target->GetTimeSignature();
    // The fallback comes before beatTicks is taken, because beatTicks divides below.
    if (!signature.IsValid()) signature = TimeSignature::FourFour();
    const int32_t beatTicks = signature.TicksPerBeat();
    // Whole beats only: with 256 ticks to a beat, 1000 ticks give 3 beats and the last 232 get no
    // slot.
    const int64_t beats = ticks >= 1 ? ticks / beatTicks : target->length / beatTicks;
    // Has to come before the children are deleted, so that an empty progression leaves the
    // target's slots alone.
    if (chordCount == 0) return;

    ForgetSlots(target);
    target->DeleteChildren();
    if (chordCount == 1)
    {
        // A single chord takes the target's full length, whatever ticks says.
        target->AddChild(NewSlot(0, progression.GetChord(0), target->length));
        return;
    }

    // Weights are in chord order, so distribution.beats[j] belongs to chord j.
    std::vector<float> weights;
    weights.reserve(static_cast<size_t>(chordCount));
    for (const BasicChord* chord : progression.chords)
        weights.push_back(chord->consonance);
    const BeatDistribution distribution = DistributeBeats(signature.numerator, beats, weights);
    if (distribution.remaining > 0)
        ReportError(progression, signature.numerator, chordCount, beats, ticks, distribution.remaining);
    if (beats <= 0) return;

    // The last chord takes whatever the others leave of the beats; chords that would start at or past the
    // end are not written.
    int64_t tick = 0;
    // With no more beats than chords each share is one beat: six chords over four beats write M0
    // to M3, drop the last two and report nothing.
    for (int j = 0; tick < beats && j < chordCount; ++j)
    {
        const int64_t share = distribution.beats[static_cast<size_t>(j)];
        const int64_t length = j == chordCount - 1 ? beats - tick : share;
        target->AddChild(NewSlot(j, progression.GetChord(j), static_cast<int32_t>(length * beatTicks)));
        tick += length;
    }
}

void AssignToEachChild(ChordProgression& progression, SongFragment* fragment, bool fit)
{
    if (fragment == nullptr) return;
    // Zero ticks makes each child use its own length. Ties are drawn again for each child, so
    // equally long lines can end up with different chord lengths.
    for (int i = 0; i < fragment->CountChildren(); ++i)
        AssignToPart(progression, fragment->ChildAt(i), 0, fit);
}

void AssignToEachGrandchild(ChordProgression& progression, SongFragment* fragment, bool fit)
{
    if (fragment == nullptr) return;
    for (int i = 0; i < fragment->CountChildren(); ++i)
        AssignToEachChild(progression, fragment->ChildAt(i), fit);
}

void AssignToExistingSlots(const ChordProgression& progression, SongFragment* target)
{
    if (target == nullptr) return;
    const int slots = target->CountChildren();
    const int chords = progression.CountChords();
    if (chords == 0 || slots == 0) return;
    if (slots <= chords)
    {
        for (int i = 0; i < slots; ++i)
            target->ChildAt(i)->chord.Assign(*progression.GetChord(i), false);
        return;
    }

    // runs[i]: how many consecutive slots chord i covers; the chord spanning the most quarter notes (the
    // first of equals) takes the next extra slot.
    std::vector<int> runs(static_cast<size_t>(chords), 1);
    std::vector<int64_t> spans(static_cast<size_t>(chords));
    // Recounts from slot 0 each time, since a longer run shifts the slots of all the chords after
    // it. The runs never add up to more than the slot count, which keeps slot in range.
    auto updateSpans = [&]
    {
        int slot = 0;
        for (int i = 0; i < chords; ++i)
        {
            int64_t ticks = 0;
            for (int k = 0; k < runs[static_cast<size_t>(i)]; ++k)
                ticks += target->ChildAt(slot++)->length;
            // Whole quarters only: runs of 300 and 500 ticks both count as 1 and tie.
            spans[static_cast<size_t>(i)] = ticks / kAssignTicksPerQuarter;
        }
    };
    updateSpans();
    // Two chords over four slots of 512 ticks start with spans 2 and 2; chord 0 wins the tie, then
    // leads 4 to 2 and wins again, so it covers three slots and chord 1 the last.
    for (int extra = 0; extra < slots - chords; ++extra)
    {
        const auto widest = std::max_element(spans.begin(), spans.end()) - spans.begin();
        ++runs[static_cast<size_t>(widest)];
        updateSpans();
    }
    int slot = 0;
    for (int i = 0; i < chords; ++i)
        for (int k = 0; k < runs[static_cast<size_t>(i)]; ++k)
            target->ChildAt(slot++)->chord.Assign(*progression.GetChord(i), false);
}

void FitProgressionToLine(ChordProgression& progression, SongFragment* line)
{
    if (line == nullptr) return;
    AssignToPart(progression, line, line->length, true);
}

void PlaceProgressionInLine(ChordProgression& progression, SongFragment* line)
{
    if (line == nullptr) return;
    AssignToPart(progression, line, line->length, false);
}
