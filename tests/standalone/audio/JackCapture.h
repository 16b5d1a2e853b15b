#pragma once

#include "platform/jack/JackClientOpen.h"
#include "tests/standalone/audio/CaptureFrameMap.h"
#include "tests/support/JackClientName.h"
#include "tests/support/JackConnectionInForce.h"

#include <jack/jack.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// A JACK client of the test's own that records what another client plays: two input ports, connected to the
// player's first two output ports, written into buffers made beforehand (the process thread never
// allocates). It also counts the server's xruns, and marks where the server's frame time was not the one
// its last call's period led to (CaptureFrameMap): a capture thread held up on a loaded machine may have
// missed periods there (its recording then jumps on, a period or more of what was played left out) or only
// been called late for them, which JACK does not tell apart. The recording's frames are read as the
// server's by the marks, and a sound next to one is not to be judged to the frame.
class JackCapture
{
public:
    explicit JackCapture(int64_t capacityFrames)
    {
        fLeft.assign(static_cast<size_t>(capacityFrames), 0.0f);
        fRight.assign(static_cast<size_t>(capacityFrames), 0.0f);
    }
    ~JackCapture() { Close(); }
    JackCapture(const JackCapture&) = delete;
    JackCapture& operator=(const JackCapture&) = delete;

    // Opens the client and starts recording; false when the server did not take it.
    bool Open()
    {
        jack_status_t status{};
        fClient = jack_client_open(jack_test::OwnClientName("vqcapture").c_str(), JackNoStartServer, &status);
        if (fClient == nullptr) return false;
        fPorts[0] = jack_port_register(fClient, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        fPorts[1] = jack_port_register(fClient, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(fClient, &JackCapture::ProcessEntry, this);
        jack_set_xrun_callback(fClient, &JackCapture::XrunEntry, this);
        return fPorts[0] != nullptr && fPorts[1] != nullptr && jack_activate(fClient) == 0;
    }

    // Connects the player's "out_1" and "out_2" to our inputs.
    // Returns once the connections are in force, so that what the player plays from then on is captured.
    bool ConnectFrom(const std::string& player)
    {
        const int left = jack_port_connected(fPorts[0]);
        const int right = jack_port_connected(fPorts[1]);
        return jack_connect(fClient, (player + ":out_1").c_str(), jack_port_name(fPorts[0])) == 0 &&
               jack_connect(fClient, (player + ":out_2").c_str(), jack_port_name(fPorts[1])) == 0 &&
               jack_test::WaitForConnectionsInForce(fPorts[0], left + 1) &&
               jack_test::WaitForConnectionsInForce(fPorts[1], right + 1);
    }

    // Whether the server has a port of that full name ("client:port").
    bool HasPort(const std::string& name) const
    {
        return fClient != nullptr && jack_port_by_name(fClient, name.c_str()) != nullptr;
    }

    // The full names of the server's ports that match a regular expression (JACK's own).
    std::vector<std::string> Ports(const std::string& pattern) const
    {
        std::vector<std::string> names;
        if (fClient == nullptr) return names;
        const char** ports = jack_get_ports(fClient, pattern.c_str(), nullptr, 0);
        for (int i = 0; ports != nullptr && ports[i] != nullptr; ++i)
            names.emplace_back(ports[i]);
        if (ports != nullptr) jack_free(ports);
        return names;
    }

    // The full names of the ports connected to a port ("client:port"); empty for a port the server lacks.
    std::vector<std::string> ConnectionsOf(const std::string& name) const
    {
        std::vector<std::string> names;
        jack_port_t* port = fClient != nullptr ? jack_port_by_name(fClient, name.c_str()) : nullptr;
        if (port == nullptr) return names;
        const char** connections = jack_port_get_all_connections(fClient, port);
        for (int i = 0; connections != nullptr && connections[i] != nullptr; ++i)
            names.emplace_back(connections[i]);
        if (connections != nullptr) jack_free(connections);
        return names;
    }

    // Asks the server for another period, as its owner would (0 when it took it).
    int SetServerPeriod(uint32_t frames) { return jack_set_buffer_size(fClient, frames); }
    uint32_t ServerPeriod() const { return jack_get_buffer_size(fClient); }

    void Close()
    {
        if (fClient == nullptr) return;
        jack_deactivate(fClient);
        jack_client_close(fClient);
        fClient = nullptr;
    }

    int64_t Frames() const { return fFrames.load(std::memory_order_acquire); }
    // The server's frame time of the first frame recorded: frame i was played at that time + i, as long as
    // the server missed no period.
    uint32_t FirstFrameTime() const { return fMap.First(); }
    int32_t Xruns() const { return fXruns.load(std::memory_order_acquire); }
    // The recording's frames at which the server's frame time was not the one the last call's period led to
    // (it went on without the capture, or a late call read the next cycle's time): the first kMaxJumps.
    static constexpr int kMaxJumps = CaptureFrameMap::kMaxMarks;
    std::vector<int64_t> FrameJumps() const { return fMap.Marks(); }
    // Whether every mark was kept, so that the frame times below hold everywhere but next to a mark.
    bool JumpsAllKept() const { return fMap.AllKept(); }
    // Whether a mark lies within frames of the recording's frame index.
    bool NearAJump(int64_t index, int64_t frames) const { return fMap.NearAMark(index, frames); }
    // Whether a mark lies at one of the recording's frames from to to.
    bool JumpBetween(int64_t from, int64_t to) const { return fMap.AnyMarkBetween(from, to); }
    // The server's frame time of the recording's frame index, the periods the server went on without the
    // capture counted in.
    uint32_t FrameTimeAt(int64_t index) const { return fMap.FrameTimeAt(index); }
    // The recording's frame that holds the server's frame frameTime, or the first one recorded after it when
    // it lay in periods the capture missed; -1 before the recording, Frames() after it.
    int64_t IndexOfFrameTime(uint32_t frameTime) const { return fMap.IndexOfFrameTime(frameTime, Frames()); }
    // Holds the process thread in its next period for that long after the period is recorded, as a loaded
    // machine would.
    void HoldNextPeriod(std::chrono::microseconds hold)
    {
        fHoldMicros.store(hold.count(), std::memory_order_release);
    }
    // Whether the server runs our process callback in a real-time class (a server started with -R where the
    // system allows it): known once a period has been processed.
    bool ProcessRunsRealTime() const { return fRealTime.load(std::memory_order_acquire); }
    // Read after Close (or while nothing records).
    const std::vector<float>& Left() const { return fLeft; }
    const std::vector<float>& Right() const { return fRight; }

private:
    // Runs to its end before a close ends libjack's thread, as the program's own callbacks do.
    static int ProcessEntry(jack_nframes_t frames, void* self)
    {
        const int held = vq::jack_client::HoldCancellation();
        static_cast<JackCapture*>(self)->Process(frames);
        vq::jack_client::ResumeCancellation(held);
        return 0;
    }
    void Process(jack_nframes_t frames)
    {
        const int64_t at = fFrames.load(std::memory_order_relaxed);
        const jack_nframes_t frameTime = jack_last_frame_time(fClient);
        fMap.Recorded(at, frameTime, frames);
        if (at == 0)
        {
            int policy = SCHED_OTHER;
            sched_param priority{};
            pthread_getschedparam(pthread_self(), &policy, &priority);
            fRealTime.store(policy == SCHED_FIFO || policy == SCHED_RR, std::memory_order_release);
        }
        const auto* left = static_cast<const float*>(jack_port_get_buffer(fPorts[0], frames));
        const auto* right = static_cast<const float*>(jack_port_get_buffer(fPorts[1], frames));
        const int64_t room = static_cast<int64_t>(fLeft.size()) - at;
        const int64_t count = std::min<int64_t>(frames, room);
        for (int64_t i = 0; i < count; ++i)
        {
            fLeft[static_cast<size_t>(at + i)] = left[i];
            fRight[static_cast<size_t>(at + i)] = right[i];
        }
        fFrames.store(at + std::max<int64_t>(count, 0), std::memory_order_release);
        if (const int64_t hold = fHoldMicros.exchange(0, std::memory_order_acq_rel); hold > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(hold));
    }
    static int XrunEntry(void* self)
    {
        static_cast<JackCapture*>(self)->fXruns.fetch_add(1, std::memory_order_acq_rel);
        return 0;
    }

    jack_client_t* fClient = nullptr;
    std::atomic<bool> fRealTime{false};
    jack_port_t* fPorts[2] = {nullptr, nullptr};
    std::vector<float> fLeft;
    std::vector<float> fRight;
    std::atomic<int64_t> fFrames{0};
    std::atomic<int32_t> fXruns{0};
    std::atomic<int64_t> fHoldMicros{0};
    CaptureFrameMap fMap;
};
