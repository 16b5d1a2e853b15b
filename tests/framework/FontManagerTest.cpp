/*
 * Checks the font manager: which face a family name and style flags lead to, what size a request
 * ends up with, and how long fonts, faces and kept measurements live. Most tests use a fixture
 * whose manager has the embedded faces loaded and "system" and "chord" bound to Roboto; tests of
 * the unbound or empty state make a manager of their own. Expected faces are given as positions in
 * the manager's face list, so the enum and the table of embedded faces below have to stay in
 * registration order. GetFont hands out counted references, which the tests return through a scope
 * holder or by an explicit Release, because live-font and reference counts are part of what is
 * checked.
 */
#include "framework/EmbeddedFonts.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"

#include "tests/support/ScratchFolder.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace
{

// Face indexes in the order the embedded faces are registered.
enum Face
{
    // Counts from 0 without gaps, since FaceAt passes the value straight to ItemAt. Inserting a
    // face in the middle means changing this enum and kRows together.
    Regular,
    Italic,
    Bold,
    BoldItalic,
    Medium,
    MediumItalic,
    Light,
    LightItalic,
    // Index 8, the one embedded face outside the Roboto family: kRows gives it as "Roboto
    // Condensed" with flag 1.
    Title,
};

// GoogleTest builds a new fixture for each test, so face counts, aliases and sizes changed by one
// test do not reach the next.
class FontManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Registers the nine embedded faces. Tests that load more files read CountItems first and
        // compare against that figure.
        fManager.LoadEmbeddedFonts();
        fManager.SetFontAlias("system", "Roboto");
        fManager.SetFontAlias("chord", "Roboto");
    }

    // Returns the list's own item, so tests can compare it by pointer with what FindFace gives.
    const font_face_item* FaceAt(int index) const { return fManager.Faces().ItemAt(index); }

    // A font file of the program's own, written where a test wants a font file.
    static void WriteFont(const std::string& path, EmbeddedFontId id)
    {
        // The stream is a temporary that is closed at the end of the statement, so the bytes are
        // on disk before a test hands the path to the manager. Binary mode keeps newline
        // translation from altering font data.
        const auto bytes = GetEmbeddedFont(id);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Held by value and destroyed after the test body, so FontRef locals of a test give their
    // references back while the manager still exists.
    PFontManager fManager;
};

// Holds one reference for a scope.
struct FontRef
{
    // Takes over the reference GetFont already counted and adds none. Two holders of one shared
    // font therefore show a ReferenceCount of 2.
    explicit FontRef(PFont* f) : font(f) {}
    ~FontRef()
    {
        // GetFont can return null, as it does on a manager without faces, so an empty holder has
        // nothing to release.
        if (font) font->Release();
    }
    // A copy would release the same reference a second time, so copying and assignment are ruled
    // out.
    FontRef(const FontRef&) = delete;
    FontRef& operator=(const FontRef&) = delete;
    // Does not check for null; tests assert on the font member first where a null is possible.
    PFont* operator->() const { return font; }
    PFont* font;
};

// The embedded faces in the order they are registered: family and style flags.
struct EmbeddedFaceRow
{
    const char* family;
    // A sum of bits: 1 bold, 2 italic, 256 medium, 512 light. Medium italic is 256 + 2 = 258 and
    // light italic 512 + 2 = 514.
    int32_t flags;
};
// Row i describes the face with enum value i; row 3, for example, is {"Roboto", 3}, bold plus
// italic, and BoldItalic is 3.
constexpr EmbeddedFaceRow kRows[] = {
    {"Roboto", 0},   {"Roboto", 2},   {"Roboto", 1},   {"Roboto", 3},           {"Roboto", 256},
    {"Roboto", 258}, {"Roboto", 512}, {"Roboto", 514}, {"Roboto Condensed", 1},
};

} // namespace

TEST_F(FontManagerTest, EmbeddedFacesAreRegisteredInOrderWithTheirStyles)
{
    // An assertion that ends the test, because the loop below uses the table's length to index the
    // face list. The cast matches the signed count.
    ASSERT_EQ(fManager.Faces().CountItems(), static_cast<int>(std::size(kRows)));
    for (int i = 0; i < static_cast<int>(std::size(kRows)); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_STREQ(FaceAt(i)->family.String(), kRows[i].family);
        EXPECT_EQ(FaceAt(i)->flags, kRows[i].flags);
        // Embedded faces come from memory, so there is no file path to record; a face loaded from
        // a file carries its path.
        EXPECT_TRUE(FaceAt(i)->path.IsEmpty());
    }

    // A second call registers nothing.
    fManager.LoadEmbeddedFonts();
    // Still nine. Callers may therefore load again without first asking whether the faces are
    // there, which the formatted-text fixture relies on.
    EXPECT_EQ(fManager.Faces().CountItems(), static_cast<int>(std::size(kRows)));
}

