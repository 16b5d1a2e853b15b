/*
 * Checks how marked-up text is read, split into runs, measured, wrapped, cut, fitted and drawn.
 * ParseMarkupTag is tested on its own; the other tests mostly build a PFormattedText, let Layout
 * or a size query fill its runs, and compare the runs' text, style, colour, font and position.
 * Icons, theme colours and interface elements come from a fake toolkit that records what it is
 * asked for. Fonts come from the process-wide font manager, so the fixture puts its sizes and
 * aliases in a known state before each test. Many expected numbers rest on Roboto at 12 pixels
 * having an ascent of 12, a descent of 3 and a line gap of 2.
 */
#include "framework/FourCC.h"
#include "framework/LiveObjectRegistry.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "framework/PSmallBitmapCache.h"
#include "framework/TextMarkup.h"
#include "framework/UIMarkupServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The widget toolkit's side of the markup, as the toolkit will fill it in: a theme with a few tokens,
// square icons in the asked colour, and elements that are plain frames.
struct FakeElement
{
    // Stands for the element's current frame; the layout takes the element's size from it through
    // GetElementFrame.
    PRect frame;
    // Move requests in order of arrival. The frame itself is not changed, so a test can compare
    // the positions asked for.
    std::vector<PPoint> moves;
};

// Serves as the installed markup services while a test runs. The requests it records show what
// drawing asked for, even where nothing was painted.
class FakeToolkit : public UIMarkupServices
{
public:
    uint32_t GetColor(uint32_t token) override
    {
        auto at = theme.find(token);
        // A token the theme lacks comes back unchanged, so a colour number passed through here is
        // not lost.
        return at != theme.end() ? at->second : token;
    }
    PDrawSurface* GetIconBitmap(uint32_t code, uint32_t colour, int32_t size, int32_t) override
    {
        // Recorded before the code is looked at, so a request for an unknown icon is counted too.
        iconRequests.push_back({code, colour, size});
        // Any other code gives null, which lets a test see what happens to the room of an icon
        // without a picture.
        if (code != FourCC("warn")) return nullptr;
        auto icon = std::make_unique<PDrawSurface>();
        icon->InitFromRect(PRect(0, 0, static_cast<float>(size), static_cast<float>(size)));
        icon->FillRect(PRect(0, 0, static_cast<float>(size), static_cast<float>(size)), pixel_mode::Copy,
                       colour);
        // The toolkit owns the surfaces and the caller just borrows the pointer. Held through
        // unique_ptr, a surface stays at its address when the vector grows with the next icon.
        icons.push_back(std::move(icon));
        return icons.back().get();
    }
    bool GetElementFrame(UIElement* element, PRect* frame) override
    {
        *frame = reinterpret_cast<FakeElement*>(element)->frame;
        return true;
    }
    void MoveElement(UIElement* element, PPoint position, bool invalidate) override
    {
        EXPECT_TRUE(invalidate);
        // The tests pass the address of a FakeElement as a UIElement pointer, and this cast turns
        // it back. It holds for addresses made that way and no others.
        reinterpret_cast<FakeElement*>(element)->moves.push_back(position);
    }

    struct IconRequest
    {
        uint32_t code, colour;
        int32_t size;
    };
    std::map<uint32_t, uint32_t> theme;
    std::vector<IconRequest> iconRequests;
    std::vector<std::unique_ptr<PDrawSurface>> icons;
};

// Uses the shared manager and not one of its own, because a block without a font takes its system
// font from there.
class FormattedTextTest : public testing::Test
{
protected:
    void SetUp() override
    {
        fManager = PFontManager::Get();
        // The manager survives from test to test, so scale and offset are set back before the font
        // of 12 pixels is made.
        fManager->SetUIScale(1);
        fManager->SetUserSizeOffset(0);
        fManager->LoadEmbeddedFonts();
        fManager->SetFontAlias("system", "Roboto");
        fManager->SetFontAlias("chord", "Roboto");
        // The one reference the fixture owns. Blocks that use this font count their own, and
        // TearDown returns this one.
        fFont = fManager->GetFont("system", 0, 12, 0);
        ASSERT_NE(fFont, nullptr);
        InstallUIMarkupServices(&fToolkit);
    }
    void TearDown() override
    {
        // The fake toolkit is a member and dies with the fixture, so it has to be uninstalled
        // first; otherwise the markup code would keep a pointer to a destroyed object.
        InstallUIMarkupServices(nullptr);
        fFont->Release();
    }

    // Measures plain text without a layout, which gives the tests an independent figure to compare
    // runs and blocks with.
    int32_t Width(const char* text, int32_t flags = 0, float size = 12)
    {
        PFont* font = fManager->GetFont("system", flags, size, 0);
        int32_t width = 0;
        fManager->StringWidth(text, &width, nullptr, font);
        font->Release();
        return width;
    }
    // The text of each run, with its kind for inline objects.
    static std::vector<std::string> RunTexts(PFormattedText& text)
    {
        // The runs are filled by measuring, so this has to come before Runs is read.
        text.Measure();
        std::vector<std::string> out;
        for (const text_run& run : text.Runs())
        {
            // A text run stores a start and a length in the block's text, not a string. Other
            // kinds are written as their number in angle brackets, so they cannot be mistaken for
            // the text around them.
            if (run.kind == text_run::Text)
                out.emplace_back(text.Text().View().substr(run.start, run.length));
            else
                out.push_back(std::to_string(run.kind).insert(0, 1, '<').append(1, '>'));
        }
        return out;
    }

    PFontManager* fManager = nullptr;
    PFont* fFont = nullptr;
    FakeToolkit fToolkit;
};

using Kind = MarkupTagKind;

} // namespace

