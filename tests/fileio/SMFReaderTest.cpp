/*
 * Feeds hand-written MIDI bytes to the reader and checks the calls it makes, in order and with
 * their times. SMFImage wraps lists of track events in a header and track chunks, and SMFRecorder
 * turns each hook call into a line of text, with errors kept in a separate list. A test may change
 * the recorder's input bytes or hooks, but must do so before Read(), which runs the reader and
 * returns the lines. The cases go from well-formed tracks through odd chunks and damaged events to
 * truncated files and a reader with no input.
 */
#include "tests/fileio/SMFTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Lines = std::vector<std::string>;

// Times in the lines are absolute ticks summed from the deltas: 0x10 gives 16, then the two-byte
// delta 81 00 adds 1 * 128 + 0 and gives 144.
TEST(SMFReader, DeliversEveryKindOfEventWithItsTime)
{
    SMFRecorder r(SMFImage(1, 96, {{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,       // tempo 500000
                                    0x00, 0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08, // 6/8
                                    0x00, 0xFF, 0x59, 0x02, 0xFF, 0x00,             // F major: one flat
                                    0x00, 0xFF, 0x03, 0x04, 'B',  'a',  's',  's',  // track name
                                    0x00, 0xC2, 0x21,                               // program
                                    0x10, 0x92, 0x3C, 0x00,                         // note-on velocity 0
                                    0x81, 0x00, 0x82, 0x3C, 0x40,                   // 128 ticks later
                                    0x00, 0xE2, 0x00, 0x40, 0x00, 0xD2, 0x55, 0x00, 0xA2, 0x3C,
                                    0x11, 0x00, 0xB2, 0x07, 0x64, 0x00, 0xFF, 0x2F, 0x00}}));
    // Values arrive as they stand in the file. A note-on of velocity 0 stays an "on", the key's
    // 0xFF is 255 rather than -1, 6/8 keeps its denominator as the power 3, and a bend is two
    // separate data bytes. The end-of-track event and the end of the chunk are reported
    // separately.
    EXPECT_EQ(r.Read(),
              (Lines{"header 1 1 96", "0 track", "0 tempo 500000", "0 signature 6 3 24 8", "0 key 255 0",
                     "0 text 3 Bass", "0 program 2 33", "16 on 2 60 0", "144 off 2 60 64", "144 bend 2 0 64",
                     "144 pressure 2 85", "144 poly 2 60 17", "144 cc 2 7 100", "144 eot", "144 end track"}));
    EXPECT_TRUE(r.errors.empty());
}

TEST(SMFReader, RunningStatusContinuesAcrossMetaEvents)
{
    // The last event has no status byte: after its delta, 3E 40 is read with the 0x90 from before
    // the text event. That text has length 0, hence the trailing space in the expected line.
    SMFRecorder r(SMFImage(0, 96, {{0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x01, 0x00, 0x00, 0x3E, 0x40}}));
    EXPECT_EQ(r.Read(), (Lines{"header 0 1 96", "0 track", "0 on 0 60 64", "0 text 1 ", "0 on 0 62 64",
                               "0 end track"}));
}

TEST(SMFReader, SystemExclusiveAndOtherMetaEvents)
{
    // Type 0x85 lies above 0x7F and is still read as a meta event, number 133 with no data. The
    // sequence number's two bytes are high byte first, so 00 07 is 7.
    SMFRecorder r(SMFImage(0, 96, {{0x00, 0xF0, 0x03, 0x7E, 0x09, 0xF7, // F0 message: F0 plus its data
                                    0x00, 0xF7, 0x02, 0x43, 0x12,       // escape packet: the data only
                                    0x00, 0xFF, 0x20, 0x01, 0x05,       // channel prefix: consumed silently
                                    0x00, 0xFF, 0x60, 0x01, 0x01, 0x00, 0xFF, 0x85, 0x00, 0x00, 0xFF,
                                    0x7F, 0x02, 0x00, 0x41, 0x00, 0xFF, 0x00, 0x02, 0x00, 0x07}}));
    EXPECT_EQ(r.Read(),
              (Lines{"header 0 1 96", "0 track", "0 sysex F0 7E 09 F7", "0 packet 43 12", "0 meta 96 01",
                     "0 meta 133", "0 specific 00 41", "0 sequence 7", "0 end track"}));
}

