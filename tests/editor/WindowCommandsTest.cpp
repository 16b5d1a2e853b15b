// The main window's own commands, run as the window runs them: the rows as one table of (message, state
// before) -> (state after, messages posted, texts shown), then the ones that ask, record or wait for a
// server.
#include "tests/editor/EditorFilesFixture.h"
#include "tests/editor/UpdateTestServer.h"

#include "editor/EditorWindowCommands.h"
#include "editor/KeyboardFocusHandler.h"
#include "editor/StartupFlags.h"
#include "editor/UpdateCheck.h"
#include "fileio/AudioSamplePool.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/CompositionHistory.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"
#include "playback/RTMidiEventHandler.h"
#include "tests/support/RecordingContext.h"
#include "ui/toolkit/ShellOpen.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// One call of the link opener or the mail composer, with the arguments it was given. A link leaves
// subject and body empty.
struct window_command_link
{
    std::string kind; // "link" or "mail"
    std::string address;
    std::string subject;
    std::string body;
};

// Runs the window's commands with recorders in place of the link opener and the mail composer, so
// a test reads what would have been opened. Two application codes are recorded the same way. The
// lists grow through a whole test and are not cleared between steps, so a test looks at the last
// entry or compares counts.
class WindowCommandsTest : public EditorFilesTest
{
protected:
    // The base fixture goes first, because the lines after it use its table, application and
    // editor.
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        AddWindowCommands(table);
        for (uint32_t code : {window_command::kWelcome, window_command::kUpdatedNotice})
            application->AddHandler(code, RecordApplicationCode, this);
        // Both recorders keep a pointer to this fixture and take linkMutex, so they must not be
        // called while a test holds that lock.
        editor->Updates().SetLinkOpener(
            [this](const char* address)
            {
                std::lock_guard guard(linkMutex);
                links.push_back({"link", address, "", ""});
                return true;
            });
        editor->Updates().SetMailComposer(
            [this](const char* address, const char* subject, const char* body)
            {
                std::lock_guard guard(linkMutex);
                links.push_back({"mail", address, subject, body});
                return true;
            });
        // The start-up flags are global state: cleared here and again in TearDown, so flags set by
        // one test do not change the notices of the next.
        startup_flag::Set(0);
    }
    void TearDown() override
    {
        // Ends a check that may still be running while the editor and the recorders it reports to
        // exist; the base's TearDown comes after it.
        editor->Updates().EndUpdateCheck();
        startup_flag::Set(0);
        EditorFilesTest::TearDown();
    }

    std::vector<uint32_t> ApplicationCodes()
    {
        // Must come before the lock: the recording handler takes codeMutex too, so waiting for it
        // with the mutex held would never end.
        Dialogs(); // waits until the application handled what was posted to it
        std::lock_guard guard(codeMutex);
        return applicationCodes;
    }
    std::vector<window_command_link> Links()
    {
        // The copy is made while the lock is held, so the caller can read it while further links
        // are recorded.
        std::lock_guard guard(linkMutex);
        return links;
    }
    // The label of the undo step the composition stands at. An index of 0 or below gives an empty
    // text, so a test that finds its label also knows that a step was added after the first entry.
    // The history's lock is held until the label is copied.
    std::string CurrentHistoryLabel()
    {
        CompositionHistory& history = CompositionHistory::Get();
        auto lock = history.LockTable();
        const int32_t index = history.FindIndex(history.GetCurrentId());
        return index > 0 ? history.Entries()[static_cast<size_t>(index)].label : "";
    }

    // Guards applicationCodes, which the handler fills while the application works through its
    // messages.
    std::mutex codeMutex;
    std::vector<uint32_t> applicationCodes;
    // Guards links, filled by the opener and the composer set in SetUp.
    std::mutex linkMutex;
    std::vector<window_command_link> links;

private:
    // Static, because the handler is registered as a plain function with a data pointer; that
    // pointer is the fixture given in SetUp. The codes are kept in the order they were handled.
    static bool RecordApplicationCode(void* data, PMessage* message)
    {
        auto* self = static_cast<WindowCommandsTest*>(data);
        std::lock_guard guard(self->codeMutex);
        self->applicationCodes.push_back(message->what);
        return true;
    }
};

