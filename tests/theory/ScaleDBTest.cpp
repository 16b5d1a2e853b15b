#include "theory/ScaleDB.h"

#include "framework/TObjectList.h"
#include "library/PropertyList.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"
#include "theory/ScaleKinds.h"
#include "theory/ScaleNameLists.h"

#include "TheoryTestSupport.h"
#include "tests/library/LibraryTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace scale_db_test
{

namespace
{

std::string Str(const PString& text)
{
    return std::string(text.View());
}

using NameAndRoot = std::pair<std::string, int>;

std::vector<NameAndRoot> NamesAndRoots(const TList<Scale*>& scales)
{
    std::vector<NameAndRoot> out;
    for (const Scale* scale : scales)
        out.emplace_back(Str(scale->name), scale->root);
    return out;
}

void Release(TList<Scale*>* scales)
{
    for (Scale* scale : *scales)
        delete scale;
    scales->MakeEmpty();
}

BasicChord Triad(int root, bool minor)
{
    BasicChord chord;
    chord.SetTriad(root, minor);
    return chord;
}

// The program's scale library over the delivered default data.
class ScaleDBTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(db.LoadListFile(nullptr, DefaultDataFile("Scales/DefaultScales.vqSCAL").c_str(), 0), 0);
    }

    TheorySettingsForTest settings;
    ScaleDB db;
};

// A library read from the given record lines, saved back on request.
class LinesDB
{
public:
    explicit LinesDB(const std::string& lines) : file(scratch / "Lines.vqSCAL")
    {
        std::ofstream(file, std::ios::binary) << lines;
        db.LoadListFile(nullptr, file.c_str(), 0);
    }
    // The record lines the library writes for its records, without the header.
    std::string Saved()
    {
        for (DatabaseRecord* record : db.Records())
            db.MarkRecordChanged(record);
        EXPECT_EQ(db.Save(), db.CountRecords());
        std::string text = UnpackedContent(file);
        if (!text.empty() && text.back() == '\0') text.pop_back();
        for (int header = 0; header < 2; ++header)
            text.erase(0, text.find("\r\n") + 2);
        return text;
    }
    ScratchFolder scratch;
    std::string file;
    ScaleDB db;
};

std::vector<int> NotesOf(ScaleDB& db, const char* name)
{
    const Scale* scale = db.FindScale(name, false);
    return scale == nullptr ? std::vector<int>{-1} : ListOf(scale->intervals.Items());
}

} // namespace

TEST_F(ScaleDBTest, RegistersItselfAsTheProgramsScaleLibrary)
{
    EXPECT_EQ(GetScaleLibrary(), &db);
    EXPECT_EQ(GetScaleDB(), &db);
    {
        ScaleDB other;
        EXPECT_EQ(GetScaleLibrary(), &other);
    }
    EXPECT_EQ(GetScaleLibrary(), nullptr) << "a destroyed library leaves no dangling registration";
    SetScaleLibrary(&db);
}

