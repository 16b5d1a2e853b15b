#include "generate/generators/MelodyFormula.h"

#include "generate/generators/GeneratorConventions.h"
#include "model/melody/NoteList.h"
#include "model/song/TimeSignature.h"

#include <algorithm>
#include <cmath>

namespace
{
using Step = MelodyStep;

// Scale positions wrap by the scale size in both directions; a damaged size of 0 or less maps everything to
// 0.
int32_t WrapScaleNote(int64_t note, int32_t size)
{
    if (size <= 0) return 0;
    const int64_t m = note % size;
    return static_cast<int32_t>(m < 0 ? m + size : m);
}

// The weight table has twelve entries: a scale larger than that (only a damaged chunk holds one) weighs
// its extra notes 0.
float ScaleNoteWeight(const MelodyOptions& options, int64_t note)
{
    const int32_t index = WrapScaleNote(note, options.scale_size);
    return index < MelodyOptions::kScaleNoteCount ? options.scale_note_weights[static_cast<size_t>(index)]
                                                  : 0.0f;
}

bool ChordsApply(const MelodyOptions& options)
{
    // A melody that asks for chords but has none walks without them.
    return options.use_global_chords && options.global_chords != nullptr && !options.global_chords->empty();
}

// Chord notes are degrees within one octave, so a pair matches by its scale note folded into the scale.
bool IsChordNote(const MelodyOptions& options, Step pair, const ChordNotes* notes)
{
    if (notes == nullptr) return false;
    const int32_t folded = WrapScaleNote(pair.note, options.scale_size);
    for (const auto& chordNote : *notes)
        if (chordNote.degree == folded && chordNote.offset == pair.offset) return true;
    return false;
}

char MovementLetter(int32_t oldNote, int32_t newNote)
{
    const int64_t diff = int64_t{newNote} - oldNote;
    if (diff == 0) return 'r';
    if (diff == 1) return 'u';
    if (diff == -1) return 'd';
    return diff > 0 ? 'U' : 'D';
}

// Chord degrees are bytes: a scale size only damaged data holds is searched no further than this.
int32_t SearchSpan(const MelodyOptions& options)
{
    return std::clamp(options.scale_size, 1, 256);
}

// The searches give up once they have tried a whole scale's worth of positions: no later one can match.
Step SearchUp(const MelodyOptions& options, const ChordNotes& chord, Step from, int64_t limit)
{
    if (from.offset < 0)
    {
        const Step resolved{WrapScaleNote(from.note, options.scale_size), 0};
        for (const auto& n : chord)
            if (n.degree == resolved.note && n.offset == 0) return {from.note, 0};
    }
    const int32_t tries = SearchSpan(options);
    for (int64_t s = int64_t{from.note} + 1; s <= limit && s <= int64_t{from.note} + tries; ++s)
    {
        const int32_t folded = WrapScaleNote(s, options.scale_size);
        for (const auto& n : chord)
            if (n.degree == folded) return {static_cast<int32_t>(s), n.offset};
    }
    return {kChordNoteNotFound, 0};
}

Step SearchDown(const MelodyOptions& options, const ChordNotes& chord, Step from, int64_t limit)
{
    if (from.offset >= 1)
    {
        const int32_t folded = WrapScaleNote(from.note, options.scale_size);
        for (const auto& n : chord)
            if (n.degree == folded && n.offset == 0) return {from.note, 0};
    }
    const int32_t tries = SearchSpan(options);
    for (int64_t s = int64_t{from.note} - 1; s >= limit && s >= int64_t{from.note} - tries; --s)
    {
        const int32_t folded = WrapScaleNote(s, options.scale_size);
        for (const auto& n : chord)
            if (n.degree == folded) return {static_cast<int32_t>(s), n.offset};
    }
    return {kChordNoteNotFound, 0};
}

constexpr int64_t kNoLimitUp = INT64_MAX / 2;
constexpr int64_t kNoLimitDown = INT64_MIN / 2;

// What a walk needs to know about the note it decides next.
struct NextNote
{
    bool mustBeChordNote = false;
    const ChordNotes* chord = nullptr;
};

NextNote DescribeNext(const MelodyOptions& options, int64_t tick)
{
    NextNote next;
    if (!ChordsApply(options)) return next;
    next.chord = GetChordNotesAt(options, static_cast<int>(tick), nullptr);
    const TimeSignature signature(static_cast<int8_t>(options.signature.numerator),
                                  static_cast<uint8_t>(options.signature.denominator));
    const int64_t bar = signature.TicksPerBar();
    const int64_t inBar = ((tick % bar) + bar) % bar;
    const int32_t flags = options.chord_options;
    if ((flags & 16) != 0) next.mustBeChordNote = true;
    if ((flags & 4) != 0 && inBar == 0) next.mustBeChordNote = true;
    if ((flags & 8) != 0)
    {
        const int32_t numerator = signature.numerator;
        const int64_t beat = signature.TicksPerBeat();
        if ((numerator == 4 && inBar == beat * 2) || (numerator == 8 && inBar == beat * 4))
            next.mustBeChordNote = true;
    }
    next.mustBeChordNote = next.mustBeChordNote && next.chord != nullptr;
    return next;
}

std::vector<Step> StartCandidates(MelodyOptions& options, const NoteList& rhythm, int tick_offset,
                                  bool applying)
{
    std::vector<Step> candidates;
    if (ChordsApply(options) && (options.chord_options & 3) != 0)
    {
        GlobalChordEntry::ScaleNoteAndOffset root;
        const int64_t tick = int64_t{tick_offset} + (*rhythm.notes.ItemAt(0)).start;
        const ChordNotes* notes = GetChordNotesAt(options, static_cast<int>(tick), &root);
        if ((options.chord_options & 1) != 0)
            candidates.push_back({root.degree, root.offset});
        else if (notes != nullptr)
            for (const auto& n : *notes)
                candidates.push_back({n.degree, n.offset});
    }
    else
    {
        for (int j = 0; j < MelodyOptions::kScaleNoteCount; ++j)
            if ((options.start_notes & (1u << j)) != 0 &&
                (applying || options.scale_note_weights[static_cast<size_t>(j)] > 0.0f))
                candidates.push_back({j, 0});
    }
    if (candidates.empty())
    {
        if (!applying) options.message = "No allowed start note found. Using I, III, V...\n";
        candidates = {{0, 0}, {2, 0}, {4, 0}};
        if (applying) candidates.push_back({5, 0});
    }
    return candidates;
}

Step ChooseStart(MelodyOptions& options, const std::vector<Step>& candidates)
{
    const float r = RandomDouble(&options.rng);
    return candidates[static_cast<size_t>(
        RandomIndexFromFraction(static_cast<int32_t>(candidates.size()), r))];
}

void WriteStep(BasicNote& note, Step pair)
{
    note.note = pair.note;
    note.semi = pair.offset;
}

Step ReadStep(const BasicNote& note)
{
    return {note.note, note.semi};
}

// A leap of 2 or more (or, small, 2 or 3) scale steps from s, kept within the limit; whether it found one.
bool Leap(MelodyOptions& options, const NextNote& next, Step current, bool up, bool small, Step& result)
{
    auto weights = BuildLeapWeights(options, current.note, up);
    float sum = 0.0f;
    for (size_t k = 0; k < weights.size(); ++k)
    {
        const int64_t target = up ? int64_t{current.note} + static_cast<int64_t>(k) + 2
                                  : int64_t{current.note} - static_cast<int64_t>(k) - 2;
        if ((up && target > options.degree_high) || (!up && target < options.degree_low) || (small && k > 1))
            weights[k] = 0.0f;
        if (weights[k] > 0.0f) sum += weights[k];
    }
    if (!(sum > 0.0f)) return false;
    const int32_t k = WeightedRandomIndex(weights, &options.rng);
    const int32_t target = up ? current.note + k + 2 : current.note - k - 2;
    if (!next.mustBeChordNote)
    {
        result = {target, 0};
        return true;
    }
    const Step found = up ? SearchUp(options, *next.chord, {target, current.offset}, options.degree_high)
                          : SearchDown(options, *next.chord, {target, current.offset}, options.degree_low);
    if (found.note == kChordNoteNotFound) return false;
    result = found;
    return true;
}

bool TryLetter(MelodyOptions& options, const NextNote& next, char letter, Step current, Step& result)
{
    switch (letter)
    {
    case 'u':
        if (next.mustBeChordNote)
        {
            result = SearchUp(options, *next.chord, current, options.degree_high);
            return result.note != kChordNoteNotFound;
        }
        if (current.offset < 0)
        {
            result = {current.note, 0};
            return true;
        }
        if (int64_t{current.note} + 1 <= options.degree_high &&
            ScaleNoteWeight(options, int64_t{current.note} + 1) > 0.0f)
        {
            result = {current.note + 1, 0};
            return true;
        }
        return false;
    case 'd':
        if (next.mustBeChordNote)
        {
            result = SearchDown(options, *next.chord, current, options.degree_low);
            return result.note != kChordNoteNotFound;
        }
        if (current.offset > 0)
        {
            result = {current.note, 0};
            return true;
        }
        if (int64_t{current.note} - 1 >= options.degree_low &&
            ScaleNoteWeight(options, int64_t{current.note} - 1) > 0.0f)
        {
            result = {current.note - 1, 0};
            return true;
        }
        return false;
    case 'U':
        return Leap(options, next, current, true, false, result);
    case 'D':
        return Leap(options, next, current, false, false, result);
    case 's':
        return Leap(options, next, current, true, true, result);
    case 'S':
        return Leap(options, next, current, false, true, result);
    default:
        return false;
    }
}

// The letters a free or post-leap movement tries, leftmost first; draws as the choice needs them.
const char* PreferenceList(MelodyOptions& options, int32_t lastMovement)
{
    const auto freeList = [&options]() -> const char*
    {
        const float r1 = RandomDouble(&options.rng);
        const float r2 = RandomDouble(&options.rng);
        const bool down = r1 <= 0.5f;
        if (r2 >= options.steps) return down ? "DUdu" : "UDud";
        return down ? "duDU" : "udUD";
    };
    if (lastMovement >= -1 && lastMovement <= 1) return freeList();
    const bool afterUp = lastMovement > 0;
    switch (options.after_leap)
    {
    case 0:
        return afterUp ? "dD" : "uU";
    case 1:
        return RandomDouble(&options.rng) >= 0.5f ? "duDU" : "udUD";
    case 2:
        if (RandomDouble(&options.rng) >= options.steps) return afterUp ? "SDdu" : "sUud";
        return afterUp ? "dDu" : "uUd";
    case 3:
        return afterUp ? "DduU" : "UudD";
    case 4:
        return freeList();
    default:
        return "";
    }
}
} // namespace

