// Hostile MIDI files through the import page: a clear error or a whole import, never a crash or a hang. Each
// file is imported in a process of its own that the test waits for a bounded time.
#include "fileio/MIDIDropContext.h"
#include "fileio/MIDINoteRecorder.h"
#include "fileio/MIDITrackImport.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/fileio/MIDIEventBuilder.h"
#include "tests/fileio/SMFTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace midi_hostile_import_test
{

namespace
{
using Bytes = std::vector<uint8_t>;

// Far beyond what any of these files needs on a loaded machine under the sanitizers.
constexpr auto kTimeLimit = std::chrono::seconds(240);

// What the page made of a file: its text (empty on success) and the notes of the composition.
struct PageImport
{
    std::string result;
    size_t notes = 0;
    int tracks = 0;
};

PageImport ImportThroughThePage(const Bytes& file)
{
    PageImport out;
    MidiImportContext context;
    PString result, warnings;
    context.LoadMIDIBytes(result, file.data(), file.size(), "/music/hostile.mid", warnings);
    out.result = result.String();
    if (!out.result.empty()) return out;
    context.data.Finish();
    context.RunScaleAndChordDetection();
    Song* made = nullptr;
    context.ConvertToComposition(false, &made);
    std::unique_ptr<Song> song(made);
    if (song == nullptr) return out;
    out.tracks = song->GetTrackCount();
    for (int t = 0; t < song->GetTrackCount(); ++t)
        for (PhraseInstance* phrase : song->GetTrack(t)->phrases)
            out.notes += static_cast<size_t>(phrase->definition.notes.CountEvents());
    return out;
}

// Names, in a process a case started, which of that case's bounded checks the process runs.
constexpr const char* kChildCheck = "VQ_HOSTILE_IMPORT_CHECK";
// How such a process ends when its check passed; a process that never came to its check ends otherwise.
constexpr int kCheckPassed = 42;

// Runs check in a process of its own: true when it ended by itself within the limit and passed.
// peakKilobytes, when given, receives that process's peak resident memory. The process is this program
// started again for the running case alone, which comes to the same check and runs only that one: a fork of
// this process running an import could wait forever on a lock (the allocator's, under a checker) another
// thread held at the fork.
bool InBoundedChild(const std::function<bool()>& check, std::string& why, long* peakKilobytes = nullptr)
{
    // A case's checks are counted alike in the case's process and in each it starts.
    static std::string countedCase;
    static int counted = 0;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    if (name != countedCase)
    {
        countedCase = name;
        counted = 0;
    }
    const int index = counted++;
    if (const char* wanted = std::getenv(kChildCheck))
    {
        if (std::atoi(wanted) != index) return true; // another process's check
        const bool passed = check();
        std::fflush(nullptr);
        ::_exit(passed ? kCheckPassed : 1);
    }

    ScratchFolder scratch;
    if (!scratch.Ok())
    {
        why = "no scratch folder";
        return false;
    }
    const std::string output = scratch / "output.txt";
    std::vector<std::string> args{"/proc/self/exe", "--gtest_filter=" + name};
    std::vector<std::string> variables{std::string(kChildCheck) + "=" + std::to_string(index)};
    for (char** variable = environ; *variable != nullptr; ++variable)
        variables.emplace_back(*variable);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
    {
        why = "the check's process did not start";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    int status = 0;
    for (;;)
    {
        struct rusage usage = {};
        const pid_t done = ::wait4(child, &status, WNOHANG, &usage);
        if (done == child)
        {
            if (peakKilobytes != nullptr) *peakKilobytes = usage.ru_maxrss;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline)
        {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            why = "still importing after the time limit";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFSIGNALED(status))
    {
        why = "ended by signal " + std::to_string(WTERMSIG(status));
        return false;
    }
    if (WEXITSTATUS(status) == kCheckPassed) return true;
    why = WEXITSTATUS(status) == 0 ? "the check's process never came to the check:\n" + ReadTextFile(output)
                                   : "the import's check failed:\n" + ReadTextFile(output);
    return false;
}

Bytes Note(uint32_t delta, int channel, int key, int length, int velocity = 100)
{
    Bytes out;
    // Deltas below 128 only: one byte each.
    out.push_back(static_cast<uint8_t>(delta));
    out.insert(out.end(), {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key),
                           static_cast<uint8_t>(velocity)});
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0});
    return out;
}

TEST(MIDIHostileImport, TwentyThousandTracksImportWhole)
{
    constexpr int kTracks = 20'000;
    std::vector<Bytes> tracks;
    for (int i = 0; i < kTracks; ++i)
        tracks.push_back(Note(static_cast<uint32_t>(i % 100), i % 16 == 9 ? 0 : i % 16, 36 + i % 60, 90));
    Bytes file = SMFImage(1, 96, tracks);
    // SMFImage writes the count in one byte: the header gets the full count.
    file[10] = static_cast<uint8_t>(kTracks >> 8);
    file[11] = static_cast<uint8_t>(kTracks & 0xFF);
    std::string why;
    EXPECT_TRUE(InBoundedChild(
        [&]
        {
            const PageImport import = ImportThroughThePage(file);
            EXPECT_EQ(import.result, "");
            EXPECT_EQ(import.notes, static_cast<size_t>(kTracks));
            return !::testing::Test::HasFailure();
        },
        why))
        << why;
}

TEST(MIDIHostileImport, TenThousandNoteChordOnOneTickImportsWhole)
{
    constexpr int kNotes = 10'000;
    Bytes events;
    for (int i = 0; i < kNotes; ++i)
        events.insert(events.end(), {0x00, static_cast<uint8_t>(0x90 | (i % 8)),
                                     static_cast<uint8_t>(i % 128), static_cast<uint8_t>(1 + i % 127)});
    for (int i = 0; i < kNotes; ++i)
        events.insert(events.end(), {static_cast<uint8_t>(i == 0 ? 96 : 0),
                                     static_cast<uint8_t>(0x80 | (i % 8)), static_cast<uint8_t>(i % 128), 0});
    const Bytes file = SMFImage(0, 96, {events});
    std::string why;
    EXPECT_TRUE(InBoundedChild(
        [&]
        {
            const PageImport import = ImportThroughThePage(file);
            EXPECT_EQ(import.result, "");
            EXPECT_EQ(import.notes, static_cast<size_t>(kNotes));
            return !::testing::Test::HasFailure();
        },
        why))
        << why;
}

// A chunk length of 1 GB in a file of a few bytes, in the header or a track, and a file cut inside each of
// its chunks: each is refused with the reader's text, never read past its end.
TEST(MIDIHostileImport, DeclaredLengthsPastTheEndAndCutsInEveryChunkAreRefused)
{
    const Bytes whole = SMFImage(1, 96, {Note(0, 0, 60, 96), Note(0, 1, 48, 96), Note(10, 9, 36, 20)});
    std::vector<std::pair<std::string, Bytes>> cases;
    Bytes header = whole;
    header[4] = 0x40; // MThd length 0x40000006
    cases.emplace_back("header of 1 GB", header);
    Bytes track = whole;
    track[14 + 4] = 0x40; // the first MTrk's length
    cases.emplace_back("track of 1 GB", track);
    // Chunk starts: the header at 0, then each track after the 8 bytes of tag and length and its events.
    std::vector<size_t> starts{0};
    for (size_t at = 14; at + 8 <= whole.size();)
    {
        starts.push_back(at);
        const size_t length = static_cast<size_t>(whole[at + 4]) << 24 |
                              static_cast<size_t>(whole[at + 5]) << 16 |
                              static_cast<size_t>(whole[at + 6]) << 8 | whole[at + 7];
        at += 8 + length;
    }
    ASSERT_EQ(starts.size(), 4u);
    for (size_t c = 0; c < starts.size(); ++c)
    {
        const size_t end = c + 1 < starts.size() ? starts[c + 1] : whole.size();
        for (size_t at : {starts[c] + 2, starts[c] + 6, (starts[c] + 8 + end) / 2, end - 1})
            if (at > starts[c] && at < end)
                cases.emplace_back("cut at " + std::to_string(at) + " in chunk " + std::to_string(c),
                                   Bytes(whole.begin(), whole.begin() + static_cast<long>(at)));
    }
    for (const auto& [name, bytes] : cases)
    {
        std::string why;
        EXPECT_TRUE(InBoundedChild(
            [&, &name = name, &bytes = bytes]
            {
                const PageImport import = ImportThroughThePage(bytes);
                EXPECT_NE(import.result, "") << name << ": a damaged file is refused with a text";
                return !::testing::Test::HasFailure();
            },
            why))
            << name << ": " << why;
    }
}
// How many parts, lines and slots a song's structure holds, and where its last slot ends.
struct StructureSize
{
    int64_t fragments = 0;
    int64_t end = 0;
};

StructureSize SizeOf(Song& song)
{
    song.UpdateStructure();
    StructureSize size;
    const SongFragment* root = song.rootFragment;
    for (int p = 0; p < root->CountChildren(); ++p)
    {
        const SongFragment* part = root->children->ItemAt(p);
        ++size.fragments;
        for (int l = 0; l < part->CountChildren(); ++l)
        {
            const SongFragment* line = part->children->ItemAt(l);
            ++size.fragments;
            for (int s = 0; s < line->CountChildren(); ++s)
            {
                const SongFragment* slot = line->children->ItemAt(s);
                ++size.fragments;
                size.end = std::max(size.end, int64_t{slot->start} + slot->length);
            }
        }
    }
    return size;
}

// A valid file of a few dozen bytes: a bar of 4/4 with a note, then after the longest gap a delta time holds
// a change to 3/4 and a note. The structure once went on up to the change, a line per four bars.
Bytes LateSignatureFile(int division)
{
    midi_event_builder::TrackBytes track;
    track.Meta(0, 0x58, {4, 2, 24, 8});
    track.Note(0, static_cast<uint32_t>(division), 60);
    track.Meta(0x0FFFFFFF, 0x58, {3, 2, 24, 8});
    track.Note(0x0FFFFFFF, static_cast<uint32_t>(division), 62);
    Bytes events = track.Build();
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    return SMFImage(0, division, {events});
}

// The structure ends at the import's limit, as its notes do: a 4/4 line of four bars is 4096 ticks, so the
// limit holds some 500 lines, a slot each, in parts of four.
constexpr int64_t kMostFragments = 3 * kMaxImportTicks / 4096;
// Far above what these imports take (a few dozen megabytes, more under the sanitizers), far below the
// gigabytes the structure once took.
constexpr long kMostKilobytes = 1024 * 1024;

void ExpectStructureWithinTheLimit(Song* song, const std::string& what)
{
    ASSERT_NE(song, nullptr) << what;
    const StructureSize size = SizeOf(*song);
    EXPECT_LE(size.fragments, kMostFragments) << what;
    EXPECT_LE(size.end, kMaxImportTicks) << what;
}

// Through the import page's conversion and as a file dropped on a lane (plain and analysed, as every view
// that takes a dropped file reads it), at the divisions where the gap is longest in model ticks: the
// structure stops at the limit, memory stays small and the user is told what was left out.
TEST(MIDIHostileImport, ASignatureChangeAfterALongGapEndsAtTheImportsLimit)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vq-late-signature-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const int division : {480, 96, 24})
    {
        SCOPED_TRACE("division " + std::to_string(division));
        const Bytes file = LateSignatureFile(division);
        const std::string path = (folder / ("late" + std::to_string(division) + ".mid")).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        std::string why;
        long peak = 0;
        EXPECT_TRUE(InBoundedChild(
            [&]
            {
                MidiImportContext page;
                PString result, warnings;
                page.LoadMIDIBytes(result, file.data(), file.size(), path.c_str(), warnings);
                EXPECT_EQ(result.View(), "");
                EXPECT_NE(page.lengthNotice.View().find("longer than 2000 bars"), std::string_view::npos)
                    << page.lengthNotice.View();
                page.data.Finish();
                page.RunScaleAndChordDetection();
                Song* converted = nullptr;
                page.ConvertToComposition(false, &converted);
                const std::unique_ptr<Song> song(converted);
                ExpectStructureWithinTheLimit(song.get(), "the page's conversion");

                std::string shown;
                MIDIDropContext drop([&](const PString& text, uint32_t) { shown += text.String(); });
                ExpectStructureWithinTheLimit(drop.LoadSong(path.c_str(), false), "dropped");
                ExpectStructureWithinTheLimit(drop.LoadSong(path.c_str(), true), "dropped, analysed");
                EXPECT_NE(shown.find("longer than 2000 bars"), std::string::npos) << shown;
                return !::testing::Test::HasFailure();
            },
            why, &peak))
            << why;
        EXPECT_LT(peak, kMostKilobytes);
    }
    std::filesystem::remove_all(folder);
}
} // namespace
} // namespace midi_hostile_import_test
