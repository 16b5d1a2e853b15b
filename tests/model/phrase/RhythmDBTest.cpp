/*
 * Saves rhythms through one library object and reads them back through another, so that what is
 * compared has passed through the files below a custom folder. Rhythm builds the definitions,
 * Field turns a computed field into a comparable string, and FilesBelow, ReadBytes and WriteBytes
 * work on the files directly. A library needs its custom folder named before a rhythm is added
 * with saving on; adding without saving needs none. The last test damages copies of a good file
 * byte by byte and expects the loader to pass over them.
 */
#include "model/phrase/RhythmDB.h"
#include "library/DatabaseRecord.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Hits start 256 apart from 0, so four of them in a length of 1024 stand at 0, 256, 512 and 768.
// The caller hands the returned definition over to the library.
std::unique_ptr<PhraseDef> Rhythm(const char* name, int32_t length, int hits)
{
    auto def = std::make_unique<PhraseDef>();
    def->name = name;
    def->length = length;
    def->flags = 0x8123; // whatever a plain rhythm carried, it is stored with flags 1
    def->notes.Clear(length);
    for (int i = 0; i < hits; ++i)
        def->notes.AddEvent(PhraseNoteEvent(i * 256, 128, 60, 100));
    return def;
}

std::string Field(RhythmDB& db, DatabaseRecord* record, const char* key)
{
    PString text;
    if (!db.GetComputedField(record, key, &text)) return "<none>";
    return std::string(text.View());
}

// Paths are relative with forward slashes, and sorted because directory iteration has no defined
// order. The iterator throws when the folder does not exist.
std::vector<std::string> FilesBelow(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(std::filesystem::relative(entry.path(), folder).generic_string());
    std::sort(files.begin(), files.end());
    return files;
}
} // namespace

TEST(RhythmDB, SavedRhythmsLoadBackInAFreshLibrary)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string custom = scratch / "CustomRhythms";
    {
        // The writing library ends with this block, so the one below can know the rhythms from the
        // files alone.
        RhythmDB db;
        db.SetCustomFolder(custom.c_str());
        ASSERT_TRUE(db.AddRhythm(Rhythm("Four", 1024, 4), "Rock/Straight", true));
        ASSERT_TRUE(db.AddRhythm(Rhythm("Odd", 1000, 2), "", true));
        // Outside the folder: refused, nothing written.
        EXPECT_FALSE(db.AddRhythm(Rhythm("Escape", 512, 1), "..", true));
        EXPECT_FALSE(db.AddRhythm(Rhythm("..", 512, 1), "", true));
        EXPECT_FALSE(db.AddRhythm(Rhythm("Drive", 512, 1), "C:\\Windows", true));
    }
    const std::vector<std::string> files = FilesBelow(custom);
    // One file each for "Four" and "Odd"; a refused rhythm that still wrote something here would
    // raise the count.
    ASSERT_EQ(files.size(), 2u);

    RhythmDB loaded;
    loaded.LoadCustomRhythms(custom.c_str());
    ASSERT_EQ(loaded.CountRecords(), 2);
    DatabaseRecord* four = loaded.FindRecord("Four");
    ASSERT_NE(four, nullptr);
    const PhraseDef* def = loaded.GetPhraseDef(four);
    // The definition was added with flags 0x8123 and only the value 1 comes back.
    EXPECT_EQ(def->flags, 1u);
    EXPECT_EQ(def->notes.CountEvents(), 4);
    EXPECT_EQ(Field(loaded, four, "rhythmkind"), "2");
    EXPECT_EQ(Field(loaded, four, "namewithlength"), "Four  [c:00340000](4/4)");
    EXPECT_EQ(Field(loaded, four, "lengthbeats"), "4/4");
    EXPECT_EQ(Field(loaded, four, "length"), "4");
    EXPECT_EQ(Field(loaded, four, "other"), "<none>");
    DatabaseRecord* odd = loaded.FindRecord("Odd");
    ASSERT_NE(odd, nullptr);
    // The length counts whole beats of 256, rounded down: 1000 / 256 is 3.9 and shows as 3, while
    // 1024 gives 4.
    EXPECT_EQ(Field(loaded, odd, "length"), "3");

    // Another database's record, or none, gives the shared empty definition.
    RhythmDB other;
    // The record belongs to "loaded", so "other" must not hand out its four notes. The next line
    // compares pointers: both refusals return the same object, not merely equal ones.
    EXPECT_EQ(other.GetPhraseDef(four)->notes.CountEvents(), 0);
    EXPECT_EQ(other.GetPhraseDef(nullptr), other.GetPhraseDef(four));

    // Replacing renames the record and moves it into a file of its new name.
    ASSERT_TRUE(loaded.ReplaceRhythm(Rhythm("Five", 1280, 5), "", "Odd"));
    // A name that is not in the library is refused rather than added as a new rhythm.
    EXPECT_FALSE(loaded.ReplaceRhythm(Rhythm("Six", 1280, 5), "", "Missing"));
    // Unloading takes the records out of memory but leaves their files, which the next library
    // reads.
    loaded.UnloadCustomRhythms();
    EXPECT_EQ(loaded.CountRecords(), 0);
    RhythmDB again;
    again.LoadCustomRhythms(custom.c_str());
    // "Four" and "Five" remain. A file left behind under the name "Odd" would load as a third
    // record.
    EXPECT_EQ(again.CountRecords(), 2);
    EXPECT_NE(again.FindRecord("Five"), nullptr);
    EXPECT_EQ(again.FindRecord("Odd"), nullptr);
}

