/*
 * Checks the chord library from several sides: finding chords by pitches, by name and by
 * pitch-class mask, naming unknown sets, reading and writing record lines, and the computed
 * columns. ChordDBTest loads the default chord file into a fresh ChordDB for each test, while
 * LinesDB writes a few hand-made lines to a scratch folder and loads those. A ChordDB registers
 * itself globally when constructed, and free functions such as FindChordByMask take no database
 * argument, so their answers depend on which library is registered at that moment. The last test
 * replaces picked examples with an exhaustive comparison over all 4095 non-empty masks.
 */
#include "theory/ChordDB.h"

#include "library/PropertyList.h"
#include "theory/BasicChord.h"

#include "TheoryTestSupport.h"
#include "tests/library/LibraryTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

namespace chord_db_test
{

namespace
{

std::string Str(const PString& text)
{
    return std::string(text.View());
}

// The program's chord library over the delivered default data.
class ChordDBTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so a chord file that can't be loaded
    // shows up as one load error and not as a row of wrong names.
    void SetUp() override
    {
        ASSERT_EQ(db.LoadListFile(nullptr, DefaultDataFile("Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
    }

    // Code 0 is expected even for a set that no record has, since the unknown-chord tests come
    // through here too and get a made-up name. To tell a library hit from an unknown chord, a test
    // has to look at the name.
    BasicChord Find(std::vector<unsigned char> pitches, bool fuzzy = false, bool withOctave = false)
    {
        BasicChord chord;
        EXPECT_EQ(db.FindChord(pitches.data(), static_cast<int>(pitches.size()), &chord, fuzzy, withOctave),
                  0);
        return chord;
    }

    // Declared before db, so the settings are constructed first and destroyed last, and the
    // library lives entirely within them.
    TheorySettingsForTest settings;
    ChordDB db;
};

// A database with the given record lines, for the parser's corner cases.
class LinesDB
{
public:
    explicit LinesDB(const std::string& lines)
    {
        const std::string file = scratch / "Lines.vqCHRD";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before LoadListFile opens it. Binary mode keeps the line ends exactly as given.
        std::ofstream(file, std::ios::binary) << lines;
        db.LoadListFile(nullptr, file.c_str(), 0);
    }
    // Members are built in this order: the folder exists before the constructor body writes into
    // it, and it outlives db.
    ScratchFolder scratch;
    ChordDB db;
};

} // namespace

TEST_F(ChordDBTest, RegistersItselfAsTheProgramsChordLibrary)
{
    EXPECT_EQ(GetChordLibrary(), &db);
    EXPECT_EQ(GetChordDB(), &db);
    {
        // Construction alone registers a library: this one loads nothing and still takes over from
        // db.
        ChordDB other;
        EXPECT_EQ(GetChordLibrary(), &other);
    }
    EXPECT_EQ(GetChordLibrary(), nullptr) << "a destroyed library leaves no dangling registration";
    // Destroying the inner library cleared the registration without bringing back the earlier one,
    // so db is put back by hand.
    SetChordLibrary(&db);
}

TEST_F(ChordDBTest, FindChordNamesNoteSets)
{
    struct Case
    {
        std::vector<unsigned char> pitches;
        const char* name;
        int root;
    };
    // Without fuzzy matching the lowest pitch is the root, and root is that pitch modulo 12: {57,
    // 60, 64} has intervals 0, 3, 7 on 57 % 12 = 9. The same classes can thus get two names: C, D
    // and G are a Sus 2 from 60, but a Sus 4 on 7 when 67 is lowest.
    const Case cases[] = {
        {{60, 64, 67}, "Major", 0},
        {{62, 66, 69}, "Major", 2},
        {{57, 60, 64}, "Minor", 9},
        {{60, 67}, "5th", 0},
        {{60, 63, 66}, "Diminished", 0},
        {{60, 64, 68}, "Augmented", 0},
        {{60, 64, 66}, "Flat 5th", 0},
        {{60, 62, 67}, "Sus 2", 0},
        {{67, 72, 74}, "Sus 4", 7},
        {{60, 64, 67, 69}, "6th", 0},
        {{60, 64, 67, 70}, "Dominant 7th", 0},
        {{60, 64, 67, 71}, "Major 7th", 0},
        {{62, 65, 69, 72}, "Minor 7th", 2},
        {{71, 74, 77, 81}, "Minor 7th Flat 5th", 11},
        {{60, 63, 66, 69}, "Diminished 7th", 0},
        {{60, 63, 67, 71}, "Minor Major 7th", 0},
        {{60, 63, 65, 67}, "Minor Add 4th", 0},
        {{60, 64, 67, 69, 74}, "6/9", 0},
        {{60, 64, 67, 74}, "Add 9th", 0},
        {{55, 59, 62, 65, 69}, "9th", 7},
        {{60, 64, 67, 70, 74, 81}, "13th", 0},
    };
    for (const Case& c : cases)
    {
        const BasicChord chord = Find(c.pitches);
        EXPECT_EQ(Str(chord.name), c.name) << c.name;
        EXPECT_EQ(chord.root, c.root) << c.name;
        // The octave stays -1 unless withOctave asks for it; with it, 60 / 12 gives the 5 expected
        // below.
        EXPECT_EQ(chord.octave, -1) << c.name;
    }
    EXPECT_EQ(Find({60, 64, 67}, false, true).octave, 5);
    EXPECT_EQ(ListOf(Find({62, 66, 69}).intervals.Items()), (std::vector<int>{0, 4, 7}))
        << "the library chord stays on its intervals; only the copy gets the root";
    BasicChord major;
    ASSERT_EQ(db.GetChordByName("Major", &major), 0);
    EXPECT_EQ(major.root, 0);
}

TEST_F(ChordDBTest, FuzzyMatchVoicesALibraryChordOverThePitches)
{
    const BasicChord inverted = Find({64, 67, 72}, true);
    EXPECT_EQ(Str(inverted.name), "Major");
    EXPECT_EQ(inverted.root, 0);
    EXPECT_EQ(Str(inverted.voicingPattern), "Custom@1;0;0");
    EXPECT_EQ(inverted.octave, -1);
    // The octave follows the lowest pitch, 64 / 12 = 5, although the root sounds at 72, which
    // would give 6.
    EXPECT_EQ(Find({64, 67, 72}, true, true).octave, 5);

    // Four pitches of three classes: only the major triad has that set, scored below zero but still chosen.
    const BasicChord doubled = Find({60, 64, 67, 72}, true);
    EXPECT_EQ(Str(doubled.name), "Major");
    EXPECT_EQ(Str(doubled.voicingPattern), "Custom@0,1;0;0");

    // Without fuzzy matching an inversion is an unknown chord on its lowest pitch.
    const BasicChord unknown = Find({64, 67, 72});
    // Measured from 64 the intervals are 0, 3 and 8, spelled R, b3 and #5, and the root is 64 % 12
    // = 4.
    EXPECT_EQ(Str(unknown.name), "(R-b3-#5)");
    EXPECT_EQ(unknown.root, 4);
}

TEST_F(ChordDBTest, UnknownChordsAreNamedInEveryNamingMode)
{
    struct Case
    {
        int mode;
        const char* name;
    };
    // One cluster, 60 61 62, in each mode. Mode 1 writes 60 as C4, one less than the octave 5 that
    // FindChord reports for the same pitch. Mode 4 counts both numbers from the root, hence +1+2
    // and not +1+1.
    const Case cases[] = {
        {0, "New Chord"}, {1, "C4Db4D4"}, {2, "CDbD"}, {3, "(R-b2-2)"}, {4, "(+1+2)"},
    };
    for (const Case& c : cases)
    {
        db.SetNamingMode(c.mode);
        const BasicChord chord = Find({60, 61, 62});
        EXPECT_EQ(Str(chord.name), c.name) << "mode " << c.mode;
        EXPECT_EQ(Str(chord.shortNames), c.name) << "mode " << c.mode;
        // The mode changes the text only; the intervals must come out the same each time.
        EXPECT_EQ(ListOf(chord.intervals.Items()), (std::vector<int>{0, 1, 2}));
    }
    BasicChord none;
    // A null pointer with count 0 is a valid call and yields a dash for both names and no
    // intervals.
    db.FindChord(nullptr, 0, &none, false, false);
    EXPECT_EQ(Str(none.name), "-");
    EXPECT_EQ(Str(none.shortNames), "-");
    EXPECT_TRUE(none.intervals.IsEmpty());
}

TEST(ChordDB, NamingModeZeroSkipsNamesRecordsHave)
{
    TheorySettingsForTest settings;
    LinesDB lines("name=\"New Chord\"; shortname=\"N\"; notes=0,7; \r\n"
                  "name=\"New Chord 1\"; shortname=\"N1\"; notes=0,5; \r\n");
    lines.db.SetNamingMode(0);
    const int16_t pitches[] = {60, 61};
    // The plain name and number 1 are taken by the two records, so the first free name is the one
    // with 2.
    EXPECT_EQ(Str(lines.db.GetNameForUnknownChord(2, pitches)), "New Chord 2");
}

TEST_F(ChordDBTest, EveryNamedChordAndShortNameResolves)
{
    // Passing a null chord asks only whether the name resolves.
    for (const char* name : {"Major", "Minor", "5th", "Augmented", "Flat 5th", "Diminished", "Minor Add 4th",
                             "Sus 2", "Sus 2 b5", "Sus 4", "Sus 4 b5", "Dominant 7th", "6th", "Minor 6th",
                             "Major 7th", "Minor 7th", "Minor Major 7th", "Add 9th"})
        EXPECT_EQ(db.GetChordByName(name, nullptr), 0) << name;
    EXPECT_EQ(db.GetChordByName("Minor Minor 7th", nullptr), -1);
    EXPECT_EQ(db.GetChordByName(nullptr, nullptr), -1);
    BasicChord lower;
    // Full names match in any case, and the chord comes back with the library's own spelling.
    EXPECT_EQ(db.GetChordByName("dominant 7TH", &lower), 0);
    EXPECT_EQ(Str(lower.name), "Dominant 7th");

    // The qualities written after a root in chord texts and after numerals in the rule sets.
    struct Case
    {
        const char* quality;
        const char* name;
    };
    // Unlike full names, these short forms depend on case: "M7" is the major seventh and "m7" the
    // minor one, so folding case here would merge them.
    const Case cases[] = {
        {"", "Major"},
        {"M", "Major"},
        {"m", "Minor"},
        {"min", "Minor"},
        {"5", "5th"},
        {"aug", "Augmented"},
        {"+", "Augmented"},
        {"dim", "Diminished"},
        {"sus2", "Sus 2"},
        {"sus4", "Sus 4"},
        {"sus", "Sus 4"},
        {"6", "6th"},
        {"m6", "Minor 6th"},
        {"6/9", "6/9"},
        {"7", "Dominant 7th"},
        {"maj7", "Major 7th"},
        {"M7", "Major 7th"},
        {"m7", "Minor 7th"},
        {"min7", "Minor 7th"},
        {"minmaj7", "Minor Major 7th"},
        {"m7b5", "Minor 7th Flat 5th"},
        {"dim7", "Diminished 7th"},
        {"7b5", "Dominant 7th Flat 5th"},
        {"aug7", "Augmented 7th"},
        {"7sus4", "7th Sus 4"},
        {"add9", "Add 9th"},
        {"madd9", "Minor Add 9th"},
        {"9", "9th"},
        {"m9", "Minor 9th"},
        {"maj9", "Major 9th"},
        {"11", "11th"},
        {"m11", "Minor 11th"},
        {"13", "13th"},
        {"m13", "Minor 13th"},
    };
    TestScaleLibrary scales;
    for (const Case& c : cases)
    {
        // No library is passed to this constructor, so resolving the quality relies on db being
        // the registered one.
        BasicChord letters(("D" + std::string(c.quality)).c_str());
        EXPECT_EQ(Str(letters.name), c.name) << "D" << c.quality;
        EXPECT_EQ(letters.root, 2) << "D" << c.quality;
        if (std::string(c.quality) == "6/9") continue; // a numeral's quality ends at '/'
        BasicChord numeral(("IV" + std::string(c.quality)).c_str());
        EXPECT_EQ(Str(numeral.name), c.name) << "IV" << c.quality;
        EXPECT_EQ(numeral.degreeMode, 1) << "IV" << c.quality;
    }
    // With no quality written, the case of the numeral decides: "IV" gave Major above, "vi" gives
    // Minor.
    BasicChord minorNumeral("vi");
    EXPECT_EQ(Str(minorNumeral.name), "Minor");
    // The text starts with A, which could also be read as a root letter; the full chord name has
    // to win.
    BasicChord augmented("Augmented");
    EXPECT_EQ(Str(augmented.name), "Augmented");
}

TEST_F(ChordDBTest, DefaultLibraryHasNoRepeatedIntervalListsOrShortNames)
{
    std::vector<std::vector<int>> intervals;
    std::vector<std::string> shortNames;
    for (const DatabaseRecord* record : db.Records())
    {
        const auto& chord = *static_cast<const BasicChord*>(record->payload);
        const std::vector<int> list = ListOf(chord.intervals.Items());
        // Each list is compared with those of the records before it, so of two equal ones the
        // later is reported by name.
        EXPECT_EQ(std::count(intervals.begin(), intervals.end(), list), 0) << record->name.String();
        intervals.push_back(list);
        std::string names(chord.shortNames.View());
        std::stringstream split(names);
        // The split is on commas alone and trims nothing, so a blank after a comma would count as
        // part of the short name.
        for (std::string element; std::getline(split, element, ',');)
        {
            EXPECT_EQ(std::count(shortNames.begin(), shortNames.end(), element), 0) << element;
            shortNames.push_back(element);
        }
    }
    // This also keeps the loop above from passing on a library that is empty or nearly so.
    EXPECT_GE(db.CountRecords(), 40);
}

TEST_F(ChordDBTest, SavingTheDefaultLibraryWritesItBackUnchanged)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string original = ReadTextFile(DefaultDataFile("Chords/DefaultChords.vqCHRD"));
    const std::string copy = scratch / "DefaultChords.vqCHRD";
    // The test saves over a copy, so the delivered file stays untouched.
    std::filesystem::copy_file(DefaultDataFile("Chords/DefaultChords.vqCHRD"), copy);
    {
        ChordDB saved;
        ASSERT_EQ(saved.LoadListFile(nullptr, copy.c_str(), 0), 0);
        // Marking every record makes Save write all of them, so its return value must equal the
        // record count.
        for (DatabaseRecord* record : saved.Records())
            saved.MarkRecordChanged(record);
        EXPECT_EQ(saved.Save(), saved.CountRecords());
    }
    // Library files are saved packed: the same text with its terminating zero.
    EXPECT_EQ(UnpackedContent(copy), original + std::string(1, '\0'));
}

TEST_F(ChordDBTest, ComputedColumns)
{
    struct Case
    {
        const char* name;
        const char* kind;
        const char* count;
    };
    // Each kind is a separate power of two, from 1 for triads and the 5th up to 32 for the 13th.
    // The 13th has six notes, not seven: its intervals are 0, 4, 7, 10, 14 and 21, with no
    // eleventh.
    const Case cases[] = {
        {"Major", "1", "3"}, {"6th", "2", "4"},   {"Dominant 7th", "4", "4"}, {"9th", "8", "5"},
        {"11th", "16", "6"}, {"13th", "32", "6"}, {"5th", "1", "2"},
    };
    for (const Case& c : cases)
    {
        DatabaseRecord* record = db.FindRecord(c.name);
        ASSERT_NE(record, nullptr) << c.name;
        PString text;
        ASSERT_TRUE(db.GetComputedField(record, "chordkind", &text));
        EXPECT_EQ(Str(text), c.kind) << c.name;
        ASSERT_TRUE(db.GetComputedField(record, "notecount", &text));
        EXPECT_EQ(Str(text), c.count) << c.name;
    }
    DatabaseRecord* minor = db.FindRecord("Minor");
    PString text;
    ASSERT_TRUE(db.GetComputedField(minor, "aliases", &text));
    EXPECT_EQ(Str(text), "m,min,mi");
    ASSERT_TRUE(db.GetComputedField(minor, "harmony", &text));
    const auto& chord = *GetChordOfRecord(minor);
    // The expected text is formatted from the chord's own consonance, so the test fixes the three
    // decimals but not the value.
    EXPECT_EQ(Str(text), Str(PString::Format("%.3f", static_cast<double>(chord.consonance))));
    EXPECT_EQ(Str(minor->tags->Get("_harmony")), Str(text)) << "the browser sees the consonance as an item";
    EXPECT_FALSE(db.GetComputedField(minor, "colour", &text));

    DatabaseRecord stranger;
    stranger.payload = minor->payload;
    // The payload is a real chord, yet a record that doesn't belong to the library must give an
    // empty chord, and not null, since the result is dereferenced here.
    EXPECT_TRUE(GetChordOfRecord(&stranger)->intervals.IsEmpty()) << "a record of another library";
}

TEST(ChordDB, RecordLinesAndTheirIntervalKeys)
{
    TheorySettingsForTest settings;
    // "notes" counts semitones from 0 and "notes1" from 1, so notes1=1,5,8 means 0, 4, 7. In
    // "Both", notes fills two positions and notes1 is used from its third value on: 8 and 11
    // become 7 and 10.
    LinesDB lines("name=\"One\"; shortname=\"o1\"; notes1=1,5,8; \r\n"
                  "name=\"NoShort\"; notes=0,4,7; \r\n"
                  "shortname=\"x\"; notes=0,4,7; \r\n"
                  "name=\"Both\"; shortname=\"b\"; notes=0,4; notes1=1,5,8,11; \r\n"
                  "name=\"Skips\"; shortname=\"s\"; notes1=1,0,-3,5; kind=1; \r\n");
    ChordDB& db = lines.db;
    EXPECT_EQ(db.CountRecords(), 3) << "a line without name or shortname is dropped";
    BasicChord chord;
    ASSERT_EQ(db.GetChordByName("One", &chord), 0);
    EXPECT_EQ(ListOf(chord.intervals.Items()), (std::vector<int>{0, 4, 7}));
    ASSERT_EQ(db.GetChordByName("Both", &chord), 0);
    EXPECT_EQ(ListOf(chord.intervals.Items()), (std::vector<int>{0, 4, 7, 10}))
        << "notes1 continues at the position where notes stopped";
    ASSERT_EQ(db.GetChordByName("Skips", &chord), 0);
    // The values 0 and -3 lie below the one-based start and are skipped without ending the list,
    // so the 5 after them still arrives as 4.
    EXPECT_EQ(ListOf(chord.intervals.Items()), (std::vector<int>{0, 4}));
    EXPECT_EQ(chord.kind, 1);

    // Written back with "notes" only and "kind" when set.
    PropertyList writer;
    db.WriteRecord(db.FindRecord("Skips"), &writer);
    writer.EndLine();
    EXPECT_EQ(std::string(writer.Text()),
              "name=\"Skips\"; shortname=\"s\"; kind=1; notes=0,4; group2=\"\"; \r\n");
}

TEST_F(ChordDBTest, MaskSearches)
{
    BasicChord chord;
    // In a mask, pitch class p sits at bit 11 - p, so C is the highest bit. 0x890 has bits 11, 7
    // and 4 set, which are C, E and G. A root of -1 leaves the root open.
    ASSERT_EQ(db.FindSimplestChordByMaskIncludingNotes(0x890, -1, &chord), 0);
    EXPECT_EQ(Str(chord.name), "Major");
    EXPECT_EQ(chord.root, 0);
    EXPECT_LT(ChordComplexity(chord), 11);

    // {A, C, E}: the minor triad on A.
    ASSERT_EQ(FindChordByMask(0x884, -1, &chord), 0);
    EXPECT_EQ(Str(chord.name), "Minor");
    EXPECT_EQ(chord.root, 9);
    // No chord in the library holds all twelve classes, so the full mask finds nothing.
    EXPECT_EQ(FindChordByMask(0xFFF, -1, &chord), -1);
    // C E G A on A: only as A minor 7th; on any root the 6th chord comes first in the library.
    ASSERT_EQ(FindChordByMask(0x894, 9, &chord), 0);
    EXPECT_EQ(Str(chord.name), "Minor 7th");
    ASSERT_EQ(FindChordByMask(0x894, -1, &chord), 0);
    EXPECT_EQ(Str(chord.name), "6th");
    EXPECT_EQ(chord.root, 0);

    TList<BasicChord*> found;
    // With true as the last argument, Major, whose set is exactly the mask, must be missing from
    // the list. The chords found belong to the caller, hence the delete below.
    CollectChordsContainingMask(0x890, &found, true);
    EXPECT_FALSE(found.IsEmpty());
    for (BasicChord* c : found)
    {
        EXPECT_NE(Str(c->name), "Major");
        EXPECT_EQ(c->GetPitchClassSet() & 0x890, 0x890) << c->name.String();
        delete c;
    }
}

// Every pitch-class set against the library read chord by chord, on no root and on two given ones: a search
// that works a chord's set out from its intervals on a root must agree with the chord placed there.
TEST_F(ChordDBTest, MaskSearchesAgreeWithEveryChordOnEveryRoot)
{
    std::vector<BasicChord> library;
    for (int i = 0; i < db.CountRecords(); ++i)
        library.push_back(*GetChordOfRecord(db.GetRecord(i)));
    ASSERT_FALSE(library.empty());
    // The chord is taken by value, so giving it a root leaves the library copy as it was.
    const auto setOn = [](BasicChord chord, int root)
    {
        chord.root = static_cast<int16_t>(root);
        return chord.GetPitchClassSet();
    };
    for (int mask = 1; mask <= 0xFFF; ++mask)
        for (int root : {-1, 0, 7})
        {
            SCOPED_TRACE(testing::Message() << "mask " << mask << " root " << root);
            bool exactOnRoot = false, exactAnywhere = false, holdsOnRoot = false, holdsAnywhere = false;
            int leastOnRoot = INT32_MAX, leastAnywhere = INT32_MAX;
            // The slow reference answer: each chord is placed on all twelve roots, noting exact
            // matches, chords that merely hold the mask, and the least complexity among those.
            for (const BasicChord& chord : library)
                for (int on = 0; on < 12; ++on)
                {
                    const int set = setOn(chord, on);
                    exactAnywhere = exactAnywhere || set == mask;
                    if ((set & mask) != mask) continue;
                    holdsAnywhere = true;
                    leastAnywhere = std::min(leastAnywhere, ChordComplexity(chord));
                    // For root -1 this test is never passed, so the OnRoot results keep their
                    // starting values and only the Anywhere ones count.
                    if (on != root) continue;
                    exactOnRoot = exactOnRoot || set == mask;
                    holdsOnRoot = true;
                    leastOnRoot = std::min(leastOnRoot, ChordComplexity(chord));
                }

            BasicChord found;
            const int exact = db.FindChordByMask(mask, root, &found);
            // A given root is a preference, not a limit: the search must also succeed when the set
            // exists only on another root.
            ASSERT_EQ(exact == 0, exactAnywhere);
            if (exact == 0)
            {
                EXPECT_EQ(found.GetPitchClassSet(), mask);
                if (exactOnRoot)
                {
                    EXPECT_EQ(found.root, root);
                }
            }
            const int simplest = db.FindSimplestChordByMaskIncludingNotes(mask, root, &found);
            ASSERT_EQ(simplest == 0, holdsAnywhere);
            if (simplest != 0) continue;
            EXPECT_EQ(found.GetPitchClassSet() & mask, mask);
            // Complexities are compared and not names, since several chords may share the least
            // value and any of them is a right answer.
            EXPECT_EQ(ChordComplexity(found), holdsOnRoot ? leastOnRoot : leastAnywhere);
            if (holdsOnRoot)
            {
                EXPECT_EQ(found.root, root);
            }
        }
}
} // namespace chord_db_test