const ChordNotes* GetChordNotesAt(const MelodyOptions& options, int tick,
                                  GlobalChordEntry::ScaleNoteAndOffset* root)
{
    if (options.global_chords == nullptr || options.global_chords->empty()) return nullptr;
    const GlobalChordEntry* found = &options.global_chords->back();
    for (const GlobalChordEntry& entry : *options.global_chords)
        if (tick >= entry.start && int64_t{tick} < int64_t{entry.start} + entry.length)
        {
            found = &entry;
            break;
        }
    if (root != nullptr) *root = found->root;
    return &found->notes;
}

MelodyStep FindChordNoteUp(const MelodyOptions& options, const ChordNotes& chord_notes, MelodyStep from,
                           int limit)
{
    return SearchUp(options, chord_notes, from, limit);
}

MelodyStep FindChordNoteDown(const MelodyOptions& options, const ChordNotes& chord_notes, MelodyStep from,
                             int limit)
{
    return SearchDown(options, chord_notes, from, limit);
}

std::array<float, MelodyOptions::kLeapCount> BuildLeapWeights(const MelodyOptions& options, int scale_note,
                                                              bool up)
{
    std::array<float, MelodyOptions::kLeapCount> weights{};
    if (options.scale_size <= 0) return weights;
    for (int k = 0; k < MelodyOptions::kLeapCount; ++k)
    {
        const int64_t target = up ? int64_t{scale_note} + k + 2 : int64_t{scale_note} - k - 2;
        const float leap = up ? options.leap_up_weights[static_cast<size_t>(k)]
                              : options.leap_down_weights[static_cast<size_t>(k)];
        weights[static_cast<size_t>(k)] = ScaleNoteWeight(options, target) * leap;
    }
    return weights;
}