TEST(TextMarkup, TagsAreReadAsTheMarkupDefinesThem)
{
    struct Row
    {
        const char* text;
        Kind kind;
        int32_t length;
    };
    // Length counts the brackets: "[c:FF0000]" is 3 + 6 + 1 = 10. A text that is no tag has length
    // 0. Upper case is accepted for some letters and not for others: "[/T]" closes a style while
    // "[/F]" is text. Bitmap and tab tags do not insist on a closing bracket, so "[0x1fz" gives 5
    // and "[T2x" gives 4, but a tag cut off by the end of the text is refused.
    const Row kRows[] = {
        {"[b]", Kind::StyleOpen, 3},
        {"[B]x", Kind::StyleOpen, 3},
        {"[/t]", Kind::StyleClose, 4},
        {"[/T]", Kind::StyleClose, 4},
        {"[c:FF0000]", Kind::ColourOpen, 10},
        {"[C:ff00aa]", Kind::ColourOpen, 10},
        {"[c:80FF0000]", Kind::ColourOpen, 12},
        {"[/c]", Kind::ColourClose, 4},
        {"[/C]", Kind::ColourClose, 4},
        {"[*1.2]", Kind::SizeOpen, 6},
        {"[=30]", Kind::SizeOpen, 5},
        {"[/*]", Kind::SizeClose, 4},
        {"[/=]", Kind::SizeClose, 4},
        {"[f:Oswald]", Kind::FontOpen, 10},
        {"[F:system]", Kind::FontOpen, 10},
        {"[/f]", Kind::FontClose, 4},
        {"['warn']", Kind::Icon, 8},
        {"['play':2]", Kind::Icon, 10},
        {"[0x1f]", Kind::Bitmap, 6},
        {"[0X1f]x", Kind::Bitmap, 6},
        {"[0x1fz", Kind::Bitmap, 5}, // ends at the first non-digit
        {"[ui1234]", Kind::Element, 8},
        {"[uc0x1234]", Kind::Element, 10}, // as "%p" writes it
        {"[d1]", Kind::TabStop, 4},
        {"[D9:name]", Kind::TabStop, 9},
        {"[t1]", Kind::Tab, 4},
        {"[T2x", Kind::Tab, 4},
        // Not tags: shown as they are.
        {"[/F]", Kind::None, 0},
        {"[Uc12]", Kind::None, 0},
        {"[UI12]", Kind::None, 0},
        {"[X]", Kind::None, 0},
        {"[d]", Kind::None, 0},
        {"[b", Kind::None, 0},
        {"[c:FF00]", Kind::None, 0},
        {"[c:FF00GG]", Kind::None, 0},
        {"[c:FF0000", Kind::None, 0},
        {"[c:FF0000FF", Kind::None, 0}, // cut off by the end
        {"[*]", Kind::None, 0},
        {"[*0]", Kind::None, 0},
        {"[*2", Kind::None, 0},
        {"[f:abc", Kind::None, 0},
        {"[f:0123456789012345678901234567890123456]", Kind::None, 0}, // longer than a font name
        {"['warn]", Kind::None, 0},
        {"['warn'x]", Kind::None, 0},
        {"[0x]", Kind::None, 0},
        {"[0x0]", Kind::None, 0},
        {"[0x11112222333344445]", Kind::None, 0}, // wider than a pointer
        {"[ui]", Kind::None, 0},
        {"[d1x]", Kind::None, 0},
        {"[d1:abc", Kind::None, 0},
        {"[t1", Kind::None, 0},
        {"[]", Kind::None, 0},
    };
    for (const Row& row : kRows)
    {
        const MarkupTag tag = ParseMarkupTag(row.text, 0);
        EXPECT_EQ(tag.kind, row.kind) << row.text;
        EXPECT_EQ(tag.length, row.length) << row.text;
    }
}

TEST(TextMarkup, TagValues)
{
    // Six digits carry no alpha and get FF in front. Eight digits are taken as they stand.
    EXPECT_EQ(ParseMarkupTag("[c:12ab9F]", 0).colour, 0xFF12AB9Fu);
    MarkupTag argb = ParseMarkupTag("[c:8012ab9F]", 0);
    EXPECT_EQ(argb.colour, 0x8012AB9Fu);
    EXPECT_FALSE(argb.themeToken);
    // Eight digits that begin with 00 would be fully transparent as a colour, so they are read as
    // a number to look up in the theme.
    MarkupTag token = ParseMarkupTag("[c:00001234]", 0);
    EXPECT_EQ(token.colour, 0x1234u);
    EXPECT_TRUE(token.themeToken);
    EXPECT_EQ(ParseMarkupTag("[*1.25]", 0).sizeFactor, 1.25f);
    // The sign tells the two size tags apart: a positive value multiplies the block's size, a
    // negative one is a size in pixels. "[*2]" on a 12-pixel block gives 24, "[=30]" gives 30.
    EXPECT_EQ(ParseMarkupTag("[=30]", 0).sizeFactor, -30.0f);
    EXPECT_EQ(ParseMarkupTag("[f:Roboto Condensed]", 0).fontName, "Roboto Condensed");
    EXPECT_EQ(ParseMarkupTag("['warn']", 0).iconCode, FourCC("warn"));
    EXPECT_EQ(ParseMarkupTag("['play':2.5]", 0).iconScale, 2.5f);
    EXPECT_EQ(ParseMarkupTag("[0xABCdef12]", 0).address, 0xABCDEF12u);
    EXPECT_FALSE(ParseMarkupTag("[ui12]", 0).centred);
    EXPECT_TRUE(ParseMarkupTag("[uc12]", 0).centred);
    EXPECT_EQ(ParseMarkupTag("[d7]", 0).tabStop, 7);
    EXPECT_EQ(ParseMarkupTag("[t3]", 0).tabStop, 3);
    // The second argument is the position of the opening bracket; the parser does not search
    // forward for one, as the next check shows.
    EXPECT_EQ(ParseMarkupTag("x[b]", 1).kind, Kind::StyleOpen);
    EXPECT_EQ(ParseMarkupTag("x[b]", 0).kind, Kind::None);

    // These helpers write an object's address into the text. The tags are built from plain numbers
    // here and nothing is read through the pointers.
    EXPECT_EQ(MarkupBitmapTag(reinterpret_cast<PDrawSurface*>(0x1234)), PString("[0x1234]"));
    EXPECT_EQ(MarkupElementTag(reinterpret_cast<UIElement*>(0xabc), true), PString("[ucabc]"));
    EXPECT_EQ(MarkupElementTag(reinterpret_cast<UIElement*>(0xabc), false), PString("[uiabc]"));
}

TEST(TextMarkup, StylesMapToFontFlags)
{
    EXPECT_EQ(TextStyleToFontFlags(text_style::Bold | text_style::Italic),
              font_flags::Bold | font_flags::Italic);
    // The bits differ between the two sets, so they have to be translated: in a run's style [m] is
    // 8, whereas the font flag written as [m] is 256.
    EXPECT_EQ(TextStyleToFontFlags(text_style::Medium), font_flags::Medium);
    EXPECT_EQ(TextStyleToFontFlags(text_style::Black | text_style::Thin),
              font_flags::Black | font_flags::Thin);
    EXPECT_EQ(TextStyleToFontFlags(text_style::Light | text_style::Condensed | text_style::Underline),
              font_flags::Light | font_flags::Condensed | font_flags::Underline);
}

