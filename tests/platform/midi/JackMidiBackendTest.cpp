#include "platform/midi/JackMidiBackend.h"

#include "platform/os/OsThread.h"
#include "tests/support/JackClientName.h"
#include "tests/support/JackMidiPeer.h"
#include "tests/support/JackServer.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace
{

using Bytes = std::vector<uint8_t>;
using vq::midi::JackMidiBackend;
using vq::midi::MidiInputMessage;

class JackMidiBackendTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
        ASSERT_TRUE(peer.Open());
    }

    static std::vector<std::string> Outputs(JackMidiBackend& backend)
    {
        std::vector<std::string> names;
        const int32_t count = backend.CountOutputs();
        for (int32_t id = 0; id < count; ++id)
        {
            std::string name;
            if (backend.GetOutputName(id, name)) names.push_back(name);
        }
        return names;
    }

    static int32_t FindOutput(JackMidiBackend& backend, const std::string& name)
    {
        const std::vector<std::string> names = Outputs(backend);
        const auto found = std::find(names.begin(), names.end(), name);
        return found == names.end() ? -1 : static_cast<int32_t>(found - names.begin());
    }

    static int32_t FindInput(JackMidiBackend& backend, const std::string& name)
    {
        const int32_t count = backend.CountInputs();
        for (int32_t id = 0; id < count; ++id)
        {
            std::string text;
            if (backend.GetInputName(id, text) && text == name) return id;
        }
        return -1;
    }

    jack_test::JackServer server;
    jack_test::JackMidiPeer peer;
};

TEST_F(JackMidiBackendTest, DevicesAreTheOtherClientsMIDIPortsNeverOurOwn)
{
    JackMidiBackend backend;
    ASSERT_GE(FindOutput(backend, peer.InputName()), 0);
    ASSERT_GE(FindInput(backend, peer.OutputName()), 0);
    EXPECT_LT(FindOutput(backend, peer.OutputName()), 0);

    int32_t result = 0;
    auto output = backend.OpenOutput(FindOutput(backend, peer.InputName()), result);
    ASSERT_NE(output, nullptr);
    const std::string ours = backend.ClientName() + ":";
    for (const std::string& name : Outputs(backend))
        EXPECT_NE(name.rfind(ours, 0), 0u) << name;
    EXPECT_EQ(backend.OpenOutput(99, result), nullptr);
    EXPECT_EQ(result, vq::midi::midi_error::kBadDevice);
}

TEST_F(JackMidiBackendTest, ShortAndSystemExclusiveMessagesArriveInOrder)
{
    JackMidiBackend backend;
    int32_t result = 0;
    auto output = backend.OpenOutput(FindOutput(backend, peer.InputName()), result);
    ASSERT_NE(output, nullptr) << result;
    const Bytes sysex{0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7};
    const auto received =
        peer.SendUntilReceived(4,
                               [&]
                               {
                                   EXPECT_EQ(output->SendShort(0x643C90), 0);
                                   EXPECT_EQ(output->SendShort(0x0AC1), 0);
                                   EXPECT_EQ(output->SendShort(0xFC), 0);
                                   EXPECT_EQ(output->SendLong(sysex), 0);
                                   EXPECT_EQ(output->SendShort(0x3C), vq::midi::midi_error::kBadMessage);
                               });
    EXPECT_EQ(received, (std::vector<Bytes>{{0x90, 0x3C, 0x64}, {0xC1, 0x0A}, {0xFC}, sysex}));
}

// A JACK client of the test's own that, asked to, spends one of its periods asleep: until it wakes the
// server's graph is not finished, and the server goes on running its periods on the graph it had, leaving
// out any connection made meanwhile.
class SlowClient
{
public:
    ~SlowClient()
    {
        if (fClient == nullptr) return;
        jack_deactivate(fClient);
        jack_client_close(fClient);
    }
    bool Open()
    {
        fClient = jack_client_open(jack_test::OwnClientName("vqslow").c_str(), JackNoStartServer, nullptr);
        if (fClient == nullptr) return false;
        jack_set_process_callback(fClient, &SlowClient::Process, this);
        return jack_activate(fClient) == 0;
    }
    // Returns once the client sleeps in its period.
    bool SleepInNextPeriod(std::chrono::milliseconds length)
    {
        fSleepMillis.store(static_cast<int>(length.count()));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!fAsleep.load())
        {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    bool Asleep() const { return fAsleep.load(); }

private:
    static int Process(jack_nframes_t, void* self)
    {
        auto* client = static_cast<SlowClient*>(self);
        const int millis = client->fSleepMillis.exchange(0);
        if (millis == 0) return 0;
        client->fAsleep.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(millis));
        client->fAsleep.store(false);
        return 0;
    }