TEST(SMFReader, ChunksAndHeadersOutsideTheRules)
{
    // A chunk of another type is skipped by its length; the track after it is read.
    std::vector<uint8_t> image = SMFImage(1, 96, {{0x00, 0x90, 0x3C, 0x40}});
    const std::vector<uint8_t> tail = {'X', 'Y', 'Z', 'W', 0, 0, 0, 2,    0xAA, 0xBB, 'M',
                                       'T', 'r', 'k', 0,   0, 0, 4, 0x00, 0x90, 0x3E, 0x40};
    // The header still announces one track, yet the appended one is read too.
    image.insert(image.end(), tail.begin(), tail.end());
    SMFRecorder other(image);
    EXPECT_EQ(other.Read(), (Lines{"header 1 1 96", "0 track", "0 on 0 60 64", "0 end track", "0 track",
                                   "0 on 0 62 64", "0 end track"}));
    EXPECT_TRUE(other.errors.empty());

    // A header of length 8 has its two extra bytes skipped.
    SMFRecorder longHeader({'M',  'T',  'h', 'd', 0,   0,   0, 8, 0, 0, 0,    1,    0,    96,
                            0xAA, 0xBB, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0x80, 0x3C, 0x00});
    EXPECT_EQ(longHeader.Read(), (Lines{"header 0 1 96", "0 track", "0 off 0 60 0", "0 end track"}));

    // A track length of at least the input size: nothing of it is delivered.
    SMFRecorder huge({'M', 'T', 'h', 'd', 0,   0, 0, 6, 0,  0,    0,    1,    0,
                      96,  'M', 'T', 'r', 'k', 0, 0, 0, 28, 0x00, 0x90, 0x3C, 0x40});
    // The length claims 28 bytes while the whole input has 26, so not even the start of the track
    // is reported.
    EXPECT_EQ(huge.Read(), (Lines{"header 0 1 96"}));
    EXPECT_EQ(huge.errors, (Lines{"corrupted MIDI file?"}));

    // The track count in the header does not limit the tracks read; a division of 0 reaches the client
    // as it stands.
    SMFRecorder extra(SMFImage(1, 0, {{0x00, 0x90, 0x3C, 0x40}, {0x00, 0x90, 0x3E, 0x40}}));
    // Byte 11 is the low byte of the header's track count: tag and length take 8 bytes and the
    // format 2. It drops from 2 to 1 here.
    extra.input[11] = 1;
    // One header line plus three lines for each of the two tracks.
    EXPECT_EQ(extra.Read().size(), 7u);
}

