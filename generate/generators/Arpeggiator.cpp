/*
 * Turns a shape into a list of positions and walks it, one step per live rhythm event, to choose
 * which note of the note set sounds. BuildArpeggioPattern makes the list and says how the walk
 * turns at its ends; RunArpeggiator keeps the position and direction, restarts them on the
 * retrigger grid and writes def.notes from def.rhythm, which therefore has to be filled
 * beforehand. Positions beyond the note set reuse its notes in higher octaves. The optional fill
 * is a second pass over the generated notes that closes the gaps between repeats of the same note.
 */
#include "generate/generators/Arpeggiator.h"

#include "generate/generators/GeneratorConventions.h"
#include "generate/generators/PitchGeneratorSupport.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"

#include <algorithm>
#include <utility>

namespace arpeggiator_detail
{
namespace
{
// Indices of the parameters in the controller; they must stay in step with the order in which it
// holds them.
constexpr int32_t kNotes = 0;
constexpr int32_t kShape = 1;
constexpr int32_t kKeyRange = 2;
constexpr int32_t kRetrigger = 3;
constexpr int32_t kFill = 4;
constexpr int32_t kFillVelocity = 5;

constexpr int32_t kQuarter = 256;
// One below kMaxPositions, so the cut at the end of BuildArpeggioPattern leaves this walk whole.
constexpr int32_t kRandomNeighbourLength = 1023;

// The shape parameter is compared with these values, so renumbering them would change what a given
// value plays. A value outside the list reaches the default case, a plain rise.
enum Shape : int32_t
{
    kUp = 0,
    kDown,
    kUpDown,
    kUpAndDown,
    kDownUp,
    kDownAndUp,
    kConverge,
    kDiverge,
    kConAndDiverge,
    kPinkyUp,
    kPinkyUpDown,
    kThumbUp,
    kThumbUpDown,
    kRandomShape,
    kRandomNeighbour,
};

// Leaves out start, length and level, so that repeats at different times or accents count as the
// same note.
bool SameDescription(const PhraseNoteEvent& a, const PhraseNoteEvent& b)
{
    return a.flags == b.flags && a.note_index == b.note_index && a.oct == b.oct && a.steps == b.steps &&
           a.semi == b.semi;
}

// Alternates from both ends inward: n = 5 gives 0 4 1 3 2, n = 4 gives 0 3 1 2. n must be at least
// 1, since the first push comes before the first check.
std::vector<int32_t> Converging(int32_t n)
{
    std::vector<int32_t> out;
    int32_t low = 0;
    int32_t high = n - 1;
    while (true)
    {
        out.push_back(low++);
        if (high < low) break;
        out.push_back(high--);
        if (low > high) break;
    }
    return out;
}

// Goes inward and out again: n = 4 gives 0 3 1 2 1 3. append drops the double at the crossing, and
// the closing 0 is left to the wrap back to the start.
std::vector<int32_t> ConvergingAndDiverging(int32_t n)
{
    std::vector<int32_t> out;
    int32_t low = 0;
    int32_t high = n;
    const auto append = [&](int32_t value)
    {
        if (out.empty() || out.back() != value) out.push_back(value);
    };
    while (true)
    {
        --high;
        if (high < 0) break;
        append(low);
        ++low;
        if (low > n - 1) break;
        append(high);
    }
    return out;
}
} // namespace
} // namespace arpeggiator_detail

