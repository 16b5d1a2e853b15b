#include "standalone/hosting/HostedInstruments.h"

#include "framework/PApplication.h"
#include "standalone/hosting/AppThreadJobQueue.h"
#include "standalone/hosting/HostedInstrumentEntry.h"
#include "standalone/hosting/VST2Plugin.h"
#include "standalone/hosting/VST3Plugin.h"

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

void HostedInstruments::SuspendAll()
{
    PAutoLock hold(fLock);
    for (const std::unique_ptr<Entry>& entry : fLoaded)
    {
        if ((entry->id & kEffectBit) != 0) continue;
        if (entry->plugin != nullptr) entry->plugin->Suspend();
        if (entry->vst2 != nullptr) entry->vst2->Suspend();
    }
}

void HostedInstruments::ResumeAll()
{
    PAutoLock hold(fLock);
    for (const std::unique_ptr<Entry>& entry : fLoaded)
    {
        if ((entry->id & kEffectBit) != 0) continue;
        if (entry->plugin != nullptr) entry->plugin->Resume();
        if (entry->vst2 != nullptr) entry->vst2->Resume();
    }
}

void HostedInstruments::ResumeAll(int32_t sampleRate, int32_t blockFrames)
{
    PAutoLock hold(fLock);
    for (const std::unique_ptr<Entry>& entry : fLoaded)
    {
        if ((entry->id & kEffectBit) != 0)
        {
            SetUpEffect(*entry, sampleRate, blockFrames);
            continue;
        }
        if (entry->plugin != nullptr)
        {
            entry->plugin->SetUpProcessing(sampleRate, blockFrames);
            entry->plugin->Resume();
        }
        if (entry->vst2 != nullptr)
        {
            entry->vst2->SetUpProcessing(sampleRate, blockFrames);
            entry->vst2->Resume();
        }
    }
}

namespace
{
// How long a switch off the main thread waits for the main thread to set the instruments up before the new
// device starts: a main thread at rest takes a few milliseconds; a busy one leaves them silent until its
// pass.
constexpr auto kSetUpWait = std::chrono::milliseconds(250);

// The job on the main thread (at once when the caller is that thread), or on the caller's thread when no
// application runs: there is no main thread then. False when the main thread's queue refused it.
bool RunOnMainThread(std::function<void()> job)
{
    if (PApplication::Current() == nullptr)
    {
        job();
        return true;
    }
    return AppThreadJobQueue::Run(std::move(job), true);
}
} // namespace

void HostedInstruments::RestForDeviceSwitch()
{
    // Silent before anything else: the next device may pull blocks of another size before the main thread
    // has set the instruments up for it.
    const uint64_t number = fLastSwitch.fetch_add(1, std::memory_order_acq_rel) + 1;
    RunOnMainThread(
        [this, number]
        {
            SuspendAll();
            // Suspended instruments are not rendered: unless a set-up is on its way, the rest has done its
            // part, and an instrument loaded from now on plays (a file rendered while no device is open).
            if (fLastSwitch.load(std::memory_order_acquire) == number)
                fSetUpSwitch.store(number, std::memory_order_release);
        });
}

void HostedInstruments::SetUpForDevice(int32_t sampleRate, int32_t blockFrames)
{
    const uint64_t number = fLastSwitch.fetch_add(1, std::memory_order_acq_rel) + 1;
    const bool queued = RunOnMainThread(
        [this, number, sampleRate, blockFrames]
        {
            // A later switch rests them again and brings its own set-up.
            if (fLastSwitch.load(std::memory_order_acquire) != number) return;
            ResumeAll(sampleRate, blockFrames);
            fSetUpSwitch.store(number, std::memory_order_release);
        });
    // Off the main thread the new device's first block should find them set up: the switch waits for the
    // main thread's pass, for a bounded time (that thread may itself be waiting for the switching one).
    const auto until = std::chrono::steady_clock::now() + kSetUpWait;
    while (queued && fSetUpSwitch.load(std::memory_order_acquire) < number &&
           fLastSwitch.load(std::memory_order_acquire) == number && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HostedInstruments::SetUpEffect(Entry& entry, int32_t sampleRate, int32_t blockFrames)
{
    // Effects are not suspended with the instruments: they run inside the chains, which stop with the device.
    // One whose rate or block size differs is stopped only for its set-up, and runs again only if it ran.
    auto differs = [sampleRate, blockFrames](float rate, int32_t frames)
    {
        return (sampleRate > 0 && static_cast<float>(sampleRate) != rate) ||
               (blockFrames > 0 && blockFrames != frames);
    };
    if (VST3Plugin* plugin = entry.plugin;
        plugin != nullptr && differs(plugin->SampleRate(), plugin->BlockSize()))
    {
        const bool running = plugin->IsRunning();
        if (running) plugin->Suspend();
        plugin->SetUpProcessing(sampleRate, blockFrames);
        if (running) plugin->Resume();
    }
    if (VST2Plugin* vst2 = entry.vst2; vst2 != nullptr && differs(vst2->SampleRate(), vst2->BlockSize()))
    {
        const bool active = vst2->IsActive();
        if (active) vst2->Suspend();
        vst2->SetUpProcessing(sampleRate, blockFrames);
        if (active) vst2->Resume();
    }
}

void HostedInstruments::DecayMeters()
{
    PAutoLock hold(fLock);
    for (const std::unique_ptr<Entry>& entry : fLoaded)
    {
        if (entry->plugin != nullptr)
            entry->plugin->SetPeaks(entry->plugin->LeftPeak() * 0.8f, entry->plugin->RightPeak() * 0.8f);
        if (entry->vst2 != nullptr)
            entry->vst2->SetPeaks(entry->vst2->LeftPeak() * 0.8f, entry->vst2->RightPeak() * 0.8f);
    }
}

bool HostedInstruments::GetLevels(instrument_id id, float& left, float& right)
{
    PAutoLock hold(fLock);
    const Entry* entry = Find(id);
    if (entry == nullptr || (id & kEffectBit) != 0) return false;
    if (entry->plugin != nullptr)
    {
        left = entry->plugin->LeftPeak();
        right = entry->plugin->RightPeak();
        return true;
    }
    if (entry->vst2 != nullptr)
    {
        left = entry->vst2->LeftPeak();
        right = entry->vst2->RightPeak();
        return true;
    }
    return false;
}
