#include "theory/ChordDetection.h"

#include "framework/TArray.h"
#include "framework/TList.h"
#include "theory/ChordDB.h"
#include "theory/ChordLibrary.h"
#include "theory/PitchClass.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <list>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{

constexpr int kBlockTolerance = 24;
constexpr int kStaggerTicks = 12;
constexpr int kBlockQuantum = 64;
// A note list that ends absurdly far away must not make millions of bar cuts.
constexpr int kMaxCuts = 1 << 14;

// The notes of one detection with what lets a cut find the notes that touch it without reading them all.
// Callers give the notes in start order; that is checked once, and an unsorted list is read whole each time.
class NoteSpans
{
public:
    explicit NoteSpans(const TArray<noteinfo>& notes) : fNotes(notes)
    {
        const int n = notes.CountItems();
        fSorted = true;
        fEndSoFar.resize(static_cast<size_t>(n));
        fClass.resize(static_cast<size_t>(n));
        int32_t largest = INT32_MIN;
        const noteinfo* items = notes.begin();
        for (int i = 0; i < n; ++i)
        {
            const noteinfo& note = items[i];
            if (i > 0 && note.start < items[i - 1].start) fSorted = false;
            largest = std::max(largest, note.end);
            fEndSoFar[static_cast<size_t>(i)] = largest;
            fClass[static_cast<size_t>(i)] =
                note.pitch >= 0 && note.pitch <= 127 ? static_cast<int8_t>(note.pitch % 12) : int8_t{-1};
        }
    }

    const TArray<noteinfo>& Notes() const { return fNotes; }
    bool Sorted() const { return fSorted; }
    int Count() const { return fNotes.CountItems(); }
    int32_t StartAt(int i) const { return fNotes.begin()[i].start; }
    // The largest end among the notes up to and including list position i.
    int32_t EndSoFar(int i) const { return fEndSoFar[static_cast<size_t>(i)]; }
    // Per list position the note's pitch class, -1 for a pitch outside the MIDI range.
    const int8_t* Classes() const { return fClass.data(); }

    // FindChordForNotes, answered once per pitch-class set and lowest pitch class in this detection: the
    // cuts of a piece ask the chord library about the same sets over and over (what the library gives is
    // defined by the set and the lowest pitch class alone).
    bool FindChord(const notequality* notes, int count, int lowest, BasicChord* out) const
    {
        if (notes == nullptr || count <= 0 || out == nullptr)
            return FindChordForNotes(notes, count, lowest, out);
        int mask = 0;
        for (int i = 0; i < count; ++i)
            mask |= PitchClassMask(notes[i].pitchClass);
        const int key = mask * 13 + (lowest >= 0 ? lowest % 12 + 1 : 0);
        auto at = fAnswers.find(key);
        if (at == fAnswers.end())
        {
            Answer answer;
            answer.found = FindChordForNotes(notes, count, lowest, &answer.chord);
            at = fAnswers.emplace(key, std::move(answer)).first;
        }
        if (!at->second.found) return false;
        *out = at->second.chord;
        return true;
    }

    // The library's least complex chord holding the set (on root when one fits there), answered once per set
    // and root in this detection as FindChord is.
    bool FindSimplestHolding(ChordDB& db, int mask, int root, BasicChord* out) const
    {
        const int key = mask * 13 + (root >= 0 ? root % 12 + 1 : 0);
        auto at = fSimplest.find(key);
        if (at == fSimplest.end())
        {
            Answer answer;
            answer.found = db.FindSimplestChordByMaskIncludingNotes(mask, root, &answer.chord) == 0;
            at = fSimplest.emplace(key, std::move(answer)).first;
        }
        if (!at->second.found) return false;
        *out = at->second.chord;
        return true;
    }

    // The first list position whose note starts at or after tick (sorted lists only).
    int FirstStartingFrom(int64_t tick) const
    {
        return FirstNotBelow(fStartHint, [&](int i) { return StartAt(i) < tick; });
    }

