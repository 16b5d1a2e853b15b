// The whole program on a desktop without zenity or kdialog: the file dialogs it asks for through its message
// handlers (the Save As command, a prepared panel handed over by address, the save of an untitled composition
// as the program quits) ask in a prompt of the main window. A typed path is used; Cancel keeps everything as
// it was. The program runs as in the run tests; the test types and clicks as the user does, on the window's
// thread.
#include "editor/EditorFileCommands.h"
#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitEvent.h"
#include "platform/kit/KitTextEditor.h"
#include "standalone/StandaloneApp.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIFilePanel.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"

#include "tests/standalone/StandaloneRunFixture.h"
#include "tests/support/QuestionAnswers.h"
#include "tests/ui/toolkit/FakeDesktopPrograms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <future>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using namespace standalone_run;

namespace
{

// Runs work on the main window's thread, where typing and clicks arrive, and waits for its result.
template <typename Work> auto OnPromptWindowThread(UIKitWindow& window, Work work) -> decltype(work())
{
    using Result = decltype(work());
    std::promise<Result> done;
    window.RunOnWindowThread(
        [&]
        {
            if constexpr (std::is_void_v<Result>)
            {
                work();
                done.set_value();
            }
            else
                done.set_value(work());
        });
    return done.get_future().get();
}

// A look at the window's layers, on its thread under its lock (the tick thread removes faded layers).
template <typename Look> auto LookAtPromptLayers(UIKitWindow& window, Look look) -> decltype(look())
{
    return OnPromptWindowThread(window,
                                [&]
                                {
                                    if (!window.LockWindow()) return decltype(look()){};
                                    auto result = look();
                                    window.UnlockWindow();
                                    return result;
                                });
}

bool IsPathPrompt(UIElement* element)
{
    return std::string(element->GetName() ? element->GetName() : "") == "pathprompt";
}

// The layer that holds the path prompt, the topmost of them, or null. Window thread, under its lock.
UIElement* PathPromptLayerOf(UIKitWindow& window)
{
    for (int32_t i = window.CountLayers() - 1; i >= 0; --i)
        if (UIElement* element = window.LayerAt(i)->element)
            if (element->FindIf(IsPathPrompt) != nullptr) return element;
    return nullptr;
}

UIElement* PathPromptOf(UIKitWindow& window)
{
    UIElement* layer = PathPromptLayerOf(window);
    return layer != nullptr ? layer->FindIf(IsPathPrompt) : nullptr;
}

// Waits (bounded) until the prompt is up with its field in edit, and gives the text it starts with.
std::optional<std::string> WaitForPathPrompt(UIKitWindow& window)
{
    for (int i = 0; i < 1000; ++i)
    {
        const bool up = LookAtPromptLayers(window, [&window] { return PathPromptOf(window) != nullptr; });
        std::optional<std::string> text = OnPromptWindowThread(window,
                                                               [&window, up]() -> std::optional<std::string>
                                                               {
                                                                   std::shared_ptr<KitTextEditor> editor =
                                                                       window.KitEditor();
                                                                   if (!up || editor == nullptr)
                                                                       return std::nullopt;
                                                                   return editor->Text();
                                                               });
        if (text) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

bool PathPromptGone(UIKitWindow& window)
{
    return WaitFor(
        [&window]
        { return LookAtPromptLayers(window, [&window] { return PathPromptOf(window); }) == nullptr; });
}

// The refusal line under the field: empty while nothing was refused.
std::string PathPromptRefusal(UIKitWindow& window)
{
    return LookAtPromptLayers(
        window,
        [&window]
        {
            UIElement* prompt = PathPromptOf(window);
            auto* line = prompt != nullptr ? dynamic_cast<UIString*>(prompt->ChildAt(1)) : nullptr;
            return line != nullptr ? std::string(line->GetText().String()) : std::string();
        });
}

// Replaces the field's text and ends the edit with Return, as typing does.
void TypeIntoPathPrompt(UIKitWindow& window, const std::string& text)
{
    OnPromptWindowThread(window,
                         [&]
                         {
                             std::shared_ptr<KitTextEditor> editor = window.KitEditor();
                             if (editor == nullptr) return;
                             editor->Select(0, static_cast<int32_t>(editor->Text().size()));
                             window.OnTextInput(text.c_str());
                             window.OnKeyDown(key_code::kReturn, 0, false);
                         });
}

// Presses and releases the pointer on the prompt's button with the label, as input arriving: on the window's
// thread, where the platform delivers the user's input and where the prompt is drawn. False when the prompt
// has no such button.
bool ClickPathPromptButton(HeadlessPlatform& platform, UIKitWindow& window, const char* label)
{
    const std::optional<PRect> frame =
        LookAtPromptLayers(window,
                           [&]() -> std::optional<PRect>
                           {
                               UIElement* layer = PathPromptLayerOf(window);
                               UIElement* button = layer != nullptr
                                                       ? layer->FindIf(
                                                             [label](UIElement* e)
                                                             {
                                                                 auto* b = dynamic_cast<UIButton*>(e);
                                                                 return b != nullptr && b->Label() == label;
                                                             })
                                                       : nullptr;
                               if (button == nullptr) return std::nullopt;
                               return button->GetFrame();
                           });
    if (!frame) return false;
    OnPromptWindowThread(window,
                         [&]
                         {
                             for (const bool down : {true, false})
                             {
                                 kit_event event;
                                 event.type = down ? KitEventType::MouseDown : KitEventType::MouseUp;
                                 event.window = window.GetNativeWindow();
                                 event.where = PPoint(std::floor((frame->left + frame->right) / 2),
                                                      std::floor((frame->top + frame->bottom) / 2));
                                 event.button = 1;
                                 event.clicks = 1;
                                 platform.Inject(event);
                             }
                         });
    return true;
}

// The run tests' program, but with its own file dialogs, on a PATH that holds neither dialog program.
class StandalonePromptPanels : public StandaloneRun
{
protected:
    StandalonePromptPanels()
    {
        programFileDialogs = true;
        programs.Remove("zenity");
        programs.Remove("kdialog");
    }

    UIKitWindow* MainKitWindow() { return dynamic_cast<UIKitWindow*>(app->Editor()->GetWindow()); }
    // Closes the main window; a question whether to save is answered No. A saved composition asks nothing and
    // the program ends at once, its window with it: then there is no window to wait on for a question.
    void CloseWithoutSaving()
    {
        UIKitWindow* window = MainKitWindow();
        const bool asks = app->Editor()->IsCompositionModified();
        CloseMainWindow();
        if (asks) question_answers::PostAnswer(platform, *window, 1, nullptr, 2);
    }

    FakeDesktopPrograms programs;
    ScratchFolder songs;
};

TEST_F(StandalonePromptPanels, SaveAsAsksInTheWindowCancelWritesNothingAndATypedPathIsSavedTo)
{
    const std::string target = songs / "Typed Song";
    std::optional<std::string> firstText;
    bool cancelled = false;
    std::string pathAfterCancel = "(not read)";
    std::vector<std::string> filesAfterCancel;
    std::string refusal;
    std::string pathAfterSave;
    RunWith(
        [&]
        {
            TESKEditor* editor = app->Editor();
            UIKitWindow* window = MainKitWindow();
            ASSERT_NE(window, nullptr);
            PMessage saveAs(file_command::kSaveAs);
            window->PostMessage(&saveAs);
            firstText = WaitForPathPrompt(*window);
            cancelled = ClickPathPromptButton(platform, *window, "Cancel") && PathPromptGone(*window);
            pathAfterCancel = CurrentCompositionPath(editor);
            for (const auto& entry : fs::directory_iterator(songs.Path()))
                filesAfterCancel.push_back(entry.path().filename().string());

            window->PostMessage(&saveAs);
            if (WaitForPathPrompt(*window))
            {
                // A folder is no file name: refused, and the prompt stays for another try.
                TypeIntoPathPrompt(*window, songs.Path());
                refusal = PathPromptRefusal(*window);
                WaitForPathPrompt(*window);
                TypeIntoPathPrompt(*window, target);
                WaitFor([&] { return CurrentCompositionPath(editor) == target + ".vqCOMP"; });
            }
            pathAfterSave = CurrentCompositionPath(editor);
            CloseWithoutSaving();
        });
    ASSERT_TRUE(startedUp);
    ASSERT_TRUE(firstText.has_value()) << "Save As asked nowhere";
    EXPECT_TRUE(firstText->size() >= 9 && firstText->compare(firstText->size() - 9, 9, "/Untitled") == 0)
        << *firstText << ": the prompt proposes the untitled name";
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(pathAfterCancel, "") << "a cancelled Save As leaves the composition untitled";
    EXPECT_TRUE(filesAfterCancel.empty());
    EXPECT_EQ(refusal, "Type a file name after the folder");
    EXPECT_EQ(pathAfterSave, target + ".vqCOMP");
    EXPECT_TRUE(fs::is_regular_file(target + ".vqCOMP"));
    EXPECT_GT(fs::file_size(target + ".vqCOMP"), 0u);
    EXPECT_TRUE(programs.Calls().empty()) << "no dialog program was started";
    EXPECT_TRUE(ended);
}

TEST_F(StandalonePromptPanels, APreparedPanelHandedToTheApplicationAsksInTheMainWindow)
{
    WriteTextFile(songs / "take.vqCOMP", "x");
    std::promise<std::string> chosen;
    std::future<std::string> chosenPath = chosen.get_future();
    UIFilePanel panel(file_panel_mode::kOpenFile, songs.Path().c_str(), nullptr, "Pick a take",
                      [&chosen](UIFilePanel* p) { chosen.set_value(p->GetPath().String()); });
    std::optional<std::string> startText;
    std::string refusal;
    bool called = false;
    RunWith(
        [&]
        {
            UIKitWindow* window = MainKitWindow();
            ASSERT_NE(window, nullptr);
            PMessage run(app_message::kRunPanel);
            run.AddPointer("filepanel", &panel);
            application.PostMessage(&run);
            startText = WaitForPathPrompt(*window);
            if (startText)
            {
                TypeIntoPathPrompt(*window, "missing.vqCOMP");
                refusal = PathPromptRefusal(*window);
                WaitForPathPrompt(*window);
                // Relative to the panel's start folder.
                TypeIntoPathPrompt(*window, "take.vqCOMP");
                called = chosenPath.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
            }
            CloseWithoutSaving();
        });
    ASSERT_TRUE(startedUp);
    ASSERT_TRUE(startText.has_value()) << "the prepared panel asked nowhere";
    EXPECT_EQ(*startText, songs.Path() + "/");
    EXPECT_EQ(refusal, "There is no file " + songs.Path() + "/missing.vqCOMP");
    ASSERT_TRUE(called) << "the panel's callback never ran";
    EXPECT_EQ(chosenPath.get(), songs.Path() + "/take.vqCOMP");
    EXPECT_EQ(panel.GetResult(), 0);
}

// A request from a looper that is no window (a background job's) has no window of its own to ask in: the
// main window asks, and the typed path goes back to the asking looper.
TEST_F(StandalonePromptPanels, AnOpenAskedByALooperThatIsNoWindowAsksInTheMainWindow)
{
    WriteTextFile(songs / "take.vqCOMP", "x");
    std::promise<std::string> answered;
    std::future<std::string> answer = answered.get_future();
    auto* asker = new PLooper("asker");
    asker->AddHandler(
        FourCC("Open"),
        [](void* data, PMessage* message)
        {
            static_cast<std::promise<std::string>*>(data)->set_value(message->GetString("file", ""));
            return true;
        },
        &answered);
    asker->Run();
    std::optional<std::string> startText;
    bool replied = false;
    size_t windows = 0;
    RunWith(
        [&]
        {
            UIKitWindow* window = MainKitWindow();
            ASSERT_NE(window, nullptr);
            PMessage open(app_message::kOpenPanel);
            open.AddInt32("message", static_cast<int32_t>(FourCC("Open")));
            open.AddPointer("looper", asker);
            open.AddString("path", songs.Path().c_str());
            open.AddString("title", "Open a take");
            application.PostMessage(&open);
            startText = WaitForPathPrompt(*window);
            windows = UIKitWindow::LiveWindows().size();
            if (startText)
            {
                TypeIntoPathPrompt(*window, "take.vqCOMP");
                replied = answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
            }
            CloseWithoutSaving();
        });
    asker->Quit();
    ASSERT_TRUE(startedUp);
    ASSERT_TRUE(startText.has_value()) << "the request asked nowhere in the main window";
    EXPECT_EQ(*startText, songs.Path() + "/");
    EXPECT_EQ(windows, 1u) << "no window of its own was made beside the main window";
    ASSERT_TRUE(replied) << "the asking looper got no answer";
    EXPECT_EQ(answer.get(), songs.Path() + "/take.vqCOMP");
    EXPECT_TRUE(programs.Calls().empty()) << "no dialog program was started";
}

TEST_F(StandalonePromptPanels, AnUntitledCompositionSavedAtQuitAsksWhereCancelKeepsItOpenATypedPathSavesIt)
{
    const std::string target = songs / "Quit Song";
    question_answers::asked_question firstQuestion;
    bool firstYes = false;
    bool promptUp = false;
    bool cancelled = false;
    bool stillOpen = false;
    bool stillModified = false;
    bool secondYes = false;
    bool secondPrompt = false;
    RunWith(
        [&]
        {
            TESKEditor* editor = app->Editor();
            UIKitWindow* window = MainKitWindow();
            ASSERT_NE(window, nullptr);
            editor->MarkCompositionModified();
            application.PostMessage(app_message::kQuit);
            firstYes = question_answers::PostAnswer(platform, *window, 0, &firstQuestion);
            promptUp = WaitForPathPrompt(*window).has_value();
            cancelled = ClickPathPromptButton(platform, *window, "Cancel");
            WaitFor(
                [this]
                {
                    const auto log = Lines(cleanupLog);
                    return std::count(log.begin(), log.end(), "User pressed Cancel, abort Cleanup\n") > 0;
                });
            stillOpen = app->Editor() != nullptr && !application.IsQuitting() && !app->ShutdownStarted();
            stillModified = editor->IsCompositionModified();

            // Asked again: this time a path is typed, and the program saves there and ends.
            application.PostMessage(app_message::kQuit);
            secondYes = question_answers::PostAnswer(platform, *window, 0);
            secondPrompt = WaitForPathPrompt(*window).has_value();
            if (secondPrompt) TypeIntoPathPrompt(*window, target);
        });
    ASSERT_TRUE(startedUp);
    EXPECT_TRUE(firstYes);
    EXPECT_EQ(firstQuestion.title, "Composition Changed");
    EXPECT_TRUE(promptUp) << "the save at quit asked nowhere";
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(stillOpen) << "Cancel at the prompt keeps the program open";
    EXPECT_TRUE(stillModified) << "and the changes unsaved, not thrown away";
    EXPECT_TRUE(secondYes);
    EXPECT_TRUE(secondPrompt);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(fs::is_regular_file(target + ".vqCOMP"));
    EXPECT_GT(fs::file_size(target + ".vqCOMP"), 0u);
    const auto log = Lines(cleanupLog);
    EXPECT_EQ(std::count(log.begin(), log.end(), "User pressed Cancel, abort Cleanup\n"), 1);
    EXPECT_TRUE(programs.Calls().empty()) << "no dialog program was started";
}

} // namespace