TEST_F(ScaleDBTest, EveryScaleNameTheCodeLooksUpIsFound)
{
    ASSERT_EQ(db.CountRecords(), 15);
    std::vector<std::string> names = {"None", "Chromatic"};
    for (const ScaleKind& kind : kScaleKinds)
        names.emplace_back(kind.name);
    for (const char* mode : kModeNames)
        names.emplace_back(mode);
    for (const std::string& name : names)
    {
        Scale found;
        ASSERT_TRUE(db.FindScale(name.c_str(), &found)) << name;
        EXPECT_EQ(Str(found.name), name);
    }
    for (const ScaleKind& kind : kScaleKinds)
        EXPECT_EQ(NotesOf(db, std::string(kind.name).c_str()), ListOf(kind.intervals)) << kind.name;
    EXPECT_EQ(NotesOf(db, "Chromatic"), ListOf(kChromaticIntervals));

    // The callers: modes by index, scales by text, scales from chords.
    const char* modes[] = {"Major", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Minor", "Locrian"};
    for (int mode = 0; mode < 7; ++mode)
        EXPECT_EQ(Str(Scale(mode).name), modes[mode]);
    Scale fromText;
    fromText.SetFromText("Eb Harmonic Minor");
    EXPECT_EQ(Str(fromText.name), "Harmonic Minor");
    EXPECT_EQ(fromText.root, 3);
    Scale fromChord;
    const BasicChord dm = Triad(2, true);
    fromChord.SetFromChord(&dm);
    EXPECT_EQ(Str(fromChord.name), "Minor");
    EXPECT_EQ(fromChord.root, 2);

    Scale lower;
    EXPECT_TRUE(db.FindScale("harmonic MINOR", &lower)) << "names are found without regard to case";
    Scale untouched = ScaleOn("Mine", 4, {0, 3});
    EXPECT_FALSE(db.FindScale("Bebop", &untouched));
    EXPECT_EQ(Str(untouched.name), "Mine");
    EXPECT_EQ(db.FindScale("Bebop", false), nullptr);
    const Scale* fallback = db.FindScale("Bebop", true);
    ASSERT_NE(fallback, nullptr);
    EXPECT_TRUE(fallback->intervals.IsEmpty());
    EXPECT_EQ(db.FindScale("Major", true), db.FindScale("major", false))
        << "the library's own scale, not a copy";
}

TEST_F(ScaleDBTest, SavingTheDefaultLibraryWritesItBackUnchanged)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string original = ReadTextFile(DefaultDataFile("Scales/DefaultScales.vqSCAL"));
    const std::string copy = scratch / "DefaultScales.vqSCAL";
    std::filesystem::copy_file(DefaultDataFile("Scales/DefaultScales.vqSCAL"), copy);
    {
        ScaleDB saved;
        ASSERT_EQ(saved.LoadListFile(nullptr, copy.c_str(), 0), 0);
        for (DatabaseRecord* record : saved.Records())
            saved.MarkRecordChanged(record);
        EXPECT_EQ(saved.Save(), saved.CountRecords());
    }
    // Library files are saved packed: the same text with its terminating zero.
    EXPECT_EQ(UnpackedContent(copy), original + std::string(1, '\0'));
}

TEST(ScaleDB, RecordLinesAndTheirNoteKeys)
{
    TheorySettingsForTest settings;
    LinesDB lines("name=\"Steps\"; intervals=2,2,3,2,3; \r\n"
                  "name=\"Listed\"; notes=0,2,4,7,9; \r\n"
                  "name=\"Open\"; intervals=2,2,3,2; \r\n"
                  "name=\"Empty\"; notes=; \r\n"
                  "name=\"No steps\"; intervals=; \r\n"
                  "name=\"Flat\"; intervals=0,2; \r\n"
                  "notes=0,2,4; \r\n"
                  "name=\"Nothing\"; \r\n"
                  "name=\"Named\"; notes=0,3,5,7,10; nameaccordingto=0,2,4,5,7,9,11; nochordbase=3; "
                  "colour=blue; additionalnotes=1; group2=\"Blues\\Minor\"; \r\n"
                  "name=\"Long\"; notes=0,1,2,3,4,5,6,7,8,9,10,11,12,13; \r\n");
    ASSERT_EQ(lines.db.CountRecords(), 6) << "lines without a name or without notes are refused";
    EXPECT_EQ(NotesOf(lines.db, "Flat"), (std::vector<int>{0}))
        << "a step that does not ascend ends the list";
    EXPECT_EQ(NotesOf(lines.db, "Steps"), (std::vector<int>{0, 2, 4, 7, 9}));
    EXPECT_EQ(NotesOf(lines.db, "Listed"), (std::vector<int>{0, 2, 4, 7, 9}));
    EXPECT_EQ(NotesOf(lines.db, "Open"), (std::vector<int>{0, 2, 4, 7, 9}))
        << "every listed step gives a note";
    EXPECT_EQ(NotesOf(lines.db, "Long"), ListOf(kChromaticIntervals)) << "a scale keeps twelve notes";
    const Scale* named = lines.db.FindScale("Named", false);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(ListOf(named->namingNotes.Items()), (std::vector<int>{0, 2, 4, 5, 7, 9, 11}));
    EXPECT_EQ(ListOf(named->noChordBaseNotes.Items()), (std::vector<int>{3}));
    EXPECT_EQ(named->DegreeTable()[3].degree, 2) << "degrees are numbered against the naming notes";
    EXPECT_EQ(named->DegreeTable()[3].alteration, -1);

    EXPECT_EQ(lines.Saved(),
              "name=\"Steps\"; notes=0,2,4,7,9; \r\n"
              "name=\"Listed\"; notes=0,2,4,7,9; \r\n"
              "name=\"Open\"; notes=0,2,4,7,9; \r\n"
              "name=\"Flat\"; notes=0; \r\n"
              "name=\"Named\"; notes=0,3,5,7,10; nameaccordingto=0,2,4,5,7,9,11; nochordbase=3; "
              "group2=\"Blues\\Minor\"; colour=blue; \r\n"
              "name=\"Long\"; notes=0,1,2,3,4,5,6,7,8,9,10,11; \r\n");
}