    jack_client_t* fClient = nullptr;
    std::atomic<int> fSleepMillis{0};
    std::atomic<bool> fAsleep{false};
};

// An output opened while another client is late for its period: the server puts the new connection into
// its graph only once that client is done, and sends nothing through it before. The open waits two seconds
// for that at most; the client here sleeps three, so what is sent at once after the open waits for the
// connection and then goes out.
TEST_F(JackMidiBackendTest, MessagesSentWhileAnotherClientHoldsTheGraphUpArrive)
{
    SlowClient slow;
    ASSERT_TRUE(slow.Open());
    JackMidiBackend backend;
    const int32_t destination = FindOutput(backend, peer.InputName());
    ASSERT_GE(destination, 0);
    int32_t result = 0;
    // The backend's client is open and runs its periods before the slow one sleeps.
    auto first = backend.OpenOutput(destination, result);
    ASSERT_NE(first, nullptr) << result;
    first.reset();
    ASSERT_TRUE(slow.SleepInNextPeriod(std::chrono::milliseconds(3000)));
    auto output = backend.OpenOutput(destination, result);
    ASSERT_NE(output, nullptr) << result;
    const bool stillAsleep = slow.Asleep();
    EXPECT_EQ(output->SendShort(0x643C90), 0);
    EXPECT_EQ(output->SendShort(0x0AC1), 0);
    const auto received = peer.WaitForReceived(2, std::chrono::seconds(5));
    EXPECT_EQ(received, (std::vector<Bytes>{{0x90, 0x3C, 0x64}, {0xC1, 0x0A}}))
        << (stillAsleep ? "sent while the slow client slept" : "sent after the slow client woke");
}

