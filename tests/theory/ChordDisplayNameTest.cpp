/*
 * Checks the names, markup, formulas and colours a chord is shown with against literal
 * expectations. The fixture loads the delivered chord library before a test body runs, because
 * chord texts are read through it. The tests then read a text into a BasicChord, convert it into
 * scale degrees where needed, and compare the returned string together with the root and name
 * lengths handed back through pointers. One test writes the same facts to a JSON file and lets a
 * node script judge them. The tests at the end build chords straight from interval lists, and
 * settings are changed through an object that each test using them owns.
 */
#include "theory/ChordDisplayName.h"

#include "framework/ColorConversion.h"
#include "framework/TextMarkup.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/ChordNameParts.h"
#include "theory/PitchClass.h"
#include "theory/Scale.h"
#include "theory/Voicing.h"

#include "TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace chord_display_name_test
{

namespace
{

using chord_name_parts::FirstShortName;

std::string Str(const PString& text)
{
    return std::string(text.View());
}

std::string DefaultChordFile()
{
    // A variable that is set but empty counts as unset. The fallback climbs three levels from this
    // source file: tests/theory, then tests, then the source root that holds data/Chords.
    if (const char* source = std::getenv("VQ_SOURCE_DIR"); source != nullptr && *source != 0)
        return std::string(source) + "/data/Chords/DefaultChords.vqCHRD";
    return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data" / "Chords" /
            "DefaultChords.vqCHRD")
        .string();
}

Scale CMajor()
{
    return ScaleOn("Major", 0, {0, 2, 4, 5, 7, 9, 11});
}

Scale AMinor()
{
    // The offsets count from the root, not from C: with root 9, offset 3 gives 12, which is the
    // pitch class of C.
    return ScaleOn("Minor", 9, {0, 2, 3, 5, 7, 8, 10});
}

uint32_t Hsv(uint8_t h, uint8_t s, uint8_t v)
{
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    HSVToRGB(h, s, v, &r, &g, &b);
    // Packs opaque 0xAARRGGBB, so r = 255 with g and b at 0 gives 0xFFFF0000. The bytes are
    // widened to uint32_t before shifting so the shift happens in unsigned arithmetic.
    return 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

// Keeps the hue of a base colour and replaces the other two components, so an expectation can name
// the base colour and the configured saturation and value separately.
uint32_t WithSaturationAndValue(uint32_t colour, uint8_t s, uint8_t v)
{
    uint8_t h = 0;
    uint8_t ignored = 0;
    // The casts to uint8_t keep the low byte of each shifted value, which drops the alpha byte.
    // Saturation and value share one throwaway variable because the caller supplies both.
    RGBToHSV(uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), &h, &ignored, &ignored);
    return Hsv(h, s, v);
}

// Builds a chord from semitone offsets without reading any text, so the tests at the end of the
// file need no short names from a library. The vector is taken by value because the constructor is
// given its mutable data pointer.
BasicChord Intervals(std::vector<int16_t> values, int root = 0)
{
    BasicChord chord("test", static_cast<int>(values.size()), values.data());
    chord.root = static_cast<int16_t>(root);
    return chord;
}

// Names come from the delivered chord library: short names such as "dim", "m7b5" and "maj7" are its own.
class ChordDisplayNameTest : public ::testing::Test
{
protected:
    // Loading reports success as 0. A fatal assertion in SetUp keeps the test body from running,
    // so a missing library shows up as one clear failure instead of many wrong names.
    void SetUp() override { ASSERT_EQ(db.LoadListFile(nullptr, DefaultChordFile().c_str(), 0), 0); }

    BasicChord Chord(const char* text)
    {
        BasicChord chord;
        chord.SetFromName(text);
        return chord;
    }

    // The chord turned into scale degrees of the scale, as the chord buttons keep them.
    BasicChord Degree(const char* text, const Scale& scale)
    {
        BasicChord chord = Chord(text);
        // Conversion changes the meaning of root: B has root 11 as a letter chord and root 6 as
        // the seventh degree of C major. The text may also be a numeral already, such as "bVII",
        // and must still end up in degree mode.
        chord.ConvertToScaleDegree(&scale);
        EXPECT_EQ(chord.degreeMode, 1) << text;
        return chord;
    }

    // Declared before db, so it is constructed first and destroyed last and the settings exist for
    // the whole life of the database. gtest builds a new fixture for each test, so both objects
    // start afresh.
    TheorySettingsForTest settings;
    ChordDB db;
};

// One chord text and its expected name per style. The names are matched to kStyles by position, so
// a new style needs an entry in both arrays and in each row.
struct StyleRow
{
    const char* chord;
    std::array<const char*, 6> names; // styles 0, 1, 2, 3, 5, 15
};

// Going by the rows below, 0 gives letters, 1 plain numerals, 2 numerals whose case carries the
// third, 3 function symbols and 5 the quality without a root. Style 15 follows the chord itself:
// letters for a letter chord, numerals for a degree chord.
constexpr std::array<uint32_t, 6> kStyles = {0, 1, 2, 3, 5, 15};

TEST_F(ChordDisplayNameTest, EveryStyleInCMajor)
{
    const Scale c = CMajor();
    // Taking "Dm/F" as the example, D is degree II and F is IV, so style 1 gives "IIm/IV". Style 2
    // writes "ii" and drops the "m" that the lower case already tells. Style 5 leaves out both
    // note names but keeps the slash, which gives "m/".
    const std::vector<StyleRow> rows = {
        {"G7", {"G7", "V7", "V7", "D7", "7", "G7"}},
        {"Dm/F", {"Dm/F", "IIm/IV", "ii/IV", "Spm/IV", "m/", "Dm/F"}},
        {"Bdim", {"Bdim", "VIIdim", "vii\u25E6", "D/7dim", "dim", "Bdim"}},
        {"Bm7b5", {"Bm7b5", "VIIm7b5", "vii\u00F87", "D/7m7b5", "m7b5", "Bm7b5"}},
        {"Bdim7", {"Bdim7", "VIIdim7", "vii\u25E67", "D/7dim7", "dim7", "Bdim7"}},
        {"Caug", {"Caug", "Iaug", "I+", "Taug", "aug", "Caug"}},
        {"Caug7", {"Caug7", "Iaug7", "I+7", "Taug7", "aug7", "Caug7"}},
        {"Cmaj7", {"Cmaj7", "Imaj7", "IM7", "Tmaj7", "maj7", "Cmaj7"}},
        {"Dm7", {"Dm7", "IIm7", "ii7", "Spm7", "m7", "Dm7"}},
        {"C", {"C", "I", "I", "T", "", "C"}},
        {"Am", {"Am", "VIm", "vi", "Tpm", "m", "Am"}},
        {"Gsus4", {"Gsus4", "Vsus4", "vsus4", "Dsus4", "sus4", "Gsus4"}},
        // The C major degree table spells the black keys as raised degrees, and its letters with sharps.
        {"Bb", {"A#", "#VI", "#VI", "Tp", "", "A#"}},
        {"Ab/Eb", {"G#/D#", "#V/#II", "#V/II", "D/II", "/", "G#/D#"}},
        {"G9", {"G9", "V9", "V9", "D9", "9", "G9"}},
        {"Dm6", {"Dm6", "IIm6", "ii6", "Spm6", "m6", "Dm6"}},
        {"Dminmaj7", {"Dminmaj7", "IIminmaj7", "iimaj7", "Spminmaj7", "minmaj7", "Dminmaj7"}},
    };
    for (const StyleRow& row : rows)
        for (size_t s = 0; s < kStyles.size(); ++s)
        {
            SCOPED_TRACE(std::string(row.chord) + " style " + std::to_string(kStyles[s]));
            // The chord is read again for each style because naming can write to it, as
            // StatusBitsOfDegreeStyles shows. A shared chord would let one style influence the
            // next.
            BasicChord chord = Chord(row.chord);
            // Neither length can be -1 in a valid result, so an output that was left unwritten
            // fails the checks below.
            int rootLength = -1;
            int nameLength = -1;
            const PString name =
                chord.GetDisplayName(kStyles[s], &c, true, false, &rootLength, false, false, &nameLength);
            EXPECT_EQ(Str(name), row.names[s]);
            // The voicing flag is off, so nothing follows the name and its length is that of the
            // whole string. VoicingAnnotation covers the case where the two differ.
            EXPECT_EQ(nameLength, name.Length());
            // Zero is allowed because style 5 writes no root.
            EXPECT_GE(rootLength, 0);
            EXPECT_LE(rootLength, nameLength);
        }
}

TEST_F(ChordDisplayNameTest, DegreeChordsInEveryStyle)
{
    const Scale c = CMajor();
    // The last column differs from the letter chords above: style 15 now shows the numeral. A
    // degree chord also keeps its own accidental, so "bVII" stays "bVII" in style 1, while style 0
    // spells the same note "A#" from the C major table.
    const std::vector<StyleRow> rows = {
        {"G7", {"G7", "V7", "V7", "D7", "7", "V7"}},
        {"Dm/F", {"Dm/F", "IIm/IV", "ii/IV", "Spm/IV", "m/", "IIm/IV"}},
        {"Bdim", {"Bdim", "VIIdim", "vii\u25E6", "D/7dim", "dim", "VIIdim"}},
        {"bVII", {"A#", "bVII", "bVII", "D/7", "", "bVII"}},
        {"bVI/bIII", {"G#/D#", "bVI/bIII", "bVI/III", "Tp/III", "/", "bVI/bIII"}},
    };
    for (const StyleRow& row : rows)
        for (size_t s = 0; s < kStyles.size(); ++s)
        {
            SCOPED_TRACE(std::string(row.chord) + " style " + std::to_string(kStyles[s]));
            BasicChord chord = Degree(row.chord, c);
            EXPECT_EQ(Str(chord.GetDisplayNamePlain(kStyles[s], &c, true, false)), row.names[s]);
        }
}

TEST_F(ChordDisplayNameTest, BassAndRootLength)
{
    const Scale c = CMajor();
    BasicChord chord = Chord("Dm/F");
    // The third argument switches the bass on. The slash belongs to the bass part, so style 5
    // gives "m" here and not "m/".
    EXPECT_EQ(Str(chord.GetDisplayNamePlain(0, &c, false, false)), "Dm");
    EXPECT_EQ(Str(chord.GetDisplayNamePlain(5, &c, false, false)), "m");

    int rootLength = -1;
    int nameLength = -1;
    chord.GetDisplayName(1, &c, true, false, &rootLength, false, false, &nameLength);
    EXPECT_EQ(rootLength, 2); // "II"
    EXPECT_EQ(nameLength, 6); // "IIm/IV"

    BasicChord rootless = Chord("G7");
    // With no root in the name the root length is 0, and it has to be written, since rootLength
    // still holds 2 from the call above. The pointer for the name length may be null.
    rootless.GetDisplayName(5, &c, true, false, &rootLength, false, false, nullptr);
    EXPECT_EQ(rootLength, 0);

    BasicChord empty;
    // A chord that has no notes shows its first short name as the whole text. The bass, octave,
    // accidental and voicing flags are all on to show that they add nothing to it, not even a root
    // letter.
    empty.shortNames.SetTo("-,NC");
    EXPECT_EQ(Str(empty.GetDisplayName(0, &c, true, true, &rootLength, true, true, &nameLength)), "-");
    EXPECT_EQ(rootLength, 0);
}

TEST_F(ChordDisplayNameTest, OctaveOnlyForLettersWhenAsked)
{
    BasicChord chord = Chord("G7");
    chord.octave = 4;
    // The octave stands between the letter and the quality, so "G37" is G, 3 and 7. The stored
    // octave 4 is written as 3 under the settings in force here.
    EXPECT_EQ(Str(chord.GetDisplayNamePlain(0, nullptr, true, true)), "G37");
    EXPECT_EQ(Str(chord.GetDisplayNamePlain(0, nullptr, true, false)), "G7");
    const Scale c = CMajor();
    // The octave flag is on here too, but a numeral takes no octave digit.
    EXPECT_EQ(Str(chord.GetDisplayNamePlain(1, &c, true, true)), "V7");
}

TEST_F(ChordDisplayNameTest, NullScaleNamesWithLetters)
{
    // Without a scale there are no degrees to count, so even the numeral, function and rootless
    // styles fall back to the full letter name.
    for (uint32_t style : kStyles)
    {
        BasicChord chord = Chord("Dm/F");
        EXPECT_EQ(Str(chord.GetDisplayNamePlain(style, nullptr, true, false)), "Dm/F") << style;
    }
    // A degree chord without a scale keeps its numeral instead of a letter it cannot know.
    const Scale c = CMajor();
    BasicChord degree = Degree("G7", c);
    EXPECT_EQ(Str(degree.GetDisplayNamePlain(0, nullptr, true, false)), "V7");
    EXPECT_EQ(Str(degree.GetDisplayNamePlain(2, nullptr, true, false)), "V7");
}

// The diminished triad and seventh on the leading tone are vii° in every key, whichever way the key's table
// spells the notes outside the scale (flat-side minor keys spell the leading tone as a lowered tonic), and
// the numeral sounds the chord it was made from.
TEST_F(ChordDisplayNameTest, LeadingToneChordsInAllTwentyFourKeys)
{
    // These spellings only form the chord text to be read. The numerals expected below do not
    // depend on whether a sharp or a flat was typed.
    static const char* const kLetters[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    struct Row
    {
        const char* quality;
        const char* plain;
        const char* cased;
    };
    const Row rows[] = {{"dim", "VIIdim", "vii\u25E6"}, {"dim7", "VIIdim7", "vii\u25E67"}};
    for (const bool minor : {false, true})
        for (int key = 0; key < 12; ++key)
        {
            // The minor scale is the natural one with offset 10 as its seventh note, so the
            // leading tone at offset 11 lies outside it. In major the leading tone is the seventh
            // note itself.
            const Scale scale = minor ? ScaleOn("Minor", key, {0, 2, 3, 5, 7, 8, 10})
                                      : ScaleOn("Major", key, {0, 2, 4, 5, 7, 9, 11});
            // Eleven semitones above the tonic is one below it: for key 3 this is 14 % 12 = 2, so
            // the leading tone of Eb is D.
            const int leadingTone = (key + 11) % 12;
            for (const Row& row : rows)
            {
                const std::string name = std::string(kLetters[leadingTone]) + row.quality;
                SCOPED_TRACE(name + " in " + kLetters[key] + (minor ? " minor" : " major"));
                EXPECT_EQ(Str(Chord(name.c_str()).GetDisplayNamePlain(1, &scale, true, false)), row.plain);
                EXPECT_EQ(Str(Chord(name.c_str()).GetDisplayNamePlain(2, &scale, true, false)), row.cased);
                BasicChord degree = Degree(name.c_str(), scale);
                EXPECT_EQ(degree.root, 6);
                // The degree carries no accidental even in minor, where the chord root is a
                // semitone above the scale's seventh note. LeadingToneRaise supplies that semitone
                // instead.
                EXPECT_EQ(degree.rootAlteration, 0);
                // The sum must land on the chord's real root. In C# minor the seventh degree is
                // 11, the raise adds 1, and PitchClassOf wraps 12 to 0, which is C. Leaving out
                // the raise would sound the chord a semitone too low in minor keys.
                EXPECT_EQ(PitchClassOf(scale.GetPitchClassOfDegree(degree.root, degree.rootAlteration) +
                                       degree.LeadingToneRaise(&scale)),
                          leadingTone);
            }
        }
}

TEST_F(ChordDisplayNameTest, FunctionalSymbolsInMinor)
{
    // The symbol depends on the key and not on the chord alone. In C major Am is "Tpm" and C is
    // "T", while here they become "Tm" and "dP".
    const Scale a = AMinor();
    EXPECT_EQ(Str(Chord("Am").GetDisplayNamePlain(3, &a, true, false)), "Tm");
    EXPECT_EQ(Str(Chord("C").GetDisplayNamePlain(3, &a, true, false)), "dP");
    EXPECT_EQ(Str(Chord("Dm").GetDisplayNamePlain(3, &a, true, false)), "Sm");
    EXPECT_EQ(Str(Chord("G").GetDisplayNamePlain(3, &a, true, false)), "D/7");
}

TEST_F(ChordDisplayNameTest, StatusBitsOfDegreeStyles)
{
    const Scale c = CMajor();
    BasicChord inside = Degree("Dm", c);
    // Starting with the whole low byte set shows which bits naming clears and that it leaves the
    // others as they were.
    inside.status = 0xFF;
    inside.GetDisplayNamePlain(2, &c, true, false);
    // Dm lies inside C major, so bits 1 and 4 are cleared and 0xFF becomes 0xFA.
    EXPECT_EQ(inside.status, 0xFF & ~1 & ~4) << "bit 3 only changes in style 3";
    inside.GetDisplayNamePlain(3, &c, true, false);
    // Style 3 clears bit 8 as well, which leaves 0xF2.
    EXPECT_EQ(inside.status, 0xFF & ~1 & ~4 & ~8);

    // D major contains F#, which is not in C major, so bit 1 is set. Starting from 0 also shows
    // that the bits 4 and 8 stay clear.
    BasicChord outside = Degree("D", c);
    outside.status = 0;
    outside.GetDisplayNamePlain(2, &c, true, false);
    EXPECT_EQ(outside.status, 1);

    // Six notes, and neither a major nor a minor third on the root.
    const Scale whole = ScaleOn("Whole Tone", 0, {0, 2, 4, 6, 8, 10});
    // C, E and G# all belong to this scale, so bit 1 stays clear although bits 4 and 8 are set.
    BasicChord augmented = Chord("Caug");
    augmented.ConvertToScaleDegree(&whole);
    // Reset after the conversion, so that the value read at the end comes from naming alone.
    augmented.status = 0;
    augmented.GetDisplayNamePlain(3, &whole, true, false);
    EXPECT_EQ(augmented.status, 4 | 8);

    // Letters leave the bits alone.
    outside.status = 0x10;
    outside.GetDisplayNamePlain(0, &c, true, false);
    EXPECT_EQ(outside.status, 0x10);
}

TEST_F(ChordDisplayNameTest, UnicodeAccidentals)
{
    const Scale c = CMajor();
    BasicChord sharp = Chord("C#m");
    int rootLength = 0;
    int nameLength = 0;
    EXPECT_EQ(Str(sharp.GetDisplayName(0, nullptr, true, false, &rootLength, true, false, &nameLength)),
              "C\u266Fm");
    // Lengths count UTF-8 bytes, not characters. The sharp sign takes three, so the root is 1 + 3
    // = 4 and the "m" makes 5.
    EXPECT_EQ(rootLength, 4);
    EXPECT_EQ(nameLength, 5);

    BasicChord flat = Chord("bVII7/bVI");
    EXPECT_EQ(Str(flat.GetDisplayName(1, &c, true, false, &rootLength, true, false, &nameLength)),
              "\u266DVII7/\u266DVI");
    // The flat sign and "VII" take 3 + 3 = 6 bytes. The "7" and the slash add 2 and the bass
    // another 5, which gives the 13 below.
    EXPECT_EQ(rootLength, 6);
    EXPECT_EQ(nameLength, 13);
    // A "b" inside the quality is replaced too, while the capital B of the root is left alone.
    EXPECT_EQ(Str(Chord("Bsus4b5").GetDisplayName(0, nullptr, true, false, nullptr, true, false, nullptr)),
              "Bsus4\u266D5");

    // The voicing annotation is left as it is.
    BasicChord voiced = Chord("bVII");
    // The pattern name holds a "b" on purpose: a replacement over the whole string would turn it
    // into a flat sign.
    voiced.SetVoicingPattern(PString("drop b@0;1;0"));
    EXPECT_EQ(Str(voiced.GetDisplayName(1, &c, true, false, nullptr, true, true, &nameLength)),
              "\u266DVII [drop b]");
    // Covers the name without the annotation: three bytes for the flat sign and three for "VII".
    EXPECT_EQ(nameLength, 6);

    // The setting overrides the argument. The calls still ask for Unicode signs, yet plain "#"
    // comes back and the lengths shrink to one byte per character.
    settings.Set(theory_settings::kUseUnicodeAccidentals, 0);
    EXPECT_EQ(Str(sharp.GetDisplayName(0, nullptr, true, false, &rootLength, true, false, &nameLength)),
              "C#m");
    EXPECT_EQ(rootLength, 2);
    EXPECT_EQ(nameLength, 3);
}

TEST_F(ChordDisplayNameTest, VoicingAnnotation)
{
    BasicChord chord = Chord("G7");
    chord.SetVoicingPattern(PString(kFirstInversionPattern));
    int nameLength = 0;
    EXPECT_EQ(Str(chord.GetDisplayName(0, nullptr, true, false, nullptr, false, true, &nameLength)),
              "G7 [1ST INV]");
    // The name length stops before the annotation, so a caller can tell "G7" from the text that
    // follows it.
    EXPECT_EQ(nameLength, 2);
    // The pattern is still set on the chord, but the plain variant has no flag for it and leaves
    // it out.
    EXPECT_EQ(Str(chord.GetDisplayNamePlain(0, nullptr, true, false)), "G7");
}

TEST_F(ChordDisplayNameTest, FullNameMarkup)
{
    // Not const, because GetFullName may update the scale's degree table, as
    // FullNameFixesRootAndDegreeTable shows.
    Scale c = CMajor();
    struct Row
    {
        const char* chord;
        uint32_t style;
        const char* full;
        // Counts the tags around the root as well as the root: "[b]G[/b]" is 3 + 1 + 4 = 8, and
        // "VII" in place of "G" makes it 10.
        int rootLength;
    };
    // Root and quality get their own tags. An empty quality still writes "[n][/n]", and the bass
    // follows outside any tag.
    const std::vector<Row> rows = {
        {"G7", 0, "[b]G[/b][n]7[/n]", 8},
        {"Dm/F", 0, "[b]D[/b][n]m[/n]/F", 8},
        {"C", 0, "[b]C[/b][n][/n]", 8},
        // Converted chords are always named with plain numerals.
        {"Dm/F", 2, "[b]II[/b][n]m[/n]/IV", 9},
        {"Bdim", 3, "[b]VII[/b][n]dim[/n]", 10},
        {"G7", 5, "[b]V[/b][n]7[/n]", 8},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.chord) + " style " + std::to_string(row.style));
        BasicChord chord = Chord(row.chord);
        int rootLength = -1;
        EXPECT_EQ(Str(chord.GetFullName(row.style, &c, true, false, &rootLength, false, false, 1.0f)),
                  row.full);
        EXPECT_EQ(rootLength, row.rootLength);
    }

    // Degree chords keep their style.
    const std::vector<std::pair<const char*, const char*>> degreeRows = {
        {"Bdim", "[b]vii[/b][n]\u25E6[/n]"},   {"Bm7b5", "[b]vii[/b][n]\u00F87[/n]"},
        {"Bdim7", "[b]vii[/b][n]\u25E67[/n]"}, {"Caug", "[b]I[/b][n]+[/n]"},
        {"Dm7", "[b]ii[/b][n]7[/n]"},
    };
    for (const auto& [text, full] : degreeRows)
    {
        BasicChord chord = Degree(text, c);
        EXPECT_EQ(Str(chord.GetFullName(2, &c, true, false, nullptr, false, false, 1.0f)), full) << text;
    }
}

