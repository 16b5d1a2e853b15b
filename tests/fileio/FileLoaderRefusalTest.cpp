// Every file loader of the file layer pointed at what is not a file it can read: a named pipe, a folder, a
// link to an endless device, a link that loops. Each refuses at once (a pipe is never waited on) and says
// which path and why; a large file of another kind is refused after its first bytes.
#include "fileio/AudioFile.h"
#include "fileio/MIDIFileImport.h"
#include "fileio/MIDITrackImport.h"
#include "fileio/MusicXMLHarmony.h"
#include "fileio/SMFReader.h"
#include "framework/PBuffer.h"
#include "theory/ChordProgression.h"

#include "tests/support/HostileFiles.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace file_loader_refusal_test
{

// A hang fails within this instead of holding the suite.
constexpr std::chrono::seconds kLimit{5};

void ExpectNames(const std::string& message, const HostileFiles::Target& target)
{
    EXPECT_NE(message.find(target.path), std::string::npos) << message;
    EXPECT_NE(message.find(target.fault), std::string::npos) << message;
}

TEST(FileLoaderRefusal, EveryLoaderRefusesWhatIsNoFileAtOnceAndSaysWhy)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    HostileFiles files(scratch.Path());
    ASSERT_TRUE(files.Ok());
    const std::vector<HostileFiles::Target> targets = files.AllTargets(".mid");
    ASSERT_EQ(targets.size(), 6u) << "the machine has /dev/zero";
    for (const HostileFiles::Target& target : targets)
    {
        SCOPED_TRACE(target.name);
        const char* path = target.path.c_str();

        EXPECT_EQ(std::string(FileReadErrorText(CheckFileToRead(path))), target.fault);

        int32_t read = 0;
        EXPECT_TRUE(files.FinishesWithin(
            [&]
            {
                PBuffer buffer;
                read = buffer.ReadFile(path);
            },
            kLimit));
        EXPECT_EQ(std::string(FileReadErrorText(read)), target.fault);

        bool harmony = true;
        std::string harmonyError;
        ChordProgression progression;
        EXPECT_TRUE(files.FinishesWithin(
            [&] { harmony = ReadMusicXMLHarmony(path, &progression, &harmonyError); }, kLimit));
        EXPECT_FALSE(harmony);
        EXPECT_TRUE(progression.chords.IsEmpty());
        ExpectNames(harmonyError, target);

        MIDIFileImport import;
        EXPECT_TRUE(files.FinishesWithin([&] { import.Load(path); }, kLimit));
        EXPECT_FALSE(import.IsValid());
        ExpectNames(std::string(import.errors.View()), target);

        MidiImportContext context;
        PString result, warnings;
        EXPECT_TRUE(files.FinishesWithin([&] { context.LoadMIDIFile(result, path, warnings); }, kLimit));
        EXPECT_EQ(result.View(), "The requested MIDI file could not be opened.");
        ExpectNames(std::string(context.errorText.View()), target);

        // The audio clip has one text for every file it cannot open; what matters here is that it returns.
        int32_t status = 0;
        EXPECT_TRUE(files.FinishesWithin([&] { status = AudioFile(path, 44100).Status(); }, kLimit));
        EXPECT_EQ(status, audio_status::kFileMissing);
    }
}

// A file of another kind is known by its head: the MIDI reader is given its first twelve bytes, not the
// whole file, and one larger than any MIDI file is refused by its size alone. The files are sparse, so their
// sizes cost no disk.
TEST(FileLoaderRefusal, AFileOfAnotherKindIsRefusedByItsHead)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const auto sparse = [&](const char* name, off_t size)
    {
        const std::string path = scratch / name;
        std::ofstream(path, std::ios::binary) << "PK\x03\x04 not a MIDI file";
        EXPECT_EQ(::truncate(path.c_str(), size), 0);
        return path;
    };
    const std::string big = sparse("big.mid", kMaxSMFFileSize - 1);
    const std::string huge = sparse("huge.mid", off_t(200) << 20);

    // The readers' own cases: a RIFF-wrapped MIDI file gets to the reader, which says what it is; a header
    // longer than the file and a WAV file are refused by their heads.
    const std::string riff = scratch / "wrapped.mid";
    std::ofstream(riff, std::ios::binary) << std::string("RIFF\x20\0\0\0RMIDdata\x10\0\0\0MThd", 24);
    const std::string wav = scratch / "sound.mid";
    std::ofstream(wav, std::ios::binary) << std::string("RIFF\x20\0\0\0WAVEfmt \x10\0\0\0", 20);
    const std::string longHeader = scratch / "long.mid";
    std::ofstream(longHeader, std::ios::binary) << std::string("MThd\0\0\x01\0\0\0\0\x01\0\x60", 14);
    const struct
    {
        std::string path;
        int32_t read;
    } kCases[] = {{big, file_read::kWrongKind},
                  {huge, file_read::kTooLarge},
                  {wav, file_read::kWrongKind},
                  {longHeader, file_read::kWrongKind},
                  {riff, 0}};
    for (const auto& c : kCases)
    {
        std::vector<uint8_t> bytes{1};
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ReadSMFFile(c.path.c_str(), bytes), c.read) << c.path;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.path;
        EXPECT_EQ(bytes.empty(), c.read != 0) << c.path;
    }

    MIDIFileImport import(big.c_str());
    EXPECT_FALSE(import.IsValid());
    EXPECT_NE(std::string(import.errors.View()).find(big + "\" is not a file of this kind"),
              std::string::npos)
        << import.errors.String();
    MIDIFileImport wrapped(riff.c_str());
    EXPECT_NE(std::string(wrapped.errors.View()).find("RIFF-wrapped"), std::string::npos)
        << wrapped.errors.String();
}

} // namespace file_loader_refusal_test
