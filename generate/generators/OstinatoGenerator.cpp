#include "generate/generators/OstinatoGenerator.h"

#include "framework/PRandom.h"
#include "framework/TArray.h"
#include "generate/generators/GeneratorConventions.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <span>

namespace
{
namespace ostinato_parameter
{
enum : int
{
    kPattern = 0,
    kRepeat = 1,
    kRetrigger = 2,
    kRootEvery = 3,
    kChangeCount = 4,
    kIntervals = 5,
};
} // namespace ostinato_parameter

// One figure entry: a chord-note index and the scale steps added to it.
struct OstinatoEntry
{
    int8_t chordNote;
    int8_t steps;
};

constexpr OstinatoEntry kOst0[] = {{0, 0}, {1, 0}, {2, 0}};
constexpr OstinatoEntry kOst1[] = {{2, 0}, {1, 0}, {0, 0}};
constexpr OstinatoEntry kOst2[] = {{0, 0}, {1, 0}, {2, 0}, {1, 0}};
constexpr OstinatoEntry kOst3[] = {{2, 0}, {1, 0}, {0, 0}, {1, 0}};
constexpr OstinatoEntry kOst4[] = {{0, 0}, {2, 0}, {1, 0}, {2, 0}};
constexpr OstinatoEntry kOst5[] = {{2, 0}, {0, 0}, {1, 0}, {0, 0}};
constexpr OstinatoEntry kOst6[] = {{0, 0}, {1, 0}, {0, 0}, {2, 0}};
constexpr OstinatoEntry kOst7[] = {{2, 0}, {1, 0}, {2, 0}, {0, 0}};
constexpr OstinatoEntry kOst8[] = {{0, 0}, {1, 0}, {2, 0}, {0, 0}, {2, 0}, {1, 0}, {0, 0}, {2, 0}};
constexpr OstinatoEntry kOst9[] = {{0, 0}, {1, 0}, {2, 0}, {1, 0}, {0, 0},
                                   {2, 0}, {1, 0}, {0, 0}, {1, 0}, {2, 0}};
constexpr OstinatoEntry kOst10[] = {{1, 0}, {0, 0}};
constexpr OstinatoEntry kOst11[] = {{1, 0}, {0, 0}, {0, 0}, {0, 0}};
constexpr OstinatoEntry kOst12[] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}};
constexpr OstinatoEntry kOst13[] = {{0, 4}, {0, 0}, {0, 3}, {0, 0}, {0, 2}, {0, 0}, {0, 1}, {0, 0}};
constexpr OstinatoEntry kOst14[] = {{0, 0}, {0, 1}, {0, 0}, {0, 2}, {0, 0}, {0, 3}, {0, 0}, {0, 4}};
constexpr OstinatoEntry kOst15[] = {{0, 0}, {1, 0}, {2, -1}, {2, 0}, {2, -1}, {1, 0}};
constexpr OstinatoEntry kOst16[] = {{0, 0}, {1, 0}, {2, -1}, {2, 0}, {2, -1}, {1, 0}, {0, 0}, {1, 0}};
constexpr OstinatoEntry kOst17[] = {{2, 0}, {0, 0}, {2, -1}, {0, 0}, {2, 0}, {0, 0}, {2, -1}, {0, 0},
                                    {2, 0}, {0, 0}, {2, -1}, {0, 0}, {2, 1}, {0, 0}, {2, -1}, {0, 0}};
constexpr OstinatoEntry kOst18[] = {{2, 0}, {0, 0}, {2, 0}, {0, 0}, {2, 0},  {0, 0}, {2, 0}, {0, 0},
                                    {2, 1}, {0, 0}, {2, 1}, {0, 0}, {2, -1}, {0, 0}, {2, 0}, {0, 0}};

constexpr std::span<const OstinatoEntry> kOstinatoPatterns[] = {
    kOst0,  kOst1,  kOst2,  kOst3,  kOst4,  kOst5,  kOst6,  kOst7,  kOst8,  kOst9,
    kOst10, kOst11, kOst12, kOst13, kOst14, kOst15, kOst16, kOst17, kOst18,
};
constexpr int32_t kOstinatoPatternCount = static_cast<int32_t>(std::size(kOstinatoPatterns));
constexpr int32_t kOstinatoQuarter = 256;
constexpr uint32_t kOstinatoNoteFlags = 0x841;
} // namespace

void SetRandomOnes(std::vector<char>& bytes, int32_t ones, RandomState* state)
{
    const auto n = static_cast<int32_t>(bytes.size());
    if (n == 0) return;
    if (ones <= 0)
    {
        std::fill(bytes.begin(), bytes.end(), 0);
        return;
    }
    if (ones >= n)
    {
        std::fill(bytes.begin(), bytes.end(), 1);
        return;
    }
    const bool setting = ones < n / 2;
    const char mark = setting ? 1 : 0;
    std::fill(bytes.begin(), bytes.end(), setting ? 0 : 1);
    for (int32_t done = 0, wanted = setting ? ones : n - ones; done < wanted;)
    {
        char& byte = bytes[static_cast<size_t>(RandomIndex(n, state))];
        if (byte == mark) continue;
        byte = mark;
        ++done;
    }
}

