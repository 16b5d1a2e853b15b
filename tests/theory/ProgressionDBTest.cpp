/*
 * Exercises progression libraries from file to memory and back: loading, searching by name and
 * group, saving, adding to group files, and use from two threads. The tests work on copies or
 * handwritten files in a scratch folder, turn progressions into lists of chord names and lengths,
 * and compare these or the saved text with exact expectations. The chord library is loaded before
 * any progression file because the reader looks chord names up in it. Several tests save and then
 * load into a second library, so that reader and writer are held to the same format.
 */
#include "theory/ChordProgressionDB.h"

#include "library/PropertyList.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/ChordProgression.h"

#include "TheoryTestSupport.h"
#include "tests/library/LibraryTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace progression_db_test
{

namespace
{

std::string Str(const PString& text)
{
    return std::string(text.View());
}

// A progression as the tests compare it: each chord's written name and its length.
struct ChordAndLength
{
    std::string name;
    int length;
    // Compares name and length together, which lets whole vectors be checked with one EXPECT_EQ.
    bool operator==(const ChordAndLength&) const = default;
};

std::vector<ChordAndLength> ChordsOf(const ChordProgression& progression)
{
    std::vector<ChordAndLength> out;
    // The written name includes bass and octave, so "G7/B" and "C3" stay distinct from "G7" and
    // "C" in the comparisons.
    for (BasicChord* chord : progression.chords)
        out.push_back({Str(chord->GetDisplayNamePlain(15, nullptr, true, true)), chord->length});
    return out;
}

std::vector<ChordAndLength> ChordsOf(ChordProgressionDB& db, const char* name)
{
    ChordProgression found;
    // A missing progression gives a marker entry, because an empty vector is the proper answer for
    // a progression without chords.
    if (!db.FindProgression(name, &found)) return {{"<missing>", -1}};
    return ChordsOf(found);
}

// The text of a library file without its two header lines and its terminating zero.
std::string RecordLines(const std::string& path)
{
    std::string text = UnpackedContent(path);
    if (!text.empty() && text.back() == '\0') text.pop_back();
    // Each pass erases up to and including the first line end, so the text must hold at least two
    // of them; the records then start at position 0.
    for (int header = 0; header < 2; ++header)
        text.erase(0, text.find("\r\n") + 2);
    return text;
}

// The chord names the reader looks up come from the delivered chord library.
class ProgressionDBTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        ASSERT_EQ(chords.LoadListFile(nullptr, DefaultDataFile("Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
    }

    // A copy of a file in the scratch folder, loaded into db.
    std::string LoadCopy(ChordProgressionDB& db, const std::string& source, const std::string& name)
    {
        const std::string copy = scratch / name;
        std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
        // EXPECT rather than ASSERT, since ASSERT returns without a value and can't be used in a
        // function that returns the path.
        EXPECT_EQ(db.LoadListFile(nullptr, copy.c_str(), 0), 0);
        return copy;
    }

    TheorySettingsForTest settings;
    ChordDB chords;
    // The libraries are locals of the tests, so they are destroyed before the fixture and its
    // scratch folder go.
    ScratchFolder scratch;
};

// 1024 units are 4 beats of 256, one bar for each chord.
const std::vector<ChordAndLength> kFourBars = {{"I", 1024}, {"V", 1024}, {"VIm", 1024}, {"IV", 1024}};

} // namespace

TEST_F(ProgressionDBTest, LoadsTheDefaultLibrary)
{
    ChordProgressionDB db;
    ASSERT_EQ(db.LoadListFile(nullptr, DefaultDataFile("Progressions/DefaultProgressions.vqCHPR").c_str(), 0),
              0);
    ASSERT_EQ(db.CountRecords(), 14);
    EXPECT_EQ(ChordsOf(db, "I V vi IV"), kFourBars);
    EXPECT_EQ(ChordsOf(db, "major ii-v-i"),
              (std::vector<ChordAndLength>{{"IIm7", 1024}, {"V7", 1024}, {"Imaj7", 2048}}))
        << "names are found without regard to case";
    // A length of 0 stands for a chord without a length; this progression has none at all.
    EXPECT_EQ(ChordsOf(db, "Plagal Cadence"), (std::vector<ChordAndLength>{{"IV", 0}, {"I", 0}}));
    EXPECT_EQ(ChordsOf(db, "C Major Turnaround"),
              (std::vector<ChordAndLength>{{"C", 1024}, {"Am", 1024}, {"Dm", 1024}, {"G7", 1024}}));

    DatabaseRecord* blues = db.FindRecord("Twelve-Bar Blues");
    ASSERT_NE(blues, nullptr);
    EXPECT_STREQ(db.GetRecordGroup(blues), "Blues");
    EXPECT_EQ(Str(blues->name), "Twelve-Bar Blues");
    EXPECT_EQ(ChordProgressionDB::GetProgression(blues), blues->payload) << "the library's own progression";
    EXPECT_EQ(ChordProgressionDB::GetProgression(blues)->CountChords(), 12);

    // A search that fails must leave the caller's progression alone, so it gets a name that would
    // be lost if the output were cleared first.
    ChordProgression untouched;
    untouched.SetName("Mine");
    EXPECT_FALSE(db.FindProgression("Bossa", &untouched));
    EXPECT_EQ(Str(untouched.name), "Mine");
    EXPECT_TRUE(db.FindProgression("Doo-Wop", &untouched, "Pop"));
    EXPECT_FALSE(db.FindProgression("Doo-Wop", &untouched, "Jazz")) << "a group, when given, must match";
}

// A full round trip over the delivered library: loading, marking and saving must reproduce the
// text byte for byte, which also fixes the order of records and items.
TEST_F(ProgressionDBTest, SavingTheDefaultLibraryWritesItBackUnchanged)
{
    const std::string original = ReadTextFile(DefaultDataFile("Progressions/DefaultProgressions.vqCHPR"));
    std::string copy;
    {
        // The block ends the library's life before its file is read, so the comparison sees only
        // what Save put on disk.
        ChordProgressionDB db;
        copy = LoadCopy(db, DefaultDataFile("Progressions/DefaultProgressions.vqCHPR"), "Default.vqCHPR");
        // The records are unchanged after loading, so they are marked to make Save write the file.
        for (DatabaseRecord* record : db.Records())
            db.MarkRecordChanged(record);
        EXPECT_EQ(db.Save(), db.CountRecords());
    }
    // Library files are saved packed: the same text with its terminating zero.
    EXPECT_EQ(UnpackedContent(copy), original + std::string(1, '\0'));

    // And what was saved reads back as the same progressions.
    ChordProgressionDB first;
    ChordProgressionDB second;
    ASSERT_EQ(
        first.LoadListFile(nullptr, DefaultDataFile("Progressions/DefaultProgressions.vqCHPR").c_str(), 0),
        0);
    ASSERT_EQ(second.LoadListFile(nullptr, copy.c_str(), 0), 0);
    ASSERT_EQ(first.CountRecords(), second.CountRecords());
    // Records are paired by index, which works only because saving keeps their order; the names
    // are compared on their own beside IsEqual.
    for (int i = 0; i < first.CountRecords(); ++i)
    {
        const auto* a = static_cast<const ChordProgression*>(first.GetRecord(i)->payload);
        const auto* b = static_cast<const ChordProgression*>(second.GetRecord(i)->payload);
        EXPECT_TRUE(a->IsEqual(*b)) << Str(a->name);
        EXPECT_EQ(a->name, b->name);
    }
}

TEST_F(ProgressionDBTest, RecordLinesOfTheFixtureAndWhatIsWrittenBack)
{
    ChordProgressionDB db;
    // Saving writes to the file a record came from, so the fixture is loaded from a copy and stays
    // as it is for the next run.
    const std::string copy = LoadCopy(db, TheoryDataFile("Progressions.vqCHPR"), "Fixture.vqCHPR");
    ASSERT_EQ(db.CountRecords(), 10) << "the line without a name is dropped";

    EXPECT_EQ(ChordsOf(db, "C Am"), (std::vector<ChordAndLength>{{"C", 0}, {"Am", 0}}))
        << "the name \"*\" becomes the chord names";
    EXPECT_EQ(ChordsOf(db, "Dashed"), (std::vector<ChordAndLength>{{"C", 0}, {"Am", 0}, {"F", 0}, {"G", 0}}))
        << "one text with \" - \" between the chords has no lengths";
    EXPECT_EQ(ChordsOf(db, "Held"), (std::vector<ChordAndLength>{{"C", 512}, {"F", 512}, {"G", 512}}))
        << "chords past the lengths keep the last one";
    EXPECT_EQ(ChordsOf(db, "Plain"), (std::vector<ChordAndLength>{{"C", 0}, {"F", 0}, {"G", 0}}));
    EXPECT_EQ(ChordsOf(db, "Stepped"),
              (std::vector<ChordAndLength>{{"Dm7", 256}, {"G7/B", 768}, {"C3", 768}, {"Am", 768}}));
    EXPECT_EQ(ChordsOf(db, "Unreadable"), (std::vector<ChordAndLength>{{"C", 0}, {"C", 0}, {"Fmaj7", 0}}))
        << "an unreadable or empty chord text keeps its place as C major";
    EXPECT_EQ(ChordsOf(db, "Empty"), (std::vector<ChordAndLength>{}));

    // The voicing in brackets isn't part of the names ChordsOf returns, so it is checked on the
    // chords themselves.
    ChordProgression voiced;
    ASSERT_TRUE(db.FindProgression("Voiced", &voiced));
    EXPECT_EQ(Str(voiced.GetChord(0)->GetVoicingName()), "1ST INV@1;0;0");
    EXPECT_TRUE(voiced.GetChord(1)->GetVoicingName().IsEmpty()) << "a voicing stays with its own chord";
    EXPECT_EQ(Str(voiced.GetChord(2)->GetVoicingName()), "Spread@0,1;0;-1");
    EXPECT_EQ(ChordsOf(voiced), (std::vector<ChordAndLength>{{"C", 1024}, {"G7", 1024}, {"F", 1024}}));
    // The first chord has no length and the second has one: a 0 in front of a real length has to
    // survive.
    EXPECT_EQ(ChordsOf(db, "Late"), (std::vector<ChordAndLength>{{"C", 0}, {"G", 512}}));

    DatabaseRecord* tagged = db.FindRecord("Tagged");
    ASSERT_NE(tagged, nullptr);
    // Only items the library doesn't handle itself remain as tags. The group is one of them, under
    // group2, which is where GetRecordGroup finds its answer.
    EXPECT_EQ(Str(tagged->tags->ToText()), "colour=blue; group2=Jazz\\Standards; ")
        << "own and computed keys leave the items";
    EXPECT_STREQ(db.GetRecordGroup(tagged), "Jazz\\Standards");

    for (DatabaseRecord* record : db.Records())
        db.MarkRecordChanged(record);
    EXPECT_EQ(db.Save(), db.CountRecords());
    // The written form is normalized. Lengths appear as soon as one chord has one, so "Late"
    // writes 0,512 while "Plain" has no lengths item, and "Held" writes out the length its later
    // chords took over. Chords that couldn't be read are saved as the C that replaced them, and a
    // progression without chords keeps only its name.
    EXPECT_EQ(RecordLines(copy),
              "name=\"C Am\"; chords=\"C\",\"Am\"; \r\n"
              "name=\"Dashed\"; chords=\"C\",\"Am\",\"F\",\"G\"; \r\n"
              "name=\"Held\"; chords=\"C\",\"F\",\"G\"; lengths=512,512,512; \r\n"
              "name=\"Plain\"; chords=\"C\",\"F\",\"G\"; \r\n"
              "name=\"Stepped\"; chords=\"Dm7\",\"G7/B\",\"C3\",\"Am\"; lengths=256,768,768,768; \r\n"
              "name=\"Voiced\"; chords=\"C[1ST INV@1;0;0]\",\"G7\",\"F[Spread@0,1;0;-1]\"; "
              "lengths=1024,1024,1024; \r\n"
              "name=\"Late\"; chords=\"C\",\"G\"; lengths=0,512; \r\n"
              "name=\"Unreadable\"; chords=\"C\",\"C\",\"Fmaj7\"; \r\n"
              "name=\"Tagged\"; chords=\"IIm7\",\"V7\",\"Imaj7\"; colour=blue; "
              "group2=Jazz\\Standards; \r\n"
              "name=\"Empty\"; \r\n");

    // What was written reads back as the same progressions.
    ChordProgressionDB again;
    ASSERT_EQ(again.LoadListFile(nullptr, copy.c_str(), 0), 0);
    ASSERT_EQ(again.CountRecords(), db.CountRecords());
    // Normalizing must not change the meaning: the rewritten lines, read again, have to equal what
    // the first reading gave.
    for (int i = 0; i < db.CountRecords(); ++i)
    {
        const auto* a = static_cast<const ChordProgression*>(db.GetRecord(i)->payload);
        const auto* b = static_cast<const ChordProgression*>(again.GetRecord(i)->payload);
        EXPECT_TRUE(a->IsEqual(*b)) << Str(a->name);
        EXPECT_EQ(a->name, b->name);
    }
}

TEST_F(ProgressionDBTest, LongChordItemsAreCutTo255Bytes)
{
    ChordProgressionDB db;
    // The reader skips blanks: within 255 bytes the 7 still counts, past them it is cut off; a cut never
    // splits a character.
    const std::string inside = "Am" + std::string(252, ' ') + "7";
    // Here 2 + 253 blanks fill the 255 bytes, so the 7 is byte 256 and is lost. In the text above,
    // 2 + 252 + 1 = 255 just fits and reads as Am7.
    const std::string past = "Am" + std::string(253, ' ') + "7";
    // The two-byte character would take bytes 255 and 256, so the cut falls before it, at 254, and
    // plain Am remains.
    const std::string split = "Am" + std::string(252, ' ') + "\xC3\xA9" + "7";
    const std::string file = scratch / "Long.vqCHPR";
    WriteTextFile(file, "name=\"Long\"; chords=\"" + inside + "\",\"" + past + "\",\"" + split +
                            "\",\"G\"; \r\n"
                            "name=\"Next\"; chords=\"F\"; \r\n");
    ASSERT_EQ(db.LoadListFile(nullptr, file.c_str(), 0), 0);
    // The G after the long items, and the next record, show that a cut shortens only its own item
    // and reading goes on behind the full text.
    EXPECT_EQ(ChordsOf(db, "Long"),
              (std::vector<ChordAndLength>{{"Am7", 0}, {"Am", 0}, {"Am", 0}, {"G", 0}}));
    EXPECT_EQ(ChordsOf(db, "Next"), (std::vector<ChordAndLength>{{"F", 0}}));
}

TEST_F(ProgressionDBTest, BrokenInputIsRefusedClearlyAndLosesNothing)
{
    ChordProgressionDB db;
    const std::string file = scratch / "Broken.vqCHPR";
    // Each line breaks the format in its own way, between two good records that must survive.
    // "After" is good apart from the length "abc", which counts as 0 and leaves the 512 to the
    // second chord.
    WriteTextFile(file, "name=\"Before\"; chords=\"C\",\"G\"; \r\n"
                        "name=\"Open quote; chords=\"C; \r\n"
                        "name=\"Unclosed list\"; chords=\"Am\",; lengths=,,; \r\n"
                        "=; ;; name; chords; \r\n"
                        "name=\"Huge\"; chords=\"" +
                            std::string(70000, 'C') +
                            "\"; \r\n"
                            "name=\"After\"; chords=\"F\",\"C\"; lengths=abc,512; \r\n");
    ASSERT_EQ(db.LoadListFile(nullptr, file.c_str(), 0), 0);
    EXPECT_EQ(ChordsOf(db, "Before"), (std::vector<ChordAndLength>{{"C", 0}, {"G", 0}}));
    EXPECT_EQ(ChordsOf(db, "After"), (std::vector<ChordAndLength>{{"F", 0}, {"C", 512}}));
    EXPECT_EQ(db.FindRecord("Huge"), nullptr) << "a line too long for a record is dropped";
    // Whatever was read from broken text must be usable: a payload on each record, and intervals
    // on each chord, since a chord that can't be read is replaced by C major.
    for (DatabaseRecord* record : db.Records())
    {
        ASSERT_NE(record->payload, nullptr);
        for (BasicChord* chord : static_cast<ChordProgression*>(record->payload)->chords)
            EXPECT_FALSE(chord->intervals.IsEmpty()) << Str(record->name);
    }
    const int loaded = db.CountRecords();
    EXPECT_EQ(RecordNames(db),
              (std::vector<std::string>{"Before", "Open quote; chords=", "Unclosed list", "After"}))
        << "a quote left open runs to the next one; a line of bare keys has no name";
    // The comma after "Am" opens a second, empty item, which becomes a C; the empty lengths count
    // as 0.
    EXPECT_EQ(ChordsOf(db, "Unclosed list"), (std::vector<ChordAndLength>{{"Am", 0}, {"C", 0}}));

    // A packed file cut short, and a file that is not text, give -1 and leave the library as it was.
    ChordProgressionDB packed;
    const std::string saved =
        LoadCopy(packed, DefaultDataFile("Progressions/DefaultProgressions.vqCHPR"), "Packed.vqCHPR");
    // One marked record is enough: Save rewrites the whole file and returns the number of records
    // in it, not the number changed.
    packed.MarkRecordChanged(packed.GetRecord(0));
    ASSERT_EQ(packed.Save(), packed.CountRecords());
    std::string bytes = ReadTextFile(saved);
    // Guards the test itself: half of a nearly empty file would not be a meaningful cut through
    // packed data.
    ASSERT_GT(bytes.size(), 40u);
    const std::string truncated = scratch / "Truncated.vqCHPR";
    WriteTextFile(truncated, bytes.substr(0, bytes.size() / 2));
    EXPECT_EQ(db.LoadListFile(nullptr, truncated.c_str(), 0), -1);
    const std::string binary = scratch / "Binary.vqCHPR";
    // The length is passed because the fourth byte is zero, where a string built from plain C text
    // would end.
    WriteTextFile(binary, std::string("\x01\x02\x03\x00name=\"X\"; chords=\"C\";", 24));
    EXPECT_EQ(db.LoadListFile(nullptr, binary.c_str(), 0), -1);
    EXPECT_EQ(db.LoadListFile(nullptr, (scratch / "Missing.vqCHPR").c_str(), 0), -1);
    // Three failed loads in a row must neither remove records nor leave partly read ones behind.
    EXPECT_EQ(db.CountRecords(), loaded);

    // A file that cannot be written keeps its records changed and the old file as it was.
    const std::string before = ReadTextFile(file);
    // Write permission is taken from the folder, not from the file, so no file can be created or
    // renamed in it.
    std::filesystem::permissions(scratch.Path(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    db.MarkRecordChanged(db.FindRecord("Before"));
    const int32_t result = db.Save();
    // Restored before the checks, so that the second Save and the removal of the scratch folder
    // work whatever the checks find.
    std::filesystem::permissions(scratch.Path(), std::filesystem::perms::owner_all);
    // Root isn't held back by folder permissions, so the refusal can be expected only for other
    // users.
    if (::geteuid() != 0)
    {
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(db.FindRecord("Before")->HasFlag(record_flag::kChanged));
        EXPECT_EQ(ReadTextFile(file), before);
    }
    // With permissions back, the same call goes through, because the failed attempt left the
    // record marked.
    EXPECT_EQ(db.Save(), db.CountRecords());
    ChordProgressionDB reread;
    ASSERT_EQ(reread.LoadListFile(nullptr, file.c_str(), 0), 0);
    EXPECT_EQ(reread.CountRecords(), loaded);
}

// Follows progressions through AddProgression, which picks the file from the group, replaces a
// progression of the same name and saves at once. The library is then dropped and built again from
// the folder alone.
TEST_F(ProgressionDBTest, AddingProgressionsToGroupFiles)
{
    const std::string folder = scratch / "Progressions";
    std::filesystem::create_directory(folder);
    {
        ChordProgressionDB db(folder.c_str());
        // A library built on a folder becomes the one GetChordProgressionDB returns; once the
        // block destroys it, the answer is null again.
        EXPECT_EQ(GetChordProgressionDB(), &db);
        auto* first = new ChordProgression(PString("C G"));
        first->SetName("Rocker");
        DatabaseRecord* record = db.AddProgression(first, "Pop/Rock");
        ASSERT_NE(record, nullptr);
        // The slash of the group can't stand in a file name and becomes "^", so "Pop/Rock" is
        // stored as Pop^Rock.vqCHPR in the folder itself, not in a subfolder.
        EXPECT_STREQ(db.GetSourceFile(record->file), (folder + "/Pop^Rock.vqCHPR").c_str());
        EXPECT_STREQ(db.GetRecordGroup(record), "Pop/Rock");
        // The library takes over the very object it is given, so the caller must not delete it.
        EXPECT_EQ(ChordProgressionDB::GetProgression(record), first);
        EXPECT_FALSE(record->HasFlag(record_flag::kChanged)) << "the library is saved at once";

        auto* replacement = new ChordProgression(PString("C F G"));
        // Differs from "Rocker" only in case, which still counts as the same name. The new
        // spelling wins, as the saved text below shows. The first record and progression are not
        // touched after this.
        replacement->SetName("rocker");
        auto* second = new ChordProgression(PString("Am F"));
        second->SetName("Roller");
        db.AddProgression(replacement, "Pop/Rock");
        db.AddProgression(second, "Pop/Rock");
        auto* loose = new ChordProgression(PString("Dm G"));
        loose->SetName("Loose");
        // An empty group goes to a common file, UserProgressions.vqCHPR.
        EXPECT_STREQ(db.GetSourceFile(db.AddProgression(loose, "")->file),
                     (folder + "/UserProgressions.vqCHPR").c_str());
        auto* escaping = new ChordProgression(PString("E"));
        escaping->SetName("Escape");
        const char* target = db.GetSourceFile(db.AddProgression(escaping, "../..")->file);
        EXPECT_EQ(std::filesystem::path(target).parent_path(), std::filesystem::path(folder))
            << "a group never leads out of the library folder";
        // Five were added and "rocker" took the place of "Rocker", which leaves rocker, Roller,
        // Loose and Escape.
        EXPECT_EQ(db.CountRecords(), 4) << "a progression replaces the one of its name in its group";
        EXPECT_EQ(ChordsOf(db, "Rocker"), (std::vector<ChordAndLength>{{"C", 0}, {"F", 0}, {"G", 0}}));
    }
    EXPECT_EQ(GetChordProgressionDB(), nullptr);

    std::string text = RecordLines(folder + "/Pop^Rock.vqCHPR");
    // Creation date and time differ from run to run, so both items are cut out before the
    // comparison. A cut runs from the blank before creationdate= through the semicolon after the
    // creationdatetime= value; the blank behind it stays and separates what is left.
    for (size_t at = text.find(" creationdate="); at != std::string::npos; at = text.find(" creationdate="))
        text.erase(at, text.find("; ", text.find("creationdatetime=", at)) + 1 - at);
    EXPECT_EQ(text, "name=\"rocker\"; chords=\"C\",\"F\",\"G\"; group2=Pop/Rock; \r\n"
                    "name=\"Roller\"; chords=\"Am\",\"F\"; group2=Pop/Rock; \r\n");

    // Every file is found again, each record in its group, also one alone in its file.
    ChordProgressionDB reloaded(folder.c_str());
    reloaded.LoadLibrary();
    ASSERT_EQ(reloaded.CountRecords(), 4);
    EXPECT_STREQ(reloaded.GetRecordGroup(reloaded.FindRecord("Roller")), "Pop/Rock");
    // The group comes back exactly as given although the file name can't contain it, so it must be
    // read from the record and not from the name of the file.
    EXPECT_STREQ(reloaded.GetRecordGroup(reloaded.FindRecord("Escape")), "../..");
    EXPECT_STREQ(reloaded.GetRecordGroup(reloaded.FindRecord("Loose")), "");
}

TEST_F(ProgressionDBTest, GetProgressionHandsOutOnlyTheLibrarysOwn)
{
    ChordProgressionDB db;
    LoadCopy(db, DefaultDataFile("Progressions/DefaultProgressions.vqCHPR"), "Default.vqCHPR");
    DatabaseRecord* record = db.FindRecord("Doo-Wop");
    ASSERT_NE(record, nullptr);

    DatabaseRecord stranger;
    // The payload is a real progression, but the record was never added to a library.
    // GetProgression must go by that and not hand out the payload.
    stranger.payload = record->payload;
    ChordProgression* empty = ChordProgressionDB::GetProgression(&stranger);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->CountChords(), 0) << "a record of no library";
    EXPECT_EQ(ChordProgressionDB::GetProgression(nullptr), empty) << "one shared empty progression";

    // Two threads asking first get the same one.
    ChordProgression* seen[2] = {};
    // The threads write to different elements, and join comes before seen[0] is read, so the test
    // has no data race of its own.
    std::thread other([&] { seen[0] = ChordProgressionDB::GetProgression(&stranger); });
    seen[1] = ChordProgressionDB::GetProgression(&stranger);
    other.join();
    EXPECT_EQ(seen[0], empty);
    EXPECT_EQ(seen[1], empty);
}

// One thread adds and saves while the other searches, walks the records and computes columns. The
// final counts show that no progression was lost in memory or on disk.
TEST_F(ProgressionDBTest, SearchesWhileProgressionsAreAdded)
{
    const std::string folder = scratch / "Progressions";
    ChordProgressionDB db(folder.c_str());
    // The copy lies beside the library folder, not in it, so reading the folder at the end finds
    // only the added progressions.
    LoadCopy(db, DefaultDataFile("Progressions/DefaultProgressions.vqCHPR"), "Default.vqCHPR");
    std::thread adder(
        [&db]
        {
            for (int i = 0; i < 40; ++i)
            {
                auto* progression = new ChordProgression(PString("C Am F G"));
                progression->SetName(("Added " + std::to_string(i)).c_str());
                db.AddProgression(progression, i % 2 == 0 ? "Even" : "Odd");
            }
        });
    for (int i = 0; i < 40; ++i)
    {
        ChordProgression found;
        // EXPECT lets the loop run on after a failure. Leaving the test early would destroy a
        // thread that hasn't been joined, which ends the whole program.
        EXPECT_TRUE(db.FindProgression("Doo-Wop", &found));
        EXPECT_EQ(found.CountChords(), 4);
        int withChords = 0;
        db.ForEachProgression(
            [&](DatabaseRecord& record, ChordProgression& progression)
            {
                PString column;
                // Calls back into the library in the middle of its own walk, which must not block
                // on a lock the walk holds.
                EXPECT_TRUE(db.GetComputedField(&record, "chordcount", &column));
                withChords += progression.CountChords() > 0 ? 1 : 0;
                // Returning false continues the walk; the count of at least 14 below depends on
                // that.
                return false;
            });
        // Only a lower bound holds here, since the other thread may have added anything from 0 to
        // 40 progressions by now.
        EXPECT_GE(withChords, 14);
    }
    adder.join();
    // 14 delivered progressions and 40 added ones make 54; this total is certain only after the
    // join.
    EXPECT_EQ(db.CountRecords(), 54);
    ChordProgressionDB reread;
    reread.LoadFolder(folder.c_str(), ChordProgressionDB::kFileMask, 0);
    EXPECT_EQ(reread.CountRecords(), 40) << "every added progression was saved";
}
} // namespace progression_db_test
