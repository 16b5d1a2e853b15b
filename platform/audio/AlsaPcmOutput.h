#pragma once

#include "platform/audio/PcmOutput.h"

#include <alsa/asoundlib.h>

#include <vector>

namespace vq::alsa
{

// A playback or capture PCM of ALSA, opened non-blocking; Wait polls its descriptors together with an
// eventfd that Interrupt writes, so a closing thread never has to wait for the device.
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

    snd_pcm_t* Handle() const { return fPcm; }

private:
    AlsaPcmOutput(snd_pcm_t* pcm, int wakeDescriptor, PcmAccess access, bool capture);
    // The error the PCM's state stands for after poll reported POLLERR.
    int32_t StateError() const;

    snd_pcm_t* fPcm;
    int fWakeDescriptor;
    PcmAccess fAccess;
    bool fCapture;
    bool fCanPause = false;
    std::vector<pollfd> fPollDescriptors;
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
    std::string LoopbackCaptureName() override;

    // Whether a PCM definition only discards or records what it is given ("null", and the null and file
    // types): such PCMs serve tests and are never offered to the user.
    static bool IsSinkOnly(const std::string& name);
};

} // namespace vq::alsa