TEST_F(FormattedTextTest, StylesNestByCount)
{
    struct Row
    {
        const char* text;
        std::vector<uint8_t> styles; // per run
    };
    // Each style has a counter, and its bit is set while the count is above zero. In the first row
    // the count of [b] runs 1, 2, 1, 0, which gives bold for A, B and C but not D. A closing tag
    // without an opening one does not push the count below zero, or B in the second row would stay
    // regular. Tags may also close in another order than they opened, as in the third row.
    const Row kRows[] = {
        {"[b]A[b]B[/b]C[/b]D", {1, 1, 1, 0}},
        {"[/b]A[b]B", {0, 1}},
        {"[b][i]A[/b]B[/i]C", {3, 2, 0}},
        {"[u]A[m]B[l]C[n]D[k]E[t]F", {4, 4 | 8, 4 | 8 | 16, 4 | 8 | 16 | 32, 4 | 8 | 16 | 32 | 64, 0xFC}},
    };
    for (const Row& row : kRows)
    {
        PFormattedText text(row.text, fFont, 0xFF000000);
        // The runs are read directly here, so the block must be laid out first.
        text.Layout();
        std::vector<uint8_t> styles;
        for (const text_run& run : text.Runs())
            styles.push_back(run.style);
        EXPECT_EQ(styles, row.styles) << row.text;
    }
}

TEST_F(FormattedTextTest, ValueTagsPushAndPop)
{
    // One theme entry, enough to see a token replaced by its colour.
    fToolkit.theme[0x1234] = 0xFF00FF00;
    struct Row
    {
        const char* text;
        std::vector<uint32_t> colours;
    };
    // Colours form a stack: in the second row red is pushed, then blue, and each [/c] goes back
    // one step, red and then 0. A colour of 0 means that no colour tag is open. A [/c] on an empty
    // stack is ignored and leaves later tags working.
    const Row kRows[] = {
        {"[c:FF0000]R[/c]N", {0xFFFF0000, 0}},
        {"[c:FF0000]R[c:0000FF]B[/c]R[/c]N", {0xFFFF0000, 0xFF0000FF, 0xFFFF0000, 0}},
        {"[/c]K[c:123456]X", {0, 0xFF123456}},
        {"[c:00001234]T[c:00000099]L", {0xFF00FF00, 0x99}}, // theme token; values below 256 stay
        {"[c:7F102030]A", {0x7F102030}},
    };
    for (const Row& row : kRows)
    {
        PFormattedText text(row.text, fFont, 0xFF000000);
        text.Layout();
        std::vector<uint32_t> colours;
        for (const text_run& run : text.Runs())
            colours.push_back(run.colour);
        EXPECT_EQ(colours, row.colours) << row.text;
    }

    PFormattedText sizes("[*2]A[=30]B[/=]C[/*]D[/*]E", fFont, 0);
    sizes.Layout();
    std::vector<float> fontSizes;
    for (const text_run& run : sizes.Runs())
        fontSizes.push_back(run.font->Size());
    EXPECT_EQ(fontSizes, (std::vector<float>{24, 30, 24, 12, 12}));

    // Font names go through the manager's aliases and styled names: "Oswald" gives the title face,
    // and "systembold" the bold Roboto face without a [b] tag. The first [/f] uncovers Oswald
    // again.
    PFormattedText fonts("[f:Oswald]T[f:systembold]B[/f]T[/f]R[/F]", fFont, 0);
    fonts.Layout();
    ASSERT_EQ(fonts.Runs().size(), 4u);
    EXPECT_EQ(fonts.Runs()[0].font->Face(), fManager->FindFace("Oswald", 0)->face);
    EXPECT_EQ(fonts.Runs()[1].font->Face(), fManager->FindFace("Roboto", 1)->face);
    EXPECT_EQ(fonts.Runs()[2].font->Face(), fManager->FindFace("Oswald", 0)->face);
    EXPECT_EQ(fonts.Runs()[3].font, fFont); // "[/F]" is text of the run that shares the block's font
    EXPECT_EQ(RunTexts(fonts).back(), "R[/F]");
}

TEST_F(FormattedTextTest, RunsWithoutChangesShareTheBlockFont)
{
    PFormattedText text("A[b]B[/b]C[b]D", fFont, 0);
    text.Layout();
    ASSERT_EQ(text.Runs().size(), 4u);
    // Compared by pointer: a run without changes uses the block's font itself. The two bold runs
    // ask for equal fonts and so share one as well.
    EXPECT_EQ(text.Runs()[0].font, fFont);
    EXPECT_EQ(text.Runs()[2].font, fFont);
    EXPECT_EQ(text.Runs()[1].font, text.Runs()[3].font);
    EXPECT_NE(text.Runs()[1].font, fFont);
}

TEST_F(FormattedTextTest, TextsThatAreNoTagsStayVisible)
{
    struct Row
    {
        const char* text;
        std::vector<std::string> runs;
    };
    // A refused tag does not split the text either: each row yields one run holding the brackets
    // as written.
    const Row kRows[] = {
        {"a[/F]b", {"a[/F]b"}},           {"[Uc12] and [X]", {"[Uc12] and [X]"}},
        {"only [ here", {"only [ here"}},                                 // plain: no ']'
        {"only ] here", {"only ] here"}}, {"x[0x1234]y", {"x[0x1234]y"}}, // no live bitmap at that address
        {"x[uc1234]y", {"x[uc1234]y"}},   {"tail [b", {"tail [b"}},
    };
    for (const Row& row : kRows)
    {
        PFormattedText text(row.text, fFont, 0);
        EXPECT_EQ(RunTexts(text), row.runs) << row.text;
    }
    // HasMarkup looks for both brackets and not for a valid tag, so "] then [" counts as marked up
    // although nothing in it can be a tag.
    EXPECT_FALSE(PFormattedText("only [ here", fFont, 0).HasMarkup());
    EXPECT_TRUE(PFormattedText("] then [", fFont, 0).HasMarkup());
}