    // The list positions [first, last) that hold every note that may sound in [s, e), in list order.
    std::pair<int, int> Touching(int64_t s, int64_t e) const
    {
        if (!fSorted) return {0, Count()};
        // Before the first position whose running largest end reaches s, every note has ended.
        const int reach =
            FirstNotBelow(fReachHint, [&](int i) { return fEndSoFar[static_cast<size_t>(i)] < s; });
        return {reach, FirstStartingFrom(e)};
    }

private:
    // The first position at which below (true on a first stretch of the list, false after it) is false. The
    // detection asks about neighbouring ticks one after another: the search starts at the last answer and
    // widens its steps from there before it halves.
    template <typename Below> int FirstNotBelow(int& hint, Below below) const
    {
        const int n = Count();
        const int h = std::clamp(hint, 0, n);
        int low = 0, high = n; // the answer lies in [low, high]
        if (h < n && below(h))
        {
            low = h + 1;
            for (int step = 1;; step *= 2)
            {
                const int probe = low + step - 1;
                if (probe >= n) break;
                if (!below(probe))
                {
                    high = probe;
                    break;
                }
                low = probe + 1;
            }
        }
        else
        {
            high = h;
            for (int step = 1;; step *= 2)
            {
                const int probe = high - step;
                if (probe < 0) break;
                if (below(probe))
                {
                    low = probe + 1;
                    break;
                }
                high = probe;
            }
        }
        while (low < high)
        {
            const int middle = low + (high - low) / 2;
            if (below(middle))
                low = middle + 1;
            else
                high = middle;
        }
        hint = low;
        return low;
    }

    struct Answer
    {
        bool found = false;
        BasicChord chord;
    };

    mutable int fStartHint = 0;
    mutable int fReachHint = 0;
    mutable std::unordered_map<int, Answer> fAnswers;
    mutable std::unordered_map<int, Answer> fSimplest;
    const TArray<noteinfo>& fNotes;
    bool fSorted = true;
    std::vector<int32_t> fEndSoFar;
    std::vector<int8_t> fClass;
};

void FillSection(const NoteSpans& spans, chordsection& section, int32_t start, int32_t length);

int MaskOf(const notequality* notes, int count)
{
    int mask = 0;
    for (int i = 0; i < count; ++i)
        mask |= PitchClassMask(notes[i].pitchClass);
    return mask;
}

int MaskOf(const chordsection& section)
{
    return MaskOf(section.notes.data(), static_cast<int>(section.notes.size()));
}

bool HasCount(const int64_t* counts, int pitchClass)
{
    return counts != nullptr && counts[((pitchClass % 12) + 12) % 12] != 0;
}

bool LibraryChordNamed(const char* name, int root, BasicChord* out)
{
    ChordLibrary* library = GetChordLibrary();
    if (library == nullptr || library->GetChordByName(name, out) != 0) return false;
    out->root = static_cast<int16_t>(root % 12);
    return true;
}

void SortByWeight(chordsection& section)
{
    // Heaviest first, equal weights in the order they came: an insertion sort, as a section holds at most
    // twelve pitch classes (a stable sort would ask for a buffer each time).
    auto& notes = section.notes;
    for (size_t i = 1; i < notes.size(); ++i)
    {
        const notequality moving = notes[i];
        size_t j = i;
        for (; j > 0 && notes[j - 1].weight < moving.weight; --j)
            notes[j] = notes[j - 1];
        notes[j] = moving;
    }
    section.weight = 0.0f;
    for (const notequality& n : section.notes)
        section.weight += n.weight;
}

// Removes the weakest pitch classes below share of the total while more than three remain.
void PruneWeakest(chordsection& section, float share)
{
    const float limit = share * section.weight;
    while (section.notes.size() > 3 && section.notes.back().weight < limit)
        section.notes.pop_back();
}

bool LookUp(const NoteSpans& spans, chordsection& section)
{
    const bool found = spans.FindChord(section.notes.data(), static_cast<int>(section.notes.size()),
                                       section.lowest, &section.chord);
    if (found) section.decided = true;
    return found;
}

