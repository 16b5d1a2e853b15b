/*
 * Pins the preset table, the lookup by name, the preset menu and the operator texts to written-out
 * values. The table test turns each preset's steps into text and compares it with a separate list
 * in the same order. Order counts because a preset's index is its position, and the menu refers to
 * presets by that index, so adding or moving a preset changes the expected list and the menu
 * checks together.
 */
#include "generate/generators/RhythmLabPresets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rhythm_lab_presets_test
{

namespace
{
struct PresetRow
{
    const char* name;
    int32_t length;
    // Ticks are whole numbers, and two ways of rounding occur: 1/4T repeats a step of 170 and so
    // has 340, while 3 in 4/4 has 341, from 1024 / 3 with the fraction dropped. In 5 in 3/4, 768 *
    // 3 / 5 = 460.8 likewise becomes 460.
    const char* steps; // tick/weight/level, comma separated
};

// The preset table written out apart from the code's table, as tick/weight/level.
// clang-format off
const PresetRow kExpected[] = {
    {"1/4", 256, "0/80/120"},
    {"1/4 accented in 4/4", 1024, "0/80/120, 256/80/100, 512/80/100, 768/80/100"},
    {"1/4 accented in 3/4", 768, "0/80/120, 256/80/100, 512/80/100"},
    {"1/4 and 1/8", 256, "0/80/120, 128/50/100"},
    {"1/4 and 1/8 accented in 4/4", 1024,
     "0/80/120, 128/50/90, 256/80/100, 384/50/90, 512/80/100, 640/50/90, 768/80/100, 896/50/90"},
    {"1/4 and 1/8 accented in 3/4", 768, "0/80/120, 128/50/90, 256/80/100, 384/50/90, 512/80/100, 640/50/90"},
    {"1/4 and 1/8 accented in 2/4", 512, "0/80/120, 128/50/100, 256/80/100, 384/50/100"},
    {"1/4 and 1/8 and 1/16", 256, "0/80/120, 64/20/90, 128/50/100, 192/20/90"},
    {"1/4 and 1/8 and 1/16 accented in 4/4", 1024,
     "0/80/120, 64/20/80, 128/50/90, 192/20/80, 256/80/100, 320/20/80, 384/50/90, 448/20/80, "
     "512/80/100, 576/20/80, 640/50/90, 704/20/80, 768/80/100, 832/20/80, 896/50/90, 960/20/80"},
    {"1/4 and 1/8 and 1/16 accented in 3/4", 768,
     "0/80/120, 64/20/80, 128/50/90, 192/20/80, 256/80/100, 320/20/80, 384/50/90, 448/20/80, "
     "512/80/100, 576/20/80, 640/50/90, 704/20/80"},
    {"1/8", 128, "0/80/120"},
    {"1/8 and 1/16", 128, "0/80/120, 64/50/100"},
    {"1/8 accented in 4/8", 512, "0/80/120, 128/50/100, 256/50/100, 384/50/100"},
    {"1/8 accented in 3/8", 384, "0/80/120, 128/50/100, 256/50/100"},
    {"1/16", 64, "0/80/120"},
    {"1/16 accented in 4/16", 256, "0/80/120, 64/50/100, 128/50/100, 192/50/100"},
    {"1/16 accented in 3/16", 192, "0/80/120, 64/50/100, 128/50/100"},
    {"1/4T", 512, "0/80/120, 170/80/120, 340/80/120"},
    {"1/4T accented in 2/4", 512, "0/80/120, 170/80/100, 340/80/100"},
    {"1/8T", 256, "0/80/120, 85/80/120, 170/80/120"},
    {"1/8T accented in 1/4", 256, "0/80/120, 85/80/100, 170/80/100"},
    {"1/16T", 128, "0/80/120, 42/80/120, 84/80/120"},
    {"1/16T accented in 1/8", 128, "0/80/120, 42/80/100, 84/80/100"},
    {"Clave 2:3 (2 bar pattern)", 2048, "256/80/120, 512/80/120, 1024/80/120, 1408/80/120, 1792/80/120"},
    {"Clave 3:2 (2 bar pattern)", 2048, "0/80/120, 384/80/120, 768/80/120, 1280/80/120, 1536/80/120"},
    {"4 in 3/4", 768, "0/80/120, 192/80/120, 384/80/120, 576/80/120"},
    {"5 in 3/4", 768, "0/80/120, 153/80/120, 307/80/120, 460/80/120, 614/80/120"},
    {"7 in 3/4", 768, "0/80/120, 109/80/120, 219/80/120, 329/80/120, 438/80/120, 548/80/120, 658/80/120"},
    {"8 in 3/4", 768, "0/80/120, 96/80/120, 192/80/120, 288/80/120, 384/80/120, 480/80/120, 576/80/120, 672/80/120"},
    {"3 in 4/4", 1024, "0/80/120, 341/80/120, 682/80/120"},
    {"5 in 4/4", 1024, "0/80/120, 204/80/120, 409/80/120, 614/80/120, 819/80/120"},
    {"7 in 4/4", 1024, "0/80/120, 146/80/120, 292/80/120, 438/80/120, 585/80/120, 731/80/120, 877/80/120"},
    {"9 in 4/4", 1024,
     "0/80/120, 113/80/120, 227/80/120, 341/80/120, 455/80/120, 568/80/120, 682/80/120, "
     "796/80/120, 910/80/120"},
    {"10 in 4/4", 1024,
     "0/80/120, 102/80/120, 204/80/120, 307/80/120, 409/80/120, 512/80/120, 614/80/120, "
     "716/80/120, 819/80/120, 921/80/120"},
    {"11 in 4/4", 1024,
     "0/80/120, 93/80/120, 186/80/120, 279/80/120, 372/80/120, 465/80/120, 558/80/120, "
     "651/80/120, 744/80/120, 837/80/120, 930/80/120"},
};
// clang-format on

std::string StepsText(const RhythmLabPreset& preset)
{
    std::string text;
    for (const RhythmLabStep& step : preset.Steps())
    {
        // The separator has to match the expected strings to the character, as whole texts are
        // compared; there is none before the first step.
        if (!text.empty()) text += ", ";
        text +=
            std::to_string(step.tick) + "/" + std::to_string(step.weight) + "/" + std::to_string(step.level);
    }
    return text;
}
} // namespace

TEST(RhythmLabPresets, TableInOrder)
{
    const std::span<const RhythmLabPreset> presets = RhythmLabPresets();
    // A different size must end the test here, because the loop uses one index for both tables.
    ASSERT_EQ(presets.size(), std::size(kExpected));
    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_EQ(presets[i].name, kExpected[i].name) << "entry " << i + 1;
        EXPECT_EQ(presets[i].length, kExpected[i].length) << kExpected[i].name;
        EXPECT_EQ(StepsText(presets[i]), kExpected[i].steps) << kExpected[i].name;
        EXPECT_EQ(RhythmLabPresetIndex(&presets[i]), static_cast<int>(i));
    }
}

