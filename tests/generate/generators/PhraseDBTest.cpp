/*
 * Exercises the phrase library through its public calls: looking up generators, computing display
 * fields, and writing library files to disk and reading them back. Tests build small phrases with
 * PlainPhrase, hand them to a PhraseDB, and read the results through records or GetPhraseDef. The
 * generator list is shared between databases, so it is cleared after each fixture test and again
 * inside tests that open a second database. Round trips let the writing database go out of scope
 * first, so what the second one finds must come from the files.
 */
#include "generate/generators/PhraseDB.h"

#include "framework/PBuffer.h"
#include "generate/generators/GeneratorRegistry.h"
#include "library/DatabaseRecord.h"
#include "library/TagList.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Builds a phrase without generators: notes of 128 ticks placed back to back, with absolute
// pitches rising from 60. The phrase length is independent of the note count, so a caller wanting
// them to match must work it out, as with 384 ticks for 3 notes. With events at 5 the last note
// has pitch 64, a number the read-back test relies on. Pitches are narrowed to int8_t, which holds
// up to 67 added to 60.
std::unique_ptr<PhraseDef> PlainPhrase(const char* name, int32_t length, int events)
{
    auto def = std::make_unique<PhraseDef>();
    def->name = PString(name);
    def->length = length;
    def->notes.length = length;
    for (int i = 0; i < events; ++i)
    {
        PhraseNoteEvent& note = def->notes.AddEvent();
        note.start = i * 128;
        note.length = 128;
        note.flags = PhraseNoteEvent::kAbsoluteNote;
        note.note_index = static_cast<int8_t>(60 + i);
    }
    return def;
}

// Expects the key to be a computed field and returns its text. The check is non-fatal, so on
// failure the caller still gets a string to compare. A comparison with "" therefore means that the
// field exists for the record but has nothing to show, which differs from the call returning
// false.
PString Field(PhraseDB& database, DatabaseRecord* record, const char* key)
{
    PString out;
    EXPECT_TRUE(database.GetComputedField(record, key, &out)) << key;
    return out;
}

class PhraseDBTest : public ::testing::Test
{
protected:
    // Runs after the test body has returned, so a PhraseDB local to the test is already destroyed
    // when the shared list is emptied.
    void TearDown() override { ClearGeneratorList(); }
};
} // namespace

