#include "model/phrase/PhraseChordDetection.h"

#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseSettings.h"
#include "theory/ChordLibrary.h"
#include "theory/Scale.h"
#include "theory/TheorySettings.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <vector>

namespace
{
constexpr int kTableSize = 128; // candidates kept per table
constexpr int kMaxCandidates = 20;
constexpr int kMaxExtraClasses = 3;
constexpr int kMinimumCounted = 16;  // ticks: shorter notes never count
constexpr int kSoundingInto = 192;   // ticks a note begun earlier must still sound into a segment
constexpr int kMaxSplitRecords = 12; // split records beyond the 12th share it
constexpr int kNoBest = 0x7FFF;

int PitchClass(int pitch)
{
    return ((pitch % 12) + 12) % 12;
}

uint32_t Rotate(uint32_t mask, int root)
{
    return ((mask << root) | (mask >> (12 - root))) & 0xFFF;
}

// The library's chords as pitch-class masks on root 0, made once per detection call.
struct LibraryChord
{
    const BasicChord* chord;
    uint32_t mask;
    bool hasSixth;
};

struct Library
{
    std::vector<BasicChord> chords;
    std::vector<LibraryChord> entries;

    explicit Library(ChordLibrary* library)
    {
        if (library == nullptr) return;
        BasicChord unused;
        library->CopyFirstChord(
            [&](const BasicChord& chord)
            {
                chords.push_back(chord);
                return false;
            },
            &unused);
        for (const BasicChord& chord : chords)
        {
            uint32_t mask = 0;
            for (int i = 0; i < chord.intervals.Count(); ++i)
                mask |= 1u << PitchClass(chord.intervals[i]);
            if (mask != 0) entries.push_back({&chord, mask, chord.HasDegree(6)});
        }
    }
};

struct Candidate
{
    const LibraryChord* chord;
    int root;
    int score;
};

int DetectFromPitches(int pitches[128], int bassLimit, const Library& library, ChordSegment* out)
{
    out->pitchClasses = 0;
    out->score = 0;
    out->total = 0;
    out->candidates = 0;
    out->chords.MakeEmpty();

    int lowest = -1;
    for (int p = 0; p < 128; ++p)
        if (pitches[p] != 0)
        {
            lowest = p;
            break;
        }
    uint32_t marked = 0;
    for (int p = lowest + 1; lowest >= 0 && p < 128; ++p)
        if (pitches[p] != 0) marked |= 1u << PitchClass(p);
    int bass = -1;
    if (lowest >= 0)
    {
        const uint32_t lowBit = 1u << PitchClass(lowest);
        if ((marked & lowBit) != 0 || lowest >= bassLimit)
            marked |= lowBit;
        else
            bass = PitchClass(lowest);
    }
    int n = 0;
    for (int pc = 0; pc < 12; ++pc)
        if ((marked & (1u << pc)) != 0) pitches[n++] = pc;
    std::fill(pitches + n, pitches + 128, 0);
    out->pitchClasses = n;
    if (n == 0) return 0;

    std::vector<Candidate> complete;
    std::vector<Candidate> extended; // kept as the tables always were; the detection reads only the first
    complete.reserve(kTableSize);
    const bool seventhsFirst = ReadTheorySetting(theory_settings::kSeventhChordHasHigherPriority) != 0;
    for (int pass = 0; pass < (seventhsFirst ? 2 : 1); ++pass)
    {
        for (const LibraryChord& entry : library.entries)
        {
            if (seventhsFirst && entry.hasSixth != (pass == 1)) continue;
            const int size = std::popcount(entry.mask);
            for (int root = 0; root < 12; ++root)
            {
                const uint32_t chordMask = Rotate(entry.mask, root);
                const int present = std::popcount(marked & chordMask);
                const int extra = std::min(std::popcount(marked & ~chordMask), kMaxExtraClasses + 1);
                if (extra > 0)
                {
                    if (present == size && extra <= kMaxExtraClasses)
                        extended.push_back({&entry, root, n - present});
                }
                else
                {
                    complete.push_back({&entry, root, size - present});
                }
                if (complete.size() >= kTableSize || extended.size() >= kTableSize) break;
            }
            if (complete.size() >= kTableSize || extended.size() >= kTableSize) break;
        }
        if (complete.size() >= kTableSize || extended.size() >= kTableSize) break;
    }
    if (complete.empty()) return n;

    int best = complete.front().score;
    for (const Candidate& c : complete)
        best = std::min(best, c.score);
    for (const Candidate& c : complete)
    {
        if (c.score != best) continue;
        if (out->chords.CountItems() >= kMaxCandidates) break;
        BasicChord chord = *c.chord->chord;
        chord.SetRoot(c.root);
        chord.bass = static_cast<int16_t>(bass);
        out->chords.Add(chord);
    }
    out->candidates = out->chords.CountItems();
    out->score = best;
    out->total = static_cast<int32_t>(complete.size());
    return n;
}

// Notes of the segment [from, to) into a pitch table; false at a relative note.
bool CollectPitches(const PhraseNoteList& list, int64_t from, int64_t to, int pitches[128])
{
    std::fill(pitches, pitches + 128, 0);
    for (const PhraseNoteEvent& e : list.events)
    {
        if (e.IsDeleted()) continue;
        const int64_t s = PhraseNoteList::NominalStartOf(e);
        const bool counted = s < from ? s + e.length >= from + kSoundingInto : s < to;
        if (!counted) continue;
        if (e.note_index < 0) return false;
        if (e.length < kMinimumCounted) continue;
        pitches[e.note_index] = 1;
    }
    return true;
}

bool DetectIn(const PhraseNoteList& list, int64_t from, int64_t to, int bassLimit, const Library& library,
              ChordSegment* out)
{
    out->pitchClasses = 0;
    out->candidates = 0;
    out->score = 0;
    out->total = 0;
    int pitches[128];
    if (!CollectPitches(list, from, to, pitches))
    {
        out->chords.MakeEmpty();
        return false;
    }
    const int n = DetectFromPitches(pitches, bassLimit, library, out);
    if (out->candidates > 0) return true;
    BasicChord plain;
    plain.Clear();
    plain.name = "New";
    plain.shortNames = "new";
    plain.octave = 5;
    plain.bass = -1;
    if (n > 0)
    {
        plain.root = static_cast<int16_t>(pitches[0]);
        for (int k = 0; k < n; ++k)
            plain.AddInterval(pitches[k] - pitches[0]);
    }
    out->chords.MakeEmpty();
    out->chords.Add(plain);
    return false;
}

// The state of one progression detection: the notes, the beat, the library and the best splits found.
struct Search
{
    const PhraseNoteList& notes;
    int32_t beat;
    int32_t tickOffset;
    int bassLimit;
    const Library& library;