PString GenerateMelodyNotes(NoteList& rhythm, MelodyOptions& options, int tick_offset)
{
    options.rng = options.seed;
    options.message = "";
    PString formula;
    const int count = rhythm.CountNotes();
    if (count == 0) return formula;

    Step current = ChooseStart(options, StartCandidates(options, rhythm, tick_offset, false));
    int32_t lastMovement = 0;
    for (int i = 0;; ++i)
    {
        WriteStep((*rhythm.notes.ItemAt(i)), current);
        if (i == count - 1) break;
        const int32_t old = current.note;
        const NextNote next =
            DescribeNext(options, int64_t{tick_offset} + (*rhythm.notes.ItemAt(i + 1)).start);

        if (RandomDouble(&options.rng) < options.repetition &&
            (!next.mustBeChordNote || IsChordNote(options, current, next.chord)))
        {
            formula += 'r';
            lastMovement = 0;
            continue;
        }
        if (i >= 1 && RandomDouble(&options.rng) < options.returning)
        {
            const Step before = ReadStep((*rhythm.notes.ItemAt(i - 1)));
            if (!next.mustBeChordNote || IsChordNote(options, before, next.chord))
            {
                current = before;
                formula += 'R';
                lastMovement = before.note - old;
                continue;
            }
        }
        bool moved = false;
        for (const char* letter = PreferenceList(options, lastMovement); *letter != 0 && !moved; ++letter)
        {
            Step result;
            if (!TryLetter(options, next, *letter, current, result)) continue;
            current = result;
            formula += MovementLetter(old, current.note);
            lastMovement = current.note - old;
            moved = true;
        }
        if (moved) continue;
        if (i == 0)
        {
            formula += 'r';
            lastMovement = 0;
        }
        else
        {
            current = ReadStep((*rhythm.notes.ItemAt(i - 1)));
            formula += 'R';
            lastMovement = current.note - old;
        }
    }
    if (formula.Length() > 0) formula.RemoveLast(1);
    return formula;
}

