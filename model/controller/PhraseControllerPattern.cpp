#include "framework/PRandom.h"
#include "model/controller/PatternChoices.h"
#include "model/controller/PhraseController.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace
{
constexpr std::string_view kPianoPatternName = "Piano Chord Pattern Generator";
constexpr std::string_view kStrumPatternName = "Strum Pattern Generator";

// Parameter indices of the piano chord pattern generator.
constexpr int32_t kPianoHands = 0;
constexpr int32_t kPianoPosition = 1;
constexpr int32_t kPianoMode = 2;
constexpr int32_t kPianoSeventh = 3;
constexpr int32_t kPianoNinth = 5;
constexpr int32_t kPianoEleventh = 7;
constexpr int32_t kPianoThirteenth = 9;
constexpr int32_t kPianoBass = 11;
constexpr int32_t kPianoBassVelocity = 12;
constexpr int32_t kPianoRootless = 17;
constexpr std::array<int32_t, 4> kPianoPlacements = {kPianoSeventh, kPianoNinth, kPianoEleventh,
                                                     kPianoThirteenth};

constexpr uint32_t kRightHand = 0x100;
constexpr uint32_t kLeftHand = 0x80;
// A hands word never shown on the panel: the panel and the generator take it for both hands.
constexpr uint32_t kUnsetHands = 0x1;
constexpr int kPositionCount = 4;
constexpr int kModeCount = 30;
// Modes past this are the rhythmic ones, which place no 7th.
constexpr float kLastArpeggioMode = 13.0f;
constexpr float kEveryNthPlacement = 1.0f;
// The N sliders of "Every Nth Event:" end at 16.
constexpr float kLastEveryNth = 16.0f;
// The placements before "Every Nth Event:": none, with the root, the 3rd or the 5th.
constexpr float kLastTiedPlacement = -3.0f;
// The bass may also follow the right hand's 7ths: no menu offers it, but the generator plays it.
constexpr float kBassTiedToSevenths = -4.0f;
// The bass codes after the five placements: the fixed one-bar figures.
constexpr int kFirstBassFigure = -10;
constexpr int kLastBassFigure = -27;

// The strum pattern's string word: six 5-bit string cells, of which the low 3 bits are the action.
constexpr std::array<int, 6> kStringCellOffsets = {25, 20, 15, 10, 5, 0};
constexpr uint32_t kStringActionMask = 0x7;
constexpr uint32_t kSilentStringCell = 31;
constexpr uint32_t kStrongestStringAction = 4;
// The word bits above the six cells: the panel keeps them, and marks a first step it emptied with the lower.
constexpr uint32_t kEmptiedFirstStep = 1u << 30;
// Strum flags: the direction (1 down, 2 up; 3 as drawn for all six strings), the mute articulation and the
// strum's velocity randomisation. A direction of 0 plays as down.
constexpr uint8_t kStrumDirectionBits = 0x3;
constexpr uint8_t kStrumDown = 0x1;
constexpr uint8_t kStrumFlagBits = 0x1F;
// The panel's "String delay:" offers 0 to 32; the delay is kept in the flags byte and in the value.
constexpr uint8_t kLastStringDelay = 32;

// Strum generator parameters.
constexpr std::array<int32_t, 5> kStrumNotes = {1, 2, 3, 4, 8}; // velocities and key switches, 0 .. 127
constexpr int32_t kStrumLastUsed = 5;
constexpr std::array<int32_t, 3> kStrumSwitches = {6, 7, 9};
constexpr int32_t kStrumAutoMuteLength = 10;
constexpr float kLastAutoMuteLength = 8.0f;
// The run stores its rhythm's event count; more than a float holds exactly no rhythm has.
constexpr float kMostUsedStrums = 16777216.0f;

TArray<float> PatternIndexChoices(int count)
{
    TArray<float> values;
    for (int i = 0; i < count; ++i)
        values.Add(static_cast<float>(i));
    return values;
}

TArray<float> PatternBassChoices()
{
    TArray<float> values = PlacementChoices();
    for (int code = kFirstBassFigure; code >= kLastBassFigure; --code)
        values.Add(static_cast<float>(code));
    return values;
}

// Every draw is made, even for a parameter a damaged controller lacks, so the global sequence does not
// depend on the parameter count.
void SetPatternValue(PhraseController& controller, int32_t index, float value)
{
    if (PhraseParameter* parameter = controller.ParameterAt(index)) parameter->value = value;
}

// A placement draw, a drawn "every Nth event" replaced by its N.
float DrawPatternPlacement(const TArray<float>& choices)
{
    const float placement = GetRandom(choices);
    return placement == kEveryNthPlacement ? GetRandom(UpperPlacementChoices()) : placement;
}

uint32_t PianoHandsOf(const PhraseController& controller)
{
    const float value = controller.GetParamValue(kPianoHands);
    // Only the bits of a whole number in range mean anything; NaN and huge values select no hand.
    if (!(std::fabs(value) < 2.0e9f)) return 0;
    return static_cast<uint32_t>(static_cast<int32_t>(value));
}

// A whole number of lo to hi; NaN and numbers outside give outside.
float PatternWholeIn(float number, float lo, float hi, float outside)
{
    const float whole = std::trunc(number);
    return whole >= lo && whole <= hi ? whole + 0.0f : outside;
}

// A whole number clamped to lo .. hi; NaN gives lo.
float PatternWholeClamped(float number, float lo, float hi)
{
    return std::isnan(number) ? lo : std::clamp(std::trunc(number), lo, hi) + 0.0f;
}

float PatternSwitch(float number)
{
    return number != 0.0f && !std::isnan(number) ? 1.0f : 0.0f;
}

// A placement or bass code: "Every Nth Event:" keeps the N its slider set, fractions included; a code no
// menu offers gives "None".
float PatternPlacement(float number, bool bass)
{
    if (std::isnan(number)) return 0.0f;
    if (number >= kEveryNthPlacement) return std::min(number, kLastEveryNth);
    const float code = std::trunc(number);
    if (code >= (bass ? kBassTiedToSevenths : kLastTiedPlacement)) return code + 0.0f;
    if (bass && code <= static_cast<float>(kFirstBassFigure) && code >= static_cast<float>(kLastBassFigure))
        return code;
    return 0.0f;
}

void ConstrainPatternParameter(PhraseController& controller, int32_t index, float (*constrain)(float))
{
    if (PhraseParameter* parameter = controller.ParameterAt(index))
        parameter->value = constrain(parameter->value);
}

void ConstrainPianoPattern(PhraseController& controller)
{
    ConstrainPatternParameter(controller, kPianoHands,
                              [](float number)
                              {
                                  const uint32_t kept = kUnsetHands | kLeftHand | kRightHand;
                                  if (!(number >= 0.0f && number < 2.0e9f)) return 0.0f;
                                  return static_cast<float>(static_cast<uint32_t>(number) & kept);
                              });
    ConstrainPatternParameter(controller, kPianoPosition,
                              [](float number)
                              { return PatternWholeClamped(number, 0.0f, kPositionCount - 1.0f); });
    // The generator plays a mode it does not know as rhythmic chords.
    ConstrainPatternParameter(controller, kPianoMode,
                              [](float number)
                              { return PatternWholeIn(number, 0.0f, kModeCount - 1.0f, 0.0f); });
    for (const int32_t index : kPianoPlacements)
    {
        ConstrainPatternParameter(controller, index,
                                  [](float number) { return PatternPlacement(number, false); });
        ConstrainPatternParameter(controller, index + 1, PatternSwitch); // its "Drop"
    }
    ConstrainPatternParameter(controller, kPianoBass,
                              [](float number) { return PatternPlacement(number, true); });
    // The generator and its setup take 0 to 127, though the piano panel's own slider starts at 1.
    ConstrainPatternParameter(controller, kPianoBassVelocity,
                              [](float number)
                              { return std::isnan(number) ? 1.0f : std::clamp(number, 0.0f, 127.0f); });
    ConstrainPatternParameter(controller, kPianoRootless, PatternSwitch);
}

// A step's string word with actions no cell shows (5 to 7) left ringing, their randomisation kept.
uint32_t PatternStringWord(uint32_t word)
{
    for (const int offset : kStringCellOffsets)
        if (((word >> offset) & kStringActionMask) > kStrongestStringAction)
            word &= ~(kStringActionMask << offset);
    return word;
}

void ConstrainStrumPattern(PhraseController& controller)
{
    if (PhraseParameter* pattern = controller.ParameterAt(0))
        for (int32_t step = 0; step < pattern->curve.CountPoints(); ++step)
        {
            MIDICCPoint* point = pattern->curve.MutablePointAt(step);
            const auto stored = static_cast<uint32_t>(point->tick);
            uint32_t word = PatternStringWord(stored);
            // The generator draws a whole new pattern over a first step of 0.
            if (step == 0 && word == 0 && stored != 0) word = kEmptiedFirstStep;
            point->tick = static_cast<int32_t>(word);
            auto flags = static_cast<uint8_t>(point->shape & kStrumFlagBits);
            if ((flags & kStrumDirectionBits) == 0) flags |= kStrumDown;
            point->shape = flags;
            point->flags = std::min(point->flags, kLastStringDelay);
            point->value = PatternWholeClamped(point->value, 0.0f, static_cast<float>(kLastStringDelay));
        }
    for (const int32_t index : kStrumNotes)
        ConstrainPatternParameter(controller, index,
                                  [](float number) { return PatternWholeClamped(number, 0.0f, 127.0f); });
    ConstrainPatternParameter(controller, kStrumLastUsed,
                              [](float number)
                              { return PatternWholeClamped(number, 0.0f, kMostUsedStrums); });
    for (const int32_t index : kStrumSwitches)
        ConstrainPatternParameter(controller, index, PatternSwitch);
    ConstrainPatternParameter(controller, kStrumAutoMuteLength,
                              [](float number)
                              { return PatternWholeClamped(number, 1.0f, kLastAutoMuteLength); });
}

void RandomizePianoPattern(PhraseController& controller)
{
    if (controller.parameters.empty()) return;
    const uint32_t hands = PianoHandsOf(controller);
    if ((hands & kRightHand) != 0)
    {
        SetPatternValue(controller, kPianoPosition, GetRandom(PatternIndexChoices(kPositionCount)));
        SetPatternValue(controller, kPianoRootless, 0.0f);
        const float mode = GetRandom(PatternIndexChoices(kModeCount));
        SetPatternValue(controller, kPianoMode, mode);
        float seventh = GetRandom(PlacementChoices());
        if (mode > kLastArpeggioMode)
            seventh = 0.0f;
        else if (seventh == kEveryNthPlacement)
            seventh = GetRandom(UpperPlacementChoices());
        SetPatternValue(controller, kPianoSeventh, seventh);
        for (const int32_t index : {kPianoNinth, kPianoEleventh, kPianoThirteenth})
            SetPatternValue(controller, index, DrawPatternPlacement(PlacementChoices()));
    }
    if ((hands & kLeftHand) != 0)
        SetPatternValue(controller, kPianoBass, DrawPatternPlacement(PatternBassChoices()));
}

void RandomizeStrumPattern(PhraseController& controller)
{
    // A string that no step strikes stays silent in the new pattern.
    std::array<uint32_t, kStringCellOffsets.size()> loudest{};
    if (const PhraseParameter* pattern = controller.ParameterAt(0))
        for (const MIDICCPoint& step : pattern->curve.Points())
            for (size_t s = 0; s < kStringCellOffsets.size(); ++s)
            {
                const uint32_t action =
                    (static_cast<uint32_t>(step.tick) >> kStringCellOffsets[s]) & kStringActionMask;
                loudest[s] = std::max(loudest[s], action);
            }
    uint32_t silent = 0;
    for (size_t s = 0; s < kStringCellOffsets.size(); ++s)
        if (loudest[s] == 0) silent |= kSilentStringCell << kStringCellOffsets[s];
    if (PhraseParameter* pattern = controller.ParameterAt(0))
    {
        pattern->int_value = static_cast<int32_t>(silent);
        controller.ClearParamCurve(0);
    }
    controller.PrepareForRun();
}
} // namespace

TArray<float> PlacementChoices()
{
    return {0.0f, -1.0f, -2.0f, -3.0f, 1.0f};
}

TArray<float> UpperPlacementChoices()
{
    return {2.0f, 3.0f, 4.0f};
}

void PhraseController::ConstrainPatternValues()
{
    if (IsMissing()) return;
    if (name.View() == kPianoPatternName)
        ConstrainPianoPattern(*this);
    else if (name.View() == kStrumPatternName)
        ConstrainStrumPattern(*this);
}

void PhraseController::RandomizePattern()
{
    if (name.View() == kPianoPatternName)
        RandomizePianoPattern(*this);
    else if (name.View() == kStrumPatternName)
        RandomizeStrumPattern(*this);
}
