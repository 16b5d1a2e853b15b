#include "model/phrase/PhraseInstance.h"
#include "tests/fileio/MIDIRoundTrip.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/support/ScratchFolder.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
using Lines = std::vector<std::string>;

PhraseNoteEvent Absolute(int32_t start, int32_t length, int pitch, int8_t level)
{
    PhraseNoteEvent note(start, length, pitch, 100);
    note.level = level;
    return note;
}
} // namespace

// A phrase written as a file of its own: one note track after the conductor, tempo truncated, levels as
// velocities, 256 ticks per quarter becoming 96; notes of one pitch that start together are all written with
// their own lengths, and a note still sounding when the next of its pitch starts ends there.
TEST(PhraseMIDIExport, APhraseAsAStandardMIDIFile)
{
    REQUIRE_MIDO_FOR_EXPORT();
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    PhraseDef def;
    def.name = "Hook";
    def.length = 1024;
    def.notes.Clear(1024);
    def.notes.AddEvent(Absolute(0, 256, 60, -1));
    def.notes.AddEvent(Absolute(0, 128, 60, 90)); // the same pitch at the same tick
    def.notes.AddEvent(Absolute(0, 1024, 72, 70));
    def.notes.AddEvent(Absolute(256, 256, 64, -3));
    def.notes.AddEvent(Absolute(256, 256, 64, -3)); // the same note twice
    def.notes.AddEvent(Absolute(512, 512, 67, 127));
    def.notes.AddEvent(Absolute(512, 128, 72, 50)); // starts while the first 72 sounds
    PhraseInstance phrase(&def);

    BasicChord chord("tmp");
    Scale scale("tmp", 0, nullptr);
    scale.SetMajor();
    const std::string path = scratch.Path() + "/hook.mid";
    ASSERT_EQ(phrase.ExportMIDIFile(path.c_str(), &chord, &scale, 120.7f), 0);

    // The header and names as mido prints them (its note lines pair a pitch's notes one at a time); the notes
    // paired as readers pair them, each note-off with the oldest sounding note of its pitch.
    Lines dump = mido_support::Dump(path, scratch.Path());
    std::erase_if(dump,
                  [](const std::string& line) {
                      return line.rfind("note ", 0) == 0 || line.rfind("retrigger ", 0) == 0 ||
                             line.rfind("stray ", 0) == 0;
                  });
    EXPECT_EQ(dump, (Lines{"file 1 96 2", "chunk 0", "name Hook", "signature 0 4 4", "tempo 0 500000",
                           "chunk 1", "name Hook"}));
    const std::vector<midi_round_trip::FileNotes> read =
        midi_round_trip::ReadWithMido({path}, scratch.Path());
    ASSERT_TRUE(read[0].read);
    EXPECT_TRUE(midi_round_trip::NotesAsWritten(read[0]) == (midi_round_trip::Notes{{0, 48, 60, 90},
                                                                                    {0, 96, 60, 127},
                                                                                    {0, 192, 72, 70},
                                                                                    {96, 96, 64, 76},
                                                                                    {96, 96, 64, 76},
                                                                                    {192, 192, 67, 127},
                                                                                    {192, 48, 72, 50}}));
    for (const midi_round_trip::FileNote& note : read[0].notes)
        EXPECT_FALSE(note.open) << note.pitch;

    // An unwritable place reports failure and leaves nothing behind.
    const std::string nowhere = scratch.Path() + "/missing/hook.mid";
    EXPECT_EQ(phrase.ExportMIDIFile(nowhere.c_str(), &chord, &scale, 120.0f), -1);
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}