// The embedded faces are registered by names written down beside them and opened by the first font made from
// each: the names are FreeType's own, and a font of one face opens no other.
TEST_F(FontManagerTest, EmbeddedFacesOpenWithTheirFirstFontUnderTheirOwnNames)
{
    ASSERT_EQ(fManager.Faces().CountItems(), static_cast<int>(std::size(kRows)));
    // Registration must leave the FreeType face unopened; a non-null pointer here would mean that
    // loading had already parsed the font data.
    for (int i = 0; i < static_cast<int>(std::size(kRows)); ++i)
        EXPECT_EQ(FaceAt(i)->face, nullptr) << i;
    for (int i = 0; i < static_cast<int>(std::size(kRows)); ++i)
    {
        SCOPED_TRACE(i);
        // Asks with the row's own family and flags, so the lookup has an exact match and no style
        // fallback can lead to another face.
        FontRef font(fManager.GetFont(kRows[i].family, kRows[i].flags, 12, 0));
        ASSERT_NE(font.font, nullptr);
        ASSERT_NE(FaceAt(i)->face, nullptr);
        // The font uses the very face stored in the list item, not a second one opened for itself.
        EXPECT_EQ(font->Face(), FaceAt(i)->face);
        // The names written beside the embedded data are compared with those FreeType reads from
        // it. A replaced font file whose names differ fails here.
        EXPECT_STREQ(FaceAt(i)->face->family_name, FaceAt(i)->family.String());
        EXPECT_STREQ(FaceAt(i)->face->style_name, FaceAt(i)->style.String());
        // The last row has no successor, and FaceAt(9) would be past the end of the list.
        if (i + 1 < static_cast<int>(std::size(kRows)))
        {
            // The rows run upwards, so this also shows that none of the earlier fonts opened the
            // next face.
            EXPECT_EQ(FaceAt(i + 1)->face, nullptr);
        }
    }
}

TEST_F(FontManagerTest, FindFaceFallsBackThroughTheStyleSteps)
{
    struct Row
    {
        const char* name;
        int32_t flags;
        int face;
    };
    // Hides the file-level table inside this test. Tracing one row: 128 + 2 finds no black italic,
    // becomes bold italic 1 + 2 = 3 and ends at BoldItalic. In another, 256 + 2 + 64 loses the
    // request bit 64 and leaves 258, MediumItalic. The last rows show that family comes before
    // style: "Roboto Condensed" with italic gives its single bold upright face.
    constexpr Row kRows[] = {
        {"Roboto", 0, Regular},
        {"Roboto", 1 + 2, BoldItalic},
        {"Roboto", 128, Bold},             // black falls back to bold
        {"Roboto", 128 + 2, BoldItalic},   // keeping italic
        {"Roboto", 1024, Light},           // thin falls back to light
        {"Roboto", 1024 + 2, LightItalic}, //
        {"Roboto", 1 + 4 + 16 + 32, Bold}, // request-only bits are dropped
        {"Roboto", 256 + 2 + 64, MediumItalic},
        {"Roboto", 1 + 256, Regular}, // bold drops every weight
        {"system", 2, Italic},        // through the alias
        {"NoSuchFamily", 1, Bold},    // the "system" face with the same flags
        {"Oswald", 1, Title},         // the title font's alias
        {"Oswald", 0, Title},         // the only face of its family
        {"Roboto Condensed", 2, Title},
    };
    for (const Row& row : kRows)
    {
        SCOPED_TRACE(testing::Message() << row.name << " " << row.flags);
        // Compares pointers: the answer has to be the item in the list itself, not one that merely
        // has equal names.
        EXPECT_EQ(fManager.FindFace(row.name, row.flags), FaceAt(row.face));
    }
}

TEST_F(FontManagerTest, FindFaceWithoutSystemAliasGivesTheFirstFace)
{
    // A separate manager, because the fixture's has faces and a "system" alias already.
    PFontManager manager;
    EXPECT_EQ(manager.FindFace("Roboto", 0), nullptr); // nothing loaded at all
    EXPECT_EQ(manager.GetFont("system", 0, 12, 0), nullptr);
    // A request that fails leaves no half-made font behind in the live count.
    EXPECT_EQ(manager.LiveFontCount(), 0);

    manager.LoadEmbeddedFonts();
    // Bold was asked for, yet the answer is item 0, the regular face: this last fallback does not
    // look at the style. With "system" bound, the same request gives Bold.
    EXPECT_EQ(manager.FindFace("NoSuchFamily", 1), manager.Faces().ItemAt(0));
}

TEST_F(FontManagerTest, SystemAliasNamingAMissingFamilyEndsAtTheFirstFace)
{
    // Rebinding replaces the alias from SetUp. The unknown name falls to "system", that family is
    // unknown too, and the search ends at item 0 whatever flags were asked for.
    fManager.SetFontAlias("system", "NoSuchFamily");
    EXPECT_EQ(fManager.FindFace("system", 1), FaceAt(Regular));
    EXPECT_EQ(fManager.FindFace("Other", 0), FaceAt(Regular));
}

