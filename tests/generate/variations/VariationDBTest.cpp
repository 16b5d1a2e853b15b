/*
 * Checks the database of variations in three settings: built-ins alone, a library folder holding a
 * listed file, and a folder that is missing or empty. Tests on the fixture share no state, since
 * gtest builds a new fixture, and with it a new database, for each one. The library tests build
 * their databases from a path instead, because they follow one file from disk into records,
 * through a save and into a second database. Records and controllers are tied together by
 * GetVariation, while FindVariation gives the caller a controller of its own.
 */
#include "generate/variations/VariationDB.h"
#include "framework/PBuffer.h"
#include "library/LibraryFormat.h"
#include "library/PropertyList.h"
#include "library/TagList.h"

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Keeps the order of the array, so comparing the result with a list checks the sorting as well as
// the membership. ItemAt gives a pointer to the stored pointer, hence the double dereference.
std::vector<std::string> Names(const TArray<const PhraseController*>& controllers)
{
    std::vector<std::string> names;
    for (int i = 0; i < controllers.CountItems(); ++i)
        names.emplace_back((*controllers.ItemAt(i))->name.View());
    return names;
}

// The text a library file holds, unpacked when the save packed it.
std::string ReadText(const std::string& path)
{
    // Failures come back as marker texts rather than as test failures; the callers' searches then
    // miss and print the marker.
    PBuffer file;
    if (file.ReadFile(path.c_str()) != 0) return "<unreadable>";
    // The length is tested first, so the marker check runs only with at least four bytes to look
    // at; a shorter file is taken as plain text.
    if (file.Capacity() < 4 || !library_format::IsPackedMarker(file.Data()))
        return std::string(reinterpret_cast<const char*>(file.Data()), static_cast<size_t>(file.Capacity()));
    PBuffer unpacked;
    if (unpacked.Decompress(file) != 0) return "<broken block>";
    return std::string(reinterpret_cast<const char*>(unpacked.Data()),
                       static_cast<size_t>(unpacked.Capacity()));
}

class VariationDBTest : public ::testing::Test
{
protected:
    VariationDB fDb;
};

TEST_F(VariationDBTest, HoldsTheBuiltInsSortedByName)
{
    // With no folder given every record is a built-in, so the two counts agree. They part once a
    // listed file adds records.
    EXPECT_EQ(fDb.CountRecords(), 46);
    EXPECT_EQ(fDb.CountVariations(), 46);
    EXPECT_EQ(fDb.GetRecord(0)->name.View(), "Accents 4ths/8ths/16ths");
    EXPECT_EQ(fDb.GetRecord(45)->name.View(), "Velocity Range");
    // Neighbours are compared without regard to case, and equal names would pass.
    for (int i = 1; i < fDb.CountRecords(); ++i)
        EXPECT_LE(CompareNoCase(fDb.GetRecord(i - 1)->name.String(), fDb.GetRecord(i)->name.String()), 0);
    for (const DatabaseRecord* record : fDb.Records())
    {
        EXPECT_TRUE(record->HasFlag(record_flag::kBuiltIn));
        EXPECT_FALSE(record->HasFlag(record_flag::kChanged));
        EXPECT_EQ(record->group, -1);
        EXPECT_EQ(record->file, -1);
        // An assertion that stops the test, because the next check dereferences the tags.
        ASSERT_TRUE(record->tags);
        EXPECT_EQ(record->tags->CountItems(), 0);
        EXPECT_EQ(fDb.GetVariation(record).name, record->name);
    }
    EXPECT_EQ(fDb.Extension().View(), "lua");
}

