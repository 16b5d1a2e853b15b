#include "framework/HeldWindowLocks.h"
#include "framework/PFormattedText.h"
#include "platform/kit/KeyCodes.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <optional>
#include <string>
#include <string_view>

namespace
{
// The labels of each button set, in the order (and with the indexes) Platform::ShowMessageBox answers.
std::vector<const char*> QuestionLabels(MessageBoxButtons buttons)
{
    switch (buttons)
    {
    case MessageBoxButtons::OK:
        return {"OK"};
    case MessageBoxButtons::OKCancel:
        return {"OK", "Cancel"};
    case MessageBoxButtons::YesNo:
        return {"Yes", "No"};
    case MessageBoxButtons::YesNoCancel:
        return {"Yes", "No", "Cancel"};
    }
    return {"OK"};
}

// Escape means Cancel where the question offers it; otherwise the last button, the one that changes least.
int32_t EscapeAnswer(const std::vector<const char*>& labels)
{
    for (size_t i = 0; i < labels.size(); ++i)
        if (std::string_view(labels[i]) == "Cancel") return static_cast<int32_t>(i);
    return static_cast<int32_t>(labels.size()) - 1;
}
} // namespace

// Given once: by the layer going (the button chosen, or -1), or, when the last holder lets go of it
// without that, then: -1 once the layer had opened, nothing when it never did (the caller may ask the
// platform's box instead).
struct UIKitWindow::question_reply
{
    explicit question_reply(std::function<void(std::optional<int32_t>)> function)
        : answered(std::move(function))
    {
    }
    ~question_reply() { Give(opened.load() ? std::optional<int32_t>(-1) : std::nullopt); }
    question_reply(const question_reply&) = delete;
    question_reply& operator=(const question_reply&) = delete;
    void Give(std::optional<int32_t> answer)
    {
        if (given.exchange(true)) return;
        if (answered) answered(answer);
        answered = nullptr;
    }
    std::atomic<bool> opened{false};
    std::atomic<bool> given{false};
    std::function<void(std::optional<int32_t>)> answered;
};

// One open question; main thread, but for the list that holds it.
struct UIKitWindow::question_state
{
    layer_id id = 0;
    std::string title;
    std::string text;
    int32_t chosen = -1;
    int32_t escapeAnswer = 0;
    std::shared_ptr<question_reply> reply;
    // The same reply, for releasing the caller from any thread when the window goes; set before the state
    // is listed and never changed.
    std::shared_ptr<question_reply> release;
};

std::optional<int32_t> UIKitWindow::AskQuestion(const char* title, const char* text,
                                                MessageBoxButtons buttons)
{
    {
        std::lock_guard lock(fQuestionMutex);
        // The window is going: its questions answer as a closed box does.
        if (fQuestionsClosed) return -1;
    }
    if (!IsValid() || GetNativeWindow() == 0 || fPlatform == nullptr) return std::nullopt;
    struct waiter
    {
        std::mutex mutex;
        std::condition_variable given;
        bool done = false;
        std::optional<int32_t> answer;
    };
    auto wait = std::make_shared<waiter>();
    auto reply = std::make_shared<question_reply>(
        [wait](std::optional<int32_t> answer)
        {
            std::lock_guard lock(wait->mutex);
            wait->answer = answer;
            wait->done = true;
            wait->given.notify_all();
        });
    const auto answered = [wait]
    {
        std::lock_guard lock(wait->mutex);
        return wait->done;
    };

    if (IsOnMainThread())
    {
        // The thread that runs the layer waits in a loop of its own, which keeps the windows drawn and their
        // input (the question's keys and buttons) handled.
        const layer_id id = OpenQuestionLayer(title, text, buttons, std::move(reply));
        if (id == 0)
            return fQuittingWindow.load(std::memory_order_acquire) ? std::optional<int32_t>(-1)
                                                                   : std::nullopt;
        fPlatform->RunNestedLoop([](const kit_event&) { return false; }, answered);
        // The loop ended another way (the program quits): the question goes without an answer.
        if (!answered()) CloseLayer(id, true, true);
        std::lock_guard lock(wait->mutex);
        return wait->answer.value_or(-1);
    }

    // Nothing waits for the main thread while holding a window, which the main thread needs to show the
    // question and take its answer. A caller holding this window's lock (and no other) lends it for the wait
    // and has it back before the answer returns; one holding another window's gets the platform's box,
    // which needs no other thread.
    std::optional<LentWindowLock> lent;
    if (CountHeldWindowLocks() > 0)
    {
        lent.emplace(GetWindowLock());
        if (!lent->Lent()) return std::nullopt;
    }
    // From here on the question counts as asked: a job the queue drops at shutdown, or a window that goes
    // before the layer opens, answers the caller as a closed box (-1), never leaving it waiting.
    reply->opened = true;
    RunOnWindowThread(
        [this, title = std::string(title != nullptr ? title : ""),
         text = std::string(text != nullptr ? text : ""), buttons, reply]
        {
            if (!IsWindowAlive(this) || !IsValid()) return;
            OpenQuestionLayer(title.c_str(), text.c_str(), buttons, reply);
        });
    // Only the job holds the reply now: a job dropped, or a layer refused, answers at once.
    reply.reset();
    std::optional<int32_t> answer;
    {
        std::unique_lock lock(wait->mutex);
        wait->given.wait(lock, [&] { return wait->done; });
        answer = wait->answer;
    }
    // The lent lock comes back here, before the caller goes on with what it guards.
    lent.reset();
    return answer;
}

