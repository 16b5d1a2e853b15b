#pragma once

#include "platform/audio/PcmOutput.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// PCM devices that answer as a test sets them up, for what the null and file PCMs cannot show: a device
// that refuses rates or period sizes, fails its first write, or goes away while it plays. Every device
// opened shares one record, read by the test while the back-end's threads write it.
struct FakePcmRecord
{
    std::mutex lock;
    std::vector<vq::alsa::PcmDeviceName> listed = {
        {"default", true, true}, {"hw:CARD=Test,DEV=0", true, false}, {"hw:CARD=Mic,DEV=0", false, true}};
    std::vector<int32_t> rates;       // empty: every rate
    std::vector<int32_t> bits = {16}; // sample widths taken
    int32_t preferredRate = 48000;
    int32_t minimumPeriodFrames = 64;
    int32_t periodMultiple = 0;          // > 0: an exact period must be a multiple of it (else -EINVAL)
    int32_t openError = 0;               // < 0: Open fails with it
    int32_t opensBeforeFailure = -1;     // >= 0: opens after that many fail with -ENODEV
    int32_t configureError = 0;          // < 0: Configure fails with it
    int32_t firstWriteError = 0;         // < 0: the first write of each device fails with it
    int32_t writesBeforeLoss = -1;       // >= 0: the write (or read) after that many loses the device (once)
    int32_t failOpensAfterLoss = 0;      // the opens after a loss that fail with -ENODEV before it is back
    int32_t waitMicroseconds = 200;      // how long a wait takes to report room
    std::function<void()> openHook;      // runs first in every Open, outside the lock (a test's gate)
    bool waitTimesOut = false;           // every wait ends without room
    vq::alsa::LoopbackCard loopbackCard; // empty id: no loopback card

    int32_t opens = 0;
    std::vector<std::string> openedNames;
    std::vector<std::string> captureNames; // opened for capture
    std::vector<vq::alsa::PcmAccess> accesses;
    std::vector<vq::alsa::PcmRequest> requests;
    int32_t writes = 0;
    std::vector<int16_t> written;
    int32_t pauses = 0, resumes = 0, drops = 0;
    bool lost = false;
    int32_t failingOpens = 0;

    // Called with the lock held: the device goes away once.
    int64_t Lose()
    {
        lost = true;
        writesBeforeLoss = -1; // lost once; a device opened again plays on
        failingOpens = failOpensAfterLoss;
        return -ENODEV;
    }
};

class FakePcmOutput final : public vq::alsa::PcmOutput
{
public:
    explicit FakePcmOutput(std::shared_ptr<FakePcmRecord> record) : fRecord(std::move(record)) {}

    vq::alsa::PcmLimits Limits() override
    {
        std::lock_guard guard(fRecord->lock);
        return {fRecord->preferredRate, fRecord->minimumPeriodFrames};
    }
    bool SupportsFormat(int32_t rate, int32_t channels, int32_t bits) override
    {
        std::lock_guard guard(fRecord->lock);
        const auto& rates = fRecord->rates;
        const auto& widths = fRecord->bits;
        return channels == 2 && std::find(widths.begin(), widths.end(), bits) != widths.end() &&
               (rates.empty() || std::find(rates.begin(), rates.end(), rate) != rates.end());
    }
    int32_t Configure(const vq::alsa::PcmRequest& request, vq::alsa::PcmGranted* granted) override
    {
        std::lock_guard guard(fRecord->lock);
        fRecord->requests.push_back(request);
        if (fRecord->configureError < 0) return fRecord->configureError;
        if (request.exactPeriod && fRecord->periodMultiple > 0 &&
            (request.periodFrames <= 0 || request.periodFrames % fRecord->periodMultiple != 0))
            return -EINVAL;
        fPeriod = std::max(request.periodFrames, fRecord->minimumPeriodFrames);
        fBuffer = std::max(request.bufferFrames, fPeriod);
        if (granted != nullptr) *granted = {request.rate, fPeriod, fBuffer};
        return 0;
    }
    int64_t Available() override
    {
        std::lock_guard guard(fRecord->lock);
        return fRecord->lost ? -ENODEV : fBuffer;
    }
    int64_t Write(const int16_t* interleaved, int32_t frames) override
    {
        std::lock_guard guard(fRecord->lock);
        if (fRecord->lost) return -ENODEV;
        if (fFirstWrite && fRecord->firstWriteError < 0)
        {
            fFirstWrite = false;
            return fRecord->firstWriteError;
        }
        fFirstWrite = false;
        if (fRecord->writesBeforeLoss >= 0 && fRecord->writes >= fRecord->writesBeforeLoss)
            return fRecord->Lose();
        ++fRecord->writes;
        fRecord->written.insert(fRecord->written.end(), interleaved,
                                interleaved + static_cast<size_t>(frames) * 2);
        return frames;
    }
    // A capture side that has recorded nothing yet; each read counts as a write towards the loss.
    int64_t Read(void*, int32_t) override
    {
        std::lock_guard guard(fRecord->lock);
        if (fRecord->lost) return -ENODEV;
        if (fRecord->writesBeforeLoss >= 0 && fRecord->writes >= fRecord->writesBeforeLoss)
            return fRecord->Lose();
        ++fRecord->writes;
        return 0;
    }
    int32_t Wait(int32_t) override
    {
        int32_t pause = 0;
        {
            std::lock_guard guard(fRecord->lock);
            if (fRecord->lost) return -ENODEV;
            if (fRecord->waitTimesOut) return vq::alsa::pcm_wait::kTimeout;
            pause = fRecord->waitMicroseconds;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pause));
        return vq::alsa::pcm_wait::kReady;
    }
    void Interrupt() override {}
    int32_t Recover(int32_t error) override { return error == -EPIPE || error == -ESTRPIPE ? 0 : error; }
    int32_t Pause(bool pause) override
    {
        std::lock_guard guard(fRecord->lock);
        ++(pause ? fRecord->pauses : fRecord->resumes);
        return 0;
    }
    void Drop() override
    {
        std::lock_guard guard(fRecord->lock);
        ++fRecord->drops;
    }