// The rows run in order on one window and one editor, and what a row leaves behind is there for
// the next. The three activation rows depend on this: the recorded codes grow from one to two and
// then stay at two. A new row that posts an application code has to go after them, or their
// expected lists must change.
TEST_F(WindowCommandsTest, TheRowsAsOneTable)
{
    auto liveButtonOwner = std::make_unique<UIButton>("Live", std::function<void(UIButton*)>());
    // The editor gets a bare pointer while this function owns the button, so the pointer is taken
    // back with SetLiveInputButton(nullptr) at the end.
    UIButton* liveButton = liveButtonOwner.get();
    editor->SetLiveInputButton(liveButton);
    int rescans = 0;
    editor->SetMIDIDeviceRescan([&] { ++rescans; });

    // The message is a function, so it is built when its row runs, after that row's preparation.
    struct row
    {
        const char* what;
        std::function<PMessage()> message;
        std::function<void()> before;
        std::function<void()> after;
    };
    const auto code = [](uint32_t what) { return [what] { return PMessage(what); }; };
    // Leaves 'updatestr' out when no text is given, which lets a row check the notice's fallback
    // wording.
    const auto notice = [](int32_t kind, const char* update)
    {
        return [kind, update]
        {
            PMessage message(window_command::kStartNotice);
            message.AddInt32("msg", kind);
            if (update != nullptr) message.AddString("updatestr", update);
            return message;
        };
    };
    // A start-up notice is shown after the window's next tick.
    const auto NoticeShows = [this](const std::string& text)
    {
        // The tick lets the waiting notice come up; the empty call after it returns once the
        // window's thread has got that far, so the search does not run too early.
        OnWindow([&] { window->RunTick(); });
        OnWindow([] {}); // the notice's layer is added by the window's thread
        return Shows(text);
    };
    // Gives back a function for a row's preparation. It copies selected, since the argument is
    // gone by the time the row runs. The selection is changed without an announcement, so the
    // button can follow only through the row's own message.
    const auto selectFirstTrack = [this](bool selected)
    {
        return [this, selected]
        {
            OnWindow(
                [&]
                {
                    Current()->DeselectAllTracks();
                    if (selected) Current()->tracks.ItemAt(0)->SetSelected(1);
                });
        };
    };
    const row rows[] = {
        {"MIDI device rescan refreshes the menus and says so", code(window_command::kRescanMIDIDevices),
         [] {},
         [&]
         {
             EXPECT_EQ(rescans, 1);
             EXPECT_TRUE(Shows("MIDI devices scanned"));
         }},
        {"live input follows a selected track", code(window_command::kLiveInputState), selectFirstTrack(true),
         [&] { EXPECT_TRUE(liveButton->IsEnabled()); }},
        {"live input without a selected track", code(window_command::kLiveInputState),
         selectFirstTrack(false), [&] { EXPECT_FALSE(liveButton->IsEnabled()); }},
        {"a dropped MIDI file is an undo step", code(window_command::kMIDIFileDropped), [] {},
         [&] { EXPECT_EQ(CurrentHistoryLabel(), "MIDI file dropped"); }},
        {"first activation welcomes", code(window_command::kActivated),
         [&] { editor->SetWelcomeShown(false); },
         [&]
         {
             // The first activation marks the welcome as shown, so the next two rows do not get a
             // second kWelcome.
             EXPECT_EQ(ApplicationCodes(), std::vector<uint32_t>{window_command::kWelcome});
             EXPECT_TRUE(editor->WelcomeShown());
             EXPECT_STREQ(editor->Options().lastVersion.String(), "");
         }},
        {"activation after an update", code(window_command::kActivated),
         [&] { editor->Options().lastVersion.SetTo("6.1.0"); },
         [&]
         {
             // The list still holds the first row's kWelcome; this activation added kUpdatedNotice
             // alone, because the stored version 6.1.0 is not the program's own.
             EXPECT_EQ(ApplicationCodes(),
                       (std::vector<uint32_t>{window_command::kWelcome, window_command::kUpdatedNotice}));
             // An older stored version is emptied by the activation, while the program's own
             // version in the next row stays stored.
             EXPECT_STREQ(editor->Options().lastVersion.String(), "");
         }},
        {"activation of the same version posts nothing", code(window_command::kActivated),
         [&] { editor->Options().lastVersion.SetTo(kOwnVersionText); },
         [&]
         {
             EXPECT_EQ(ApplicationCodes().size(), 2u);
             EXPECT_STREQ(editor->Options().lastVersion.String(), kOwnVersionText);
         }},
        {"welcome notice", notice(1, nullptr), [] {},
         [&]
         {
             EXPECT_TRUE(NoticeShows("Welcome to Velquor 6!"));
             EXPECT_TRUE(NoticeShows("[m]As the first step set up audio under the 'Settings' tab[/m]"));
         }},
        {"updated notice with the start's notes", notice(2, nullptr),
         [] { startup_flag::Set(startup_flag::kSkipLastComposition | startup_flag::kAudioDisabled); },
         [&]
         {
             // Two flags are set, so two notes follow the version line, one to a line. The next
             // row sets one flag and expects its note without the version line.
             EXPECT_TRUE(
                 NoticeShows("Velquor was updated to v6.2.0\nSkipped loading last composition.\nAudio is "
                             "disabled. Please set audio under the 'Settings'/'Audio' tab\n"));
         }},
        {"Ctrl held: the notes alone", notice(7, nullptr),
         [] { startup_flag::Set(startup_flag::kSkipLastComposition); },
         [&] { EXPECT_TRUE(NoticeShows("Skipped loading last composition.\n")); }},
        {"newer version notice", notice(6, "Newer version available: 6.3.0"), [] {},
         [&]
         {
             EXPECT_TRUE(NoticeShows("Newer version available: 6.3.0"));
             EXPECT_TRUE(NoticeShows("Click on 'Download Update' under the 'Support' tab"));
         }},
        {"newer version notice without its text", notice(6, nullptr), [] {},
         [&] { EXPECT_TRUE(NoticeShows("An update is available!")); }},
        {"forum", code(window_command::kForum), [] {},
         [&]
         {
             // Checked before back(), which must not be called on an empty vector. The assertion
             // leaves this lambda, not the whole test.
             ASSERT_FALSE(Links().empty());
             EXPECT_EQ(Links().back().address, "https://forum.velquor.example/");
         }},
        {"upgrade information from the setting", code(window_command::kUpgradeInformation),
         [&] { application->Settings().SetString(support_setting::kUpgrade, "https://example.org/up"); },
         [&] { EXPECT_EQ(Links().back().address, "https://example.org/up"); }},
        {"feature request", code(window_command::kFeatureRequest), [] {},
         [&]
         {
             // Copied, because Links() returns a temporary vector that is gone at the end of the
             // statement.
             const window_command_link mail = Links().back();
             EXPECT_EQ(mail.kind, "mail");
             EXPECT_EQ(mail.address, "info@velquor.example");
             EXPECT_NE(mail.subject.find("Version 6.2"), std::string::npos) << mail.subject;
             EXPECT_NE(mail.subject.rfind(" Feature Request"), std::string::npos) << mail.subject;
             EXPECT_EQ(mail.body, "Features requested:");
         }},
        {"bug report", code(window_command::kBugReport), [] {},
         [&]
         {
             const window_command_link mail = Links().back();
             EXPECT_EQ(mail.address, "support@velquor.example");
             EXPECT_NE(mail.subject.rfind(" Bug Report"), std::string::npos) << mail.subject;
             // The report names the folder the program works in, which in this fixture is the
             // scratch folder.
             EXPECT_NE(mail.body.find("Data folder: " + scratch.Path()), std::string::npos) << mail.body;
             EXPECT_NE(mail.body.find(" \r\n\r\nProvide as many details as possible:"), std::string::npos);
         }},
    };
    // Prepare, send, check. The trace puts the row's name into the failure message, since the
    // checks themselves stand inside lambdas shared by one loop.
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        r.before();
        Post(r.message());
        r.after();
    }

    // An unknown code and the key-up change nothing and post nothing.
    const std::string body = CurrentBody();
    // The counts are taken after the table, so just what the two codes below add would show.
    const size_t linkCount = Links().size();
    const size_t codeCount = ApplicationCodes().size();
    Post(FourCC("zzzz"));
    Post(FourCC("_KYU"));
    EXPECT_TRUE(SameBody(CurrentBody(), body));
    EXPECT_EQ(Links().size(), linkCount);
    EXPECT_EQ(ApplicationCodes().size(), codeCount);
    // Taken back before liveButtonOwner deletes the button at the end of the function.
    editor->SetLiveInputButton(nullptr);
}

