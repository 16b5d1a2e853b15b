// What stands in a library folder where a library file should be, for every kind of library: a folder of a
// library file's name, a link to /dev/zero, a link that loops and named pipes each give the library's report
// a line that names the path and the fault, where a folder and the links used to be passed over in silence,
// and none of them holds the load up.
#include "framework/PBuffer.h"
#include "generate/generators/PhraseDB.h"
#include "library/ArticulationDB.h"
#include "library/DrumMapDB.h"
#include "model/curves/MIDICCCurvePreset.h"
#include "model/phrase/RhythmDB.h"
#include "model/song/TrackTemplateDB.h"
#include "theory/ChordDB.h"
#include "theory/ChordProgressionDB.h"
#include "theory/ChordVoicingDB.h"
#include "theory/ScaleDB.h"

#include "tests/support/HostileFiles.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace library_hostile_entries_test
{

struct Kind
{
    const char* name;
    const char* extension;
    int32_t flags;
    std::function<std::unique_ptr<Database2>()> make;
};

std::vector<Kind> Kinds()
{
    return {
        {"chords", ".vqCHRD", load_flag::kNoFolderGroup, [] { return std::make_unique<ChordDB>(); }},
        {"scales", ".vqSCAL", load_flag::kNoFolderGroup, [] { return std::make_unique<ScaleDB>(); }},
        {"progressions", ".vqCHPR", 0, [] { return std::make_unique<ChordProgressionDB>(); }},
        {"voicings", ".vqVOIC", ChordVoicingDB::kLoadFlags,
         [] { return std::make_unique<ChordVoicingDB>(); }},
        {"articulations", ".vqCTRL", ArticulationDB::kLoadFlags,
         [] { return std::make_unique<ArticulationDB>(); }},
        {"drum maps", ".vqDRUM", DrumMapDB::kLoadFlags, [] { return std::make_unique<DrumMapDB>(); }},
        {"phrases", ".vqPHRS", load_flag::kBinary, [] { return std::make_unique<PhraseDB>(); }},
        {"rhythms", ".vqRHYT", load_flag::kBinary, [] { return std::make_unique<RhythmDB>(); }},
        {"controller presets", ".vqCC", MIDICCCurvePresetDB::kLoadFlags,
         [] { return std::make_unique<MIDICCCurvePresetDB>(); }},
        {"track templates", ".vqTRAK", load_flag::kBinary,
         [] { return std::make_unique<TrackTemplateDB>(nullptr); }},
    };
}

TEST(LibraryHostileEntries, EveryKindReportsWhatIsNoLibraryFile)
{
    for (const Kind& kind : Kinds())
    {
        SCOPED_TRACE(kind.name);
        ScratchFolder scratch;
        ASSERT_TRUE(scratch.Ok());
        const std::string folder = scratch / "library";
        std::filesystem::create_directory(folder);
        HostileFiles files(folder);
        ASSERT_TRUE(files.Ok());
        const std::vector<HostileFiles::Target> targets = files.AllTargets(kind.extension);
        // The pipes were made without the extension: they stand under it too (the same pipes, so that the
        // watchdog can still let a blocked reader go).
        for (const char* pipe : {"silent-pipe", "unopened-pipe"})
            std::filesystem::create_hard_link(folder + "/" + pipe, folder + "/" + pipe + kind.extension);

        std::unique_ptr<Database2> database = kind.make();
        const std::string mask = std::string("*") + kind.extension;
        EXPECT_TRUE(files.FinishesWithin([&]
                                         { database->LoadFolder(folder.c_str(), mask.c_str(), kind.flags); },
                                         std::chrono::seconds(5)));
        const std::vector<Database2::LoadProblem> problems = database->LoadProblems();
        for (const HostileFiles::Target& target : targets)
        {
            if (target.path == "/dev/zero") continue;
            std::string path = target.path;
            if (!path.ends_with(kind.extension)) path += kind.extension;
            SCOPED_TRACE(path);
            int lines = 0;
            for (const Database2::LoadProblem& problem : problems)
                if (problem.file.View() == path)
                {
                    ++lines;
                    const std::string reason(problem.reason.View());
                    // A folder says it is one; the others say what a reader found.
                    const std::string fault =
                        std::string(target.name) == "a folder" ? "is a folder" : target.fault;
                    EXPECT_NE(reason.find(fault), std::string::npos) << reason;
                }
            EXPECT_EQ(lines, 1);
        }
    }
}

} // namespace library_hostile_entries_test
