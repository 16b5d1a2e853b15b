// The Idea Tool in a real X window (Xvfb, driven by xdotool): the mode is chosen from the mode button's menu,
// a track's phrase count is picked from its "Use:" menu (a menu window of its own), and the Generate button
// builds the composition from it. The window's picture after the generation is kept.
#include "SongViewFixture.h"

#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "model/phrase/PhraseInstance.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/XwdImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/window/UIKitWindow.h"

#include "platform/kit/KitMenu.h"
#include "ui/toolkit/UIMenuLayout.h"
#include "ui/toolkit/UIPopUp.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace
{
using namespace xvfb;

constexpr int32_t kIdeaWindowWidth = 1180;
constexpr int32_t kIdeaWindowHeight = 700;

// Joins two fixtures: the song view one as base class and the X server one as a member. The server
// starts first and stops last, because the test body opens a real window on its display.
class SongViewIdeaToolXvfb : public SongViewTest
{
public:
    void SetUp() override
    {
        server.SetUp();
        // A skip or fatal failure inside the nested SetUp leaves only that function, so it has to
        // be asked for here before anything else is built.
        if (server.IsSkipped() || HasFatalFailure()) return;
        if (!OnPath("xwd") || !OnPath("xdotool")) GTEST_SKIP() << "xwd or xdotool is not installed";
        SongViewTest::SetUp();
        root = ContextRef::Adopt(new Context(nullptr, "app"));
    }
    void TearDown() override
    {
        // googletest runs TearDown after a skipped SetUp too; root is then still empty and this
        // assignment changes nothing.
        root = ContextRef();
        SongViewTest::TearDown();
        server.TearDown();
    }

    struct Server : XvfbFixture
    {
        // A googletest fixture is abstract until it has a TestBody, so the empty one lets the
        // server be a plain member. The using lines below make its SetUp and TearDown callable
        // from the outer class.
        void TestBody() override {}
        using XvfbFixture::SetUp;
        using XvfbFixture::TearDown;
    } server;
    ThemeScope theme{"Dark V5"};
    ContextRef root;
};

// Rounded down because clickAt passes whole pixels to xdotool: a frame from 10 to 25 has its
// middle at 17.5 and gives 17.
PPoint IdeaCentre(const PRect& frame)
{
    return PPoint{std::floor((frame.left + frame.right) / 2), std::floor((frame.top + frame.bottom) / 2)};
}

TEST_F(SongViewIdeaToolXvfb, TheModeAPhraseCountAndGenerateAreClickedAndTheCountIsWhatGenerateUses)
{
    // Three candidates: with three phrases the first preset is "ABCA", with the default two only A and B.
    for (const char* name : {"A", "B", "C"})
    {
        auto* phrase = new PhraseInstance();
        phrase->definition.name.SetTo(name);
        phrase->definition.length = 256;
        phrase->length = 256;
        instrument->ideaPhrases.AddItem(phrase);
    }
    instrument->ideaRandomPhrases = 0;
    instrument->ideaVariationCount = 0;
    instrument->ideaRhythmCount = 0;
    song.generatorSettings.masterTrackGeneration = 0;

    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    auto* context = new SongEditorContext(&editor, root.Get(), &host);
    context->SetSong(&song);
    UIElement* page = context->CreatePanel();
    auto* window = new UIKitWindow(&platform, PRect(10, 10, 10 + kIdeaWindowWidth, 10 + kIdeaWindowHeight),
                                   "Velquor Ideas", "Velquor Ideas");
    window->SetRootElement(page, nullptr, true, false);
    // The page gets its frame and layout under the window's lock, before the window opens.
    window->LockWindow();
    page->SetFrame(PRect(0, 0, kIdeaWindowWidth, kIdeaWindowHeight));
    page->RecalculateLayout(kIdeaWindowWidth, kIdeaWindowHeight);
    window->UnlockWindow();
    SongView* view = context->GetSongView();
    ASSERT_NE(view, nullptr);
    window->OpenWindow();
    window->RedrawAll();
    window->RunFrame();
    std::string id;
    // The search is repeated while events are pumped, since the window may need several rounds
    // before xdotool can see it. An empty answer means not found yet.
    ASSERT_TRUE(
        PumpUntil(platform,
                  [&]
                  {
                      id = Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor Ideas$"});
                      return !id.empty();
                  }))
        << "the window never became visible";
    // xdotool prints one id per line and the first is kept. Without a newline, find gives npos and
    // substr keeps the whole text.
    id = id.substr(0, id.find('\n'));
    window->RedrawAll();
    window->RunFrame();
    platform.PumpEvents(100);
    // Coordinates are relative to the window with this id. --sync waits until the pointer has
    // moved, so the click that follows lands on the new position.
    auto clickAt = [&](PPoint at)
    {
        Capture({"xdotool", "mousemove", "--sync", "--window", id, std::to_string(static_cast<int>(at.x)),
                 std::to_string(static_cast<int>(at.y))});
        Capture({"xdotool", "click", "1"});
    };

    // 1. The Idea Tool from the mode button's menu.
    ASSERT_NE(context->ModeButton(), nullptr);
    // The count before the click is the baseline: one layer more means the menu is open, and the
    // same number again means it has closed.
    const int32_t layers = window->CountLayers();
    clickAt(IdeaCentre(context->ModeButton()->GetFrame()));
    ASSERT_TRUE(PumpUntil(platform, [&] { return window->CountLayers() > layers; }))
        << "the mode button opened no menu";
    // Stays negative if the menu or its entry is missing. The check comes after UnlockWindow,
    // because a failing ASSERT returns at once and would leave the window locked.
    PPoint entryAt(-1, -1);
    window->LockWindow();
    if (UIElement* menu = window->LayerAt(window->CountLayers() - 1)->element)
        if (UIElement* entry = menu->FindChild("['bulb'] Idea tool")) entryAt = IdeaCentre(entry->GetFrame());
    window->UnlockWindow();
    ASSERT_GE(entryAt.x, 0) << "the mode menu has no Idea tool entry";
    platform.PumpEvents(600); // never a double click
    clickAt(entryAt);
    ASSERT_TRUE(PumpUntil(platform, [&] { return view->editing_mode.load() == 4; }))
        << "the entry did not switch to the Idea Tool";
    EXPECT_TRUE(PumpUntil(platform, [&] { return window->CountLayers() == layers; }))
        << "the mode menu stays open";
    window->RedrawAll();
    platform.PumpEvents(200);

    // The piano's "Use:" field and the Generate button, where the window shows them.
    PRect useFrame, generateFrame;
    // Pointers and frames are gathered under the lock and null results are carried along; the
    // ASSERTs follow once the window is unlocked.
    window->LockWindow();
    UIElement* panel = nullptr;
    for (const segmentinfo& band : view->segments)
        if (band.kind == segment_kind::SEG_TRACK && band.track == instrument) panel = band.idea_panel;
    // The cast gives null both when no element matches and when the match has another type. The
    // name is tested for null first, as a std::string cannot be built from a null pointer.
    auto* use = panel != nullptr
                    ? dynamic_cast<UIUniversalController*>(panel->FindIf(
                          [](UIElement* e)
                          { return e->GetName() != nullptr && std::string(e->GetName()) == "phrasesuse"; }))
                    : nullptr;
    UIPopUp* counts = nullptr;
    if (use != nullptr && use->MenuField() != nullptr)
    {
        useFrame = use->MenuField()->GetFrame();
        counts = use->MenuField()->GetPopUp();
    }
    UIElement* generate =
        view->idea_tool_bar != nullptr
            ? view->idea_tool_bar->FindIf(
                  [](UIElement* e)
                  { return e->GetName() != nullptr && std::string(e->GetName()) == "Generate"; })
            : nullptr;
    // The frame is copied now but clicked only after the count has been picked, so the button must
    // not move in between.
    if (generate != nullptr) generateFrame = generate->GetFrame();
    window->UnlockWindow();
    ASSERT_NE(use, nullptr) << "the piano has no Idea Tool panel";
    ASSERT_NE(counts, nullptr) << "the Use: field has no menu";
    ASSERT_NE(generate, nullptr) << "the Idea Tool bar has no Generate button";
    ASSERT_LT(useFrame.bottom, kIdeaWindowHeight) << "the Use: field lies outside the window";

    // 2. The phrase count from the field's menu: the menu runs on this thread while the user points at "3".
    platform.PumpEvents(600);
    // Where the menu's window shows the row "3": measured here, before the user's thread starts.
    PPoint threeAt(-1, -1);
    window->LockWindow();
    if (!counts->IsBuilt())
    {
        counts->BuildNative();
        counts->SetBuilt(true);
    }
    const std::vector<kit_menu_entry> entries = kit_menus::Entries(counts->NativeMenu());
    // Rows and entries are paired by index, and the loop stops at the shorter list. The row's
    // middle is later used as a position inside the menu's own window: a row from 44 to 66 is
    // clicked at y 55.
    const menu_layout layout = UIMenuLayout::Measure(entries);
    for (size_t i = 0; i < entries.size() && i < layout.rows.size(); ++i)
        if (entries[i].text == "3")
            threeAt = PPoint{std::floor((layout.rows[i].left + layout.rows[i].right) / 2),
                             std::floor((layout.rows[i].top + layout.rows[i].bottom) / 2)};
    window->UnlockWindow();
    ASSERT_GE(threeAt.x, 0) << "the Use: menu has no row \"3\"";
    std::atomic<bool> menuShown{false};
    // The thread uses this function's locals by reference and must be joined before they go. No
    // ASSERT may stand between here and the join: its early return would destroy a joinable
    // thread, which ends the process.
    std::thread user(
        [&]
        {
            // Near the field's left end: the field draws its own width from there, its frame may be wider.
            clickAt(PPoint{useFrame.left + 12, std::floor((useFrame.top + useFrame.bottom) / 2)});
            std::string menu;
            // Up to 250 searches with 20 ms pauses, so at least 5 seconds pass before giving up.
            // menuShown then stays false, which tells a menu that never opened from a pick that
            // missed.
            for (int i = 0; i < 250 && menu.empty(); ++i)
            {
                menu = Capture({"xdotool", "search", "--onlyvisible", "--name", "^menu$"});
                if (menu.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (menu.empty()) return;
            menuShown = true;
            menu = menu.substr(0, menu.find('\n'));
            const std::string x = std::to_string(static_cast<int>(threeAt.x));
            const auto y = static_cast<int>(threeAt.y);
            // Two moves make sure the pointer really travels inside the menu, even if it already
            // rests on the target: for y 55 it goes to 53, then 55.
            Capture({"xdotool", "mousemove", "--sync", "--window", menu, x, std::to_string(y - 2)});
            Capture({"xdotool", "mousemove", "--sync", "--window", menu, x, std::to_string(y)});
            Capture({"xdotool", "click", "1"});
        });
    const bool counted = PumpUntil(platform, [&] { return instrument->ideaPhraseCount == 3; });
    if (!counted && !menuShown) Capture({"xdotool", "key", "Escape"});
    user.join();
    EXPECT_TRUE(menuShown.load()) << "the Use: field opened no menu window";
    ASSERT_TRUE(counted) << "the pick did not set the phrase count: " << instrument->ideaPhraseCount;
    window->RedrawAll();
    platform.PumpEvents(600); // never a double click

    // 3. Generate.
    clickAt(IdeaCentre(generateFrame));
    ASSERT_TRUE(PumpUntil(platform, [&] { return context->ideas_generated > 0; })) << "Generate did not run";
    // The names are joined in list order, so a repeated pattern such as "ABCAABCA" passes as well,
    // while "ABAB" fails.
    std::string letters;
    window->LockWindow();
    for (PhraseInstance* p : instrument->phrases)
        letters += p->definition.name.String();
    window->UnlockWindow();
    EXPECT_NE(letters.find("ABCA"), std::string::npos) << letters;

    window->RedrawAll();
    platform.PumpEvents(200);
    const std::filesystem::path folder = std::filesystem::path(VQ_TEST_ARTIFACTS_DIR) / "songview-ideatool";
    std::filesystem::create_directories(folder);
    // Taken before Quit, while the id still names a live window. Binary mode keeps the dump's
    // bytes unchanged.
    std::ofstream(folder / "generated.xwd", std::ios::binary) << Capture({"xwd", "-silent", "-id", id});

    window->Quit(); // deletes the page
}
} // namespace
