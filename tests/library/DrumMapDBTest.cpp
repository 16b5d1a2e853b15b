#include "library/DrumMapDB.h"

#include "tests/library/InstrumentTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{

class DrumMapDBTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fScratch.Ok());
        fFolder = fScratch / "DrumMaps";
        std::filesystem::create_directories(fFolder + "/Vendors");
        WriteTextFile(fFolder + "/Rock Kit.vqDRUM", "#Rock kit\r\n"
                                                    "name=\"Kick\"; note=36; show=1; \r\n"
                                                    "\r\n"
                                                    "name=Snare,Rim; note=38,40; show=1; \r\n"
                                                    "note=99; show=1; \r\n"
                                                    "name=\"Ghost\"; \r\n");
        WriteTextFile(fFolder + "/Vendors/Brand.vqDRUM", "name=\"Clap\"; note=39; show=0; \r\n");
        WriteTextFile(fFolder + "/Empty.vqDRUM", "#nothing here\r\nnote=36; show=1; \r\n");
        WriteTextFile(fFolder + "/Other.txt", "name=\"Not a map\"; note=1; \r\n");
    }

    ScratchFolder fScratch;
    std::string fFolder;
};

} // namespace

TEST_F(DrumMapDBTest, LoadsOneMapPerFileNamedAfterIt)
{
    DrumMapDB database(fFolder.c_str());
    EXPECT_EQ(GetDrumMapDB(), &database);
    EXPECT_EQ(database.CountRecords(), 2) << "a file without names gives no map";

    drummap* rock = database.FindDrumMap("rock kit");
    ASSERT_NE(rock, nullptr);
    EXPECT_STREQ(rock->name, "Rock Kit");
    EXPECT_EQ(rock->shownCount, -1) << "users build the shown table";
    ASSERT_EQ(rock->entries.size(), 3u);
    const struct
    {
        const char* name;
        int16_t note, show;
    } expected[] = {{"Kick", 36, 1}, {"Snare", 38, 1}, {"Ghost", 0, 0}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(rock->entries[i].name, expected[i].name);
        EXPECT_EQ(rock->entries[i].note, expected[i].note);
        EXPECT_EQ(rock->entries[i].show, expected[i].show);
    }

    const drummap* brand = database.FindDrumMap("Brand");
    ASSERT_NE(brand, nullptr);
    EXPECT_EQ(brand->entries.size(), 1u);
    EXPECT_EQ(database.FindDrumMap("Empty"), nullptr);
    EXPECT_EQ(database.FindDrumMap(nullptr), nullptr);
}

TEST_F(DrumMapDBTest, ChooserListsTheMapsAndMarksTheCurrentOne)
{
    DrumMapDB database(fFolder.c_str());
    const std::vector<DrumMenuItem> items = database.BuildDrumMapMenu("Brand");
    ASSERT_EQ(items.size(), 2u);
    for (const DrumMenuItem& item : items)
    {
        ASSERT_NE(item.map, nullptr);
        EXPECT_EQ(item.label, item.map->name);
        EXPECT_EQ(item.marked, item.label == "Brand");
        EXPECT_TRUE(item.enabled);
    }
    EXPECT_FALSE(database.BuildDrumMapMenu("brand")[0].marked || database.BuildDrumMapMenu("brand")[1].marked)
        << "the current name matches exactly";

    DrumMapDB none((fScratch / "Nowhere").c_str());
    const std::vector<DrumMenuItem> empty = none.BuildDrumMapMenu(nullptr);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].label, "None found");
    EXPECT_FALSE(empty[0].enabled);
    EXPECT_TRUE(empty[0].marked);
}

