/*
 * Checks the one-line description FileInfoText gives for MIDI and audio files, and that files it
 * cannot describe leave the text empty. The first test has a Python script write real MIDI files
 * with mido into a scratch folder, then compares each file's text with a table. The second writes
 * malformed MIDI bytes and WAV files itself, so it needs no Python, and also calls MIDIInfoText
 * directly.
 */
#include "fileio/FileInfoText.h"

#include "../support/ScratchFolder.h"
#include "AudioTestFiles.h"
#include "MidoSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{

// Writes the MIDI files of the table below into the folder given as argument.
constexpr const char* kWriteInfoFilesScript = R"(import sys, os, mido
d = sys.argv[1]
def save(name, tracks, kind=1, tpb=480):
    f = mido.MidiFile(type=kind, ticks_per_beat=tpb)
    for t in tracks:
        f.tracks.append(mido.MidiTrack(t))
    f.save(os.path.join(d, name))
notes = [mido.Message('note_on', note=60, velocity=90, time=0), mido.Message('note_off', note=60, time=480)]
meta = [mido.MetaMessage('set_tempo', tempo=600000, time=0),
        mido.MetaMessage('time_signature', numerator=3, denominator=4, time=0)]
save('waltz.mid', [meta] + [list(notes) for _ in range(4)])
save('plain.MIDI', [list(notes)], kind=0)
# The last tempo and signature of the file win, wherever they stand.
save('late.smf', [[mido.MetaMessage('set_tempo', tempo=500000, time=0),
                   mido.MetaMessage('time_signature', numerator=4, denominator=4, time=0)] + notes,
                  [mido.MetaMessage('set_tempo', tempo=640000, time=960),
                   mido.MetaMessage('time_signature', numerator=6, denominator=8, time=0)]])
save('odd.SMF', [[mido.MetaMessage('set_tempo', tempo=461538, time=0),
                  mido.MetaMessage('time_signature', numerator=7, denominator=16, time=0)] + notes, []], tpb=96)
save('tempo.midi', [list(notes)], kind=0)
save('song.Mid', [meta + notes])
save('midi-inside.wav', [meta + notes])
)";

} // namespace

TEST(FileInfoText, MIDIFilesShowTempoSignatureAndTrackCount)
{
    REQUIRE_MIDO_FOR_EXPORT();
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before Python opens it.
    std::ofstream(folder / "write.py") << kWriteInfoFilesScript;
    ASSERT_EQ(
        std::system(("/usr/bin/python3 '" + (folder / "write.py") + "' '" + folder.Path() + "'").c_str()), 0);

    struct Case
    {
        const char* name;
        const char* text; // empty when the browser shows nothing
    };
    // Tempo is 60,000,000 divided by the microseconds per quarter: 600000 gives 100.00, 640000
    // gives 93.75, and 461538 gives 130.00 after rounding. Tracks without notes count too: the
    // waltz has one meta track and four of notes, and the second track of odd.SMF is empty.
    const Case cases[] = {
        {"waltz.mid", "MIDI 100.00 BPM, 3/4, 5 tracks"},
        {"plain.MIDI", "MIDI 120.00 BPM, 4/4, 1 tracks"}, // no tempo or signature events
        {"late.smf", "MIDI 93.75 BPM, 6/8, 2 tracks"},
        {"odd.SMF", "MIDI 130.00 BPM, 7/16, 2 tracks"},
        {"tempo.midi", "MIDI 120.00 BPM, 4/4, 1 tracks"},
        {"song.Mid", ""},        // the extension's case must match
        {"midi-inside.wav", ""}, // a MIDI file is not read as a WAV file
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PString text;
        // The return value must agree with the text: true exactly when the table expects something
        // to show.
        EXPECT_EQ(FileInfoText((folder / c.name).c_str(), text), *c.text != '\0');
        EXPECT_STREQ(text.String(), c.text);
    }
}

TEST(FileInfoText, FilesThatDoNotImportShowNothingAndAudioStillReads)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    // A header with division 0 cannot place a note in time; a WAV file named ".mid" is tried as MIDI only.
    const std::string zeroDivision("MThd\0\0\0\6\0\0\0\1\0\0MTrk\0\0\0\4\0\xFF\x2F\0", 26);
    // The explicit length of 26 (14 header bytes, 12 track bytes) keeps the embedded zeros, at
    // which a plain C string would end.
    WriteTextFile(folder / "zero-division.mid", zeroDivision);
    WriteTextFile(folder / "garbage.mid", "this is not a MIDI file");
    // Seven bytes end inside the header chunk's size field, one short of a complete id and size.
    WriteTextFile(folder / "truncated.mid", std::string("MThd\0\0\0", 7));
    WriteTextFile(folder / "empty.mid", "");
    // The same audio goes out under two extensions, so only the name can explain why one is
    // described and the other is not.
    ASSERT_TRUE(
        WriteAudioFile(folder / "take.mid", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, RampFrames(20, 2)));
    ASSERT_TRUE(
        WriteAudioFile(folder / "take.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, RampFrames(20, 2)));

    // The last two names are never created; the final one also lies in a directory that does not
    // exist.
    for (const char* name : {"zero-division.mid", "garbage.mid", "truncated.mid", "empty.mid", "take.mid",
                             "missing.mid", "folder-less/missing.smf"})
    {
        SCOPED_TRACE(name);
        // Starting from old text shows that a failed call clears its output rather than leaving it
        // untouched.
        PString text = "stale";
        EXPECT_FALSE(FileInfoText((folder / name).c_str(), text));
        EXPECT_STREQ(text.String(), "");
        // The first call has emptied the text, so it is filled again to test MIDIInfoText on its
        // own.
        text = "stale";
        EXPECT_FALSE(MIDIInfoText((folder / name).c_str(), text));
        EXPECT_STREQ(text.String(), "");
    }
    PString text;
    EXPECT_TRUE(FileInfoText((folder / "take.wav").c_str(), text));
    EXPECT_STREQ(text.String(), "WAV stereo 16-bit PCM @ 44100 Hz");
    // A null path must be reported as a plain failure; the text is not checked here.
    EXPECT_FALSE(FileInfoText(nullptr, text));
    EXPECT_FALSE(MIDIInfoText(nullptr, text));
}
