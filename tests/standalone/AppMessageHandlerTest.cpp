// The application's message handler before the main editor exists: which codes it takes, the file named on
// the command line, alerts and file dialogs for other threads, and a quit that comes first.
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/os/PlatformAlert.h"
#include "standalone/AlertBox.h"
#include "standalone/ProgramEntry.h"
#include "standalone/StandaloneApp.h"

#include "framework/PLooper.h"

#include "tests/ui/toolkit/TestWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

// Member order matters here: app keeps using application and platform and logs into log, so those
// three are declared before it and destroyed after it.
class AppMessages : public ::testing::Test
{
protected:
    // The current platform is a process-wide pointer to this fixture's member, so TearDown clears
    // it before the member is destroyed.
    void SetUp() override { Platform::SetCurrent(&platform); }
    void TearDown() override { Platform::SetCurrent(nullptr); }

    // Calls the handler directly on the test's thread, with app as the data pointer a looper would
    // pass. No looper has to run, and effects can be checked as soon as it returns.
    bool Handle(PMessage& message) { return StandaloneApp::app_message_handler(&app, &message); }

    HeadlessPlatform platform;
    PApplication application{StandaloneApp::kInitialSignature, true};
    std::vector<std::string> log;
    StandaloneApp app{application, platform, LoggingOptions()};

    // Runs while app is being initialized, when log already exists. The callback keeps this and
    // copies each text into a string, so the lines outlast the caller's buffer.
    StandaloneApp::Options LoggingOptions()
    {
        StandaloneApp::Options options;
        options.log = [this](const char* text, int32_t) { log.push_back(text); };
        return options;
    }
};

TEST_F(AppMessages, AcceptsItsOwnCodesAndLeavesTheRest)
{
    struct code_case
    {
        uint32_t code;
        bool handled;
    };
    // The audio device commands and notifications are taken, and do nothing while no editor holds the
    // renderer and the preferences they change.
    const code_case cases[] = {
        {FourCC("_RTR"), true}, {FourCC("UpdM"), true},  {FourCC("Welc"), true},  {FourCC("HAPI"), true},
        {FourCC("HDEV"), true}, {FourCC("Abuf"), true},  {FourCC("Srat"), true},  {FourCC("ASCH"), true},
        {FourCC("AsiW"), true}, {FourCC("Xyzw"), false}, {FourCC("_KYD"), false},
    };
    // One app takes the whole list in turn, so an earlier message must not change whether a later
    // code is accepted.
    for (const code_case& c : cases)
    {
        PMessage message(c.code);
        EXPECT_EQ(Handle(message), c.handled) << std::hex << c.code;
    }
    for (const uint32_t code : {2011u, 2012u, 2013u})
    {
        PMessage message(code);
        EXPECT_TRUE(Handle(message)) << code;
    }
}

TEST_F(AppMessages, AFileNamedFirstWaitsForTheEditorAndAnOptionOpensNothing)
{
    struct argument_case
    {
        const char* label;
        std::vector<const char*> argv;
        const char* pending;
    };
    const argument_case cases[] = {
        {"a composition", {"/opt/Velquor_x64", "/home/u/Song.vqCOMP"}, "/home/u/Song.vqCOMP"},
        {"an option first, even with a file after it",
         {"/opt/Velquor_x64", "-safe", "/home/u/Song.vqCOMP"},
         ""},
        {"no argument", {"/opt/Velquor_x64"}, ""},
    };
    for (const argument_case& c : cases)
    {
        // A new app for each case, so that a pending file from the case before cannot show up in
        // this one.
        StandaloneApp fresh(application, platform, {});
        PMessage message(app_message::kArguments);
        // Adding under one name repeatedly builds a list in order, with the program's path at
        // index 0. For the second case argc is 3 and the first real argument is "-safe", so the
        // pending file stays empty although a path follows.
        for (const char* argument : c.argv)
            message.AddString("argv", argument);
        message.AddInt32("argc", static_cast<int32_t>(c.argv.size()));
        EXPECT_TRUE(StandaloneApp::app_message_handler(&fresh, &message)) << c.label;
        EXPECT_STREQ(fresh.PendingFile().String(), c.pending) << c.label;
    }
}

TEST_F(AppMessages, AnAlertFromAnotherThreadShowsItsTextsOrTheDefaults)
{
    PMessage given(app_message::kAlert);
    given.AddString("title", "Audio Error");
    given.AddString("msg", "The device went away.");
    EXPECT_TRUE(Handle(given));
    // Carries neither title nor msg, so both texts of the second box have to come from the
    // handler's defaults.
    PMessage bare(app_message::kAlert);
    EXPECT_TRUE(Handle(bare));

    const auto boxes = platform.ShownMessageBoxes();
    // Stops the test here on a wrong count, because the lines below index into the list.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].icon, MessageBoxIcon::Error);
    EXPECT_STREQ(boxes[0].caption.String(), "Audio Error");
    EXPECT_STREQ(boxes[0].text.String(), "The device went away.");
    EXPECT_STREQ(boxes[1].caption.String(), "Warning");
    EXPECT_STREQ(boxes[1].text.String(), "An unspecified error occured.");
}

