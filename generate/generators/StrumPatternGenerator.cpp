#include "generate/generators/StrumPatternGenerator.h"

#include "generate/generators/GeneratorConventions.h"
#include "generate/generators/PitchGeneratorSupport.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace strum_detail
{
namespace
{
constexpr int32_t kPattern = 0;
constexpr int32_t kHardVelocity = 1;
constexpr int32_t kNormalVelocity = 2;
constexpr int32_t kSoftVelocity = 3;
constexpr int32_t kMuteKeySwitch = 4;
constexpr int32_t kLastUsed = 5;
constexpr int32_t kSoftAsMute = 6;
constexpr int32_t kUseNonMuteKeySwitch = 7;
constexpr int32_t kNonMuteKeySwitch = 8;
constexpr int32_t kUseAutoMute = 9;
constexpr int32_t kAutoMuteLength = 10;

constexpr int32_t kThirtySecond = 32;
constexpr int32_t kKeySwitchLength = 64;
constexpr int8_t kKeySwitchLevel = 100;
constexpr int32_t kLowestVelocity = 10;
constexpr uint32_t kStringNoteFlags =
    PhraseNoteEvent::kGenerated | PhraseNoteEvent::kFromTop | PhraseNoteEvent::kChordTone;
constexpr uint32_t kKeySwitchFlags = PhraseNoteEvent::kLocked | PhraseNoteEvent::kFixedPitch |
                                     PhraseNoteEvent::kAbsolute | PhraseNoteEvent::kGenerated;
// Randomisation widths of the two-bit codes 1, 2 and 3.
constexpr float kRandomWidth[4] = {0.0f, 0.2f, 0.3f, 0.5f};

struct StrumType
{
    int32_t word;
    uint8_t flags;
    std::span<const int> next;
};
constexpr int kNext1[] = {4, 6};
constexpr int kNext2[] = {3, 4};
constexpr int kNext3[] = {5, 4, 6};
constexpr int kNext4[] = {5, 3, 7, 8};
constexpr int kNext5[] = {3, 1, 7};
constexpr int kNext6[] = {1, 2, 8};
constexpr int kNext7[] = {5, 6};
constexpr int kNext8[] = {5};
constexpr int kFirstTypes[] = {1, 2, 6};
constexpr StrumType kTypes[9] = {
    {0, 0, {}},
    {0x63, 1, kNext1},
    {0xC63, 1, kNext2},
    {0x18C63, 1, kNext3},
    {0x6318C60, 1, kNext4},
    {0x6318C00, 2, kNext5},
    {0x6318C63, 3, kNext6},
    {0x6018C60, 1, kNext7},
    {0x6018000, 1, kNext8},
};

int DrawType(std::span<const int> candidates, RandomState* state)
{
    return candidates[static_cast<size_t>(
        PickIndex(static_cast<int32_t>(candidates.size()), RandomDouble(state)))];
}

uint8_t StepDelay(const MIDICCPoint& step)
{
    if (step.flags != 0) return step.flags;
    if (!(step.value >= 1.0f)) return 0;
    return static_cast<uint8_t>(std::min(step.value, 255.0f));
}

int32_t Velocity(float velocity)
{
    if (std::isnan(velocity)) return kLowestVelocity;
    return static_cast<int32_t>(std::min(std::max(velocity, static_cast<float>(kLowestVelocity)), 127.0f));
}

float Factor(int code, RandomState* state)
{
    const float width = kRandomWidth[code & 3];
    return (1.0f - width) + RandomDouble(state) * 2.0f * width;
}

PhraseNoteEvent KeySwitch(int32_t start, int32_t key)
{
    PhraseNoteEvent note;
    note.start = start;
    note.length = kKeySwitchLength;
    note.flags = kKeySwitchFlags;
    note.note_index = static_cast<int8_t>(key);
    note.note_fixed = static_cast<int16_t>(key);
    note.level = kKeySwitchLevel;
    return note;
}
} // namespace
} // namespace strum_detail

void AppendRandomStrums(PhraseController& controller, int32_t first, int32_t end, RandomState* state,
                        uint32_t exclusion)
{
    using namespace strum_detail;
    PhraseParameter* pattern = controller.ParameterAt(kPattern);
    if (pattern == nullptr) return;
    if (first == 0) pattern->curve.RemoveAllPoints();
    int type = DrawType(kFirstTypes, state);
    for (int32_t step = first; step < end; ++step)
    {
        uint32_t word = static_cast<uint32_t>(kTypes[type].word) & ~exclusion;
        if (word == 0) word = static_cast<uint32_t>(strum_step::kAllStringsNormal) & ~exclusion;
        MIDICCPoint point;
        point.tick = static_cast<int32_t>(word);
        point.value = strum_step::kRandomDelay;
        point.shape = kTypes[type].flags;
        point.flags = strum_step::kRandomDelay;
        pattern->curve.AppendPoint(point);
        type = DrawType(kTypes[type].next, state);
    }
}

