// A question asked in a modal layer of its window: its buttons for each button set, answered by a click, by
// Return (the first button) or Escape (Cancel, else the last), holding every other key while it is up; asked
// from another thread or from the window's own thread (which waits in a loop of its own), and answered -1
// however else its layer goes.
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
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

// A fixture with one window on a headless platform, whose main thread is the test's own thread. An
// Asker blocks in AskQuestion on a second thread while the test pumps jobs and frames through
// Settle, finds the open question layer, and answers it by an injected click or a key. Only after
// that can Asker::Answer return, so a test has to keep pumping until the answer is given.
struct QuestionLayer : ::testing::Test
{
    // Declared first, so the theme is set before the platform and window exist and outlives the
    // platform: members are destroyed in reverse order.
    ThemeScope theme{"Dark V5"};
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;

    void SetUp() override
    {
        window = new UIKitWindow(&platform, PRect(0, 0, 600, 300), "questions", "Questions");
        window->SetRootElement(new UIElement(0, "root", 0, 0), nullptr, true, false);
    }
    void TearDown() override
    {
        // Null once a test has quit the window itself, which keeps it from being quit twice.
        if (window != nullptr) window->Quit();
    }
    void Settle()
    {
        platform.RunMainThreadJobs();
        platform.RunFrames();
        // Picks up jobs that were posted while the frames ran.
        platform.RunMainThreadJobs();
    }
    // Runs the main thread's jobs until a question is open (true) or two seconds have passed.
    bool WaitForQuestion()
    {
        for (int i = 0; i < 200; ++i)
        {
            Settle();
            if (!window->OpenQuestionLayers().empty()) return true;
            // Gives the asking thread time to get its question in; 200 rounds of 10 ms make the
            // two seconds, with the time Settle takes on top.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    UIElement* QuestionLayerElement()
    {
        const std::vector<UIKitWindow::open_question> open = window->OpenQuestionLayers();
        // The last entry is taken as the question in front. With none open the result is null, and
        // ButtonLabels and Lines then return empty lists.
        return open.empty() ? nullptr : window->GetLayerElement(open.back().id, nullptr, nullptr);
    }
    std::vector<std::string> ButtonLabels()
    {
        std::vector<std::string> labels;
        if (UIElement* layer = QuestionLayerElement())
            layer->FindIf(
                [&](UIElement* e)
                {
                    if (auto* button = dynamic_cast<UIButton*>(e))
                        labels.emplace_back(button->Label().String());
                    // Never a match, so the walk goes on through the whole layer and collects the
                    // labels in the order it meets the buttons.
                    return false;
                });
        return labels;
    }
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        UIElement* layer = QuestionLayerElement();
        // A missing name becomes "" first, because building a std::string from a null pointer is
        // undefined.
        UIElement* content =
            layer != nullptr
                ? layer->FindIf([](UIElement* e)
                                { return std::string(e->GetName() ? e->GetName() : "") == "question"; })
                : nullptr;
        if (content != nullptr)
            for (int32_t i = 0; i < content->CountChildren(); ++i)
                if (auto* line = dynamic_cast<UIString*>(content->ChildAt(i)))
                    lines.push_back(line->GetText().String());
        return lines;
    }
    void Click(const std::string& label)
    {
        UIElement* layer = QuestionLayerElement();
        ASSERT_NE(layer, nullptr);
        auto* button = dynamic_cast<UIButton*>(layer->FindIf(
            [&](UIElement* e)
            {
                auto* b = dynamic_cast<UIButton*>(e);
                return b != nullptr && b->Label() == label.c_str();
            }));
        ASSERT_NE(button, nullptr) << label;
        // Kept as a copy, so the button is not touched again once the release has answered the
        // question and its layer may be gone.
        const PRect frame = button->GetFrame();
        for (const bool down : {true, false})
        {
            kit_event event;
            event.type = down ? KitEventType::MouseDown : KitEventType::MouseUp;
            event.window = window->GetNativeWindow();
            // The centre, rounded down to whole units: edges at 10 and 85 give 47.5, so 47.
            event.where = PPoint(std::floor((frame.left + frame.right) / 2),
                                 std::floor((frame.top + frame.bottom) / 2));
            event.button = 1;
            event.clicks = 1;
            platform.Inject(event);
        }
        Settle();
    }
};

// Asks from a thread of its own, as the window's looper does, and gives the answer once it came.
class Asker
{
public:
    // The text pointer is captured as it is and read on the other thread, so the text must outlive
    // the call; the tests pass literals.
    Asker(UIKitWindow* window, MessageBoxButtons buttons, const char* text = "Would you like to save it?")
        : fThread(
              [this, window, buttons, text]
              {
                  fAnswer = window->AskQuestion("Composition Changed", text, buttons);
                  // Set after the answer is stored, so Done stays false for as long as AskQuestion
                  // is blocked.
                  fDone = true;
              })
    {
    }
    ~Asker()
    {
        // Answer may have joined already. If not, the join is needed here, because destroying a
        // joinable std::thread ends the program.
        if (fThread.joinable()) fThread.join();
    }
    bool Done() const { return fDone.load(); }
    std::optional<int32_t> Answer()
    {
        // Blocks until AskQuestion returns, and makes reading the plain optional free of a race.
        // Call it once: a second join throws.
        fThread.join();
        return fAnswer;
    }

private:
    std::optional<int32_t> fAnswer;
    std::atomic<bool> fDone{false};
    // Must stay the last member: the thread starts in the initializer list and writes the two
    // fields above, which have to be constructed by then.
    std::thread fThread;
};

TEST_F(QuestionLayer, EachButtonSetShowsItsButtonsAndAClickAnswersWithTheButtonsIndex)
{
    struct Row
    {
        MessageBoxButtons buttons;
        std::vector<std::string> labels;
        const char* clicked;
        int32_t answer;
    };
    // The answer is the button's place in its own set, so Cancel is 2 after Yes and No but 1 after
    // OK.
    const Row rows[] = {
        {MessageBoxButtons::YesNoCancel, {"Yes", "No", "Cancel"}, "Yes", 0},
        {MessageBoxButtons::YesNoCancel, {"Yes", "No", "Cancel"}, "No", 1},
        {MessageBoxButtons::YesNoCancel, {"Yes", "No", "Cancel"}, "Cancel", 2},
        {MessageBoxButtons::YesNo, {"Yes", "No"}, "No", 1},
        {MessageBoxButtons::OKCancel, {"OK", "Cancel"}, "Cancel", 1},
        {MessageBoxButtons::OK, {"OK"}, "OK", 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.clicked);
        // The newline at the end must not add an empty third line; Lines is expected to give two.
        Asker asker(window, row.buttons, "The composition has not been saved.\nWould you like to save it?\n");
        ASSERT_TRUE(WaitForQuestion());
        EXPECT_EQ(ButtonLabels(), row.labels);
        EXPECT_EQ(window->OpenQuestionLayers().back().title, "Composition Changed");
        EXPECT_EQ(Lines(), (std::vector<std::string>{"The composition has not been saved.",
                                                     "Would you like to save it?"}));
        EXPECT_FALSE(asker.Done());
        Click(row.clicked);
        EXPECT_EQ(asker.Answer(), std::optional<int32_t>(row.answer));
        // All rows share one window, so a question left open here would be mistaken for the next
        // row's.
        EXPECT_TRUE(window->OpenQuestionLayers().empty());
    }
}

TEST_F(QuestionLayer, ReturnGivesTheFirstButtonEscapeCancelAndOtherKeysWait)
{
    struct Row
    {
        MessageBoxButtons buttons;
        int32_t key;
        int32_t answer;
    };
    const Row rows[] = {
        {MessageBoxButtons::YesNoCancel, key_code::kReturn, 0},
        {MessageBoxButtons::YesNoCancel, key_code::kEscape, 2},
        {MessageBoxButtons::OKCancel, key_code::kEscape, 1},
        // Without a Cancel, Escape is the last button: No.
        {MessageBoxButtons::YesNo, key_code::kEscape, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.key);
        Asker asker(window, row.buttons);
        ASSERT_TRUE(WaitForQuestion());
        // Keys meant for the window under it (Space plays, a letter types, Ctrl+Z undoes) are the question's.
        for (const int32_t key : {int32_t(key_code::kSpace), int32_t('A'), int32_t('Z')})
            window->OnKeyDown(key, 0, false);
        // Return sent with Shift and with the last argument true is held back too, while the plain
        // Return of the first row answers 0.
        window->OnKeyDown(key_code::kReturn, key_modifier::kShift, true);
        Settle();
        EXPECT_FALSE(asker.Done());
        // None of the held keys closed the question or opened a second one.
        ASSERT_EQ(window->OpenQuestionLayers().size(), 1u);
        window->OnKeyDown(row.key, 0, false);
        Settle();
        EXPECT_EQ(asker.Answer(), std::optional<int32_t>(row.answer));
        EXPECT_TRUE(window->OpenQuestionLayers().empty());
    }
    // With no question up the keys are the window's again.
    window->OnKeyDown(key_code::kReturn, 0, false);
    EXPECT_TRUE(window->OpenQuestionLayers().empty());
}

TEST_F(QuestionLayer, TheWindowsOwnThreadWaitsInItsOwnLoopForTheAnswer)
{
    // The main thread asks; the user's key arrives as input while it waits.
    std::thread user(
        [this]
        {
            // Waits up to five seconds for the question, since a key posted earlier would find no
            // layer to answer. The thread has to start before AskQuestion, which blocks the test's
            // thread.
            for (int i = 0; i < 500 && window->OpenQuestionLayers().empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            kit_event key;
            key.type = KitEventType::KeyDown;
            key.window = window->GetNativeWindow();
            key.key = key_code::kEscape;
            platform.Post(key);
            // The waiting loop is woken so that it takes up the posted key.
            platform.WakeNestedLoop();
        });
    // No Settle is needed here: the call runs its own loop until Escape picks the last button, No,
    // at index 1.
    const std::optional<int32_t> answer =
        window->AskQuestion("Empty Trash", "Sure?", MessageBoxButtons::YesNo);
    user.join();
    EXPECT_EQ(answer, std::optional<int32_t>(1));
    EXPECT_TRUE(window->OpenQuestionLayers().empty());
}

TEST_F(QuestionLayer, ALayerClosedAnotherWayAnswersNothingChosen)
{
    {
        Asker asker(window, MessageBoxButtons::YesNoCancel);
        ASSERT_TRUE(WaitForQuestion());
        // Removes the layer with no button chosen, which the caller sees as -1 and not as Cancel's
        // 2.
        window->CloseTopLayer();
        Settle();
        EXPECT_EQ(asker.Answer(), std::optional<int32_t>(-1));
    }
    // A window that goes with the question up answers its caller too.
    Asker asker(window, MessageBoxButtons::YesNoCancel);
    ASSERT_TRUE(WaitForQuestion());
    window->Quit();
    // TearDown must not quit it again. The loop below can still call Settle, which uses only the
    // platform.
    window = nullptr;
    for (int i = 0; i < 200 && !asker.Done(); ++i)
    {
        Settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(asker.Done());
    EXPECT_EQ(asker.Answer(), std::optional<int32_t>(-1));
}

} // namespace