TEST_F(ChordDisplayNameTest, FullNameTagsAreMarkup)
{
    Scale c = CMajor();
    // This value turns on eight style tags for the root, while the 0 for the quality leaves the
    // "7" bare. The tags close in the order they were opened, so they are not nested and a reader
    // must treat each one on its own.
    settings.Set(chord_display_settings::kChordNoteStyle, 0x7A7);
    settings.Set(chord_display_settings::kChordNameStyle, 0);
    BasicChord chord = Chord("G7");
    EXPECT_EQ(Str(chord.GetFullName(0, &c, true, false, nullptr, false, false, 1.0f)),
              "[b][i][m][k][l][n][u][t]G[/b][/i][/m][/k][/l][/n][/u][/t]7");

    // Every tag the styling writes is one the markup reads as a style tag.
    const PString full = chord.GetFullName(0, &c, true, false, nullptr, false, false, 1.0f);
    // The view points into full, so full has to stay alive for the whole loop.
    const std::string_view text = full.View();
    int tags = 0;
    for (size_t at = 0; at < text.size(); ++at)
    {
        if (text[at] != '[') continue;
        const MarkupTag tag = ParseMarkupTag(text, at);
        EXPECT_TRUE(tag.kind == MarkupTagKind::StyleOpen || tag.kind == MarkupTagKind::StyleClose) << at;
        ++tags;
    }
    // Eight opening and eight closing tags. The count also keeps the loop from passing without
    // having found any tag.
    EXPECT_EQ(tags, 16);
}

