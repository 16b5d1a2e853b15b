#pragma once

#include "model/phrase/PhraseNoteEvent.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class PhraseNoteList;

// The copies of notes that a rhythm pattern repeating every period ticks strikes, as the slicing of notes
// by a rhythm makes them: for every repeat of the pattern from the one at or before a note's start up to the
// note's stop, every hit that overlaps the note gives a copy, from the hit on when the hit starts inside the
// note, else the whole note (left out when unmatched parts are dropped). The copies are counted as that
// slicing makes them, repeat by repeat and hit by hit, and stop at a bound on that count.
//
// Where several hits strike a note at one place with equal copies (a hit a whole number of periods after
// another of its length and level, as in a pattern lengthened with copies of its own hits, or hits listed
// twice), only the last such copy is made: the merge of equal notes starting together keeps the last of equal
// ones, so the result is the same, and the work follows the places struck rather than the hits listed.
class RhythmStrikes
{
public:
    // A copy with its place among the copies of its note in the order the slicing makes them: by repeat,
    // then hit.
    struct Copy
    {
        Copy(const PhraseNoteEvent& note, int64_t base, int32_t index) : event(note), repeat(base), hit(index)
        {
        }

        PhraseNoteEvent event;
        int64_t repeat;
        int32_t hit;
    };

    RhythmStrikes(const PhraseNoteList& pattern, bool dropUnmatched, bool keepAccents);

    // Appends the copies of note up to stop, counting them against budget; the
    // count as the slicing makes them, at most budget.
    size_t Strike(const PhraseNoteEvent& note, int64_t stop, size_t budget, std::vector<Copy>& out) const;

private:
    // Hits of one length and level (any level when the notes keep theirs) at starts one phase apart from
    // whole periods: each repeat of one strikes where a later repeat of another does.
    struct Kind
    {
        int64_t phase;
        int32_t length;
        int8_t level;
        std::vector<int64_t> starts; // ascending, each once
        std::vector<int32_t> hits;   // the last hit listed at each start
    };

    void MakeKinds() const;
    size_t StrikeEveryHit(const PhraseNoteEvent& note, int64_t stop, size_t budget,
                          std::vector<Copy>& out) const;
    size_t CopiesInRepeat(int64_t base, int64_t noteStart, int64_t stop) const;
    void StrikeHits(const PhraseNoteEvent& note, int64_t end, int64_t stop, int64_t base, size_t count,
                    std::vector<Copy>& out) const;
    void Add(const PhraseNoteEvent& note, int64_t end, int64_t hitStart, int64_t hitEnd, int8_t level,
             int64_t base, int32_t hit, std::vector<Copy>& out) const;

    int64_t fPeriod;
    bool fDropUnmatched;
    bool fKeepAccents;
    // What of a hit makes its copies.
    struct Hit
    {
        int32_t start;
        int32_t length;
        int8_t level;
    };

    std::vector<Hit> fHits;         // the hits not deleted, in the pattern's order
    std::vector<int32_t> fHitIndex; // each one's place in the pattern
    bool fAscending = true;         // hits in start order
    int64_t fLongestHit = 0;
    bool fByKinds = false; // hits in start order, each of some length
    mutable bool fKindsMade = false;
    mutable std::vector<int64_t> fStarts; // the hits' starts and, apart, their ends, each ascending
    mutable std::vector<int64_t> fEnds;
    mutable std::vector<Kind> fKinds;
};