TEST(PhraseLengthText, Table)
{
    struct Case
    {
        int32_t ticks;
        const char* text;
    };
    // The rows fit one rule: the text uses the largest of quarter (256), eighth (128) and
    // sixteenth (64) that divides the ticks evenly. So 384 is no whole number of quarters and
    // reads 3/8, while 1024 stays 4/4. If none fits, sixteenths are counted and the rest dropped:
    // 100 gives 1/16 and 63 gives 0. The negative length has its own text.
    const Case cases[] = {{-1, "---"},  {0, "0"},     {1024, "4/4"}, {256, "1/4"},  {384, "3/8"},
                          {128, "1/8"}, {96, "1/16"}, {64, "1/16"},  {320, "5/16"}, {100, "1/16"},
                          {63, "0"},    {1, "0"},     {1152, "9/8"}, {4096, "16/4"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatPhraseLength(c.ticks).View(), c.text) << c.ticks;
}

TEST(PhraseNames, FractionsAreMadeUniform)
{
    struct Case
    {
        const char* stored;
        const char* shown;
    };
    // A dash or tilde between two numbers turns into a slash, with or without parentheses, and
    // more than once in a name. The "Plain" row guards names without a fraction against change.
    const Case cases[] = {
        {"Waltz (3-4)", "Waltz (3/4)"},
        {"Waltz 3~4", "Waltz 3/4"},
        {"Shuffle 6-8 A", "Shuffle 6/8 A"},
        {"Odd (3-16)", "Odd (3/16)"},
        {"Plain", "Plain"},
        {"1-2 and 1~2", "1/2 and 1/2"},
        {"Mixed (4-4) 4~4", "Mixed (4/4) 4/4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PhraseDB::NormalisePhraseName(PString(c.stored)).View(), c.shown) << c.stored;
}

TEST_F(PhraseDBTest, FindGenerator)
{
    PhraseDB database;
    // Constructing a database makes it the one GetPhraseDB returns, which lets code without a
    // reference to it reach the library.
    EXPECT_EQ(GetPhraseDB(), &database);
    EXPECT_EQ(database.FindGenerator("LineGen", nullptr), -1);
    EXPECT_EQ(database.FindGenerator("No Such Generator", nullptr), -1);

    // A failed lookup must leave the output definition as it was, so the name set here has to
    // survive.
    PhraseDef out;
    out.name = PString("kept");
    EXPECT_EQ(database.FindGenerator("Nothing", &out), -1);
    EXPECT_EQ(out.name.View(), "kept");

    // Lookup ignores case, and the definition receives the generator's own spelling, not the
    // spelling asked for. The generators are asserted before use because the parameter count is
    // read through the pointer.
    ASSERT_EQ(database.FindGenerator("bass generator", &out), 0);
    EXPECT_EQ(out.name.View(), "Bass Generator");
    ASSERT_TRUE(out.note_generator);
    ASSERT_TRUE(out.rhythm_generator);
    EXPECT_EQ(out.note_generator->CountParameters(), 4);

    // "LineGen" stands for a record "Line" of the generator group.
    auto line = PlainPhrase("Line", 0, 0);
    // The same "LineGen" lookup failed before this record existed, so the later success comes from
    // the record. AddPhraseDef takes over the phrase, leaving the local pointer null.
    database.AddPhraseDef(true, std::move(line), PhraseDB::kGeneratorGroup, false);
    EXPECT_EQ(database.FindGenerator("LineGen", nullptr), 0);
    EXPECT_TRUE(database.FindRecord("Line", PhraseDB::kGeneratorGroup)->HasFlag(record_flag::kHidden));

    // A rhythm generator is not a record of the library.
    EXPECT_EQ(database.FindGenerator("Rhythm Lab", nullptr), -1);
}

TEST_F(PhraseDBTest, GetPhraseDefOfAForeignRecordIsTheSharedEmptyDefinition)
{
    PhraseDB database;
    // This record was never added to the database. It gets the same definition as a null record,
    // so callers can read the result without a null check, but anything written to it would be
    // seen by later callers too.
    DatabaseRecord stranger;
    PhraseDef* empty = database.GetPhraseDef(&stranger);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty, database.GetPhraseDef(nullptr));
    EXPECT_TRUE(empty->name.IsEmpty());
}

TEST_F(PhraseDBTest, ComputedFields)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    PhraseDB database(folder.Path().c_str());
    // The length of 384 ticks is exactly three notes of 128, which gives the 3/8 expected in two
    // of the fields below.
    DatabaseRecord* phrase = database.AddPhraseDef(false, PlainPhrase("Riff", 384, 3), "Mine", false);
    ASSERT_NE(phrase, nullptr);
    EXPECT_EQ(Field(database, phrase, "namewithlength").View(), "Riff  [c:00340000](3/8)");
    EXPECT_EQ(Field(database, phrase, "lengthbeats").View(), "3/8");
    EXPECT_EQ(Field(database, phrase, "length").View(), "1");
    EXPECT_EQ(Field(database, phrase, "phrasekind").View(), "4");

    // A generator has no length of its own: the length fields still succeed but are empty, and the
    // combined name has no suffix.
    DatabaseRecord* generator = database.FindRecord("Arpeggiator", PhraseDB::kGeneratorGroup);
    EXPECT_EQ(Field(database, generator, "namewithlength").View(), "Arpeggiator");
    EXPECT_EQ(Field(database, generator, "lengthbeats").View(), "");
    EXPECT_EQ(Field(database, generator, "length").View(), "");
    EXPECT_EQ(Field(database, generator, "phrasekind").View(), "1");

    // The name is stored in the record, not computed, so the call reports false for it.
    PString out;
    EXPECT_FALSE(database.GetComputedField(generator, "name", &out));
}

TEST_F(PhraseDBTest, LibraryFilesKeepUnknownKeysAndReadBack)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    {
        PhraseDB database(folder.Path().c_str());
        DatabaseRecord* record =
            database.AddPhraseDef(false, PlainPhrase("Groove (3-4)", 768, 5), "Bass", false);
        ASSERT_NE(record, nullptr);
        ASSERT_TRUE(record->tags);
        // One key the library does not know and one ordinary key. Both are set after the phrase
        // was added, so the record is marked as changed before saving.
        record->tags->Add("futurekey", "some value");
        record->tags->Add("author", "me");
        database.MarkRecordChanged(record);
        EXPECT_GE(database.Save(), 1);
    }
    bool written = false;
    // The search goes through subfolders and checks the extension alone, so the test does not
    // depend on how the library names or arranges its files.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path()))
        written = written || entry.path().extension() == ".vqPHRS";
    ASSERT_TRUE(written);

    ClearGeneratorList();
    PhraseDB database;
    database.LoadCustomFolder(folder.Path().c_str());
    EXPECT_EQ(database.CustomFolder().View(), folder.Path());
    // The phrase was stored with "3-4" and is found with "3/4", so the lookup has to use the
    // normalised form after loading.
    DatabaseRecord* record = database.FindRecord("Groove (3/4)");
    ASSERT_NE(record, nullptr) << "the loaded name is normalised";
    ASSERT_TRUE(record->tags);
    EXPECT_EQ(record->tags->Get("futurekey").View(), "some value");
    EXPECT_EQ(record->tags->Get("author").View(), "me");
    // A negative index means the tag is absent: the group given when the phrase was added must not
    // come back as a tag.
    EXPECT_LT(record->tags->Find("group"), 0);
    const PhraseDef* def = database.GetPhraseDef(record);
    EXPECT_EQ(def->length, 768);
    ASSERT_EQ(def->notes.CountEvents(), 5);
    EXPECT_EQ(def->notes.EventAt(4).note_index, 64);

    // Saved again, the unknown keys are written back.
    database.MarkRecordChanged(record);
    EXPECT_GE(database.Save(), 1);
    // Unloading takes the records away, so the pointer is fetched again after the second load
    // instead of being reused.
    database.UnloadCustomFolder();
    EXPECT_EQ(database.FindRecord("Groove (3/4)"), nullptr);
    database.LoadCustomFolder(folder.Path().c_str());
    record = database.FindRecord("Groove (3/4)");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->tags->Get("futurekey").View(), "some value");
}