// A change of the track selection announced on the editor's bus reaches the window's handler: the live-input
// button greys out while no track is selected and comes back with a selected one.
TEST_F(WindowCommandsTest, TheLiveInputButtonFollowsTheAnnouncedTrackSelection)
{
    auto liveButtonOwner = std::make_unique<UIButton>("Live", std::function<void(UIButton*)>());
    UIButton* liveButton = liveButtonOwner.get();
    editor->SetLiveInputButton(liveButton);
    // The song editor's context announces what its header clicks select.
    auto* announcer = new Context(editor->GetBusContext(), "songeditor");
    // Changes the selection and announces it as a click in the track header would; no
    // kLiveInputState is posted by the test, so a changed button proves that the announcement
    // itself arrived.
    const auto select = [&](bool selected)
    {
        OnWindow(
            [&]
            {
                Current()->DeselectAllTracks();
                Track* first = Current()->tracks.ItemAt(0);
                if (selected) first->SetSelected(1);
                announcer->Broadcast("TrackSelectionChanged", nullptr, selected ? first : nullptr, 0, nullptr,
                                     true);
            });
        // The announcement is handled later on the window, so the queue is emptied before the
        // button is read.
        Drain();
    };
    // Starts from no selection and goes there and back, so both directions of the change are seen
    // whatever the button's first state was.
    select(false);
    EXPECT_FALSE(liveButton->IsEnabled());
    select(true);
    EXPECT_TRUE(liveButton->IsEnabled());
    select(false);
    EXPECT_FALSE(liveButton->IsEnabled());
    editor->SetLiveInputButton(nullptr);
}

