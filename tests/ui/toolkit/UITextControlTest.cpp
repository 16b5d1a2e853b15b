/*
 * Drives single text fields and their recent-entry lists through a recording window, checking both
 * what the user would see and what the owner is told. The field tests press the mouse inside a
 * field's box so that the window notes an open edit, then play the editor's part with EditChange
 * and EndEdit. The outcome is read from posted messages, handler calls, the window's counters and
 * the field's own text. The recent-entry tests replace the popup menu with a function that returns
 * a line position, so a choice needs no real menu. Expected sizes are computed from measured text,
 * which ties them to the loaded fonts and not to fixed pixel numbers.
 */
#include "ui/toolkit/UITextControl.h"

#include "framework/Context.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "framework/PMessage.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/RecentItemsHandler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kFramedSingle = 0xE3; // single line, framed
constexpr uint32_t kFieldMessage = 0x74787466;

int32_t CaptionWidth(UITextControl& field)
{
    int32_t w = 0;
    field.LabelBlock()->GetSize(&w, nullptr);
    return w;
}

// Fixture members outlive the locals of a test body. A field held there is destroyed while the
// window that adopted it and the context it posts to still exist.
struct FieldTest : ::testing::Test
{
    void SetUp() override { PFontManager::Get()->LoadEmbeddedFonts(); }

    // A field in a window, with a context above it that receives its posted messages.
    std::unique_ptr<UITextControl> MakeField(int32_t options, const PMessage* message = nullptr)
    {
        auto field = std::make_unique<UITextControl>(200, "Name:", -1, options, message);
        field->SetContext(&panel);
        // The window gets a plain pointer and the caller keeps ownership, which lets a test
        // destroy the field with reset() while the window lives on.
        window.Adopt(field.get());
        // Must come before the resize below, which reads the preferred sizes worked out here.
        field->CalculateLimits();
        field->MoveTo(PPoint(10, 10), false);
        field->ResizeTo(field->PreferredWidth(), field->PreferredHeight(), false);
        return field;
    }
    // Six units in from the left and three down lands inside the box but far from its right end,
    // where a field with recent entries has its arrow.
    PPoint InsideBox(UITextControl& field) { return PPoint(field.box.left + 6, field.box.top + 3); }

    TestWindow window;
    Context panel{nullptr, "panel"};
};

TEST_F(FieldTest, CaptionLeftAndAboveGiveTheBoxAndTheLimits)
{
    UITextControl left(200, "Name:", -1, kFramedSingle, nullptr);
    const int32_t c = CaptionWidth(left);
    // Stops early if the caption measured as next to nothing, since the sums below would then say
    // little about where the caption puts the box.
    ASSERT_GT(c, 10);
    EXPECT_EQ(left.Flags(), 0xC004Au);
    EXPECT_EQ(left.box.left, c + 8 + 1); // the framed box sits one unit inside its outline
    left.CalculateLimits();
    // Both widths carry the caption and its gap of 8; only the box part shrinks, from 200 to 32. A
    // caption 30 wide gives a preferred width of 238 and a minimum of 70.
    EXPECT_EQ(left.PreferredWidth(), c + 8 + 200);
    EXPECT_EQ(left.MinWidth(), c + 8 + 32);
    const float line = PFontManager::Get()->GetLineHeight(nullptr, nullptr);
    // Equal minimum and maximum heights mean a single-line field does not stretch vertically.
    EXPECT_EQ(left.MinHeight(), line);
    EXPECT_EQ(left.MaxHeight(), line);

    UITextControl above(200, "Name:", -1, kFramedSingle | text_control_option::kLabelAbove, nullptr);
    int32_t captionHeight = 0;
    above.LabelBlock()->GetSize(nullptr, &captionHeight);
    // With the caption above, the gap of 8 counts towards the height and no longer towards the
    // left edge. A caption 14 high gives an extent of 22 and a box top of 23.
    EXPECT_EQ(above.labelExtent, captionHeight + 8);
    EXPECT_EQ(above.box.left, 1);
    EXPECT_EQ(above.box.top, captionHeight + 8 + 1);
    above.CalculateLimits();
    EXPECT_EQ(above.PreferredHeight(), line + captionHeight + 8);

    // No caption, not framed: the box is the frame; a fixed extent replaces the measured caption.
    UITextControl bare(50, 0x1);
    bare.ResizeTo(80, 20, false);
    EXPECT_EQ(bare.box, PRect(0, 0, 80, 20));
    // An extent of -1, as in the captioned fields above, asks for measuring. Here 90 is taken as
    // it stands: no gap of 8 is added, and no 1 either, because the field has no frame.
    UITextControl fixed(100, "Name:", 90, 0x1);
    EXPECT_EQ(fixed.box.left, 90);
}