TEST_F(FontManagerTest, EqualRequestsShareOneFont)
{
    // A null name stands for "system", and size 0 for the current base size, so this request and
    // the next are the same one.
    FontRef a(fManager.GetFont(nullptr, 0, 0, 0));
    FontRef b(fManager.GetFont("system", 0, 0, 0));
    ASSERT_NE(a.font, nullptr);
    EXPECT_EQ(a.font, b.font);
    // One reference for each holder; the manager's own bookkeeping of live fonts does not count as
    // one.
    EXPECT_EQ(a->ReferenceCount(), 2);
    EXPECT_STREQ(a->Name().String(), "system");

    // Flags and rotation are part of what makes two requests equal. The three live fonts counted
    // below are the shared one, the italic one and the one rotated by 90.
    FontRef italic(fManager.GetFont("system", 2, 0, 0));
    FontRef rotated(fManager.GetFont("system", 0, 0, 90));
    EXPECT_NE(italic.font, a.font);
    EXPECT_NE(rotated.font, a.font);
    EXPECT_EQ(fManager.LiveFontCount(), 3);
}

TEST_F(FontManagerTest, LastReleaseDestroysTheFont)
{
    // Plain pointers instead of FontRef, because the live count is read between the two releases.
    PFont* font = fManager.GetFont("system", 0, 14, 0);
    PFont* again = fManager.GetFont("system", 0, 14, 0);
    EXPECT_EQ(fManager.LiveFontCount(), 1);
    again->Release();
    EXPECT_EQ(fManager.LiveFontCount(), 1);
    font->Release();
    // Nothing keeps a font from GetFont alive once its holders are gone. The cached getters such
    // as GetSystemFont differ: there the cache holds a reference too.
    EXPECT_EQ(fManager.LiveFontCount(), 0);
}

TEST_F(FontManagerTest, NamesGiveSizesWidthsFlagsAndFaces)
{
    struct Row
    {
        const char* name;
        int32_t flags;
        float size;
        int32_t offset;
        int32_t scale;
        float expectedSize;
        float expectedWidth;
        int32_t expectedFlags;
        int face;
    };
    // Size 0 gives scale x (12 + offset): 2 x (12 + 3) = 30. A number in the name replaces both
    // the size asked for and the user offset, but is still scaled: "system+4" is 2 x (12 + 4) = 32
    // with offset 0 or 5. The "cond" names set a width of three quarters, 15 x 0.75 = 11.25 giving
    // 11, and keep the sign of a negative size. Half width at 15 is 7.5 and gives 8.
    constexpr Row kRows[] = {
        {"system", 0, 0, 3, 1, 15, 0, 0, Regular},
        {"system", 0, 0, 3, 2, 30, 0, 0, Regular}, // effective offset 2 x 15 - 12
        {"system+4", 0, 9, 0, 2, 32, 0, 0, Regular},
        {"system+4", 0, 9, 5, 2, 32, 0, 0, Regular},
        {"system-6", 0, 0, 0, 1, 6, 0, 0, Regular},
        {"system+36", 1, 0, 0, 1, 48, 0, 1, Bold},
        {"systemcond", 0, 15, 0, 1, 15, 11, 0, Regular},
        {"systemcond", 0, 16, 0, 1, 16, 12, 0, Regular},
        {"systemcond", 0, -16, 0, 1, -16, -12, 0, Regular},
        {"systemnonaa", 0, 0, 0, 1, 12, 0, 16, Regular},
        {"systembold", 2, 0, 0, 1, 12, 0, 2, BoldItalic},
        {"systemmedium", 0, 0, 0, 1, 12, 0, 0, Medium},
        {"systemfixed", 0, 13, 0, 1, 13, 0, 0, Regular},
        {"Roboto", 64, 15, 0, 1, 15, 8, 64, Regular}, // half width
        {"chord", 512, 0, 0, 1, 12, 0, 512, Light},
    };
    for (const Row& row : kRows)
    {
        SCOPED_TRACE(testing::Message() << row.name << " size " << row.size << " offset " << row.offset
                                        << " scale " << row.scale);
        // Both settings are written for every row, since the rows share one manager and would
        // otherwise inherit the previous row's. They come before GetFont because the size is
        // worked out when the font is made.
        fManager.SetUIScale(row.scale);
        fManager.SetUserSizeOffset(row.offset);
        FontRef font(fManager.GetFont(row.name, row.flags, row.size, 0));
        ASSERT_NE(font.font, nullptr);
        EXPECT_EQ(font->Size(), row.expectedSize);
        EXPECT_EQ(font->Width(), row.expectedWidth);
        // Flags the caller passed are kept, while a style word in the name affects just the face:
        // "systembold" with 2 reports 2 but uses BoldItalic. "systemnonaa" does add its bit, 16.
        EXPECT_EQ(font->Flags(), row.expectedFlags);
        EXPECT_EQ(font->Face(), FaceAt(row.face)->face);
        // The font remembers the effective offset in force when it was made.
        EXPECT_EQ(font->SizeOffsetSnapshot(), fManager.EffectiveSizeOffset());
    }
}