TEST_F(FormattedTextTest, LineBreaks)
{
    struct Row
    {
        const char* text;
        int16_t wrap;
        int lines;
    };
    // The empty pair [b][/b] is there to turn a text into a marked-up one without adding anything
    // visible, so rows can be compared with their plain twins. Wrapping also sends plain text
    // through the layout, which keeps the empty line that the plain path drops.
    const Row kRows[] = {
        {"A\n\nB[b][/b]", 0, 3}, // marked up: the empty line stays
        {"A\r\n\r\nB[b][/b]", 0, 3},
        {"A\n\rB[b][/b]", 0, 2}, // "\n\r" is one break
        {"\nA[b][/b]", 0, 1},    // a break at the start makes no line
        {"A\n[b]\nB[/b]", 0, 3}, // the empty line survives a tag
        {"A\n\nB", 0, 2},        // plain: a run of breaks is one
        {"\n\nA\n", 0, 1},
        {"", 0, 1},
        {"A\n\nB", 100, 3}, // wrapped text is laid out
    };
    for (const Row& row : kRows)
    {
        PFormattedText text(row.text, fFont, 0);
        // A width of 0 means no wrapping.
        text.SetWrapWidth(row.wrap);
        int32_t height = 0;
        text.GetSize(nullptr, &height);
        // Roboto 12: ascent 12, descent 3, gap 2 per line, the last line without its gap.
        EXPECT_EQ(height, row.lines * 17 - 2) << row.text;
    }

    // The empty line is a run of its own, with length 0 and a mark that it starts a line. The last
    // run is on the third line, at y = 2 x 17 = 34.
    PFormattedText text("A\n\nB[b][/b]", fFont, 0);
    text.Layout();
    ASSERT_EQ(text.Runs().size(), 3u);
    EXPECT_EQ(text.Runs()[1].length, 0);
    EXPECT_TRUE(text.Runs()[1].startsLine);
    EXPECT_EQ(text.Runs()[2].y, 34);
}

// What a long list's rows ask before making their texts: a text said to stay on one line is one line high in
// layout; line breaks and tags of another size, font, style, icon or element may take more.
TEST_F(FormattedTextTest, TextsThatMayTakeMoreThanOneLine)
{
    struct Row
    {
        const char* text;
        bool mayTakeMore;
    };
    // Colour tags, unknown tags and stray closing tags change no font and add no line, so they do
    // not count. Sizes, styles, fonts and icons do, as their runs may have other metrics than the
    // block's font.
    const Row kRows[] = {
        {"Plain name", false},
        {"Name  [c:00340000](1:2:0)", false},
        {"a [not a tag] b", false},
        {"[c:FF0000]red[/c] and [/b] alone", false},
        {"", false},
        {"Two\nlines", true},
        {"Carriage\rreturn", true},
        {"[b]Bold[/b]", true},
        {"[*1.5]Big[/*]", true},
        {"[=30]Thirty", true},
        {"[f:chord]Cmaj7[/f]", true},
        {"['abcd'] icon", true},
    };
    for (const Row& row : kRows)
    {
        EXPECT_EQ(MayTakeMoreThanOneLine(row.text), row.mayTakeMore) << row.text;
        // The answer "may take more" is a cautious one and promises no particular height, so just
        // the rows said to stay on one line are measured.
        if (row.mayTakeMore) continue;
        PFormattedText text(row.text, fFont, 0);
        int32_t height = 0;
        text.GetSize(nullptr, &height);
        // One line of ascent 12 and descent 3; the gap of 2 does not follow the last line.
        EXPECT_EQ(height, 15) << row.text;
    }
}

TEST_F(FormattedTextTest, WrappingAtSpaces)
{
    // 12 x 35 = 420, and integer division by 100 gives 4 pixels. The gap comes from the ascent and
    // not from the width of a space character.
    const int32_t space = 12 * 35 / 100; // floor(0.35 x ascent)
    struct Row
    {
        const char* text;
        int16_t wrap;
        std::vector<int> lineOfRun;
    };
    const Row kRows[] = {
        {"the quick brown fox", 50, {0, 0, 1, 2}},
        {"the quick brown fox", 1000, {0, 0, 0, 0}},
        {"the  quick", 1000, {0, 0}},
        {"progression of chords", 40, {0, 1, 2}}, // a word wider than the line stands alone
        {"[b]the[/b] quick", 1000, {0, 0, 0}},
    };
    for (const Row& row : kRows)
    {
        PFormattedText text(row.text, fFont, 0);
        text.SetWrapWidth(row.wrap);
        text.Layout();
        // Lines are 17 pixels apart, so y / 17 gives the line number: 0, 17 and 34 become 0, 1 and
        // 2.
        std::vector<int> lines;
        for (const text_run& run : text.Runs())
            lines.push_back(run.y / 17);
        EXPECT_EQ(lines, row.lineOfRun) << row.text;
    }

    // Two spaces give the same gap as one.
    PFormattedText one("the quick", fFont, 0), two("the  quick", fFont, 0);
    // Wide enough to keep both texts on one line; the wrap width is set so that the text is split
    // at its spaces at all.
    one.SetWrapWidth(1000);
    two.SetWrapWidth(1000);
    EXPECT_EQ(one.GetWidth(), two.GetWidth());
    EXPECT_EQ(one.GetWidth(), Width("the") + space + Width("quick"));
    one.Layout();
    // The second word starts 4 pixels after the end of the first, so the gap belongs to neither
    // run.
    EXPECT_EQ(one.Runs()[1].x, Width("the") + space);
}

