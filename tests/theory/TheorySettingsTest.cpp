#include "theory/TheorySettings.h"

#include "TheoryTestSupport.h"

#include <gtest/gtest.h>

TEST(TheorySettings, InitialValueWithoutApplication)
{
    EXPECT_EQ(ReadTheorySetting(theory_settings::kSeventhChordHasHigherPriority), 0);
}

// Message names keep 31 characters: a longer key must still read back what the settings hold.
TEST(TheorySettings, KeyLongerThanAMessageNameIsReadBack)
{
    TheorySettingsForTest settings;
    settings.Set(theory_settings::kSeventhChordHasHigherPriority, 1);
    EXPECT_EQ(ReadTheorySetting(theory_settings::kSeventhChordHasHigherPriority), 1);
}
