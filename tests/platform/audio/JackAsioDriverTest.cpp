// The JACK server as the one callback driver, on a server of the test's own (dummy backend, 48 kHz, 256
// frames): the list has it while the server runs, the driver reports the server's format, asks the server
// for another period when buffers of another size are made, and refuses another rate (JACK cannot change a
// running server's rate).
#include "platform/audio/JackAsioDriver.h"
#include "tests/support/JackServer.h"
#include "tests/support/LibjackOpenCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <dlfcn.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

TEST(JackAsioDriver, ReportsTheServersFormatAndAsksItForAnotherPeriod)
{
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);

    JackAsioDriverList list("vqdriver");
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Name(0), "JACK Server");
    EXPECT_EQ(list.Name(1), "");
    EXPECT_EQ(list.Load(1), nullptr);
    std::unique_ptr<AsioLikeDriver> driver = list.Load(0);
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(driver->Init(nullptr));

    int32_t inputs = 0, outputs = 0;
    ASSERT_EQ(driver->GetChannels(&inputs, &outputs), asio_result::kOK);
    EXPECT_EQ(outputs, 2); // the dummy backend's two playback ports
    EXPECT_EQ(inputs, 2);
    int32_t minimum = 0, maximum = 0, preferred = 0, granularity = -1;
    ASSERT_EQ(driver->GetBufferSize(&minimum, &maximum, &preferred, &granularity), asio_result::kOK);
    EXPECT_EQ(minimum, JackAsioDriver::kMinPeriod);
    EXPECT_EQ(maximum, JackAsioDriver::kMaxPeriod);
    EXPECT_EQ(preferred, jack_test::JackServer::kPeriod);
    EXPECT_EQ(granularity, -1) << "powers of two";

    double rate = 0.0;
    ASSERT_EQ(driver->GetSampleRate(&rate), asio_result::kOK);
    EXPECT_EQ(rate, 48000.0);
    EXPECT_EQ(driver->SetSampleRate(44100.0), asio_result::kInvalidMode);
    EXPECT_EQ(driver->SetSampleRate(48000.0), asio_result::kOK);
    driver->GetSampleRate(&rate);
    EXPECT_EQ(rate, 48000.0);

    // A size beyond what libjack takes is refused and leaves the server's period.
    AsioBufferInfo info{false, 2, {nullptr, nullptr}};
    EXPECT_EQ(driver->CreateBuffers(&info, 1, 16384, nullptr), asio_result::kInvalidMode);
    EXPECT_EQ(driver->CreateBuffers(&info, 1, 256, nullptr), asio_result::kInvalidParameter);
    driver->GetBufferSize(&minimum, &maximum, &preferred, &granularity);
    EXPECT_EQ(preferred, jack_test::JackServer::kPeriod);
    // Buffers of another size ask the server for that period: every client of it runs at it.
    info.channel = 0;
    EXPECT_EQ(driver->CreateBuffers(&info, 1, 512, nullptr), asio_result::kOK);
    driver->GetBufferSize(&minimum, &maximum, &preferred, &granularity);
    EXPECT_EQ(preferred, 512);
    {
        std::unique_ptr<AsioLikeDriver> other = list.Load(0);
        ASSERT_TRUE(other->Init(nullptr));
        other->GetBufferSize(&minimum, &maximum, &preferred, &granularity);
        EXPECT_EQ(preferred, 512) << "the server's own period";
    }
    driver->DisposeBuffers();
    AsioChannelInfo channel;
    channel.channel = 1;
    ASSERT_EQ(driver->GetChannelInfo(&channel), asio_result::kOK);
    EXPECT_STREQ(channel.name, "out_2");
    EXPECT_EQ(channel.type, asio_sample_type::kFloat32LSB);

    driver.reset();
    server.Stop();
    JackAsioDriverList afterwards("vqdriver");
    EXPECT_EQ(afterwards.Count(), 0);
    EXPECT_EQ(afterwards.Load(0), nullptr);
}

namespace
{
// A host whose first buffer switch takes a while, as a loaded machine's render may.
class SlowFirstSwitch : public AsioLikeCallbacks
{
public:
    void BufferSwitch(int32_t, bool) override
    {
        if (fCalls.fetch_add(1) != 0) return;
        fInside.store(true);
        // No call that libjack could stop the thread in: only the clock.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
        while (std::chrono::steady_clock::now() < end)
        {
        }
        fFinished.store(true);
    }
    void SampleRateChanged(double) override {}
    int64_t Message(int32_t, int64_t) override { return 0; }
    void BufferSwitchTimeInfo(AsioTimeInfo*, int32_t, bool) override {}

    std::atomic<int> fCalls{0};
    std::atomic<bool> fInside{false};
    std::atomic<bool> fFinished{false};
};
} // namespace