// Steps and notes are kept in 16 bits: a value outside them refuses its record, and the report names the
// scale, the key and the value; the records around it load.
TEST(ScaleDB, OutOfRangeStepsAndNotesRefuseTheirRecord)
{
    TheorySettingsForTest settings;
    const struct
    {
        const char* line;
        const char* reported;
    } kCases[] = {
        {"name=Bad;intervals=1,2147483647", "scale \"Bad\" is refused: \"intervals\" holds 2147483647"},
        {"name=\"Low\"; intervals=-2147483648,1; ", "\"intervals\" holds -2147483648"},
        {"name=\"Wide\"; notes=0,65538; ", "scale \"Wide\" is refused: \"notes\" holds 65538"},
        {"name=\"Naming\"; notes=0,2; nameaccordingto=0,40000; ", "\"nameaccordingto\" holds 40000"},
        {"name=\"Roots\"; notes=0,2; nochordbase=-40000; ", "\"nochordbase\" holds -40000"},
    };
    for (const auto& c : kCases)
    {
        LinesDB lines(std::string("name=\"Before\"; notes=0,2,4; \r\n") + c.line +
                      "\r\nname=\"After\"; intervals=2,2,32767; \r\n");
        EXPECT_EQ(NotesOf(lines.db, "Before"), (std::vector<int>{0, 2, 4})) << c.line;
        EXPECT_EQ(NotesOf(lines.db, "After"), (std::vector<int>{0, 2, 4})) << c.line;
        EXPECT_EQ(lines.db.CountRecords(), 2) << c.line;
        const std::vector<PString> report = lines.db.LoadReport();
        bool named = false;
        for (const PString& line : report)
            named = named || line.View().find(c.reported) != std::string_view::npos;
        EXPECT_TRUE(named) << c.line << ": " << (report.empty() ? "no report" : Str(report.front()));
    }
}

TEST_F(ScaleDBTest, ComputedColumns)
{
    struct Case
    {
        const char* name;
        const char* kind;
        const char* count;
    };
    const Case cases[] = {
        {"Major", "1", "7"},           {"Minor", "8", "7"},          {"Aeolian", "8", "7"},
        {"Dorian", "64", "7"},         {"Harmonic Major", "2", "7"}, {"Melodic Major", "4", "7"},
        {"Harmonic Minor", "16", "7"}, {"Melodic Minor", "32", "7"}, {"Chromatic", "63", "12"},
    };
    for (const Case& c : cases)
    {
        DatabaseRecord* record = db.FindRecord(c.name);
        ASSERT_NE(record, nullptr) << c.name;
        PString text;
        ASSERT_TRUE(db.GetComputedField(record, "scalekind", &text));
        EXPECT_EQ(Str(text), c.kind) << c.name;
        ASSERT_TRUE(db.GetComputedField(record, "notecount", &text));
        EXPECT_EQ(Str(text), c.count) << c.name;
    }
    // Notes past the octave count by pitch class.
    EXPECT_EQ(ScaleKindBits(ScaleOn("Wide", 0, {0, 2, 3, 5, 7, 8, 10, 11, 14})), 8 | 16);
    PString text;
    EXPECT_FALSE(db.GetComputedField(db.FindRecord("Major"), "colour", &text));
    DatabaseRecord empty;
    EXPECT_FALSE(db.GetComputedField(&empty, "notecount", &text));

    DatabaseRecord stranger;
    stranger.payload = db.FindRecord("Major")->payload;
    EXPECT_TRUE(GetScaleOfRecord(&stranger)->intervals.IsEmpty()) << "a record of another library";
    EXPECT_EQ(GetScaleOfRecord(db.FindRecord("Major")), db.FindScale("Major", false));
}

