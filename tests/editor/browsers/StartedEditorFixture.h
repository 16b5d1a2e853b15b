#pragma once

// An editor started as the program starts it, headless: a data folder of its own over the shipped libraries,
// the song editor's panel and the docked library browsers (a test adds its panels in RegisterPanels), the
// start-up job run and its window drained.
#include "editor/EditorShutdown.h"
#include "editor/TESKEditor.h"
#include "editor/browsers/UIPhraseDB.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/PApplication.h"
#include "framework/PEvent.h"
#include "framework/PFontManager.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/ScratchFolder.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <string>

class StartedEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        Platform::SetCurrent(&platform);
        ASSERT_EQ(application.ChooseDataFolder(), 0);
        application.LoadSettings(application.DefaultSettingsPath().String());
        application.Settings().SetInt32("updchkint", 0);
        // Neither a first start nor the first after an update: their notices would lie over the pictures.
        application.Settings().SetInt32("firsttimeV2", 0);
        application.Settings().SetString("lastver", "6.2.0");
        ChooseSettings(application.Settings());
        PFontManager::Get()->LoadEmbeddedFonts();
        const PMessage stored = application.Settings().Snapshot();
        UIColorManager::Acquire(&stored);
        editor = new TESKEditor(nullptr, nullptr, nullptr, nullptr);
        RegisterSongEditorPanel(*editor, nullptr);
        RegisterLibraryBrowsers(*editor);
        RegisterPanels(*editor);
        editor->RunStartupJob(nullptr);
        editor->CustomLoaders().JoinCustomLoaders();
        window = dynamic_cast<UIKitWindow*>(editor->GetWindow());
        ASSERT_NE(window, nullptr);
        Drain();
        Context* bus = editor->GetBusContext();
        ASSERT_NE(bus, nullptr);
        songEditor = dynamic_cast<SongEditorContext*>(bus->FindChild("songeditor"));
        ASSERT_NE(songEditor, nullptr);
    }
    void TearDown() override
    {
        if (editor != nullptr && window != nullptr) Drain();
        ShutDownEditor(editor);
        application.Settings().Edit([](PMessage& settings) { UIColorManager::Release(&settings); });
        Platform::SetCurrent(nullptr);
    }
    // The panels a test needs beside the song editor and the browsers, registered before the start-up job.
    virtual void RegisterPanels(TESKEditor&) {}
    // The settings a test starts the editor with, beside those above (a user's font size, say).
    virtual void ChooseSettings(SettingsStore&) {}

    void Drain()
    {
        for (int round = 0; round < 4; ++round)
        {
            PEvent done;
            window->PostLambda(
                [&](PMessage*, void*)
                {
                    done.Signal();
                    return true;
                });
            ASSERT_TRUE(done.WaitFor(10'000'000));
            if (round >= 1 && window->CountQueued() == 0) return;
        }
    }
    void Frames()
    {
        platform.RunMainThreadJobs();
        window->RunFrame();
        platform.RunFrames();
    }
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
        ASSERT_TRUE(done.WaitFor(10'000'000));
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundle{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    HeadlessPlatform platform;
    PApplication application{"", false};
    TESKEditor* editor = nullptr;
    UIKitWindow* window = nullptr;
    SongEditorContext* songEditor = nullptr;
};