TEST_F(FieldTest, TypingReportsEveryChangeAndEnterCommitsIntoTheRecentList)
{
    PMessage message(kFieldMessage);
    auto field = MakeField(kFramedSingle, &message);
    field->SetupRecentItems("searchbytext_phr", &panel, nullptr);
    field->SetText("old", "type a name");

    field->MouseDown(InsideBox(*field), 1, 1, 0);
    ASSERT_EQ(window.editState, 1);
    EXPECT_EQ(window.editRect, field->box);
    EXPECT_EQ(window.editText, "old");
    EXPECT_EQ(window.editStyle, kFramedSingle);
    // The open editor holds this counter one lower, and ending the edit must give that back. A
    // missed step would leave it away from 0 after EndEdit.
    EXPECT_EQ(window.fHelpTextCounter.load(), -1);
    EXPECT_EQ(window.helpHidden, 1);

    // Three changes must give three messages, so changes are not merged.
    for (const char* typed : {"n", "ne", "new"})
        window.EditChange(typed);
    ASSERT_EQ(window.posted.size(), 3u);
    for (const auto& posted : window.posted)
    {
        // This flag tells the two kinds of message apart: false for a change while typing, true
        // for the end of the edit.
        EXPECT_FALSE(posted->GetBool("enterpressed"));
        // The message carries the sending field's pointer, so one receiver can serve several
        // fields.
        void* element = nullptr;
        posted->FindPointer("element", &element);
        EXPECT_EQ(element, field.get());
        EXPECT_EQ(posted->target, &panel);
    }
    // While the editor is open any field answers with its text; the value is untouched.
    EXPECT_STREQ(field->GetText(), "new");
    EXPECT_EQ(field->ValueBlock()->Text(), "old");

    // Accepting makes the last typed text the value and posts a fourth message after the three
    // changes.
    window.EndEdit(true);
    EXPECT_STREQ(field->GetText(), "new");
    EXPECT_EQ(window.fHelpTextCounter.load(), 0);
    EXPECT_EQ(window.redrawAll, 1);
    ASSERT_EQ(window.posted.size(), 4u);
    EXPECT_TRUE(window.posted.back()->GetBool("enterpressed"));
    // Four lines are the heading, one entry, the separator and the clearing line, so only the
    // committed text was stored and not "n" or "ne".
    ASSERT_EQ(field->recentItems->MenuLines().size(), 4u);
    EXPECT_EQ(field->recentItems->Entries()[0], "new");
}

TEST_F(FieldTest, EscapeKeepsTheValueAndStillCommitsOnceWithHandlers)
{
    auto field = MakeField(kFramedSingle);
    field->SetText("kept");
    int enters = 0, changes = 0, tabs = 0;
    field->SetEnterHandler([&](UITextControl*) { ++enters; });
    field->onChange = [&](UITextControl*) { ++changes; };
    field->onTab = [&](UITextControl*) { ++tabs; };

    field->MouseDown(InsideBox(*field), 1, 1, 0);
    window.EditChange("typed");
    // A change that arrives with the tab character goes to onTab and not to onChange, which is why
    // each count ends at 1 after two changes.
    window.EditChange("typed\t", '\t');
    auto done = window.editDone; // a copy, to deliver the end a second time
    // Ending with false discards the typed text, yet the enter handler still runs once. An owner
    // must therefore read the field's text and not take the call as proof of a new value.
    window.EndEdit(false);
    EXPECT_STREQ(field->GetText(), "kept");
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(tabs, 1);
    EXPECT_TRUE(window.posted.empty()) << "handlers stand in for the message";

    // Passes true and a different text on purpose: a field that acted on it would show "again" and
    // count a second enter.
    done(PString("again"), true);
    EXPECT_EQ(enters, 1) << "a second end of the same edit is ignored";
    EXPECT_STREQ(field->GetText(), "kept");
}

