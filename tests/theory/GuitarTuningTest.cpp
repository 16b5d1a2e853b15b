#include "theory/GuitarTuning.h"

#include "framework/TArray.h"
#include "theory/GuitarFingering.h"

#include "tests/theory/GuitarTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

static_assert(kGuitarTuningPresets.size() == 51);
static_assert(kGuitarTuningPresets[0].name == "Standard Tuning" && kGuitarTuningPresets[0].notes[5] == 64);

TEST(GuitarTuning, DefaultIsStandardTuningWithoutAName)
{
    const guitar_tuning tuning;
    EXPECT_TRUE(tuning.name.IsEmpty());
    EXPECT_EQ(tuning.stringCount, 6);
    const int8_t notes[kGuitarMaxStrings] = {40, 45, 50, 55, 59, 64, 0, 0, 0, 0, 0, 0};
    for (int s = 0; s < kGuitarMaxStrings; ++s)
        EXPECT_EQ(tuning.notes[s], notes[s]) << s;
    EXPECT_EQ(tuning.capo, 0);
}

TEST(GuitarTuning, TableNamesCarryTheOpenNotesOnce)
{
    const TArray<guitar_tuning>& tunings = GetGuitarTunings();
    EXPECT_EQ(&GetGuitarTunings(), &tunings) << "one table for every call";
    ASSERT_EQ(tunings.CountItems(), 51);

    struct Named
    {
        int index;
        const char* name;
    } const names[] = {
        {0, "Standard Tuning (E2 A2 D3 G3 B3 E4)"},
        {1, "Bass Guitar Standard Tuning (E1 A1 D2 G2)"},
        {2, "4-string Cuatro Tuning (A3 D4 F#4 B3)"},
        {12, "12-string Pedal Steel Universal E9/B6 Tuning (C3 E3 F#3 G#3 B3 C#4 E4 F#4 G#4 B4 D#4 D4)"},
        {13, "-"},
        {14, "-6-string tunings:"},
        {25, "Open A Tuning (C2 A2 D3 G3 B3 E4)"},
        {31, "New Standard Tuning (D2 A2 E3 B3 E4 A4)"},
        {44, "-"},
        {45, "-Bass tunings:"},
        {48, "Bass Half-Step Down (Eb) Tuning (D#1 G#1 C#2 F#2)"},
        {50, "Bass C-G-D-A Tuning (C1 G1 D2 A2)"},
    };
    for (const Named& n : names)
        EXPECT_STREQ(tunings.ItemAt(n.index)->name.String(), n.name) << n.index;

    for (int i = 0; i < 51; ++i)
    {
        const guitar_tuning& t = *tunings.ItemAt(i);
        const GuitarTuningPreset& preset = kGuitarTuningPresets[static_cast<size_t>(i)];
        SCOPED_TRACE(t.name.String());
        EXPECT_EQ(t.stringCount, preset.stringCount);
        EXPECT_EQ(t.capo, 0);
        for (int s = 0; s < kGuitarMaxStrings; ++s)
            EXPECT_EQ(t.notes[s], s < preset.stringCount ? preset.notes[static_cast<size_t>(s)] : 0);
        const std::string name = t.name.String();
        EXPECT_EQ(name.rfind(std::string(preset.name), 0), 0u);
        if (preset.stringCount == 0)
            EXPECT_EQ(name, preset.name);
        else
            EXPECT_EQ(std::count(name.begin(), name.end(), '('),
                      std::count(preset.name.begin(), preset.name.end(), '(') + 1);
    }
    // Asking again names nothing twice.
    EXPECT_STREQ(GetGuitarTunings().ItemAt(0)->name.String(), "Standard Tuning (E2 A2 D3 G3 B3 E4)");
}

TEST(GuitarTuning, StructureRowsHaveNoStrings)
{
    const TArray<guitar_tuning>& tunings = GetGuitarTunings();
    int rows = 0;
    for (int i = 0; i < tunings.CountItems(); ++i)
    {
        if (tunings.ItemAt(i)->stringCount != 0) continue;
        EXPECT_EQ(tunings.ItemAt(i)->name.String()[0], '-') << i;
        ++rows;
    }
    EXPECT_EQ(rows, 4);
}

// Every tuning with strings can play a major triad somewhere on its neck within ordinary limits.
TEST(GuitarTuning, EveryTuningPlaysAMajorTriad)
{
    const TArray<guitar_tuning>& tunings = GetGuitarTunings();
    for (const guitar_tuning& tuning : tunings)
    {
        if (tuning.stringCount == 0) continue;
        SCOPED_TRACE(tuning.name.String());
        TArray<guitar_fingering> out;
        const guitar_error_t result = FindPossibleFingerings2(Notes({60, 64, 67}), out, tuning, 0, 24, 4, 5,
                                                              guitar_sort_by_score, 3, 0);
        ASSERT_EQ(result, kGuitarFingeringFound);
        for (const guitar_fingering& f : out)
        {
            ASSERT_EQ(f.count, tuning.stringCount);
            for (int s = 0; s < f.count; ++s)
            {
                if (f.positions[s].fret < 0) continue;
                const int pc = (tuning.notes[s] + f.positions[s].fret) % 12;
                EXPECT_TRUE(pc == 0 || pc == 4 || pc == 7) << Text(f);
            }
        }
    }
}