void RunOstinatoGenerator(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    namespace P = ostinato_parameter;
    PhraseInstance* instance = target.instance;
    if (instance == nullptr) return;
    PhraseDef& def = instance->definition;
    const int32_t at = instance->GetPosition();

    // Values past the table (reachable through envelopes) play the last pattern.
    const int pattern = ReadGeneratorInt(controller, P::kPattern, at, 0, kOstinatoPatternCount - 1);
    const int repeat = ReadGeneratorInt(controller, P::kRepeat, at, 1, 64);
    const int retrigger = ReadGeneratorInt(controller, P::kRetrigger, at, 0, 1 << 16);
    const int rootEvery = ReadGeneratorInt(controller, P::kRootEvery, at, 0, 1 << 20);
    const int changes = ReadGeneratorInt(controller, P::kChangeCount, at, 0, 1 << 20);
    const auto intervalMask =
        static_cast<uint32_t>(ReadGeneratorInt(controller, P::kIntervals, at, 0, 0x3FFF));
    RandomState state = GeneratorDrawState(controller, P::kRepeat);

    const PhraseNoteList& rhythm = def.rhythm;
    int32_t length = instance->GetLength();
    if (length == 0) length = rhythm.length;
    const int32_t barLength = GeneratorTicksPerBar(&context);
    const int64_t window = int64_t{retrigger} * kOstinatoQuarter;

    int n = 0;
    int downbeats = 0;
    for (const PhraseNoteEvent& event : rhythm.events)
    {
        if (event.start < 0 || event.start >= window) continue;
        ++n;
        if (event.start % barLength == 0) ++downbeats;
    }

    def.notes.Clear(rhythm.length);
    PhraseNoteList& notes = def.notes;

    std::vector<char> mask;
    const int m = n - downbeats - 2;
    if (m < 2)
        mask.push_back(0);
    else
    {
        mask.resize(static_cast<size_t>(m));
        SetRandomOnes(mask, std::min(changes, m), &state);
        mask.insert(mask.begin(), 3, 0);
        for (int j = 3; j < n && j < rhythm.CountEvents(); ++j)
            if (rhythm.EventAt(j).start % barLength == 0)
                mask.insert(mask.begin() + std::min<ptrdiff_t>(j, static_cast<ptrdiff_t>(mask.size())), 0);
    }

    TArray<int> intervals;
    for (int bit = 0; bit < 7; ++bit)
        if ((intervalMask & (1u << bit)) != 0) intervals.Add(bit + 1);
    for (int bit = 7; bit < 14; ++bit)
        if ((intervalMask & (1u << bit)) != 0) intervals.Add(-(bit - 6));
    ShuffleItems(intervals, &state);

    const std::span<const OstinatoEntry> figure = kOstinatoPatterns[pattern];
    const int events = rhythm.CountEvents();
    int entry = 0;
    int repeated = 0;
    int64_t counter = 0;
    int64_t offset = 0;
    int64_t nextRestart = retrigger;
    int k = 0;
    int64_t end = 0;
    while (k < events && notes.CountEvents() < kMaxGeneratedEvents)
    {
        if (retrigger > 0 && end >= nextRestart * kOstinatoQuarter)
        {
            nextRestart += retrigger;
            entry = 0;
            k = 0;
            offset += window;
        }
        PhraseNoteEvent note = rhythm.EventAt(k);
        const int64_t start = note.start + offset;
        if (start >= length) break;
        note.start = static_cast<int32_t>(start);
        note.flags = kOstinatoNoteFlags;
        note.semi = 0;
        note.oct = 0;
        note.level = PhraseNoteEvent::kStrongAccent;
        const OstinatoEntry& current = figure[static_cast<size_t>(entry)];
        note.note_index = current.chordNote;
        note.steps = current.steps;
        if (++repeated >= repeat)
        {
            repeated = 0;
            entry = (entry + 1) % static_cast<int>(figure.size());
        }
        if (mask[static_cast<size_t>(counter % static_cast<int64_t>(mask.size()))] == 1 &&
            !intervals.IsEmpty())
            note.steps = static_cast<int8_t>(note.steps + *intervals.ItemAt(RandomIndex(intervals, &state)));
        notes.AddEvent(note);
        if (rootEvery > 0 && counter % rootEvery == 0)
        {
            PhraseNoteEvent root = note;
            root.note_index = 0;
            root.steps = 0;
            root.semi = 0;
            root.oct = -1;
            notes.AddEvent(root);
        }
        ++counter;
        end = start + note.length;
        ++k;
        if (end >= length) break;
    }
    notes.SortEvents();
}