// libjack ends a client's process thread by cancelling it when the client stops: a buffer switch still
// under way then runs to its end first (cut off, it would leave the host's render half done, or end the
// process where the cut met a frame that lets no exception out).
TEST(JackAsioDriver, AStopDuringABufferSwitchLetsTheSwitchEnd)
{
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    JackAsioDriverList list("vqdriver");
    std::unique_ptr<AsioLikeDriver> driver = list.Load(0);
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(driver->Init(nullptr));
    AsioBufferInfo infos[2] = {{false, 0, {nullptr, nullptr}}, {false, 1, {nullptr, nullptr}}};
    SlowFirstSwitch host;
    ASSERT_EQ(driver->CreateBuffers(infos, 2, jack_test::JackServer::kPeriod, &host), asio_result::kOK);
    ASSERT_EQ(driver->Start(), asio_result::kOK);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!host.fInside.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(host.fInside.load()) << "no buffer switch came";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    driver->Stop();
    EXPECT_TRUE(host.fFinished.load()) << "the switch was cut off by the stop";
    driver->DisposeBuffers();
    driver.reset();
    EXPECT_TRUE(host.fFinished.load());
}

namespace
{
// A host whose first buffer switch waits until the test lets it go.
class HeldFirstSwitch : public AsioLikeCallbacks
{
public:
    void BufferSwitch(int32_t, bool) override
    {
        if (fCalls.fetch_add(1) != 0) return;
        fInside.store(true);
        while (!fRelease.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        fFinished.store(true);
    }
    void SampleRateChanged(double) override {}
    int64_t Message(int32_t selector, int64_t) override
    {
        if (selector == asio_selector::kResetRequest) fResetRequested.store(true);
        return 1;
    }
    void BufferSwitchTimeInfo(AsioTimeInfo*, int32_t, bool) override {}

    std::atomic<int> fCalls{0};
    std::atomic<bool> fInside{false};
    std::atomic<bool> fRelease{false};
    std::atomic<bool> fFinished{false};
    std::atomic<bool> fResetRequested{false};
};
} // namespace

// The server dies while a buffer switch runs: libjack tells of the loss on another of its threads, and a
// lost client is not deactivated, so nothing of libjack's waits for that switch. The stop and the driver's
// end wait for it instead: no switch runs past the stop, and none returns into a driver that is gone.
TEST(JackAsioDriver, AServerLostDuringABufferSwitchLeavesTheStopAndTheEndWaitingForIt)
{
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    JackAsioDriverList list("vqdriver");
    std::unique_ptr<AsioLikeDriver> driver = list.Load(0);
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(driver->Init(nullptr));
    AsioBufferInfo infos[2] = {{false, 0, {nullptr, nullptr}}, {false, 1, {nullptr, nullptr}}};
    HeldFirstSwitch host;
    ASSERT_EQ(driver->CreateBuffers(infos, 2, jack_test::JackServer::kPeriod, &host), asio_result::kOK);
    ASSERT_EQ(driver->Start(), asio_result::kOK);
    const auto waitFor = [](const std::atomic<bool>& flag)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!flag.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return flag.load();
    };
    ASSERT_TRUE(waitFor(host.fInside)) << "no buffer switch came";
    server.Crash();
    ASSERT_TRUE(waitFor(host.fResetRequested)) << "the loss was not told";
    EXPECT_TRUE(driver->IsLost());

    std::atomic<bool> stopped{false};
    std::atomic<bool> ended{false};
    std::thread closing(
        [&]
        {
            driver->Stop();
            stopped.store(true);
            driver->DisposeBuffers();
            driver.reset();
            ended.store(true);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(stopped.load()) << "the stop returned while a buffer switch still ran";
    EXPECT_FALSE(ended.load()) << "the driver ended while a buffer switch still ran in it";
    host.fRelease.store(true);
    closing.join();
    EXPECT_TRUE(host.fFinished.load());
    EXPECT_EQ(host.fCalls.load(), 1) << "a buffer switch came after the stop";
    server.FreeCrashedEntry();
}

// A second copy of the program, on a server of its own beside this one, looks for its server again and again
// under the same client name (two copies of a test side by side, each with its server): libjack names the
// socket by which a server reaches a new client after the client and the user only, so looks of one name
// take each other's, and the server whose socket was taken refuses the look. This copy's looks all find
// their server at their first open.
TEST(JackAsioDriver, ALookForTheServerBesideACopyLookingOnAnotherServerIsNotRefused)
{
    jack_test::JackServer theirs;
    if (!theirs.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(theirs);
    jack_test::JackServer ours;
    if (!ours.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(ours);
    const std::string theirName = theirs.Name();
    int quit[2];
    ASSERT_EQ(::pipe(quit), 0);
    const pid_t copy = ::fork();
    ASSERT_GE(copy, 0);
    if (copy == 0)
    {
        // Until the test closes its end (never killed: a client killed while it opens can leave JACK's shared
        // metadata store locked for every client of the user).
        ::close(quit[1]);
        ::setenv("JACK_DEFAULT_SERVER", theirName.c_str(), 1);
        pollfd done{quit[0], POLLIN, 0};
        while (::poll(&done, 1, 0) == 0)
            JackAsioDriverList look("vqsame");
        ::_exit(0);
    }
    ::close(quit[0]);
    constexpr int kLooks = 100;
    int missed = 0;
    int refused = 0;
    for (int i = 0; i < kLooks; ++i)
    {
        const int before = libjack_open_count::opens.load();
        JackAsioDriverList look("vqsame");
        if (look.Count() != 1) ++missed;
        if (libjack_open_count::opens.load() - before > 1) ++refused;
    }
    ::close(quit[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(copy, &status, 0), copy);
    EXPECT_EQ(missed, 0) << "looks that did not find the running server";
    EXPECT_EQ(refused, 0) << "looks the server refused at first, of " << kLooks;
}
