// An editor on a headless window with a running looper, a playback hub, an application object whose data
// folder is a scratch folder and which records the file dialogs it is asked for, and a clean history store.
// Commands are posted to the window as the controls post them and run through the file commands' table.
#pragma once

#include "tests/model/song/SavedSongBody.h"
#include "tests/support/QuestionAnswers.h"
#include "tests/support/ScratchFolder.h"

#include "editor/EditorCommandTable.h"
#include "editor/EditorFileCommands.h"
#include "editor/TESKEditor.h"
#include "framework/PApplication.h"
#include "framework/PEvent.h"
#include "framework/PMessage.h"
#include "model/song/CompositionHistory.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class EditorFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        application = std::make_unique<PApplication>("", false);
        application->SetDataFolder(scratch.Path().c_str());
        application->AddHandler(file_command::kOpenDialog, RecordDialog, this);
        application->AddHandler(file_command::kSaveDialog, RecordDialog, this);
        application->Run();

        CompositionHistory& history = CompositionHistory::Get();
        history.settingsFolder.SetTo((scratch / "Settings").c_str());
        history.clock = [this] { return historyTime; };
        history.Open(nullptr, true);

        window = new UIKitWindow(&platform, PRect(0, 0, 400, 300), "editorwindow", "Velquor");
        window->SetTickClock([] { return int64_t(1'000'000'000); }, true);
        window->AddHandler(looper_code::kAnyCode, RunCommand, this);
        window->Run();

        AddFileCommands(table);
        editor = std::make_unique<TESKEditor>(nullptr, nullptr, nullptr, window);
        editor->AttachWindowAndHub(window, &hub);
        Song* first = editor->CreateDefaultComposition();
        editor->ReplaceSong(first, false, nullptr);
    }

    void TearDown() override
    {
        Drain();
        hub.RemoveAllRenderers();
        // The editor goes before its window: its end stores the window's frame and empties its tree.
        editor.reset();
        window->Quit();
        CompositionHistory::Get().clock = HistoryTime::Now;
        CompositionHistory::Get().Open(nullptr, true);
        application->Quit();
    }

    // Posts the command to the window and waits until it and whatever it posted (snapshots, re-posted
    // commands) has run.
    void Post(PMessage message)
    {
        window->PostMessage(&message);
        Drain();
    }
    void Post(uint32_t code) { Post(PMessage(code)); }
    void PostWithFile(uint32_t code, const std::string& path, const char* field = "file")
    {
        PMessage message(code);
        message.AddString(field, path.c_str());
        Post(std::move(message));
    }
    // The questions the editor asks in its window, answered in order by their buttons as the user does.
    using asked_question = question_answers::asked_question;
    std::vector<asked_question> AnswerQuestions(const std::vector<int32_t>& answers)
    {
        std::vector<asked_question> asked;
        for (const int32_t answer : answers)
        {
            asked_question question;
            EXPECT_TRUE(question_answers::AnswerQuestion(platform, *window, answer, &question))
                << "no question to answer " << answer;
            asked.push_back(question);
        }
        return asked;
    }
    // Posts the command, answers the questions it asks, and waits until it has run.
    std::vector<asked_question> PostAnswering(PMessage message, const std::vector<int32_t>& answers)
    {
        window->PostMessage(&message);
        std::vector<asked_question> asked = AnswerQuestions(answers);
        Drain();
        return asked;
    }
    std::vector<asked_question> PostWithFileAnswering(uint32_t code, const std::string& path,
                                                      const std::vector<int32_t>& answers)
    {
        PMessage message(code);
        message.AddString("file", path.c_str());
        return PostAnswering(std::move(message), answers);
    }
    // Runs work on the window's thread, answering the questions it asks.
    template <typename Work>
    std::vector<asked_question> OnWindowAnswering(const std::vector<int32_t>& answers, Work work)
    {
        PEvent done;
        window->PostLambda(
            [&](PMessage*, void*)
            {
                work();
                done.Signal();
                return true;
            });
        std::vector<asked_question> asked = AnswerQuestions(answers);
        EXPECT_TRUE(done.WaitFor(10'000'000));
        Drain();
        return asked;
    }

    // Runs work on the window's thread and answers every question asked meanwhile (by the work, or by what
    // the window handles before it) with answer; how many were asked.
    template <typename Work> int32_t OnWindowAnsweringEach(int32_t answer, Work work)
    {
        PEvent done;
        window->PostLambda(
            [&](PMessage*, void*)
            {
                work();
                done.Signal();
                return true;
            });
        int32_t asked = 0;
        for (int step = 0; !done.WaitFor(5'000); ++step)
        {
            if (step == 2000) ADD_FAILURE() << "the window's thread did not come back";
            if (window->OpenQuestionLayers().empty())
                platform.RunMainThreadJobs();
            else if (question_answers::AnswerQuestion(platform, *window, answer))
                ++asked;
        }
        return asked;
    }

    // Waits until the window has handled everything posted so far; twice, for what those messages posted.
    // It waits for that and for nothing else: a slow machine (a checking build, a busy host) only makes it
    // take longer, and the main-thread jobs the window may wait for meanwhile are run.
    void Drain()
    {
        for (int round = 0; round < 2; ++round)
        {
            PEvent done;
            window->PostLambda(
                [&done](PMessage*, void*)
                {
                    done.Signal();
                    return true;
                });
            while (!done.WaitFor(5'000))
                platform.RunMainThreadJobs();
        }
    }
    // Runs work on the window's thread, where the editor's operations run.
    template <typename Work> void OnWindow(Work work)
    {
        PEvent done;
        window->PostLambda(
            [&](PMessage*, void*)
            {
                work();
                done.Signal();
                return true;
            });
        while (!done.WaitFor(5'000))
            platform.RunMainThreadJobs();
        Drain();
    }

    // The texts of every message and bubble the window shows.
    std::vector<std::string> ShownTexts()
    {
        std::vector<std::string> texts;
        window->LockWindow();
        for (int i = 0; i < window->CountLayers(); ++i)
            Collect(window->LayerAt(i)->element, texts);
        window->UnlockWindow();
        return texts;
    }
    bool Shows(const std::string& text)
    {
        for (const std::string& shown : ShownTexts())
            if (shown == text) return true;
        return false;
    }

    // The file dialogs the application was asked for, once it has handled what was posted to it.
    std::vector<PMessage> Dialogs()
    {
        PEvent done;
        application->PostLambda(
            [&](PMessage*, void*)
            {
                done.Signal();
                return true;
            });
        EXPECT_TRUE(done.WaitFor(10'000'000));
        std::lock_guard guard(dialogMutex);
        return dialogs;
    }

    Song* Current() { return editor->GetSong(); }
    // The body the current song would be saved with now.
    std::string CurrentBody()
    {
        editor->WriteEditorState(Current());
        return SavedSongBody(*Current());
    }
    std::string BodyOfFile(const std::string& path)
    {
        Song loaded;
        if (loaded.Load(path.c_str()) != 0) return "unreadable: " + std::string(loaded.fileError.String());
        return SavedSongBody(loaded);
    }
    // An edit the user makes, recorded as the editor records every edit.
    void Edit(const char* label, float tempo)
    {
        OnWindow(
            [&]
            {
                Current()->rootFragment->tempo = tempo;
                editor->Do("%s", label);
            });
    }

    // Two bodies compared without printing their bytes.
    static ::testing::AssertionResult SameBody(const std::string& a, const std::string& b)
    {
        if (a == b) return ::testing::AssertionSuccess();
        size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at])
            ++at;
        return ::testing::AssertionFailure()
               << "bodies of " << a.size() << " and " << b.size() << " bytes differ from byte " << at
               << (a.rfind("unreadable", 0) == 0 ? " (" + a + ")" : "");
    }

    ScratchFolder scratch;
    HeadlessPlatform platform;
    std::unique_ptr<PApplication> application;
    UIKitWindow* window = nullptr;
    RTSongRendererHandler hub;
    EditorCommandTable table;
    std::unique_ptr<TESKEditor> editor;
    HistoryTime historyTime{2026, 12, 17, 12, 0, 0};

private:
    static bool RunCommand(void* data, PMessage* message)
    {
        auto* self = static_cast<EditorFilesTest*>(data);
        return self->table.Dispatch(*self->editor, *message);
    }
    static bool RecordDialog(void* data, PMessage* message)
    {
        auto* self = static_cast<EditorFilesTest*>(data);
        std::lock_guard guard(self->dialogMutex);
        self->dialogs.push_back(*message);
        return true;
    }
    static void Collect(UIElement* element, std::vector<std::string>& out)
    {
        if (element == nullptr) return;
        if (auto* label = dynamic_cast<UIString*>(element)) out.emplace_back(label->GetText().String());
        for (int i = 0; i < element->CountChildren(); ++i)
            Collect(element->ChildAt(i), out);
    }

    std::mutex dialogMutex;
    std::vector<PMessage> dialogs;
};