TEST_F(PhraseDBTest, FlatPayloadsAreParsedOnFirstUse)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    {
        PhraseDB database(folder.Path().c_str());
        // The last argument is true here and no Save call follows, yet the second database must
        // find the phrase in the folder.
        database.AddPhraseDef(false, PlainPhrase("Kept Flat", 512, 2), "", true);
    }
    ClearGeneratorList();
    PhraseDB database;
    // Set before the folder is loaded, since it governs how payloads are kept as they are read.
    database.SetKeepPayloadsFlat(true);
    database.LoadCustomFolder(folder.Path().c_str());
    DatabaseRecord* record = database.FindRecord("Kept Flat");
    ASSERT_NE(record, nullptr);
    // Either flag counts as unparsed. The length text is asked for before GetPhraseDef, and 512
    // ticks give 2/4. GetPhraseDef then parses the payload and must clear both flags.
    EXPECT_TRUE(record->HasFlag(record_flag::kFlat) || record->HasFlag(record_flag::kPacked));
    EXPECT_EQ(Field(database, record, "lengthbeats").View(), "2/4");
    const PhraseDef* def = database.GetPhraseDef(record);
    EXPECT_FALSE(record->HasFlag(record_flag::kFlat) || record->HasFlag(record_flag::kPacked));
    EXPECT_EQ(def->name.View(), "Kept Flat");
    EXPECT_EQ(def->notes.CountEvents(), 2);
}

TEST_F(PhraseDBTest, ReplacingAPhraseMovesItToItsNewName)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    PhraseDB database(folder.Path().c_str());
    database.AddPhraseDef(false, PlainPhrase("Old Name", 256, 1), "Keys", true);
    // The last argument names the phrase to replace, while the new record takes its name from the
    // definition. The old entry must disappear, or the group would hold both.
    database.ReplacePhrase(PlainPhrase("New Name", 512, 2), "Keys", "Old Name");
    EXPECT_EQ(database.FindRecord("Old Name", "Keys"), nullptr);
    DatabaseRecord* record = database.FindRecord("New Name", "Keys");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(database.GetPhraseDef(record)->length, 512);
    // With no phrase under the old name, the call must not fall back to adding the new one.
    database.ReplacePhrase(PlainPhrase("Other", 1, 0), "Keys", "Missing");
    EXPECT_EQ(database.FindRecord("Other", "Keys"), nullptr);
}