TEST_F(FormattedTextTest, MeasuredSizesOfMarkedUpText)
{
    // Widths pinned for Roboto from Debian 12 at 12 pixels (ascent 12, descent 3, gap 2).
    struct Row
    {
        const char* text;
        int16_t wrap;
        int32_t width, height;
    };
    // The height is the sum of the lines without the last gap: three lines give 3 x 17 - 2 = 49.
    // The row wrapped at 50 measures 54, so callers cannot take the wrap width as an upper limit
    // for the result. A width of 0 marks a row whose width is not compared here.
    const Row kRows[] = {
        {"Hello World", 0, 62, 15},
        {"Hello [b]World[/b]", 0, 64, 15},
        {"[b]A[b]B[/b]C[/b]D", 0, 33, 15},
        {"the quick brown fox", 50, 54, 49},
        {"[*2]A[/*]B", 0, 24, 29}, // the large run's ascent 23 and descent 6 set the line
        {"[=30]A", 0, 20, 36},
        {"A\nBB\nC", 0, 16, 49},
        {"[c:FF0000]red[/c] text", 0, 0, 15}, // width checked against the plain text below
    };
    for (const Row& row : kRows)
    {
        PFormattedText text(row.text, fFont, 0);
        text.SetWrapWidth(row.wrap);
        int32_t width = 0, height = 0;
        text.GetSize(&width, &height);
        if (row.width != 0)
        {
            EXPECT_EQ(width, row.width) << row.text;
        }
        EXPECT_EQ(height, row.height) << row.text;
    }
    PFormattedText coloured("[c:FF0000]red[/c] text", fFont, 0);
    // Colour tags must leave no trace in the width.
    EXPECT_EQ(coloured.GetWidth(), Width("red text"));
    PFormattedText bold("Hello [b]World[/b]", fFont, 0);
    // The widths of neighbouring runs are simply added, each measured in its own font.
    EXPECT_EQ(bold.GetWidth(), Width("Hello ") + Width("World", font_flags::Bold));
}

TEST_F(FormattedTextTest, OversizedRunsMeasureAndDrawNothing)
{
    // 200 x 12 pixels is beyond the largest size the font manager rasterises.
    PFormattedText text("A[*200]B[/*]C", fFont, 0xFF000000);
    text.Layout();
    ASSERT_EQ(text.Runs().size(), 3u);
    // The run stays in the list with width 0, so C follows directly after A and the rest of the
    // line is still shown.
    EXPECT_EQ(text.Runs()[1].width, 0);
    EXPECT_EQ(text.Runs()[2].x, Width("A"));
    PDrawSurface surface;
    ASSERT_TRUE(surface.InitFromRect(PRect(0, 0, 40, 20)));
    // An unpaintable run does not make Draw fail, and the origin may be null.
    EXPECT_TRUE(text.Draw(&surface, nullptr));
    // 2400 is 200 x 12. The glyph must not have been rasterised and cached on the way.
    EXPECT_EQ(fManager->GlyphCache().FindGlyph(text.Runs()[1].font->Face(), 0, 2400, 'B'), nullptr);
}

TEST_F(FormattedTextTest, TabStopsAlignColumns)
{
    // [d1] records the current position as stop 1, and [t1] in a later line moves to it. The space
    // in " A" comes after the tag and therefore belongs to the run that starts at the stop.
    PFormattedText text("Name[d1] A\nLonger name[t1]B\nX[t1]C\nNo stop here[t2]D", fFont, 0);
    text.Layout();
    // Collects positions by the run's text, so the checks do not depend on how many runs the tags
    // leave. This needs the texts to differ from each other.
    std::map<std::string, int32_t> x;
    for (const text_run& run : text.Runs())
        if (run.kind == text_run::Text)
            x[std::string(text.Text().View().substr(run.start, run.length))] = run.x;
    const int32_t stop = Width("Name");
    EXPECT_EQ(x[" A"], stop);
    EXPECT_EQ(x["B"], Width("Longer name")); // past the stop: never moves left
    EXPECT_EQ(x["C"], stop);
    EXPECT_EQ(x["D"], Width("No stop here")); // stop 2 was never set
}

TEST_F(FormattedTextTest, InlineIconsReserveTheirRoomAndDraw)
{
    // An icon without a factor is a square as high as the text, 12 + 3 = 15. The factor 2 makes
    // the second one 30 wide.
    PFormattedText text("A['warn']B['play':2]C", fFont, 0xFF112233);
    text.Layout();
    ASSERT_EQ(text.Runs().size(), 5u);
    const text_run& warn = text.Runs()[1];
    const text_run& play = text.Runs()[3];
    EXPECT_EQ(warn.kind, text_run::Icon);
    EXPECT_EQ(warn.height, 15); // ascent + descent
    EXPECT_EQ(warn.width, 15);
    EXPECT_EQ(play.width, 30);
    // Room for both icons is reserved during layout, before the toolkit has been asked for a
    // picture.
    EXPECT_EQ(text.Runs()[4].x, Width("A") + 15 + Width("B") + 30);

    PDrawSurface surface;
    ASSERT_TRUE(surface.InitFromRect(PRect(0, 0, 100, 20)));
    const PPoint origin(0, 0);
    EXPECT_TRUE(text.Draw(&surface, &origin));
    // Both icons are requested, also the one for which the toolkit has none.
    ASSERT_EQ(fToolkit.iconRequests.size(), 2u);
    EXPECT_EQ(fToolkit.iconRequests[0].code, FourCC("warn"));
    // No colour tag is open, so the icon is asked for in the block's own colour.
    EXPECT_EQ(fToolkit.iconRequests[0].colour, 0xFF112233u);
    EXPECT_EQ(fToolkit.iconRequests[0].size, 15);
    // The "warn" icon is a filled square at the run; "play" has no template and leaves its room empty.
    // Blended over transparent black: each byte c becomes floor(c x 255 / 256).
    EXPECT_EQ(surface.PixelAt(warn.x + 7, 7), 0xFE102132u);
    // The middle of the second icon's room is untouched, so a null bitmap is skipped and the text
    // after it keeps its place.
    EXPECT_EQ(surface.PixelAt(play.x + 15, 7), 0u);
}

