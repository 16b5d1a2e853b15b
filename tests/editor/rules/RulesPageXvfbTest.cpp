// The chord rules editor page in a real X window (Xvfb): a start chord added with a click, named with a
// double click, typed keys and Enter, as a user does it, ends up in the set's file on disk.
#include "editor/TESKEditor.h"
#include "editor/rules/ProgressionRulesEditorContext.h"
#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/XwdImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "theory/progression/ChordProgressionRuleFile.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIKitWindow.h"

#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace
{
using namespace xvfb;

// Used for both the window and its root element, so a position in the layout is the same position
// in the window.
constexpr int32_t kRulesXvfbWidth = 900;
constexpr int32_t kRulesXvfbHeight = 500;

// Only a file that unpacks gives text here. A plain or unreadable one gives an empty string, and
// so no start chords.
std::string RulesXvfbFileText(const std::string& path)
{
    PBuffer file;
    if (file.ReadFile(path.c_str()) != 0) return {};
    PBuffer raw;
    if (raw.Decompress(file) != 0) return {};
    return std::string(reinterpret_cast<const char*>(raw.Data()), static_cast<size_t>(raw.Capacity()));
}

// The start rules' chords of a written set, in file order.
std::string RulesXvfbStarts(const std::string& path)
{
    // Left unsorted on purpose of order: the chords are joined by single spaces as read, so "I IV"
    // also says that IV comes second.
    ChordProgressionRule set;
    rule_file::ReadRules(RulesXvfbFileText(path), set, nullptr);
    std::string starts;
    for (const cprule* rule : set.start_rules)
        starts += std::string(starts.empty() ? "" : " ") + rule->next;
    return starts;
}

// Runs the page in a window that the test itself pumps: events are handled and frames drawn only
// when the test's thread asks for it.
class RulesPageXvfb : public ::testing::Test
{
public:
    void SetUp() override
    {
        server.SetUp();
        // A skip or a failed ASSERT inside the server's SetUp returns only from that call, so it
        // has to be checked here before going on.
        if (server.IsSkipped() || HasFatalFailure()) return;
        if (!OnPath("xwd")) GTEST_SKIP() << "xwd is not installed";
        ASSERT_TRUE(folder.Ok());
        library = std::make_unique<ChordProgressionRuleDB>(folder.Path().c_str());
        auto* set = new ChordProgressionRule;
        set->name = "Xvfb Set";
        set->AddStartRule("I", 1.0f);
        set->AddTransitionRule("I", "V", 1.0f);
        set->AddEndRule("I", 1.0f);
        library->AddRuleSet(set);
        library->Save();
    }
    void TearDown() override
    {
        // The page is still null if the test ended before making it. It is let go before the
        // library whose set it shows.
        if (page != nullptr) page->Release();
        // The platform lets go of the display before the server goes.
        platform.reset();
        library.reset();
        server.TearDown();
    }

    // Pumps until the window's frame shows what changed.
    void Settle(UIKitWindow* window)
    {
        // Several rounds, because handling one event can lead to further events or to a change
        // that needs another frame.
        for (int i = 0; i < 5; ++i)
        {
            platform->PumpEvents(20);
            window->RunFrame();
        }
    }
    void Click(const std::string& id, PPoint at, int clicks)
    {
        // With --sync the command returns once the pointer has moved, so the click can't land at
        // the old place. The position counts from the window's corner and is cut to whole pixels.
        Capture({"xdotool", "mousemove", "--sync", "--window", id, std::to_string(static_cast<int>(at.x)),
                 std::to_string(static_cast<int>(at.y))});
        // A double click is one command with two presses 80 ms apart; two separate commands would
        // add the start-up time of a process between them.
        Capture({"xdotool", "click", "--repeat", std::to_string(clicks), "--delay", "80", "1"});
    }
    static PPoint Centre(UIElement* element)
    {
        // The frame is used as window coordinates, as Click expects. Edges at 10 and 30 give a
        // centre of 20.
        const PRect frame = element->GetFrame();
        return PPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    }

    // Lets another fixture be a plain member. GoogleTest leaves TestBody pure virtual, so it needs
    // a body here, and the using lines make SetUp and TearDown callable from outside.
    struct Server : XvfbFixture
    {
        void TestBody() override {}
        using XvfbFixture::SetUp;
        using XvfbFixture::TearDown;
    } server;
    // Declared ahead of the editor, so the theme is set before the editor is built and outlasts
    // it.
    ThemeScope theme{"Dark V5"};
    ScratchFolder folder;
    std::unique_ptr<ChordProgressionRuleDB> library;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    ProgressionRulesEditorContext* page = nullptr;
    // Empty until the test body fills it, since the display exists only after SetUp has run the
    // server's own.
    std::unique_ptr<SdlPlatform> platform;
};

TEST_F(RulesPageXvfb, AStartChordAddedAndNamedByHandIsWrittenToTheSetsFile)
{
    platform = std::make_unique<SdlPlatform>();
    ASSERT_TRUE(platform->IsAvailable());
    page = new ProgressionRulesEditorContext(&editor, editor.GetBusContext());
    UIElement* root = page->CreatePanel(nullptr);
    // The title given here is the name that xdotool searches for further down, so the two must
    // stay the same.
    auto* window = new UIKitWindow(platform.get(), PRect(10, 10, 10 + kRulesXvfbWidth, 10 + kRulesXvfbHeight),
                                   "Velquor Rules", "Velquor Rules");
    window->SetRootElement(root, nullptr, true, false);
    // The root gets its size and layout under the window's lock, before the window is opened.
    window->LockWindow();
    root->SetFrame(PRect(0, 0, kRulesXvfbWidth, kRulesXvfbHeight));
    root->RecalculateLayout(kRulesXvfbWidth, kRulesXvfbHeight);
    window->UnlockWindow();
    window->OpenWindow();
    PMessage pick(FourCC("rul2"));
    pick.AddString("rulename", "Xvfb Set");
    ruleseditor_message_handler(page, &pick);
    window->RecalculateLayout2(true);
    window->RedrawAll();
    window->RunFrame();
    std::string id;
    // The search prints nothing until the window is visible, so an empty answer means pump and ask
    // again. The anchors keep out longer titles that contain this one.
    ASSERT_TRUE(
        PumpUntil(*platform,
                  [&]
                  {
                      id = Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor Rules$"});
                      return !id.empty();
                  }))
        << "the window never became visible";
    // The search prints one id per line. Only the first is kept, which also drops the line end
    // that would spoil later commands.
    id = id.substr(0, id.find('\n'));
    Settle(window);
    ASSERT_NE(page->ShownSet(), nullptr);

    // The start row's add button: its last child.
    UIElement* startRow = page->RulesView()->ChildAt(0);
    UIElement* add = startRow->ChildAt(startRow->CountChildren() - 1);
    Click(id, Centre(add), 1);
    // Two start chords: the "I" from SetUp and the new one.
    ASSERT_TRUE(PumpUntil(*platform, [&] { return page->ShownSet()->start_rules.CountItems() == 2; }))
        << "the click added no start chord";
    // The added chord changes the row, so the layout is redone before any frame is used as a place
    // to click.
    window->RecalculateLayout2(true);
    Settle(window);

    // The new "?" chord: a double click opens the name editor; its field takes the typed name and Enter.
    startRow = page->RulesView()->ChildAt(0);
    // Each chord's button is the first child of an entry in the row. Entries whose first child is
    // no button are passed over, and the loop stops at the first match.
    UIButton* unnamed = nullptr;
    for (int i = 0; i < startRow->CountChildren() && unnamed == nullptr; ++i)
        if (auto* button = dynamic_cast<UIButton*>(startRow->ChildAt(i)->ChildAt(0));
            button != nullptr && button->Label().View() == "?")
            unnamed = button;
    ASSERT_NE(unnamed, nullptr);
    Click(id, Centre(unnamed), 2);
    // Layers are searched from the last to the first on every round, until one holds the field.
    UIElement* field = nullptr;
    ASSERT_TRUE(PumpUntil(*platform,
                          [&]
                          {
                              for (int i = window->CountLayers() - 1; i >= 0 && field == nullptr; --i)
                                  if (UIElement* layer = window->LayerAt(i)->element)
                                      field = layer->FindChild("chdname");
                              return field != nullptr;
                          }))
        << "the double click opened no name editor";
    // The field opens its editor as it is first drawn.
    window->RecalculateLayout2(true);
    Settle(window);
    // Frames are run inside the wait, because the field starts editing only as it is drawn;
    // pumping events alone might never get there.
    ASSERT_TRUE(PumpUntil(*platform,
                          [&]
                          {
                              window->RunFrame();
                              return window->EditState() == 1;
                          }))
        << "the name field did not start editing";
    // Without a window manager the keyboard follows the pointer.
    const PPoint over = Centre(field);
    Capture({"xdotool", "mousemove", "--sync", "--window", id, std::to_string(static_cast<int>(over.x)),
             std::to_string(static_cast<int>(over.y))});
    // The field starts with the "?" the chord had.
    Capture({"xdotool", "key", "--delay", "30", "End", "BackSpace"});
    Capture({"xdotool", "type", "--delay", "30", "IV"});
    // Checked before Enter is sent, so that lost keystrokes show up as such and not as a failed
    // rename.
    ASSERT_TRUE(PumpUntil(*platform, [&] { return window->GetEditedText() == "IV"; }))
        << "typed text never arrived: \"" << window->GetEditedText().String() << "\"";
    Capture({"xdotool", "key", "Return"});
    // The count must stay at two and the name must be in second place: the rename changes the
    // added rule and neither adds another nor moves it.
    EXPECT_TRUE(PumpUntil(*platform,
                          [&]
                          {
                              window->RunFrame();
                              const auto& starts = page->ShownSet()->start_rules;
                              return starts.CountItems() == 2 && std::string(starts.ItemAt(1)->next) == "IV";
                          }))
        << "the typed name did not reach the rule";
    window->RecalculateLayout2(true);
    Settle(window);

    // Taken while the window is still open. The test asks only that an image can be read from it,
    // not what it shows.
    std::optional<XwdImage> photo = ReadXwd(Capture({"xwd", "-silent", "-id", id}));
    ASSERT_TRUE(photo.has_value()) << "xwd gave no image of the window";
    // The shot stays beside the build's working folder for a look.
    std::ofstream("rules_page_xvfb.xwd", std::ios::binary) << Capture({"xwd", "-silent", "-id", id});

    // The library is saved by hand here, so the file can be read straight after, without polling.
    library->Save();
    EXPECT_EQ(RulesXvfbStarts(library->RuleSetFilePath("Xvfb Set").String()), "I IV");
    // The window quits before TearDown releases the page and then the platform the window was
    // built on.
    window->Quit();
}
} // namespace