TEST_F(PhraseDBTest, StoredGeneratedPhrasesFindTheirGenerator)
{
    PhraseDB database;
    PhraseDef phrase;
    ASSERT_EQ(database.FindGenerator("Arpeggiator", &phrase), 0);
    phrase.name = PString("My Arpeggio");
    // The value is changed so that the later check can tell restored parameters from a freshly
    // created generator.
    phrase.note_generator->SetParamValue(phrase.note_generator->FindParameter("keyrange"), 7.0f);
    PBuffer stored;
    phrase.Flatten(&stored);

    PhraseDef read;
    // The buffer borrows the bytes of the stored one, which must stay alive and unchanged while
    // the phrase is read.
    PBuffer in = PBuffer::Borrow(stored.Data(), stored.Length());
    ASSERT_EQ(read.Unflatten(&in), 0);
    EXPECT_EQ(read.name.View(), "My Arpeggio");
    ASSERT_TRUE(read.note_generator);
    EXPECT_EQ(read.note_generator->name.View(), "Arpeggiator");
    // Not missing, with its 6 parameters present, means the stored name was matched to a real
    // generator and not just kept as text.
    EXPECT_FALSE(read.note_generator->IsMissing());
    EXPECT_EQ(read.note_generator->CountParameters(), 6);
    EXPECT_FLOAT_EQ(read.note_generator->GetParamValue(read.note_generator->FindParameter("keyrange")), 7.0f);
    ASSERT_TRUE(read.rhythm_generator);
    EXPECT_EQ(read.rhythm_generator->name.View(), "Rhythm Lab");

    // An older stored name reads as the generator it became.
    PhraseDef motive;
    ASSERT_EQ(database.FindGenerator("Motive Generator", &motive), 0);
    // Only the name is altered before flattening, so the bytes carry the older name with the data
    // of the current generator.
    motive.note_generator->name = PString("Melody Editor");
    PBuffer older;
    motive.Flatten(&older);
    PhraseDef renamed;
    PBuffer olderIn = PBuffer::Borrow(older.Data(), older.Length());
    ASSERT_EQ(renamed.Unflatten(&olderIn), 0);
    EXPECT_EQ(renamed.note_generator->name.View(), "Motive Generator");
    EXPECT_FALSE(renamed.note_generator->IsMissing());
}

TEST_F(PhraseDBTest, UnpackedFileCutShortKeepsTheWholeRecordsAndNamesTheRest)
{
    // Three phrases as binary records behind the marker, not packed: the form a library keeps on disk when
    // it is written uncompressed.
    std::string whole = "VQBN";
    size_t lastStart = 0;
    for (const char* name : {"First", "Second", "Third"})
    {
        // Noted before each append, so after the loop it holds the offset at which "Third" begins.
        lastStart = whole.size();
        PBuffer stored;
        PlainPhrase(name, 512, 3)->Flatten(&stored);
        whole.append(reinterpret_cast<const char*>(stored.Data()), static_cast<size_t>(stored.Length()));
    }

    // Every cut inside the last record, in both ways of keeping the payloads. A record that ends where its
    // trailer (presence word and empty comment) would begin is one stored without it, which the format
    // allows.
    const size_t trailerStart = whole.size() - 3;
    for (const bool flat : {false, true})
    {
        // Starts one byte into the last record: a cut exactly at its start would leave a complete
        // file of two records, with nothing to report.
        for (size_t cut = lastStart + 1; cut < whole.size(); ++cut)
        {
            if (cut == trailerStart) continue;
            SCOPED_TRACE(testing::Message()
                         << (flat ? "flat, " : "") << "cut at " << cut << " of " << whole.size());
            ScratchFolder folder;
            ASSERT_TRUE(folder.Ok());
            WriteTextFile(folder / "Cut.vqPHRS", whole.substr(0, cut));
            // TearDown does not run between rounds, so the shared list is cleared by hand before
            // each new database.
            ClearGeneratorList();
            PhraseDB database;
            database.SetKeepPayloadsFlat(flat);
            // Counted before loading, so the checks do not depend on how many records the library
            // brings itself.
            const int32_t builtIn = database.CountRecords();
            database.LoadCustomFolder(folder.Path().c_str());
            ASSERT_EQ(database.CountRecords(), builtIn + 2);
            ASSERT_NE(database.FindRecord("First"), nullptr);
            ASSERT_NE(database.FindRecord("Second"), nullptr);
            // Reading the notes makes a flat payload parse, which shows that the record just
            // before the cut is intact in both modes.
            EXPECT_EQ(database.GetPhraseDef(database.FindRecord("Second"))->notes.CountEvents(), 3);
            const std::vector<PString> report = database.LoadReport();
            ASSERT_EQ(report.size(), 1u);
            EXPECT_NE(report[0].View().find("Cut.vqPHRS"), std::string_view::npos) << report[0].View();
            // Records are counted from zero in the report, so "record 2" is the third phrase.
            EXPECT_NE(report[0].View().find("record 2"), std::string_view::npos) << report[0].View();
        }
    }

    // The uncut file is the counterpart: all three phrases load and the report stays empty, so the
    // reports above come from the cuts.
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    WriteTextFile(folder / "Whole.vqPHRS", whole);
    ClearGeneratorList();
    PhraseDB database;
    const int32_t builtIn = database.CountRecords();
    database.LoadCustomFolder(folder.Path().c_str());
    EXPECT_EQ(database.CountRecords(), builtIn + 3);
    EXPECT_TRUE(database.LoadReport().empty());
}