private:
    std::shared_ptr<FakePcmRecord> fRecord;
    int32_t fPeriod = 0;
    int32_t fBuffer = 0;
    bool fFirstWrite = true;
};

class FakePcmDevices final : public vq::alsa::PcmDevices
{
public:
    explicit FakePcmDevices(std::shared_ptr<FakePcmRecord> record) : fRecord(std::move(record)) {}

    std::vector<vq::alsa::PcmDeviceName> List() override
    {
        std::lock_guard guard(fRecord->lock);
        return fRecord->listed;
    }
    std::unique_ptr<vq::alsa::PcmOutput> Open(const std::string& name, vq::alsa::PcmAccess access,
                                              int32_t* error) override
    {
        return OpenSide(name, access, error, false);
    }
    std::unique_ptr<vq::alsa::PcmOutput> OpenCapture(const std::string& name, vq::alsa::PcmAccess access,
                                                     int32_t* error) override
    {
        return OpenSide(name, access, error, true);
    }
    vq::alsa::PcmLimits Probe(const std::string&, bool) override
    {
        std::lock_guard guard(fRecord->lock);
        const int32_t widest =
            fRecord->bits.empty() ? 0 : *std::max_element(fRecord->bits.begin(), fRecord->bits.end());
        return {fRecord->preferredRate, fRecord->minimumPeriodFrames, 2, widest};
    }
    vq::alsa::LoopbackCard FindLoopbackCard() override
    {
        std::lock_guard guard(fRecord->lock);
        return fRecord->loopbackCard;
    }

private:
    std::unique_ptr<vq::alsa::PcmOutput> OpenSide(const std::string& name, vq::alsa::PcmAccess access,
                                                  int32_t* error, bool capture)
    {
        std::function<void()> hook;
        {
            std::lock_guard guard(fRecord->lock);
            hook = fRecord->openHook;
        }
        if (hook) hook();
        std::lock_guard guard(fRecord->lock);
        // ALSA knows the plug form of every hardware name too.
        const std::string plain = name.rfind("plughw:", 0) == 0 ? name.substr(4) : name;
        const bool known =
            std::any_of(fRecord->listed.begin(), fRecord->listed.end(),
                        [&](const vq::alsa::PcmDeviceName& device) { return device.name == plain; });
        int32_t failure = known ? fRecord->openError : -ENOENT;
        if (failure == 0 && fRecord->opensBeforeFailure >= 0 && fRecord->opens >= fRecord->opensBeforeFailure)
            failure = -ENODEV;
        if (failure == 0 && fRecord->failingOpens > 0)
        {
            --fRecord->failingOpens;
            failure = -ENODEV;
        }
        if (failure < 0)
        {
            *error = failure;
            return nullptr;
        }
        fRecord->lost = false;
        if (capture)
        {
            fRecord->captureNames.push_back(name);
            *error = 0;
            return std::make_unique<FakePcmOutput>(fRecord);
        }
        ++fRecord->opens;
        fRecord->openedNames.push_back(name);
        fRecord->accesses.push_back(access);
        fRecord->lost = false;
        *error = 0;
        return std::make_unique<FakePcmOutput>(fRecord);
    }

    std::shared_ptr<FakePcmRecord> fRecord;
};
