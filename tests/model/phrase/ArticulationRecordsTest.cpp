#include "model/phrase/ArticulationRecords.h"

#include "framework/PMessage.h"
#include "library/ArticulationDB.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

TEST(ArticulationRecords, ThePhraseModelReadsTheProgramsArticulationLibrary)
{
    SetArticulationRecordSource(nullptr);
    EXPECT_TRUE(CopyArticulationRecords().empty()) << "no library, no records";

    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string folder = scratch / "Articulations";
    std::filesystem::create_directories(folder);
    WriteTextFile(folder + "/Strings.vqCTRL", "controllerset=Strings\r\n"
                                              "group=Shorts; articulation=Staccato; keyswitch=C1\r\n"
                                              "group=Shorts; articulation=Muted; ctrl=20; ctrlval=3\r\n");
    ArticulationDB::SetCurrentControllerSet("");
    {
        ArticulationDB library(folder.c_str());
        const std::vector<ArticulationRecord> records = CopyArticulationRecords();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].controllerSet, HashString("Strings"));
        EXPECT_EQ(records[0].articulationSet, HashString("Shorts"));
        EXPECT_EQ(records[0].word, 24 << 24 | 100 << 16 | 0xFFFF);
        EXPECT_EQ(records[0].name, "Staccato");
        EXPECT_EQ(records[1].word >> 24 & 0xFF, 0xFF) << "no key switch";

        // A source of its own takes the library's place until it is set back.
        SetArticulationRecordSource(
            [] {
                return std::vector<ArticulationRecord>{{1, 2, 3, PString("Own")}};
            });
        ASSERT_EQ(CopyArticulationRecords().size(), 1u);
        SetArticulationRecordSource(nullptr);
        EXPECT_EQ(CopyArticulationRecords().size(), 2u);
    }
    EXPECT_TRUE(CopyArticulationRecords().empty()) << "the library is gone with its records";
}
