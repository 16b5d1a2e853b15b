#include "generate/generators/StringsStaccatoGenerator.h"

#include "generate/generators/GeneratorConventions.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <span>
#include <vector>

namespace
{
namespace staccato_parameter
{
enum : int
{
    kVoices = 0,
    kDensity = 1,
};
} // namespace staccato_parameter

struct StaccatoHit
{
    int16_t start;
    int16_t length;
};

struct StaccatoPattern
{
    int32_t cycle;
    std::span<const StaccatoHit> hits;
};

constexpr StaccatoHit kSt0[] = {{0, 200}, {256, 200}, {512, 200}, {768, 200}};
constexpr StaccatoHit kSt1[] = {{0, 200}, {512, 200}};
constexpr StaccatoHit kSt2[] = {{256, 200}, {768, 200}};
constexpr StaccatoHit kSt3[] = {{0, 150}, {192, 50}, {512, 150}, {704, 50}};
constexpr StaccatoHit kSt4[] = {{0, 100}, {256, 100}, {384, 100}, {512, 100}, {768, 100}, {896, 100}};
constexpr StaccatoHit kSt5[] = {{0, 100},   {128, 50}, {256, 100}, {384, 100},
                                {512, 100}, {640, 50}, {768, 100}, {896, 100}};
constexpr StaccatoHit kSt6[] = {{0, 100}, {384, 100}, {512, 100}, {896, 100}};
constexpr StaccatoHit kSt7[] = {{0, 100}, {128, 200}, {384, 100}, {512, 100}, {640, 200}, {896, 100}};
constexpr StaccatoHit kSt8[] = {{128, 200}, {384, 100}, {640, 200}, {896, 100}};
constexpr StaccatoHit kSt9[] = {{0, 200}, {256, 100}, {512, 200}, {768, 100}};
constexpr StaccatoHit kSt10[] = {{384, 100}, {896, 100}};
constexpr StaccatoHit kSt11[] = {{0, 100},   {128, 100}, {256, 100}, {384, 100},
                                 {512, 100}, {640, 100}, {768, 100}, {896, 100}};
constexpr StaccatoHit kSt12[] = {{0, 200}, {384, 100}, {512, 200}, {896, 100}};
constexpr StaccatoHit kSt13[] = {{0, 100}, {128, 200}, {512, 100}, {640, 200}};
constexpr StaccatoHit kSt14[] = {{256, 50}, {384, 50}, {768, 50}, {896, 50}};
constexpr StaccatoHit kSt15[] = {{0, 320}, {512, 320}};
constexpr StaccatoHit kSt16[] = {{0, 100}, {128, 320}, {512, 100}, {640, 320}};
constexpr StaccatoHit kSt17[] = {{128, 50}, {640, 50}};
constexpr StaccatoHit kSt18[] = {{0, 100},   {128, 50}, {192, 50}, {384, 100},
                                 {512, 100}, {640, 50}, {704, 50}, {896, 100}};
constexpr StaccatoHit kSt19[] = {{0, 100},   {192, 50}, {256, 100}, {384, 100},
                                 {512, 100}, {704, 50}, {768, 100}, {896, 100}};
constexpr StaccatoHit kSt20[] = {{256, 100}, {768, 100}};
constexpr StaccatoHit kSt21[] = {{128, 50}, {320, 30}, {384, 30}, {480, 30}};
constexpr StaccatoHit kSt22[] = {{0, 100}, {192, 50}, {256, 30}, {448, 30}};
constexpr StaccatoHit kSt23[] = {{0, 200}, {256, 30}, {288, 30}, {352, 30}, {416, 30}};

constexpr StaccatoPattern kStaccatoPatterns[] = {
    {1024, kSt0},  {1024, kSt1},  {1024, kSt2},  {1024, kSt3},  {1024, kSt4},  {1024, kSt5},
    {1024, kSt6},  {1024, kSt7},  {1024, kSt8},  {1024, kSt9},  {1024, kSt10}, {1024, kSt11},
    {1024, kSt12}, {1024, kSt13}, {1024, kSt14}, {1024, kSt15}, {1024, kSt16}, {1024, kSt17},
    {1024, kSt18}, {1024, kSt19}, {1024, kSt20}, {512, kSt21},  {512, kSt22},  {512, kSt23},
};

constexpr int kLowDensity[] = {1, 2, 15, 17, 20};
constexpr int kMediumDensity[] = {0, 3, 6, 8, 9, 10, 12, 13, 14, 16};
constexpr int kHighDensity[] = {4, 5, 7, 11, 18, 19, 21, 22, 23};

std::vector<int> DensityPatterns(int density)
{
    std::vector<int> list;
    auto add = [&list](std::span<const int> part) { list.insert(list.end(), part.begin(), part.end()); };
    switch (density)
    {
    case 0:
        add(kLowDensity);
        break;
    case 1:
        add(kLowDensity);
        add(kMediumDensity);
        break;
    case 3:
        add(kMediumDensity);
        break;
    case 4:
        add(kMediumDensity);
        add(kHighDensity);
        break;
    case 5:
        add(kHighDensity);
        break;
    default:
        for (int i = 0; i < static_cast<int>(std::size(kStaccatoPatterns)); ++i)
            list.push_back(i);
        break;
    }
    return list;
}

struct StaccatoVoice
{
    int8_t note;
    int8_t octave;
};

constexpr StaccatoVoice kStaccatoVoices[] = {{1, 1},  {3, 0},  {2, 0},  {1, 0},  {3, -1}, {2, -1},
                                             {1, -1}, {3, -2}, {2, -2}, {1, -2}, {3, -3}, {2, -3},
                                             {1, -3}, {3, -4}, {2, -4}, {1, -4}};
constexpr int kStaccatoVoiceCount = static_cast<int>(std::size(kStaccatoVoices));
constexpr bool kRootSwitchesA[] = {false, true, false, true, false, true};
constexpr bool kRootSwitchesB[] = {false, true, true, false, true, false};
constexpr uint32_t kStaccatoNoteFlags = 0x201;
constexpr int8_t kStaccatoVelocity = 95;
} // namespace

