/*
 * Checks SMFWriter byte by byte against a memory buffer, then checks writer and reader against an
 * independent MIDI implementation, python3-mido. The byte tests connect an SMFMemoryOutput to the
 * hooks, write through them and compare out.bytes, with OnError collecting the complaints. The
 * mido tests pass a file in a scratch folder between the two programs: one prints what mido reads
 * from our bytes, the other records what SMFReader reports for mido's file.
 */
#include "tests/fileio/SMFTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

TEST(SMFWriter, VariableLengthNumbers)
{
    // Each byte holds seven bits, highest group first, and every byte but the last has its top bit
    // set: 128 is 1 × 128 + 0, so 81 00. The neighbours 127/128 and 0x3FFF/0x4000 are where one
    // more byte becomes necessary.
    const std::pair<int32_t, Bytes> cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {0x3FFF, {0xFF, 0x7F}},
        {0x4000, {0x81, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
        {0x10000000, {0xFF, 0xFF, 0xFF, 0x7F}}, // out of range: clamped, reported
        {-5, {0x00}},
    };
    for (const auto& [value, bytes] : cases)
    {
        SMFHooks hooks;
        int errors = 0;
        hooks.OnError = [&](const char*) { ++errors; };
        SMFMemoryOutput out(hooks);
        SMFWriter(hooks).WriteVariableLength(value);
        EXPECT_EQ(out.bytes, bytes) << value;
        // Both directions out of range count as exactly one error, and a value is still written:
        // the nearest limit.
        EXPECT_EQ(errors, value < 0 || value > 0x0FFFFFFF ? 1 : 0) << value;
    }
}

TEST(SMFWriter, TrackChunksPatchTheirLength)
{
    SMFHooks hooks;
    SMFMemoryOutput out(hooks);
    SMFWriter writer(hooks);
    // Without an OnWriteTrack hook the chunk holds just the end-of-track event with a delta of 0,
    // four bytes.
    writer.WriteTrackChunk(0, out);
    EXPECT_EQ(out.bytes, (Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00}));

    out.bytes.clear();
    // Clearing the vector does not move the output's write position, so that is set back
    // separately before the second chunk.
    out.Seek(0);
    std::vector<std::string> errors;
    hooks.OnError = [&](const char* text) { errors.emplace_back(text); };
    hooks.OnWriteTrack = [&](int track)
    {
        const uint8_t note[] = {60, 100};
        writer.WriteChannelEvent(0, 0x90, track, note, 2);
        writer.WriteChannelEvent(96, 0x80, 17, note, 2); // channel 17: its low four bits
        const uint8_t name[] = {'P', 'n', 'o'};
        EXPECT_EQ(writer.WriteMetaEvent(0, 0x03, name, 3), 3);
        // The returned number becomes the delta of the end-of-track event: 24 is the 0x18 before
        // FF 2F 00.
        return 24;
    };
    writer.WriteTrackChunk(2, out);
    // The length 19 is 4 + 4 for the two notes, 7 for the name and 4 for the end of track. Track 2
    // gives status 0x92, and channel 17 gives 17 & 15 = 1, so 0x81.
    EXPECT_EQ(out.bytes,
              (Bytes{'M', 'T', 'r',  'k',  0,    0,    0,   19,  0x00, 0x92, 60,   100,  0x60, 0x81,
                     60,  100, 0x00, 0xFF, 0x03, 0x03, 'P', 'n', 'o',  0x18, 0xFF, 0x2F, 0x00}));
    EXPECT_EQ(errors, (Lines{"error: MIDI channel greater than 16"}));
}

TEST(SMFWriter, WritingWithoutAnOutputIsReported)
{
    SMFHooks hooks;
    std::vector<std::string> errors;
    hooks.OnError = [&](const char* text) { errors.emplace_back(text); };
    SMFWriter writer(hooks);
    EXPECT_EQ(writer.PutByte(0x90), -1);
    EXPECT_EQ(writer.BytesWritten(), 0);

    // From here on a hook exists but refuses each byte, which has its own message. The first entry
    // in errors still stems from PutByte() above, the last from the failing write.
    hooks.Mf_putc = [](int) { return -1; };
    const uint8_t data[] = {1, 2};
    EXPECT_EQ(writer.WriteMetaEvent(0, 0x7F, data, 2), -1);
    EXPECT_EQ(errors.front(), "Mf_putc undefined");
    EXPECT_EQ(errors.back(), "error writing");
}

// --- Files that another program reads and writes: Debian's python3-mido.

bool MidoAvailable()
{
    // Only the exit status counts; the output of the import attempt is thrown away.
    return std::system("/usr/bin/python3 -c 'import mido' > /dev/null 2>&1") == 0;
}

// The script stands between double quotes in a shell command, so it must use single quotes itself
// and avoid double quotes, backticks and dollar signs. Only standard output is returned. The exit
// status is not looked at, so a failing script shows up as missing text.
std::string RunPython(const std::string& script)
{
    std::string output;
    FILE* pipe = ::popen(("/usr/bin/python3 -c \"" + script + "\"").c_str(), "r");
    if (pipe == nullptr) return output;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    ::pclose(pipe);
    return output;
}