TEST_F(FieldTest, PressesOutsideTheBoxOrOnAReadOnlyFieldOpenNothing)
{
    auto field = MakeField(kFramedSingle);
    field->MouseDown(PPoint(field->GetFrame().left + 2, field->box.top + 2), 1, 1, 0); // on the caption
    field->MouseDown(PPoint(field->box.right, field->box.top + 2), 1, 1, 0); // right edge is outside
    EXPECT_EQ(window.editsStarted, 0);

    auto readOnly = MakeField(kFramedSingle | text_control_option::kReadOnly);
    // The same point opens the editor on an editable field, so the read-only option alone accounts
    // for the missing edit.
    readOnly->MouseDown(InsideBox(*readOnly), 1, 1, 0);
    EXPECT_EQ(window.editsStarted, 0);
}

TEST_F(FieldTest, TheRecentArrowPicksAnEntryWithoutEditing)
{
    auto field = MakeField(kFramedSingle);
    int picked = 0, enters = 0;
    field->SetupRecentItems("pe_recentgroups", &panel, [&](RecentItemsHandler*) { ++picked; });
    field->SetEnterHandler([&](UITextControl*) { ++enters; });
    field->recentItems->AddItem("Verse");
    field->recentItems->AddItem("Chorus");
    bool pressedWhileOpen = false;
    PPoint menuAt;
    field->recentItems->showMenu =
        [&](const std::vector<RecentItemsHandler::menu_line>& lines, PPoint at, UIElementWindow*, UIElement*)
    {
        pressedWhileOpen = field->arrowPressed;
        menuAt = at;
        EXPECT_EQ(lines[2].label, "Verse");
        return 2;
    };
    // Two units in from the right edge is still inside the box, so the arrow has to take the press
    // before it can open the editor.
    field->MouseDown(PPoint(field->box.right - 2, field->box.top + 3), 1, 1, 0);
    EXPECT_TRUE(pressedWhileOpen);
    EXPECT_FALSE(field->arrowPressed);
    EXPECT_EQ(menuAt, PPoint(field->box.right, field->box.top));
    EXPECT_STREQ(field->GetText(), "Verse");
    // A pick sets the text and calls the function given to SetupRecentItems, not the enter
    // handler. An owner that needs to hear about both must supply both.
    EXPECT_EQ(picked, 1);
    EXPECT_EQ(enters, 0);
    EXPECT_EQ(window.editsStarted, 0);
}

TEST_F(FieldTest, AFieldThatGoesEndsItsOwnEditWithoutItsDoneFunction)
{
    auto field = MakeField(kFramedSingle);
    int enters = 0;
    field->SetEnterHandler([&](UITextControl*) { ++enters; });
    field->MouseDown(InsideBox(*field), 1, 1, 0);
    // The window still holds the done function of this edit. The destructor has to drop the edit
    // without calling it, or the call would reach a field that is going away.
    field.reset();
    EXPECT_EQ(window.editsDropped, 1);
    EXPECT_EQ(window.editState, 0);
    EXPECT_EQ(enters, 0);

    // Another field's open edit is left alone by a field that is not editing.
    auto editing = MakeField(kFramedSingle);
    auto idle = MakeField(kFramedSingle);
    editing->MouseDown(InsideBox(*editing), 1, 1, 0);
    // The count of dropped edits stays at 1 from the first part: a field may close only an edit it
    // opened itself.
    idle.reset();
    EXPECT_EQ(window.editsDropped, 1);
    EXPECT_EQ(window.editState, 1);
    window.EndEdit(true);
}

