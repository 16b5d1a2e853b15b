#include "theory/TheorySettings.h"

#include "TheoryTestSupport.h"

#include <gtest/gtest.h>

TEST(TheorySettings, InitialValueWithoutApplication)
{
    EXPECT_EQ(ReadTheorySetting(TheorySettings::kSeventhChordHasHigherPriority), 0);
}

// Message names keep 31 characters: a longer key must still read back what the settings hold.
TEST(TheorySettings, KeyLongerThanAMessageNameIsReadBack)
{
    TheorySettingsForTest settings;
    settings.Set(TheorySettings::kSeventhChordHasHigherPriority, 1);
    EXPECT_EQ(ReadTheorySetting(TheorySettings::kSeventhChordHasHigherPriority), 1);
}
