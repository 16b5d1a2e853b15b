#include "model/phrase/PhraseInstance.h"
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
// velocities, 256 ticks per quarter becoming 96, and two note-ons of one pitch at one tick sent once.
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
    def.notes.AddEvent(Absolute(256, 256, 64, -3));
    def.notes.AddEvent(Absolute(512, 512, 67, 127));
    PhraseInstance phrase(&def);

    BasicChord chord("tmp");
    Scale scale("tmp", 0, nullptr);
    scale.SetMajor();
    const std::string path = scratch.Path() + "/hook.mid";
    ASSERT_EQ(phrase.ExportMIDIFile(path.c_str(), &chord, &scale, 120.7f), 0);

    const Lines dump = mido_support::Dump(path, scratch.Path());
    const Lines expected = {
        "file 1 96 2",        "chunk 0",
        "name Hook",          "signature 0 4 4",
        "tempo 0 500000",     "chunk 1",
        "name Hook",
        "note 0 96 60 127 0", // the second note-on was dropped; the pair's key is held until the longer ends
        "note 96 96 64 76 0", "note 192 192 67 127 0",
    };
    EXPECT_EQ(dump, expected);

    // An unwritable place reports failure and leaves nothing behind.
    const std::string nowhere = scratch.Path() + "/missing/hook.mid";
    EXPECT_EQ(phrase.ExportMIDIFile(nowhere.c_str(), &chord, &scale, 120.0f), -1);
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}