TEST_F(FontManagerTest, EffectiveOffsetFollowsUserOffsetAndScale)
{
    // The effective offset is scale x (12 + user offset) - 12, so 3 at scale 1 and 2 x 15 - 12 =
    // 18 at scale 2. The base size is 12 plus that.
    fManager.SetUserSizeOffset(3);
    EXPECT_EQ(fManager.EffectiveSizeOffset(), 3);
    EXPECT_EQ(fManager.BaseSize(), 15);
    fManager.SetUIScale(2);
    EXPECT_EQ(fManager.EffectiveSizeOffset(), 18);
    EXPECT_EQ(fManager.BaseSize(), 30);
    fManager.SetUIScale(0); // ignored
    EXPECT_EQ(fManager.UIScale(), 2);
    fManager.SetUIScale(1);
    // Going back to scale 1 restores 3 exactly: the value is derived from the user offset each
    // time and does not build up over changes.
    EXPECT_EQ(fManager.EffectiveSizeOffset(), 3);
}

TEST_F(FontManagerTest, FontMadeBeforeASizeChangeIsNotReturnedAfterIt)
{
    // Stays held to the end of the test, so the second font cannot be given the first one's
    // address and the pointer comparison means something.
    FontRef before(fManager.GetFont("system", 0, 15, 0));
    fManager.SetUserSizeOffset(2);
    FontRef after(fManager.GetFont("system", 0, 15, 0));
    EXPECT_NE(before.font, after.font);
    // An explicit size is not moved by the offset: both fonts are 15. They differ because the
    // offset in force is part of matching a request to a live font.
    EXPECT_EQ(after->Size(), before->Size());
}

TEST_F(FontManagerTest, CachedFontsAreRemadeAfterASizeChange)
{
    FontRef first(fManager.GetSystemFont());
    FontRef second(fManager.GetSystemFont());
    EXPECT_EQ(first.font, second.font);
    EXPECT_EQ(first->ReferenceCount(), 3); // the cache's and ours

    fManager.SetUserSizeOffset(4);
    // The stale cached font is noticed and replaced when the getter is next called. The new size
    // is 12 + 4 = 16.
    FontRef third(fManager.GetSystemFont());
    EXPECT_NE(third.font, first.font);
    EXPECT_EQ(third->Size(), 16);
    // Left are the references of first and second. The old font lives on for its holders although
    // the cache has moved to another.
    EXPECT_EQ(first->ReferenceCount(), 2); // the cache gave its reference back

    FontRef bold(fManager.GetSystemBoldFont());
    FontRef medium(fManager.GetSystemMediumFont());
    FontRef small(fManager.GetSmallFont());
    EXPECT_EQ(bold->Face(), FaceAt(Bold)->face);
    EXPECT_EQ(medium->Face(), FaceAt(Medium)->face);
    EXPECT_EQ(small->Size(), 13); // trunc(16 x 0.86)
}

TEST_F(FontManagerTest, ChordAndAlternateFontsAreSizedFromTheRowHeight)
{
    // 12 + 3 + 2 = 17, and 17 x 0.35 = 5.95 adds 5 whole pixels, which makes 22.
    const float row = fManager.GetLineHeight();
    ASSERT_EQ(row, 22); // Roboto 12: ascent 12, descent 3, gap 2
    FontRef chord(fManager.GetChordFont());
    FontRef alternate(fManager.GetAlternateFont());
    // A negative size asks for a height from ascender to descender, here 18 pixels, and not for an
    // em size.
    EXPECT_EQ(chord->Size(), -18);
    EXPECT_EQ(alternate->Size(), -18);
    EXPECT_EQ(alternate->Face(), FaceAt(Medium)->face);
    int32_t ascent, descent, gap;
    chord->GetAscentDescentGap(&ascent, &descent, &gap);
    EXPECT_NEAR(ascent + descent, 18, 1); // FreeType rounds the ascender up and the descender down
}

TEST_F(FontManagerTest, MetricsOfRobotoAtSizes)
{
    // FreeType's scaled ascender (rounded up) and descender (rounded down) of Roboto; its line gap is
    // below 2 at every size and reads as 2.
    struct Row
    {
        float size;
        int32_t ascent, descent, lineHeight;
    };
    // The line height is the sum of ascent, descent and the gap of 2: at 48 it is 45 + 12 + 2 =
    // 59.
    constexpr Row kRows[] = {
        {6, 6, 2, 10}, {12, 12, 3, 17}, {13, 13, 4, 19}, {15, 14, 4, 20}, {48, 45, 12, 59}};
    for (const Row& row : kRows)
    {
        SCOPED_TRACE(row.size);
        FontRef font(fManager.GetFont("system", 0, row.size, 0));
        int32_t a = 0, d = 0, g = 0;
        EXPECT_EQ(font->GetMetrics(&a, &d, &g), row.lineHeight);
        EXPECT_EQ(a, row.ascent);
        // The font reports its descent as a negative number, while the manager's GetFontMetrics
        // below reports it as positive and the gap as 0. Code that moves from one call to the
        // other has to allow for both differences.
        EXPECT_EQ(d, -row.descent);
        EXPECT_EQ(g, 2);
        fManager.GetFontMetrics(font.font, &a, &d, &g);
        EXPECT_EQ(d, row.descent);
        EXPECT_EQ(g, 0);
        // Each output pointer may be null; the returned line height does not depend on them.
        EXPECT_EQ(font->GetMetrics(nullptr, nullptr, nullptr), row.lineHeight);
    }
}