TEST_F(ChordDisplayNameTest, FullNameVoicingAndUnicode)
{
    Scale c = ScaleOn("Major", 5, {0, 2, 4, 5, 7, 9, 11}); // F major spells with flats
    BasicChord chord = Chord("Bb");
    chord.SetVoicingPattern(PString(kFirstInversionPattern));
    EXPECT_EQ(Str(chord.GetFullName(0, &c, true, false, nullptr, false, true, 0.5f)),
              "[b]Bb[/b][n][/n] [*0.5][b][i][n](1ST INV)[/*][/b][/i][/n]");
    EXPECT_EQ(Str(chord.GetFullName(0, &c, true, false, nullptr, false, true, 1.0f)),
              "[b]Bb[/b][n][/n] [b][i][n](1ST INV)[/b][/i][/n]");

    // The "b" of a closing tag survives the ♭ replacement.
    int rootLength = 0;
    EXPECT_EQ(Str(chord.GetFullName(0, &c, true, false, &rootLength, true, false, 1.0f)),
              "[b]B\u266D[/b][n][/n]");
    // 3 for "[b]", 1 for "B", 3 for the flat sign and 4 for "[/b]" make 11 bytes.
    EXPECT_EQ(rootLength, 11);

    // A bare voicing table is given its "Custom@" name.
    BasicChord custom = Chord("C");
    custom.SetVoicingPattern(PString("x@0;1;0"));
    // Setting the pattern filled the voicing table. Clearing just the text leaves a chord that has
    // a table but no name for it.
    custom.voicingPattern.SetTo("");
    // The case needs a table that is in use; were its first entry 0, the expectation below would
    // be testing something else.
    ASSERT_NE(custom.voicingTable[0], 0);
    EXPECT_EQ(Str(custom.GetFullName(0, &c, true, false, nullptr, false, true, 1.0f)),
              "[b]C[/b][n][/n] [b][i][n](Custom)[/b][/i][/n]");
    // The name is written back into the chord, so asking for the full name is not a read-only
    // call.
    EXPECT_TRUE(custom.voicingPattern.StartsWith("Custom@"));
}