// The first start's notice comes as the window shows; the sound card's alert may stand in front of it at
// once or open after it. It fades only after it has been in front, with no question open, for six seconds.
TEST_F(WindowCommandsTest, AStartNoticeWaitsBehindAQuestionAndFadesOnceInFront)
{
    // The window's tick thread reads the clock until the fixture closes the window, after this body: the
    // clock's time outlives both.
    static std::atomic<int64_t> now;
    // Set at run time and not as an initial value, because a static keeps its last value when the
    // test is repeated in one process.
    now = 1000000000;
    // The lambda needs no capture, since now is static.
    window->SetTickClock([] { return now.load(); }, false);
    // Gives the id of the layer that holds the welcome text, or 0 when there is none. The loop
    // does not return early, because the window has to be unlocked again; if two layers matched,
    // the later one would count.
    const auto noticeLayer = [this]
    {
        layer_id found = 0;
        window->LockWindow();
        for (int32_t i = 0; i < window->CountLayers(); ++i)
        {
            UIElement* element = window->LayerAt(i)->element;
            if (element != nullptr && element->FindIf(
                                          [](UIElement* e)
                                          {
                                              auto* label = dynamic_cast<UIString*>(e);
                                              return label != nullptr &&
                                                     label->GetText() == "Welcome to Velquor 6!";
                                          }) != nullptr)
                found = window->LayerAt(i)->id;
        }
        window->UnlockWindow();
        return found;
    };
    // Lets the window's ticks run at the clock's present time.
    const auto advance = [&](int64_t micros)
    {
        // Moves the clock in steps of 0.1 seconds, as a single jump would not let the window see
        // the time in between. One second makes 10 steps and about 50 milliseconds of real
        // waiting; the sleep gives the window's own tick thread a chance to run at the new time as
        // well.
        for (int64_t step = 0; step < micros; step += 100000)
        {
            now += 100000;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            OnWindow([&] { window->RunTick(); });
        }
    };

    PMessage message(window_command::kStartNotice);
    message.AddInt32("msg", 1);
    // Asked while a question is open, it waits for the answer.
    layer_id question = 0;
    // The layer is opened on the window's thread and its id kept for closing it later. An id of 0
    // means that it did not open.
    const auto openQuestion = [&]
    {
        OnWindow(
            [&]
            {
                question = window->OpenStandardModalLayer2(
                    new UIElement(PRect(0, 0, 40, 20), "question", 0, 40, 40, 20, 20, 0, 0), "Audio", 0, 0,
                    {});
            });
        ASSERT_NE(question, 0u);
    };
    openQuestion();
    Post(message);
    // A whole second passes with the question open, enough for the notice to appear if it did not
    // wait.
    advance(1000000);
    EXPECT_EQ(noticeLayer(), 0u) << "shown over an open question";
    OnWindow([&] { window->CloseLayer(question, true, true); });
    advance(200000);
    // The id is kept, so the checks below can tell this same layer from a new one with the same
    // text.
    const layer_id notice = noticeLayer();
    ASSERT_NE(notice, 0u);

    // Starts at -1, so a call that never ran is not mistaken for 0, the value of a hidden notice.
    const auto opacity = [&]
    {
        float value = -1;
        OnWindow([&] { value = window->GetLayerOpacity(notice); });
        return value;
    };
    advance(1000000);
    EXPECT_FLOAT_EQ(opacity(), 0.8f);

    // The sound card's alert, asked for from the audio thread after the notice shows, is not hidden under it:
    // the notice waits out of sight however long the alert is open, and shows again once its OK is clicked.
    advance(2000000);
    // Counts the alert's answers; atomic, as the callback need not run on the test's thread.
    std::atomic<int> answered{0};
    // The join ends the asking thread before the test goes on, so the request is surely made when
    // the main thread's jobs are run below.
    std::thread(
        [&] {
            ASSERT_TRUE(
                window->ShowAlert("Audio Error", "SetDevice: device name is NULL", [&] { ++answered; }));
        })
        .join();
    platform.RunMainThreadJobs(); // the window's thread, which opens the alert's layer
    advance(200000);
    ASSERT_EQ(window->OpenAlertLayers().size(), 1u);
    EXPECT_EQ(opacity(), 0.0f) << "lies over the alert";
    // Twenty seconds, far beyond the notice's six, show that time spent hidden does not count.
    advance(20000000);
    // The same id is found: the layer was made invisible, not closed and opened again.
    EXPECT_EQ(noticeLayer(), notice);
    EXPECT_EQ(opacity(), 0.0f);
    UIElement* alert = window->GetLayerElement(window->OpenAlertLayers().back(), nullptr, nullptr);
    // Looks the button up by its label, so the test does not depend on where the alert places it.
    UIElement* ok = alert->FindIf(
        [](UIElement* e)
        {
            auto* button = dynamic_cast<UIButton*>(e);
            return button != nullptr && button->Label() == "OK";
        });
    ASSERT_NE(ok, nullptr);
    const PRect frame = ok->GetFrame();
    // Clicks the button's middle, rounded down to whole units: edges at 10 and 51 give 30.5 and so
    // 30.
    window->SimulateClick(
        PPoint(std::floor((frame.left + frame.right) / 2), std::floor((frame.top + frame.bottom) / 2)));
    // The click's effects may be queued for the main thread, so its jobs are run before the answer
    // is counted.
    platform.RunMainThreadJobs();
    advance(200000);
    EXPECT_EQ(answered.load(), 1);
    EXPECT_TRUE(window->OpenAlertLayers().empty());
    // With the 0.2 seconds just passed this makes 2 more in front, about 5.2 in all, still under
    // six.
    advance(1800000);
    EXPECT_EQ(noticeLayer(), notice) << "five seconds in front";
    EXPECT_FLOAT_EQ(opacity(), 0.8f);
    // About 7.2 seconds in all, but just 4 since the alert closed. That the notice is gone
    // therefore also shows that its time before the alert was counted and not started anew.
    advance(2000000);
    EXPECT_EQ(noticeLayer(), 0u) << "faded after six seconds in front";
}

TEST(WindowCommandMail, TheBugReportKeepsItsLinesAndTheLinkEncodesThem)
{
    // The last argument, false, gives 'Render driver: default'. The lines end in a space and CR
    // LF, and an empty line comes before the request for details.
    const std::string body =
        BugReportBody("Linux Version 6.1", "Velquor Version 6.2", "/home/u/Velquor", false);
    EXPECT_EQ(body, "Linux Version 6.1 \r\nVelquor Version 6.2 \r\nData folder: /home/u/Velquor \r\nRender "
                    "driver: default \r\n\r\nProvide as many details as possible:");
    const std::string url = BuildMailURL("support@velquor.example", "6.2 Bug Report", body.c_str());
    // The line breaks must survive as %0D%0A, while no bare carriage return or space may remain,
    // as neither may stand in a URL.
    EXPECT_NE(url.find("%0D%0A"), std::string::npos) << url;
    EXPECT_EQ(url.find('\r'), std::string::npos);
    EXPECT_EQ(url.find(' '), std::string::npos);
}

