// Answers the questions a window asks in its question layer as the user does, on a headless platform whose
// main thread is the test's: runs the main thread's jobs and frames until a question is open, keeps what it
// asked, and clicks the button of the answer (by its index, as Platform::ShowMessageBox numbers them).
#pragma once

#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KitEvent.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIKitWindow.h"

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace question_answers
{

struct asked_question
{
    std::string title;
    std::string text;
};

// Runs the main thread's work until a question is open: false when none opened within the time.
inline bool WaitForQuestion(HeadlessPlatform& platform, UIKitWindow& window, int seconds = 10)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until)
    {
        platform.RunMainThreadJobs();
        platform.RunFrames();
        if (!window.OpenQuestionLayers().empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Waits for the next question and clicks the answer's button (0 the first), or for a negative answer closes
// the layer without one (as a window going does); false when no question came or it has no such button.
// asked, when given, gets the question's title and text.
inline bool AnswerQuestion(HeadlessPlatform& platform, UIKitWindow& window, int32_t answer,
                           asked_question* asked = nullptr)
{
    if (!WaitForQuestion(platform, window)) return false;
    const UIKitWindow::open_question question = window.OpenQuestionLayers().back();
    if (asked != nullptr) *asked = asked_question{question.title, question.text};
    if (answer < 0)
    {
        window.CloseLayer(question.id, true, true);
        platform.RunMainThreadJobs();
        return true;
    }
    UIElement* layer = window.GetLayerElement(question.id, nullptr, nullptr);
    std::vector<UIButton*> buttons;
    if (layer != nullptr)
        layer->FindIf(
            [&](UIElement* element)
            {
                if (auto* button = dynamic_cast<UIButton*>(element)) buttons.push_back(button);
                return false;
            });
    if (answer < 0 || answer >= static_cast<int32_t>(buttons.size())) return false;
    const PRect frame = buttons[static_cast<size_t>(answer)]->GetFrame();
    for (const bool down : {true, false})
    {
        kit_event event;
        event.type = down ? KitEventType::MouseDown : KitEventType::MouseUp;
        event.window = window.GetNativeWindow();
        event.where =
            PPoint(std::floor((frame.left + frame.right) / 2), std::floor((frame.top + frame.bottom) / 2));
        event.button = 1;
        event.clicks = 1;
        platform.Inject(event);
    }
    platform.RunMainThreadJobs();
    platform.RunFrames();
    return window.OpenQuestionLayers().empty() || window.OpenQuestionLayers().back().id != question.id;
}

// From a thread other than the main one, while the main thread waits for the answer in its own loop (a
// question the main thread asked): waits for the next question and posts the click on the answer's button as
// input arriving; false when no question came or it has no such button.
inline bool PostAnswer(HeadlessPlatform& platform, UIKitWindow& window, int32_t answer,
                       asked_question* asked = nullptr, int seconds = 10)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (window.OpenQuestionLayers().empty())
    {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const UIKitWindow::open_question question = window.OpenQuestionLayers().back();
    if (asked != nullptr) *asked = asked_question{question.title, question.text};
    PRect frame;
    bool found = false;
    if (!window.LockWindow()) return false;
    if (UIElement* layer = window.GetLayerElement(question.id, nullptr, nullptr))
    {
        int32_t index = 0;
        layer->FindIf(
            [&](UIElement* element)
            {
                auto* button = dynamic_cast<UIButton*>(element);
                if (button == nullptr || index++ != answer) return false;
                frame = button->GetFrame();
                found = true;
                return true;
            });
    }
    window.UnlockWindow();
    if (!found) return false;
    for (const bool down : {true, false})
    {
        kit_event event;
        event.type = down ? KitEventType::MouseDown : KitEventType::MouseUp;
        event.window = window.GetNativeWindow();
        event.where =
            PPoint(std::floor((frame.left + frame.right) / 2), std::floor((frame.top + frame.bottom) / 2));
        event.button = 1;
        event.clicks = 1;
        platform.Post(event);
    }
    platform.WakeNestedLoop();
    return true;
}

} // namespace question_answers