TEST_F(AppMessages, AQuitBeforeTheEditorExistsShutsDownAtOnceAndOnlyOnce)
{
    PMessage quit(app_message::kQuit);
    EXPECT_TRUE(Handle(quit));
    EXPECT_TRUE(app.ShutdownStarted());
    EXPECT_TRUE(application.IsQuitting());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "Cleaning up...");
    EXPECT_EQ(log.back(), "Clean up finished...");
    // Nothing is asked: there is no composition to save.
    EXPECT_TRUE(platform.ShownMessageBoxes().empty());

    // The second quit is still accepted, but the log must not grow: a repeated clean-up would add
    // its lines again.
    const size_t lines = log.size();
    EXPECT_TRUE(Handle(quit));
    EXPECT_EQ(log.size(), lines);
}

} // namespace

namespace
{

// Receives the replies of the file dialogs on a looper thread of its own.
struct ReplyLooper
{
    PLooper* looper = new PLooper("replies");
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::pair<uint32_t, std::string>> replies;

    ReplyLooper()
    {
        // The handler is added before the looper runs, so no message can be dispatched without it.
        // Passing this as data is what lets the static Record find its object.
        looper->AddHandler(looper_code::kAnyCode, &ReplyLooper::Record, this);
        looper->Run();
    }
    ~ReplyLooper() { looper->Quit(); }

    static bool Record(void* data, PMessage* message)
    {
        auto* self = static_cast<ReplyLooper*>(data);
        // Record runs on the looper's thread while Drained copies the list on the test's thread,
        // so both take the mutex.
        std::lock_guard lock(self->mutex);
        const char* file = message->GetString("file", 0);
        // A reply without a file is kept as an empty string, since a std::string cannot be built
        // from null. A cancelled dialog that did answer would therefore appear as an extra entry
        // and fail the comparison.
        self->replies.emplace_back(message->what, file != nullptr ? file : "");
        self->arrived.notify_all();
        return true;
    }
    // Everything posted before this call has been handled.
    std::vector<std::pair<uint32_t, std::string>> Drained()
    {
        std::promise<void> done;
        // The lambda queues behind the messages already posted, so once it runs they have been
        // recorded. Calling this from the looper's own thread would wait forever, as the lambda
        // could not run.
        looper->PostLambda(
            [&done](PMessage*, void*)
            {
                done.set_value();
                return true;
            });
        done.get_future().wait();
        std::lock_guard lock(mutex);
        return replies;
    }
};

TEST(AppFilePanels, AConfirmedDialogAnswersTheAskingLooperAndACancelledOneDoesNot)
{
    HeadlessPlatform platform;
    PApplication application{StandaloneApp::kInitialSignature, true};
    std::vector<file_panel_request> asked;
    // One answer for each request, in order. The empty string in the middle stands for a dialog
    // the user cancelled.
    std::vector<PString> answers{PString("/home/u/Song.vqCOMP"), PString(), PString("/home/u/New.vqCOMP")};
    StandaloneApp::Options options;
    options.filePanel = [&](const file_panel_request& request)
    {
        asked.push_back(request);
        // The request was just pushed, so the first call sees size 1 and takes answers[0]. A
        // fourth request would read past the end.
        return answers[asked.size() - 1];
    };
    StandaloneApp app(application, platform, std::move(options));
    ReplyLooper replies;

    const auto request = [&](uint32_t kind, uint32_t reply)
    {
        PMessage message(kind);
        // The code the reply must carry travels as a signed field and is compared as unsigned in
        // the recorded what; the cast keeps its bits.
        message.AddInt32("message", static_cast<int32_t>(reply));
        message.AddPointer("looper", replies.looper);
        message.AddString("path", "/home/u");
        message.AddString("fname", "Untitled.vqCOMP");
        message.AddString("title", "Select a composition to open");
        message.AddString("filters", "Composition Files (*.vqCOMP):*.vqCOMP");
        EXPECT_TRUE(StandaloneApp::app_message_handler(&app, &message));
    };
    request(app_message::kOpenPanel, FourCC("Open"));
    request(app_message::kFolderPanel, FourCC("Fldr"));
    request(app_message::kSavePanel, FourCC("SAV!"));

    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].kind, FilePanelKind::OpenFile);
    EXPECT_EQ(asked[1].kind, FilePanelKind::ChooseFolder);
    EXPECT_EQ(asked[2].kind, FilePanelKind::SaveFile);
    EXPECT_STREQ(asked[0].folder.String(), "/home/u");
    // Each request sends a file name, but an open dialog must drop it, while the save dialog below
    // offers it.
    EXPECT_STREQ(asked[0].fileName.String(), "");
    EXPECT_STREQ(asked[2].fileName.String(), "Untitled.vqCOMP");
    EXPECT_STREQ(asked[0].filters.String(), "Composition Files (*.vqCOMP):*.vqCOMP");
    // The folder request has no entry: its dialog was cancelled, so its looper hears nothing.
    const std::vector<std::pair<uint32_t, std::string>> expected{{FourCC("Open"), "/home/u/Song.vqCOMP"},
                                                                 {FourCC("SAV!"), "/home/u/New.vqCOMP"}};
    EXPECT_EQ(replies.Drained(), expected);
}

} // namespace

