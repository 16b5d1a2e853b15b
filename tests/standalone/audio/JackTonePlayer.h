#pragma once

#include "platform/jack/JackClientOpen.h"
#include "tests/support/JackClientName.h"
#include "tests/support/JackConnectionInForce.h"

#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

// A JACK client of the test's own that plays a sine on its port "out": each sample is the sine at its frame
// on the server's clock, so that whoever records it can tell which frame a sample was played at. Each cycle
// it also notes a clock of the test's choice (read on the process thread) beside the cycle's first frame,
// in a record made beforehand (the process thread never allocates). Or it starts the sine from silence at a
// chosen frame of the next period, from its zero crossing, and notes that frame.
class JackTonePlayer
{
public:
    using Clock = std::function<int64_t()>;

    struct Cycle
    {
        int64_t frame = 0;
        int64_t clock = 0;
    };
    static constexpr size_t kCycles = 4096;

    JackTonePlayer(double frequency, float amplitude, Clock clock = {})
        : fFrequency(frequency), fAmplitude(amplitude), fClock(std::move(clock)), fRecord(kCycles)
    {
    }
    ~JackTonePlayer() { Close(); }
    JackTonePlayer(const JackTonePlayer&) = delete;
    JackTonePlayer& operator=(const JackTonePlayer&) = delete;

    bool Open()
    {
        jack_status_t status{};
        fClient = jack_client_open(jack_test::OwnClientName("vqtone").c_str(), JackNoStartServer, &status);
        if (fClient == nullptr) return false;
        fRate = jack_get_sample_rate(fClient);
        fPort = jack_port_register(fClient, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(fClient, &JackTonePlayer::ProcessEntry, this);
        return fPort != nullptr && jack_activate(fClient) == 0;
    }
    void Close()
    {
        if (fClient == nullptr) return;
        jack_deactivate(fClient);
        jack_client_close(fClient);
        fClient = nullptr;
    }
    // Returns once the connection is in force, so that what is played from then on reaches the port.
    bool ConnectTo(const std::string& port)
    {
        const int before = jack_port_connected(fPort);
        return jack_connect(fClient, jack_port_name(fPort), port.c_str()) == 0 &&
               jack_test::WaitForConnectionsInForce(fPort, before + 1);
    }
    void SetSounding(bool sounding) { fSounding.store(sounding); }
    // From silence (sounding off): the sine starts at that frame of the next period, rising from 0 there.
    void StartInNextPeriod(uint32_t offset)
    {
        fOnsetFrame.store(-1);
        fStartOffset.store(static_cast<int64_t>(offset));
    }
    // The server's frame where the last such start began; -1 until it did.
    int64_t OnsetFrame() const { return fOnsetFrame.load(); }

    // The sample played at a frame of the server's clock.
    float At(int64_t frame) const
    {
        const double phase = std::fmod(fFrequency * static_cast<double>(frame) / fRate, 1.0);
        return fAmplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * phase));
    }
    // The cycles played so far (the first kCycles of them are recorded), once the player is closed.
    int64_t Cycles() const { return fCycles.load(); }
    const std::vector<Cycle>& Record() const { return fRecord; }

private:
    // Runs to its end before a close ends libjack's thread, as the program's own callbacks do.
    static int ProcessEntry(jack_nframes_t frames, void* self)
    {
        const int held = vq::jack_client::HoldCancellation();
        static_cast<JackTonePlayer*>(self)->Process(frames);
        vq::jack_client::ResumeCancellation(held);
        return 0;
    }
    void Process(jack_nframes_t frames)
    {
        auto* out = static_cast<float*>(jack_port_get_buffer(fPort, frames));
        const int64_t first = jack_last_frame_time(fClient);
        if (const int64_t offset = fStartOffset.exchange(-1); offset >= 0)
        {
            for (jack_nframes_t i = 0; i < frames; ++i)
                out[i] = static_cast<int64_t>(i) >= offset ? At(static_cast<int64_t>(i) - offset) : 0.0f;
            fStartedAt = first + offset;
            fOnsetFrame.store(first + offset);
            fSounding.store(true);
        }
        else
        {
            const bool sounding = fSounding.load();
            // A started sine goes on from its own start; the plain one follows the server's frames.
            const int64_t origin = fStartedAt;
            for (jack_nframes_t i = 0; i < frames; ++i)
                out[i] = sounding ? At(first + i - origin) : 0.0f;
        }
        const int64_t cycle = fCycles.load();
        if (fClock && cycle < static_cast<int64_t>(kCycles))
            fRecord[static_cast<size_t>(cycle)] = {first, fClock()};
        fCycles.store(cycle + 1);
    }

    double fFrequency;
    float fAmplitude;
    Clock fClock;
    std::vector<Cycle> fRecord;
    double fRate = 48000;
    jack_client_t* fClient = nullptr;
    jack_port_t* fPort = nullptr;
    std::atomic<bool> fSounding{true};
    std::atomic<int64_t> fStartOffset{-1};
    std::atomic<int64_t> fOnsetFrame{-1};
    int64_t fStartedAt = 0; // process thread
    std::atomic<int64_t> fCycles{0};
};
