#pragma once

#include "platform/audio/ClockPacedBuffer.h"
#include "platform/audio/ClockPacedCapture.h"
#include "platform/audio/PcmOutput.h"

#include <alsa/asoundlib.h>

#include <mutex>
#include <optional>
#include <vector>

namespace vq::alsa
{

// A playback or capture PCM of ALSA, opened non-blocking; Wait polls its descriptors together with an
// eventfd that Interrupt writes, so a closing thread never has to wait for the device.
//
// A playback PCM that takes every frame at once (ALSA's "null" device, a file device over it) never makes its
// writer wait: left alone, the writer's real-time thread would write again at once, for ever, holding a core,
// and the song would run as fast as it can be rendered. Such a PCM shows itself at the first write that
// leaves it running (or still prepared, having taken more than its buffer) with nothing queued; from then on
// it is paced by the clock (ClockPacedBuffer): Wait and Available answer as a card of its rate and buffer
// would. A capture PCM of that kind (it holds a whole buffer the moment it starts) is paced the same way
// (ClockPacedCapture): Wait, Available and Read hand over frames only as fast as a card would record them.
class AlsaPcmOutput final : public PcmOutput
{
public:
    // Null and the error in *error when snd_pcm_open refuses.
    static std::unique_ptr<AlsaPcmOutput> Open(const std::string& name, PcmAccess access, int32_t* error,
                                               bool capture = false);
    ~AlsaPcmOutput() override;
    AlsaPcmOutput(const AlsaPcmOutput&) = delete;
    AlsaPcmOutput& operator=(const AlsaPcmOutput&) = delete;

    PcmLimits Limits() override;
    bool SupportsFormat(int32_t rate, int32_t channels, int32_t bits) override;
    int32_t Configure(const PcmRequest& request, PcmGranted* granted) override;
    int64_t Available() override;
    int64_t Write(const int16_t* interleaved, int32_t frames) override;
    int64_t Read(void* interleaved, int32_t frames) override;
    int32_t Wait(int32_t timeoutMilliseconds) override;
    void Interrupt() override;
    int32_t Recover(int32_t error) override;
    int32_t Pause(bool pause) override;
    void Drop() override;
    PcmUnderruns Underruns() const override;
    int64_t NextFrameMicros() override;

    snd_pcm_t* Handle() const { return fPcm; }
    // Whether the PCM turned out to take (or hand over) every frame at once and is paced by the clock.
    bool IsPacedByClock() const
    {
        const std::lock_guard guard(fPaceLock);
        return fPace.has_value() || fCapturePace.has_value();
    }

private:
    AlsaPcmOutput(snd_pcm_t* pcm, int wakeDescriptor, PcmAccess access, bool capture);
    // The error the PCM's state stands for after poll reported POLLERR.
    int32_t StateError() const;
    // After a write: a PCM that runs with its whole buffer free and nothing queued is paced from now on.
    void NotePlaybackStarted();
    // The PCM starts over (prepared again, dropped): the clock starts again at the next running write; a
    // paced capture starts recording again from empty.
    void ResetPace();
    // Wait on a clock-paced PCM.
    int32_t WaitByClock(int32_t timeoutMilliseconds);

    snd_pcm_t* fPcm;
    int fWakeDescriptor;
    PcmAccess fAccess;
    bool fCapture;
    bool fCanPause = false;
    std::vector<pollfd> fPollDescriptors;
    // Of the last Configure: the rate, the device's period, the frames a wait waits for and the buffer.
    int32_t fRate = 0;
    int32_t fPeriodFrames = 0;
    int32_t fWakeFrames = 0;
    int32_t fBufferFrames = 0;
    // Whether the first running write has shown how the PCM takes frames, and since the last prepare the
    // frames written.
    // The writer's thread waits and writes while another may drop, pause or recover: the pacing state below
    // is kept under this lock (never held while waiting).
    mutable std::mutex fPaceLock;
    bool fPaceChecked = false;
    int64_t fWrittenSincePrepare = 0;
    std::optional<ClockPacedBuffer> fPace;
    // Underruns the device reported and that were recovered from, and the dry runs of the paces of earlier
    // configurations (a paced PCM runs dry without telling).
    PcmUnderruns fUnderruns;
    std::optional<ClockPacedCapture> fCapturePace;
};

// The system's PCMs as ALSA's configuration names them.
class AlsaPcmDevices final : public PcmDevices
{
public:
    std::vector<PcmDeviceName> List() override;
    std::unique_ptr<PcmOutput> Open(const std::string& name, PcmAccess access, int32_t* error) override;
    std::unique_ptr<PcmOutput> OpenCapture(const std::string& name, PcmAccess access,
                                           int32_t* error) override;
    PcmLimits Probe(const std::string& name, bool capture) override;
    LoopbackCard FindLoopbackCard() override;

    // Whether a PCM definition only discards or records what it is given ("null", and the null and file
    // types): such PCMs serve tests and are never offered to the user.
    static bool IsSinkOnly(const std::string& name);
};

} // namespace vq::alsa