void RunStringsStaccatoGenerator(PhraseController& controller, const RunTarget& target,
                                 RenderContext& context)
{
    namespace P = staccato_parameter;
    PhraseInstance* instance = target.instance;
    if (instance == nullptr) return;
    PhraseDef& def = instance->definition;
    const int32_t at = instance->GetPosition();
    const int voices = ReadGeneratorInt(controller, P::kVoices, at, 0, kStaccatoVoiceCount);
    const int density = ReadGeneratorInt(controller, P::kDensity, at, 0, 5);
    RandomState state = GeneratorDrawState(controller, P::kVoices);

    const int32_t length = GeneratorFillLength(controller, instance->GetLength(), &context);
    def.notes.Clear(length >= 0 ? length : -1);
    PhraseNoteList& notes = def.notes;

    const bool* switches = RandomDouble(&state) < 0.5f ? kRootSwitchesB : kRootSwitchesA;
    const std::vector<int> patterns = DensityPatterns(density);
    int chosen[kStaccatoVoiceCount];
    for (int& pattern : chosen)
        pattern = patterns[static_cast<size_t>(
            PickIndex(static_cast<int32_t>(patterns.size()), RandomDouble(&state)))];

    int rootVoices = 0;
    for (int k = 0; k < voices; ++k)
    {
        StaccatoVoice voice = kStaccatoVoices[k];
        if (voice.note == 1)
        {
            if (switches[rootVoices % 6]) voice = {4, static_cast<int8_t>(voice.octave - 1)};
            ++rootVoices;
        }
        const StaccatoPattern& pattern = kStaccatoPatterns[chosen[k]];
        for (int64_t cycle = 0; cycle < length && notes.CountEvents() < kMaxGeneratedEvents;
             cycle += pattern.cycle)
        {
            bool ended = false;
            for (const StaccatoHit& hit : pattern.hits)
            {
                const int64_t start = cycle + hit.start;
                if (start >= length)
                {
                    ended = true;
                    break;
                }
                PhraseNoteEvent note;
                note.start = static_cast<int32_t>(start);
                note.length = hit.length;
                note.flags = kStaccatoNoteFlags;
                note.note_index = static_cast<int8_t>(voice.note - 1);
                note.oct = voice.octave;
                note.expr = 1.0f;
                note.level = kStaccatoVelocity;
                notes.AddEvent(note);
            }
            if (ended) break;
        }
    }
    if (notes.CountEvents() > 1) notes.SortEvents();
}