TEST(SMFReader, DamagedTracksAreReportedAndNeverOverRead)
{
    // calls leaves out the header and track lines, which are the same for every case and are put
    // in front in the loop.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> events;
        Lines calls;
        Lines errors;
    };
    // After a stray byte, reading goes on at the next message, but a bad length gives up the rest
    // of the track; "end track" comes either way. In 00 3C 40 60 90 3C 40 the byte just before the
    // status counts as its delta, so the note is at 0x60 = 96. The oversized sysex length 8F FF FF
    // 7F is a valid four-byte number, 33554431. Where 80 interrupts a note-on, it is not lost but
    // starts the note-off that follows.
    const Case cases[] = {
        {"running status at the start",
         {0x00, 0x3C, 0x00, 0x90, 0x3C, 0x40},
         {"0 on 0 60 64", "0 end track"},
         {"unexpected running status"}},
        {"system real-time byte",
         {0x00, 0xF8, 0x00, 0x90, 0x3C, 0x40},
         {"0 on 0 60 64", "0 end track"},
         {"unexpected byte: 0xf8"}},
        {"delta of five bytes",
         {0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x40},
         {"0 end track"},
         {"variable-length number longer than four bytes"}},
        {"meta longer than its track",
         {0x00, 0xFF, 0x01, 0x7F, 'a', 'b'},
         {"0 end track"},
         {"event longer than its track chunk"}},
        {"sysex length far beyond the track",
         {0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 0x00},
         {"0 end track"},
         {"event longer than its track chunk"}},
        {"tempo of two bytes",
         {0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1},
         {"0 end track"},
         {"meta event too short"}},
        {"status byte where a data byte is due starts the next message",
         {0x00, 0x90, 0x3C, 0xF5, 0x00, 0x90, 0x3E, 0x40, 0x00, 0x90, 0x40, 0x80, 0x40, 0x00},
         {"0 on 0 62 64", "0 off 0 64 0", "0 end track"},
         {"status byte inside a channel message", "unexpected byte: 0xf5",
          "status byte inside a channel message"}},
        {"data bytes without a status keep the time of the message after them",
         {0x00, 0x3C, 0x40, 0x60, 0x90, 0x3C, 0x40},
         {"96 on 0 60 64", "96 end track"},
         {"unexpected running status"}},
        {"a message cut short by its chunk's end",
         {0x00, 0x90, 0x3C, 0x40, 0x00, 0x90, 0x3C},
         {"0 on 0 60 64", "0 end track"},
         {"message cut short by the end of its track chunk"}},
        {"a delta time cut short by its chunk's end",
         {0x00, 0x90, 0x3C, 0x40, 0x81},
         {"0 on 0 60 64", "0 end track"},
         {"message cut short by the end of its track chunk"}},
    };
    for (const Case& c : cases)
    {
        SMFRecorder r(SMFImage(0, 96, {c.events}));
        Lines expected = {"header 0 1 96", "0 track"};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(r.Read(), expected) << c.what;
        EXPECT_EQ(r.errors, c.errors) << c.what;
    }
}

// A meta event shorter than its fixed fields is damage whether or not the reader listens for it: the import
// page and the file import set different hooks and must refuse the same bytes.
TEST(SMFReader, AShortMetaEventIsReportedWithOrWithoutItsHook)
{
    // The key signature is empty; the others are one byte short, such as a tempo with two bytes
    // instead of three.
    const std::pair<const char*, std::vector<uint8_t>> shortMetas[] = {
        {"sequence number", {0x00, 0xFF, 0x00, 0x01, 0x07}},
        {"tempo", {0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}},
        {"SMPTE offset", {0x00, 0xFF, 0x54, 0x04, 0x01, 0x02, 0x03, 0x04}},
        {"time signature", {0x00, 0xFF, 0x58, 0x03, 0x04, 0x02, 0x18}},
        {"key signature", {0x00, 0xFF, 0x59, 0x00}},
    };
    for (const auto& [what, events] : shortMetas)
        for (const bool listening : {true, false})
        {
            SMFRecorder r(SMFImage(0, 96, {events}));
            if (!listening)
            {
                // Clears the hooks for exactly the five kinds of event listed above, so the length
                // check can't depend on a hook being set.
                r.hooks.OnSequenceNumber = nullptr;
                r.hooks.OnTempo = nullptr;
                r.hooks.OnSmpteOffset = nullptr;
                r.hooks.OnTimeSignature = nullptr;
                r.hooks.OnKeySignature = nullptr;
            }
            EXPECT_EQ(r.Read(), (Lines{"header 0 1 96", "0 track", "0 end track"})) << what << listening;
            EXPECT_EQ(r.errors, (Lines{"meta event too short"})) << what << " listening " << listening;
        }
}

TEST(SMFReader, ATrackChunkIsAHardBoundary)
{
    // The first track's last note-on lacks its velocity: the byte must not come from the next chunk's tag,
    // and the second track must read whole.
    SMFRecorder r(SMFImage(1, 96, {{0x00, 0x90, 0x3C, 0x40, 0x10, 0x90, 0x3E}, {0x00, 0x91, 0x40, 0x50}}));
    // The first track ends at 16 because the delta of the broken message had already been counted.
    // Had the reader gone on into the next chunk, the velocity would have been 77, the M of its
    // tag.
    EXPECT_EQ(r.Read(), (Lines{"header 1 2 96", "0 track", "0 on 0 60 64", "16 end track", "0 track",
                               "0 on 1 64 80", "0 end track"}));
    EXPECT_EQ(r.errors, (Lines{"message cut short by the end of its track chunk"}));
    // A track whose delta time runs to five bytes loses only itself.
    SMFRecorder vlq(SMFImage(1, 96, {{0x81, 0x81, 0x81, 0x81, 0x01, 0x90}, {0x00, 0x91, 0x40, 0x50}}));
    EXPECT_EQ(vlq.Read(),
              (Lines{"header 1 2 96", "0 track", "0 end track", "0 track", "0 on 1 64 80", "0 end track"}));
}