TEST_F(ChordDisplayNameTest, FullNameFixesRootAndDegreeTable)
{
    Scale c = CMajor();
    BasicChord chord = Chord("C");
    // A root below 0 is no pitch class. The call names the chord as C and also stores the
    // corrected root in it.
    chord.root = -3;
    EXPECT_EQ(Str(chord.GetFullName(0, &c, false, false, nullptr, false, false, 1.0f)), "[b]C[/b][n][/n]");
    EXPECT_EQ(chord.root, 0);

    Scale scale = ScaleOn("Dorian", 2, {0, 2, 3, 5, 7, 9, 10});
    // Changed after the scale was built, so the scale still holds the old value. The assertion
    // below makes sure of this, since the test would otherwise prove nothing.
    settings.Set(theory_settings::kTraditionalNotation, 1);
    ASSERT_EQ(scale.traditionalNotation, 0);
    BasicChord third = Chord("F");
    third.ConvertToScaleDegree(&scale);
    // Called for its effect on the scale; the returned name does not matter here. F is the third
    // note of this scale, at 2 + 3 = 5.
    third.GetFullName(1, &scale, false, false, nullptr, false, false, 1.0f);
    EXPECT_EQ(scale.traditionalNotation, 1) << "the degree table follows the setting";
}

TEST_F(ChordDisplayNameTest, LongNamesKeepWorking)
{
    const Scale c = CMajor();
    BasicChord chord = Chord("Bm7b5");
    EXPECT_EQ(Str(chord.GetName(2, &c)), "VII Minor 7th Flat 5th");
    BasicChord degree = Degree("Bm7b5", c);
    // The same style lowers the numeral for a degree chord and leaves it in upper case for the
    // letter chord above.
    EXPECT_EQ(Str(degree.GetName(2, &c)), "vii Minor 7th Flat 5th");
    degree.octave = 5;
    // Adding 0x400 to style 1 writes the octave behind the numeral, and the stored 5 appears as 4.
    EXPECT_EQ(Str(degree.GetName(0x401, &c)), "VII4 Minor 7th Flat 5th");
    EXPECT_EQ(Str(degree.GetName(1, nullptr)), "VII Minor 7th Flat 5th");
    EXPECT_EQ(Str(degree.GetName(0, nullptr)), "VII Minor 7th Flat 5th") << "no letter without a scale";
}

