#include "ui/window/UIMenuTracker.h"

#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitEvent.h"
#include "platform/kit/SdlPlatform.h"
#include "tests/support/KitPlatformKinds.h"
#include "tests/ui/window/DualPlatformWindow.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include <SDL2/SDL.h>

namespace
{
std::string Text(const PString& text)
{
    return std::string(text.View());
}

// A 300 x 200 window on the headless platform at the screen's top-left, so that window and screen points
// are the same; the tests queue input as if the user gave it while the menu is open.
struct MenuTracking : ::testing::Test
{
    std::unique_ptr<HeadlessPlatform> platform = std::make_unique<HeadlessPlatform>();
    UIKitWindow* window = nullptr;
    UIElement* root = nullptr;

    void SetUp() override
    {
        window = new UIKitWindow(platform.get(), PRect(0, 0, 300, 200), "menus", "Menus");
        root = new dual_platform::Fill(0xFF000000, 300, 200);
        window->SetRootElement(root, nullptr, true, false);
    }
    void TearDown() override
    {
        if (window != nullptr) window->Quit();
    }

    kit_window Native() { return window->GetNativeWindow(); }
    void Key(int32_t key)
    {
        kit_event event;
        event.type = KitEventType::KeyDown;
        event.window = Native();
        event.key = key;
        platform->Post(event);
    }
    void Pointer(KitEventType type, PPoint where)
    {
        kit_event event;
        event.type = type;
        event.window = Native();
        event.where = where;
        event.button = 1;
        event.clicks = 1;
        platform->Post(event);
    }
    void Click(PPoint where)
    {
        Pointer(KitEventType::MouseMoved, PPoint(where.x, where.y - 1));
        Pointer(KitEventType::MouseMoved, where);
        Pointer(KitEventType::MouseDown, where);
        Pointer(KitEventType::MouseUp, where);
    }
    // The centre of an item's row in a menu opened at the origin given.
    static PPoint RowCentre(UIPopUp& popUp, int index, PPoint origin)
    {
        const menu_layout layout = UIMenuLayout::Measure(kit_menus::Entries(popUp.NativeMenu()));
        const PRect row = layout.rows[static_cast<size_t>(index)];
        return PPoint(origin.x + (row.left + row.right) / 2, origin.y + (row.top + row.bottom) / 2);
    }
};

TEST_F(MenuTracking, KeysMovePastSeparatorsAndCaptionsAndChoose)
{
    UIPopUp popUp;
    popUp.AddItems("a|-|-b|c");
    Key(key_code::kDown);
    Key(key_code::kDown);
    Key(key_code::kReturn);
    EXPECT_EQ(popUp.Go(PPoint(20, 30), window, nullptr), popUp.ItemAt(3));

    Key(key_code::kUp); // from nothing, up starts at the bottom
    Key(key_code::kUp);
    Key(key_code::kReturn);
    EXPECT_EQ(popUp.Go(PPoint(20, 30), window, nullptr), popUp.ItemAt(0));

    Key(key_code::kEscape);
    EXPECT_EQ(popUp.Go(PPoint(20, 30), window, nullptr), nullptr);
    EXPECT_EQ(platform->CountPostedEvents(), 0);
}

TEST_F(MenuTracking, AClickChoosesTheRowUnderThePointer)
{
    UIPopUp popUp;
    popUp.AddItems("a|-|-b|c");
    popUp.BuildNative();
    popUp.SetBuilt(true);
    const PPoint origin(20, 30);
    Click(RowCentre(popUp, 3, origin));
    Pointer(KitEventType::MouseMoved, PPoint(5, 5)); // after the choice: the window's again
    EXPECT_EQ(popUp.Go(origin, window, nullptr), popUp.ItemAt(3));
    EXPECT_EQ(platform->CountPostedEvents(), 1);
    platform->DeliverPostedEvents();

    // A disabled caption and a separator take no click; a press outside dismisses.
    Click(RowCentre(popUp, 2, origin));
    Click(RowCentre(popUp, 1, origin));
    Pointer(KitEventType::MouseDown, PPoint(290, 190));
    Pointer(KitEventType::MouseUp, PPoint(290, 190));
    EXPECT_EQ(popUp.Go(origin, window, nullptr), nullptr);
    EXPECT_EQ(platform->CountPostedEvents(), 1); // the release outside stays for the window
    platform->DeliverPostedEvents();
}

TEST_F(MenuTracking, TheReleaseOfThePressThatOpenedTheMenuChoosesNothing)
{
    UIPopUp popUp;
    popUp.AddItems("a|b");
    popUp.BuildNative();
    popUp.SetBuilt(true);
    const PPoint origin(20, 30);
    const PPoint onB = RowCentre(popUp, 1, origin);
    Pointer(KitEventType::MouseUp, onB);
    Key(key_code::kEscape);
    EXPECT_EQ(popUp.Go(origin, window, nullptr), nullptr);
}

TEST_F(MenuTracking, SubMenusOfSubMenusByKeysAndByPointer)
{
    auto* deeper = new UIPopUp();
    deeper->AddItems("z1|z2");
    auto* more = new UIPopUp();
    more->AddItems("y");
    more->AddSubMenu("deeper", deeper);
    UIPopUp popUp;
    popUp.AddItems("x");
    popUp.AddSubMenu("more", more);

    Key(key_code::kDown);
    Key(key_code::kDown);
    Key(key_code::kRight); // opens "more" with "y" highlighted
    Key(key_code::kDown);
    Key(key_code::kReturn); // Enter on a sub-menu opens it too
    Key(key_code::kDown);
    Key(key_code::kReturn);
    EXPECT_EQ(popUp.Go(PPoint(10, 10), window, nullptr), deeper->ItemAt(1));

    // Escape and left close one level at a time; Escape at the top dismisses.
    Key(key_code::kDown);
    Key(key_code::kDown);
    Key(key_code::kRight);
    Key(key_code::kLeft);
    Key(key_code::kRight);
    Key(key_code::kEscape);
    Key(key_code::kUp);
    Key(key_code::kReturn);
    EXPECT_EQ(popUp.Go(PPoint(10, 10), window, nullptr), popUp.ItemAt(0));

    // Hovering a sub-menu's row opens it beside the row; its items are then under the pointer.
    const PPoint origin(10, 10);
    const PPoint onMore = RowCentre(popUp, 1, origin);
    const menu_layout top = UIMenuLayout::Measure(kit_menus::Entries(popUp.NativeMenu()));
    const PPoint subOrigin(origin.x + top.width,
                           onMore.y - (top.rows[1].bottom - top.rows[1].top) / 2 - UIMenuLayout::kBorder);
    Pointer(KitEventType::MouseMoved, PPoint(onMore.x, onMore.y - 1));
    Pointer(KitEventType::MouseMoved, onMore);
    Click(RowCentre(*more, 0, subOrigin));
    EXPECT_EQ(popUp.Go(origin, window, nullptr), more->ItemAt(0));
}

TEST_F(MenuTracking, AMenuTallerThanTheScreenScrollsByWheelAndKeys)
{
    platform->SetMaximumWindowSize(PPoint(800, 200));
    UIPopUp popUp;
    for (int i = 0; i < 30; ++i)
        popUp.AddItems(("item " + std::to_string(i)).c_str());
    popUp.BuildNative();
    popUp.SetBuilt(true);
    const menu_layout layout = UIMenuLayout::Measure(kit_menus::Entries(popUp.NativeMenu()));
    ASSERT_GT(layout.height, 200);

    // Up from nothing goes to the last item, which scrolls into view.
    Key(key_code::kUp);
    Key(key_code::kReturn);
    EXPECT_EQ(popUp.Go(PPoint(0, 0), window, nullptr), popUp.ItemAt(29));

    // One wheel step down moves the rows up by 60: a click on the first row's place takes a later one.
    const PPoint place = RowCentre(popUp, 0, PPoint(0, 0));
    kit_event wheel;
    wheel.type = KitEventType::MouseWheel;
    wheel.window = Native();
    wheel.where = place;
    wheel.dy = -1;
    platform->Post(wheel);
    Click(place);
    const int32_t expected = UIMenuLayout::RowAt(layout, PPoint(place.x, place.y + 60));
    ASSERT_GT(expected, 0);
    EXPECT_EQ(popUp.Go(PPoint(0, 0), window, nullptr), popUp.ItemAt(expected));
}

TEST_F(MenuTracking, ItemsWithCallbacksAreHandledInsideGo)
{
    UIPopUp popUp;
    int called = 0;
    popUp.AddItem(new UIMenuItem(
        "run", [&](UIMenuItem*) { ++called; }, false));
    Key(key_code::kDown);
    Key(key_code::kReturn);
    EXPECT_EQ(popUp.Go(PPoint(0, 0), window, nullptr), nullptr);
    EXPECT_EQ(called, 1);
}

TEST_F(MenuTracking, AMenuFieldInAWindowMarksAndShowsTheChoice)
{
    auto* popUp = new UIPopUp();
    popUp->AddItems("Small|Medium|Large (slow)");
    popUp->ItemAt(0)->SetMarked(true);
    auto* field = new UIMenuField("", "", 0, popUp, 0x13, nullptr);
    root->AddChild(field, -1);
    field->CalculateLimits();
    field->SetFrame(PRect(10, 10, 200, 32));
    const PRect area = UIMenuField::PressArea(field);
    Key(key_code::kDown);
    Key(key_code::kDown);
    Key(key_code::kDown);
    Key(key_code::kReturn);
    kit_event press;
    press.type = KitEventType::MouseDown;
    press.window = Native();
    press.where = PPoint(area.left + 3, area.top + 3);
    press.button = 1;
    press.clicks = 1;
    platform->Inject(press);
    EXPECT_TRUE(popUp->ItemAt(2)->IsMarked());
    EXPECT_FALSE(popUp->ItemAt(0)->IsMarked());
    EXPECT_EQ(Text(field->Label()), "Large ");
    EXPECT_FALSE(window->fPopUpOpen.load());
}

TEST_F(MenuTracking, GoOffTheMainThreadHandsTheMenuToItAndWaits)
{
    UIPopUp popUp;
    popUp.AddItems("a|b");
    std::atomic<UIMenuItem*> chosen{nullptr};
    std::thread caller(
        [&]
        {
            chosen = popUp.Go(PPoint(5, 5), window, nullptr);
            platform->Quit();
        });
    // The user types once the menu's window is there (the next window the platform makes).
    const kit_window menuWindow = Native() + 1;
    std::thread user(
        [&]
        {
            while (!platform->HasWindow(menuWindow))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Key(key_code::kDown);
            Key(key_code::kDown);
            Key(key_code::kReturn);
        });
    platform->Run(); // the main thread's loop runs the menu for the caller
    caller.join();
    user.join();
    EXPECT_EQ(chosen.load(), popUp.ItemAt(1));
}

// While the menu is open it holds the pointer grab, so that a press anywhere on the desktop reaches it: a
// press outside our windows arrives at the grabbing window at a point outside it and closes the menu. The
// grab goes however the menu ends.
TEST_F(MenuTracking, AnOpenMenuGrabsThePointerAndAPressOutsideOurWindowsClosesIt)
{
    UIPopUp popUp;
    popUp.AddItems("a|b");
    popUp.BuildNative();
    popUp.SetBuilt(true);
    const PPoint origin(20, 30);
    // Runs inside the menu's loop: what holds the grab then, and what the user does next.
    auto whileOpen = [this](std::function<void()> then)
    {
        auto seen = std::make_shared<std::atomic<kit_window>>(0);
        std::thread(
            [this, seen, then = std::move(then)]
            {
                platform->RunOnMainThread(
                    [this, seen, then]
                    {
                        *seen = platform->PointerGrabWindow();
                        then();
                    });
            })
            .join();
        return seen;
    };
    struct Row
    {
        const char* how;
        std::function<void()> end;
        bool chooses;
    };
    const Row rows[] = {
        {"a press on another program's window",
         [this]
         {
             Pointer(KitEventType::MouseDown, PPoint(-40, 420));
             Pointer(KitEventType::MouseUp, PPoint(-40, 420));
         },
         false},
        {"Escape", [this] { Key(key_code::kEscape); }, false},
        {"a choice", [this, &popUp, origin] { Click(RowCentre(popUp, 1, origin)); }, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.how);
        const int32_t grabsBefore = platform->CountPointerGrabs();
        auto seen = whileOpen(row.end);
        UIMenuItem* chosen = popUp.Go(origin, window, nullptr);
        EXPECT_EQ(chosen, row.chooses ? popUp.ItemAt(1) : nullptr);
        EXPECT_EQ(seen->load(), Native());
        EXPECT_EQ(platform->CountPointerGrabs(), grabsBefore + 1);
        EXPECT_EQ(platform->PointerGrabWindow(), 0u);
        platform->DeliverPostedEvents();
    }

    // The owner window going while its menu is open ends the grab with the menu.
    auto seen = whileOpen([this] { window->DeleteWindow(); });
    EXPECT_EQ(popUp.Go(origin, window, nullptr), nullptr);
    EXPECT_NE(seen->load(), 0u);
    EXPECT_EQ(platform->PointerGrabWindow(), 0u);
}

TEST_F(MenuTracking, TheApplicationLoopQuittingWithAMenuOpenReleasesTheGrab)
{
    UIPopUp popUp;
    popUp.AddItems("a|b");
    std::atomic<kit_window> seen{0};
    std::thread(
        [&]
        {
            platform->RunOnMainThread(
                [&]
                {
                    seen = platform->PointerGrabWindow();
                    platform->Quit();
                });
        })
        .join();
    EXPECT_EQ(popUp.Go(PPoint(20, 30), window, nullptr), nullptr);
    EXPECT_EQ(seen.load(), Native());
    EXPECT_EQ(platform->PointerGrabWindow(), 0u);
}

TEST_F(MenuTracking, AQueuedMenuIsDismissedWhenTheWindowQuitsBeforeItRuns)
{
    UIPopUp popUp;
    popUp.AddItems("a|b");
    std::atomic<bool> returned{false};
    std::atomic<UIMenuItem*> chosen{popUp.ItemAt(0)};
    std::thread caller(
        [&]
        {
            chosen = popUp.Go(PPoint(5, 5), window, nullptr);
            returned = true;
        });
    // Wait until the caller has handed its menu over, without running it.
    for (int i = 0; i < 40 && !returned; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(returned.load());
    window->Quit();
    window = nullptr;
    caller.join();
    EXPECT_EQ(chosen.load(), nullptr);
    platform->RunMainThreadJobs(); // the late job finds no window and shows nothing
}
// The same menu on SDL's dummy video driver: its pop-up window is a real SDL window, and the input comes
// through SDL's own queue.
TEST(MenuTrackingOnSdl, KeysAndAClickReachTheMenuThroughSdl)
{
    std::unique_ptr<SdlPlatform> platform = SdlKind::Make();
    if (!platform->IsAvailable()) GTEST_SKIP() << "SDL's dummy video driver did not start";
    auto* window = new UIKitWindow(platform.get(), PRect(0, 0, 300, 200), "menus", "Menus");
    const kit_window native = window->GetNativeWindow();
    auto pushKey = [&](SDL_Keycode key)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = SDL_KEYDOWN;
        event.key.windowID = platform->NativeWindowId(native);
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = key;
        SDL_PushEvent(&event);
    };
    UIPopUp popUp;
    popUp.AddItems("a|-|-b|c");
    pushKey(SDLK_DOWN);
    pushKey(SDLK_DOWN);
    pushKey(SDLK_RETURN);
    EXPECT_EQ(popUp.Go(PPoint(20, 30), window, nullptr), popUp.ItemAt(3));

    const menu_layout layout = UIMenuLayout::Measure(kit_menus::Entries(popUp.NativeMenu()));
    const PRect row = layout.rows[0];
    const PPoint onA(20 + (row.left + row.right) / 2, 30 + (row.top + row.bottom) / 2);
    const std::pair<KitEventType, PPoint> steps[] = {{KitEventType::MouseMoved, PPoint(onA.x, onA.y - 1)},
                                                     {KitEventType::MouseMoved, onA},
                                                     {KitEventType::MouseDown, onA},
                                                     {KitEventType::MouseUp, onA}};
    for (const auto& [type, where] : steps)
    {
        kit_event event;
        event.type = type;
        event.window = native;
        event.where = where;
        event.button = 1;
        event.clicks = 1;
        SdlKind::Post(*platform, event);
    }
    EXPECT_EQ(popUp.Go(PPoint(20, 30), window, nullptr), popUp.ItemAt(0));
    window->Quit();
}
} // namespace
