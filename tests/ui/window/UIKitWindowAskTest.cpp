// The window's own questions (OK/Cancel, Yes/No, Yes/No/Cancel) on both platforms: each answer by Return,
// Escape, a click on each button, and the window closing, gives the value callers test; a question from a
// worker waits for the window's thread without a lock and is released when the window closes, whether the
// window closes before its layer opened or while it is up; a closing window asks nothing.
#include "tests/support/ThreadState.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "tests/ui/window/DualPlatformWindow.h"

#include "framework/HeldWindowLocks.h"
#include "platform/kit/KeyCodes.h"
#include "platform/os/OsThread.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ui_kit_window_ask_test
{

namespace
{
using namespace dual_platform;

enum class Kind
{
    OKCancel,
    YesNo,
    YesNoCancel,
};

// What the window's operation gave, as one number: the bool ones as 0 (false) or 1 (true).
int32_t AskWith(UIKitWindow* window, Kind kind)
{
    switch (kind)
    {
    case Kind::OKCancel:
        return window->AskOKCancel("Plug-in", "Remove the plug-in?") ? 1 : 0;
    case Kind::YesNo:
        return window->AskYesNo("Count In", "Keep the content at its bars?") ? 1 : 0;
    case Kind::YesNoCancel:
        return window->AskYesNoCancel("Composition Changed", "Save it?");
    }
    return -2;
}

// Asks from a thread of its own, as the window's looper does.
class Asker
{
public:
    Asker(UIKitWindow* window, Kind kind)
        : fThread(
              [this, window, kind]
              {
                  fTid = vq::os::OsThread::CurrentThreadId();
                  fAnswer = AskWith(window, kind);
                  fDone = true;
              })
    {
    }
    ~Asker()
    {
        if (fThread.joinable()) fThread.join();
    }
    bool Done() const { return fDone.load(); }
    uint32_t Tid() const { return fTid.load(); }
    int32_t Answer()
    {
        if (fThread.joinable()) fThread.join();
        return fAnswer;
    }

private:
    std::atomic<uint32_t> fTid{0};
    int32_t fAnswer = -2;
    std::atomic<bool> fDone{false};
    std::thread fThread;
};

template <typename K> struct WindowQuestions : ::testing::Test
{
    ThemeScope theme{"Dark V5"};
    std::unique_ptr<typename K::platform_type> platform = K::Make();
    UIKitWindow* window = nullptr;

    void SetUp() override
    {
        if (!K::Available(*platform)) GTEST_SKIP() << "SDL has no video driver here";
        window = new UIKitWindow(platform.get(), PRect(0, 0, 600, 300), "questions", "Questions");
        window->SetRootElement(new UIElement(0, "root", 0, 0), nullptr, true, false);
    }
    void TearDown() override
    {
        if (window != nullptr) window->Quit();
    }
    void Settle()
    {
        K::Pump(*platform);
        if (window != nullptr) window->RunFrame();
        K::Pump(*platform);
    }
    bool WaitFor(const std::function<bool()>& until)
    {
        for (int i = 0; i < 400; ++i)
        {
            Settle();
            if (until()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    bool WaitForQuestion()
    {
        return WaitFor([this] { return !window->OpenQuestionLayers().empty(); });
    }
    std::vector<UIButton*> Buttons()
    {
        std::vector<UIButton*> buttons;
        const std::vector<UIKitWindow::open_question> open = window->OpenQuestionLayers();
        if (open.empty()) return buttons;
        if (UIElement* layer = window->GetLayerElement(open.back().id, nullptr, nullptr))
            layer->FindIf(
                [&](UIElement* e)
                {
                    if (auto* button = dynamic_cast<UIButton*>(e)) buttons.push_back(button);
                    return false;
                });
        return buttons;
    }
    // A click as the platform delivers one: the press and the release at the button's middle.
    void Click(UIButton* button)
    {
        const PRect frame = button->GetFrame();
        const PPoint at(std::floor((frame.left + frame.right) / 2),
                        std::floor((frame.top + frame.bottom) / 2));
        window->OnMouseDown(at, 1, 1, 0);
        window->OnMouseUp(at, 1);
        Settle();
    }
};
TYPED_TEST_SUITE(WindowQuestions, Kinds, KindNames);

TYPED_TEST(WindowQuestions, EachAnswerOfEachKindGivesItsValue)
{
    // How the user answers: a key, the button at an index, or the question's layer going with the window.
    struct Row
    {
        Kind kind;
        std::vector<std::string> labels;
        const char* how;
        int32_t key;
        int32_t button;
        int32_t answer;
    };
    constexpr int32_t kNoKey = 0;
    constexpr int32_t kNoButton = -1;
    const std::vector<std::string> okCancel{"OK", "Cancel"}, yesNo{"Yes", "No"},
        yesNoCancel{"Yes", "No", "Cancel"};
    const Row rows[] = {
        {Kind::OKCancel, okCancel, "Return", key_code::kReturn, kNoButton, 0},
        {Kind::OKCancel, okCancel, "Escape", key_code::kEscape, kNoButton, 1},
        {Kind::OKCancel, okCancel, "OK", kNoKey, 0, 0},
        {Kind::OKCancel, okCancel, "Cancel", kNoKey, 1, 1},
        {Kind::YesNo, yesNo, "Return", key_code::kReturn, kNoButton, 0},
        {Kind::YesNo, yesNo, "Escape", key_code::kEscape, kNoButton, 1},
        {Kind::YesNo, yesNo, "Yes", kNoKey, 0, 0},
        {Kind::YesNo, yesNo, "No", kNoKey, 1, 1},
        {Kind::YesNoCancel, yesNoCancel, "Return", key_code::kReturn, kNoButton, 0},
        {Kind::YesNoCancel, yesNoCancel, "Escape", key_code::kEscape, kNoButton, -1},
        {Kind::YesNoCancel, yesNoCancel, "Yes", kNoKey, 0, 0},
        {Kind::YesNoCancel, yesNoCancel, "No", kNoKey, 1, 1},
        {Kind::YesNoCancel, yesNoCancel, "Cancel", kNoKey, 2, -1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.labels.front()) + " / " + row.how);
        Asker asker(this->window, row.kind);
        ASSERT_TRUE(this->WaitForQuestion());
        std::vector<std::string> labels;
        for (UIButton* button : this->Buttons())
            labels.emplace_back(button->Label().String());
        EXPECT_EQ(labels, row.labels);
        EXPECT_FALSE(asker.Done());
        if (row.key != kNoKey)
        {
            this->window->OnKeyDown(row.key, 0, false);
            this->Settle();
        }
        else
        {
            const std::vector<UIButton*> buttons = this->Buttons();
            ASSERT_LT(static_cast<size_t>(row.button), buttons.size());
            this->Click(buttons[static_cast<size_t>(row.button)]);
        }
        EXPECT_EQ(asker.Answer(), row.answer);
        EXPECT_TRUE(this->window->OpenQuestionLayers().empty());
    }
}

TYPED_TEST(WindowQuestions, TheWindowClosingWithTheQuestionUpAnswersCancel)
{
    const struct
    {
        Kind kind;
        int32_t answer;
    } rows[] = {{Kind::OKCancel, 1}, {Kind::YesNo, 1}, {Kind::YesNoCancel, -1}};
    for (const auto& row : rows)
    {
        if (this->window == nullptr)
        {
            this->window =
                new UIKitWindow(this->platform.get(), PRect(0, 0, 600, 300), "questions", "Questions");
            this->window->SetRootElement(new UIElement(0, "root", 0, 0), nullptr, true, false);
        }
        Asker asker(this->window, row.kind);
        ASSERT_TRUE(this->WaitForQuestion());
        this->window->Quit();
        this->window = nullptr;
        EXPECT_EQ(asker.Answer(), row.answer);
    }
}

TYPED_TEST(WindowQuestions, TwoQuestionsInARowEachGetTheirOwnAnswer)
{
    {
        Asker first(this->window, Kind::YesNoCancel);
        ASSERT_TRUE(this->WaitForQuestion());
        this->Click(this->Buttons().at(1));
        EXPECT_EQ(first.Answer(), 1);
    }
    Asker second(this->window, Kind::OKCancel);
    ASSERT_TRUE(this->WaitForQuestion());
    ASSERT_EQ(this->window->OpenQuestionLayers().size(), 1u);
    this->window->OnKeyDown(key_code::kReturn, 0, false);
    this->Settle();
    EXPECT_EQ(second.Answer(), 0);
}

TYPED_TEST(WindowQuestions, TheMainThreadAsksInItsOwnLoop)
{
    std::thread user(
        [this]
        {
            for (int i = 0; i < 500 && this->window->OpenQuestionLayers().empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The key reaches the window on its own thread, as the platform's input does.
            this->window->RunOnWindowThread([this] { this->window->OnKeyDown(key_code::kEscape, 0, false); });
            this->platform->WakeNestedLoop();
        });
    const int32_t answer = this->window->AskYesNoCancel("Empty Trash", "Sure?");
    user.join();
    EXPECT_EQ(answer, -1);
    EXPECT_TRUE(this->window->OpenQuestionLayers().empty());
}

// Headless only: the platform there tells whether a desktop box was shown instead.
struct WindowQuestionRaces : ::testing::Test
{
    ThemeScope theme{"Dark V5"};
    HeadlessPlatform platform;
    UIKitWindow* window = new UIKitWindow(&platform, PRect(0, 0, 600, 300), "questions", "Questions");
    ~WindowQuestionRaces() override
    {
        if (window != nullptr) window->Quit();
    }
};

TEST_F(WindowQuestionRaces, AQuestionPostedBeforeTheWindowClosesIsAnsweredCancelWithoutABox)
{
    platform.AnswerMessageBoxes({0, 0, 0});
    Asker asker(window, Kind::YesNoCancel);
    // The asker has handed the question to the window's thread and sleeps in its wait: the layer has not
    // opened, since nothing ran the main thread's jobs yet.
    while (asker.Tid() == 0)
        std::this_thread::yield();
    ASSERT_TRUE(WaitUntilAsleep(asker.Tid(), [&] { return asker.Done(); }));
    EXPECT_TRUE(window->OpenQuestionLayers().empty());
    window->Quit();
    window = nullptr;
    // The job still queued finds the window gone.
    platform.RunMainThreadJobs();
    EXPECT_EQ(asker.Answer(), -1);
    EXPECT_TRUE(platform.ShownMessageBoxes().empty());
}

TEST_F(WindowQuestionRaces, TheWaitersOfAnOpenQuestionAreReleasedWhenTheWindowIsDeleted)
{
    Asker asker(window, Kind::OKCancel);
    for (int i = 0; i < 400 && window->OpenQuestionLayers().empty(); ++i)
    {
        platform.RunMainThreadJobs();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(window->OpenQuestionLayers().empty());
    ASSERT_TRUE(WaitUntilAsleep(asker.Tid(), [&] { return asker.Done(); }));
    // The native window goes first (as at shutdown); the layers go with the window later.
    window->DeleteWindow();
    EXPECT_EQ(asker.Answer(), 1);
    // A question asked afterwards is answered at once, with nothing shown.
    EXPECT_TRUE(window->AskOKCancel("Again", "Sure?"));
    EXPECT_TRUE(platform.ShownMessageBoxes().empty());
}

TEST_F(WindowQuestionRaces, AClosingWindowAsksNothingAndAnswersCancel)
{
    platform.AnswerMessageBoxes({0, 0, 0});
    // The quit handler runs first in a window's quit, while it is already closing.
    std::vector<int32_t> answers;
    window->SetQuitHandler(
        [&answers](UIWindowBase* closing)
        {
            answers.push_back(closing->AskOKCancel("Plug-in", "Remove?") ? 1 : 0);
            answers.push_back(closing->AskYesNo("Count In", "Keep?") ? 1 : 0);
            answers.push_back(closing->AskYesNoCancel("Composition Changed", "Save?"));
        });
    window->Quit();
    window = nullptr;
    EXPECT_EQ(answers, (std::vector<int32_t>{1, 1, -1}));
    EXPECT_TRUE(platform.ShownMessageBoxes().empty());
}

// Runs the main thread's jobs until the window shows a question: false when none came.
bool QuestionCameUp(HeadlessPlatform& platform, UIKitWindow& window)
{
    for (int i = 0; i < 400 && window.OpenQuestionLayers().empty(); ++i)
    {
        platform.RunMainThreadJobs();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !window.OpenQuestionLayers().empty();
}

// A worker that holds the window's lock, even twice over, lends it while its question is up (the main thread
// takes it to show the question and the answer) and has the whole hold back before the answer returns.
TEST_F(WindowQuestionRaces, AWorkerHoldingTheWindowsLockIsAskedInTheWindowAndHasItsHoldBack)
{
    std::optional<bool> answer;
    std::atomic<int32_t> heldAfter{-1};
    std::atomic<bool> answered{false};
    std::atomic<bool> checked{false};
    std::thread worker(
        [&]
        {
            if (!window->LockWindow()) return;
            if (!window->LockWindow())
            {
                window->UnlockWindow();
                return;
            }
            answer = window->AskOKCancel("Plug-in", "Remove the plug-in?");
            heldAfter = CountHeldWindowLocks();
            answered = true;
            while (!checked)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            window->UnlockWindow();
            window->UnlockWindow();
        });
    ASSERT_TRUE(QuestionCameUp(platform, *window)) << "asked nowhere in the window";
    // The lock is lent: this thread takes it while the question is up.
    EXPECT_TRUE(window->TryLockWindow());
    window->UnlockWindow();
    window->OnKeyDown(key_code::kReturn, 0, false);
    while (!answered)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(window->TryLockWindow()) << "the worker holds the lock again";
    checked = true;
    worker.join();
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(*answer); // OK
    EXPECT_EQ(heldAfter.load(), 2);
    EXPECT_TRUE(platform.ShownMessageBoxes().empty());
    EXPECT_TRUE(window->TryLockWindow());
    window->UnlockWindow();
}

// A window that quits while a lender's question is up answers it Cancel and waits for the lender to give its
// lock back up before it goes: the lender still counts on the window until it lets go.
TEST_F(WindowQuestionRaces, AWindowQuittingUnderALendersQuestionWaitsForTheLockToComeBack)
{
    std::atomic<bool> released{false};
    std::optional<int32_t> answer;
    std::thread worker(
        [&]
        {
            if (!window->LockWindow()) return;
            answer = window->AskYesNoCancel("Composition Changed", "Save it?");
            // Long enough for a quit that did not wait to have gone on.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            released = true;
            window->UnlockWindow();
        });
    ASSERT_TRUE(QuestionCameUp(platform, *window));
    window->Quit();
    EXPECT_TRUE(released.load()) << "the window went while the lender still held its lock";
    window = nullptr;
    worker.join();
    EXPECT_EQ(answer, std::optional<int32_t>(-1));
    EXPECT_TRUE(platform.ShownMessageBoxes().empty());
}

// Holding another window's lock the worker would still block the main thread there: it gets the desktop's
// box.
TEST_F(WindowQuestionRaces, AWorkerHoldingAnotherWindowsLockGetsTheDesktopBoxInsteadOfWaiting)
{
    platform.AnswerMessageBoxes({0});
    auto* other = new UIKitWindow(&platform, PRect(0, 0, 200, 100), "other", "Other");
    std::optional<bool> answer;
    std::thread worker(
        [&]
        {
            if (!other->LockWindow()) return;
            answer = window->AskOKCancel("Plug-in", "Remove the plug-in?");
            other->UnlockWindow();
        });
    worker.join();
    other->Quit();
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(*answer); // the box's OK
    ASSERT_EQ(platform.ShownMessageBoxes().size(), 1u);
    EXPECT_EQ(platform.ShownMessageBoxes().front().caption, PString("Plug-in"));
    EXPECT_TRUE(window->OpenQuestionLayers().empty());
}

} // namespace
} // namespace ui_kit_window_ask_test