// Writes the values as a JSON array such as "[11,2,5]"; an empty list gives "[]".
std::string PitchClassList(std::span<const int> values)
{
    std::string text = "[";
    for (size_t i = 0; i < values.size(); ++i)
        text += (i > 0 ? "," : "") + std::to_string(values[i]);
    return text + "]";
}

// The chord tones, bass, numerals and numeral case of the tables above, checked against tonal.
TEST_F(ChordDisplayNameTest, FactsAgreeWithAnOutsideImplementation)
{
    const std::filesystem::path source = SourceTree();
    const std::filesystem::path script = source / "tests" / "theory" / "check_chord_display_facts.mjs";
    const std::filesystem::path tonal = source / ".deps" / "node" / "node_modules" / "tonal";
    if (!TonalAvailable(tonal))
    {
        // The bootstrap installs both, so in CI a missing one is a fault, not a reason to skip.
        if (std::getenv("CI") != nullptr) FAIL() << "node or the tonal package is missing at " << tonal;
        GTEST_SKIP() << "node or the tonal package is not installed";
    }

    const Scale c = CMajor();
    std::string facts;
    // Puts the separator before each object but the first, since JSON allows no comma after the
    // last one.
    auto add = [&facts](const std::string& json) { facts += (facts.empty() ? "" : ",\n") + json; };
    for (const char* text : {"G7", "Dm/F", "Bdim", "Bm7b5", "Bdim7", "Caug", "Caug7", "Cmaj7", "Dm7", "C",
                             "Am", "Gsus4", "G9", "Dm6", "Dminmaj7"})
    {
        BasicChord chord = Chord(text);
        std::vector<int> pcs;
        // Intervals count from the root and can pass the octave: Bdim gives 11, 14 and 17, which
        // wrap to 11, 2 and 5.
        for (int16_t interval : chord.intervals)
            pcs.push_back(PitchClassOf(chord.root + interval));
        const std::string letter = Str(GetNoteName(chord.root, false, nullptr, false));
        const std::string suffix(FirstShortName(chord));
        const std::string numeral = Str(chord.GetDisplayNamePlain(1, &c, false, false));
        BasicChord degree = Degree(text, c);
        const std::string cased = Str(degree.GetDisplayNamePlain(2, &c, false, false));
        const bool upper = cased.find_first_of("IV") < cased.find_first_of("iv");
        add("{\"name\":\"" + std::string(text) + "\",\"tonic\":\"" + letter + "\",\"suffix\":\"" + suffix +
            "\",\"pcs\":" + PitchClassList(pcs) + ",\"bass\":" + std::to_string(chord.bass) +
            ",\"numeral\":\"" + numeral + "\",\"cased\":\"" + (upper ? "upper" : "lower") + "\"}");
    }
    for (const auto& [name, scale] : {std::pair{"C major", CMajor()}, std::pair{"A minor", AMinor()}})
    {
        std::vector<int> pcs;
        for (int16_t interval : scale.intervals)
            pcs.push_back(PitchClassOf(scale.root + interval));
        add("{\"name\":\"scale\",\"scale\":\"" + std::string(name) +
            "\",\"scalePcs\":" + PitchClassList(pcs) + "}");
    }

    // The process id keeps test runs going on at the same time from overwriting each other's file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("vq_display_facts_" + std::to_string(::getpid()) + ".json");
    {
        // The inner block closes the stream, which flushes the text to disk before node opens the
        // file.
        std::ofstream out(file);
        out << "[\n" << facts << "\n]\n";
    }
    const std::string command = "node " + script.string() + " " + file.string() + " " + tonal.string();
    const int status = std::system(command.c_str());
    // Removed before the status is checked, so the file is also cleaned up when the script reports
    // a difference.
    std::filesystem::remove(file);
    EXPECT_EQ(status, 0) << command;
}

