// The standalone's whole life on the headless platform, as the run tests drive it: the application object's
// looper runs the start-up while the test thread, as the program's main thread, runs the window's event loop.
#pragma once

#include "editor/TESKEditor.h"
#include "framework/PApplication.h"
#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/midi/FakeMidiBackend.h"
#include "standalone/StandaloneApp.h"
#include "standalone/StandaloneAudioBackends.h"
#include "standalone/midi/MIDIDeviceManager.h"
#include "ui/window/UIWindowBase.h"

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace standalone_run
{

// Runs work on the editor window's thread and waits for it.
inline void OnWindowThread(TESKEditor* editor, const std::function<void()>& work)
{
    std::promise<void> done;
    editor->GetWindow()->PostLambda(
        [&](PMessage*, void*)
        {
            work();
            done.set_value();
            return true;
        });
    done.get_future().wait();
}

// Stops playback on the window's thread under the window's lock, as the transport's button does: the window
// lays itself out and draws under that lock on another thread.
inline void StopAsTheTransportDoes(TESKEditor* editor)
{
    OnWindowThread(editor,
                   [editor]
                   {
                       UIWindowBase* window = editor->GetWindow();
                       const bool locked = window != nullptr && window->LockWindow();
                       editor->StopPlayback(false, false);
                       if (locked) window->UnlockWindow();
                   });
}

// Polls until done() or about a minute has passed (a whole start loads every library).
inline bool WaitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 6000; ++i)
    {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

class StandaloneRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        Platform::SetCurrent(&platform);
        auto backend = std::make_unique<vq::midi::FakeMidiBackend>();
        fakeMidi = backend.get();
        fakeMidi->SetOutputs({"Fake Synth"});
        fakeMidi->SetInputs({"Fake Keys", "Fake Surface"});
        midiDevices = std::make_unique<MIDIDeviceManager>(std::move(backend));
        StandaloneApp::Options options;
        options.midiDevices = midiDevices.get();
        options.sleep = [this](int32_t milliseconds)
        {
            std::lock_guard guard(mutex);
            sleeps.push_back(milliseconds);
        };
        options.startupObserver = [this](const char* text, const char* status)
        {
            std::lock_guard guard(mutex);
            startupLog.push_back(std::string(text) + "|" + status);
        };
        // The file dialogs are asked here instead of the desktop, and cancelled unless a test chose a file.
        if (!programFileDialogs)
            options.filePanel = [this](const file_panel_request& request)
            {
                std::lock_guard guard(mutex);
                filePanels.push_back(request);
                PString chosen;
                chosen.SetTo(filePanelAnswer.c_str());
                return chosen;
            };
        options.log = [this](const char* text, int32_t)
        {
            std::lock_guard guard(mutex);
            cleanupLog.push_back(text);
        };
        app = std::make_unique<StandaloneApp>(application, platform, std::move(options));
        // An earlier start offered the VST3 scan: its question would take the window's first answers. The
        // settings a test writes into the data folder replace these.
        application.Settings().SetInt8("vst3_plugin_scanning_offered", 1);
    }
    void TearDown() override
    {
        app.reset();
        SetAudioBackendFactory(nullptr);
        Platform::SetCurrent(nullptr);
    }

    // Runs the program on this thread while driver runs beside it, once the editor is up.
    int32_t RunWith(const std::function<void()>& driver)
    {
        std::thread beside(
            [this, &driver]
            {
                const bool up = WaitFor(
                    [this]
                    {
                        TESKEditor* editor = app->Editor();
                        // The audio device opens after the window build, at the start-up's very end.
                        return app->ShutdownStarted() || app->StartupExitCode() != 0 ||
                               (editor != nullptr && editor->IsReady() && app->StartupFinished());
                    });
                startedUp = up && !app->ShutdownStarted() && app->StartupExitCode() == 0;
                if (startedUp) driver();
                // A shutdown that never ends would hang the test: it fails instead.
                ended = WaitFor([this] { return application.IsQuitting(); });
                if (!ended) application.Quit();
            });
        const int32_t result = app->Run();
        beside.join();
        return result;
    }

    void CloseMainWindow() { app->MainWindow()->PostMessage(looper_code::kQuitRequest); }

    std::vector<std::string> Lines(const std::vector<std::string>& lines)
    {
        std::lock_guard guard(mutex);
        return lines;
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundle{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    HeadlessPlatform platform;
    PApplication application{StandaloneApp::kInitialSignature, true};
    vq::midi::FakeMidiBackend* fakeMidi = nullptr;
    std::unique_ptr<MIDIDeviceManager> midiDevices; // outlives the program, as the process-wide one does
    std::unique_ptr<StandaloneApp> app;
    std::mutex mutex;
    std::vector<int32_t> sleeps;
    std::vector<std::string> startupLog;
    std::vector<std::string> cleanupLog;
    std::vector<file_panel_request> filePanels;
    std::string filePanelAnswer; // guarded by mutex: what every file dialog answers (empty: cancelled)
    bool startedUp = false;
    bool ended = false;
    // Set by a derived fixture's constructor: the program shows its own file dialogs.
    bool programFileDialogs = false;
};

// Reads the current composition's path on the editor window's thread, where the file commands change it.
inline std::string CurrentCompositionPath(TESKEditor* editor)
{
    std::promise<std::string> path;
    editor->GetWindow()->PostLambda(
        [editor, &path](PMessage*, void*)
        {
            Song* song = editor->GetSong();
            const char* file = song != nullptr ? song->GetFilePath() : nullptr;
            path.set_value(file != nullptr ? file : "");
            return true;
        });
    return path.get_future().get();
}

} // namespace standalone_run