TEST_F(JackMidiBackendTest, InputReachesTheCallbackOnceStarted)
{
    struct Heard
    {
        std::mutex lock;
        std::vector<Bytes> messages;
    } heard;
    auto callback = [](void* user, const MidiInputMessage& message)
    {
        auto* into = static_cast<Heard*>(user);
        Bytes bytes;
        if (message.isLong)
            bytes.assign(message.bytes.begin(), message.bytes.end());
        else
            for (int i = 0; i < vq::midi::ShortMessageLength(message.shortMessage & 0xFF); ++i)
                bytes.push_back(static_cast<uint8_t>(message.shortMessage >> (8 * i)));
        std::lock_guard guard(into->lock);
        into->messages.push_back(bytes);
    };
    JackMidiBackend backend;
    int32_t result = 0;
    auto input = backend.OpenInput(FindInput(backend, peer.OutputName()), callback, &heard, result);
    ASSERT_NE(input, nullptr) << result;
    ASSERT_TRUE(peer.WaitForOutputConnected());
    // Not started yet: dropped.
    peer.Play({0x90, 0x30, 0x40});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(input->Start(), 0);
    peer.Play({0x91, 0x3C, 0x00});
    peer.Play({0xF0, 0x7F, 0x7F, 0x06, 0x01, 0xF7});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;)
    {
        {
            std::lock_guard guard(heard.lock);
            if (heard.messages.size() >= 2 || std::chrono::steady_clock::now() > deadline) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    input.reset();
    std::lock_guard guard(heard.lock);
    EXPECT_EQ(heard.messages, (std::vector<Bytes>{{0x91, 0x3C, 0x00}, {0xF0, 0x7F, 0x7F, 0x06, 0x01, 0xF7}}));
}

TEST_F(JackMidiBackendTest, ALostServerFailsTheSendsWithoutHanging)
{
    // Everything after the kill runs under a watchdog: a hang fails the test instead of blocking the run.
    auto backend = std::make_unique<JackMidiBackend>();
    int32_t result = 0;
    auto output = backend->OpenOutput(FindOutput(*backend, peer.InputName()), result);
    ASSERT_NE(output, nullptr);
    server.Kill();
    auto after =
        std::async(std::launch::async,
                   [&]
                   {
                       const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                       while (!backend->ServerLost() && std::chrono::steady_clock::now() < deadline)
                           std::this_thread::sleep_for(std::chrono::milliseconds(10));
                       const bool lost = backend->ServerLost();
                       const int32_t sent = output->SendLong(Bytes{0xF0, 0x7F, 0x7F, 0x06, 0x01, 0xF7});
                       const int32_t count = backend->CountOutputs();
                       output.reset();
                       backend.reset();
                       return lost && sent == vq::midi::midi_error::kSendFailed && count == 0;
                   });
    ASSERT_EQ(after.wait_for(std::chrono::seconds(15)), std::future_status::ready)
        << "hung after the server died";
    EXPECT_TRUE(after.get());
}

// Whether the server lists a port of that client.
bool ServerListsPortsOf(const std::string& client)
{
    jack_status_t status{};
    jack_client_t* probe =
        jack_client_open(jack_test::OwnClientName("vqprobe").c_str(), JackNoStartServer, &status);
    if (probe == nullptr) return false;
    const char** ports = jack_get_ports(probe, ("^" + client + ":").c_str(), nullptr, 0);
    const bool listed = ports != nullptr;
    if (ports != nullptr) jack_free(ports);
    jack_client_close(probe);
    return listed;
}

// The program's end closes the backend while an input callback runs (held here inside it): the close waits
// for that callback, takes the client off the server, and nothing of ours is called after it, so that the
// callback's object may go at once.
TEST_F(JackMidiBackendTest, CloseWaitsForACallbackUnderWayAndEndsTheClient)
{
    struct Gate
    {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
        std::atomic<int> calls{0};
    };
    auto gate = std::make_unique<Gate>();
    auto callback = [](void* user, const MidiInputMessage&)
    {
        auto* held = static_cast<Gate*>(user);
        held->calls.fetch_add(1);
        std::unique_lock guard(held->lock);
        held->opened.wait(guard, [held] { return held->open; });
    };
    auto backend = std::make_unique<JackMidiBackend>();
    int32_t result = 0;
    auto input = backend->OpenInput(FindInput(*backend, peer.OutputName()), callback, gate.get(), result);
    ASSERT_NE(input, nullptr) << result;
    auto output = backend->OpenOutput(FindOutput(*backend, peer.InputName()), result);
    ASSERT_NE(output, nullptr) << result;
    const std::string ours = backend->ClientName();
    ASSERT_TRUE(ServerListsPortsOf(ours));
    ASSERT_TRUE(peer.WaitForOutputConnected());
    ASSERT_EQ(input->Start(), 0);
    peer.Play({0x90, 0x30, 0x40});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (gate->calls.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(gate->calls.load(), 1);

    std::atomic<uint32_t> closerId{0};
    std::atomic<bool> closed{false};
    std::thread closer(
        [&]
        {
            closerId.store(vq::os::OsThread::CurrentThreadId());
            backend->Close();
            closed.store(true);
        });
    while (closerId.load() == 0)
        std::this_thread::yield();
    // The close sleeps until the callback returns. It sleeps in the server's calls too, so what shows the
    // wait is that it does not end meanwhile: a close that let the callback run on is done in a few periods.
    WaitUntilAsleep(closerId.load(), [&] { return closed.load(); });
    const auto given = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (!closed.load() && std::chrono::steady_clock::now() < given)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool waited = !closed.load();
    {
        std::lock_guard guard(gate->lock);
        gate->open = true;
    }
    gate->opened.notify_all();
    closer.join();
    EXPECT_TRUE(waited) << "the close did not wait for the callback under way";
    EXPECT_FALSE(ServerListsPortsOf(ours));

    // Nothing reaches the callback's object any more; the devices fail, nothing opens again.
    gate.reset();
    peer.Play({0x90, 0x32, 0x40});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(input->Start(), vq::midi::midi_error::kUnavailable);
    uint32_t millis = 0;
    EXPECT_FALSE(input->StampClockMillis(millis));
    EXPECT_EQ(output->SendShort(0x643C90), vq::midi::midi_error::kSendFailed);
    EXPECT_EQ(backend->CountOutputs(), 0);
    EXPECT_EQ(backend->OpenOutput(0, result), nullptr);
    EXPECT_EQ(result, vq::midi::midi_error::kUnavailable);
    EXPECT_EQ(backend->ClientName(), "");
    // The devices and the backend still go cleanly after it (a second close is nothing).
    input.reset();
    output.reset();
    backend->Close();
    backend.reset();
}

// A backend made while no server runs (the program started before JACK) lists nothing, and lists the server's
// devices at its next look once one runs, as the MIDI settings' refresh asks.
TEST(JackMidiBackendBeforeItsServer, ListsTheServersDevicesOnceItRuns)
{
    // No server answers this name at first, whatever else runs on the machine.
    ScopedEnv absent("JACK_DEFAULT_SERVER", "vqtest-" + std::to_string(getpid()) + "-absent");
    JackMidiBackend backend(jack_test::OwnClientName("vqmidi"));
    EXPECT_EQ(backend.CountOutputs(), 0);
    EXPECT_FALSE(backend.Connect());

    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    jack_test::JackMidiPeer peer;
    ASSERT_TRUE(peer.Open());
    std::vector<std::string> names;
    const int32_t count = backend.CountOutputs();
    for (int32_t id = 0; id < count; ++id)
        if (std::string name; backend.GetOutputName(id, name)) names.push_back(name);
    EXPECT_NE(std::find(names.begin(), names.end(), peer.InputName()), names.end());
    backend.Close(); // before its server goes
}

} // namespace