TEST(ChordDisplayText, FormulaText)
{
    EXPECT_EQ(Str(Intervals({0, 4, 7, 10}).GetFormulaText()), "R-3-5-\u266D7");
    // 26 semitones have no formula name, so a question mark holds the place.
    EXPECT_EQ(Str(Intervals({0, 4, 7, 26}).GetFormulaText()), "R-3-5-?");
    // Intervals above the octave get the upper names: 13 is a flat ninth, 15 a sharp ninth, 18 a
    // sharp eleventh, 20 a flat and 22 a sharp thirteenth.
    EXPECT_EQ(Str(Intervals({0, 3, 6, 9, 13, 15, 18, 20, 22}).GetFormulaText()),
              "R-\u266D3-\u266D5-6-\u266D9-\u266F9-\u266F11-\u266D13-\u266F13");
    EXPECT_EQ(Str(Intervals({2, 6, 9}).GetFormulaText()), "R-3-5") << "measured from the first interval";
    // The second interval lies five semitones below the first, and a negative distance has no name
    // either.
    EXPECT_EQ(Str(Intervals({5, 0}).GetFormulaText()), "R-?");
    EXPECT_EQ(Str(BasicChord().GetFormulaText()), "");
}

TEST(ChordDisplayText, NoteNamesText)
{
    TheorySettingsForTest settings;
    TestChordLibrary library;
    const Scale c = CMajor();
    // Root 7 plus the intervals gives 7, 11, 14 and 17, which are G, B, D and F after wrapping.
    EXPECT_EQ(Str(Intervals({0, 4, 7, 10}, 7).GetNoteNamesText(&c)), "G, B, D, F");
    BasicChord degree = Intervals({0, 4, 7, 10}, 7);
    degree.ConvertToScaleDegree(&c);
    // After conversion the root is a degree and not a pitch class, so the scale is needed to get
    // back to the same notes.
    EXPECT_EQ(Str(degree.GetNoteNamesText(&c)), "G, B, D, F");
    const Scale f = ScaleOn("Major", 5, {0, 2, 4, 5, 7, 9, 11});
    // F major spells pitch class 10 with a flat, and the sign comes out in Unicode without being
    // asked for.
    EXPECT_EQ(Str(Intervals({0, 4, 7}, 10).GetNoteNamesText(&f)), "B\u266D, D, F");
}