    int64_t TickOf(int64_t beatIndex) const { return beatIndex * beat - tickOffset; }

    bool Detect(int startBeat, int beats, ChordSegment* out) const
    {
        out->start = startBeat;
        out->length = beats;
        return DetectIn(notes, TickOf(startBeat), TickOf(int64_t{startBeat} + beats), bassLimit, library,
                        out);
    }

    bool NoteStartsIn(int beatIndex) const
    {
        const int64_t from = TickOf(beatIndex);
        const int64_t to = from + beat;
        for (const PhraseNoteEvent& e : notes.events)
        {
            if (e.IsDeleted()) continue;
            const int64_t s = PhraseNoteList::NominalStartOf(e);
            if (s >= from && s < to) return true;
        }
        return false;
    }

    struct Split
    {
        std::vector<ChordSegment> segments;
        int gaps = kNoBest;
        int score = kNoBest;
        bool Found() const { return !segments.empty(); }
    };

    void Evaluate(const std::vector<std::pair<int, int>>& stack, size_t depth, Split& complete,
                  Split& partial) const
    {
        std::vector<ChordSegment> segments;
        int gaps = 0;
        int score = 0;
        for (size_t k = 0; k < depth; ++k)
        {
            ChordSegment segment;
            const bool found = Detect(stack[k].first, stack[k].second, &segment);
            if (found)
                score += segment.score;
            else
                ++gaps;
            segments.push_back(std::move(segment));
        }
        if (!segments.empty())
        {
            segments.front().splitGaps = gaps;
            segments.front().splitScore = score;
        }
        if (gaps == 0 && score < complete.score)
        {
            complete.segments = std::move(segments);
            complete.gaps = gaps;
            complete.score = score;
        }
        else if (gaps > 0 && (gaps < partial.gaps || (gaps == partial.gaps && score < partial.score)))
        {
            partial.segments = std::move(segments);
            partial.gaps = gaps;
            partial.score = score;
        }
    }