TEST(SMFReader, FilesThatAreNoPlainMIDIFile)
{
    SMFRecorder tiny({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0});
    // With 10 of the 14 bytes that a header chunk takes, not even a header line may appear.
    EXPECT_TRUE(tiny.Read().empty());
    EXPECT_EQ(tiny.errors, (Lines{"file too short to be a MIDI file"}));

    std::vector<uint8_t> riff = {'R', 'I', 'F', 'F', 0,   0,   0, 0, 'R', 'M',
                                 'I', 'D', 'd', 'a', 't', 'a', 0, 0, 0,   0};
    // A complete MIDI file follows the 20 bytes of wrapper, and the reader must still refuse it
    // instead of searching for it.
    const std::vector<uint8_t> inner = SMFImage(0, 96, {{0x00, 0x90, 0x3C, 0x40}});
    riff.insert(riff.end(), inner.begin(), inner.end());
    SMFRecorder wrapped(riff);
    EXPECT_TRUE(wrapped.Read().empty());
    // Stops the test here if there is no error, since the next line reads errors[0].
    ASSERT_EQ(wrapped.errors.size(), 1u);
    EXPECT_NE(wrapped.errors[0].find("RIFF"), std::string::npos);

    // More tracks promised than held: a warning, not an error.
    SMFRecorder promise(SMFImage(1, 96, {{0x00, 0x90, 0x3C, 0x40}}));
    promise.input[11] = 3;
    Lines warnings;
    // Collected separately, so the test can show that the mismatch reaches neither the calls nor
    // the errors. The four calls are header, track, note and end of track.
    promise.hooks.OnWarning = [&](const char* text) { warnings.emplace_back(text); };
    EXPECT_EQ(promise.Read().size(), 4u);
    EXPECT_TRUE(promise.errors.empty());
    EXPECT_EQ(warnings, (Lines{"the header announces 3 tracks, the file holds 1"}));
}

TEST(SMFReader, TruncatedFilesEndTheReadAtTheEndOfTheInput)
{
    const std::vector<uint8_t> whole = SMFImage(
        0, 96, {{0x00, 0x90, 0x3C, 0x40, 0x60, 0xFF, 0x03, 0x03, 'a', 'b', 'c', 0x00, 0x80, 0x3C, 0x00}});
    // Runs over every proper prefix, from empty to one byte short of the whole 37. Even the
    // longest lacks the note-off's last byte.
    for (size_t cut = 0; cut < whole.size(); ++cut)
    {
        SMFRecorder r(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
        const Lines calls = r.Read();
        EXPECT_LE(r.position, cut);
        // The note-off at the end never arrives whole; what was read stays within the input.
        for (const std::string& line : calls)
            EXPECT_EQ(line.find("off"), std::string::npos) << "cut at " << cut;
        // The header takes 14 bytes and the track tag 4. For shorter cuts only the position and
        // the absence of a note-off are checked.
        if (cut >= 18) // past the track tag
        {
            EXPECT_FALSE(r.errors.empty()) << "cut at " << cut;
        }
    }
}

// Calls mfread directly, without a recorder, because the point is a set of hooks with no byte
// source. The reader must report that through OnError and return.
TEST(SMFReader, WithoutAnInputNothingIsRead)
{
    SMFHooks hooks;
    std::vector<std::string> errors;
    hooks.OnError = [&](const char* text) { errors.emplace_back(text); };
    mfread(hooks);
    EXPECT_EQ(errors, (Lines{"mfread() called without setting Mf_getc"}));
}

} // namespace