TEST_F(FormattedTextTest, BitmapsAreShownOnlyWhileRegistered)
{
    PDrawSurface bitmap;
    ASSERT_TRUE(bitmap.InitFromRect(PRect(0, 0, 6, 20)));
    bitmap.FillRect(PRect(0, 0, 6, 20), pixel_mode::Copy, 0xFF00FF00);
    // The tag contains the bitmap's address. A text may outlive what it names, which is why the
    // address alone is not enough to draw it.
    const std::string tag(MarkupBitmapTag(&bitmap).String());
    const std::string source = "A" + tag + "B";
    {
        // Registers the bitmap until the end of this block. The layout accepts the address while
        // it is registered as a live bitmap.
        LiveObjectRegistration live(LiveObjectKind::Bitmap, &bitmap);
        PFormattedText text(source.c_str(), fFont, 0xFF000000);
        text.Layout();
        ASSERT_EQ(text.Runs().size(), 3u);
        const text_run& run = text.Runs()[1];
        EXPECT_EQ(run.kind, text_run::Bitmap);
        EXPECT_EQ(run.width, 6);
        EXPECT_EQ(run.height, 20);
        EXPECT_EQ(run.lineAscent, 20); // the bitmap is taller than the text's ascent
        // The bitmap stands on the baseline: 20 above it, the text's descent of 3 below it, and
        // the gap of 2 added and taken off again for the last line, which makes 23.
        EXPECT_EQ(text.GetHeight(), 20 + 3 + 2 - 2);

        PDrawSurface surface;
        ASSERT_TRUE(surface.InitFromRect(PRect(0, 0, 40, 30)));
        const PPoint origin(0, 0);
        text.Draw(&surface, &origin);
        // The channels at 255 become floor(255 x 255 / 256) = 254, or FE, and those at 0 stay 0.
        EXPECT_EQ(surface.PixelAt(run.x + 2, 10), 0xFE00FE00u); // blended over transparent black
    }
    // Gone from the registry: the tag is plain text again.
    PFormattedText text(source.c_str(), fFont, 0xFF000000);
    // The surface itself still exists here. What decides is its entry in the registry, which ended
    // with the block above.
    EXPECT_EQ(RunTexts(text), std::vector<std::string>{source});
}

TEST_F(FormattedTextTest, ElementsArePlacedOnTheTextAndMoved)
{
    // Declared before the registrations and therefore destroyed after them, so no registered
    // address refers to a dead element.
    FakeElement bottom{PRect(0, 0, 10, 30), {}};
    FakeElement centred{PRect(0, 0, 8, 21), {}};
    LiveObjectRegistration a(LiveObjectKind::Element, &bottom);
    LiveObjectRegistration b(LiveObjectKind::Element, &centred);
    // Gives the runs x, element, y, element, so the elements are runs 1 and 3.
    const std::string source = std::string("x") +
                               MarkupElementTag(reinterpret_cast<UIElement*>(&bottom), false).String() + "y" +
                               MarkupElementTag(reinterpret_cast<UIElement*>(&centred), true).String();
    PFormattedText text(source.c_str(), fFont, 0);
    text.Layout();
    ASSERT_EQ(text.Runs().size(), 4u);
    // Bottom-aligned: ascent height - descent = 27; centred: 12 + (21 - 15) / 2 = 15, descent 3 + 3 = 6.
    EXPECT_EQ(text.Runs()[0].lineAscent, 27);
    // Ascent and descent of a line are chosen separately: 27 comes from the first element and 6
    // from the second, so the line is 33 high, taller than either element.
    EXPECT_EQ(text.GetHeight(), 27 + 6);

    PDrawSurface surface;
    ASSERT_TRUE(surface.InitFromRect(PRect(0, 0, 60, 40)));
    // A non-zero origin shows that it is added to the positions in the line.
    const PPoint origin(5, 7);
    text.Draw(&surface, &origin);
    ASSERT_EQ(bottom.moves.size(), 1u);
    ASSERT_EQ(centred.moves.size(), 1u);
    const float bottomX = 5.0f + static_cast<float>(text.Runs()[1].x);
    // The baseline is at 7 + 27 = 34 and the text's bottom at 37, so an element 30 high starts at
    // y = 7.
    EXPECT_EQ(bottom.moves[0], PPoint(bottomX, 7 + 27 + 3 - 30)); // its bottom on the text's bottom
    const float centredX = 5.0f + static_cast<float>(text.Runs()[3].x);
    // Gives 19, which is the baseline 34 less the element's share of 15 above it. With 21 pixels
    // of height it ends at 40, 6 below the baseline.
    EXPECT_EQ(centred.moves[0], PPoint(centredX, 7 + 27 + 7 - 10 - 12)); // centred on ascent + descent
}

TEST_F(FormattedTextTest, TruncateKeepsWholeCharacters)
{
    struct Row
    {
        const char* text;
        int32_t maxWidth;
        bool atStart;
        const char* result;
    };
    // Limits are built from measured widths and not fixed numbers, so each row says exactly how
    // many letters fit beside the dots.
    const int32_t dots = Width("...");
    const int32_t oneLetter = Width("A") + dots;
    // Eight bytes for four characters. A cut counted in bytes could leave half a character behind.
    const std::string umlauts = "\xC3\x84\xC3\x84\xC3\x84\xC3\x84"; // ÄÄÄÄ
    const int32_t twoUmlauts = Width("\xC3\x84\xC3\x84") + dots;
    // The two ends differ when nothing fits: cutting at the end keeps the first character, cutting
    // at the start leaves the dots alone. The results may then be wider than asked, as with a
    // limit of 1. The last row keeps a three-byte character whole.
    const Row kRows[] = {
        {"ABCDEF", oneLetter, false, "A..."},
        {"ABCDEF", oneLetter, true, "...F"},
        {"ABCDEF", 1, false, "A..."}, // nothing fits: the first character stays
        {"ABCDEF", 1, true, "..."},   // nothing fits: only the dots
        {"ABCDEF", 1000, false, "ABCDEF"},
        {"A", 1, false, "..."}, // a one-character text keeps nothing
        {"ABCDEF", Width("ABC") + dots, false, "ABC..."},
        {"ABCDEF", Width("DEF") + dots, true, "...DEF"},
        {umlauts.c_str(), twoUmlauts, false, "\xC3\x84\xC3\x84..."},
        {umlauts.c_str(), twoUmlauts, true, "...\xC3\x84\xC3\x84"},
        {umlauts.c_str(), 1, false, "\xC3\x84..."},
        {"\xE2\x99\xAD"
         "b",
         1, false, "\xE2\x99\xAD..."},
    };
    for (const Row& row : kRows)
    {
        PFormattedText text(row.text, fFont, 0);
        text.Truncate(row.maxWidth, row.atStart);
        EXPECT_STREQ(text.Text().String(), row.result)
            << row.text << " " << row.maxWidth << " " << row.atStart;
    }

    PFormattedText empty("", fFont, 0);
    // An empty text gets no dots.
    empty.Truncate(1, false);
    EXPECT_STREQ(empty.Text().String(), "");
    PFormattedText zero("ABCDEF", fFont, 0);
    // A limit of 0 means that nothing is cut.
    zero.Truncate(0, false);
    EXPECT_STREQ(zero.Text().String(), "ABCDEF");
}