// The single-pitch-class rule: the triad that the piece's other pitch classes suggest over p.
const char* TriadNameFromCounts(int p, const int64_t* counts)
{
    if (counts == nullptr) return "Major";
    const bool maj3 = HasCount(counts, p + 4), fifth = HasCount(counts, p + 7),
               aug5 = HasCount(counts, p + 8);
    const bool dim5 = HasCount(counts, p + 6), min3 = HasCount(counts, p + 3),
               fourth = HasCount(counts, p + 5);
    const bool second = HasCount(counts, p + 2);
    if (maj3 && fifth) return "Major";
    if (maj3 && aug5) return "Augmented";
    if (maj3 && dim5) return "Flat 5th";
    if (min3 && fifth) return "Minor";
    if (min3 && dim5) return "Diminished";
    if (min3 && fourth) return "Minor Add 4th";
    if (second && fifth) return "Sus 2";
    if (second && dim5) return "Sus 2 b5";
    if (fourth && fifth) return "Sus 4";
    if (fourth && dim5) return "Sus 4 b5";
    return "Major";
}

int CandidateScore(BasicChord& chord, int mask, int lowest, const int64_t* counts)
{
    const int root = ((chord.root % 12) + 12) % 12;
    int score = 0;
    if ((mask & PitchClassMask(root)) == 0) score += 1;
    if (lowest < 0 || root != lowest % 12) score += 1;
    score += 3 * chord.intervals.Count();
    if (counts != nullptr)
        for (int16_t interval : chord.intervals)
            if (HasCount(counts, root + interval)) score -= 2;
    return score;
}

// Strict adding of the block strategy. Only notes that start from the tolerance before the section up to the
// tolerance before its end can count: in a list in start order only those are read.
void AddBlockNotes(const NoteSpans& spans, chordsection& section)
{
    const int s = section.start;
    const int e = section.start + section.length;
    const TArray<noteinfo>& all = spans.Notes();
    const noteinfo* from = all.begin();
    const noteinfo* to = all.end();
    if (spans.Sorted())
    {
        to = from + spans.FirstStartingFrom(static_cast<int64_t>(e) - kBlockTolerance);
        from +=
            std::min<int64_t>(spans.FirstStartingFrom(static_cast<int64_t>(s) - kBlockTolerance), to - from);
    }
    for (const noteinfo& note : std::span<const noteinfo>(from, to))
    {
        if (note.start < s - kBlockTolerance || note.start == e || e - note.start <= kBlockTolerance ||
            note.end > e + kBlockTolerance)
            continue;
        const int pc = note.pitch % 12;
        const bool listed = std::any_of(section.notes.begin(), section.notes.end(),
                                        [pc](const notequality& n) { return n.pitchClass == pc; });
        if (!listed) section.notes.push_back(notequality{pc, 1.0f});
        if (section.lowest < 0 || note.pitch < section.lowest)
            section.lowest = static_cast<int16_t>(note.pitch);
    }
}

int32_t Quantise(int32_t value)
{
    return static_cast<int32_t>(std::lround(static_cast<double>(value) / kBlockQuantum)) * kBlockQuantum;
}

void ClearOutput(TList<BasicChord*>& out)
{
    for (int i = 0; i < out.CountItems(); ++i)
        delete out.ItemAt(i);
    out.MakeEmpty();
}

template <typename Cuts> void AppendChords(const Cuts& cuts, TList<BasicChord*>& out)
{
    for (const chordsection& cut : cuts)
    {
        auto* chord = new BasicChord(cut.chord);
        chord->start = cut.start;
        chord->length = cut.length;
        out.AddItem(chord);
    }
}

