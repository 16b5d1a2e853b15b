// A first start on a fresh data root: the data folder is made and filled from the default data the program
// ships, and the start-up log reads as below, count for count. A second start copies nothing and keeps what
// the user changed.
#include "loader/DataFolderSeeding.h"
#include "loader/LibraryLoader.h"

#include "framework/PBuffer.h"
#include "library/IdeaDB.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "model/song/TrackIdeaFile.h"
#include "platform/os/Paths.h"
#include "theory/ChordDB.h"

#include "tests/loader/LoaderTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace
{

// Walks the folder tree and adds 1 for a regular file and 0 for anything else, so subfolders are
// entered but not counted. The iterator throws when the folder does not exist, which fails the
// test instead of giving 0.
int32_t CountFiles(const std::string& folder)
{
    int32_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        count += entry.is_regular_file();
    return count;
}

// The members depend on their order: scratch comes first because root's value is built from it,
// and it is destroyed last, after both environment variables have been restored. GoogleTest builds
// a new fixture for each test, so a test begins with its own root and an empty log.
class FirstStart : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(scratch.Ok()); }
    // Runs before the members are destroyed, so the libraries are unloaded while the scratch
    // folder and the environment variables still stand.
    void TearDown() override { UnloadAllLibraries(); }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundle{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    RecordedStartup startup;
};

TEST_F(FirstStart, SeedsTheDataFolderAndLogsEveryLibraryWithItsCount)
{
    const SeedReport seeded = SeedDefaultDataFolder();
    // The streamed text is evaluated only when the check fails, so failures[0] is not read from an
    // empty list.
    ASSERT_TRUE(seeded.failures.empty()) << seeded.failures[0];
    const std::string dataFolder = vq::os::DataFolder();
    // The two counts are taken before the load, because loading can write files of its own, such
    // as the user scale file when a basic scale is missing.
    EXPECT_EQ(seeded.copied, CountFiles(VQ_BUNDLED_DATA_DIR));
    EXPECT_EQ(CountFiles(dataFolder), seeded.copied);

    LoadAllLibraries(dataFolder.c_str(), startup.Log(), startup.Splash());
    EXPECT_EQ(startup.StableLog(dataFolder),
              "Loading chords from '<data>/Chords'... OK, 43 chords loaded\n"
              "Loading scales from '<data>/Scales'... OK, 15 scales loaded\n"
              "Loading chord progressions from '<data>/Progressions'... OK, 33 chord progressions loaded\n"
              "Loading instruments from '<data>/Instruments'... OK, 1 instruments loaded, took N usec\n"
              "Loading envelope presets from '<data>/CCEnvelopePresets'... OK, 11 envelope presets loaded\n"
              // 24 built-in pitch generators and 29 factory phrases.
              "Loading factory phrases from '<data>/FactoryPhrases'... OK, 53 factory phrases loaded\n"
              "Loading factory rhythms from '<data>/FactoryRhythms'... OK, 30 factory rhythms loaded\n"
              "Loading templates from '<data>/Templates'... OK, 6 templates loaded\n"
              "Loading idea presets from '<data>/Ideas'... OK, 4 idea presets loaded\n"
              "Loading articulation definitions from '<data>/Articulations'... OK, 25 articulation "
              "definitions loaded\n"
              "Loading track templates from '<data>/TrackTemplates' ... OK, 5 track templates loaded\n"
              "Loading drum maps from '<data>/DrumMaps' ... OK, 1 drum maps loaded\n"
              "Loading chord voicings from '<data>/ChordVoicings' ... OK, 9 chord voicings loaded");
    // The comparison above does not end the test when it fails, so this check still tells an
    // unreadable file apart from a changed count.
    EXPECT_EQ(startup.log.find("could not be read"), std::string::npos);
}

// Each idea preset the program ships loads into a track whole: its candidate phrases carry their notes, and
// it asks for no more phrases and rhythms than it brings.
TEST_F(FirstStart, EveryShippedIdeaPresetLoadsIntoATrack)
{
    ASSERT_TRUE(SeedDefaultDataFolder().failures.empty());
    LoadAllLibraries(vq::os::DataFolder().c_str(), startup.Log());
    IdeaDB* ideas = GetIdeaDB();
    ASSERT_NE(ideas, nullptr);
    ASSERT_EQ(ideas->CountRecords(), 4);
    for (DatabaseRecord* record : ideas->Records())
    {
        const PString* path = IdeaDB::PathOf(record);
        ASSERT_NE(path, nullptr);
        SCOPED_TRACE(path->String());
        PBuffer bytes;
        std::string error;
        ASSERT_TRUE(track_idea::ReadFile(path->String(), bytes, &error)) << error;
        // A new song and track for each preset, so phrases and rhythms from one preset cannot
        // count towards the next. The track is destroyed before the song it was given.
        Song song;
        Track track(Track::kTypeMIDI, 1, nullptr, &song, false);
        const track_idea::ApplyResult applied =
            track_idea::Apply(track, static_cast<const uint8_t*>(bytes.Data()), bytes.Capacity());
        ASSERT_TRUE(applied.Ok()) << applied.Message();
        // A preset must ask for at least one phrase, while a rhythm count of zero passes.
        EXPECT_GE(track.ideaPhraseCount, 1);
        EXPECT_LE(track.ideaPhraseCount, track.ideaPhrases.CountItems());
        EXPECT_LE(track.ideaRhythmCount, track.ideaRhythms.CountItems());
        // Checks all the phrases the preset brought, including those beyond the number it asks
        // for.
        for (const PhraseInstance* phrase : track.ideaPhrases)
        {
            EXPECT_GT(phrase->length, 0) << phrase->definition.name.String();
            EXPECT_GT(phrase->definition.notes.CountEvents(), 0) << phrase->definition.name.String();
        }
    }
}

TEST_F(FirstStart, ASecondStartCopiesNothingAndKeepsTheUsersChanges)
{
    const std::string dataFolder = vq::os::DataFolder();
    // Without this check, a first seeding that copied nothing would let the zero for the second
    // one pass.
    ASSERT_GT(SeedDefaultDataFolder().copied, 0);
    const std::string chords = dataFolder + "/Chords/DefaultChords.vqCHRD";
    // Two chords in place of the 43 shipped, so the count in the log shows which version of the
    // file was loaded.
    const std::string edited = "name=\"Mine\"; shortname=\"mine\"; notes=0,4,7,11,14; \r\n"
                               "name=\"Other\"; shortname=\"other\"; notes=0,5,7; \r\n";
    WriteTextFile(chords, edited);

    const SeedReport second = SeedDefaultDataFolder();
    EXPECT_EQ(second.copied, 0);
    // The edited file counts as kept too: a file is kept because it exists, not because its
    // content matches the shipped one.
    EXPECT_EQ(second.kept, CountFiles(VQ_BUNDLED_DATA_DIR));
    EXPECT_EQ(ReadTextFile(chords), edited);

    LoadAllLibraries(dataFolder.c_str(), startup.Log());
    // The leading "OK, " ties the number down; without it, "12 chords loaded" would match as well.
    EXPECT_NE(startup.log.find("OK, 2 chords loaded"), std::string::npos) << startup.log;
    EXPECT_NE(GetChordDB()->FindRecord("Mine"), nullptr);
}

} // namespace