// A marked-up text cut at its end keeps its tags up to the cut, and the dots stand inside the tags open
// there: they take the colour and the font of the character before them, and their width in that font
// counts. Cut at its start, the text becomes the plain text it showed.
TEST_F(FormattedTextTest, TruncatedMarkupKeepsTheLookUpToTheCut)
{
    struct Row
    {
        const char* text;
        int32_t maxWidth;
        bool atStart;
        const char* result;
    };
    const int32_t dots = Width("...");
    // Bold dots have a width of their own, which is needed for the rows that are cut inside [b].
    const int32_t boldDots = Width("...", font_flags::Bold);
    // In the first row "ABC" and the dots just fit, so everything after C goes, the closing tag
    // included, and the dots stay inside the open colour. The two [b] rows differ by one pixel:
    // with the exact width "BC" stays, with one less C has to go. This shows that the dots are
    // measured in bold.
    const Row kRows[] = {
        {"AB[c:FFFF0000]CDEF[/c]GH", Width("ABC") + dots, false, "AB[c:FFFF0000]C..."},
        {"[c:FFFF0000]AB[/c]CDEF", Width("ABC") + dots, false, "[c:FFFF0000]AB[/c]C..."},
        // A cut at the end of a coloured run: the dots are still in its colour.
        {"[c:FFFF0000]AB[/c]CDEF", Width("AB") + dots, false, "[c:FFFF0000]AB..."},
        {"A[b]BCDEF[/b]", Width("A") + Width("BC", font_flags::Bold) + boldDots, false, "A[b]BC..."},
        {"A[b]BCDEF[/b]", Width("A") + Width("BC", font_flags::Bold) + boldDots - 1, false, "A[b]B..."},
        {"[c:FFFF0000]ABCDEF[/c]", 1, false, "[c:FFFF0000]A..."}, // nothing fits: the first character stays
        {"[c:FFFF0000]A[/c][b]WWWWWWWWWW[/b]", 1, false, "[c:FFFF0000]A..."},
        {"[c:FFFF0000]ABC[/c]DEF", Width("DEF") + dots, true, "...DEF"},
        {"[c:FFFF0000]ABC[/c]DEF", 1000, false, "[c:FFFF0000]ABC[/c]DEF"},
    };
    for (const Row& row : kRows)
    {
        PFormattedText text(row.text, fFont, 0);
        text.Truncate(row.maxWidth, row.atStart);
        EXPECT_STREQ(text.Text().String(), row.result)
            << row.text << " " << row.maxWidth << " " << row.atStart;
        // With a limit of 1 the kept character is wider than the limit, so the width is checked
        // for the other rows only.
        if (row.maxWidth > 1)
        {
            EXPECT_LE(text.GetWidth(), row.maxWidth) << row.text;
        }
    }

    // The dots of a cut inside a coloured run are a run of that colour.
    PFormattedText cut("AB[c:FFFF0000]CDEF[/c]GH", fFont, 0);
    cut.Truncate(Width("ABC") + dots, false);
    cut.Layout();
    // Text before the colour tag and text after it. The dots do not become a third run, as they
    // share the colour and font of the C.
    ASSERT_EQ(cut.Runs().size(), 2u);
    EXPECT_EQ(std::string(cut.Text().String() + cut.Runs()[1].start, size_t(cut.Runs()[1].length)), "C...");
    EXPECT_EQ(cut.Runs()[1].colour, 0xFFFF0000u);
}

TEST_F(FormattedTextTest, ChangesInvalidateTheLayout)
{
    PFormattedText text("short", fFont, 0);
    // Measuring lays the text out, so the next check would see the old width if SetText kept that
    // layout.
    const int32_t before = text.GetWidth();
    text.SetText("a longer text");
    EXPECT_GT(text.GetWidth(), before);
    // From plain to marked-up text: whether there is markup has to be determined again as well.
    text.SetText("[b]x[/b]");
    EXPECT_TRUE(text.HasMarkup());
    EXPECT_EQ(text.GetWidth(), Width("x", font_flags::Bold));

    PFont* big = fManager->GetFont("system", 0, 24, 0);
    text.SetFont(big);
    // The bold run's font is derived from the block's, so it has to be remade at 24 when the
    // block's font changes.
    EXPECT_EQ(text.GetWidth(), Width("x", font_flags::Bold, 24));
    EXPECT_EQ(big->ReferenceCount(), 2); // ours and the block's: the bold run has a font of its own
    // Returns the test's reference; the block still holds its own.
    big->Release();
}

TEST_F(FormattedTextTest, RotatedPlainTextSwapsItsSize)
{
    // With a rotation of 90 the plain text runs along the vertical axis, so its length becomes the
    // height and the line height of 15 the width.
    PFont* rotated = fManager->GetFont("system", 0, 12, 90);
    PFormattedText plain("Sideways", rotated, 0);
    int32_t width = 0, height = 0;
    plain.GetSize(&width, &height);
    EXPECT_EQ(width, 15);
    EXPECT_EQ(height, Width("Sideways"));
    EXPECT_EQ(plain.GetWidth(), Width("Sideways")); // without the swap

    // Marked-up text is not swapped: its height stays 15 although the font is rotated.
    PFormattedText marked("[b]Sideways[/b]", rotated, 0);
    marked.GetSize(&width, &height);
    EXPECT_EQ(height, 15);
    rotated->Release();
}

TEST_F(FormattedTextTest, FitToBoxGrowsAndShrinksTheFont)
{
    struct Row
    {
        int32_t maxWidth, maxHeight;
    };
    // Boxes wide and narrow, flat and tall, so that in some the width is the limit and in others
    // the height. The starting size is 12, which may have to grow or shrink.
    constexpr Row kRows[] = {{200, 40}, {300, 100}, {30, 100}, {20, 8}};
    for (const Row& row : kRows)
    {
        SCOPED_TRACE(testing::Message() << row.maxWidth << " x " << row.maxHeight);
        PFormattedText text("Fit [b]me[/b]", fFont, 0);
        // The returned font is also the block's, but it comes with a reference for the caller,
        // which the loop gives back at its end.
        PFont* font = text.FitToBox(row.maxWidth, row.maxHeight);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font, text.Font());
        const float size = font->Size();
        // Below a size of 4 the text is not required to fit, so a very small box ends with a tiny
        // font and not with an endless search.
        if (size >= 4)
        {
            EXPECT_LE(text.GetWidth(), row.maxWidth);
            EXPECT_LE(text.GetHeight(), row.maxHeight);
        }
        // At 200 the next size up is not examined. Below that, a font one pixel larger has to
        // reach or pass the box, which shows that the search did not stop early; touching the
        // limit counts.
        if (size < 200)
        {
            PFont* next = fManager->GetFont("system", 0, size + 1, 0);
            PFormattedText bigger("Fit [b]me[/b]", next, 0);
            EXPECT_TRUE(bigger.GetWidth() >= row.maxWidth || bigger.GetHeight() >= row.maxHeight) << size;
            next->Release();
        }
        font->Release();
    }
}

