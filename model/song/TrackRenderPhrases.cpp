#include "model/song/Track.h"

#include "model/phrase/PhraseCachePrefetch.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PitchResolution.h"
#include "model/phrase/PitchResolutionDetail.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TrackLineWalk.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace
{
// Definition flags of a phrase generated with hints about the phrase that follows it.
constexpr uint32_t kNextNoteHints = 0x2100;
constexpr int16_t kUnsetRangePitch = 255;

// PhraseNoteEvent::DisplayLevel of every level a note can hold (index level + 128), worked out once: the
// render gives every edit note its display level.
const std::array<float, 256>& DisplayLevels()
{
    static const std::array<float, 256> table = []
    {
        std::array<float, 256> levels{};
        for (int level = -128; level < 128; ++level)
            levels[static_cast<size_t>(level + 128)] = PhraseNoteEvent::DisplayLevel(level);
        return levels;
    }();
    return table;
}

// The parts of a line a phrase's render reads: its place in the structure, its signature, chord and scale.
void PrefetchLine(const SongFragment& line)
{
    __builtin_prefetch(&line.parent);
    __builtin_prefetch(&line.scale);
    __builtin_prefetch(&line.signature);
    __builtin_prefetch(&line.chord);
    __builtin_prefetch(reinterpret_cast<const char*>(&line.chord) + 64);
    __builtin_prefetch(&line.children);
}

void Widen(int16_t& lowest, int16_t& highest, int16_t low, int16_t high)
{
    if (low > high) return;
    if (lowest == kUnsetRangePitch || lowest > low) lowest = low;
    if (highest == kUnsetRangePitch || highest < high) highest = high;
}

// The edit list's range measured again after the lock moved its notes: the resolution widened it with the
// pitches before the move, which no longer sound (the range bounds are those of the resolution).
void MeasureLockedEditRange(PhraseInstance& p)
{
    p.edit_highest = PhraseInstance::kEmptyRangeHighest;
    p.edit_lowest = PhraseInstance::kEmptyRangeLowest;
    for (const PhraseNoteEvent& note : p.edit_notes.events)
    {
        if (note.IsDeleted() || note.note_rendered < -64 || note.note_rendered > 191) continue;
        p.edit_lowest = std::min(p.edit_lowest, note.note_rendered);
        p.edit_highest = std::max(p.edit_highest, note.note_rendered);
    }
}
} // namespace

void Track::RenderPhrases(bool keep)
{
    RenderPhrasesWith(keep, nullptr);
}

void Track::RenderPhrases(bool keep, pitch_resolution::WindowHarmonyCache& harmonies)
{
    RenderPhrasesWith(keep, &harmonies);
}