void DetectBlockChords(const NoteSpans& spans, int32_t start, int32_t end, TList<BasicChord*>& out,
                       const int64_t* counts)
{
    const TArray<noteinfo>& notes = spans.Notes();
    std::vector<chordsection> cuts;
    int32_t a = start;
    while (static_cast<int>(cuts.size()) < kMaxCuts)
    {
        // The first note in list order that starts past the tolerance: in a list in start order, found by
        // halving.
        const noteinfo* next = nullptr;
        if (spans.Sorted())
        {
            const int at = spans.FirstStartingFrom(static_cast<int64_t>(a) + kBlockTolerance + 1);
            if (at < notes.CountItems()) next = notes.begin() + at;
        }
        else
            for (const noteinfo& note : notes)
                if (note.start > a + kBlockTolerance)
                {
                    next = &note;
                    break;
                }
        int32_t e = end;
        if (next != nullptr)
            e = next->start;
        else if (a >= end)
            break;

        chordsection cut;
        cut.start = a;
        cut.length = e - a;
        cut.chord.SetMajor();
        AddBlockNotes(spans, cut);
        if (cut.notes.empty())
        {
            if (next == nullptr) break;
            cut.length = next->end - a;
            AddBlockNotes(spans, cut);
            if (cut.notes.empty())
            {
                if (cut.length <= 0) break;
                if (!cuts.empty()) cuts.back().length += cut.length;
                a += cut.length;
                continue;
            }
        }
        cut.start = Quantise(cut.start);
        cut.length = Quantise(cut.length);
        const int32_t step = cut.length;
        if (step < 1)
        {
            cuts.push_back(std::move(cut));
            break;
        }
        if (a >= end) break;
        cuts.push_back(std::move(cut));
        a += step;
    }

    // The chord forced for each pitch-class set and lowest pitch class (all that it depends on in one
    // detection) is worked out once: a piece of block chords strikes a few sets over and over.
    struct Forced
    {
        bool found = false;
        BasicChord chord;
    };
    std::unordered_map<int, Forced> forced;
    for (chordsection& cut : cuts)
    {
        const int key = MaskOf(cut) * 13 + (cut.lowest >= 0 ? cut.lowest % 12 + 1 : 0);
        auto at = forced.find(key);
        if (at == forced.end())
        {
            Forced answer;
            answer.found = FindChordForNotesForce(cut.notes.data(), static_cast<int>(cut.notes.size()),
                                                  cut.lowest, counts, &answer.chord);
            at = forced.emplace(key, std::move(answer)).first;
        }
        if (at->second.found)
            cut.chord = at->second.chord;
        else
            cut.chord.SetMajor();
    }
    // A cut with the same chord as the one before joins it: one pass that moves each kept cut once (removing
    // each joined cut from the middle moved every later one, for a long piece millions of chords).
    size_t kept = 0;
    for (size_t j = 1; j < cuts.size(); ++j)
    {
        if (cuts[kept].chord.IsIdentical(cuts[j].chord))
        {
            cuts[kept].length += cuts[j].length;
            continue;
        }
        if (++kept != j) cuts[kept] = std::move(cuts[j]);
    }
    if (!cuts.empty()) cuts.resize(kept + 1);
    ClearOutput(out);
    AppendChords(cuts, out);
}

// Whether two filled sections hold the same pitch classes (a filled section lists each class once).
bool SamePitchClasses(const chordsection& a, const chordsection& b)
{
    return a.notes.size() == b.notes.size() && MaskOf(a) == MaskOf(b);
}