// The definition comes in with both generators and both flags; storing it as a rhythm strips the
// note side and keeps the rhythm side.
TEST(RhythmDB, AGeneratedRhythmKeepsItsGeneratorAndShowsNoLength)
{
    // No custom folder is set, because the rhythm is added with saving off.
    RhythmDB db;
    auto def = std::make_unique<PhraseDef>();
    def->name = "Made";
    // A length of 0 must show as "(0)" and "0" instead of a beat count.
    def->length = 0;
    def->flags = PhraseDef::kGenerated | PhraseDef::kRhythmGenerated;
    def->rhythm_generator = std::make_unique<PhraseController>();
    def->note_generator = std::make_unique<PhraseController>();
    ASSERT_TRUE(db.AddRhythm(std::move(def), "", false));
    DatabaseRecord* record = db.FindRecord("Made");
    ASSERT_NE(record, nullptr);
    const PhraseDef* stored = db.GetPhraseDef(record);
    // A rhythm has no note generator; the rhythm generator and its flag stay.
    EXPECT_FALSE(stored->note_generator);
    EXPECT_TRUE(stored->rhythm_generator);
    EXPECT_EQ(stored->flags, PhraseDef::kRhythmGenerated);
    EXPECT_EQ(Field(db, record, "namewithlength"), "Made  [c:00340000](0)");
    EXPECT_EQ(Field(db, record, "length"), "0");
}

namespace
{
// Binary mode keeps the bytes as they are stored. A file that cannot be opened reads as an empty
// string.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// when the function returns. An existing file is replaced.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}
} // namespace

// The file is one compressed block that python's zlib opens, with both lengths right, around the binary
// records; broken copies of it are refused while the good one loads.
TEST(RhythmDB, FilesArePackedBlocksAndBrokenOnesAreRefused)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string custom = scratch / "CustomRhythms";
    {
        RhythmDB db;
        db.SetCustomFolder(custom.c_str());
        ASSERT_TRUE(db.AddRhythm(Rhythm("Good", 1024, 4), "", true));
    }
    // An empty category puts the file straight into the custom folder, named after the rhythm.
    const std::string good = custom + "/Good.vqRHYT";
    ASSERT_TRUE(std::filesystem::exists(good));

    // The header is 12 bytes: a four-byte marker, the unpacked length and the packed length, both
    // little-endian. A failed assert or a stream zlib rejects ends the script with a nonzero
    // status, which the EXPECT below sees.
    const std::string check = "import sys, zlib\n"
                              "d = open(sys.argv[1], \"rb\").read()\n"
                              "assert d[0:4] == b\"VQCD\", d[0:4]\n"
                              "raw = int.from_bytes(d[4:8], \"little\")\n"
                              "packed = int.from_bytes(d[8:12], \"little\")\n"
                              "assert len(d) == 12 + packed\n"
                              "out = zlib.decompress(d[12:])\n"
                              "assert len(out) == raw\n"
                              "assert out[0:4] in (b\"VQBN\", b\"NBQV\"), out[0:4]\n";
    WriteBytes(scratch / "check.py", check);
    EXPECT_EQ(std::system(("/usr/bin/python3 " + (scratch / "check.py") + " '" + good + "'").c_str()), 0);

    const std::string bytes = ReadBytes(good);
    // The edits below replace bytes 0 to 7, so the file must be longer than its header for them to
    // leave a body behind.
    ASSERT_GT(bytes.size(), 16u);
    // Half of the file keeps the header, whose packed length now promises more bytes than follow.
    WriteBytes(custom + "/Truncated.vqRHYT", bytes.substr(0, bytes.size() / 2));
    std::string marker = bytes;
    // Only the marker changes, so nothing else can be the reason for the refusal.
    marker.replace(0, 4, "XXXX");
    WriteBytes(custom + "/Marker.vqRHYT", marker);
    std::string huge = bytes;
    // The unpacked length becomes 0x7FFFFFFF, about 2 GB, while the packed data stays valid. The
    // explicit 4 gives the string its size.
    huge.replace(4, 4, std::string("\xff\xff\xff\x7f", 4));
    WriteBytes(custom + "/Huge.vqRHYT", huge);
    WriteBytes(custom + "/Empty.vqRHYT", "");

    RhythmDB loaded;
    loaded.LoadCustomRhythms(custom.c_str());
    // Five files lie in the folder and one record comes out: a broken file is skipped without
    // stopping the load.
    ASSERT_EQ(loaded.CountRecords(), 1);
    EXPECT_NE(loaded.FindRecord("Good"), nullptr);
    EXPECT_EQ(loaded.GetPhraseDef(loaded.FindRecord("Good"))->notes.CountEvents(), 4);
}