TEST_F(FontManagerTest, NegativeSizesSetTheAscenderToDescenderHeight)
{
    for (float height : {10.0f, 18.0f, 31.0f})
    {
        FontRef font(fManager.GetFont("system", 0, -height, 0));
        int32_t a, d, g;
        font->GetAscentDescentGap(&a, &d, &g);
        // Rounding ascender and descender separately can move the sum off the requested height,
        // hence the tolerance of one pixel.
        EXPECT_NEAR(a + d, height, 1) << height;
    }
}

TEST(FontManagerRows, RowHeightArithmetic)
{
    struct Row
    {
        int32_t ascent, descent, gap;
        float row, offset;
    };
    constexpr Row kRows[] = {
        {12, 4, 2, 24, 4}, // 18 + floor(6.3)
        {14, 4, 2, 27, 4}, // 20 + 7: 20 x 0.35 is exactly 7
        {12, 3, 2, 22, 3},
        {0, 0, 0, 0, 0},
    };
    for (const Row& r : kRows)
    {
        // Starts at a value no row expects, so the last row's 0 proves that the offset was written
        // and not left alone.
        float offset = -1;
        EXPECT_EQ(PFontManager::RowHeight(r.ascent, r.descent, r.gap, &offset), r.row) << r.ascent;
        EXPECT_EQ(offset, r.offset) << r.ascent;
    }
}

TEST_F(FontManagerTest, LineHeightOfAFontAndOfTheSystemFont)
{
    FontRef font(fManager.GetFont("system", 0, 15, 0));
    float offset = 0;
    EXPECT_EQ(fManager.GetLineHeight(&offset, font.font), 27); // 14 + 4 + 2 = 20, + 7
    EXPECT_EQ(offset, 4);
    EXPECT_EQ(fManager.GetLineHeight(&offset), 22);
    EXPECT_EQ(offset, 3);
    // One and a half times the row height of 22.
    EXPECT_EQ(fManager.GetDefaultLineSpacing(), 33);

    // Measured at offset 0 and kept for the comparison after the reset further down.
    const float text = fManager.GetFontHeight();

    // The kept row height is not recomputed after a size change.
    fManager.SetUserSizeOffset(6);
    EXPECT_EQ(fManager.GetLineHeight(), 22);

    // Until the sizes are reset (the last editor of a plug-in process has gone): the next editor's size is
    // measured anew, from the first offset and scale.
    fManager.SetUIScale(2);
    // Puts scale and offset back to 1 and 0 and also drops the kept heights. Without the second
    // part the offset of 6 set next would still read as 22.
    fManager.ResetSizes();
    EXPECT_EQ(fManager.UIScale(), 1);
    EXPECT_EQ(fManager.UserSizeOffset(), 0);
    EXPECT_EQ(fManager.EffectiveSizeOffset(), 0);
    fManager.SetUserSizeOffset(6);
    EXPECT_GT(fManager.GetLineHeight(), 22);
    EXPECT_GT(fManager.GetFontHeight(), text);
    fManager.ResetSizes();
    EXPECT_EQ(fManager.GetLineHeight(), 22);
}

// A sample's size is kept like the row and text heights: a size change leaves it, the sizes put back take
// it with them, and a manager without faces keeps nothing of it (nor of the text height) until they load.
TEST_F(FontManagerTest, SampleSizesAreKeptWithTheHeightsAndOnlyOnceAFaceMeasuresThem)
{
    // This first request measures the text at the base size of 12; the later ones are compared
    // with it.
    const PFontManager::kept_sample first = fManager.KeptSampleSize("C#maj7sus4");
    EXPECT_GT(first.width, 0);
    EXPECT_GT(first.height, 0);
    // Taken while the offset is 0, so restoring it has to bring back the first sample's figures
    // and not the larger ones measured in between.
    const PFontManager::SizeState start = fManager.Sizes();

    fManager.SetUserSizeOffset(6);
    EXPECT_EQ(fManager.KeptSampleSize("C#maj7sus4").width, first.width);
    // The size change alone left the sample as it was. After the reset it is measured anew, now at
    // a base size of 12 + 6 = 18.
    fManager.ResetSizes();
    fManager.SetUserSizeOffset(6);
    const PFontManager::kept_sample larger = fManager.KeptSampleSize("C#maj7sus4");
    EXPECT_GT(larger.width, first.width);
    EXPECT_GT(larger.height, first.height);
    EXPECT_GT(fManager.KeptSampleSize("C#maj7sus4 C#maj7sus4").width, larger.width) << "each text its own";
    fManager.RestoreSizes(start);
    EXPECT_EQ(fManager.KeptSampleSize("C#maj7sus4").width, first.width);
    EXPECT_EQ(fManager.KeptSampleSize("C#maj7sus4").height, first.height);

    // Without faces the sample width is 0 and the text height 1. Had these been kept, the same
    // calls after loading would still return them.
    PFontManager bare;
    EXPECT_EQ(bare.KeptSampleSize("C#maj7sus4").width, 0);
    EXPECT_EQ(bare.GetFontHeight(), 1);
    bare.LoadEmbeddedFonts();
    bare.SetFontAlias("system", "Roboto");
    EXPECT_EQ(bare.KeptSampleSize("C#maj7sus4").width, first.width);
    // The fixture's manager is back at offset 0 here, so the two managers measure under equal
    // conditions.
    EXPECT_EQ(bare.GetFontHeight(), fManager.GetFontHeight());
}

