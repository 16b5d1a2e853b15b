/*
 * Checks the texts that ChordProgressionDB computes for the columns of a progression record: kind,
 * chord count, length, name with length, complexity and chord list. The fixture loads the
 * delivered chord library before a progression is built from chord names. Tests then load the
 * default progressions or put small records into the table, and read a column as plain text with a
 * marker for a refused key. The expected texts are exact, so a change to a formula or to the
 * wording shows up here.
 */
#include "theory/ChordProgressionDB.h"

#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/ChordProgression.h"

#include "TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

namespace progression_db_columns_test
{

namespace
{

std::string Str(const PString& text)
{
    return std::string(text.View());
}

class ProgressionDBColumnsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ASSERT stops a test whose chord library failed to load; otherwise the chord names below
        // would give misleading column errors.
        ASSERT_EQ(chords.LoadListFile(nullptr, DefaultDataFile("Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
    }

    // A record of db holding the progression of the chord names, with the lengths in order.
    DatabaseRecord* Add(const char* name, const char* chordNames, std::initializer_list<int> lengths = {})
    {
        auto* progression = new ChordProgression(PString(chordNames));
        // The cases with an empty text need a progression without chords, so the list is emptied
        // whatever the constructor makes of that text.
        if (*chordNames == 0) progression->chords.MakeEmpty();
        progression->SetName(name);
        int i = 0;
        // Lengths go to the chords from the first on, so a caller gives no more lengths than the
        // text has chords; chords past the list keep the length the constructor gave them.
        for (int length : lengths)
            progression->GetChord(i++)->length = length;
        auto* record = new DatabaseRecord;
        record->payload = progression;
        record->name.SetTo(name);
        db.AddToTable(record);
        return record;
    }

    std::string Column(DatabaseRecord* record, const char* key)
    {
        PString out("<none>");
        if (!db.GetComputedField(record, key, &out)) return "<false>";
        return Str(out);
    }

    TheorySettingsForTest settings;
    // Members are destroyed in reverse order, so the chord library is there before the
    // progressions and outlives them.
    ChordDB chords;
    ChordProgressionDB db;
};

} // namespace

TEST_F(ProgressionDBColumnsTest, ColumnsOfTheDefaultLibrary)
{
    ASSERT_EQ(db.LoadListFile(nullptr, DefaultDataFile("Progressions/DefaultProgressions.vqCHPR").c_str(), 0),
              0);
    struct Row
    {
        const char* name;
        const char* kind;
        const char* count;
        const char* length;
        const char* nameWithLength;
        const char* complexity;
        const char* chordList;
    };
    // complexity: 1000000 + 100000 × chords + 1000 × intervals + 10 × first letter + (second + third) mod 10.
    const Row rows[] = {
        {"I V vi IV", "1", "4", "4096", "I V vi IV (16 beats)", "1412738", "I - V - VIm - IV"},
        {"Plagal Cadence", "1", "2", "0", "Plagal Cadence", "1206805", "IV - I"},
        {"Twelve-Bar Blues", "1", "12", "12288", "Twelve-Bar Blues (48 beats)", "2248840",
         "I7 - IV7 - I7 - I7 - IV7 - IV7 - I7 - I7 - V7 - IV7 - I7 - V7"},
        {"Major II-V-I", "1", "3", "4096", "Major II-V-I (16 beats)", "1312773", "IIm7 - V7 - Imaj7"},
        {"Minor II-V-I", "2", "3", "4096", "Minor II-V-I (16 beats)", "1312775", "IIm7b5 - V7 - Im7"},
        {"Rhythm Turnaround", "1", "4", "2048", "Rhythm Turnaround (8 beats)", "1416825",
         "Imaj7 - VIm7 - IIm7 - V7"},
        {"Andalusian Cadence", "2", "4", "4096", "Andalusian Cadence (16 beats)", "1412650",
         "Im - bVII - bVI - V"},
        {"Minor Shuttle", "2", "2", "4096", "Minor Shuttle (16 beats)", "1206775", "Im - bVII"},
        {"C Major Turnaround", "4", "4", "4096", "C Major Turnaround (16 beats)", "1413679",
         "C - Am - Dm - G7"},
    };
    // The beats in the names come from 256 units to a beat: 4096 / 256 = 16. "I V vi IV" has 4
    // triads with 12 intervals, so its complexity is 1000000 + 400000 + 12000 + 10 × 73 + (32 +
    // 86) mod 10 = 1412738. Twelve chords carry into the millions, which gives the blues 2248840.
    for (const Row& row : rows)
    {
        DatabaseRecord* record = db.FindRecord(row.name);
        ASSERT_NE(record, nullptr) << row.name;
        EXPECT_EQ(Column(record, "progkind"), row.kind) << row.name;
        EXPECT_EQ(Column(record, "chordcount"), row.count) << row.name;
        EXPECT_EQ(Column(record, "length"), row.length) << row.name;
        EXPECT_EQ(Column(record, "namewithlength"), row.nameWithLength) << row.name;
        EXPECT_EQ(Column(record, "complexity"), row.complexity) << row.name;
        EXPECT_EQ(Column(record, "chordlist"), row.chordList) << row.name;
    }
    // Every column the browser offers is answered.
    for (const ProgressionColumnInfo& column : kProgressionColumns)
    {
        EXPECT_NE(Column(db.FindRecord("Doo-Wop"), column.key), "<false>") << column.key;
        // A template is the key in braces, so "chordlist" has to go with "{chordlist}"; a key
        // renamed on one side only fails here.
        EXPECT_EQ(std::string("{") + column.key + "}", column.templateText);
    }
}

TEST_F(ProgressionDBColumnsTest, KindFollowsTheTonicThenTheDominant)
{
    struct Case
    {
        const char* chords;
        const char* kind;
    };
    const Case cases[] = {
        {"I IV V VIm", "1"}, {"Im IVm Vm", "2"}, {"C F G", "4"},
        {"", "0"},           {"IV V", "1"}, // no tonic: the major dominant
        {"IV Vm", "2"},                     // no tonic: the minor dominant
        {"IIm7 Im7 I", "2"},                // the first tonic triad decides
        {"bI Vm", "2"},                     // an altered root is no tonic
        {"Isus4 Vm", "2"},                  // a suspended tonic is no triad of either kind
        {"IV IIm", "1"},                    // neither: major
        {"I C", "1"},                       // only the first chord says whether degrees are used
    };
    for (const Case& c : cases)
        EXPECT_EQ(Column(Add(c.chords, c.chords), "progkind"), c.kind) << c.chords;
}

// Whole beats are the summed lengths divided by 256, rounded down but shown as at least 1 for a
// positive sum. A sum of zero or less adds nothing to the name.
TEST_F(ProgressionDBColumnsTest, NameWithLengthInBeats)
{
    struct Case
    {
        std::initializer_list<int> lengths;
        const char* text;
    };
    // Sums of 256 and 300 both print 1, but only 300 takes the plural, so the word doesn't follow
    // from the printed number alone. With wrapping, INT32_MIN + -1 would turn into a huge positive
    // length instead of the bare name.
    const Case cases[] = {
        {{1024, 1024, 1024}, "Three (12 beats)"},
        {{128, 128, 0}, "Three (1 beat)"},
        {{1, 0, 0}, "Three (1 beat)"},
        {{100, 100, 100}, "Three (1 beats)"},
        {{0, 0, 0}, "Three"},
        {{0, 512, 0}, "Three (2 beats)"}, // the total counts, not the first chord
        // Lengths of a damaged file: the total stays at the end of the integer range rather than wrapping.
        {{INT32_MAX, INT32_MAX, 256}, "Three (8388607 beats)"},
        {{INT32_MIN, -1, 0}, "Three"},
    };
    for (const Case& c : cases)
    {
        DatabaseRecord* record = Add("Three", "C F G", c.lengths);
        EXPECT_EQ(Column(record, "namewithlength"), c.text);
        // The cases share one name, so the record is taken out before the next is added; its
        // pointer is not used after this.
        db.RemoveRecord(record);
    }
}

// Short names and non-ASCII bytes are the edge cases: a missing character counts 0, and a negative
// byte lowers the sum. For the two-byte name that is 1103000 - 610 - 7 = 1102383.
TEST_F(ProgressionDBColumnsTest, ComplexityFromCountsAndTheName)
{
    struct Case
    {
        const char* name;
        const char* chords;
        const char* complexity;
    };
    const Case cases[] = {
        {"ab", "C G", "1206658"}, // 1000000 + 200000 + 6000 + 10 × 'A' + ('b' + 0) mod 10
        {"Ab", "C G", "1206658"}, // a lower-case first letter counts as upper case
        {"x", "C", "1103880"},    // characters past the end count 0
        {"", "C", "1103000"},
        {"\xC3\xA9", "C", "1102383"},    // signed bytes: 10 × -61 + (-87 mod 10 = -7)
        {"Q7th", "C7 Cmaj9", "1209811"}, // 4 + 5 intervals; '7' + 't' = 171
        {"Nothing", "", "1000787"},
    };
    for (const Case& c : cases)
    {
        DatabaseRecord* record = Add(c.name, c.chords);
        EXPECT_EQ(Column(record, "complexity"), c.complexity) << c.name;
        db.RemoveRecord(record);
    }
}

TEST_F(ProgressionDBColumnsTest, ChordListLeavesOutBassAndOctaveAndUnknownKeysAnswerNothing)
{
    auto* progression = new ChordProgression(PString("G7/B C3 Am"));
    auto* record = new DatabaseRecord;
    record->payload = progression;
    db.AddToTable(record);
    EXPECT_EQ(Column(record, "chordlist"), "G7 - C - Am");
    EXPECT_EQ(Column(record, "chordcount"), "3");

    // The preset text shows whether a refused call writes to its output. "chords" is refused too:
    // it is an item of the library file, not a computed column.
    PString out("kept");
    EXPECT_FALSE(db.GetComputedField(record, "colour", &out));
    EXPECT_FALSE(db.GetComputedField(record, "chords", &out));
    // A record without a payload has no chords to count, and that must be a refusal rather than
    // "0".
    DatabaseRecord empty;
    EXPECT_FALSE(db.GetComputedField(&empty, "chordcount", &out));
    EXPECT_FALSE(db.GetComputedField(nullptr, "chordcount", &out));
    EXPECT_EQ(Str(out), "kept") << "a refused column leaves the text as it was";
}
} // namespace progression_db_columns_test
