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
constexpr int32_t kPianoRootless = 17;

constexpr uint32_t kRightHand = 0x100;
constexpr uint32_t kLeftHand = 0x80;
constexpr int kPositionCount = 4;
constexpr int kModeCount = 30;
// Modes past this are the rhythmic ones, which place no 7th.
constexpr float kLastArpeggioMode = 13.0f;
constexpr float kEveryNthPlacement = 1.0f;
// The bass codes after the five placements: the fixed one-bar figures.
constexpr int kFirstBassFigure = -10;
constexpr int kLastBassFigure = -27;

// The strum pattern's string word: six 5-bit string cells, of which the low 3 bits are the action.
constexpr std::array<int, 6> kStringCellOffsets = {25, 20, 15, 10, 5, 0};
constexpr uint32_t kStringActionMask = 0x7;
constexpr uint32_t kSilentStringCell = 31;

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

void PhraseController::RandomizePattern()
{
    if (name.View() == kPianoPatternName)
        RandomizePianoPattern(*this);
    else if (name.View() == kStrumPatternName)
        RandomizeStrumPattern(*this);
}
