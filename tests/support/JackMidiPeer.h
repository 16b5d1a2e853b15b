// A JACK client of the test's own with one MIDI input port ("in") and one MIDI output port ("out"): it
// records every event that reaches its input, and plays on its output whatever the test queues. The code
// under test connects to it as to any MIDI device.
#pragma once

#include "platform/jack/JackClientOpen.h"
#include "tests/support/JackClientName.h"
#include "tests/support/JackConnectionInForce.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace jack_test
{

class JackMidiPeer
{
public:
    using Message = std::vector<uint8_t>;

    JackMidiPeer() = default;
    JackMidiPeer(const JackMidiPeer&) = delete;
    JackMidiPeer& operator=(const JackMidiPeer&) = delete;
    ~JackMidiPeer()
    {
        // A client whose server died is left as it is: libjack's close of it crashes once a server of the
        // same name has run again (the fixture restarts a killed one to free its registry entry).
        if (fClient != nullptr && !fLost.load())
        {
            jack_deactivate(fClient);
            jack_client_close(fClient);
        }
    }

    // On the server JACK_DEFAULT_SERVER names (the JackServer fixture sets it), under name with that server's
    // name added (OwnClientName): peers of one name opening at once for tests side by side are refused.
    bool Open(const char* name = "vqpeer")
    {
        jack_status_t status{};
        fClient = jack_client_open(OwnClientName(name).c_str(), JackNoStartServer, &status);
        if (fClient == nullptr) return false;
        fIn = jack_port_register(fClient, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        fOut = jack_port_register(fClient, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(fClient, &JackMidiPeer::Process, this);
        jack_set_xrun_callback(
            fClient,
            [](void* self)
            {
                static_cast<JackMidiPeer*>(self)->fXruns.fetch_add(1, std::memory_order_acq_rel);
                return 0;
            },
            this);
        jack_on_shutdown(
            fClient, [](void* self) { static_cast<JackMidiPeer*>(self)->fLost.store(true); }, this);
        return fIn != nullptr && fOut != nullptr && jack_activate(fClient) == 0;
    }

    std::string InputName() const { return jack_port_name(fIn); }
    // How many ports are connected to our input now: each connection a program opened to us.
    int InputConnections() const { return jack_port_connected(fIn); }
    std::string OutputName() const { return jack_port_name(fOut); }

    // Waits (at most the time given) until count ports are connected to our output in the graph the server
    // runs (what is played before that is lost), then 50 ms more, as the cases have always waited. False when
    // they did not connect in time.
    bool WaitForOutputConnected(std::chrono::milliseconds limit = std::chrono::seconds(5), int count = 1)
    {
        if (!WaitForConnectionsInForce(fOut, count, limit)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return true;
    }

    // Played at the start of the next period.
    void Play(Message message) { PlayAt(0, std::move(message)); }
    // Played in the next period at that frame of it (frames in order; one beyond the period is dropped by
    // the server).
    void PlayAt(uint32_t frame, Message message)
    {
        std::lock_guard guard(fLock);
        fToPlay.push_back({frame, std::move(message)});
    }
    // Messages at frames of one period, all played in the same one (queued one by one, a period could come
    // between them).
    void PlayAllAt(std::vector<std::pair<uint32_t, Message>> messages)
    {
        std::lock_guard guard(fLock);
        for (auto& played : messages)
            fToPlay.push_back(std::move(played));
    }
    // The xruns the server has reported since the open: a period that a client missed (the server runs on in
    // time), whose MIDI that client never sees.
    int32_t Xruns() const { return fXruns.load(std::memory_order_acquire); }
    // The server's frame time now, as JACK reckons it between its periods.
    uint64_t FrameNow() const { return jack_frame_time(fClient); }
    // The server's frame at the start of the period under way, exactly (the same for every client of it).
    uint64_t CycleFrame() const { return jack_last_frame_time(fClient); }
    // The server's frame time of the first frame of the period in which the queued messages were played last.
    uint64_t LastPlayedPeriodStart()
    {
        std::lock_guard guard(fLock);
        return fPlayedAt;
    }

    // Waits (at most the time given) until count messages have arrived; returns what has.
    std::vector<Message> WaitForReceived(size_t count,
                                         std::chrono::milliseconds limit = std::chrono::seconds(3))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;)
        {
            {
                std::lock_guard guard(fLock);
                if (fReceived.size() >= count || std::chrono::steady_clock::now() > deadline)
                    return fReceived;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The messages that send makes the program send to our input, once count of them arrived. A period that
    // our client missed on a loaded server (an xrun) takes its messages with it: when fewer arrived and an
    // xrun came meanwhile, what did arrive of them is dropped and send is called again (three tries at most).
    // Returns what arrived in the last try.
    std::vector<Message> SendUntilReceived(size_t count, const std::function<void()>& send,
                                           std::chrono::milliseconds limit = std::chrono::seconds(3))
    {
        std::vector<Message> got;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            size_t from = 0;
            {
                std::lock_guard guard(fLock);
                from = fReceived.size();
            }
            const int32_t xruns = Xruns();
            send();
            const auto deadline = std::chrono::steady_clock::now() + limit;
            for (;;)
            {
                {
                    std::lock_guard guard(fLock);
                    if (fReceived.size() - from >= count || std::chrono::steady_clock::now() > deadline)
                    {
                        got.assign(fReceived.begin() + static_cast<std::ptrdiff_t>(from), fReceived.end());
                        if (got.size() < count && Xruns() != xruns && attempt < 2) fReceived.resize(from);
                        break;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (got.size() >= count || Xruns() == xruns) break;
        }
        return got;
    }

private:
    static int Process(jack_nframes_t frames, void* self)
    {
        // Runs to its end before a close ends libjack's thread, as the program's own callbacks do.
        const int held = vq::jack_client::HoldCancellation();
        static_cast<JackMidiPeer*>(self)->Pass(frames);
        vq::jack_client::ResumeCancellation(held);
        return 0;
    }

    // A test's process callback may take a lock: a late period costs nothing here.
    //
    // The port buffers are the server's shared memory, handed from client to client by the server through
    // libjack, which ThreadSanitizer does not see. Clients normally live in other processes; this one shares
    // the test's, so its own reads and writes of those buffers are kept out of the checker's view (plain
    // loops, no instrumented copies), or every hand-over would be reported as a race.
    __attribute__((no_sanitize("thread"))) void Pass(jack_nframes_t frames)
    {
        void* in = jack_port_get_buffer(fIn, frames);
        void* out = jack_port_get_buffer(fOut, frames);
        jack_midi_clear_buffer(out);
        std::lock_guard guard(fLock);
        const uint32_t count = jack_midi_get_event_count(in);
        for (uint32_t i = 0; i < count; ++i)
        {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, in, i) != 0) continue;
            Message message(event.size);
            for (size_t b = 0; b < event.size; ++b)
                message[b] = event.buffer[b];
            fReceived.push_back(std::move(message));
        }
        if (!fToPlay.empty()) fPlayedAt = jack_last_frame_time(fClient);
        for (const auto& [frame, message] : fToPlay)
        {
            jack_midi_data_t* data = jack_midi_event_reserve(out, frame, message.size());
            if (data == nullptr) break;
            for (size_t b = 0; b < message.size(); ++b)
                data[b] = message[b];
        }
        fToPlay.clear();
    }

    jack_client_t* fClient = nullptr;
    std::atomic<bool> fLost{false};
    std::atomic<int32_t> fXruns{0};
    jack_port_t* fIn = nullptr;
    jack_port_t* fOut = nullptr;
    std::mutex fLock;
    std::vector<Message> fReceived;
    std::vector<std::pair<uint32_t, Message>> fToPlay;
    uint64_t fPlayedAt = 0;
};

} // namespace jack_test