    // Every split of beats s0 … s0 + beats at beat lines, each part beginning at a beat where a note starts.
    void SplitIntoChordSegments(int s0, int beats, Split& complete, Split& partial,
                                std::vector<std::pair<int, int>>& stack, size_t depth) const
    {
        const int end = s0 + beats;
        int i = s0;
        while (i < end && !NoteStartsIn(i))
            ++i;
        if (i >= end) return;
        const int rest = end - i;
        int shortest = rest;
        if (rest > 1)
            for (int next = i + 1; next < end; ++next)
                if (NoteStartsIn(next))
                {
                    shortest = next - i;
                    break;
                }
        if (rest == 1) shortest = 1;
        // Deeper splits than the records hold share the last record.
        const size_t slot = std::min(depth, static_cast<size_t>(kMaxSplitRecords - 1));
        if (stack.size() <= slot) stack.resize(slot + 1);
        for (int length = shortest; length <= rest; ++length)
        {
            stack[slot] = {i, length};
            if (length < rest)
                SplitIntoChordSegments(i + length, rest - length, complete, partial, stack, depth + 1);
            else
                Evaluate(stack, slot + 1, complete, partial);
        }
    }
};

Scale UsedScale(const PhraseNoteList& notes)
{
    bool present[12] = {};
    for (const PhraseNoteEvent& e : notes.events)
        if (!e.IsDeleted()) present[PitchClass(e.note_index)] = true;
    std::vector<int16_t> intervals;
    for (int pc = 0; pc < 12; ++pc)
        if (present[pc]) intervals.push_back(static_cast<int16_t>(pc));
    Scale scale("used", static_cast<int>(intervals.size()), intervals.empty() ? nullptr : intervals.data());
    scale.root = 0;
    scale.UpdateDegreeTable();
    return scale;
}

bool HasChord(const ChordSegment& s)
{
    return s.candidates > 0;
}
} // namespace