TEST_F(ScaleDBTest, ScalesForAChordProgression)
{
    BasicChord c = Triad(0, false);
    BasicChord d = Triad(2, true);
    TList<BasicChord*> chords;
    chords.AddItem(&c);
    chords.AddItem(&d);
    TObjectList<Scale*> out;
    db.FindScalesForChords(&chords, &out, true, true);
    EXPECT_EQ(NamesAndRoots(out),
              (std::vector<NameAndRoot>{{"Major", 0}, {"Major", 5}, {"Minor", 2}, {"Minor", 9}}));

    // C major alone: three majors and three minors.
    TList<Scale*> forC;
    db.FindScalesForChord(&c, &forC, true, false);
    EXPECT_EQ(NamesAndRoots(forC),
              (std::vector<NameAndRoot>{
                  {"Major", 0}, {"Major", 5}, {"Major", 7}, {"Minor", 2}, {"Minor", 4}, {"Minor", 9}}));
    Release(&forC);

    // All scales: "None", "Chromatic" and supersets of the basic kinds stay out.
    db.FindScalesForChord(&c, &forC, false, false);
    std::vector<NameAndRoot> all = NamesAndRoots(forC);
    EXPECT_EQ(all.size(), 9u * 3 + 3 + 3 * 2)
        << "major, minor and the seven modes on three roots, harmonic major on three (its bVI is augmented, "
           "Ab C E), the other harmonic and melodic kinds on two";
    for (const NameAndRoot& found : all)
        EXPECT_TRUE(found.first != "None" && found.first != "Chromatic") << found.first;
    EXPECT_EQ(all.front(), (NameAndRoot{"Major", 0}));
    Release(&forC);

    // Nothing holds a cluster: "None" only when asked for.
    BasicChord cluster("Cluster", 5, std::array<short, 5>{0, 1, 2, 3, 4}.data());
    db.FindScalesForChord(&cluster, &forC, false, false);
    EXPECT_TRUE(forC.IsEmpty());
    db.FindScalesForChord(&cluster, &forC, false, true);
    EXPECT_EQ(NamesAndRoots(forC), (std::vector<NameAndRoot>{{"None", 0}}));
    Release(&forC);

    BasicChord fSharp = Triad(6, false);
    chords.AddItem(&fSharp);
    db.FindScalesForChords(&chords, &out, true, false);
    EXPECT_TRUE(out.IsEmpty()) << "no major or minor scale holds C, Dm and F#";
    db.FindScalesForChords(&chords, &out, true, true);
    EXPECT_EQ(NamesAndRoots(out), (std::vector<NameAndRoot>{{"None", 0}}));
    TList<BasicChord*> none;
    db.FindScalesForChords(&none, &out, true, true);
    EXPECT_EQ(out.CountItems(), 1) << "an empty progression changes nothing";
}