TEST(RhythmLabPresets, LookupByNameFallsBackToTheFirst)
{
    EXPECT_EQ(FindRhythmLabPreset("4 in 3/4").length, 768);
    EXPECT_EQ(FindRhythmLabPreset("Clave 3:2 (2 bar pattern)").Steps().size(), 5u);
    EXPECT_EQ(FindRhythmLabPreset("4 IN 3/4").name, "1/4"); // names match exactly
    // An empty name falls back as well, so a caller cannot tell a miss from a request for 1/4 by
    // the result.
    EXPECT_EQ(FindRhythmLabPreset("").name, "1/4");
    const RhythmLabPreset outside{};
    // The index lookup has no such fallback: a preset that is no entry of the table, or a null
    // pointer, gives -1.
    EXPECT_EQ(RhythmLabPresetIndex(&outside), -1);
    EXPECT_EQ(RhythmLabPresetIndex(nullptr), -1);
}

TEST(RhythmLabPresets, MenuSeparatesTheFamilies)
{
    const std::span<const RhythmLabMenuItem> items = PrepareRhythmPresetMenu();
    ASSERT_EQ(items.size(), 35u + 3u);
    std::vector<std::string> separatedBefore;
    int32_t next = 0;
    for (size_t i = 0; i < items.size(); ++i)
    {
        // A negative index marks a separator. It may not be the last item, since the check reads
        // the label after it and a separator needs a group to introduce.
        if (items[i].index < 0)
        {
            ASSERT_LT(i + 1, items.size());
            separatedBefore.emplace_back(items[i + 1].label);
            continue;
        }
        // Indices count presets only, in table order and without gaps, so they fall behind the
        // menu position after each separator: 4 in 3/4 has index 25 but is item 28, counted from
        // 0.
        EXPECT_EQ(items[i].index, next++);
        EXPECT_EQ(items[i].label, RhythmLabPresets()[static_cast<size_t>(items[i].index)].name);
    }
    EXPECT_EQ(separatedBefore, (std::vector<std::string>{"1/4T", "Clave 2:3 (2 bar pattern)", "4 in 3/4"}));
}

TEST(RhythmLabPresets, OperatorTexts)
{
    // The order of the texts follows the operator values the model joins by: 0 ignores, 2
    // subtracts and 4 adds new hits while removing same ones.
    ASSERT_EQ(kRhythmLabOperatorTexts.size(), 5u);
    EXPECT_EQ(kRhythmLabOperatorTexts[0].label, "['op_0'] Ignore");
    EXPECT_EQ(kRhythmLabOperatorTexts[2].help,
              "Remove events from the previous pattern that can be found in the next one");
    EXPECT_EQ(kRhythmLabOperatorTexts[4].label, "['op_x'] Add new/remove same");
    EXPECT_EQ(kRhythmLabOperatorTexts[4].help, "Add new events but remove same events");
    EXPECT_EQ(kRhythmLabEmptyWarning,
              "['warn']  [d1]The operations resulted in an empty rhythm pattern.\n[t1]Please "
              "try a different combination of operations and patterns.");
}
} // namespace rhythm_lab_presets_test