TEST_F(FieldTest, ASecondPressCommitsTheFirstEditAndKeepsTheSecondOpen)
{
    auto field = MakeField(kFramedSingle);
    int enters = 0;
    field->SetEnterHandler([&](UITextControl*) { ++enters; });
    field->MouseDown(InsideBox(*field), 1, 1, 0);
    window.EditChange("first");
    field->MouseDown(InsideBox(*field), 1, 1, 0);
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(field->ValueBlock()->Text(), "first");
    EXPECT_EQ(window.editsStarted, 2);
    // A value of -1 and not -2 shows that the first edit gave back its hold on the counter
    // although a second one was opened.
    EXPECT_EQ(window.fHelpTextCounter.load(), -1);
    // The second edit is still this field's: going now drops it.
    field.reset();
    // Exactly one drop, because the first edit was committed. If finishing the first edit had
    // cleared the field's record of the second, nothing would be dropped here.
    EXPECT_EQ(window.editsDropped, 1);
}

TEST_F(FieldTest, TheEditAtFirstDrawOptionOpensTheEditorOnce)
{
    ThemeScope theme("Dark V5");
    auto field = MakeField(0x1 | text_control_option::kEditAtFirstDraw);
    PDrawSurface canvas = WindowCanvas(300, 40);
    field->Draw(&canvas);
    field->Draw(&canvas);
    EXPECT_EQ(window.editsStarted, 1);
    // Drawing clears the option bit, which keeps later draws from opening the editor again.
    EXPECT_EQ(field->options & text_control_option::kEditAtFirstDraw, 0);
    window.EndEdit(false);
}

TEST_F(FieldTest, FieldsWithCaptionHintFrameAndRecentArrowGolden)
{
    ThemeScope theme("Dark V5");
    PDrawSurface canvas = WindowCanvas(260, 96);
    UITextControl name(160, "Name:", -1, kFramedSingle, nullptr);
    name.SetText("Bridge [b]2[/b]");
    name.SetFrame(PRect(4, 4, 256, 4 + PFontManager::Get()->GetLineHeight(nullptr, nullptr)));
    UITextControl search(160, "Search:", -1, kFramedSingle, nullptr);
    // The hint shows because this field is given no value.
    search.idleHint.SetTo("phrase name");
    search.SetupRecentItems("searchbytext_phr", &panel, nullptr);
    search.SetFrame(PRect(4, 30, 256, 30 + PFontManager::Get()->GetLineHeight(nullptr, nullptr)));
    // Set by hand to paint the pressed arrow without opening a menu.
    search.arrowPressed = true;
    UITextControl above(160, "Group", -1, 0x1 | text_control_option::kLabelAbove, nullptr);
    above.SetText("Drums");
    above.CalculateLimits();
    above.SetFrame(PRect(4, 56, 256, 56 + above.PreferredHeight()));
    above.SetEnabled(false);
    for (UITextControl* field : {&name, &search, &above})
    {
        // The fields share one canvas, so each is clipped to its own frame and cannot paint over
        // its neighbours. The full clip is restored before the comparison.
        canvas.SetClip(field->GetFrame());
        field->Draw(&canvas);
    }
    canvas.SetClip(canvas.Bounds());
    EXPECT_TRUE(MatchesGolden(canvas, "text_fields"));
}