// A font is made on the face its name gives when it is asked for: text drawn before the names were bound (a
// window of the plug-in's shown before any instance took its settings) or before a face was added leaves no
// font under a name that now gives another face, neither a kept one nor one still held.
TEST(FontManagerBindings, FontsMadeBeforeANameGaveItsFaceAreMadeAgainOnTheFaceItGivesNow)
{
    // Gives a readable word for a null font or face, so a failed lookup shows up as a wrong name
    // and not as a crash. It borrows the font and releases nothing.
    const auto style = [](PFont* font)
    { return font != nullptr && font->Face() != nullptr ? std::string(font->Face()->style_name) : "none"; };
    const auto family = [](PFont* font)
    { return font != nullptr && font->Face() != nullptr ? std::string(font->Face()->family_name) : "none"; };

    PFontManager manager;
    manager.LoadEmbeddedFonts();
    // Unbound, every name gives the first face.
    FontRef heldBold(manager.GetFont("systembold", 0, 0, 0));
    // Fills the three caches while the names are unbound. The loop gives its own references back,
    // so afterwards just the caches hold these fonts.
    for (PFont* kept :
         {manager.GetSystemBoldFont(), manager.GetSystemMediumFont(), manager.GetAlternateFont()})
    {
        EXPECT_EQ(style(kept), "Regular");
        if (kept != nullptr) kept->Release();
    }
    // Binding the name changes which face "system" and its styled forms lead to, so the cached
    // fonts and the held one no longer fit their names.
    manager.SetFontAlias("system", "Roboto");
    FontRef bold(manager.GetSystemBoldFont());
    FontRef medium(manager.GetSystemMediumFont());
    FontRef alternate(manager.GetAlternateFont());
    FontRef askedBold(manager.GetFont("systembold", 0, 0, 0));
    EXPECT_EQ(style(bold.font), "Bold");
    EXPECT_EQ(style(medium.font), "Medium");
    EXPECT_EQ(style(alternate.font), "Medium");
    EXPECT_EQ(style(askedBold.font), "Bold") << "the font still held from before the binding was handed out";
    EXPECT_EQ(style(heldBold.font), "Regular") << "a font held keeps its face";

    // A family named before its file was added: the first face until then, its own face after.
    manager.SetFontAlias("system", "DejaVu Sans");
    // The family is not registered yet, so the lookup ends at the first face, which belongs to
    // Roboto. This also fills the cache that has to be renewed below.
    FontRef before(manager.GetSystemFont());
    EXPECT_EQ(family(before.font), "Roboto");
    // Needs this font installed on the machine that runs the tests; the assertion stops the test
    // if it cannot be loaded.
    ASSERT_NE(manager.AddFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
              nullptr); // fonts-dejavu-core
    // Adding a face has to renew fonts just as rebinding does: the alias text is unchanged, but it
    // now matches a family.
    FontRef after(manager.GetSystemFont());
    FontRef asked(manager.GetFont("system", 0, 0, 0));
    EXPECT_EQ(family(after.font), "DejaVu Sans");
    EXPECT_EQ(family(asked.font), "DejaVu Sans");
}

TEST(FontManagerScale, ScaleSizeUsesTheProcessWideBaseSize)
{
    // Other tests in the process may have changed the shared manager's sizes, so it is dropped to
    // start from the base of 12.
    PFontManager::Destroy();
    EXPECT_EQ(PFontManager::ScaleSize(1), 12);
    EXPECT_EQ(PFontManager::ScaleSize(1.5f), 18);
    EXPECT_EQ(PFontManager::ScaleSize(0.7f), 8); // floor(8.4 + 0.5)
    PFontManager* manager = PFontManager::Get();
    manager->SetUserSizeOffset(3);
    EXPECT_EQ(PFontManager::ScaleSize(1), 15);
    EXPECT_EQ(PFontManager::ScaleSize(1.1f), 17); // floor(16.5 + 0.5)
    // The shared manager outlives this test, so the offset is put back for those that follow.
    manager->SetUserSizeOffset(0);
}

