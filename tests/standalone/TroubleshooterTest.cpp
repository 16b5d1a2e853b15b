// The troubleshooter: its check boxes flip the start-up flags, the renderer box is stored at once, its
// picture, and the dialog on the headless platform holding the start until "Continue".
#include "standalone/Troubleshooter.h"

#include "editor/StartupFlags.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace
{

class TroubleshooterContent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        colours = UIColorManager::Acquire(nullptr);
        startup_flag::Set(0);
    }
    void TearDown() override
    {
        delete content;
        startup_flag::Set(0);
        UIColorManager::Release(nullptr);
    }
    void Build()
    {
        content = troubleshooter::BuildContent(
            settings, [this] { ++saves; }, [this] { ++continues; }, 1.0f);
        window.Adopt(content);
        window.pending = true;
        content->RecalculateLayout(0, 0);
        window.pending = false;
    }
    UIButton* Find(const std::string& label)
    {
        return static_cast<UIButton*>(content->FindIf(
            [&](UIElement* element)
            {
                auto* button = dynamic_cast<UIButton*>(element);
                return button != nullptr && label == button->Label().String();
            }));
    }
    static void Click(UIButton* button)
    {
        const PRect frame = button->GetFrame();
        button->MouseDown(PPoint(frame.left + 2, frame.top + 2), 1, 1, 0);
        button->MouseUp(PPoint(frame.left + 2, frame.top + 2));
    }

    ThemeScope theme{"Dark V5"};
    UIColorManager* colours = nullptr;
    TestWindow window;
    PMessage settings;
    UIElement* content = nullptr;
    int saves = 0;
    int continues = 0;
};

const char* const kRendererBox = "Use Direct3D12 rendering\n(['warn'] restart required)";

TEST_F(TroubleshooterContent, EachBoxFlipsItsOwnFlagAndNothingIsStored)
{
    Build();
    const struct
    {
        const char* label;
        uint8_t flag;
    } rows[] = {{"Skip loading the most recently edited composition", startup_flag::kSkipLastComposition},
                {"Skip audio initialization", startup_flag::kAudioDisabled},
                {"Reset window position and size", startup_flag::kIgnoreSavedFrame},
                {"Reset UI color scheme", startup_flag::kResetTheme}};
    for (const auto& r : rows)
    {
        UIButton* box = Find(r.label);
        ASSERT_NE(box, nullptr) << r.label;
        EXPECT_EQ(box->GetState(), 0) << r.label;
        Click(box);
        EXPECT_EQ(startup_flag::Get(), r.flag) << r.label;
        Click(box);
        EXPECT_EQ(startup_flag::Get(), 0) << r.label << ": checked and unchecked leaves the bit as it was";
    }
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(settings.CountEntries(), 0);
    Click(Find("Continue"));
    EXPECT_EQ(continues, 1);
}

TEST_F(TroubleshooterContent, TheRendererBoxStartsFromTheSettingAndIsStoredAtOnce)
{
    settings.AddInt8(troubleshooter::kRenderDriverKey, troubleshooter::kAlternativeRenderDriver);
    Build();
    UIButton* box = Find(kRendererBox);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetState(), 1);
    EXPECT_EQ(startup_flag::Get(), startup_flag::kAlternativeRenderer);

    Click(box);
    EXPECT_EQ(settings.GetInt8(troubleshooter::kRenderDriverKey), 0);
    EXPECT_EQ(startup_flag::Get(), 0);
    EXPECT_EQ(saves, 1) << "stored even though the start is not continued";
    Click(box);
    EXPECT_EQ(settings.GetInt8(troubleshooter::kRenderDriverKey), troubleshooter::kAlternativeRenderDriver);
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(continues, 0);
}

TEST_F(TroubleshooterContent, Looks)
{
    Build();
    const PRect frame = content->GetFrame();
    PDrawSurface surface = WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
    UIWindowBase::DrawDetached(content, surface.Bounds(), &surface);
    EXPECT_TRUE(MatchesGolden(surface, "troubleshooter"));
}

// The dialog as the start-up opens it: on the application looper's thread, which it holds until "Continue"
// asks the window to quit; the main thread meanwhile runs the platform's jobs.
TEST(TroubleshooterWindow, HoldsTheStartUntilContinue)
{
    using namespace std::chrono_literals;
    HeadlessPlatform platform;
    PApplication application{"application/x-vnd-troubleshooter-test", true};
    UIColorManager::Acquire(nullptr);
    std::atomic<bool> returned{false};
    std::thread looper(
        [&]
        {
            troubleshooter::OpenTroubleShooterWindow(&platform, application);
            returned = true;
        });

    auto pumpUntil = [&](const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            platform.RunMainThreadJobs();
            platform.PumpPendingEvents();
            std::this_thread::sleep_for(1ms);
        }
        return done();
    };
    UIKitWindow* window = nullptr;
    auto found = [&]
    {
        for (UIKitWindow* live : UIKitWindow::LiveWindows())
            if (std::string(live->Name()) == troubleshooter::kWindowName && live->GetRootElement() != nullptr)
                window = live;
        return window != nullptr;
    };
    ASSERT_TRUE(pumpUntil(found));
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(returned) << "the start waits while the dialog is open";

    ASSERT_TRUE(window->LockWindow());
    auto* proceed = dynamic_cast<UIButton*>(window->GetRootElement()->FindIf(
        [](UIElement* element)
        { return element->GetName() != nullptr && std::string(element->GetName()) == "Continue"; }));
    ASSERT_NE(proceed, nullptr);
    proceed->Invoke(1);
    window->UnlockWindow();

    EXPECT_TRUE(pumpUntil([&] { return returned.load(); }));
    looper.join();
    EXPECT_TRUE(pumpUntil([&] { return !UIKitWindow::IsWindowAlive(window); }));
    UIColorManager::Release(nullptr);
}

} // namespace