TEST(ChordDisplayText, Complexity)
{
    struct Row
    {
        std::vector<int16_t> intervals;
        int score;
    };
    // The scores are fixed values that a change to the scoring must keep. Wide intervals outweigh
    // the rest: the major triad scores 2, with 14 added 202, and with 24 added 1002.
    const std::vector<Row> rows = {
        {{0, 4, 7}, 2},  {{0, 3, 7}, 3}, {{0, 7}, 4},          {{0, 4, 7, 10}, 6},    {{0, 4, 7, 14}, 202},
        {{0, 7, 12}, 1}, {{0, 5}, 13},   {{0, 4, 7, 23}, 722}, {{0, 4, 7, 24}, 1002}, {{0, 1, 2}, 92},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Intervals(row.intervals).GetComplexity(), row.score)
            << ::testing::PrintToString(row.intervals);
}

TEST(ChordDisplayColour, TonalityColour)
{
    TheorySettingsForTest settings;
    // The chord's third picks the base hue, with the fourth in its place giving the third colour
    // below. Saturation 100 and value 255 are what the settings give before this test changes
    // them.
    EXPECT_EQ(Intervals({0, 4, 7}).GetTonalityColor(), WithSaturationAndValue(0xFFFF0000, 100, 255));
    EXPECT_EQ(Intervals({0, 3, 7}).GetTonalityColor(), WithSaturationAndValue(0xFF0070FF, 100, 255));
    EXPECT_EQ(Intervals({0, 5, 7}).GetTonalityColor(), WithSaturationAndValue(0xFF00FF00, 100, 255));
    // A cluster starts from white: hue 0, and one unknown position takes 40 off the value.
    EXPECT_EQ(Intervals({0, 1, 2}).GetTonalityColor(), Hsv(0, 100, 215));
    // The triad on 4 finds nothing above it.
    EXPECT_EQ(Intervals({0, 4, 7, 14}).GetTonalityColor(), WithSaturationAndValue(0xFFFF0000, 100, 215));
    // Two fewer than three intervals: nothing is tested.
    EXPECT_EQ(Intervals({0, 7}).GetTonalityColor(), Hsv(0, 100, 255));

    // With saturation and value both at 255 the base colour comes back unchanged.
    settings.Set(chord_display_settings::kTonalitySaturation, 255);
    settings.Set(chord_display_settings::kTonalityValueDecrease, 200);
    EXPECT_EQ(Intervals({0, 4, 7}).GetTonalityColor(), 0xFFFF0000u);
    // One decrease of 200 leaves 55. Another would go below 0, so the value is held at 0 and the
    // result is black.
    EXPECT_EQ(Intervals({0, 1, 2, 3}).GetTonalityColor(), 0xFF000000u) << "value stops at 0";
}

