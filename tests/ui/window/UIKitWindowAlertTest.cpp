// An alert shown in a modal layer of its window: asked for from another thread, answered by OK, Return or
// Escape, holding every other key while it is up, and answered however its layer goes.
#include "tests/ui/toolkit/ThemedCanvas.h"

#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitEvent.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{

struct AlertLayer : ::testing::Test
{
    ThemeScope theme{"Dark V5"};
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    std::atomic<int> answers{0};

    void SetUp() override
    {
        window = new UIKitWindow(&platform, PRect(0, 0, 600, 300), "alerts", "Alerts");
        window->SetRootElement(new UIElement(0, "root", 0, 0), nullptr, true, false);
    }
    void TearDown() override
    {
        if (window != nullptr) window->Quit();
    }
    void Settle()
    {
        platform.RunMainThreadJobs();
        platform.RunFrames();
        platform.RunMainThreadJobs();
    }
    // Asks from a thread of its own, as the application's looper does; true when the window took it.
    bool AskFromAnotherThread(const char* title, const char* text)
    {
        bool taken = false;
        std::thread asker([&] { taken = window->ShowAlert(title, text, [this] { ++answers; }); });
        asker.join();
        Settle();
        return taken;
    }
    UIElement* AlertContent()
    {
        const std::vector<layer_id> open = window->OpenAlertLayers();
        if (open.empty()) return nullptr;
        UIElement* layer = window->GetLayerElement(open.back(), nullptr, nullptr);
        return layer != nullptr
                   ? layer->FindIf([](UIElement* e)
                                   { return std::string(e->GetName() ? e->GetName() : "") == "alert"; })
                   : nullptr;
    }
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        if (UIElement* content = AlertContent())
            for (int32_t i = 0; i < content->CountChildren(); ++i)
                if (auto* line = dynamic_cast<UIString*>(content->ChildAt(i)))
                    lines.push_back(line->GetText().String());
        return lines;
    }
    void ClickOK()
    {
        const std::vector<layer_id> open = window->OpenAlertLayers();
        ASSERT_FALSE(open.empty());
        UIElement* layer = window->GetLayerElement(open.back(), nullptr, nullptr);
        auto* ok = dynamic_cast<UIButton*>(layer->FindIf(
            [](UIElement* e)
            {
                auto* button = dynamic_cast<UIButton*>(e);
                return button != nullptr && button->Label() == "OK";
            }));
        ASSERT_NE(ok, nullptr);
        const PRect frame = ok->GetFrame();
        for (const bool down : {true, false})
        {
            kit_event event;
            event.type = down ? KitEventType::MouseDown : KitEventType::MouseUp;
            event.window = window->GetNativeWindow();
            event.where = PPoint(std::floor((frame.left + frame.right) / 2),
                                 std::floor((frame.top + frame.bottom) / 2));
            event.button = 1;
            event.clicks = 1;
            platform.Inject(event);
        }
        Settle();
    }
};

TEST_F(AlertLayer, OKReturnAndEscapeAnswerAndEveryOtherKeyWaits)
{
    enum class answer
    {
        ok,
        enter,
        escape,
    };
    for (const answer way : {answer::ok, answer::enter, answer::escape})
    {
        answers = 0;
        ASSERT_TRUE(AskFromAnotherThread("MME Error", "Failed to initialize audio device 'default'"));
        ASSERT_EQ(window->OpenAlertLayers().size(), 1u);
        EXPECT_EQ(Lines(), std::vector<std::string>{"Failed to initialize audio device 'default'"});
        // Keys meant for the window under it (Space plays, a letter types) are the alert's while it is up.
        for (const int32_t key : {int32_t(key_code::kSpace), int32_t('A')})
            window->OnKeyDown(key, 0, false);
        window->OnKeyDown(key_code::kReturn, key_modifier::kShift, true);
        Settle();
        EXPECT_EQ(answers.load(), 0);
        ASSERT_EQ(window->OpenAlertLayers().size(), 1u);

        if (way == answer::ok)
            ClickOK();
        else
            window->OnKeyDown(way == answer::enter ? key_code::kReturn : key_code::kEscape, 0, false);
        Settle();
        EXPECT_EQ(answers.load(), 1) << static_cast<int>(way);
        EXPECT_TRUE(window->OpenAlertLayers().empty());
    }
}

TEST_F(AlertLayer, LinesOfTheTextShowOneByOneWithoutTheTrailingBreak)
{
    ASSERT_TRUE(AskFromAnotherThread("WASAPI Error", "First line.\nSecond line.\n"));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"First line.", "Second line."}));
    window->OnKeyDown(key_code::kReturn, 0, false);
    Settle();
    EXPECT_EQ(answers.load(), 1);
}

TEST_F(AlertLayer, TheWindowsOwnThreadIsRefusedAndALayerClosedAnotherWayStillAnswers)
{
    // The window's thread would wait for a layer only it can run.
    EXPECT_FALSE(window->ShowAlert("Note", "On the window's thread.", [this] { ++answers; }));
    Settle();
    EXPECT_TRUE(window->OpenAlertLayers().empty());

    ASSERT_TRUE(AskFromAnotherThread("Note", "Closed by the window."));
    window->CloseTopLayer();
    Settle();
    EXPECT_EQ(answers.load(), 1);
    EXPECT_TRUE(window->OpenAlertLayers().empty());
    // With the alert gone the keys are the window's again: nothing more is answered.
    window->OnKeyDown(key_code::kReturn, 0, false);
    EXPECT_EQ(answers.load(), 1);

    // A window that goes with the alert up answers its caller too.
    ASSERT_TRUE(AskFromAnotherThread("Note", "The window goes."));
    window->Quit();
    window = nullptr;
    for (int i = 0; i < 200 && answers.load() < 2; ++i)
    {
        Settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(answers.load(), 2);
}

} // namespace