void DetectChordProgression(PhraseInstance& instance, uint32_t signature, int leadBeats,
                            ChordLibrary* library, TObjectList<BasicChord*>* out, int bassLimit)
{
    if (out == nullptr) return;
    int numerator = static_cast<int>(signature & 0xFF);
    int denominator = static_cast<int>((signature >> 8) & 0xFF);
    if (numerator < 1 || numerator > 16)
    {
        numerator = 4;
        denominator = 4;
    }
    int32_t beat = 256;
    switch (denominator)
    {
    case 1:
        beat = 1024;
        break;
    case 2:
        beat = 512;
        break;
    case 8:
        beat = 128;
        break;
    case 16:
        beat = 64;
        break;
    default:
        break;
    }
    const int32_t tickOffset = ((instance.start % beat) + beat) % beat;
    const int64_t first = QuantizeTicksDown(instance.start, beat);
    const int64_t last = QuantizeTicksUp(instance.start + instance.length, beat);
    const int totalBeats = static_cast<int>(std::max<int64_t>(0, (last - first) / beat));

    instance.MarkEarlyNotes();
    const PhraseNoteList& notes = instance.definition.notes;
    const Scale used = UsedScale(notes);
    const Library table(library);
    const Search search{notes, beat, tickOffset, bassLimit, table};

    std::vector<ChordSegment> segments;
    for (int bar = -leadBeats; bar < totalBeats; bar += numerator)
    {
        const int from = std::max(bar, 0);
        const int to = std::min(bar + numerator, totalBeats);
        if (to <= from) continue;
        ChordSegment segment;
        search.Detect(from, to - from, &segment);
        segments.push_back(std::move(segment));
    }

    for (size_t k = 0; k < segments.size();)
    {
        if (segments[k].pitchClasses >= 4)
        {
            Search::Split complete;
            Search::Split partial;
            std::vector<std::pair<int, int>> stack;
            search.SplitIntoChordSegments(segments[k].start, segments[k].length, complete, partial, stack, 0);
            const Search::Split* chosen =
                complete.Found() ? &complete : (partial.Found() ? &partial : nullptr);
            if (chosen)
            {
                const int64_t end = int64_t{segments[k].start} + segments[k].length;
                std::vector<ChordSegment> parts;
                for (const ChordSegment& part : chosen->segments)
                {
                    parts.push_back(part);
                    if (int64_t{part.start} + part.length >= end) break;
                }
                segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(k));
                segments.insert(segments.begin() + static_cast<std::ptrdiff_t>(k), parts.begin(),
                                parts.end());
                k += parts.size();
                continue;
            }
        }
        if (k > 0 && !HasChord(segments[k]))
        {
            segments[k - 1].length += segments[k].length;
            segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(k));
            continue;
        }
        ++k;
    }

    for (size_t k = 0; k + 1 < segments.size(); ++k)
        segments[k].length = segments[k + 1].start - segments[k].start;

    auto merged = [&](const ChordSegment& a, const ChordSegment& b)
    {
        ChordSegment both;
        search.Detect(a.start, b.start + b.length - a.start, &both);
        return both;
    };
    for (bool changed = true; changed;)
    {
        changed = false;
        for (size_t k = 0; k < segments.size(); ++k)
        {
            if (!HasChord(segments[k]) || segments[k].score < 1) continue;
            if (k > 0 && HasChord(segments[k - 1]) && segments[k - 1].score == 0)
            {
                ChordSegment both = merged(segments[k - 1], segments[k]);
                if (HasChord(both) && both.score == 0 && both.pitchClasses == segments[k - 1].pitchClasses)
                {
                    segments[k - 1] = std::move(both);
                    segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(k));
                    changed = true;
                    break;
                }
            }
            if (k + 1 < segments.size() && HasChord(segments[k + 1]) && segments[k + 1].score == 0)
            {
                ChordSegment both = merged(segments[k], segments[k + 1]);
                if (HasChord(both) && both.score == 0)
                {
                    segments[k] = std::move(both);
                    segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(k) + 1);
                    changed = true;
                    break;
                }
            }
        }
    }
    for (bool changed = true; changed;)
    {
        changed = false;
        for (size_t k = 0; k + 1 < segments.size(); ++k)
        {
            ChordSegment& a = segments[k];
            ChordSegment& b = segments[k + 1];
            if (!HasChord(a) || !HasChord(b) || a.score < 1 || b.score < 1) continue;
            ChordSegment both = merged(a, b);
            if (HasChord(both) && both.score <= a.score && both.score <= b.score)
            {
                a = std::move(both);
                segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(k) + 1);
                changed = true;
                break;
            }
        }
    }
    for (size_t k = 0; k + 1 < segments.size();)
    {
        ChordSegment& a = segments[k];
        const ChordSegment& b = segments[k + 1];
        if (HasChord(a) && HasChord(b) &&
            BasicChord::IsSameChord(*a.chords.ItemAt(0), *b.chords.ItemAt(0), &used))
        {
            a.length = b.start + b.length - a.start;
            segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(k) + 1);
            continue;
        }
        ++k;
    }

    const int before = out->CountItems();
    for (const ChordSegment& segment : segments)
    {
        if (!HasChord(segment)) continue;
        auto* chord = new BasicChord(*segment.chords.ItemAt(0));
        chord->start = beat * segment.start;
        chord->length = beat * segment.length;
        out->AddItem(chord);
    }
    if (out->CountItems() > before && tickOffset > 127)
    {
        BasicChord* firstChord = out->ItemAt(before);
        firstChord->start += 128;
        firstChord->length -= 128;
    }
}