void RunStrumPatternGenerator(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    using namespace strum_detail;
    namespace S = strum_step;
    PhraseInstance* instance = target.instance;
    if (instance == nullptr || controller.CountParameters() == 0) return;
    PhraseDef& def = instance->definition;
    const int32_t start = instance->GetPosition();
    const auto read = [&](int32_t index, int32_t lo, int32_t hi)
    { return ReadGeneratorInt(controller, index, start, lo, hi); };
    const float hard = static_cast<float>(read(kHardVelocity, 0, 127));
    const float normal = static_cast<float>(read(kNormalVelocity, 0, 127));
    const int32_t softVelocity = read(kSoftVelocity, 0, 127);
    const int32_t muteKey = read(kMuteKeySwitch, 0, 127);
    const bool softAsMute = read(kSoftAsMute, -1, 1) != 0;
    const bool useNonMuteKey = read(kUseNonMuteKeySwitch, -1, 1) != 0;
    const int32_t nonMuteKey = read(kNonMuteKeySwitch, 0, 127);
    const bool autoMute = read(kUseAutoMute, -1, 1) != 0;
    const int32_t autoMuteTicks = read(kAutoMuteLength, 0, 1 << 20) * kThirtySecond;
    RandomState stepRandom = GeneratorDrawState(controller, kPattern);
    RandomState velocityRandom = GeneratorDrawState(controller, kHardVelocity);
    const int32_t length = PitchGeneratorFillLength(controller, *instance, &context);

    def.notes.Clear(length >= 0 ? length : -1);
    const std::vector<const PhraseNoteEvent*> hits = LiveRhythmEvents(def.rhythm);
    const auto count = static_cast<int32_t>(hits.size());
    controller.SetParamValue(kLastUsed, static_cast<float>(count));

    PhraseParameter& pattern = *controller.ParameterAt(kPattern);
    const auto exclusion = static_cast<uint32_t>(pattern.int_value);
    if (pattern.curve.IsEmpty() || pattern.curve.PointAt(0).tick == 0)
        AppendRandomStrums(controller, 0, count, &stepRandom, exclusion);
    else if (pattern.curve.CountPoints() < count)
        AppendRandomStrums(controller, pattern.curve.CountPoints(), count, &stepRandom, exclusion);
    const int32_t steps = pattern.curve.CountPoints();
    if (count == 0 || steps == 0) return;

    enum class MuteState
    {
        Unknown,
        Muted,
        Unmuted,
    };
    MuteState muteState = MuteState::Unknown;
    std::array<int32_t, S::kStrings> ringing;
    ringing.fill(-1);
    const auto endNote = [&](int32_t& slot, int64_t at)
    {
        if (slot < 0) return;
        PhraseNoteEvent& note = def.notes.EventAt(slot);
        note.length = static_cast<int32_t>(std::clamp<int64_t>(at - note.start, 0, INT32_MAX));
        slot = -1;
    };

    for (int32_t i = 0; i < count; ++i)
    {
        const PhraseNoteEvent& hit = *hits[static_cast<size_t>(i)];
        const MIDICCPoint& step = pattern.curve.PointAt(std::min(i, steps - 1));
        const auto word = static_cast<uint32_t>(step.tick);
        const uint8_t delay = StepDelay(step);
        int64_t at = hit.start;
        const bool muted = (step.shape & S::kMuted) != 0 || (autoMute && hit.length < autoMuteTicks);
        if (muted)
        {
            if (!softAsMute) def.notes.AddEvent(KeySwitch(hit.start, muteKey));
            muteState = MuteState::Muted;
        }
        else
        {
            if (useNonMuteKey && muteState != MuteState::Unmuted)
                def.notes.AddEvent(KeySwitch(hit.start, nonMuteKey));
            muteState = MuteState::Unmuted;
        }
        const int strumRandom = (step.shape >> S::kRandomShift) & 3;
        const float strumFactor = strumRandom != 0 ? Factor(strumRandom, &velocityRandom) : 1.0f;
        const bool sweepDown = (step.shape & S::kDirectionMask) == S::kSweepDown;
        for (int j = 0; j < S::kStrings; ++j)
        {
            const int string = sweepDown ? S::kStrings - 1 - j : j;
            const uint32_t cell = word >> (S::kStringBits * string);
            const uint32_t action = cell & 7;
            const int stringRandom = static_cast<int>((cell >> 3) & 3);
            if (action != S::kRing) endNote(ringing[static_cast<size_t>(string)], at);
            float velocity = action == S::kSoft     ? static_cast<float>(softVelocity)
                             : action == S::kNormal ? normal
                             : action == S::kHard   ? hard
                                                    : 0.0f;
            int32_t level = static_cast<int32_t>(velocity);
            if (strumRandom != 0) level = Velocity(velocity * strumFactor);
            if (stringRandom != 0)
                level = Velocity(static_cast<float>(level) * Factor(stringRandom, &velocityRandom));
            if (softAsMute && muted) level = softVelocity;
            if (action < S::kSoft || action > S::kHard) continue;
            PhraseNoteEvent& note = def.notes.AddEvent();
            note.start = static_cast<int32_t>(std::min<int64_t>(at, INT32_MAX));
            note.flags = kStringNoteFlags;
            note.note_index = static_cast<int8_t>(string - S::kStrings);
            note.level = static_cast<int8_t>(std::clamp(level, 0, 127));
            ringing[static_cast<size_t>(string)] = def.notes.CountEvents() - 1;
            at += delay;
        }
    }
    const PhraseNoteEvent& last = *hits.back();
    const int64_t end = PhraseNoteList::EndOf(last);
    for (int32_t& slot : ringing)
        endNote(slot, end);
    def.notes.SortEvents();
}