namespace
{

// The worker's alert is raised first but shown last. It waits in the queue behind a blocked
// lambda, while the main thread's alert skips the queue, so "Note" is box 0 and "Audio Error" box
// 1.
TEST(AppAlerts, AnotherThreadsAlertGoesThroughTheLooperWithoutWaitingAndTheMainThreadsIsShownAtOnce)
{
    HeadlessPlatform platform;
    PApplication application{StandaloneApp::kInitialSignature, true};
    StandaloneApp app(application, platform, {});
    // Registers the app's handler with the looper, so that an alert posted from another thread
    // reaches it as a message.
    application.AddHandler(looper_code::kAnyCode, &StandaloneApp::app_message_handler, &app);
    ASSERT_EQ(application.Run(), 0u); // this thread becomes the main thread
    InstallAlertBoxes(application, platform);

    // The looper is busy: a worker's alert must not wait for it.
    std::promise<void> release;
    // A shared future can be copied into the lambda. The looper's thread then stays blocked in it
    // until release is set.
    std::shared_future<void> released = release.get_future().share();
    application.PostLambda(
        [released](PMessage*, void*)
        {
            released.wait();
            return true;
        });
    std::thread worker([]
                       { vq::os::PlatformAlert(vq::os::AlertKind::Warning, "Audio Error", "Device lost."); });
    // The looper is still blocked here, so an alert that waited for it would hang the test at this
    // join rather than fail a check.
    worker.join();
    EXPECT_TRUE(platform.ShownMessageBoxes().empty());

    vq::os::PlatformAlert(vq::os::AlertKind::Information, "Note", "Shown here.");
    release.set_value();
    // Queued behind the worker's alert, so when it runs that alert has been handled and the boxes
    // can be counted.
    std::promise<void> drained;
    application.PostLambda(
        [&drained](PMessage*, void*)
        {
            drained.set_value();
            return true;
        });
    drained.get_future().wait();
    // The handler is global to the process while application and platform are locals of this test,
    // so it is removed before they go.
    vq::os::SetAlertHandler(nullptr);
    // The owner of the application looper ends its thread before the object goes.
    application.Quit();

    const auto boxes = platform.ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_STREQ(boxes[0].caption.String(), "Note");
    EXPECT_EQ(boxes[0].icon, MessageBoxIcon::Information);
    EXPECT_STREQ(boxes[1].caption.String(), "Audio Error");
    EXPECT_STREQ(boxes[1].text.String(), "Device lost.");
}

} // namespace

namespace
{

// A window whose alert layer is shown and never answered, as a start-up alert the user has not reached.
class UnansweredAlertWindow : public TestWindow
{
public:
    bool ShowAlert(const char*, const char*, std::function<void()> answered) override
    {
        // The callback is stored before shown is set. The test's thread reads kept after it has
        // seen shown, and the atomic makes the earlier write visible to it.
        kept = std::move(answered);
        shown.store(true);
        return true;
    }
    std::function<void()> kept;
    std::atomic<bool> shown{false};
};

// A quit request (a signal, the close button) answers the alerts still waiting, so that a start-up waiting
// for one gets on to the quit; the answer the layer gives later changes nothing.
TEST(AppAlerts, AQuitRequestAnswersTheAlertsStillWaiting)
{
    HeadlessPlatform platform;
    UnansweredAlertWindow window;
    std::atomic<bool> returned{false};
    // ShowAlertBox blocks until it is answered, so it needs a thread of its own while the test
    // plays the quit request.
    std::thread startup(
        [&]
        {
            ShowAlertBox(platform, &window, MessageBoxIcon::Warning, "ALSA Error",
                         "Failed to initialize audio device 'default'");
            returned.store(true);
        });
    // Dismissing before the window has the alert could find nothing to answer, and the start-up
    // thread would then wait on.
    while (!window.shown.load())
        std::this_thread::yield();
    // Gives a call that wrongly returns early time to set returned before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned.load()) << "waits for its answer";
    DismissAlertBoxes();
    // Returns once ShowAlertBox has been let go; if the dismissal did not reach it, the test would
    // hang here.
    startup.join();
    EXPECT_TRUE(returned.load());
    // The layer's late answer arrives after the waiting call has ended, so the callback must not
    // depend on anything from that call's stack.
    window.kept();
    DismissAlertBoxes(); // nothing waits any more
}

} // namespace