layer_id UIKitWindow::OpenQuestionLayer(const char* title, const char* text, MessageBoxButtons buttons,
                                        std::shared_ptr<question_reply> reply)
{
    if (!IsValid() || fQuittingWindow.load(std::memory_order_acquire)) return 0;
    {
        std::lock_guard lock(fQuestionMutex);
        if (fQuestionsClosed) return 0;
    }
    const std::vector<const char*> labels = QuestionLabels(buttons);
    auto question = std::make_shared<question_state>();
    question->title = title != nullptr ? title : "";
    question->text = text != nullptr ? text : "";
    question->escapeAnswer = EscapeAnswer(labels);

    auto* content = new UIElement(VERTICAL, "question", 1, 1);
    // One label a line, as in an alert; a trailing break shows as nothing.
    std::string_view rest(text != nullptr ? text : "");
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r'))
        rest.remove_suffix(1);
    for (;;)
    {
        const size_t end = rest.find('\n');
        const std::string line(rest.substr(0, end));
        content->AddChild(new UIString(line.empty() ? " " : line.c_str(), true), -1);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    content->AddChild(new UIElement(PRect(0, 0, 1, 2), nullptr, 0, 1, 1, 2, 2, -2, 0), -1);
    auto* row = new UIElement(HORIZONTAL, "buttons", 0, 0);
    row->AddChild(new UIElement(PRect(0, 0, 1, 1), nullptr, 0, 1, 2000, 1, 1, 1, 0), -1);
    PFormattedText sample("____Cancel____", nullptr, 0);
    const float width = static_cast<float>(sample.GetWidth());
    for (size_t i = 0; i < labels.size(); ++i)
    {
        auto* button = new UIButton(labels[i], [this, question, answer = static_cast<int32_t>(i)](UIButton*)
                                    { AnswerQuestion(question, answer); });
        button->AddLayoutRule(0x0D00, width);
        button->ApplyLimitsAndRules();
        button->FixSizeToPreferred();
        row->AddChild(button, -1);
    }
    content->AddChild(row, -1);

    const char* shownTitle = title != nullptr && title[0] != '\0' ? title : nullptr;
    question->id = OpenCentredModalLayer(
        content, shownTitle, 0, 0, [] { return true; }, false, false);
    if (question->id == 0) return 0; // the reply answers nothing when its last holder goes
    reply->opened = true;
    question->release = reply;
    question->reply = std::move(reply);
    {
        std::lock_guard lock(fQuestionMutex);
        fQuestions.push_back(question);
    }
    SetHandlerById(question->id,
                   [this, question](layer_id)
                   {
                       {
                           std::lock_guard lock(fQuestionMutex);
                           fQuestions.erase(std::remove(fQuestions.begin(), fQuestions.end(), question),
                                            fQuestions.end());
                       }
                       // Let go of here: the state stays with the buttons' handlers until the layer is gone.
                       std::shared_ptr<question_reply> given = std::move(question->reply);
                       if (given) given->Give(question->chosen);
                   });
    return question->id;
}

void UIKitWindow::AnswerQuestion(std::shared_ptr<question_state> question, int32_t answer)
{
    if (question->reply == nullptr) return; // answered already
    question->chosen = answer;
    // The layer goes under the window's lock (lent to this thread while the question is up): the answer wakes
    // a lender, which takes its lock back at once, and the layer's removal must not wait for the lender to
    // let go again.
    const bool locked = LockWindow();
    CloseLayer(question->id, true, true);
    if (locked) UnlockWindow();
}

std::vector<UIKitWindow::open_question> UIKitWindow::OpenQuestionLayers()
{
    std::lock_guard lock(fQuestionMutex);
    std::vector<open_question> open;
    for (const std::shared_ptr<question_state>& question : fQuestions)
        open.push_back(open_question{question->id, question->title, question->text});
    return open;
}

bool UIKitWindow::QuestionTakesKey(int32_t key, bool modifierKey)
{
    std::shared_ptr<question_state> newest;
    {
        std::lock_guard lock(fQuestionMutex);
        if (fQuestions.empty()) return false;
        newest = fQuestions.back();
    }
    if (!modifierKey && key == key_code::kReturn) AnswerQuestion(newest, 0);
    if (!modifierKey && key == key_code::kEscape) AnswerQuestion(newest, newest->escapeAnswer);
    return true;
}

void UIKitWindow::ReleaseQuestionWaiters()
{
    std::vector<std::shared_ptr<question_reply>> released;
    {
        std::lock_guard lock(fQuestionMutex);
        fQuestionsClosed = true;
        for (const std::shared_ptr<question_state>& question : fQuestions)
            released.push_back(question->release);
    }
    // A reply gives its answer once: the layer's own handler, when it still runs, gives nothing more.
    for (const std::shared_ptr<question_reply>& reply : released)
        reply->Give(-1);
    // A question of the main thread waits in a nested loop, which must look at its answer again.
    if (!released.empty() && fPlatform != nullptr) fPlatform->WakeNestedLoop();
}