TEST(FontManagerStyles, StyleFlagsFromFreeTypeAndTheStyleName)
{
    struct Row
    {
        long freetype;
        const char* style;
        int32_t flags;
    };
    constexpr long kBold = 2, kItalic = 1; // FT_STYLE_FLAG_BOLD, FT_STYLE_FLAG_ITALIC
    // Bits from FreeType and words from the name are joined: "SemiBold Italic" gets italic from
    // the flag and bold from the name. "ExtraLight" counts as light, 512, letter case does not
    // matter, and "condensed" adds no bit. With a null name the FreeType bits alone count.
    constexpr Row kRows[] = {
        {0, "Regular", 0},           {kItalic, "SemiBold Italic", 1 + 2},
        {0, "ExtraLight", 512},      {kBold, "Black", 1 + 128},
        {0, "Thin", 1024},           {0, "Oblique", 2},
        {0, "light condensed", 512}, {kBold | kItalic, "Bold Italic", 3},
        {0, "Medium", 256},          {0, nullptr, 0},
    };
    for (const Row& row : kRows)
        EXPECT_EQ(FontStyleFlagsFromName(row.freetype, row.style), row.flags)
            << (row.style ? row.style : "null");
}

TEST_F(FontManagerTest, AliasToAPatternLoadsEveryMatchingFile)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    // Written before FooCond.ttf on purpose of the check further down, where the load order
    // follows the names and not the order of writing.
    WriteFont(folder / "FooSymbol.ttf", EmbeddedFontId::Symbol);
    WriteFont(folder / "FooCond.ttf", EmbeddedFontId::TitleBold);
    WriteFont(folder / "Other.ttf", EmbeddedFontId::RobotoLight);
    // Matches the pattern but cannot be opened as a font. The other matches must still load, so
    // three matching files add two faces.
    WriteTextFile(folder / "FooBroken.ttf", "not a font");

    const int before = fManager.Faces().CountItems();
    fManager.SetFontAlias("chord", PString((folder.Path() + "/Foo*.ttf").c_str()));
    EXPECT_EQ(fManager.Faces().CountItems(), before + 2);
    // Files load in name order, so the first one added is FooCond.ttf.
    EXPECT_STREQ(fManager.GetChordFontName(), "Roboto Condensed");
    // The second face added, as FooCond.ttf sorts before FooSymbol.ttf.
    const font_face_item* symbol = fManager.Faces().ItemAt(before + 1);
    EXPECT_STREQ(symbol->family.String(), "Symbola");
    EXPECT_EQ(symbol->path, PString((folder / "FooSymbol.ttf").c_str()));

    // An alias naming a file that is loaded already takes its family without loading it again.
    fManager.SetFontAlias("symbols", PString((folder / "FooSymbol.ttf").c_str()));
    // The count has not moved, and the alias leads to the item that was already in the list.
    EXPECT_EQ(fManager.Faces().CountItems(), before + 2);
    EXPECT_EQ(fManager.FindFace("symbols", 0), symbol);

    // Nothing matching: the alias takes the family of "system".
    fManager.SetFontAlias("chord", PString((folder.Path() + "/Bar*.ttf").c_str()));
    EXPECT_STREQ(fManager.GetChordFontName(), "Roboto");
    fManager.SetFontAlias("chord", "/no/such/folder/x.ttf");
    // A full path that matches nothing ends like an empty pattern: the chord name follows "system"
    // and does not keep an earlier binding.
    EXPECT_STREQ(fManager.GetChordFontName(), "Roboto");
}

TEST_F(FontManagerTest, FileSpecsAreRecognised)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    WriteFont(folder / "Cond.TTF", EmbeddedFontId::TitleBold);
    WriteFont(folder / "Sym.ttc", EmbeddedFontId::Symbol);

    struct Row
    {
        std::string spec;
        const char* family;
    };
    // The ending marks a spec as a file, in upper or lower case. The order matters for the last
    // row: the chord alias was "Roboto Condensed" just before, so "Roboto" shows that it was
    // replaced.
    const Row kRows[] = {
        {folder / "Cond.TTF", "Roboto Condensed"},
        {folder / "Sym.ttc", "Symbola"},
        {"Roboto Condensed", "Roboto Condensed"}, // a family name
        {"Missing.otf", "Roboto"},                // a file spec without a folder loads nothing
    };
    for (const Row& row : kRows)
    {
        fManager.SetFontAlias("chord", PString(row.spec.c_str()));
        EXPECT_STREQ(fManager.GetChordFontName(), row.family) << row.spec;
    }
}

TEST_F(FontManagerTest, AddFontFileRefusesWhatIsNoFont)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    WriteTextFile(folder / "broken.ttf", "not a font at all");
    const int before = fManager.Faces().CountItems();
    // Covers a file that is no font, a path without a file, and a folder whose one match is no
    // font. Each gives null and adds no face.
    EXPECT_EQ(fManager.AddFontFile(PString((folder / "broken.ttf").c_str())), nullptr);
    EXPECT_EQ(fManager.AddFontFile(PString((folder / "missing.ttf").c_str())), nullptr);
    EXPECT_EQ(fManager.AddFontFiles(PString(folder.Path().c_str()), "*.ttf"), nullptr);
    EXPECT_EQ(fManager.Faces().CountItems(), before);
}

