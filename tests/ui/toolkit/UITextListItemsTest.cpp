#include "ui/toolkit/UITextListItems.h"

#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace ui_text_list_items_test
{

namespace
{
constexpr uint32_t kGround = 0xFF202020;

struct TextRows : ::testing::Test
{
    void SetUp() override
    {
        list.SetFrame(PRect(0, 0, 200, 120));
        list.expanderWidth = 14;
        list.indent = 14;
    }
    // The row placed by hand at the given top, 22 high.
    template <typename Row> Row* Place(Row* row, float top, int16_t level = 0)
    {
        list.AddItem(row, nullptr);
        row->level = level;
        row->CalculateLimits();
        row->SetFrame(PRect(0, top, 200, top + 22));
        return row;
    }
    static std::vector<uint32_t> Pixels(const PDrawSurface& s)
    {
        return {s.Pixels(), s.Pixels() + size_t(s.Width()) * size_t(s.Height())};
    }
    // The text a block shows, without its tags.
    static std::string Reading(PFormattedText& text)
    {
        if (!text.HasMarkup()) return text.Text().String();
        text.Layout();
        std::string out;
        for (const text_run& run : text.Runs())
            if (run.kind == text_run::Text) out.append(text.Text().String() + run.start, size_t(run.length));
        return out;
    }
    static PDrawSurface Ground()
    {
        PDrawSurface surface;
        surface.InitFromRect(PRect(0, 0, 200, 30));
        surface.FillRect(surface.Bounds(), pixel_mode::Copy, 0xFF000000);
        return surface;
    }

    ThemeScope theme{"Dark V5"};
    TestWindow window; // outlives the list, which a test may put in it
    UIList list{UIL_FLAT, nullptr};
};

TEST_F(TextRows, TextStandsAtTheLevelsIndentAndTheRowHeightFollowsTheFont)
{
    for (int16_t level : {0, 2})
    {
        auto* row = Place(static_cast<UIStringItem*>(list.AddString("Chorus", nullptr, nullptr)), 4, level);
        row->rowColor = kGround;
        row->textColor = 0xFFFFFFFF;
        PDrawSurface drawn = Ground();
        row->Draw(&drawn);

        // The same text drawn by hand where the row should put it.
        PDrawSurface expected = Ground();
        expected.FillRect(PRect(0, 4, 200, 26), pixel_mode::Copy, kGround);
        PFormattedText text("Chorus", nullptr, 0xFFFFFFFF);
        const PPoint at(14 + level * 14, 4 + row->textY);
        text.Draw(&expected, &at);
        EXPECT_EQ(Pixels(drawn), Pixels(expected)) << "level " << level;

        int32_t a = 0, d = 0, g = 0, h = 0;
        PFontManager::Get()->GetFontMetrics(text.Font(), &a, &d, &g);
        text.GetSize(nullptr, &h);
        const float sum = float(a + d + std::max(g, 2));
        EXPECT_EQ(row->PreferredHeight(), std::floor(0.4f * sum) + h + 1);
        EXPECT_EQ(row->textY, std::floor(0.2f * sum) + 1);
        EXPECT_EQ(row->PreferredWidth(), list.DataPosition() ? list.DataPosition()->dataRect.Width() : -1);
    }
}

// A check box row's text stands right of the check element's slot and of the side element, where TextLeft
// says, and may take the list's width from there.
TEST_F(TextRows, ACheckBoxRowsTextStandsWhereItsPlacementSays)
{
    for (const bool side : {false, true})
    {
        auto* row = Place(new UIStringCheckBoxItem(
                              "Chorus", new UIElement(PRect(0, 0, 12, 12), nullptr, 0, 12, 12, 12, 12, 0, 0)),
                          4);
        if (side)
        {
            row->sideElement = new UIElement(PRect(0, 0, 30, 12), nullptr, 0, 30, 30, 12, 12, 0, 0);
            row->AddChild(row->sideElement);
            row->sideElement->CalculateLimits();
            ASSERT_EQ(row->sideElement->PreferredWidth(), 30);
        }
        row->rowColor = kGround;
        row->textColor = 0xFFFFFFFF;
        PDrawSurface drawn = Ground();
        row->Draw(&drawn);
        int inkLeft = 1000;
        for (int y = 4; y < 26; ++y)
            for (int x = 0; x < drawn.Width(); ++x)
                if ((drawn.PixelAt(x, y) & 0xFF) > 0x80) inkLeft = std::min(inkLeft, x);
        const float slot = PFontManager::Get()->GetLineHeight(nullptr, nullptr);
        EXPECT_EQ(row->TextLeft(), 14 + slot + (side ? 30 : 0)) << side;
        EXPECT_GE(inkLeft, int(row->TextLeft())) << side;
        EXPECT_LT(inkLeft, int(row->TextLeft()) + 4) << side;
        EXPECT_EQ(row->TextRoom(), 200 - row->TextLeft()) << side;
    }
}

TEST_F(TextRows, StripedRowsAreDarkenedAndSelectedOnesAreNot)
{
    struct row_case
    {
        bool striped, selected;
        uint32_t painted;
    };
    for (const row_case& c : {row_case{false, false, 0xFF202020}, row_case{true, false, 0xFF2C2C2C},
                              row_case{true, true, 0xFF505050}, row_case{false, true, 0xFF505050}})
    {
        auto* row = Place(new UIStringItem("", nullptr), 0);
        row->rowColor = 0xFF202020;
        row->selectedRowColor = 0xFF505050;
        row->striped = c.striped;
        row->selected = c.selected;
        PDrawSurface drawn = Ground();
        row->Draw(&drawn);
        EXPECT_EQ(drawn.PixelAt(100, 10), c.painted) << c.striped << c.selected;
        EXPECT_EQ(drawn.PixelAt(100, 25), 0xFF000000u) << "below the row nothing is painted";
    }
}

TEST_F(TextRows, SecondTextLayoutsAndTheSameTextAgain)
{
    window.Adopt(&list);
    UIStringItem one("Cmaj7", nullptr);
    one.CalculateLimits();
    const float single = one.PreferredHeight();
    one.SetSecondText("C E G B");
    PFormattedText* block = one.secondTextBlock.get();
    one.CalculateLimits();
    EXPECT_GT(one.PreferredHeight(), single + 5) << "a second line";
    EXPECT_GT(one.secondTextY, one.textY);

    one.secondTextX = 80;
    one.CalculateLimits();
    EXPECT_EQ(one.PreferredHeight(), single) << "side by side in one font";
    EXPECT_EQ(one.PreferredWidth(), 80 + block->GetWidth());
    one.secondTextX = -30;
    one.CalculateLimits();
    EXPECT_EQ(one.PreferredWidth(), one.TextBlock()->GetWidth() + 30);

    auto* row = Place(new UIStringItem("Dm7", nullptr), 0);
    row->SetSecondText("D F A C");
    row->secondTextX = 80;
    PFormattedText* kept = row->secondTextBlock.get();
    window.invalidated.clear();
    row->SetSecondText("D F A C");
    EXPECT_EQ(row->secondTextBlock.get(), kept);
    EXPECT_EQ(kept->Text(), "D F A C");
    EXPECT_EQ(row->secondTextX, 0) << "back to a second line";
    EXPECT_FALSE(window.invalidated.empty());
    row->SetSecondText(nullptr);
    EXPECT_EQ(kept->Text(), "");
}

TEST_F(TextRows, CutOffRowsShowTheirTextAsHelp)
{
    auto* shortRow = Place(new UIStringItem("Verse", nullptr), 0);
    auto* longRow =
        Place(new UIStringItem("A phrase name far too long for a list two hundred wide", nullptr), 22);
    shortRow->UpdateHelpText(PPoint(5, 5));
    longRow->UpdateHelpText(PPoint(5, 30));
    EXPECT_EQ(shortRow->HelpText(), "");
    EXPECT_EQ(longRow->HelpText(), "A phrase name far too long for a list two hundred wide");
    EXPECT_TRUE(longRow->Flags() & UI_SHOW_HELP_TEXT);
    EXPECT_EQ(longRow->searchText, longRow->TextBlock()->Text());
}

// A row that shortens its text to its room ends a long text in "..." at a character, before the list's right
// edge or before its right text; a text that fits, or a row that does not shorten, shows the text as it is.
// A marked-up text keeps its tags up to the cut, which never falls inside a tag.
TEST_F(TextRows, ShortenedRowsEndInDotsWithinTheirRoom)
{
    struct shorten_case
    {
        const char* text;
        const char* right;
        bool shorten;
        const char* plain; // the text as it reads, without its tags
        bool cut;
    };
    const char* kLong = "Modern Chord Pattern Generator of a name far too long";
    const std::vector<shorten_case> cases = {
        {"Verse", nullptr, true, "Verse", false},
        {kLong, nullptr, true, kLong, true},
        {kLong, nullptr, false, kLong, false},
        {"Motive Generator with a long tail", "(16/4)", true, "Motive Generator with a long tail", true},
        {"Motive Generator  [c:00340000](16/4) and a long tail", nullptr, true,
         "Motive Generator  (16/4) and a long tail", true},
    };
    float top = 0;
    for (const shorten_case& c : cases)
    {
        auto* row = Place(new UIStringItem(c.text, nullptr), top);
        top += 22;
        row->shortenToRoom = c.shorten;
        if (c.right != nullptr) row->SetRightText(c.right);
        const float room = row->TextRoom();
        float expectedRoom = 200 - 14;
        if (c.right != nullptr)
        {
            PFormattedText right(c.right, nullptr, 0);
            expectedRoom -= float(right.GetWidth()) + 8;
        }
        EXPECT_EQ(room, expectedRoom) << c.text;
        PFormattedText* shown = row->ShownText();
        const std::string text = Reading(*shown);
        if (!c.cut)
        {
            EXPECT_EQ(shown, row->TextBlock()) << c.text;
            continue;
        }
        ASSERT_GE(text.size(), 5u) << c.text;
        EXPECT_EQ(text.substr(text.size() - 3), "...") << c.text;
        EXPECT_EQ(std::string(c.plain).rfind(text.substr(0, text.size() - 3), 0), 0u) << text;
        EXPECT_LE(float(shown->GetWidth()), room) << text;
        // The characters before the dots are all that fit: one more would pass the room.
        PFormattedText longer((text.substr(0, text.size() - 3) + c.plain[text.size() - 3] + "...").c_str(),
                              nullptr, 0);
        EXPECT_GT(float(longer.GetWidth()), room) << text;
        // Asked again, the row keeps its shortened copy.
        EXPECT_EQ(row->ShownText(), shown);
        EXPECT_EQ(shown->HasMarkup(), row->TextBlock()->HasMarkup()) << text;
    }
}

// A shortened marked-up row looks as before up to the cut: the part in the row's own colour stays in it,
// the coloured part keeps its colour, and the dots after a cut inside it are in that colour too.
// A heading row that wraps to its room: in a list narrower than its text it breaks between its words, never
// narrower than its longest word, the row growing by the lines and the rows under it moving down; in a list
// wide enough it is the one-line row, as high as a row that does not wrap. Its shown text never passes the
// room.
TEST_F(TextRows, AWrappingRowBreaksIntoLinesInANarrowListAndIsOneLineInAWideOne)
{
    constexpr const char* kHeading = "Experimental Features (Restart Required)";
    auto* heading = static_cast<UIStringItem*>(list.AddString(kHeading, nullptr, nullptr));
    heading->WrapToRoom();
    auto* plain = static_cast<UIStringItem*>(list.AddString(kHeading, nullptr, nullptr));
    auto* under = static_cast<UIStringItem*>(list.AddString("Chorus", nullptr, nullptr));
    const float whole = float(PFormattedText(kHeading, nullptr, 0).GetWidth());

    struct width_case
    {
        float listWidth;
        bool wraps;
    };
    for (const width_case& c :
         {width_case{whole + 40, false}, width_case{whole * 0.6f, true}, width_case{whole + 40, false}})
    {
        list.SetFrame(PRect(0, 0, c.listWidth, 400));
        list.LayoutItems(true);
        const float oneLine = plain->GetFrame().Height();
        PFormattedText* shown = heading->ShownText();
        EXPECT_LE(float(shown->GetWidth()), heading->TextRoom()) << c.listWidth;
        if (c.wraps)
        {
            EXPECT_GT(heading->GetFrame().Height(), oneLine * 1.5f) << c.listWidth;
            EXPECT_GT(shown->WrapWidth(), 0) << c.listWidth;
        }
        else
        {
            EXPECT_EQ(heading->GetFrame().Height(), oneLine) << c.listWidth;
            EXPECT_EQ(shown->WrapWidth(), 0) << c.listWidth;
        }
        EXPECT_EQ(plain->GetFrame().top, heading->GetFrame().bottom + list.rowGap) << c.listWidth;
        EXPECT_EQ(under->GetFrame().top, plain->GetFrame().bottom + list.rowGap) << c.listWidth;
    }
}

TEST_F(TextRows, AShortenedMarkupRowKeepsItsColours)
{
    auto* row =
        Place(new UIStringItem("Motive [c:FFFF3030]Generator (16/4) with a tail far too long for the list",
                               nullptr),
              0);
    row->rowColor = kGround;
    row->textColor = 0xFFFFFFFF;
    row->shortenToRoom = true;
    PDrawSurface drawn = Ground();
    row->Draw(&drawn);
    PFormattedText* shown = row->ShownText();
    ASSERT_NE(shown, row->TextBlock());
    const std::string reading = Reading(*shown);
    ASSERT_EQ(reading.substr(reading.size() - 3), "...");

    // Columns of the text's parts: "Motive ", the coloured run before the dots, and the dots.
    PFormattedText head("Motive ", nullptr, 0), dots("...", nullptr, 0);
    const int32_t x0 = 14, headEnd = x0 + head.GetWidth(), end = x0 + shown->GetWidth();
    const int32_t dotsStart = end - dots.GetWidth();
    ASSERT_LT(headEnd + 10, dotsStart);
    struct part
    {
        const char* name;
        int32_t from, to;
        bool red;
    };
    for (const part& p :
         {part{"Motive", x0, headEnd - 2, false}, part{"Generator...", headEnd + 1, dotsStart, true},
          part{"the dots", dotsStart, end, true}})
    {
        int inked = 0, reddish = 0;
        for (int32_t x = p.from; x < p.to; ++x)
            for (int32_t y = 0; y < 22; ++y)
            {
                const uint32_t c = drawn.PixelAt(x, y);
                const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
                if (std::max({r, g, b}) < 0x80) continue; // the ground or a faint edge
                ++inked;
                if (r > 2 * g && r > 2 * b) ++reddish;
            }
        EXPECT_GT(inked, 0) << p.name;
        EXPECT_EQ(reddish, p.red ? inked : 0) << p.name;
    }
    EXPECT_EQ(drawn.PixelAt(end + 2, 11), kGround) << "nothing drawn after the dots";
}

// The row draws the shortened text: its pixels are those of a row that holds that text itself.
TEST_F(TextRows, AShortenedRowDrawsItsShortenedText)
{
    auto* row = Place(new UIStringItem("A phrase name far too long for a list two hundred wide", nullptr), 0);
    row->shortenToRoom = true;
    const std::string shortened = row->ShownText()->Text().String();
    ASSERT_NE(shortened, row->TextBlock()->Text().String());
    PDrawSurface drawn = Ground();
    row->Draw(&drawn);
    UIList other{UIL_FLAT, nullptr};
    other.SetFrame(list.GetFrame());
    other.expanderWidth = list.expanderWidth;
    other.indent = list.indent;
    auto* plain = new UIStringItem(shortened.c_str(), nullptr);
    other.AddItem(plain, nullptr);
    plain->CalculateLimits();
    plain->SetFrame(PRect(0, 0, 200, 22));
    PDrawSurface expected = Ground();
    plain->Draw(&expected);
    EXPECT_EQ(Pixels(drawn), Pixels(expected));
}

TEST_F(TextRows, CheckBoxRowsReserveASlotOnlyForAnElement)
{
    auto* bare = Place(new UIStringCheckBoxItem("Mute", nullptr), 0);
    bare->rowColor = kGround;
    bare->textColor = 0xFFFFFFFF;
    PDrawSurface drawn = Ground();
    bare->Draw(&drawn);
    PDrawSurface expected = Ground();
    expected.FillRect(PRect(0, 0, 200, 22), pixel_mode::Copy, kGround);
    PFormattedText text("Mute", nullptr, 0xFFFFFFFF);
    const PPoint at(14, bare->textY);
    text.Draw(&expected, &at);
    EXPECT_EQ(Pixels(drawn), Pixels(expected));
    EXPECT_GE(bare->PreferredHeight(), PFontManager::Get()->GetLineHeight(nullptr, nullptr));

    auto* box = new CountingElement();
    auto* checked = Place(new UIStringCheckBoxItem("Solo", box), 30);
    EXPECT_EQ(box->Parent(), checked);
    PDrawSurface again = Ground();
    checked->Draw(&again);
    EXPECT_EQ(box->GetFrame().left, 14);
    EXPECT_EQ(box->GetFrame().top, 30);
}

TEST_F(TextRows, AnElementRowPutsItsElementUnderTheText)
{
    auto* element = new CountingElement();
    auto* row = new UIStringAndElementItem("Folder");
    row->element = element;
    row->AddChild(element);
    Place(row, 0, 1);
    int32_t h = 0;
    row->textBlock->GetSize(nullptr, &h);
    EXPECT_EQ(row->elementY, row->PreferredHeight() - element->GetFrame().Height());
    EXPECT_EQ(element->GetFrame().left, 28);
    EXPECT_GT(row->elementY, h);
}

} // namespace
} // namespace ui_text_list_items_test
