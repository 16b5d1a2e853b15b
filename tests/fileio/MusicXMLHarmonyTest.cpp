/*
 * Exercises ReadMusicXMLHarmony, which turns the harmony symbols of a MusicXML file into a
 * ChordProgression. The input comes from a MuseScore conversion, from small documents assembled as
 * strings, from the guitar exporter, and from damaged or extreme files. The fixture loads the
 * chord list and makes a temporary folder before each test; the test then puts a file there, reads
 * it, and flattens the result into plain tuples that are compared with expected ones. Positions
 * and lengths are in ticks, 256 to a quarter note, so a 4/4 bar is 1024. A progression filled
 * beforehand shows whether a read replaced its contents or left them alone.
 */
#include "../model/song/TrackTestSupport.h"
#include "../theory/TheoryTestSupport.h"

#include "fileio/MusicXMLGuitarExport.h"
#include "fileio/MusicXMLHarmony.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/ChordProgression.h"
#include "theory/TheorySettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace
{

std::filesystem::path SourceRoot()
{
    // An empty variable counts as unset. The fallback strips the file name, then fileio, then
    // tests, so it depends on this file staying two folders below the root. If the compiler was
    // given a relative path, the result is relative to the working directory.
    if (const char* source = std::getenv("VQ_SOURCE_DIR"); source != nullptr && *source != 0) return source;
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

// What a chord read from a symbol stands for: root pitch class, intervals, start and length in ticks.
using ChordRead = std::tuple<int, std::vector<int>, int, int>;

ChordRead Describe(const BasicChord& chord)
{
    // Copied into a std::vector so that tuples compare element by element and gtest can print them
    // when they differ.
    std::vector<int> intervals(chord.intervals.begin(), chord.intervals.end());
    return {chord.root, intervals, chord.start, chord.length};
}

// Keeps the progression's own order, so comparing the result checks the number and order of chords
// as well as their contents.
std::vector<ChordRead> Describe(const ChordProgression& progression)
{
    std::vector<ChordRead> out;
    for (int i = 0; i < progression.CountChords(); ++i)
        out.push_back(Describe(*progression.GetChord(i)));
    return out;
}

class MusicXMLHarmonyTest : public TrackTest
{
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        // A fatal failure here returns from SetUp, and gtest then skips the test body but still
        // runs TearDown, at which point folder is still an empty path.
        ASSERT_EQ(db.LoadListFile(nullptr, (SourceRoot() / "data/Chords/DefaultChords.vqCHRD").c_str(), 0),
                  0);
        // The process id keeps test processes running at the same time out of each other's folder.
        // Tests within one process reuse the name one after another, since TearDown removes it.
        folder = std::filesystem::temp_directory_path() / ("vq-musicxml-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        // With an error_code, remove_all reports a failed deletion through it instead of throwing,
        // so leftovers do not fail a test.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        TrackTest::TearDown();
    }

    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = (folder / name).string();
        // Binary mode keeps every byte as given, which matters for the non-XML junk case. The
        // temporary stream is destroyed at the end of this statement, so the file is flushed and
        // closed before a caller passes the path to the reader.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // A partwise score of one part; measures holds the inside of each measure after the first one's
    // attributes.
    static std::string Score(const std::string& attributes, const std::vector<std::string>& measures)
    {
        std::string text = "<?xml version=\"1.0\"?>\n<score-partwise version=\"3.1\"><part id=\"P1\">";
        for (size_t m = 0; m < measures.size(); ++m)
        {
            text += "<measure number=\"" + std::to_string(m + 1) + "\">";
            if (m == 0) text += "<attributes>" + attributes + "</attributes>";
            text += measures[m] + "</measure>";
        }
        return text + "</part></score-partwise>\n";
    }
    // kind is a whole element or nothing, so a test can leave it out; extra follows it and carries
    // degrees or an offset.
    static std::string Harmony(const std::string& step, const std::string& kind,
                               const std::string& extra = "")
    {
        return "<harmony><root><root-step>" + step + "</root-step></root>" + kind + extra + "</harmony>";
    }
    // The duration counts divisions, not ticks: Note(4) lasts 512 ticks when divisions is 2 and
    // 1024 when it is 1.
    static std::string Note(int duration)
    {
        return "<note><pitch><step>C</step><octave>4</octave></pitch><duration>" + std::to_string(duration) +
               "</duration></note>";
    }

    // A progression that must survive a refused file.
    static void FillSentinel(ChordProgression& progression)
    {
        // Cleared first so that exactly one chord is left. Start 5 and length 7 match no value
        // expected from a file, so a surviving sentinel cannot be mistaken for a chord that was
        // read.
        progression.chords.MakeEmpty();
        BasicChord chord("Dm7");
        chord.start = 5;
        chord.length = 7;
        progression.InsertChord(chord, -1);
    }

    // Declared before db, so it is constructed first and destroyed last.
    TheorySettingsForTest settings;
    ChordDB db;
    std::filesystem::path folder;
};

// Semitones above the root in ascending order; the order counts because vectors compare by
// position. The ninth in kAdd9 is 14, an octave above 2.
const std::vector<int> kMajor{0, 4, 7};
const std::vector<int> kMinor{0, 3, 7};
const std::vector<int> kDominant7{0, 4, 7, 10};
const std::vector<int> kMinor7{0, 3, 7, 10};
const std::vector<int> kMajor7{0, 4, 7, 11};
const std::vector<int> kDiminished{0, 3, 6};
const std::vector<int> kAdd9{0, 4, 7, 14};

// A score written by MuseScore 3 from our own small .mscx: a 4/4 bar with a symbol before the third note, a
// 3/4 bar with flats and sharps and two symbols before one note, and a 3/4 bar of rest.
TEST_F(MusicXMLHarmonyTest, ScoreConvertedByMuseScore)
{
    if (std::system("command -v mscore3 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "mscore3 is not installed (Debian package musescore3)";
    const std::string out = (folder / "ChordSymbols.musicxml").string();
    // The offscreen platform lets the Qt program run without a display. The timeout ends a hung
    // conversion with a non-zero status, which leads to a skip rather than a failure.
    const std::string command = "QT_QPA_PLATFORM=offscreen timeout 120 mscore3 -o '" + out + "' '" +
                                (SourceRoot() / "tests/data/musicxml/ChordSymbols.mscx").string() +
                                "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(out))
        GTEST_SKIP() << "mscore3 cannot start headless here";

    ChordProgression progression;
    ASSERT_TRUE(ReadMusicXMLHarmony(out.c_str(), &progression));
    // The bars start at 0, 1024 and 1792, because the middle 3/4 bar lasts 768. Ebmaj7 runs from
    // 1280 to 1792, exactly up to the last bar.
    const std::vector<ChordRead> expected{
        {0, kMajor, 0, 512},       // C over two quarters
        {7, kDominant7, 512, 512}, // G7 on beat 3, up to the 3/4 bar
        {10, kMinor7, 1024, 256},  // Bbm7
        {3, kMajor7, 1280, 512},   // Ebmaj7 replaces F#dim before the same note
        {9, kMinor, 1792, 768},    // Am over a whole-bar rest keeps that rest's length
    };
    EXPECT_EQ(Describe(progression), expected);
}

// Names from the symbol's parts, and where each symbol lands, on hand-written documents.
TEST_F(MusicXMLHarmonyTest, SymbolsNamesAndPositions)
{
    struct Case
    {
        const char* what;
        std::string attributes;
        std::vector<std::string> measures;
        std::vector<ChordRead> expected;
    };
    // Two divisions to a quarter make one duration unit 128 ticks, so Note(8) fills the bar.
    const std::string fourFour =
        "<divisions>2</divisions><time><beats>4</beats><beat-type>4</beat-type></time>";
    // In the backup case the chord note does not advance the cursor: it goes 0, 2, 4, back to 0,
    // then forward to 2, so F starts at 2 * 128 = 256 and cuts C to 256 ticks. In the offset case
    // A moves from unit 4 to 6, tick 768, yet keeps its note's full 512 ticks and so ends past the
    // bar line. The pickup bar lasts only its one quarter, placing G at 256 and D at 256 + 768 =
    // 1024.
    const Case cases[] = {
        {"no harmony at all", fourFour, {Note(8)}, {}},
        {"root alter and kind text",
         fourFour,
         {"<harmony><root><root-step>B</root-step><root-alter>-1</root-alter></root>"
          "<kind text=\"m7\">minor-seventh</kind></harmony>" +
          Note(8)},
         {{10, kMinor7, 0, 1024}}},
        {"the degree sign reads as dim, a kind without text adds nothing",
         fourFour,
         {Harmony("C", "<kind text=\"°\">diminished</kind>") + Note(4) + Harmony("D", "<kind>minor</kind>") +
          Note(4)},
         {{0, kDiminished, 0, 512}, {2, kMajor, 512, 512}}},
        // The names these give go to the chord library: "C/9" is one of its names of the added ninth, while
        // "G7no 5" is none of its names and reads as the G7 it begins with.
        {"added and subtracted degrees",
         fourFour,
         {Harmony("C", "<kind text=\"\">major</kind>",
                  "<degree><degree-value>9</degree-value><degree-alter>0</degree-alter>"
                  "<degree-type>add</degree-type></degree>") +
          Note(4) +
          Harmony("G", "<kind text=\"7\">dominant</kind>",
                  "<degree><degree-value>5</degree-value><degree-type>subtract</degree-type></degree>") +
          Note(4)},
         {{0, kAdd9, 0, 512}, {7, kDominant7, 512, 512}}},
        {"chord notes, backup and forward move the cursor as MusicXML says",
         fourFour,
         {Harmony("C", "") + Note(2) + "<note><chord/><duration>2</duration></note>" + Note(2) +
          "<backup><duration>4</duration></backup><forward><duration>2</duration></forward>" +
          Harmony("F", "") + Note(6)},
         {{0, kMajor, 0, 256}, {5, kMajor, 256, 768}}},
        {"an offset moves the symbol off its note",
         fourFour,
         {Note(4) + Harmony("A", "<kind text=\"m\">minor</kind>", "<offset>2</offset>") + Note(4)},
         {{9, kMinor, 768, 512}}},
        {"a signature change and a pickup bar place later bars",
         "<divisions>1</divisions><time><beats>3</beats><beat-type>4</beat-type></time>",
         {Harmony("C", "") + Note(1), Harmony("G", "") + Note(3),
          "<attributes><time><beats>6</beats><beat-type>8</beat-type></time></attributes>" +
              Harmony("D", "") + Note(3)},
         {{0, kMajor, 0, 256}, {7, kMajor, 256, 768}, {2, kMajor, 1024, 768}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string text = Score(c.attributes, c.measures);
        // The label also selects this rewrite, so renaming that case would drop the implicit mark.
        // 20 is the exact length of the tag being replaced, as Score writes it.
        if (std::string(c.what).find("pickup") != std::string::npos)
            text.replace(text.find("<measure number=\"1\">"), 20, "<measure number=\"1\" implicit=\"yes\">");
        ChordProgression progression;
        // A successful read must drop the earlier contents, even in the first case, where the file
        // yields no chords.
        FillSentinel(progression);
        ASSERT_TRUE(ReadMusicXMLHarmony(Write("case.musicxml", text).c_str(), &progression)) << text;
        EXPECT_EQ(Describe(progression), c.expected) << text;
    }
}

// Our own guitar export carries the master track's chords as symbols; reading the file back gives them
// again at their slots.
TEST_F(MusicXMLHarmonyTest, GuitarExportReadsBack)
{
    BuildSong(3);
    SongFragment* line = song.rootFragment->ChildAt(0)->ChildAt(0);
    // Unequal lengths make each start distinct: 0, 512 and 512 + 1536 = 2048. Fmaj7 must come back
    // as one chord of 1536 ticks, not in pieces.
    line->ChildAt(0)->length = 512;
    line->ChildAt(1)->length = 1536;
    line->ChildAt(2)->length = 1024;
    line->ChildAt(0)->chord = BasicChord("Am");
    line->ChildAt(1)->chord = BasicChord("Fmaj7");
    line->ChildAt(2)->chord = BasicChord("G7");
    song.SetStructureChanged(false);
    Track* track = AddTrack(Track::kTypeGuitarTab);

    // The characters are copied within this statement, so text does not depend on how long the
    // returned object lives.
    const std::string text(ConvertGuitarTrackToMusicXML(track).String());
    ChordProgression progression;
    ASSERT_TRUE(ReadMusicXMLHarmony(Write("export.musicxml", text).c_str(), &progression));
    const std::vector<ChordRead> expected{
        {9, kMinor, 0, 512},
        {5, kMajor7, 512, 1536},
        {7, kDominant7, 2048, 1024},
    };
    EXPECT_EQ(Describe(progression), expected) << text;
}

// Files the reader must refuse without touching the progression, and files it reads in spite of odd values.
TEST_F(MusicXMLHarmonyTest, HostileFilesLeaveTheProgressionAlone)
{
    // Gives divisions only and no time element; one duration unit is 256 ticks.
    const std::string fourFour = "<divisions>1</divisions>";
    std::string deep;
    // Used twice: left open it must be refused, and closed again further down it must be read, so
    // depth alone is no reason to refuse a file.
    for (int i = 0; i < 20000; ++i)
        deep += "<a>";
    // Several of these go wrong only after valid content, such as the negative divisions in the
    // second measure, so a reader that stored chords as it went would already have changed the
    // progression. The duration of twenty nines does not fit in 64 bits, while the backup's twelve
    // nines fit in 64 bits but not in 32.
    const struct
    {
        const char* what;
        std::string text;
    } refused[] = {
        {"empty file", ""},
        {"not XML", "MThd\x01\x02 binary \xff\xfe junk"},
        {"unclosed element", "<score-partwise><part><measure>"},
        {"divisions 0", Score("<divisions>0</divisions>", {Harmony("C", "") + Note(1)})},
        {"divisions missing", Score("<time><beats>4</beats></time>", {Harmony("C", "") + Note(1)})},
        {"negative divisions later on",
         Score(fourFour,
               {Note(4), "<attributes><divisions>-3</divisions></attributes>" + Harmony("C", "") + Note(1)})},
        {"duration beyond any tick",
         Score(fourFour, {Harmony("C", "") + Note(1) + Harmony("G", "") +
                          "<note><duration>99999999999999999999</duration></note>"})},
        {"backup far before the song start",
         Score(fourFour,
               {"<backup><duration>999999999999</duration></backup>" + Harmony("C", "") + Note(1)})},
        {"deep nesting, never closed", "<score-partwise>" + deep},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.what);
        ChordProgression progression;
        FillSentinel(progression);
        EXPECT_FALSE(ReadMusicXMLHarmony(Write("bad.musicxml", c.text).c_str(), &progression));
        // Fatal, because the next line reads chord 0 and needs it to exist.
        ASSERT_EQ(progression.CountChords(), 1);
        EXPECT_EQ(Describe(*progression.GetChord(0)), ChordRead(2, kMinor7, 5, 7));
    }

    ChordProgression progression;
    FillSentinel(progression);
    // A path that was never written and a null path must both return false; the single count check
    // below covers both calls.
    EXPECT_FALSE(ReadMusicXMLHarmony((folder / "missing.musicxml").c_str(), &progression));
    EXPECT_FALSE(ReadMusicXMLHarmony(nullptr, &progression));
    EXPECT_EQ(progression.CountChords(), 1);

    // Deep nesting that closes, and symbols with missing parts, still read.
    std::string closed = deep;
    // Must match the count of opening tags above, or the document would not be well formed.
    for (int i = 0; i < 20000; ++i)
        closed += "</a>";
    // The empty harmony still yields a chord, which is why two are expected. G follows Note(2), so
    // it starts at 2 * 256 = 512.
    const std::string odd = Score(fourFour, {closed + "<harmony/>" + Note(2) + Harmony("G", "") + Note(2)});
    ASSERT_TRUE(ReadMusicXMLHarmony(Write("odd.musicxml", odd).c_str(), &progression));
    ASSERT_EQ(progression.CountChords(), 2);
    EXPECT_EQ(progression.GetChord(1)->start, 512);
    EXPECT_EQ(progression.GetChord(1)->length, 512);
}

} // namespace