int ApplyMelodyFormula(const PString& formula, NoteList& rhythm, MelodyOptions& options, int tick_offset)
{
    options.rng = options.seed;
    const int count = rhythm.CountNotes();
    if (count == 0) return 0;

    Step current = ChooseStart(options, StartCandidates(options, rhythm, tick_offset, true));
    const int length = formula.Length();
    for (int i = 0;; ++i)
    {
        WriteStep((*rhythm.notes.ItemAt(i)), current);
        if (i == count - 1) break;
        const NextNote next =
            DescribeNext(options, int64_t{tick_offset} + (*rhythm.notes.ItemAt(i + 1)).start);
        if (i >= length) return -1;
        const char letter = formula.String()[i];
        switch (letter)
        {
        case 'r':
            break;
        case 'R':
            if (i == 0) return -1;
            current = ReadStep((*rhythm.notes.ItemAt(i - 1)));
            break;
        case 'u':
        case 'd':
        {
            const bool up = letter == 'u';
            if (next.mustBeChordNote)
            {
                const Step found = up ? SearchUp(options, *next.chord, current, kNoLimitUp)
                                      : SearchDown(options, *next.chord, current, kNoLimitDown);
                if (found.note != kChordNoteNotFound) current = found;
            }
            else if (up ? current.offset < 0 : current.offset > 0)
                current.offset = 0;
            else
                current.note += up ? 1 : -1;
            break;
        }
        case 'U':
        case 'D':
        {
            const bool up = letter == 'U';
            const auto weights = BuildLeapWeights(options, current.note, up);
            const int32_t k = WeightedRandomIndex(weights, &options.rng);
            const int32_t target = up ? current.note + k + 2 : current.note - k - 2;
            if (!next.mustBeChordNote)
                current = {target, 0};
            else
            {
                const Step found =
                    up ? SearchUp(options, *next.chord, {target, current.offset}, kNoLimitUp)
                       : SearchDown(options, *next.chord, {target, current.offset}, kNoLimitDown);
                if (found.note != kChordNoteNotFound) current = found;
            }
            break;
        }
        default:
            return -1;
        }
    }
    return 0;
}