TEST_F(FontManagerTest, ChordFontNameFallsBackToSystem)
{
    // The fixture's manager has both names bound, so a new one is needed to see the unbound state.
    // No faces are loaded: the name comes from the aliases alone.
    PFontManager manager;
    EXPECT_EQ(manager.GetChordFontName(), nullptr);
    manager.SetFontAlias("system", "Roboto");
    EXPECT_STREQ(manager.GetChordFontName(), "Roboto");
    manager.SetFontAlias("chord", "Roboto Condensed");
    EXPECT_STREQ(manager.GetChordFontName(), "Roboto Condensed");
}

TEST_F(FontManagerTest, FallbackFaceOpensOnlyFromAnExistingFile)
{
    EXPECT_FALSE(fManager.HasFallbackFace());
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    WriteFont(folder / "fallback.ttf", EmbeddedFontId::Symbol);

    fManager.SetFallbackFontPath(PString((folder / "fallback.ttf").c_str()));
    EXPECT_TRUE(fManager.HasFallbackFace());
    fManager.SetFallbackFontPath(PString((folder / "missing.ttc").c_str()));
    // Changing the path also lets go of the face opened from the old one. The new path is
    // remembered although no file is there.
    EXPECT_FALSE(fManager.HasFallbackFace());
    EXPECT_EQ(fManager.FallbackFontPath(), PString((folder / "missing.ttc").c_str()));
    fManager.SetFallbackFontPath(PString());
    EXPECT_FALSE(fManager.HasFallbackFace());
}

TEST(FontManagerSettings, SettingsBindTheAliasesAndTheFallbackPath)
{
    PFontManager manager;
    PMessage settings;
    settings.AddString("ui_font", "");
    settings.AddString("ui_chord_font", "Roboto Condensed");
    manager.ApplySettings(settings);
    // Nothing in this test loads the faces itself, so the nine counted here were registered by
    // ApplySettings.
    EXPECT_EQ(manager.Faces().CountItems(), 9);
    EXPECT_EQ(manager.FindFace("system", 0), manager.Faces().ItemAt(Regular));
    EXPECT_STREQ(manager.GetChordFontName(), "Roboto Condensed");
    // The settings hold no "fallback_font" entry, so the default path applies; the second message
    // has one, which takes its place.
    EXPECT_EQ(manager.FallbackFontPath(), PString(kDefaultFallbackFontPath));

    PMessage other;
    other.AddString("fallback_font", "");
    manager.ApplySettings(other);
    EXPECT_TRUE(manager.FallbackFontPath().IsEmpty());
    EXPECT_FALSE(manager.HasFallbackFace());
    // The second message does not mention the chord font, and the earlier choice is not carried
    // over: the name follows "system" again.
    EXPECT_STREQ(manager.GetChordFontName(), "Roboto");
}

TEST(FontFlagsMarkup, TagsFollowTheFixedOrder)
{
    struct Row
    {
        int32_t flags;
        const char* open;
        const char* close;
    };
    // The tag order is fixed and does not follow the bit values: 128 writes [k] after the [m] of
    // 256. Closing tags come in the same order as the opening ones, which works because styles are
    // counted and not nested. Of the eleven bits in 0x7ff, the bits 8, 16 and 64 have no tag,
    // which leaves eight.
    constexpr Row kRows[] = {
        {0, "", ""},
        {1 | 2 | 256, "[b][i][m]", "[/b][/i][/m]"},
        {1024 | 4 | 32 | 512 | 128, "[k][l][n][u][t]", "[/k][/l][/n][/u][/t]"},
        {0x7ff, "[b][i][m][k][l][n][u][t]", "[/b][/i][/m][/k][/l][/n][/u][/t]"},
        {16 | 64 | 8, "", ""},
    };
    for (const Row& row : kRows)
    {
        // Filled beforehand to show that both strings are replaced, even when the result is empty,
        // and not appended to.
        PString open("junk"), close("junk");
        FontFlagsToMarkup(row.flags, &open, &close);
        EXPECT_STREQ(open.String(), row.open) << row.flags;
        EXPECT_STREQ(close.String(), row.close) << row.flags;
    }
}

TEST_F(FontManagerTest, FontsOutliveTheirManager)
{
    // Made on the heap so that it can be destroyed while a font is still held.
    auto* manager = new PFontManager;
    manager->LoadEmbeddedFonts();
    PFont* font = manager->GetFont("Roboto", 0, 12, 0);
    ASSERT_NE(font, nullptr);
    delete manager;
    // The font is cut off from its manager and has no face to measure, so its metrics are 0. The
    // final Release must still work without a manager.
    EXPECT_EQ(font->Manager(), nullptr);
    EXPECT_EQ(font->GetMetrics(nullptr, nullptr, nullptr), 0);
    font->Release();
}