TEST_F(WindowCommandsTest, ALongDropLengthensTheCompositionOnlyWhenTheUserSaysYes)
{
    const int32_t length = Current()->rootFragment->length;
    // Sends a drop that ends at the given position and answers the question with the button of the
    // given index: 0 agrees, 1 declines. Returns the questions that were asked.
    const auto ask = [&](int32_t end, int32_t answer)
    {
        PMessage message(window_command::kExtendForDrop);
        message.AddInt32("endpos", end);
        message.AddString("kind", "midi");
        return PostAnswering(std::move(message), {answer});
    };
    // No: nothing changes.
    std::vector<asked_question> asked = ask(length + 4096, 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Extend composition length?");
    EXPECT_EQ(asked[0].text,
              "The dropped file or phrase is longer than the current composition.\nWould you like "
              "to extend the composition to fit the dropped file?");
    // The length is compared with the one read at the start, so a change made before the answer
    // would show as well.
    EXPECT_EQ(Current()->rootFragment->length, length);

    // Yes: the composition reaches the drop's end, its last fragment lengthened.
    auto* listener = new RecordingContext(editor->GetBusContext(), "askLlistener");
    // Subscribed before the second drop, or the announcement could pass unheard.
    listener->Subscribe("SongStructureChanged");
    // The same end as before, so the different outcome comes from the answer alone.
    ask(length + 4096, 0);
    EXPECT_EQ(Current()->rootFragment->length, length + 4096);
    EXPECT_TRUE(listener->WaitForCount(1));

    // A drop that fits asks nothing.
    Post(
        [&]
        {
            PMessage message(window_command::kExtendForDrop);
            // Ends at the old length, which is 4096 short of the present one. No question may
            // open, and the composition must not shrink back to the drop's end.
            message.AddInt32("endpos", length);
            return message;
        }());
    EXPECT_TRUE(window->OpenQuestionLayers().empty());
    EXPECT_EQ(Current()->rootFragment->length, length + 4096);
}

TEST_F(WindowCommandsTest, TheAudioExportIsListedAmongTheShortcutsAndRunsFromTheKeyTheUserGivesIt)
{
    KeyboardFocusHandler* focus = editor->GetFocusHandler();
    // Returns a pointer to the handler's own entry, so the key written through it below is the one
    // HandleKey compares with.
    KeyboardFocusHandler::action_info* audio = focus->FindShortcut(FourCC("work"), FourCC("AuEx"));
    ASSERT_NE(audio, nullptr);
    EXPECT_STREQ(audio->name.String(), "Export composition as audio file(s) (unmuted tracks)");
    // Key 0 means that no key is assigned.
    EXPECT_EQ(audio->key, 0);
    // Without a key of its own nothing runs it, not even a key event that carries no key.
    const int before = window->CountLayers();
    // A plain comparison would match here, 0 with 0 and no modifiers, and start the export by
    // accident.
    OnWindow([&] { EXPECT_FALSE(focus->HandleKey(0, 0)); });
    EXPECT_EQ(window->CountLayers(), before);

    audio->key = 'E';
    audio->modifiers = key_modifier::kControl | key_modifier::kShift;
    // The focus stands in another area than the 'work' the shortcut is listed under, so the key
    // must be found from there too.
    focus->SetFocusArea(FourCC("trak"), 0);
    const int layers = window->CountLayers();
    // HandleKey reports that the key was taken; the command itself runs afterwards, which is why
    // the queue is emptied before the layers are counted.
    OnWindow([&] { EXPECT_TRUE(focus->HandleKey('E', key_modifier::kControl | key_modifier::kShift)); });
    Drain();
    // The window runs it as a command: the export's options open.
    EXPECT_GT(window->CountLayers(), layers);
}

// A caller's recorder: the master track inspector's, handed its events with their times.
struct window_command_take
{
    std::vector<RecordedMIDIEvent> events;
    // Begins at -1, which tells a callback that never came from one that delivered zero events.
    int32_t count = -1;
    // Counts deliveries, so a second one shows even if it brings the same events.
    int calls = 0;
};
// Receives the events as a block of bytes that now belongs to the callback: it copies them out as
// RecordedMIDIEvent and then releases the block with free. A count of 0 skips the copy, so memcpy
// is not called for an empty recording.
void WindowCommandTakeCallback(void* instance, uint8_t* events, int32_t count, uint32_t)
{
    auto* take = static_cast<window_command_take*>(instance);
    take->count = count;
    ++take->calls;
    take->events.resize(static_cast<size_t>(count));
    if (count > 0)
        std::memcpy(take->events.data(), events, static_cast<size_t>(count) * sizeof(RecordedMIDIEvent));
    std::free(events);
}

TEST_F(WindowCommandsTest, ACallersRecordingGetsItsEventsOnceAndAStopWithoutOneForgetsIt)
{
    RTMidiEventHandler hub;
    editor->SetInputHub(&hub);
    // The recording is the editor's own input's: asked and played as its code.
    const Context::BusScope asTheEditor(editor->GetBusContext()->Bus());
    window_command_take take;
    PMessage start(window_command::kCallerRecording);
    start.AddInt32("state", 1);
    // The address comes back as the callback's first argument, so take must live until the
    // recording has been delivered.
    start.AddPointer("recorder_instance", &take);
    start.AddPointer("recorder_callback", reinterpret_cast<void*>(&WindowCommandTakeCallback));
    start.AddInt32("auto_start", 0);
    start.AddInt32("stop_seconds", 0);
    start.AddInt32("timeout_seconds", 0);
    Post(start);
    // Asserted, because the notes below are worth nothing if the recording did not start.
    ASSERT_TRUE(hub.IsRecording());
    EXPECT_TRUE(editor->HasRecorderCaller());
    uint32_t noteOn = 0x00403C90; // note 60, velocity 64, channel 1
    hub.ProcessMIDIInput(noteOn, 0);
    // Status 0x80 is a note-off on channel 1, for note 60 with velocity 0.
    uint32_t noteOff = 0x00003C80;
    hub.ProcessMIDIInput(noteOff, 0);

    // The second 'MREC' (the button again) stops and delivers.
    Post(PMessage(window_command::kCallerRecording));
    // The message carried no state, yet it ended the recording: while one runs, the code alone
    // stops it.
    EXPECT_FALSE(hub.IsRecording());
    EXPECT_FALSE(editor->HasRecorderCaller());
    // One delivery with both events, in the order they were played.
    ASSERT_EQ(take.calls, 1);
    ASSERT_EQ(take.count, 2);
    // The mask keeps the three MIDI bytes and leaves the highest byte out of the comparison.
    EXPECT_EQ(take.events[0].message & 0xFFFFFF, 0x403C90u);
    EXPECT_EQ(take.events[1].message & 0xFFFFFF, 0x003C80u);

    // The recorder's own end (12754) without a caller delivers nothing more.
    Post(PMessage(window_command::kRecorderFinished));
    // The caller was forgotten when the recording was delivered, so the end of the recorder finds
    // nobody to call.
    EXPECT_EQ(take.calls, 1);

    // A start with state 0, or without its callback, stores nobody.
    PMessage off(window_command::kCallerRecording);
    // All that a start needs is here except a state of 1.
    off.AddInt32("state", 0);
    off.AddPointer("recorder_instance", &take);
    off.AddPointer("recorder_callback", reinterpret_cast<void*>(&WindowCommandTakeCallback));
    Post(off);
    PMessage half(window_command::kCallerRecording);
    // This one has an instance but neither state nor callback.
    half.AddPointer("recorder_instance", &take);
    Post(half);
    EXPECT_FALSE(editor->HasRecorderCaller());
    EXPECT_FALSE(hub.IsRecording());
    // The hub is a local object, so the editor must let go of it before the function ends.
    editor->SetInputHub(nullptr);
}

// The alerts the application was asked to show.
struct window_command_alerts
{
    // Guards texts, which the handler writes and the test reads.
    std::mutex mutex;
    std::vector<std::string> texts;
    static bool Record(void* data, PMessage* message)
    {
        auto* self = static_cast<window_command_alerts*>(data);
        std::lock_guard guard(self->mutex);
        const char* text = message->GetString("msg", 0);
        // A missing text is stored as an empty one: a std::string must not be built from null, and
        // the entry still has to be counted.
        self->texts.push_back(text != nullptr ? text : "");
        return true;
    }
};

// A 16-bit mono WAV of a quarter second at 44.1 kHz, written byte by byte.
std::string WindowCommandWav(const std::string& path)
{
    constexpr uint32_t kRate = 44100;
    // A quarter of 44100 is 11025 frames, two bytes each.
    constexpr uint32_t kFrames = kRate / 4;
    std::string bytes;
    // Puts the lowest byte first, as WAV demands, whatever the byte order of the machine.
    const auto u32 = [&](uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto u16 = [&](uint16_t v)
    {
        bytes.push_back(static_cast<char>(v & 0xFF));
        bytes.push_back(static_cast<char>(v >> 8));
    };
    bytes += "RIFF";
    // The size of all that follows this field: 36 bytes of headers and 22050 of samples, 22086
    // together.
    u32(36 + kFrames * 2);
    bytes += "WAVEfmt ";
    u32(16);
    // Format 1, uncompressed PCM, then one channel.
    u16(1);
    u16(1);
    u32(kRate);
    // Bytes per second: 44100 frames of 2 bytes are 88200. The frame size and the bits per sample
    // follow.
    u32(kRate * 2);
    u16(2);
    u16(16);
    bytes += "data";
    u32(kFrames * 2);
    // A ramp that starts over after 100 frames. Its top, 99 * 300 = 29700, stays below the 16-bit
    // limit of 32767.
    for (uint32_t i = 0; i < kFrames; ++i)
        u16(static_cast<uint16_t>((i % 100) * 300));
    // The stream is a temporary, so the file is closed at the end of the statement and complete
    // when the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST_F(WindowCommandsTest, AnAudioFileGoesOntoTheAudioTrackAndAnythingElseIsRefusedWithoutChange)
{
    InstallAudioSamplePool();
    window_command_alerts shown;
    std::vector<std::string>& alerts = shown.texts;
    std::mutex& alertMutex = shown.mutex;
    application->AddHandler(FourCC("Alrt"), window_command_alerts::Record, &shown);
    Track* audio = nullptr;
    OnWindow([&] { audio = editor->AddNewTrack(nullptr, Track::kTypeAudio, false, -1); });
    ASSERT_NE(audio, nullptr);
    // The import takes its track and position from here, not from the message that brings the
    // file.
    editor->SetAudioImportTarget(audio->id, 0);

    // The dialog asked for the file.
    Post(window_command::kImportAudio);
    const std::vector<PMessage> dialogs = Dialogs();
    ASSERT_FALSE(dialogs.empty());
    EXPECT_STREQ(dialogs.back().GetString("title", 0), "Select an audio file to open");
    // The dialog carries the code its answer is sent with; the test sends that code itself below,
    // in place of the user's choice.
    EXPECT_EQ(static_cast<uint32_t>(dialogs.back().GetInt32("message")), window_command::kAudioChosen);

    // Hostile answers: each refused with the reader's reason, the composition as it was.
    fs::create_directories(scratch / "folder.wav");
    std::ofstream(scratch / "empty.wav").flush();
    std::ofstream(scratch / "truncated.wav", std::ios::binary) << "RIFF....WAVEjunk";
    const std::string fifo = scratch / "fifo.wav";
    // Opening a pipe for reading waits until somebody writes to it. The import must therefore
    // recognise it by its kind, or the test would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct row
    {
        std::string file;
        const char* reason;
    };
    const row rows[] = {
        {scratch / "missing.wav", "The file does not exist or is not a file."},
        {scratch / "folder.wav", "The file does not exist or is not a file."},
        {fifo, "The file does not exist or is not a file."},
        {scratch / "empty.wav", "The file is empty."},
        {scratch / "truncated.wav", "Only WAV, AIFF, FLAC, MP3 and Ogg audio files can be imported."},
    };
    const std::string body = CurrentBody();
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.file);
        PostWithFile(window_command::kAudioChosen, r.file);
        // Called before the lock is taken, since the alert's handler needs the same mutex.
        Dialogs(); // the application has handled the alert
        std::lock_guard guard(alertMutex);
        ASSERT_FALSE(alerts.empty());
        EXPECT_EQ(alerts.back(), std::string("Audio File Open Error\n") + r.reason);
    }
    // Compared once after all the refusals, so a change left by one of them shows here.
    EXPECT_TRUE(SameBody(CurrentBody(), body));
    EXPECT_EQ(audio->phrases.CountItems(), 0);

    // A real file: one phrase as long as the sound, one undo step, and the folder kept for the next dialog.
    fs::create_directories(scratch / "Sounds");
    const std::string wav = WindowCommandWav(scratch / "Sounds/Quarter.wav");
    size_t alertCount = 0;
    {
        // The alerts so far are those of the refused files; the count is taken so that the good
        // import can be shown to add none.
        std::lock_guard guard(alertMutex);
        alertCount = alerts.size();
    }
    editor->SetAudioImportTarget(audio->id, 1024);
    PostWithFile(window_command::kAudioChosen, wav);
    ASSERT_EQ(audio->phrases.CountItems(), 1);
    const PhraseInstance* placed = audio->phrases.ItemAt(0);
    EXPECT_EQ(placed->start, 1024);
    EXPECT_GT(placed->length, 0);
    // The placed phrase is exactly as long as its definition, neither cut off nor repeated.
    EXPECT_EQ(placed->length, placed->definition.length);
    EXPECT_EQ(CurrentHistoryLabel(), "Audio file imported");
    // The folder is kept without the file's name.
    EXPECT_EQ(std::string(editor->LastAudioImportFolder().String()), scratch / "Sounds");
    // Gives a late alert time to arrive before the counts are compared.
    Dialogs();
    {
        std::lock_guard guard(alertMutex);
        EXPECT_EQ(alerts.size(), alertCount);
    }

    // Without an audio track at the target nothing is imported and nothing is said.
    editor->SetAudioImportTarget(Current()->tracks.ItemAt(0)->id, 0);
    PostWithFile(window_command::kAudioChosen, wav);
    EXPECT_EQ(audio->phrases.CountItems(), 1);
    Dialogs();
    std::lock_guard guard(alertMutex);
    EXPECT_EQ(alerts.size(), alertCount);
}

// --- The support page's check, against the tests' own https server
// ------------------------------------------

class WindowUpdateCommandsTest : public WindowCommandsTest
{
protected:
    // The certificates must exist before the server starts, and the server must have reported its
    // port before the address is put together. A port of 0 means that it did not come up in time.
    void SetUp() override
    {
        WindowCommandsTest::SetUp();
        ASSERT_TRUE(update_test::MakeCertificates(scratch, "ca"));
        server = std::make_unique<update_test::UpdateTestServer>(scratch, "ca");
        ASSERT_GT(server->Port(), 0);
        update_server s;
        s.host = "127.0.0.1";
        s.port = server->Port();
        // The server's certificate is signed by the test's own CA, so the connection is checked
        // against this file.
        s.caFile = scratch / "ca.pem";
        s.connectTimeoutMs = 2000;
        // Bounds a whole request at three seconds, which keeps a failing test short.
        s.totalTimeoutMs = 3000;
        editor->Updates().SetUpdateServer(s);
        UpdateChecks::support_page_port port;
        // The page's two functions write into the fixture under pageMutex, so a test holds that
        // lock while it reads the fields, but not while it runs a check.
        port.setStatus = [this](const char* text)
        {
            std::lock_guard guard(pageMutex);
            status = text;
        };
        port.setAction = [this](const char* label, const char* help, uint32_t code)
        {
            std::lock_guard guard(pageMutex);
            actionLabel = label;
            actionHelp = help;
            actionCode = code;
        };
        editor->Updates().SetSupportPagePort(port);
    }

    // 'Chk!', then the worker's answer on the window.
    void Check()
    {
        Post(window_command::kCheckForUpdates);
        // Waits up to ten seconds, 2000 times 5 milliseconds, longer than two requests of three
        // seconds. It gives up silently; the checks that follow would then fail.
        for (int i = 0; i < 2000 && editor->Updates().IsCheckingForUpdates(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Drain();
    }

    // Created in SetUp and not with the fixture, because its certificate has to be made first.
    std::unique_ptr<update_test::UpdateTestServer> server;
    std::mutex pageMutex;
    std::string status;
    std::string actionLabel;
    std::string actionHelp;
    // What the page's button would send; 0 as long as the check has offered no action.
    uint32_t actionCode = 0;
};

TEST_F(WindowUpdateCommandsTest, TheCheckButtonShowsWhatTheServerSaysAndThenDownloads)
{
    struct row
    {
        const char* reply;
        int32_t state;
        const char* status;
    };
    // Long enough to run past what the check is willing to read.
    const std::string megabyte(1024 * 1024, 'x');
    const row rows[] = {
        {"Latest version: 6.2.0", 0, "Velquor is up to date."},
        {"Latest version: 6.1.0", 0, "Velquor is up to date."},
        {"<html>500</html>", -1, "Error connecting to server."},
        {"Latest version: 6.300.0", -1, "Error connecting to server."},
    };
    // The same version and an older one both count as up to date; a reply without a version and
    // one with the part 300 count as failures. None of them may offer an action, so these rows
    // must run before the newer version below, which sets one.
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.reply);
        server->SetReply(200, 0, r.reply);
        Check();
        EXPECT_EQ(editor->Updates().UpdateResult(), r.state);
        std::lock_guard guard(pageMutex);
        EXPECT_EQ(status, r.status);
        EXPECT_EQ(actionCode, 0u);
    }
    // A megabyte of reply is not read to its end and names no update.
    server->SetReply(200, 0, "Latest version: 7.0.0 " + megabyte);
    Check();
    // Either up to date or failed is accepted; it must just not report the 7.0.0 at the front of
    // the reply.
    EXPECT_LT(editor->Updates().UpdateResult(), 1);

    // The version ends at the markup: the status shows 6.3.1 without the tag.
    server->SetReply(200, 0, "Latest version: 6.3.1<br>");
    Check();
    EXPECT_EQ(editor->Updates().UpdateResult(), 1);
    {
        std::lock_guard guard(pageMutex);
        EXPECT_EQ(status, "There is a newer version: 6.3.1");
        EXPECT_EQ(actionLabel, "['DL!!'] Download Update");
        EXPECT_EQ(actionHelp,
                  "Open the update URL in your web browser.\nThe installer is not launched.\nQuit "
                  "Velquor and install the update\nover the current version.");
        // The button keeps the code it had. What a press does depends on the result already
        // stored, which the next step uses.
        EXPECT_EQ(actionCode, window_command::kCheckForUpdates);
    }
    // Pressed again, the button downloads without asking the server.
    const size_t asked = server->Requests().size();
    Post(window_command::kCheckForUpdates);
    EXPECT_FALSE(editor->Updates().IsCheckingForUpdates());
    EXPECT_EQ(server->Requests().size(), asked);
    ASSERT_FALSE(Links().empty());
    EXPECT_EQ(Links().back().address, "https://velquor.example/download");
}

TEST_F(WindowUpdateCommandsTest, AReleasedMajorVersionTurnsTheButtonIntoUpgradeInformation)
{
    // Both requests get the same reply: up to date for 6.2.0, and the probe's marker names version 7.
    // Up to date for 6.2.0, and the probe finds version 7.
    server->SetReply(200, 0, "Latest version: 6.2.0 and the next: Latest version: 7.0.0");
    Check();
    {
        std::lock_guard guard(pageMutex);
        EXPECT_EQ(status, "Velquor v7.0 released!");
        EXPECT_EQ(actionLabel, "['info'] Upgrade information");
        EXPECT_EQ(actionHelp, "Open the upgrade information URL in your web browser.\n");
        EXPECT_EQ(actionCode, window_command::kUpgradeInformation);
    }
    const std::string requests = server->Requests();
    // The second request asks for a path of its own, which the server's log shows.
    EXPECT_NE(requests.find("/v7.php"), std::string::npos) << requests;

    // The start's question: yes opens the upgrade page, no does nothing.
    std::vector<asked_question> asked = PostAnswering(PMessage(window_command::kUpgradeQuestion), {1});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Velquor V7 is available!");
    EXPECT_EQ(asked[0].text,
              "Version 7.0 is released!\nClick the 'OK' button below to access upgrade information.");
    // The answer with index 1 declines, so no page may have been opened before the question is put
    // again.
    EXPECT_TRUE(Links().empty());
    PostAnswering(PMessage(window_command::kUpgradeQuestion), {0});
    Drain();
    ASSERT_EQ(Links().size(), 1u);
    EXPECT_EQ(Links()[0].address, "https://velquor.example/upgrade");
}

TEST_F(WindowUpdateCommandsTest, ASilentServerLeavesTheWindowAnswering)
{
    // Answers after 30 seconds, far beyond the three allowed for a request, so the check is still
    // running during the steps below.
    server->SetReply(200, 30, "Latest version: 7.0.0");
    Post(window_command::kCheckForUpdates);
    EXPECT_TRUE(editor->Updates().IsCheckingForUpdates());
    // The window goes on with other commands meanwhile, and a second press starts no second check.
    Post(window_command::kRescanMIDIDevices);
    // The command after the check was carried out while the request was pending, so the window
    // does not wait for the server.
    EXPECT_TRUE(Shows("MIDI devices scanned"));
    EXPECT_FALSE(editor->Updates().StartUpdateCheck());
    {
        std::lock_guard guard(pageMutex);
        EXPECT_EQ(status, "Checking for updates...");
    }
    // Ending the check (the editor's end) stops the request; its answer is a failure.
    editor->Updates().EndUpdateCheck();
    EXPECT_FALSE(editor->Updates().IsCheckingForUpdates());
    // Lets anything the ended check still sent to the window arrive before the result is read.
    Drain();
    // A failure, although the held-back reply names a newer version: nothing of it may count once
    // the check was ended.
    EXPECT_EQ(editor->Updates().UpdateResult(), -1);
}

} // namespace