// The cuts of [start, end) on the signature's grid, each with its chord.
std::list<chordsection> GridCuts(const NoteSpans& spans, int32_t start, int32_t end, Signature signature,
                                 uint32_t options, const int64_t* counts)
{
    const int32_t bar = signature.BarTicks();
    // A list: the merges below remove cuts from the middle, thousands of times for a long piece.
    std::list<chordsection> cuts;
    int32_t a = start;
    do
    {
        // Filled in place: a section moved into the list would copy its chord.
        chordsection& cut = cuts.emplace_back();
        FillSection(spans, cut, a, bar);
        if (signature.numerator == 1 && cuts.size() > 1)
            if (chordsection& before = *std::prev(cuts.end(), 2); SamePitchClasses(before, cut))
            {
                before.length += cut.length;
                cuts.pop_back();
            }
        a += bar;
    } while (a < end && static_cast<int>(cuts.size()) < kMaxCuts);

    const size_t minimum = (options & (kDetectTwoNoteChords | kDetectTwoNoteThirds)) != 0 ? 2 : 3;
    static constexpr float kShares[4] = {0.0f, 0.02f, 0.05f, 0.20f};
    for (auto it = cuts.begin(); it != cuts.end(); ++it)
    {
        chordsection& cut = *it;
        SortByWeight(cut);
        const size_t size = cut.notes.size();
        if (size < minimum) continue;
        if (size <= 3)
        {
            if (!LookUp(spans, cut)) continue;
            if ((options & kDetectTwoNoteThirds) != 0 && cut.chord.name == "5th" &&
                cut.chord.intervals.Count() == 2)
            {
                const int root = cut.chord.root;
                if (HasCount(counts, root + 4))
                    LibraryChordNamed("Major", root, &cut.chord);
                else if (HasCount(counts, root + 3))
                    LibraryChordNamed("Minor", root, &cut.chord);
            }
            continue;
        }
        if ((options & kDetectPruneMask) != 0) PruneWeakest(cut, kShares[options & kDetectPruneMask]);
        if (cut.notes.size() != 3 && (options & kDetectSubdivideBeats) != 0 && signature.numerator > 1)
        {
            Signature beat{1, signature.IsValid() ? signature.denominator : int8_t{4}};
            // The beats are detected as a call on the cut's span would: its end clamped to the notes' last
            // end, and the same notes choosing the same (grid) strategy. Their cuts move over as they are,
            // each chord over its beat's span, rather than through a list of chords copied out and back.
            const int32_t cutEnd = cut.start + cut.length;
            const int32_t lastEnd = std::max(0, spans.Count() > 0 ? spans.EndSoFar(spans.Count() - 1) : 0);
            std::list<chordsection> beats = GridCuts(
                spans, cut.start, cutEnd > 0 && cutEnd < lastEnd ? cutEnd : lastEnd, beat, options, counts);
            const bool keepWhole =
                std::any_of(beats.begin(), beats.end(),
                            [&](const chordsection& b)
                            { return b.chord.intervals.Count() >= static_cast<int>(cut.notes.size()); });
            if (keepWhole || beats.empty())
            {
                LookUp(spans, cut);
            }
            else
            {
                std::list<chordsection> replaced;
                for (auto b = beats.begin(); b != beats.end();)
                {
                    b->chord.start = b->start;
                    b->chord.length = b->length;
                    if (!replaced.empty() &&
                        BasicChord::IsSameChord(replaced.back().chord, b->chord, nullptr))
                    {
                        replaced.back().length += b->length;
                        ++b;
                        continue;
                    }
                    // A replacing cut is decided and holds only its span and chord.
                    b->decided = true;
                    b->lowest = 0;
                    b->notes.clear();
                    b->weight = 0.0f;
                    const auto moving = b++;
                    replaced.splice(replaced.end(), beats, moving);
                }
                // The pass goes on after the inserted cuts.
                const auto after = cuts.erase(it);
                cuts.splice(after, replaced);
                it = std::prev(after);
            }
            continue;
        }
        LookUp(spans, cut);
    }

    // Undecided cuts join a decided neighbour whose chord keeps its size. After a merge the pass goes on with
    // the cut two places on, as it would in an array whose cut j was just removed. One trial section serves
    // every try (its note list keeps its room).
    chordsection trial;
    for (bool changed = true; changed;)
    {
        changed = false;
        for (auto it = cuts.begin(); it != cuts.end();)
        {
            if (it->decided)
            {
                ++it;
                continue;
            }
            const auto previous = it != cuts.begin() ? std::prev(it) : cuts.end();
            const auto next = std::next(it);
            const int32_t both = it->length;
            bool left = false, right = false;
            // A trial that is taken is the merged cut itself: filled and looked up as the cut would be.
            if (previous != cuts.end() && previous->decided)
            {
                FillSection(spans, trial, previous->start, previous->length + both);
                left = LookUp(spans, trial) &&
                       trial.chord.intervals.Count() == previous->chord.intervals.Count();
            }
            if (!left && next != cuts.end() && next->decided)
            {
                FillSection(spans, trial, it->start, both + next->length);
                right =
                    LookUp(spans, trial) && trial.chord.intervals.Count() == next->chord.intervals.Count();
            }
            if (left)
            {
                std::swap(*previous, trial);
                it = cuts.erase(it);
                changed = true;
                if (it != cuts.end()) ++it;
            }
            else if (right)
            {
                std::swap(*it, trial);
                cuts.erase(next);
                changed = true;
                ++it;
            }
            else
            {
                ++it;
            }
        }
    }
    // Neighbouring undecided cuts that form a chord together.
    for (bool changed = true; changed;)
    {
        changed = false;
        for (auto it = cuts.begin(); it != cuts.end() && std::next(it) != cuts.end(); ++it)
        {
            const auto next = std::next(it);
            if (it->decided || next->decided) continue;
            FillSection(spans, trial, it->start, it->length + next->length);
            if (!LookUp(spans, trial)) continue;
            std::swap(*it, trial);
            cuts.erase(next);
            changed = true;
        }
    }

    ChordDB* db = GetChordDB();
    for (chordsection& cut : cuts)
    {
        if (cut.decided) continue;
        const int root = cut.lowest >= 0 ? cut.lowest % 12 : -1;
        if (db == nullptr || !spans.FindSimplestHolding(*db, MaskOf(cut), root, &cut.chord))
            cut.chord.SetMajor();
    }
    return cuts;
}

