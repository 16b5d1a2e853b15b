#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// One hit of a Rhythm Lab preset: tick within the pattern, weight in percent, velocity.
struct RhythmLabStep
{
    int32_t tick = 0;
    int32_t weight = 0;
    int32_t level = 0;
};

// A fixed accent pattern that a Rhythm Lab layer can be made from; it is tiled over the model length.
struct RhythmLabPreset
{
    static constexpr int kMaxSteps = 16;

    std::string_view name;
    int32_t length = 0;
    int32_t step_count = 0;
    std::array<RhythmLabStep, kMaxSteps> steps{};

    std::span<const RhythmLabStep> Steps() const { return {steps.data(), static_cast<size_t>(step_count)}; }
};

// The fixed preset table, in menu order.
std::span<const RhythmLabPreset> RhythmLabPresets();
// The entry of that exact name; the first entry ("1/4") when there is none.
const RhythmLabPreset& FindRhythmLabPreset(std::string_view name);
// Index of an entry of the table, -1 for anything else.
int RhythmLabPresetIndex(const RhythmLabPreset* preset);

// How a layer is joined into the pattern built so far.
enum class RhythmLabOperator : uint8_t
{
    Ignore = 0,
    Add = 1,
    Subtract = 2,
    KeepSame = 3,
    AddNewRemoveSame = 4,
};

struct RhythmLabOperatorText
{
    std::string_view label;
    std::string_view help;
};

// The editor texts of the operators, indexed by operator value.
inline constexpr std::array<RhythmLabOperatorText, 5> kRhythmLabOperatorTexts = {{
    {"['op_0'] Ignore", "No operation"},
    {"['fOp+'] Add", "Add rhythm events to the previous pattern"},
    {"['fOp-'] Subtract", "Remove events from the previous pattern that can be found in the next one"},
    {"['fOp*'] Keep same", "Keep the same events in both patterns"},
    {"['op_x'] Add new/remove same", "Add new events but remove same events"},
}};

// How the levels of coinciding events are combined by an Add.
enum class RhythmLabLevelMode : uint8_t
{
    Maximum = 0,
    Average = 1,
    Minimum = 2,
};

// What the editor shows when the operators leave nothing to draw from.
inline constexpr std::string_view kRhythmLabEmptyWarning =
    "['warn']  [d1]The operations resulted in an empty rhythm pattern.\n"
    "[t1]Please try a different combination of operations and patterns.";

// One entry of the preset pop-up: a preset (its table index) or a separator.
struct RhythmLabMenuItem
{
    std::string_view label;
    int32_t index = -1; // -1 for a separator
};

// The entries of the preset pop-up in order: every preset, with a separator before each new family (the
// triplets, the clave patterns and the cross rhythms). The UI layer turns them into menu items.
std::span<const RhythmLabMenuItem> PrepareRhythmPresetMenu();
