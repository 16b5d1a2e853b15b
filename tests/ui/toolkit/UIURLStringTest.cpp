/*
 * Checks clickable text links from measuring to opening: how a link sizes itself, what a changed
 * text sets off, where a press goes and how each state is painted. A press is offered to the
 * link's handlers, then to its message, and a link with neither hands its text to the desktop.
 * Test windows record repaints, layout requests and posted messages, and fake desktop programs
 * record what was started.
 */
#include "ui/toolkit/UIURLString.h"

#include "framework/FourCC.h"
#include "framework/PFormattedText.h"
#include "framework/PMessage.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/FakeDesktopPrograms.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIString.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

struct LinkTest : ::testing::Test
{
    ThemeScope theme{"Dark V5"};
};

TEST_F(LinkTest, IsMeasuredByTheLayoutAsALabelWithLineSpacing)
{
    UIURLString link("Composition", true);
    EXPECT_EQ(link.Flags(), 0xC304Au);
    EXPECT_EQ(link.Weight(), NO_RESIZE);
    EXPECT_EQ(link.GetFrame(), PRect(0, 0, 1, 1)) << "not measured by its constructor";
    EXPECT_EQ(link.color, 0xF30000u);
    EXPECT_EQ(link.hoverColor, 0xFF9BC0FFu);

    // The constructor leaves a 1 by 1 frame, so the link's limits are calculated before its
    // preferred sizes are compared with the label's.
    link.CalculateLimits();
    UIString label("Composition", true);
    EXPECT_EQ(link.PreferredWidth(), label.PreferredWidth());
    EXPECT_EQ(link.PreferredHeight(), label.PreferredHeight());
    EXPECT_EQ(link.MinHeight(), label.PreferredHeight());
    EXPECT_EQ(link.MaxWidth(), label.MaxWidth());

    // With false as the last argument the preferred height is the bare height of the text block;
    // with true, as for the link above, it is greater.
    UIURLString tight("Composition", nullptr, 0xF10000, false);
    tight.CalculateLimits();
    int32_t textHeight = 0;
    tight.TextBlock()->GetSize(nullptr, &textHeight);
    EXPECT_EQ(tight.PreferredHeight(), textHeight);
    EXPECT_GT(link.PreferredHeight(), tight.PreferredHeight());
}

TEST_F(LinkTest, SetTextRepaintsAndResizesAGrowingLinkOnlyOnAChange)
{
    TestWindow window;
    UIURLString link("1/4", false);
    window.Adopt(&link);
    // The text equals the one already held, so nothing is recorded. This has to come before the
    // real change, because the window's records are not reset in between.
    link.SetText("1/4");
    EXPECT_TRUE(window.invalidated.empty());
    EXPECT_EQ(window.layoutRequests, 0);

    link.SetText("(Universal)");
    int32_t width = 0, height = 0;
    link.TextBlock()->GetSize(&width, &height);
    EXPECT_EQ(link.GetFrame().Width(), width) << "resized at once";
    EXPECT_EQ(link.GetFrame().Height(), height);
    EXPECT_EQ(window.layoutRequests, 1);
    EXPECT_EQ(window.requester, &link);
    EXPECT_FALSE(window.invalidated.empty());

    link.SetText(nullptr);
    EXPECT_EQ(link.GetText(), "");

    // A link that may not grow keeps its frame.
    UIURLString fixed("a", false);
    fixed.ClearFlags(UI_ALLOW_H_RESIZE | UI_ALLOW_V_RESIZE);
    fixed.SetText("a much longer text");
    EXPECT_EQ(fixed.GetFrame(), PRect(0, 0, 1, 1));
}

TEST_F(LinkTest, APressReachesTheHandlerThenTheMessageAndNeverTheShellWhileEitherIsThere)
{
    FakeDesktopPrograms fakes;
    struct row
    {
        bool click, doubleClick, message, messageCallback;
        int clicks;
        const char* called; // c click, d double click, m posted, or nothing
    };
    // A handler beats the message: with onClick and a message both set, only "c" results. A second
    // click without onDoubleClick falls back to onClick, a third counts as a double click, and a
    // single click passes over a lone onDoubleClick and reaches the message.
    const row rows[] = {
        {true, false, false, false, 1, "c"}, {true, false, false, false, 2, "c"},
        {true, true, false, false, 1, "c"},  {true, true, false, false, 2, "d"},
        {false, true, false, false, 3, "d"}, {true, false, true, false, 1, "c"},
        {false, false, true, false, 1, "m"}, {false, false, true, true, 2, "m"},
        {false, true, true, false, 1, "m"},
    };
    int sentinel = 0;
    auto* context = reinterpret_cast<Context*>(&sentinel);
    for (const row& r : rows)
    {
        TestWindow window;
        UIElement parent(0, "panel", 0, 0);
        parent.SetContext(context);
        auto* link = new UIURLString("(Universal)", false);
        parent.AddChild(link);
        window.Adopt(&parent);
        std::string called;
        if (r.click) link->onClick = [&](UIURLString*) { called += "c"; };
        if (r.doubleClick) link->onDoubleClick = [&](UIURLString*) { called += "d"; };
        if (r.message)
        {
            link->message = std::make_unique<PMessage>(FourCC("lnkP"));
            if (r.messageCallback) link->message->callback = [](void*, PMessage*) { return true; };
        }
        // No MouseMoved comes first, so a hover found afterwards was set by the press itself.
        link->MouseDown(PPoint(1, 1), 2, r.clicks, 4);
        for (size_t i = 0; i < window.posted.size(); ++i)
            called += "m";
        EXPECT_EQ(called, r.called) << &r - rows;
        EXPECT_EQ(link->lastButtons, 2);
        EXPECT_EQ(link->lastModifiers, 4);
        // Only posting the message takes the hover back.
        EXPECT_EQ(link->hovered, std::string(r.called) != "m") << &r - rows;
        if (!window.posted.empty())
        {
            EXPECT_EQ(window.posted[0]->what, FourCC("lnkP"));
            // A message without a callback is aimed at the context, which was set on the parent
            // and not on the link; one with a callback keeps a null target.
            EXPECT_EQ(window.posted[0]->target, r.messageCallback ? nullptr : context) << &r - rows;
        }
    }
    // None of them went to the desktop; a refused text on its own does not either.
    UIURLString plain("(Universal)", false);
    plain.MouseDown(PPoint(1, 1), 1, 1, 0);
    UIURLString opened("https://example.org/velquor", false);
    opened.MouseDown(PPoint(1, 1), 1, 1, 0);
    // Eleven links were pressed, nine from the rows and two after them, yet one call is expected,
    // for the web address. The plain "(Universal)" link has no handler and no message and still
    // starts nothing.
    const auto calls = fakes.Calls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, std::vector<std::string>{"https://example.org/velquor"});
}

