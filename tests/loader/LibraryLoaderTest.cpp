// The start-up loader: every database built in its order with the start-up log's texts and counts, the
// records made in code when the data folder lacks them, and the unload that keeps three databases.
#include "loader/LibraryLoader.h"

#include "generate/generators/GeneratorRegistry.h"
#include "generate/generators/PhraseDB.h"
#include "generate/variations/VariationDB.h"
#include "library/ArticulationDB.h"
#include "library/DrumMapDB.h"
#include "library/IdeaDB.h"
#include "library/InstrumentDB.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurvePreset.h"
#include "model/phrase/RhythmDB.h"
#include "model/song/SongTemplateDB.h"
#include "model/song/TrackTemplateDB.h"
#include "theory/ChordDB.h"
#include "theory/ChordProgressionDB.h"
#include "theory/ChordVoicingDB.h"
#include "theory/Scale.h"
#include "theory/ScaleDB.h"
#include "theory/progression/ChordProgressionRuleDB.h"

#include "tests/loader/LoaderTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <strings.h>
#include <tuple>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Unlike a seeded start, this fixture makes an empty data folder, so what a test finds was either
// put there by the test or made in code. Members are declared in order of use: the environment
// variable and the folder path are both built from scratch.
class LibraryLoader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        fs::create_directories(dataFolder);
    }
    // Also runs after tests that have already unloaded, so it relies on a second unload doing no
    // harm.
    void TearDown() override { UnloadAllLibraries(); }

    // Loads with a settings reader that answers only the key "autoscal" and returns the caller's
    // fallback for any other. The outcome therefore does not depend on settings stored on the
    // machine running the test.
    void Load(int32_t autoScale = 0)
    {
        LoadAllLibraries(dataFolder.c_str(), startup.Log(), startup.Splash(),
                         [autoScale](const char* key, int32_t fallback)
                         { return std::string(key) == "autoscal" ? autoScale : fallback; });
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    std::string dataFolder = scratch / "root/VelquorV6";
    RecordedStartup startup;
};

TEST_F(LibraryLoader, AnEmptyDataFolderLogsEveryStepWithTheRecordsMadeInCode)
{
    Load();
    ASSERT_NE(GetPhraseDB(), nullptr);
    // Read from the database instead of being written as a number: with no phrase files in the
    // folder, the count is that of the records made in code, and the expected texts below follow
    // it when generators are added.
    const int32_t generators = GetPhraseDB()->CountRecords();
    EXPECT_GT(generators, 0);
    const std::string expected =
        "Loading chords from '<data>/Chords'... OK, 0 chords loaded\n"
        "Loading scales from '<data>/Scales'... OK, 2 scales loaded\n"
        "Loading chord progressions from '<data>/Progressions'... OK, 0 chord progressions loaded\n"
        "Loading instruments from '<data>/Instruments'... OK, 1 instruments loaded, took N usec\n"
        "Loading envelope presets from '<data>/CCEnvelopePresets'... OK, 3 envelope presets loaded\n"
        "Loading factory phrases from '<data>/FactoryPhrases'... OK, " +
        std::to_string(generators) +
        " factory phrases loaded\n"
        "Loading factory rhythms from '<data>/FactoryRhythms'... OK, 0 factory rhythms loaded\n"
        "Loading templates from '<data>/Templates'... OK, 0 templates loaded\n"
        "Loading idea presets from '<data>/Ideas'... OK, 0 idea presets loaded\n"
        "Loading articulation definitions from '<data>/Articulations'... OK, 0 articulation definitions "
        "loaded\n"
        "Loading track templates from '<data>/TrackTemplates' ... OK, 0 track templates loaded\n"
        "Loading drum maps from '<data>/DrumMaps' ... OK, 0 drum maps loaded\n"
        "Loading chord voicings from '<data>/ChordVoicings' ... OK, 0 chord voicings loaded";
    EXPECT_EQ(startup.StableLog(dataFolder), expected);

    // Variations and rules have no line in the log; the summary is where their counts show.
    const int32_t variations = GetVariationDB()->CountVariations();
    EXPECT_GT(variations, 0);
    // The recorder appends the text of each splash call, so this equality also fails if an earlier
    // step passes text of its own.
    EXPECT_EQ(startup.summary, "0 chords, 2 scales, 0 progressions, 1 instruments, 13 rules,\n" +
                                   std::to_string(generators) +
                                   " factory phrases, 0 factory rhythms, 0 templates,\n" +
                                   "0 idea presets, " + std::to_string(variations) +
                                   " variations, 0 articulations, 0 track templates,\n"
                                   "0 drum maps, 0 chord voicings");
    // Envelope presets have a log line but no entry here, and "Done" has an entry but no log line.
    // A step that set a title would add an entry starting with "title ", so the list also shows
    // that none did.
    EXPECT_EQ(startup.details,
              (std::vector<std::string>{"Chords", "Scales", "Chord Progressions", "Instruments", "Phrases",
                                        "Rhythm Patterns", "Song Templates", "Idea Presets", "Articulations",
                                        "Track Templates", "Drum Maps", "Chord Voicings", "Done"}));

    // The two basic scales are user records, written at once; the generator list is filled.
    EXPECT_TRUE(fs::exists(dataFolder + "/Scales/UserScales.vqSCAL"));
    EXPECT_EQ(GetInstrumentDB()->GetRecord(0)->name, "Host");
    EXPECT_EQ(CountGeneratorList(), 17);
    EXPECT_EQ(GetChordDB()->NamingMode(), 3);
    EXPECT_EQ(std::string(GetRhythmDB()->CustomFolder().View()), dataFolder + "/CustomRhythms");
    EXPECT_EQ(std::string(GetPhraseDB()->CustomFolder().View()), dataFolder + "/CustomPhrases");
}