TEST(ChordDisplayColour, FifthsColour)
{
    TheorySettingsForTest settings;
    const Scale c = CMajor();
    struct Row
    {
        int root;
        uint32_t colour;
    };
    // Roots are measured in fifths from the scale root, in the shorter direction: three fifths are
    // 21 semitones, which is pitch class 9, and four are 28, which is 4. One fifth up and one down
    // share a colour.
    const std::vector<Row> rows = {
        {0, 0xFF5BEE70}, // on the root: close, 255/256
        {7, 0xFF92EC4B}, // one fifth
        {5, 0xFF92EC4B}, // one fifth down
        {9, 0xFFFFE800}, // three fifths: farther
        {4, 0xFFFF9A00}, // four fifths
        {6, 0xFFFF0000}, // six fifths: distant
    };
    for (const Row& row : rows)
        EXPECT_EQ(Intervals({0, 4, 7}, row.root).GetFifthsColor(&c), row.colour) << row.root;
    // Without a scale there is nothing to measure from, and the result is opaque white.
    EXPECT_EQ(Intervals({0, 4, 7}).GetFifthsColor(nullptr), 0xFFFFFFFFu);

    BasicChord degree = Intervals({0, 4, 7}, 7);
    degree.ConvertToScaleDegree(&c);
    // The degree is turned back into pitch class 7 through the scale, so the colour equals that of
    // the row for root 7.
    EXPECT_EQ(degree.GetFifthsColor(&c), 0xFF92EC4Bu);

    // 13 is one step past a full circle of twelve and counts as 1. The sign is ignored as well, as
    // the call with -1 shows.
    EXPECT_EQ(GetFifthsDistanceColor(13), 0xFF92EC4Bu) << "twelve fifths come round again";
    EXPECT_EQ(GetFifthsDistanceColor(20), 0xFFFF0000u) << "past the circle";
    EXPECT_EQ(GetFifthsDistanceColor(-1), 0xFF92EC4Bu);
    // Settings are signed, so a colour with its top bit set is stored as a negative number. The
    // same 32 bits must come back as the unsigned colour.
    settings.Set(chord_display_settings::kDistanceFarther, static_cast<int32_t>(0x80000000));
    EXPECT_EQ(GetFifthsDistanceColor(3), 0x80000000u);
}

} // namespace
} // namespace chord_display_name_test