// A field that shortens to its room shows a path longer than its box as "..." and the path's end (its last
// folders), as much of it as fits, and the whole path under its own help in the bubble; widened, or given a
// path that fits, it shows the value itself and its own help again. The value (what the editor opens on and
// what GetText answers) stays whole throughout.
TEST_F(FieldTest, AShortenedFieldShowsThePathsEndAndTheWholePathInItsHelp)
{
    constexpr const char* kPath = "/home/someone/Documents/VelquorV6/CustomPhrases";
    UITextControl field(80, kFramedSingle);
    window.Adopt(&field);
    field.shortenToRoom = true;
    field.SetText(kPath);
    field.SetHelpText("Phrases location");
    field.MoveTo(PPoint(0, 0), false);
    field.ResizeTo(120, 20, false);

    // ShownValue returns the value block itself when nothing is cut and a different block when
    // shortened, so comparing pointers tells the two states apart.
    PFormattedText* shown = field.ShownValue();
    ASSERT_NE(shown, field.ValueBlock());
    const std::string text = shown->Text().String();
    ASSERT_GT(text.size(), 4u);
    EXPECT_EQ(text.substr(0, 3), "...");
    EXPECT_TRUE(std::string(kPath).ends_with(text.substr(3))) << text;
    const float room = field.box.Width() - field.textInsetX;
    EXPECT_LE(float(shown->GetWidth()), room) << text;
    // The characters after the dots are all that fit: one more would pass the room.
    const std::string longer = "..." + std::string(kPath).substr(std::string(kPath).size() - text.size() + 2);
    EXPECT_GT(float(PFormattedText(longer.c_str(), nullptr, 0).GetWidth()), room) << longer;
    EXPECT_STREQ(field.GetText(), kPath);
    field.UpdateHelpText(PPoint(2, 2));
    EXPECT_EQ(std::string(field.HelpText().String()), std::string("Phrases location\n") + kPath);
    // Asked again, nothing is added twice.
    field.UpdateHelpText(PPoint(2, 2));
    EXPECT_EQ(std::string(field.HelpText().String()), std::string("Phrases location\n") + kPath);

    // The extra 40 leaves space for the frame and the text inset, so the whole path fits.
    field.ResizeTo(float(field.ValueBlock()->GetWidth()) + 40, 20, false);
    EXPECT_EQ(field.ShownValue(), field.ValueBlock());
    // The path line must disappear again, so the field has to keep its own help text apart from
    // what the bubble shows.
    field.UpdateHelpText(PPoint(2, 2));
    EXPECT_STREQ(field.HelpText().String(), "Phrases location");

    // A field that does not shorten draws its value as it is, however narrow.
    UITextControl plain(80, kFramedSingle);
    plain.SetText(kPath);
    plain.ResizeTo(120, 20, false);
    EXPECT_EQ(plain.ShownValue(), plain.ValueBlock());
}

// --- recent entries ---

std::vector<std::string> Labels(RecentItemsHandler& recent)
{
    // A separator becomes "-" and a disabled line gets a leading "!", so a single comparison
    // covers text, order and state.
    std::vector<std::string> labels;
    for (const auto& line : recent.MenuLines())
        labels.push_back(line.separator ? "-" : (line.enabled ? "" : "!") + std::string(line.label.String()));
    return labels;
}

TEST(RecentEntries, NewestFirstNoMoveToTopAndFifteenKept)
{
    Context panel(nullptr, "panel");
    auto* recent = new RecentItemsHandler("searchbytext_scl", &panel); // the panel owns it
    // The repeated "a" is neither added twice nor moved up; it stays the oldest and is listed
    // last.
    for (const char* text : {"a", "b", "c", "a"})
        recent->AddItem(text);
    EXPECT_EQ(Labels(*recent),
              (std::vector<std::string>{"!Recent entries:", "c", "b", "a", "-", "Clear recent entries"}));
    EXPECT_EQ(recent->MenuLines().back().data, RecentItemsHandler::kClearCode);

    // Three entries plus thirteen make sixteen, one over the limit, so "a" drops out and "b"
    // becomes the oldest.
    for (int i = 0; i < 13; ++i)
        recent->AddItem(("t" + std::to_string(i)).c_str());
    // Entries is read after MenuLines here and in the other tests; keep that order when adding
    // checks.
    recent->MenuLines();
    ASSERT_EQ(recent->Entries().size(), 15u);
    EXPECT_EQ(recent->Entries().front(), "b") << "the oldest went";
    EXPECT_EQ(recent->Entries().back(), "t12");

    // The list is the parent's state: a new handler of the same name reads it back.
    PMessage stored;
    // The list is kept in the context's state under the handler's name plus "_shared", with the
    // oldest entry at index 0. Renaming a handler therefore starts a separate list.
    ASSERT_EQ(panel.EffectiveState()->FindMessage("searchbytext_scl_shared", &stored), 0);
    const char* first = nullptr;
    ASSERT_EQ(stored.FindString("recent", &first, 0), 0);
    EXPECT_STREQ(first, "b");
}