ArpeggioPattern BuildArpeggioPattern(int32_t shape, int32_t keyRange, RandomState* state)
{
    using namespace arpeggiator_detail;
    ArpeggioPattern pattern;
    const int32_t n = std::clamp(keyRange, 1, ArpeggioPattern::kMaxPositions);
    std::vector<int32_t>& p = pattern.positions;
    // The pinky and thumb loops would add nothing for one note, and RunArpeggiator indexes
    // position 0 without a check, so the list must not be empty.
    if (n == 1)
    {
        p.push_back(0);
        return pattern;
    }
    const auto up = [&]
    {
        for (int32_t i = 0; i < n; ++i)
            p.push_back(i);
    };
    const auto down = [&]
    {
        for (int32_t i = n - 1; i >= 0; --i)
            p.push_back(i);
    };
    switch (shape)
    {
    case kDown:
        down();
        break;
    case kUpDown:
    case kUpAndDown:
        // Only the rise is stored; the way back comes from bounce during the walk. For n = 4 that
        // plays 0 1 2 3 2 1 0, or with repeatEnds 0 1 2 3 3 2 1 0 0.
        up();
        pattern.bounce = true;
        pattern.repeatEnds = shape == kUpAndDown;
        break;
    case kDownUp:
    case kDownAndUp:
        down();
        pattern.bounce = true;
        pattern.repeatEnds = shape == kDownAndUp;
        break;
    case kConverge:
        p = Converging(n);
        break;
    case kDiverge:
        p = Converging(n);
        std::reverse(p.begin(), p.end());
        break;
    case kConAndDiverge:
        p = ConvergingAndDiverging(n);
        break;
    case kPinkyUp:
    case kPinkyUpDown:
        // Every step is followed by the top note: n = 4 gives 0 3 1 3 2 3.
        for (int32_t i = 0; i <= n - 2; ++i)
            p.insert(p.end(), {i, n - 1});
        if (shape == kPinkyUpDown)
            for (int32_t i = n - 2; i >= 1; --i)
                p.insert(p.end(), {i, n - 1});
        break;
    case kThumbUp:
    case kThumbUpDown:
        // Every step is preceded by the bottom note: n = 4 gives 0 1 0 2 0 3, and the longer form
        // goes on with 0 2 0 1.
        for (int32_t i = 1; i <= n - 1; ++i)
            p.insert(p.end(), {0, i});
        if (shape == kThumbUpDown)
            for (int32_t i = n - 2; i >= 1; --i)
                p.insert(p.end(), {0, i});
        break;
    case kRandomShape:
        up();
        for (int32_t i = 0; i <= n - 2; ++i)
        {
            // One draw decides whether position i is swapped, a second picks a later partner: n =
            // 5, i = 1 and e = 0.5 give 0.5 x 2 + 2 = 3. The second draw is taken only for a swap.
            if (!(RandomDouble(state) >= 0.5f)) continue;
            const float e = RandomDouble(state);
            const auto other =
                static_cast<int32_t>(e * static_cast<float>(n - i - 2) + static_cast<float>(i + 1));
            std::swap(p[static_cast<size_t>(i)], p[static_cast<size_t>(std::clamp(other, i, n - 1))]);
        }
        break;
    case kRandomNeighbour:
        p.push_back(PickIndex(n, RandomDouble(state)));
        while (static_cast<int32_t>(p.size()) < kRandomNeighbourLength)
        {
            const int32_t previous = p.back();
            // At either end the step is forced inward and takes no draw, so successive positions
            // differ by exactly 1.
            if (previous == 0)
                p.push_back(n == 1 ? 0 : 1);
            else if (previous == n - 1)
                p.push_back(std::max(n - 2, 0));
            else
                p.push_back(RandomDouble(state) >= 0.5f ? previous + 1 : previous - 1);
        }
        break;
    default:
        up();
        break;
    }
    // The pinky and thumb shapes hold two or more entries for nearly every note: a key range of
    // 600 makes at least 1198, of which the first 1024 stay.
    if (static_cast<int32_t>(p.size()) > ArpeggioPattern::kMaxPositions)
        p.resize(static_cast<size_t>(ArpeggioPattern::kMaxPositions));
    return pattern;
}

