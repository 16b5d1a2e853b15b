/*
 * Holds the fixed table of rhythm presets and the ways to reach it: by name, by position, or as
 * pop-up rows. The table is checked at compile time and lives as long as the program, so callers
 * may keep pointers into it and compare presets by address. Names serve as keys in stored models,
 * while table positions serve as menu indices. Reordering entries therefore changes the indices
 * but not what a stored name finds.
 */
#include "generate/generators/RhythmLabPresets.h"

#include <vector>

namespace
{
// Shorthands for the table: every cross rhythm and triplet hit is a full accent.
constexpr RhythmLabStep S(int32_t tick, int32_t weight, int32_t level)
{
    return {tick, weight, level};
}
// Ticks count 256 to a quarter note. Uneven divisions are written as whole ticks, so "5 in 4/4"
// splits 1024 into steps of 204.8 and places its second hit at 204 and its third, 409.6, at 409.
constexpr RhythmLabStep X(int32_t tick)
{
    return {tick, 80, 120};
}

// clang-format off
constexpr std::array<RhythmLabPreset, 35> kPresets = {{
    {"1/4", 256, 1, {S(0, 80, 120)}},
    {"1/4 accented in 4/4", 1024, 4, {S(0, 80, 120), S(256, 80, 100), S(512, 80, 100), S(768, 80, 100)}},
    {"1/4 accented in 3/4", 768, 3, {S(0, 80, 120), S(256, 80, 100), S(512, 80, 100)}},
    {"1/4 and 1/8", 256, 2, {S(0, 80, 120), S(128, 50, 100)}},
    {"1/4 and 1/8 accented in 4/4", 1024, 8,
     {S(0, 80, 120), S(128, 50, 90), S(256, 80, 100), S(384, 50, 90), S(512, 80, 100), S(640, 50, 90),
      S(768, 80, 100), S(896, 50, 90)}},
    {"1/4 and 1/8 accented in 3/4", 768, 6,
     {S(0, 80, 120), S(128, 50, 90), S(256, 80, 100), S(384, 50, 90), S(512, 80, 100), S(640, 50, 90)}},
    {"1/4 and 1/8 accented in 2/4", 512, 4, {S(0, 80, 120), S(128, 50, 100), S(256, 80, 100), S(384, 50, 100)}},
    {"1/4 and 1/8 and 1/16", 256, 4, {S(0, 80, 120), S(64, 20, 90), S(128, 50, 100), S(192, 20, 90)}},
    {"1/4 and 1/8 and 1/16 accented in 4/4", 1024, 16,
     {S(0, 80, 120), S(64, 20, 80), S(128, 50, 90), S(192, 20, 80), S(256, 80, 100), S(320, 20, 80),
      S(384, 50, 90), S(448, 20, 80), S(512, 80, 100), S(576, 20, 80), S(640, 50, 90), S(704, 20, 80),
      S(768, 80, 100), S(832, 20, 80), S(896, 50, 90), S(960, 20, 80)}},
    {"1/4 and 1/8 and 1/16 accented in 3/4", 768, 12,
     {S(0, 80, 120), S(64, 20, 80), S(128, 50, 90), S(192, 20, 80), S(256, 80, 100), S(320, 20, 80),
      S(384, 50, 90), S(448, 20, 80), S(512, 80, 100), S(576, 20, 80), S(640, 50, 90), S(704, 20, 80)}},
    {"1/8", 128, 1, {S(0, 80, 120)}},
    {"1/8 and 1/16", 128, 2, {S(0, 80, 120), S(64, 50, 100)}},
    {"1/8 accented in 4/8", 512, 4, {S(0, 80, 120), S(128, 50, 100), S(256, 50, 100), S(384, 50, 100)}},
    {"1/8 accented in 3/8", 384, 3, {S(0, 80, 120), S(128, 50, 100), S(256, 50, 100)}},
    {"1/16", 64, 1, {S(0, 80, 120)}},
    {"1/16 accented in 4/16", 256, 4, {S(0, 80, 120), S(64, 50, 100), S(128, 50, 100), S(192, 50, 100)}},
    {"1/16 accented in 3/16", 192, 3, {S(0, 80, 120), S(64, 50, 100), S(128, 50, 100)}},
    {"1/4T", 512, 3, {X(0), X(170), X(340)}},
    {"1/4T accented in 2/4", 512, 3, {S(0, 80, 120), S(170, 80, 100), S(340, 80, 100)}},
    {"1/8T", 256, 3, {X(0), X(85), X(170)}},
    {"1/8T accented in 1/4", 256, 3, {S(0, 80, 120), S(85, 80, 100), S(170, 80, 100)}},
    {"1/16T", 128, 3, {X(0), X(42), X(84)}},
    {"1/16T accented in 1/8", 128, 3, {S(0, 80, 120), S(42, 80, 100), S(84, 80, 100)}},
    {"Clave 2:3 (2 bar pattern)", 2048, 5, {X(256), X(512), X(1024), X(1408), X(1792)}},
    {"Clave 3:2 (2 bar pattern)", 2048, 5, {X(0), X(384), X(768), X(1280), X(1536)}},
    {"4 in 3/4", 768, 4, {X(0), X(192), X(384), X(576)}},
    {"5 in 3/4", 768, 5, {X(0), X(153), X(307), X(460), X(614)}},
    {"7 in 3/4", 768, 7, {X(0), X(109), X(219), X(329), X(438), X(548), X(658)}},
    {"8 in 3/4", 768, 8, {X(0), X(96), X(192), X(288), X(384), X(480), X(576), X(672)}},
    {"3 in 4/4", 1024, 3, {X(0), X(341), X(682)}},
    {"5 in 4/4", 1024, 5, {X(0), X(204), X(409), X(614), X(819)}},
    {"7 in 4/4", 1024, 7, {X(0), X(146), X(292), X(438), X(585), X(731), X(877)}},
    {"9 in 4/4", 1024, 9, {X(0), X(113), X(227), X(341), X(455), X(568), X(682), X(796), X(910)}},
    {"10 in 4/4", 1024, 10, {X(0), X(102), X(204), X(307), X(409), X(512), X(614), X(716), X(819), X(921)}},
    {"11 in 4/4", 1024, 11,
     {X(0), X(93), X(186), X(279), X(372), X(465), X(558), X(651), X(744), X(837), X(930)}},
}};
// clang-format on

// Every entry's step count must match the steps written.
constexpr bool StepCountsMatch()
{
    // Unwritten steps are zero-filled, so a level of 0 marks the end of the written ones; a real
    // step can therefore never have level 0. Tick order and ticks beyond the pattern length are
    // not checked.
    for (const RhythmLabPreset& preset : kPresets)
    {
        // An entry left blank, as when the array size exceeds the rows written, is rejected here
        // or by the step loop.
        if (preset.step_count < 1 || preset.step_count > RhythmLabPreset::kMaxSteps) return false;
        for (int i = 0; i < RhythmLabPreset::kMaxSteps; ++i)
        {
            const bool written = preset.steps[i].level != 0;
            // Going through all the slots catches errors both ways. With a count of 3 but two
            // steps written, slot 2 is empty though 2 < 3; with four written, slot 3 is filled
            // though 3 is not below 3.
            if (written != (i < preset.step_count)) return false;
        }
    }
    return true;
}
// A mismatch stops the build, so code that walks step_count steps needs no check of its own at run
// time.
static_assert(StepCountsMatch());

// The presets that open a new family in the pop-up.
constexpr std::array<std::string_view, 3> kGroupStarts = {"1/4T", "Clave 2:3 (2 bar pattern)", "4 in 3/4"};

std::vector<RhythmLabMenuItem> BuildMenu()
{
    std::vector<RhythmLabMenuItem> items;
    for (size_t i = 0; i < kPresets.size(); ++i)
    {
        // A separator carries index -1 and shifts the rows after it, so a row number is not a
        // preset index: "1/4T" is entry 17 of the table but sits on row 18, behind its separator.
        // The match is by exact name, so renaming a group's first preset without changing
        // kGroupStarts drops the separator.
        for (std::string_view start : kGroupStarts)
            if (kPresets[i].name == start) items.push_back({"-", -1});
        items.push_back({kPresets[i].name, static_cast<int32_t>(i)});
    }
    return items;
}
} // namespace

std::span<const RhythmLabPreset> RhythmLabPresets()
{
    return kPresets;
}

const RhythmLabPreset& FindRhythmLabPreset(std::string_view name)
{
    // Exact, case-sensitive comparison; the first match wins, so names must stay unique for later
    // entries to be reachable.
    for (const RhythmLabPreset& preset : kPresets)
        if (preset.name == name) return preset;
    // There is no failure result: an empty or unknown name gives "1/4". Callers that need to tell
    // "none" apart must test the name first, as Unflatten does.
    return kPresets.front();
}

int RhythmLabPresetIndex(const RhythmLabPreset* preset)
{
    // Compares addresses, not contents, so null or a copy of a preset gives -1.
    for (size_t i = 0; i < kPresets.size(); ++i)
        if (preset == &kPresets[i]) return static_cast<int>(i);
    return -1;
}

std::span<const RhythmLabMenuItem> PrepareRhythmPresetMenu()
{
    // Built on the first call and never changed afterwards, which keeps the returned span valid
    // across later calls.
    static const std::vector<RhythmLabMenuItem> items = BuildMenu();
    return items;
}