TEST_F(FormattedTextTest, FitToBoxStopsWhenTheSizeCannotChange)
{
    // A fixed-size name ignores the size asked for, so growing changes nothing.
    PFont* fixed = fManager->GetFont("system+4", 0, 0, 0);
    PFormattedText text("Fixed", fixed, 0);
    PFont* font = text.FitToBox(1000, 1000);
    EXPECT_EQ(font->Size(), 16);
    // Two references to give back: the one from FitToBox and the one from GetFont, even if both
    // are the same font.
    font->Release();
    fixed->Release();
}

TEST_F(FormattedTextTest, NullFontMeansTheSystemFont)
{
    // The cast gives the null its C-string type. A null text is treated as an empty one.
    PFormattedText text(static_cast<const char*>(nullptr), nullptr, 0);
    PFont* system = fManager->GetSystemFont();
    // Equal pointers, because the block and this call both receive the manager's cached system
    // font.
    EXPECT_EQ(text.Font(), system);
    EXPECT_STREQ(text.Text().String(), "");
    system->Release();
}

TEST_F(FormattedTextTest, WindowsDrawTextOnTheirOwnThreads)
{
    // Every window draws on its own thread with fonts shared through the manager.
    PFont* cached = fManager->GetSystemFont(); // made before counting
    const int before = fManager->LiveFontCount();
    std::vector<std::thread> windows;
    for (int w = 0; w < 4; ++w)
        windows.emplace_back(
            [this, w]
            {
                // Surfaces are not shared, so the threads meet in the manager, its fonts and its
                // glyph cache.
                PDrawSurface surface;
                surface.InitFromRect(PRect(0, 0, 120, 60));
                for (int i = 0; i < 60; ++i)
                {
                    // Sizes run from 10 to 16, shifted by the thread's number. The threads
                    // therefore ask for overlapping sets of fonts at different moments, and a font
                    // one thread releases may be requested by another.
                    PFont* font =
                        fManager->GetFont(i % 2 ? "system" : "systembold", 0, 10.0f + (i + w) % 7, 0);
                    PFormattedText text("Window [b]text[/b] \xE2\x99\xAD [c:FF0000]red[/c] and more words",
                                        font, 0xFF000000);
                    // 60, 70, 80 or 90 depending on the thread, so the lines break at different
                    // places.
                    text.SetWrapWidth(static_cast<int16_t>(60 + w * 10));
                    const PPoint origin(1, 1);
                    text.Draw(&surface, &origin);
                    int32_t width = 0;
                    fManager->StringWidth("measure", &width, nullptr, font);
                    // Taken and released at once, to exercise the cached font's reference count
                    // from several threads.
                    PFont* system = fManager->GetSystemFont();
                    system->Release();
                    font->Release();
                }
            });
    // The threads capture this fixture and must have ended before the count is read and before the
    // test returns.
    for (std::thread& window : windows)
        window.join();
    // Every font the threads made has been released again. A lost or doubled reference would show
    // as a different count.
    EXPECT_EQ(fManager->LiveFontCount(), before);
    cached->Release();
}

// Scales and sizes in the markup come from names and files: a huge one is clamped before it becomes a pixel
// count, and a line of very wide runs saturates instead of wrapping round to negative positions.
TEST_F(FormattedTextTest, HugeMarkupNumbersStayInRange)
{
    // Seven runs: A, icon, B, icon, C, D and E. The factors go up to 3e38, close to the largest
    // float, so a product with 15 or 12 no longer fits a 32-bit pixel count.
    PFormattedText huge("A['warn':1e30]B['play':3e38]C[*1e30]D[/*][=1e38]E", fFont, 0xFF000000);
    huge.Layout();
    ASSERT_EQ(huge.Runs().size(), 7u);
    for (const text_run& run : huge.Runs())
        EXPECT_GE(run.width, 0);
    // Positions must not decrease from run to run; a sum that wrapped round would turn negative
    // and show up here.
    for (size_t i = 1; i < huge.Runs().size(); ++i)
        EXPECT_GE(huge.Runs()[i].x, huge.Runs()[i - 1].x) << i;
    EXPECT_GT(huge.GetWidth(), 0);

    // Unclamped, each icon would be 15 x 1e7 = 150,000,000 wide, and forty of them 6,000,000,000.
    // That is beyond INT32_MAX, 2,147,483,647, so the width has to stop at that value.
    std::string line;
    for (int i = 0; i < 40; ++i)
        line += "['warn':1e7]x";
    PFormattedText wide(line.c_str(), fFont, 0xFF000000);
    wide.Layout();
    for (size_t i = 1; i < wide.Runs().size(); ++i)
        EXPECT_GE(wide.Runs()[i].x, wide.Runs()[i - 1].x) << i;
    EXPECT_EQ(wide.GetWidth(), INT32_MAX);

    PDrawSurface surface;
    ASSERT_TRUE(surface.InitFromRect(PRect(0, 0, 40, 20)));
    const PPoint origin(0, 0);
    // Nothing is compared after these calls. The drawing code has to cope with runs that lie far
    // outside a surface 40 pixels wide.
    huge.Draw(&surface, &origin);
    wide.Draw(&surface, &origin);
}

TEST(FormattedTextOwnership, KeepsItsOwnCopyOfACString)
{
    std::string buffer = "Help text";
    // Runs without the fixture and passes a null font, so the block uses the shared manager's
    // system font.
    PFormattedText text(buffer.c_str(), nullptr, 0xFFFFFFFF);
    // First overwrites the characters, then empties the string and gives up its storage. A block
    // that had kept the pointer would show the x's or read memory it no longer may use.
    buffer.assign(buffer.size(), 'x');
    buffer.clear();
    buffer.shrink_to_fit();
    EXPECT_EQ(std::string(text.Text().View()), "Help text");
}