void RunArpeggiator(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    using namespace arpeggiator_detail;
    PhraseInstance* instance = target.instance;
    if (instance == nullptr) return;
    PhraseDef& def = instance->definition;
    const int32_t start = instance->GetPosition();
    const int32_t shape = ReadGeneratorInt(controller, kShape, start, -1, kRandomNeighbour + 1);
    const int32_t keyRange =
        ReadGeneratorInt(controller, kKeyRange, start, 1, ArpeggioPattern::kMaxPositions);
    const int32_t retrigger = ReadGeneratorInt(controller, kRetrigger, start, 0, 1 << 20);
    const bool fill = ReadGeneratorValue(controller, kFill, start) != 0.0f;
    const int32_t fillVelocity = ReadGeneratorInt(controller, kFillVelocity, start, 0, 127);
    RandomState random = GeneratorDrawState(controller, kShape);
    const int32_t length = PitchGeneratorFillLength(controller, *instance, &context);

    const ArpeggioPattern pattern = BuildArpeggioPattern(shape, keyRange, &random);
    const TArray<PhraseNoteEvent> notes = ReadNoteSet(controller, kNotes);
    // Cleared before the empty note set is noticed, so nothing from an earlier run remains in that
    // case.
    def.notes.Clear(length >= 0 ? length : -1);
    const int32_t noteCount = notes.CountItems();
    if (noteCount == 0) return;

    const auto patternLength = static_cast<int32_t>(pattern.positions.size());
    int32_t position = 0;
    int32_t direction = 1;
    int64_t restart = retrigger;
    for (const PhraseNoteEvent* hit : LiveRhythmEvents(def.rhythm))
    {
        // restart counts quarters from the phrase start. With retrigger 4 the first hit at or
        // after tick 1024 begins the pattern again, and the next restart is due at 2048. A
        // retrigger of 0 lets the walk run on.
        if (retrigger > 0 && int64_t{hit->start} >= restart * kQuarter)
        {
            restart += retrigger;
            direction = 1;
            position = 0;
        }
        const int32_t index = pattern.positions[static_cast<size_t>(position)];
        const PhraseNoteEvent& description = *notes.ItemAt(index % noteCount);
        PhraseNoteEvent note = *hit;
        SetNoteFields(note, description, PhraseNoteEvent::kGenerated);
        // With 3 notes, index 7 takes note 1 two octaves up. oct is written after SetNoteFields so
        // that the added octaves are not replaced, and clamped to fit its 8 bits.
        note.oct = static_cast<int8_t>(std::clamp(description.oct + index / noteCount, -128, 127));
        def.notes.AddEvent(note);

        position += direction;
        if (position < 0)
        {
            direction = 1;
            position = pattern.repeatEnds ? 0 : std::min(1, patternLength - 1);
        }
        else if (position >= patternLength)
        {
            // Past the end of 4 positions the walk goes to 0 without bounce, to 3 when ends repeat
            // and to 2 when they do not.
            if (!pattern.bounce)
                position = 0;
            else
            {
                direction = -1;
                position = pattern.repeatEnds ? patternLength - 1 : std::max(patternLength - 2, 0);
            }
        }
    }

    if (!fill) return;
    // Every note is held from where the same note last ended until it sounds again, and the last one to the
    // phrase end.
    const int32_t generated = def.notes.CountEvents();
    std::vector<int32_t> firsts;
    for (int32_t i = 0; i < generated; ++i)
    {
        bool seen = false;
        for (const int32_t first : firsts)
            seen = seen || SameDescription(def.notes.EventAt(first), def.notes.EventAt(i));
        if (!seen) firsts.push_back(i);
    }
    // Fills are gathered apart because kind and note are references into def.notes, which adding
    // events could move.
    std::vector<PhraseNoteEvent> added;
    const auto addFill = [&](const PhraseNoteEvent& source, int64_t from, int64_t to)
    {
        PhraseNoteEvent copy = source;
        copy.start = static_cast<int32_t>(from);
        copy.length = static_cast<int32_t>(to - from);
        if (fillVelocity > 0) copy.level = static_cast<int8_t>(fillVelocity);
        added.push_back(copy);
    };
    for (const int32_t first : firsts)
    {
        const PhraseNoteEvent& kind = def.notes.EventAt(first);
        // mark is where this note last ended. It starts at 0, so the gap before the first hit is
        // filled too: a note only at 256 to 384 in a length of 1024 gets fills from 0 to 256 and
        // from 384 to 1024.
        int64_t mark = 0;
        int32_t last = -1;
        for (int32_t i = first; i < generated; ++i)
        {
            const PhraseNoteEvent& note = def.notes.EventAt(i);
            if (!SameDescription(note, kind)) continue;
            if (note.start < mark) break;
            if (note.start > mark) addFill(note, mark, note.start);
            mark = PhraseNoteList::EndOf(note);
            last = i;
        }
        if (last >= 0 && mark < length) addFill(def.notes.EventAt(last), mark, length);
    }
    for (const PhraseNoteEvent& copy : added)
        def.notes.AddEvent(copy);
    // The fills were appended behind the generated notes, out of time order.
    def.notes.SortEvents();
}