void DetectOnGrid(const NoteSpans& spans, int32_t start, int32_t end, TList<BasicChord*>& out,
                  Signature signature, uint32_t options, const int64_t* counts)
{
    AppendChords(GridCuts(spans, start, end, signature, options, counts), out);
}

} // namespace

namespace
{
// The section's chord is left as it was: detection gives every section it keeps a chord of its own (a found
// one, or at the end the simplest holding its notes), so a chord set here would never be read.
void FillSection(const NoteSpans& spans, chordsection& section, int32_t start, int32_t length)
{
    section.start = start;
    section.length = length;
    section.decided = false;
    section.notes.clear();
    section.notes.reserve(12); // one per pitch class
    section.weight = 0.0f;
    const int64_t s = start;
    const int64_t e = static_cast<int64_t>(start) + length;
    const auto [first, last] = spans.Touching(s, e);
    // The touching positions lie inside the list: read straight from its items.
    const noteinfo* notes = spans.Notes().begin();
    const int8_t* classes = spans.Classes();
    // Where each pitch class stands in section.notes (in the order the notes first bring them), -1 before.
    std::array<int, 12> slot;
    slot.fill(-1);
    // Gathered here first: at most one entry per pitch class.
    std::array<notequality, 12> found;
    int count = 0;
    int lowest = INT_MAX;
    for (int i = first; i < last; ++i)
    {
        const noteinfo& note = notes[i];
        if (note.end < s || note.start >= e) continue;
        const int pc = classes[i];
        if (pc < 0) continue;
        float weight = 0.0f;
        if (note.start >= s && note.end <= e)
            weight = static_cast<float>(note.end - note.start);
        else
            weight =
                0.5f * static_cast<float>(std::min<int64_t>(note.end, e) - std::max<int64_t>(note.start, s));
        int& at = slot[static_cast<size_t>(pc)];
        if (at < 0)
        {
            at = count++;
            found[static_cast<size_t>(at)] = notequality{pc, weight};
        }
        else
            found[static_cast<size_t>(at)].weight += weight;
        lowest = std::min(lowest, note.pitch);
    }
    section.notes.assign(found.begin(), found.begin() + count);
    section.lowest = static_cast<int16_t>(lowest == INT_MAX ? -1 : lowest);
    SortByWeight(section);
    PruneWeakest(section, 0.01f);
}
} // namespace

void PrepareChordSection(const TArray<noteinfo>& notes, chordsection& section, int32_t start, int32_t length)
{
    section.chord.SetMajor();
    FillSection(NoteSpans(notes), section, start, length);
}

bool FindChordForNotes(const notequality* notes, int count, int lowest, BasicChord* out)
{
    if (notes == nullptr || count <= 0 || out == nullptr) return false;
    const int mask = MaskOf(notes, count);
    BasicChord onLowest, anyRoot;
    const bool foundA = FindChordByMask(mask, lowest >= 0 ? lowest % 12 : -1, &onLowest) == 0;
    const bool foundB = FindChordByMask(mask, -1, &anyRoot) == 0;
    if (!foundA && !foundB) return false;
    if (!foundA || (foundB && anyRoot.intervals.Count() < onLowest.intervals.Count()))
        *out = anyRoot;
    else
        *out = onLowest;
    return true;
}