// Each case starts from a fresh folder and checks which scales the loader adds to those in the
// file.
TEST_F(LibraryLoader, TheAutoScaleAndTheBasicScales)
{
    struct Case
    {
        const char* label;
        int32_t autoScale;
        const char* library; // the scale file in the folder, or null
        int32_t count;
    };
    // The count is the file's scales plus what the loader adds. In the last case the file brings
    // Minor and Dorian, the loader adds the missing Major and then Auto, which makes 4. In the
    // third, "minor" in lower case already stands for Minor, so nothing is added and the count
    // stays 2.
    const Case cases[] = {
        {"nothing, no Auto", 0, nullptr, 2},
        {"nothing, with Auto", 1, nullptr, 3},
        {"both present", 0,
         "name=\"Major\"; notes=0,2,4,5,7,9,11\r\nname=\"minor\"; notes=0,2,3,5,7,8,10\r\n", 2},
        {"one present, with Auto", 1,
         "name=\"Minor\"; notes=0,2,3,5,7,8,10\r\nname=\"Dorian\"; notes=0,2,3,5,7,9,10\r\n", 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Clears away the UserScales.vqSCAL an earlier case wrote; left in place, it would supply
        // the basic scales and change what the next case tests.
        fs::remove_all(dataFolder);
        fs::create_directories(dataFolder + "/Scales");
        if (c.library != nullptr) WriteTextFile(dataFolder + "/Scales/Default.vqSCAL", c.library);
        // Empties the log in place. Text left from an earlier case could satisfy the search for
        // the scale count.
        startup = {};
        Load(c.autoScale);
        ScaleDB* scales = GetScaleDB();
        ASSERT_NE(scales, nullptr);
        EXPECT_EQ(scales->CountRecords(), c.count);
        EXPECT_NE(startup.log.find(std::to_string(c.count) + " scales loaded"), std::string::npos);
        DatabaseRecord* automatic = scales->FindRecord("Auto");
        // Checks both directions: Auto must be there when the setting is on and absent when it is
        // off.
        EXPECT_EQ(automatic != nullptr, c.autoScale != 0);
        if (automatic != nullptr)
        {
            EXPECT_TRUE(automatic->HasFlag(record_flag::kBuiltIn));
            const Scale* scale = scales->FindScale("Auto", false);
            ASSERT_NE(scale, nullptr);
            EXPECT_EQ(scale->intervals.Count(), 7);
            EXPECT_EQ(scale->intervals[3], 5);
        }
        for (const char* name : {"Major", "Minor"})
        {
            int32_t copies = 0;
            // Compares without regard to case, so a "Minor" added beside the file's "minor" would
            // count as two copies and fail.
            for (DatabaseRecord* record : scales->Records())
                copies += strcasecmp(record->name.String(), name) == 0;
            EXPECT_EQ(copies, 1) << name;
        }
        // Unloading first means that anything saved during the unload is in the file before it is
        // read.
        UnloadAllLibraries();
        // The built-in "Auto" is never written, whatever the library saved.
        const std::string userFile = ReadTextFile(dataFolder + "/Scales/UserScales.vqSCAL");
        EXPECT_EQ(userFile.find("Auto"), std::string::npos);
    }
}

TEST_F(LibraryLoader, UnloadingKeepsNothingButTheThreeKeptLibrariesAndCanRunTwice)
{
    Load();
    // Shows that the load built something; otherwise the null checks after the unload would pass
    // without testing it.
    ASSERT_NE(GetChordDB(), nullptr);
    UnloadAllLibraries();
    EXPECT_EQ(GetChordDB(), nullptr);
    EXPECT_EQ(GetScaleDB(), nullptr);
    EXPECT_EQ(GetChordProgressionDB(), nullptr);
    EXPECT_EQ(GetInstrumentDB(), nullptr);
    EXPECT_EQ(GetPhraseDB(), nullptr);
    EXPECT_EQ(GetRhythmDB(), nullptr);
    EXPECT_EQ(GetVariationDB(), nullptr);
    EXPECT_EQ(GetDrumMapDB(), nullptr);
    EXPECT_EQ(GetArticulationDB(), nullptr);
    EXPECT_EQ(GetMIDICCCurvePresetDB(), nullptr);
    EXPECT_EQ(GetTrackTemplateDB(), nullptr);
    EXPECT_EQ(GetChordProgressionRuleDB(), nullptr);
    EXPECT_EQ(CountGeneratorList(), 0);
    // The idea, voicing and song-template libraries stay.
    IdeaDB* ideas = GetIdeaDB();
    // The pointers are held so that the checks after the second unload can compare identity: the
    // kept libraries must be the same objects, not new ones built in their place.
    ChordVoicingDB* voicings = GetChordVoicingDB();
    SongTemplateDB* songTemplates = GetSongTemplateDB();
    EXPECT_NE(ideas, nullptr);
    EXPECT_NE(voicings, nullptr);
    EXPECT_NE(songTemplates, nullptr);
    // This unload meets databases that are already gone and three that were kept; it must accept
    // the former and leave the latter alone.
    UnloadAllLibraries();
    EXPECT_EQ(GetChordDB(), nullptr);
    EXPECT_EQ(GetIdeaDB(), ideas);
    EXPECT_EQ(GetChordVoicingDB(), voicings);
    EXPECT_EQ(GetSongTemplateDB(), songTemplates);

    // A new start after an unload builds everything again.
    startup = {};
    // This load runs with the three kept libraries still in memory. The pointers saved above are
    // not used after it, so nothing here promises that they outlive a reload.
    Load();
    EXPECT_NE(GetChordDB(), nullptr);
    EXPECT_EQ(CountGeneratorList(), 17);
}

TEST_F(LibraryLoader, ABrokenTemplateFileIsReportedWhileTheOthersLoad)
{
    const std::string tracks = dataFolder + "/TrackTemplates";
    const std::string songs = dataFolder + "/Templates";
    fs::create_directories(tracks);
    fs::create_directories(songs);
    fs::copy_file(std::string(VQ_BUNDLED_DATA_DIR) + "/TrackTemplates/Tracks.vqTRAK",
                  tracks + "/Tracks.vqTRAK");
    fs::copy_file(std::string(VQ_BUNDLED_DATA_DIR) + "/Templates/Pop.vqCOMP", songs + "/Pop.vqCOMP");
    const std::string good = ReadTextFile(tracks + "/Tracks.vqTRAK");
    // Drops the last 20 bytes, so the file begins like a good one and breaks off before its end.
    WriteTextFile(tracks + "/Cut.vqTRAK", good.substr(0, good.size() - 20));
    WriteTextFile(songs + "/Cut.vqCOMP", ReadTextFile(songs + "/Pop.vqCOMP").substr(0, 100));
    Load();

    const std::string log = startup.StableLog(dataFolder);
    // The five templates all come from the intact file; the cut one adds none and is counted in
    // the warning. The recorder puts a warning on its own line after the "OK" line, and the final
    // line break belongs to the start of the next step.
    EXPECT_NE(
        log.find("Loading track templates from '<data>/TrackTemplates' ... OK, 5 track templates loaded\n"
                 "Warning: 1 files could not be read\n"),
        std::string::npos)
        << log;
    // Song templates are listed whole or marked: the broken one is there, and never used.
    EXPECT_NE(log.find("OK, 2 templates loaded\n"), std::string::npos) << log;
    ASSERT_NE(GetSongTemplateDB(), nullptr);
    // One comparison covers both records: Pop must be readable, and a record of any other name,
    // here the cut file's, must not be.
    for (const DatabaseRecord* record : GetSongTemplateDB()->Records())
        EXPECT_EQ(SongTemplateDB::IsReadable(record), record->name == "Pop") << record->name.String();
}

// Two files go in, one new and one with a built-in set's name in lower case, to show that the
// first is added and the second replaces.
TEST_F(LibraryLoader, TheRuleSetsLoadFromTheirFolderBesideTheBuiltInOnes)
{
    const std::string folder = dataFolder + "/ProgressionRules";
    fs::create_directories(folder);
    WriteTextFile(folder + "/Blues.vqCPRL", "this=\"start\"; next=\"I7\"; nextw=100; \r\n");
    WriteTextFile(folder + "/default minor scale rules.vqCPRL",
                  "this=\"start\"; next=\"Im\"; nextw=100; \r\n");
    Load();
    ChordProgressionRuleDB* rules = GetChordProgressionRuleDB();
    ASSERT_NE(rules, nullptr);
    // 13 built-in sets plus Blues make 14. A result of 15 would mean that the lower-case file name
    // was not matched to the built-in set and both were kept.
    EXPECT_EQ(rules->CountRecords(), 14) << "13 built in, one replaced by its file, and Blues";
    EXPECT_NE(startup.summary.find("1 instruments, 14 rules,\n"), std::string::npos) << startup.summary;
    // Both lookups write into this string, so each result is copied into a std::string before the
    // next call can overwrite it.
    PString found;
    EXPECT_EQ(std::string(ChordProgressionRuleDB::FindRuleSetForScale(found, PString("minor")).View()),
              "Aeolian Minor Scale Rules v1")
        << "the default set by its exact name only; else the first name with the mode";
    // The scale name is given in lower case and still finds "Blues", so the search by name ignores
    // case.
    EXPECT_EQ(std::string(ChordProgressionRuleDB::FindRuleSetForScale(found, PString("blues")).View()),
              "Blues");

    // The unload writes the built-in sets the folder lacked, so from the next start their files stand in.
    UnloadAllLibraries();
    EXPECT_TRUE(fs::exists(folder + "/Pop Major Scale Rules.vqCPRL"));
    // Where file names are case-sensitive, the absence of this spelling shows that the lower-case
    // file already counted as the set's own and no second copy was written.
    EXPECT_FALSE(fs::exists(folder + "/Default Minor Scale Rules.vqCPRL"));
}

using Points = std::vector<std::tuple<int32_t, float, float>>;

// Turns the points into tuples so that whole curves compare with == and print on failure. The
// comparison of floats is exact, and a point's shape is not part of it.
Points PointsOf(const MIDICCCurve& curve)
{
    Points points;
    for (const MIDICCPoint& point : curve.Points())
        points.emplace_back(point.tick, point.value, point.tension);
    return points;
}

// Writes presets into the curve-preset folder as the library itself stores them.
void StorePresets(const std::string& folder,
                  std::initializer_list<std::pair<const char*, const char*>> presets)
{
    // The database is local, so it is closed when the function returns, before the test's own load
    // opens the same folder.
    MIDICCCurvePresetDB store(folder.c_str());
    for (const auto& [group, name] : presets)
    {
        auto* preset = new MIDICCCurvePreset;
        preset->curve.SetController(1);
        preset->curve.AddPoint(0, 0.25f);
        store.AddPreset(preset, group, name);
    }
}

// The deciding question is whether a record named "Bend up" with a preset behind it exists in any
// group. If so, the loader adds nothing, even when the other two are missing; if not, it makes all
// three.
TEST_F(LibraryLoader, ThePitchBendPresetsAreRebuiltOnlyWithoutAReadableBendUp)
{
    const std::string folder = dataFolder + "/CCEnvelopePresets";
    struct Case
    {
        const char* label;
        std::function<void()> prepare;
        bool rebuilt;
        int32_t count;
    };
    // In the last case the stored "Bend up+reset" is replaced, not doubled: the "Bend up" record
    // without a preset and the three rebuilt ones make 4. In the second case the user's single
    // preset is enough, so the count stays 1.
    const Case cases[] = {
        {"no library", [] {}, true, 3},
        {"a Bend up of its own, in any group, the others missing",
         [&] {
             StorePresets(folder, {{"My Bends", "Bend up"}});
         },
         false, 1},
        {"a Bend up without a preset behind it",
         [&]
         {
             StorePresets(folder, {{"Pitch Bend", "Bend up+reset"}});
             WriteTextFile(folder + "/Bend up.vqCC", "name=\"Bend up\"; \r\n");
         },
         true, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        fs::remove_all(dataFolder);
        fs::create_directories(folder);
        // Runs after the folder has been emptied and made again, and before the load, so the
        // loader meets exactly the files of this case.
        c.prepare();
        startup = {};
        Load();
        MIDICCCurvePresetDB* presets = GetMIDICCCurvePresetDB();
        ASSERT_NE(presets, nullptr);
        EXPECT_EQ(presets->CountRecords(), c.count);
        EXPECT_NE(startup.log.find(std::to_string(c.count) + " envelope presets loaded"), std::string::npos);
        // The record may be missing, as in the case without a rebuild; PresetOf then has to give
        // null, which the checks below rely on.
        const MIDICCCurvePreset* reset =
            MIDICCCurvePresetDB::PresetOf(presets->FindRecord("Bend up+reset", "Pitch Bend"));
        const MIDICCCurvePreset* release =
            MIDICCCurvePresetDB::PresetOf(presets->FindRecord("Bend up+release", "Pitch Bend"));
        if (!c.rebuilt)
        {
            EXPECT_EQ(reset, nullptr);
            EXPECT_EQ(release, nullptr);
            // A group is stored as a subfolder of its name, so a missing folder shows that no
            // pitch-bend preset was written either.
            EXPECT_FALSE(fs::exists(folder + "/Pitch Bend"));
            UnloadAllLibraries();
            continue;
        }
        const MIDICCCurvePreset* up =
            MIDICCCurvePresetDB::PresetOf(presets->FindRecord("Bend up", "Pitch Bend"));
        ASSERT_NE(up, nullptr);
        ASSERT_NE(reset, nullptr);
        ASSERT_NE(release, nullptr);
        EXPECT_EQ(PointsOf(up->curve), (Points{{0, 0.5f, 2.5f}, {64, 0.625f, 0.4f}, {253, 1.0f, 1.0f}}));
        // The same rise as "Bend up", then back to 0.5 two ticks after the top, at 255. In the
        // last case this also shows the replacement, since the preset stored beforehand had a
        // single point of 0.25.
        EXPECT_EQ(PointsOf(reset->curve),
                  (Points{{0, 0.5f, 2.5f}, {64, 0.625f, 0.4f}, {253, 1.0f, 1.0f}, {255, 0.5f, 1.0f}}));
        // Here the top is reached at 256, not 253, and the way down mirrors the way up: 0.625
        // comes 64 ticks after the start and again at 448, which is 512 - 64, before the curve
        // ends on 0.5 at 511.
        EXPECT_EQ(PointsOf(release->curve), (Points{{0, 0.5f, 2.5f},
                                                    {64, 0.625f, 0.4f},
                                                    {256, 1.0f, 2.5f},
                                                    {448, 0.625f, 0.4f},
                                                    {511, 0.5f, 1.0f}}));
        for (const MIDICCCurvePreset* preset : {up, reset, release})
        {
            EXPECT_EQ(preset->curve.Controller(), midicc::kPitchBend);
            EXPECT_EQ(preset->curve.Channel(), 16);
            EXPECT_EQ(preset->rangeLow, -1.0f);
            EXPECT_EQ(preset->rangeHigh, 1.0f);
        }
        // With the loader's databases gone, the check below can find the preset only by reading it
        // back from disk.
        UnloadAllLibraries();
        // Written to the library, so that the next start finds them.
        MIDICCCurvePresetDB reread(folder.c_str());
        EXPECT_NE(MIDICCCurvePresetDB::PresetOf(reread.FindRecord("Bend up+release", "Pitch Bend")), nullptr);
    }
}

} // namespace