TEST(RecentEntries, ChoosingAnEntryAndClearingTheList)
{
    Context panel(nullptr, "panel");
    auto* recent = new RecentItemsHandler("pr_recentgroups", &panel);
    for (const char* text : {"old", "mid", "new"})
        recent->AddItem(text);
    int chosen = -1;
    // Captures chosen by reference, so each row below changes what the menu returns without
    // installing a new function.
    recent->showMenu = [&](const std::vector<RecentItemsHandler::menu_line>&, PPoint, UIElementWindow*,
                           UIElement*) { return chosen; };
    struct row
    {
        int position;
        const char* result; // null: nothing
    };
    // With three entries the lines are 0 heading, 1 "new", 2 "mid", 3 "old", 4 separator and 5
    // clearing. Heading, separator and positions outside the list must all give null.
    for (const row& r :
         {row{1, "new"}, row{3, "old"}, row{0, nullptr}, row{4, nullptr}, row{-1, nullptr}, row{99, nullptr}})
    {
        chosen = r.position;
        const char* text = recent->Go(PPoint(0, 0), nullptr, nullptr);
        if (r.result == nullptr)
            EXPECT_EQ(text, nullptr) << r.position;
        else
            EXPECT_STREQ(text, r.result) << r.position;
    }
    chosen = 5; // "Clear recent entries"
    // Clearing also returns null, so a caller cannot tell it from no choice by the result alone.
    EXPECT_EQ(recent->Go(PPoint(0, 0), nullptr, nullptr), nullptr);
    EXPECT_EQ(Labels(*recent), (std::vector<std::string>{"!Recent entries:", "-", "Clear recent entries"}));
    // Without a menu to show, nothing is chosen.
    recent->showMenu = nullptr;
    // Gives the list an entry first, so the null result comes from the missing menu and not from
    // an empty list.
    recent->AddItem("x");
    EXPECT_EQ(recent->Go(PPoint(0, 0), nullptr, nullptr), nullptr);
}

TEST(RecentEntries, FieldsShareAListPerNameAndParent)
{
    Context panel(nullptr, "panel");
    Context other(nullptr, "other");
    // Declared after both contexts, so the fields are destroyed before the contexts that own their
    // handlers.
    UITextControl a(100, 0x1), b(100, 0x1), c(100, 0x1), d(100, 0x1);
    a.SetupRecentItems("re_recentgroups", &panel, nullptr);
    b.SetupRecentItems("re_recentgroups", &panel, nullptr);
    c.SetupRecentItems("re_recentgroups", &other, nullptr);
    d.SetupRecentItems("recent_phraseorders", &panel, nullptr);
    // Name and parent together select the handler: the same pair yields the very same object,
    // while a change in either one yields another.
    EXPECT_EQ(a.recentItems, b.recentItems);
    EXPECT_NE(a.recentItems, c.recentItems);
    EXPECT_NE(a.recentItems, d.recentItems);
    a.recentItems->AddItem("shared");
    b.recentItems->MenuLines();
    EXPECT_EQ(b.recentItems->Entries().size(), 1u);
    // This field uses the same name under another parent, so the entry added above must not appear
    // in its list.
    c.recentItems->MenuLines();
    EXPECT_TRUE(c.recentItems->Entries().empty());
}

} // namespace
