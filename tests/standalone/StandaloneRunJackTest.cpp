// The program's whole start through a running JACK server of the test's own, on the headless platform: the
// Audio page is made with the window, and the start-up opens the device only after that. A server whose
// clients libjack never opens (its shared metadata store left locked) holds the start only for a moment.
#include "tests/standalone/StandaloneRunFixture.h"

#include "platform/jack/JackClientOpen.h"
#include "platform/jack/JackServerPresence.h"
#include "standalone/audio/ASIODispatch.h"
#include "standalone/settings/AudioSettingsPage.h"
#include "tests/support/DeadJackServerSocket.h"
#include "tests/support/JackClientName.h"
#include "tests/support/JackServer.h"
#include "tests/support/LibjackOpenCount.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{

using namespace standalone_run;

class StandaloneRunOnJack : public StandaloneRun
{
};

// What the page in the main window shows of the device.
struct page_reading
{
    bool found = false;
    std::string api;
    std::string device;
    std::string channels;
    bool channelsEnabled = false;
    std::string buffer;
    std::string actualSize;

    bool operator==(const page_reading&) const = default;
};

std::string MarkedLabel(UIMenuField* field)
{
    UIMenuItem* item = field->GetPopUp()->FindMarkedItem();
    return item != nullptr ? item->Label().String() : "";
}

std::ostream& operator<<(std::ostream& out, const page_reading& page)
{
    if (!page.found) return out << "no Audio page";
    return out << "API \"" << page.api << "\", device \"" << page.device << "\", channels \"" << page.channels
               << "\" (" << (page.channelsEnabled ? "enabled" : "disabled") << "), buffer \"" << page.buffer
               << "\", actual \"" << page.actualSize << "\"";
}

// A first start (no device stored) with a server running plays through it: the page, made before the device
// opened, shows the server's device, its channel pairs and its period once the start-up is done, not the
// stored API's "Audio Disabled" and a device that was not open yet.
TEST_F(StandaloneRunOnJack, TheAudioPageMadeBeforeTheStartupDeviceOpenedShowsTheServer)
{
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    const std::string client = jack_test::OwnClientName("vqrun");
    SetAudioBackendFactory(
        [client]
        {
            AudioBackends backends;
            backends.asio = ASIODispatch::AsFunction(MakeJackDispatch(client));
            return backends;
        });
    page_reading expected;
    expected.found = true;
    expected.api = "JACK";
    expected.device = "JACK Server";
    expected.channels = "out_1/out_2";
    expected.channelsEnabled = true;
    expected.buffer = "Default (5 msec, 256 smpl)";
    expected.actualSize = "256 samples, 5.33 msec";
    page_reading shown;
    RunWith(
        [&]
        {
            TESKEditor* editor = app->Editor();
            const auto read = [&]
            {
                page_reading page;
                OnWindowThread(editor,
                               [&]
                               {
                                   UIWindowBase* window = editor->GetWindow();
                                   if (!window->LockWindow()) return;
                                   AudioSettingsPage* audio = AudioSettingsPage::Current();
                                   if (audio != nullptr && audio->Window() == window)
                                   {
                                       page.found = true;
                                       page.api = MarkedLabel(audio->HostAPIMenu());
                                       page.device = MarkedLabel(audio->DeviceMenu());
                                       page.channels = MarkedLabel(audio->ChannelMenu());
                                       page.channelsEnabled = audio->ChannelMenu()->IsEnabled();
                                       page.buffer = MarkedLabel(audio->BufferMenu());
                                       page.actualSize = audio->ActualSize()->GetText().String();
                                   }
                                   window->UnlockWindow();
                               });
                return page;
            };
            // The page is told once the device plays; that takes a moment after the start-up's end.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            do
            {
                shown = read();
                if (shown == expected) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            } while (std::chrono::steady_clock::now() < until);
            CloseMainWindow();
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(shown, expected);
}

// The default server's socket is there (as a server killed outright leaves it, so libjack is asked), and
// every client open waits in libjack as long as the test holds it: the start goes on without JACK, says so
// on the splash, and reaches its window. Released, the open comes back and JACK may be asked again.
TEST_F(StandaloneRunOnJack, AServerWhoseClientOpenNeverReturnsLeavesTheStartToGoOnWithoutIt)
{
    const std::string name = "vqtest-" + std::to_string(getpid()) + "-held";
    ScopedEnv defaultServer("JACK_DEFAULT_SERVER", name);
    const jack_test::DeadServerSocket dead(name);
    ASSERT_TRUE(dead.Bound()) << dead.Path();
    SetAudioBackendFactory(
        []
        {
            AudioBackends backends;
            backends.asio = ASIODispatch::AsFunction(MakeJackDispatch(jack_test::OwnClientName("vqheld")));
            return backends;
        });
    vq::jack_client::SetAnswerLimitForTests(300);
    libjack_open_count::Hold();
    RunWith([this] { CloseMainWindow(); });
    libjack_open_count::Release();
    for (int i = 0; i < 6000 && vq::jack_client::OpenStuck(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    vq::jack_client::SetAnswerLimitForTests(0);
    EXPECT_TRUE(startedUp);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(vq::jack_client::OpenStuck());
    const std::vector<std::string> log = Lines(startupLog);
    EXPECT_NE(std::find(log.begin(), log.end(), "The JACK server did not answer: starting without it|"),
              log.end());
}

} // namespace