TEST_F(ScaleDBTest, ScalesForNoteWeights)
{
    constexpr uint8_t kMajorMinor = 0x01;
    TList<Scale*> out;
    db.FindScalesForNoteWeights({}, &out, kMajorMinor);
    EXPECT_EQ(out.CountItems(), 24) << "no weights: every filtered scale on every root";
    EXPECT_EQ(NamesAndRoots(out).front(), (NameAndRoot{"Major", 0}));
    EXPECT_EQ(NamesAndRoots(out).back(), (NameAndRoot{"Minor", 11}));

    // The white keys: C major and A minor leave nothing out.
    const std::array<int64_t, 12> white = {5, 0, 3, 0, 4, 2, 0, 4, 0, 3, 0, 1};
    db.FindScalesForNoteWeights(white, &out, kMajorMinor);
    EXPECT_EQ(NamesAndRoots(out), (std::vector<NameAndRoot>{{"Major", 0}, {"Minor", 9}}));
    EXPECT_TRUE(out.ItemAt(1)->ContainsNote(57)) << "copies are placed on their root";

    Scale best;
    db.FindBestScaleForNoteWeights(white, &best, kMajorMinor);
    EXPECT_EQ(Str(best.name), "Minor") << "without preferences the last of equal candidates";
    EXPECT_EQ(best.root, 9);
    std::array<int, 12> preferC{};
    preferC[0] = 1;
    db.FindBestScaleForNoteWeights(white, &best, kMajorMinor, &preferC);
    EXPECT_EQ(Str(best.name), "Major");
    EXPECT_EQ(best.root, 0);

    // An F# weighs more than a B: G major wins over C major.
    const std::array<int64_t, 12> gMajor = {1, 0, 1, 0, 1, 0, 3, 1, 0, 1, 0, 2};
    db.FindBestScaleForNoteWeights(gMajor, &best, kMajorMinor, &preferC);
    EXPECT_EQ(best.root, 7);
    EXPECT_TRUE(best.ContainsNote(66));

    db.FindBestScaleForNoteWeights(white, &best, 0);
    EXPECT_TRUE(best.name.IsEmpty()) << "no scale passes an empty filter";
    EXPECT_TRUE(best.intervals.IsEmpty());
    db.FindScalesForNoteWeights(white, &out, 0);
    EXPECT_TRUE(out.IsEmpty());
}

TEST(ScaleDB, AddingScales)
{
    TheorySettingsForTest settings;
    ScratchFolder scratch;
    const std::string userFile = scratch / "UserScales.vqSCAL";
    {
        ScaleDB db(userFile.c_str());
        db.AddScale(new Scale(ScaleOn("Auto", 0, {0, 2, 4, 5, 7, 9, 11})), true);
        db.AddMissingBasicScales();
        EXPECT_EQ(NotesOf(db, "Major"), ListOf(kScaleKinds[kMajorKind].intervals));
        EXPECT_EQ(NotesOf(db, "Minor"), ListOf(kScaleKinds[kMinorKind].intervals));
        db.AddScale(new Scale(ScaleOn("Pentatonic", 0, {0, 2, 4, 7})), false);
        db.AddScale(new Scale(ScaleOn("Pentatonic", 0, {0, 2, 4, 7, 9})), false);
        EXPECT_EQ(db.CountRecords(), 4) << "a user scale replaces the user scale of its name";
        EXPECT_EQ(NotesOf(db, "Pentatonic"), (std::vector<int>{0, 2, 4, 7, 9}));
    }
    // New records get their creation dates from the library.
    std::string saved = UnpackedContent(userFile);
    for (size_t at = saved.find("creationdate="); at != std::string::npos; at = saved.find("creationdate="))
        saved.erase(at, saved.find("; ", saved.find("creationdatetime=", at)) + 2 - at);
    EXPECT_EQ(saved, std::string("#Scale Database\r\n") +
                         "#format: name=<scale name>; notes=<list of notes 0..11]; "
                         "[additionalnotes=<list of additional notes dispayed as relative to "
                         "notes degree>;] [nochordbase=<list of notes that won't be displayed "
                         "as chord root notes>;]\r\n"
                         "name=\"Major\"; notes=0,2,4,5,7,9,11; \r\n"
                         "name=\"Minor\"; notes=0,2,3,5,7,8,10; \r\n"
                         "name=\"Pentatonic\"; notes=0,2,4,7,9; \r\n" +
                         std::string(1, '\0'))
        << "built-in scales are never written";
}

TEST_F(ScaleDBTest, SearchesWhileScalesAreAdded)
{
    const BasicChord c = Triad(0, false);
    std::thread adder(
        [this]
        {
            for (int i = 0; i < 200; ++i)
                db.AddScale(new Scale(ScaleOn(("Added " + std::to_string(i)).c_str(), 0, {0, 4, 7})), true);
        });
    for (int i = 0; i < 50; ++i)
    {
        TList<Scale*> found;
        db.FindScalesForChord(&c, &found, false, false);
        EXPECT_FALSE(found.IsEmpty());
        Release(&found);
        Scale major;
        EXPECT_TRUE(db.FindScale("Major", &major));
    }
    adder.join();
    EXPECT_EQ(db.CountRecords(), 215);
}
} // namespace scale_db_test