TEST_F(VariationDBTest, FindVariationHandsOutOwnedCopies)
{
    struct Case
    {
        const char* asked;
        const char* found; // null: not found
    };
    // Two of the names asked for differ from the name found, so the lookup also accepts other
    // names for some variations. "Adjust Note Lengths" and its v2 must stay two separate results.
    const Case cases[] = {
        {"Swing", "Swing"},
        {"swing", nullptr}, // exact names only
        {"Drum Accents 8ths&16ths", "Accents 4ths/8ths/16ths"},
        {"Rhythm Mapper From Track", "Follow Track Rhythm"},
        {"Adjust Note Lengths", "Adjust Note Lengths"},
        {"Adjust Note Lengths v2", "Adjust Note Lengths v2"},
        {"No Such Variation", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.asked);
        // A controller is placed in the output beforehand, so a failed lookup that cleared or
        // replaced it would show.
        auto sentinel = std::make_unique<PhraseController>();
        PhraseController* const before = sentinel.get();
        std::unique_ptr<PhraseController> out = std::move(sentinel);
        const int32_t result = fDb.FindVariation(c.asked, &out);
        if (c.found == nullptr)
        {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(out.get(), before); // untouched
            // The form without an output reports the same miss as null instead of -1.
            EXPECT_EQ(fDb.FindVariation(c.asked), nullptr);
            continue;
        }
        ASSERT_EQ(result, 0);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->name.View(), c.found);
        // A copy: never the database's template, and changing it leaves the template alone.
        const DatabaseRecord* record = fDb.FindRecord(c.found);
        // Looked up by the found name, not the asked one, because the two may differ.
        ASSERT_NE(record, nullptr);
        const PhraseController& original = fDb.GetVariation(record);
        EXPECT_NE(out.get(), &original);
        EXPECT_EQ(out->CountParameters(), original.CountParameters());
        // The copy has its own parameters but runs the same callback as the template.
        EXPECT_EQ(out->callback, original.callback);
        // Parameter 0 may be touched only when the variation has one.
        if (out->CountParameters() > 0)
        {
            out->SetParamValue(0, 12345.0f);
            EXPECT_NE(original.GetParamValue(0), 12345.0f);
        }
    }
    EXPECT_EQ(fDb.FindVariation(nullptr), nullptr);

    // Each call makes a new object, even for the same name, so two uses in one chain can hold
    // different values.
    auto first = fDb.FindVariation("Adjust Note Lengths");
    auto second = fDb.FindVariation("Adjust Note Lengths");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first.get(), second.get());
}

TEST_F(VariationDBTest, ForeignRecordGivesTheEmptyController)
{
    // The record carries a built-in's name and still gets the empty controller: records are not
    // matched by name.
    DatabaseRecord foreign;
    foreign.name = "Swing";
    const PhraseController& empty = fDb.GetVariation(&foreign);
    EXPECT_EQ(empty.CountParameters(), 0);
    EXPECT_EQ(empty.callback, nullptr);
    EXPECT_TRUE(empty.name.IsEmpty());
    EXPECT_EQ(&fDb.GetVariation(nullptr), &empty); // one shared controller
    VariationDB other;
    // Even a genuine built-in record counts as foreign when it comes from another database, so a
    // record must be used with the database that holds it.
    EXPECT_EQ(&fDb.GetVariation(other.GetRecord(0)), &empty);
}

TEST_F(VariationDBTest, MenusByCategory)
{
    // The last argument of CollectByCategory is a mask of flags that keep a variation out. Adding
    // kTrackOnly drops the entries meant for tracks alone.
    constexpr uint32_t kPhrase = PhraseControllerFlags::kNeverOffered | PhraseControllerFlags::kTrackOnly;
    constexpr uint32_t kTrack = PhraseControllerFlags::kNeverOffered;

    const auto timing = Names(fDb.CollectByCategory(VariationCategory::RhythmAndTiming, false, kPhrase));
    // Punctuation takes part in the order: "Re-rhythmize Phrase" precedes "Remove Note" because
    // '-' is 45 and 'm' is 109.
    const std::vector<std::string> expectedTiming{"Adjust Note Lengths",
                                                  "Adjust Note Lengths v2",
                                                  "Apply Rhythm",
                                                  "Delay Notes",
                                                  "Double Note",
                                                  "Extract Notes",
                                                  "Extract Rhythm",
                                                  "Follow Track Rhythm",
                                                  "Humanize",
                                                  "Insert Connection To Next Phrase",
                                                  "Join Notes",
                                                  "Quantize",
                                                  "Re-rhythmize Phrase",
                                                  "Remove Note",
                                                  "Remove Short Notes",
                                                  "Rests",
                                                  "Rhythm Mapper",
                                                  "Staccato-Legato",
                                                  "Strumming",
                                                  "Swing"};
    EXPECT_EQ(timing, expectedTiming);

    // "Limit Note Range" is offered only on tracks.
    const auto pitchPhrase = Names(fDb.CollectByCategory(VariationCategory::NoteAndPitch, false, kPhrase));
    const auto pitchTrack = Names(fDb.CollectByCategory(VariationCategory::NoteAndPitch, true, kTrack));
    EXPECT_EQ(std::count(pitchPhrase.begin(), pitchPhrase.end(), "Limit Note Range"), 0);
    EXPECT_EQ(std::count(pitchTrack.begin(), pitchTrack.end(), "Limit Note Range"), 1);
    EXPECT_EQ(pitchTrack.size(), pitchPhrase.size() + 1);

    // Byte order: capitals before small letters.
    const auto dynamics =
        Names(fDb.CollectByCategory(VariationCategory::ExpressionAndDynamics, false, kPhrase));
    EXPECT_EQ(dynamics, (std::vector<std::string>{"Accents 4ths/8ths/16ths", "Expression", "Velocity",
                                                  "Velocity Generator", "Velocity Range"}));
    EXPECT_EQ(Names(fDb.CollectByCategory(VariationCategory::MidiUtilities, false, kPhrase)),
              std::vector<std::string>{"MIDI Echo"});
    EXPECT_EQ(Names(fDb.CollectByCategory(VariationCategory::PhraseOperations, false, kPhrase)),
              (std::vector<std::string>{"Double Phrase", "Mirror Horizontally", "Mirror Vertically",
                                        "Rotate Notes", "Simplify Phrase", "Slice Phrase", "Triple Phrase"}));
    // "Audio Gain" is in no menu.
    EXPECT_TRUE(fDb.CollectByCategory(VariationCategory::None, false, kTrack).IsEmpty());
    // A mask of 0 keeps nothing out, so the entry hidden by kNeverOffered just above now appears.
    EXPECT_EQ(Names(fDb.CollectByCategory(VariationCategory::None, false, 0)),
              std::vector<std::string>{"Audio Gain"});
}