// FAIL and GTEST_SKIP return from the function they stand in, so this belongs directly in a test
// body. With CI set in the environment a missing mido fails the test, elsewhere it skips it.
#define REQUIRE_MIDO()                                                                                       \
    if (!MidoAvailable())                                                                                    \
    {                                                                                                        \
        if (std::getenv("CI") != nullptr) FAIL() << "python3-mido is missing";                               \
        GTEST_SKIP() << "python3-mido is missing";                                                           \
    }

TEST(SMFWriter, MidoReadsWhatWeWrite)
{
    REQUIRE_MIDO();
    ScratchFolder folder;
    const std::string path = folder.Path() + "/written.mid";

    SMFHooks hooks;
    SMFMemoryOutput out(hooks);
    SMFWriter writer(hooks);
    hooks.OnWriteTrack = [&](int track)
    {
        if (track == 0)
        {
            // 0x07A120 is 500,000 microseconds per quarter, or 120 BPM.
            const uint8_t tempo[] = {0x07, 0xA1, 0x20};
            // The denominator is stored as a power of two: 2 stands for 4.
            const uint8_t signature[] = {3, 2, 24, 8};
            const uint8_t key[] = {0xFE, 1}; // two flats, minor
            writer.WriteMetaEvent(0, 0x51, tempo, 3);
            writer.WriteMetaEvent(0, 0x58, signature, 4);
            writer.WriteMetaEvent(0, 0x59, key, 2);
            return 0;
        }
        // The bend's low seven bits come first: 0 + 96 × 128 = 12288, and mido counts from the
        // centre 8192, which gives 4096.
        const uint8_t on[] = {64, 90}, off[] = {64, 0}, cc[] = {7, 100}, bend[] = {0, 96};
        writer.WriteChannelEvent(0, 0xB0, 3, cc, 2);
        writer.WriteChannelEvent(0, 0x90, 3, on, 2);
        writer.WriteChannelEvent(0x3FFF, 0x80, 3, off, 2);
        writer.WriteChannelEvent(5, 0xE0, 3, bend, 2);
        return 96;
    };
    writer.WriteHeader(1, 2, 96);
    writer.WriteTrackChunk(0, out);
    writer.WriteTrackChunk(1, out);
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before Python opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.bytes.data()),
               static_cast<std::streamsize>(out.bytes.size()));

    const std::string printed = RunPython("import mido\n"
                                          "f = mido.MidiFile('" +
                                          path +
                                          "')\n"
                                          "print(f.type, f.ticks_per_beat, len(f.tracks))\n"
                                          "for t in f.tracks:\n"
                                          "  for m in t: print(m)\n");
    EXPECT_EQ(printed, "1 96 2\n"
                       "MetaMessage('set_tempo', tempo=500000, time=0)\n"
                       "MetaMessage('time_signature', numerator=3, denominator=4, clocks_per_click=24, "
                       "notated_32nd_notes_per_beat=8, time=0)\n"
                       "MetaMessage('key_signature', key='Gm', time=0)\n"
                       "MetaMessage('end_of_track', time=0)\n"
                       "control_change channel=3 control=7 value=100 time=0\n"
                       "note_on channel=3 note=64 velocity=90 time=0\n"
                       "note_off channel=3 note=64 velocity=0 time=16383\n"
                       "pitchwheel channel=3 pitch=4096 time=5\n"
                       "MetaMessage('end_of_track', time=96)\n");
}

TEST(SMFReader, ReadsWhatMidoWrites)
{
    REQUIRE_MIDO();
    ScratchFolder folder;
    const std::string path = folder.Path() + "/mido.mid";
    // Format 0 with running status (mido writes it for repeated statuses), SysEx and a flat key.
    RunPython("import mido\n"
              "f = mido.MidiFile(type=0, ticks_per_beat=480)\n"
              "t = mido.MidiTrack(); f.tracks.append(t)\n"
              "t.append(mido.MetaMessage('key_signature', key='F'))\n"
              "t.append(mido.Message('sysex', data=[0x7E, 0x7F, 0x09, 0x01]))\n"
              "t.append(mido.Message('note_on', note=60, velocity=80, time=10))\n"
              "t.append(mido.Message('note_on', note=64, velocity=81, time=0))\n"
              "t.append(mido.Message('note_on', note=60, velocity=0, time=480))\n"
              "t.append(mido.Message('note_on', note=64, velocity=0, time=200000))\n"
              "f.save('" +
              path + "')\n");
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    // Running status really is in the file: one 0x90 status for the four note-ons.
    int statuses = 0;
    // The events begin at 22, after 14 bytes of header chunk and 8 bytes of track chunk header. No
    // delta or data byte in this file equals 0x90, so a plain count works.
    for (size_t i = 22; i < bytes.size(); ++i)
        statuses += bytes[i] == 0x90;
    EXPECT_EQ(statuses, 1);

    SMFRecorder r(bytes);
    // Times add up from the deltas: 10, 10 + 0, 10 + 480, 490 + 200000. The flat key arrives as
    // the unsigned byte 255, not -1. The end of track was not in the script; mido adds it when
    // saving.
    EXPECT_EQ(r.Read(), (Lines{"header 0 1 480", "0 track", "0 key 255 0", "0 sysex F0 7E 7F 09 01 F7",
                               "10 on 0 60 80", "10 on 0 64 81", "490 on 0 60 0", "200490 on 0 64 0",
                               "200490 eot", "200490 end track"}));
    EXPECT_TRUE(r.errors.empty());
}

} // namespace