TEST_F(LinkTest, APlainLinkHandsItsTextToTheDesktopAndAnAddressBecomesAnEmail)
{
    FakeDesktopPrograms fakes;
    UIURLString mail("feedback@example.org", false);
    mail.MouseDown(PPoint(1, 1), 1, 1, 0);
    // Counting after each press fixes the order of the calls, which the indexes 0 to 2 below
    // depend on.
    ASSERT_EQ(fakes.Calls(1).size(), 1u);
    UIURLString web("https://example.org/help?page=links&lang=en", false);
    web.MouseDown(PPoint(1, 1), 1, 1, 0);
    ASSERT_EQ(fakes.Calls(2).size(), 2u);
    // An at sign inside a web address does not make it an e-mail address.
    UIURLString profile("https://example.org/@velquor", false);
    profile.MouseDown(PPoint(1, 1), 1, 1, 0);
    const auto calls = fakes.Calls(3);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].program, "xdg-open");
    EXPECT_EQ(calls[0].args, std::vector<std::string>{"mailto:feedback@example.org?subject=&body="});
    EXPECT_EQ(calls[1].args, std::vector<std::string>{"https://example.org/help?page=links&lang=en"});
    EXPECT_EQ(calls[2].args, std::vector<std::string>{"https://example.org/@velquor"});
    // The caller has to be the test program itself and not a shell, which would take the & in the
    // second address as the end of a command.
    for (const auto& call : calls)
        EXPECT_NE(call.parent.find("ui_toolkit_tests"), std::string::npos) << "no shell: " << call.parent;
}

TEST_F(LinkTest, PlainHoveredAndDisabledLinksDraw)
{
    TestWindow window;
    PDrawSurface canvas = WindowCanvas(120, 66);
    auto draw = [&](UIURLString& link, float top)
    {
        // The limits come before the frame, because the frame is built from the preferred size.
        // The clip is narrowed to the link while it draws and opened again afterwards, so the next
        // link does not start with this one's clip.
        UIElement::SetWindow(&link, &window);
        link.CalculateLimits();
        link.SetFrame(PRect(4, top, 4 + link.PreferredWidth(), top + link.PreferredHeight()));
        canvas.SetClip(link.GetFrame());
        link.Draw(&canvas);
        canvas.SetClip(canvas.Bounds());
    };
    UIURLString plain("Composition", true);
    draw(plain, 2);
    UIURLString hovered("Composition", true);
    hovered.MouseMoved(PPoint(5, 5), UI_TRANSIT_ENTERED, nullptr);
    draw(hovered, 23);
    UIURLString disabled("Composition", true);
    disabled.SetEnabled(false);
    draw(disabled, 44);
    EXPECT_TRUE(MatchesGolden(canvas, "link_plain_hovered_disabled"));

    // A hovered disabled link shows the plain hover colour; a disabled one a paler link colour.
    auto picture = [](UIURLString& link)
    {
        // Each picture has its own canvas and the same frame, so the 120 * 22 = 2640 pixels of two
        // links can be compared without their earlier positions playing a part.
        PDrawSurface s = WindowCanvas(120, 22);
        link.SetFrame(PRect(0, 0, 120, 22));
        link.Draw(&s);
        return std::vector<uint32_t>(s.Pixels(), s.Pixels() + 120 * 22);
    };
    const auto plainPicture = picture(plain);
    const auto disabledPicture = picture(disabled);
    const auto hoveredPicture = picture(hovered);
    EXPECT_NE(plainPicture, disabledPicture);
    disabled.MouseMoved(PPoint(5, 5), UI_TRANSIT_ENTERED, nullptr);
    EXPECT_EQ(picture(disabled), hoveredPicture);
    disabled.MouseMoved(PPoint(5, 5), UI_TRANSIT_EXITED, nullptr);
    EXPECT_EQ(picture(disabled), disabledPicture);

    // The background is a literal colour blended behind the text.
    plain.backgroundColor = 0xC0102030;
    PDrawSurface expected = WindowCanvas(1, 1);
    expected.FillRect(expected.Bounds(), pixel_mode::Blend, 0xC0102030);
    // Pixel 119 is the last one of the top row, where no text is expected, so it holds just the
    // window's colour with the background blended over it, as computed on the 1 by 1 canvas.
    EXPECT_EQ(picture(plain)[119], expected.PixelAt(0, 0));
}

} // namespace