TEST(DrumSoundMenu, WithoutADrumMapOffersEveryNoteAndTheChordCodes)
{
    const std::vector<DrumMenuItem> items =
        DrumMapDB::PrepareDrumPresetMenuForPercussionGenerator(nullptr, 38);
    ASSERT_EQ(items.size(), 1u + 128 + 1 + 1 + 11);
    EXPECT_EQ(items[0].label, "Please set a drum map in the track!");
    EXPECT_FALSE(items[0].enabled);
    EXPECT_EQ(items[1].label, "Note 0/C-1");
    EXPECT_EQ(items[1 + 35].label, "Note 35/B1 (Bass Drum 2)");
    EXPECT_EQ(items[1 + 60].label, "Note 60/C4 (High Bongo)");
    EXPECT_EQ(items[1 + 82].label, "Note 82/A#5");
    EXPECT_TRUE(items[1 + 38].marked);
    EXPECT_TRUE(items[129].separator);
    EXPECT_EQ(items[130].label, "Chord Notes (Advanced Use):");
    EXPECT_FALSE(items[130].enabled);
    EXPECT_EQ(items[131].label, "Chord Root");
    EXPECT_EQ(items[141].label, "Bass Note -4 Octaves");
}

TEST(DrumSoundMenu, ChordItemsAreMarkedForTheirCodesOnly)
{
    const struct
    {
        int32_t code;
        int markedChordItem; // index among the eleven, -1 for none
    } cases[] = {{-1, 0}, {-7, 6}, {-8, -1}, {-9, -1}, {-10, 7}, {-13, 10}, {-14, -1}, {0, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        const std::vector<DrumMenuItem> items =
            DrumMapDB::PrepareDrumPresetMenuForPercussionGenerator(nullptr, c.code);
        for (int i = 0; i < 11; ++i)
        {
            const DrumMenuItem& item = items[items.size() - 11 + static_cast<size_t>(i)];
            EXPECT_EQ(item.marked, i == c.markedChordItem) << item.label.String();
            EXPECT_EQ(item.note, item.marked ? c.code : item.note);
        }
    }
}

TEST(DrumSoundMenu, WithADrumMapOffersItsEntries)
{
    drummap map;
    map.AddEntry("Kick", 36, 1);
    map.AddEntry("Snare", 38, 0);
    const auto name = [](int32_t note) { return PString::Format("n%d", note); };
    const std::vector<DrumMenuItem> items =
        DrumMapDB::PrepareDrumPresetMenuForPercussionGenerator(&map, 38, name);
    ASSERT_EQ(items.size(), 2u + 1 + 1 + 11);
    EXPECT_EQ(items[0].label, "Note 36/n36 (Kick)");
    EXPECT_EQ(items[0].note, 36);
    EXPECT_FALSE(items[0].marked);
    EXPECT_EQ(items[1].label, "Note 38/n38 (Snare)");
    EXPECT_TRUE(items[1].marked);
    EXPECT_TRUE(items[2].separator);

    const drummap empty;
    EXPECT_EQ(DrumMapDB::PrepareDrumPresetMenuForPercussionGenerator(&empty, 0).size(), 142u);
}

// A data folder seeded before the map was renamed holds only the former file: the current name finds it.
TEST_F(DrumMapDBTest, TheGeneralMIDIMapAnswersToBothOfItsNames)
{
    WriteTextFile(fFolder + "/General MIDI.vqDRUM", "name=\"Kick\"; note=36; show=1; \r\n");
    DrumMapDB database(fFolder.c_str());
    drummap* former = database.FindDrumMap("General MIDI");
    ASSERT_NE(former, nullptr);
    EXPECT_EQ(database.FindDrumMap("GeneralMIDI"), former);
    EXPECT_EQ(database.FindDrumMap("generalmidi"), former);
    EXPECT_EQ(database.FindDrumMap("General"), nullptr);
}

TEST(ShippedDrumMaps, GeneralMIDIMapNamesEveryPercussionKey)
{
    DrumMapDB database(ShippedData("DrumMaps").c_str());
    drummap* map = database.FindDrumMap("GeneralMIDI");
    ASSERT_NE(map, nullptr);
    EXPECT_STREQ(map->name, "GeneralMIDI");
    EXPECT_EQ(database.FindDrumMap("General MIDI"), map) << "the former name finds the shipped map";
    ASSERT_EQ(map->entries.size(), 47u);
    EXPECT_EQ(map->entries.front().note, 35);
    EXPECT_EQ(map->entries.back().note, 81);
    EXPECT_STREQ(map->entries[2].name, "Side Stick");
    map->UpdateVisibleNotes();
    EXPECT_EQ(map->shownCount, 47);
}