TEST(VariationLibraryTest, ListedFilesLoadAndSaveWithEveryKey)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string list = scratch / "Scripts.lua";
    // The line starting with # gives no record, so two records are expected: 46 + 2 = 48. The
    // second record tests the splitting: the semicolons inside the braces belong to the value of
    // weird, and flag has no value at all.
    WriteTextFile(list, "# listed\nname=Arp Script; author=\"Ann\"; custom=1,2,3; @fav; \n"
                        "name=Other; weird={a=1;{b=2}}; flag; \n");
    WriteTextFile(scratch / "Ignored.txt", "name=Not Listed; \n");

    // Declared outside the block as a string of its own, since the records end with the database.
    std::string firstItems;
    {
        // The block ends this database before the file is read back, so the later checks rest on
        // what reached the disk and not on records in memory.
        VariationDB db(scratch.Path().c_str());
        EXPECT_EQ(db.CountRecords(), 48);
        EXPECT_EQ(db.CountVariations(), 46);
        DatabaseRecord* script = db.FindRecord("Arp Script");
        ASSERT_NE(script, nullptr);
        ASSERT_NE(db.FindRecord("Other"), nullptr);
        EXPECT_EQ(db.FindRecord("Not Listed"), nullptr);
        // A listed file is data, never a variation.
        EXPECT_EQ(db.FindVariation("Arp Script"), nullptr);
        EXPECT_EQ(db.GetVariation(script).CountParameters(), 0);
        EXPECT_EQ(db.GetVariation(script).name.View(), "");
        firstItems = std::string(script->tags->ToText().View());
        EXPECT_EQ(script->tags->Get("custom").View(), "1,2,3");
        EXPECT_EQ(script->tags->Get("author").View(), "Ann");
        // The tag has no value to compare, so its presence is checked through the index Find
        // returns.
        EXPECT_GE(script->tags->Find("@fav"), 0);
        EXPECT_EQ(std::string(db.FindRecord("Other")->tags->ToText().View()),
                  "name=Other; weird={a=1;{b=2}}; flag; ");

        // Gives the save a changed record in the listed file; "Other" in the same file stays
        // unmarked and must survive as well.
        db.MarkRecordChanged(script);
        EXPECT_GE(db.Save(), 0);
    }
    // Looks at the text itself first, without the database's own reading of it, so a fault in
    // writing can be told from one in loading.
    const std::string saved = ReadText(list);
    EXPECT_NE(saved.find("custom=1,2,3"), std::string::npos) << saved;
    EXPECT_NE(saved.find("weird={a=1;{b=2}}"), std::string::npos) << saved;

    VariationDB again(scratch.Path().c_str());
    ASSERT_NE(again.FindRecord("Arp Script"), nullptr);
    // The whole text is compared, so a lost, added or reordered item fails, not only a changed
    // value.
    EXPECT_EQ(std::string(again.FindRecord("Arp Script")->tags->ToText().View()), firstItems);
    EXPECT_EQ(std::string(again.FindRecord("Other")->tags->ToText().View()),
              "name=Other; weird={a=1;{b=2}}; flag; ");
    EXPECT_EQ(again.CountVariations(), 46);
}

TEST(VariationLibraryTest, MissingOrEmptyFolder)
{
    // A folder that does not exist is no error: the database comes up with its built-ins, just as
    // with an existing folder that holds nothing.
    VariationDB none("/nonexistent/folder/for/variations");
    EXPECT_EQ(none.CountRecords(), 46);
    ScratchFolder scratch;
    VariationDB empty(scratch.Path().c_str());
    EXPECT_EQ(empty.CountRecords(), 46);
    EXPECT_EQ(empty.GetRecord(0)->name.View(), "Accents 4ths/8ths/16ths");
    // Built-in records are never written.
    EXPECT_EQ(empty.Save(), 46);
}
} // namespace
