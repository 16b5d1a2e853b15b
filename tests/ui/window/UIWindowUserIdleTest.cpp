// A message the program posts of its own accord waits until the user has left the window alone: every kind
// of input the platform delivers starts the quiet time again.
#include "tests/ui/window/DualPlatformWindow.h"

#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "platform/kit/HeadlessPlatform.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace ui_window_user_idle_test
{
namespace
{
using namespace dual_platform;

constexpr uint32_t kQuestion = FourCC("ask?");
constexpr int64_t kQuiet = 2'000'000;

class QuestionWindow final : public UIKitWindow
{
public:
    using UIKitWindow::UIKitWindow;
    bool DispatchMessage(PMessage* message) override
    {
        if (message != nullptr && message->what == kQuestion) asked.fetch_add(1);
        return UIKitWindow::DispatchMessage(message);
    }
    std::atomic<int> asked{0};
};

struct IdleCase
{
    const char* name;
    KitEventType type;
};

bool WaitForQuestion(const QuestionWindow& window)
{
    for (int i = 0; i < 500 && window.asked.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return window.asked.load() > 0;
}

TEST(UIWindowUserIdle, AQuestionWaitsUntilTheUserHasLeftTheWindowAlone)
{
    const IdleCase cases[] = {
        {"press", KitEventType::MouseDown}, {"release", KitEventType::MouseUp},
        {"move", KitEventType::MouseMoved}, {"wheel", KitEventType::MouseWheel},
        {"key", KitEventType::KeyDown},     {"key release", KitEventType::KeyUp},
    };
    for (const IdleCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        HeadlessPlatform platform;
        VirtualClock clock;
        constexpr int64_t start = 1'000'000'000;
        clock.now = start;
        auto* window = new QuestionWindow(&platform, PRect(0, 0, 200, 100), "idle", "Idle");
        window->SetTickClock(clock.Source(), true);
        window->SetRootElement(new dual_platform::Fill(0xFF000000, 200, 100), nullptr, true, false);
        window->RunAndOpen();
        ASSERT_TRUE(window->PostWhenUserIsIdle(PMessage(kQuestion), kQuiet));

        // Not before the quiet time from the window's making, however often the window ticks.
        for (int64_t t = 0; t < kQuiet; t += 250'000)
        {
            clock.now = start + t;
            window->RunTick();
        }
        // The user acts just before it would come: the quiet time starts again from there.
        clock.now = start + kQuiet - 100'000;
        kit_event input;
        input.type = c.type;
        input.window = window->GetNativeWindow();
        input.where = PPoint(50, 50);
        input.button = 1;
        input.clicks = 1;
        input.dy = 1;
        input.key = 'a';
        platform.Inject(input);
        for (int64_t t = kQuiet; t < 2 * kQuiet - 100'000; t += 250'000)
        {
            clock.now = start + t;
            window->RunTick();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(window->asked.load(), 0);

        // Left alone for the whole quiet time, the window asks, once.
        clock.now = start + 2 * kQuiet;
        window->RunTick();
        EXPECT_TRUE(WaitForQuestion(*window));
        clock.now = start + 3 * kQuiet;
        window->RunTick();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(window->asked.load(), 1);
        EXPECT_EQ(window->CountTimedCallbacks(), 0);
        window->Quit();
    }
}

} // namespace
} // namespace ui_window_user_idle_test