void Track::RenderPhrasesWith(bool keep, pitch_resolution::WindowHarmonyCache* harmonies)
{
    if (type == kTypeAudio) return;
    const bool locked = song == nullptr || song->trackLock.Lock();
    if (!locked) return;

    lowestNote = kUnsetRangePitch;
    highestNote = kUnsetRangePitch;
    fLedChordsValid = false;
    PreparePhraseList();

    const bool guitar = pitch_resolution::TrackUsesOwnGuitarVoicing(this);
    // The labelling setting, read once for the render's lines with kept harmonies.
    const bool colourAll = harmonies != nullptr && pitch_resolution::ColourAllNotes();
    int32_t rangeStart = dirtyStart;
    int32_t rangeEnd = dirtyEnd;
    BasicChord chord;
    // The last line a plain phrase's walk passed: the next phrase's line is searched from there.
    SongFragment* lastLine = nullptr;
    // With kept harmonies the lines are also looked up in their index, kept and cleared with them.
    InnermostFragmentIndex* const lines = harmonies != nullptr ? &harmonies->lines : nullptr;
    size_t linesCursor = 0;
    // The lock (voice-leading) switch: the line's chord sounds nearest the chord before it, in what plays
    // and in what the editors show and edit alike.
    const auto lockLine = [&](PhraseInstance& p, SongFragment& at, int from, int length)
    {
        if (p.lock_to_scale == PhraseInstance::kLockOff) return;
        BasicChord led;
        Scale scale;
        GetChordAndScale(led, scale, &at, &p);
        const BasicChord* before = LedChordBefore(at);
        p.ApplyLockToScale(from, length, &led, &scale, before);
        p.ApplyLockToScale(from, length, &led, &scale, before, true);
    };
    // The kept harmonies are kept only while no phrase may have changed a chord or scale (a generator runs
    // only for a generated phrase), and never made for a chord copied here or a scale worked out into the
    // shared "Auto" slot.
    // Each line's harmony resolves the notes it holds; false when a line's chord has none, so that its notes
    // keep the pitches they had, or when no line is passed (a phrase without length), which leaves them all.
    // known: the line at p's start when the caller found it with the structure as it still is, else null.
    const auto resolveLines = [&](PhraseInstance& p, SongFragment* known)
    {
        p.rendered_highest = PhraseInstance::kEmptyRangeHighest;
        p.rendered_lowest = PhraseInstance::kEmptyRangeLowest;
        p.edit_highest = PhraseInstance::kEmptyRangeHighest;
        p.edit_lowest = PhraseInstance::kEmptyRangeLowest;
        bool complete = true;
        bool passed = false;
        // A plain phrase's two lists are copies of one definition: resolved once, the result taken twice.
        const bool alike = pitch_resolution::ListsResolveAlike(p.rendered_notes, p.edit_notes);
        // Nothing pending in the structure: looking the line up again would find the same one and only
        // remember it as the last looked up.
        SongFragment* firstLine = known;
        if (firstLine != nullptr && song->mergePending == 0 && song->positionsStale == 0 &&
            song->tempoMapStale == 0)
            song->currentFragment = firstLine;
        else
            firstLine = FindRenderLine(p.start, false);
        track_lines::ForEachLineFrom(
            *this, p, false, firstLine, lines, linesCursor,
            [&](SongFragment& at, int from, int length)
            {
                passed = true;
                lastLine = &at;
                if (!guitar && harmonies != nullptr)
                {
                    complete = pitch_resolution::CalculateLinePitches(p, from, length, at, alike, *harmonies,
                                                                      colourAll) &&
                               complete;
                    lockLine(p, at, from, length);
                    return;
                }
                // Neither list has a note to resolve here: the line's harmony need not be copied.
                const bool renderedHere =
                    pitch_resolution::HasNoteInWindow(p.rendered_notes, from, length, p.start);
                const bool editHere =
                    alike ? renderedHere
                          : pitch_resolution::HasNoteInWindow(p.edit_notes, from, length, p.start);
                if (!renderedHere && !editHere) return;
                // The line's chord is copied only to be voiced for the guitar: the resolution clears the
                // voicing on its own copy. The scale is only read, and valid until the next lookup of an
                // "Auto" scale: no copy either.
                const BasicChord* inForce = at.GetChord();
                SongFragment* supplier = nullptr;
                const Scale& scale = *at.GetScale(0, &supplier);
                const bool ownScale = supplier == nullptr || &supplier->scale == &scale;
                if (guitar)
                {
                    chord = *inForce;
                    VoiceChordForGuitar(chord, scale);
                    inForce = &chord;
                }
                complete = pitch_resolution::CalculateBothListsPitches(
                               p, from, length, inForce, &scale, true, false, true, alike,
                               guitar || !ownScale ? nullptr : harmonies, renderedHere, editHere) &&
                           complete;
                lockLine(p, at, from, length);
            });
        if (p.lock_to_scale != PhraseInstance::kLockOff) MeasureLockedEditRange(p);
        return complete && passed;
    };
    const std::array<float, 256>& displayLevels = DisplayLevels();
    for (int index = 0; index < phrases.CountItems(); ++index)
    {
        // The phrase two ahead and the notes of the next one, asked for while this one renders, and the
        // parts of the next one's line that its render reads when the index tells the line.
        if (index + 2 < phrases.CountItems()) phrase_prefetch::Instance(phrases.ItemAt(index + 2));
        if (index + 1 < phrases.CountItems() && phrases.ItemAt(index + 1) != nullptr)
        {
            const PhraseInstance& next = *phrases.ItemAt(index + 1);
            phrase_prefetch::Notes(next.definition.notes);
            size_t ahead = linesCursor;
            if (lines != nullptr && song != nullptr)
                if (const SongFragment* nextLine = lines->Find(*song, next.start, ahead))
                    PrefetchLine(*nextLine);
        }
        PhraseInstance* p = phrases.ItemAt(index);
        if (p == nullptr) continue;
        const int64_t start = p->start;
        const int64_t end = start + p->GetLength();
        if (start >= kWholeTrackEnd || end < 0) continue;
        if (start > dirtyEnd || end < dirtyStart) continue;
        // A ghost's source or a generator may change what the kept harmony was made from, and a structure
        // update about to merge or move fragments may free the chords and scales it points at.
        const bool plain = p->source == nullptr && !p->definition.IsGenerated();
        if (harmonies != nullptr &&
            (!plain || (song != nullptr && (song->mergePending != 0 || song->positionsStale != 0))))
            harmonies->Clear();
        // Anything but a plain phrase may change the structure before the next one is looked up.
        SongFragment* line =
            track_lines::FindLineNear(*this, p->start, plain ? lastLine : nullptr, lines, linesCursor);
        lastLine = nullptr;
        if (line == nullptr) continue;

        // A plain phrase's notes are resolved once, by its lines, instead of first in the context's harmony
        // and then again by every line.
        bool resolvedByLines = false;
        if (!keep)
        {
            const bool hints = (p->definition.flags & kNextNoteHints) == kNextNoteHints;
            PrepareContextWithHints(line, p, index, hints, false, rangeStart, rangeEnd);
            resolvedByLines = p->RegenerateForResolution(&renderContext);
            p->PrepareEditNotes(&renderContext);
        }
        // A plain phrase's preparation leaves the structure alone: the line found above is still the first.
        if (!resolveLines(*p, plain ? line : nullptr) && resolvedByLines)
        {
            // A line left notes as they were, which are then the context's pitches: the whole way again.
            p->Regenerate(&renderContext);
            p->PrepareEditNotes(&renderContext);
            resolveLines(*p, nullptr);
        }
        if (!plain)
        {
            lastLine = nullptr;
            if (harmonies != nullptr) harmonies->Clear();
        }
        for (PhraseNoteEvent& note : p->edit_notes.events)
            if (!note.IsDeleted()) note.expr = displayLevels[static_cast<size_t>(note.level + 128)];

        p->UpdatePitchRange(&lowestNote, &highestNote);
        if (p->rendered_lowest > p->rendered_highest)
            Widen(lowestNote, highestNote, p->edit_lowest, p->edit_highest);
    }

    if (song != nullptr) song->trackLock.Unlock();
}