bool FindChordForNotesForce(const notequality* notes, int count, int lowest, const int64_t* counts,
                            BasicChord* out)
{
    if (out == nullptr) return false;
    if (FindChordForNotes(notes, count, lowest, out)) return true;
    if (notes == nullptr || count <= 0) return false;
    if (count == 1)
    {
        const int p = notes[0].pitchClass;
        return LibraryChordNamed(TriadNameFromCounts(p, counts), p, out);
    }

    const int mask = MaskOf(notes, count);
    std::vector<BasicChord> candidates;
    for (const char* name : {"Major", "Minor"})
    {
        BasicChord triad;
        if (!LibraryChordNamed(name, 0, &triad)) continue;
        for (int root = 0; root < 12; ++root)
        {
            triad.root = static_cast<int16_t>(root);
            if ((triad.GetPitchClassSet() & mask) == mask) candidates.push_back(triad);
        }
    }
    TList<BasicChord*> others;
    CollectChordsContainingMask(mask, &others, true);
    for (int i = 0; i < others.CountItems(); ++i)
    {
        candidates.push_back(*others.ItemAt(i));
        delete others.ItemAt(i);
    }
    if (candidates.empty()) return false;

    std::vector<std::pair<int, size_t>> scored;
    for (size_t i = 0; i < candidates.size(); ++i)
        scored.emplace_back(CandidateScore(candidates[i], mask, lowest, counts), i);
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    *out = candidates[scored.front().second];
    return true;
}

void BasicChord::DetectChords(const TArray<noteinfo>& input, int32_t start, int32_t end,
                              TList<BasicChord*>& out, Signature signature, uint32_t options,
                              const int64_t* counts)
{
    // Notes outside the MIDI range or ending before they start take no part; a list without such notes is
    // read as it is.
    const auto takesPart = [](const noteinfo& note)
    { return note.pitch >= 0 && note.pitch <= 127 && note.end >= note.start; };
    TArray<noteinfo> kept;
    const bool whole = std::all_of(input.begin(), input.end(), takesPart);
    if (!whole)
    {
        // Sized once, then filled in order.
        kept.SetCount(static_cast<int>(std::count_if(input.begin(), input.end(), takesPart)));
        std::copy_if(input.begin(), input.end(), kept.begin(), takesPart);
    }
    const TArray<noteinfo>& notes = whole ? input : kept;

    int32_t last = 0;
    for (const noteinfo& note : notes)
        last = std::max(last, note.end);
    if (end > 0 && end < last) last = end;
    end = last;

    const NoteSpans spans(notes);
    const int n = notes.CountItems();
    bool staggered = false;
    int largest = 0;
    if (spans.Sorted())
    {
        // In start order, the notes that began more than 12 ticks before note j are a prefix of the list,
        // and one of them overlaps j in a staggered way exactly when the latest end among them does.
        for (int j = 0; j < n && !staggered; ++j)
        {
            const noteinfo& b = *notes.ItemAt(j);
            const int before = spans.FirstStartingFrom(static_cast<int64_t>(b.start) - kStaggerTicks);
            staggered =
                before > 0 && static_cast<int64_t>(spans.EndSoFar(before - 1)) - b.start > kStaggerTicks;
        }
        // The notes from i on that start before i ends (at i's tick, for a note without length) are the
        // positions from i up to the first that starts at or after that tick.
        if (!staggered)
            for (int i = 0; i < n; ++i)
            {
                const noteinfo& a = *notes.ItemAt(i);
                const int64_t bound = a.end == a.start ? static_cast<int64_t>(a.start) + 1 : a.end;
                largest = std::max(largest, spans.FirstStartingFrom(bound) - i);
            }
    }
    else
    {
        for (int j = 0; j < n && !staggered; ++j)
        {
            const noteinfo& b = *notes.ItemAt(j);
            for (int i = 0; i < j && !staggered; ++i)
            {
                const noteinfo& a = *notes.ItemAt(i);
                staggered = b.start < a.end &&
                            std::abs(static_cast<int64_t>(b.start) - a.start) > kStaggerTicks &&
                            static_cast<int64_t>(a.end) - b.start > kStaggerTicks;
            }
        }
        if (!staggered)
            for (int i = 0; i < n; ++i)
            {
                const noteinfo& a = *notes.ItemAt(i);
                int together = 0;
                for (int k = i; k < n; ++k)
                {
                    const noteinfo& b = *notes.ItemAt(k);
                    if (a.end == a.start ? b.start == a.start : b.start < a.end) ++together;
                }
                largest = std::max(largest, together);
            }
    }

    if (!staggered && largest > 2)
        DetectBlockChords(spans, start, end, out, counts);
    else
        DetectOnGrid(spans, start, end, out, signature, options, counts);
}
