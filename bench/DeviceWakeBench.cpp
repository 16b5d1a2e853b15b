// The ALSA stream's wake as the program plays: the "ALSA Exclusive" stream's thread, with its checks for a
// lost device and an underrun in place, takes one period of 256 frames at 48 kHz out of the engine's ring
// and writes it to the device. The device here waits for each period on the clock and takes every write at
// once, so the time measured is the program's alone: from the device's wake to the thread's next wait.
//
// render_thread:1 is the program as it plays: the wake converts the period from the ring and wakes the
// engine's render thread for the next block (a store while that thread looks for the wake it expects, the
// kernel's wake-up of a sleeping thread when it comes early). render_thread:0 has no render thread, so the
// ring is empty and the wake plays silence: the stream's own work without the block and the hand-over.
//
// The counters give the median, the 99th percentile and the worst wake in microseconds. Target: a median
// under 2 us.
#include "platform/audio/PcmOutput.h"
#include "playback/AudioRenderer.h"
#include "standalone/audio/AudioDeviceEngine.h"
#include "standalone/audio/WASAPIOutput.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using bench_clock = std::chrono::steady_clock;

constexpr int32_t kPeriodFrames = 256;
// Faster than the period's real length (5.33 ms), so that the run stays short; the render thread keeps up.
constexpr auto kWakeInterval = std::chrono::microseconds(1500);

// What the device saw of the stream's wakes: the time from each wake to the thread's next wait.
struct wake_record
{
    std::mutex lock;
    std::condition_variable more;
    std::vector<double> micros;
};

class TimedPcm final : public vq::alsa::PcmOutput
{
public:
    explicit TimedPcm(std::shared_ptr<wake_record> record) : fRecord(std::move(record)) {}

    vq::alsa::PcmLimits Limits() override { return {48000, kPeriodFrames, 2, 16}; }
    bool SupportsFormat(int32_t, int32_t channels, int32_t bits) override
    {
        return channels == 2 && bits == 16;
    }
    int32_t Configure(const vq::alsa::PcmRequest& request, vq::alsa::PcmGranted* granted) override
    {
        fPeriod = request.periodFrames > 0 ? request.periodFrames : kPeriodFrames;
        *granted = {request.rate, fPeriod, 2 * fPeriod};
        return 0;
    }
    int64_t Available() override { return fPeriod; }
    int64_t Write(const int16_t* interleaved, int32_t frames) override
    {
        benchmark::DoNotOptimize(interleaved);
        return frames;
    }
    int32_t Wait(int32_t) override
    {
        const bench_clock::time_point entered = bench_clock::now();
        if (fWoke != bench_clock::time_point{})
        {
            std::lock_guard guard(fRecord->lock);
            fRecord->micros.push_back(std::chrono::duration<double, std::micro>(entered - fWoke).count());
            fRecord->more.notify_all();
        }
        fNext = std::max(fNext + kWakeInterval, entered);
        {
            std::unique_lock lock(fWaitLock);
            if (fWaitWake.wait_until(lock, fNext, [this] { return fInterrupted; }))
            {
                fInterrupted = false;
                fWoke = {};
                return vq::alsa::pcm_wait::kWoken;
            }
        }
        fWoke = bench_clock::now();
        return vq::alsa::pcm_wait::kReady;
    }
    void Interrupt() override
    {
        std::lock_guard guard(fWaitLock);
        fInterrupted = true;
        fWaitWake.notify_all();
    }
    int32_t Recover(int32_t) override { return 0; }
    int32_t Pause(bool) override { return 0; }
    void Drop() override {}

private:
    std::shared_ptr<wake_record> fRecord;
    int32_t fPeriod = kPeriodFrames;
    bench_clock::time_point fNext = bench_clock::now();
    bench_clock::time_point fWoke;
    std::mutex fWaitLock;
    std::condition_variable fWaitWake;
    bool fInterrupted = false;
};

class TimedPcmDevices final : public vq::alsa::PcmDevices
{
public:
    explicit TimedPcmDevices(std::shared_ptr<wake_record> record) : fRecord(std::move(record)) {}

    std::vector<vq::alsa::PcmDeviceName> List() override { return {{"bench", true, false}}; }
    std::unique_ptr<vq::alsa::PcmOutput> Open(const std::string&, vq::alsa::PcmAccess, int32_t*) override
    {
        return std::make_unique<TimedPcm>(fRecord);
    }
    vq::alsa::PcmLimits Probe(const std::string&, bool) override { return {48000, kPeriodFrames, 2, 16}; }

private:
    std::shared_ptr<wake_record> fRecord;
};

void BM_AlsaStreamWake(benchmark::State& state)
{
    auto record = std::make_shared<wake_record>();
    AudioRenderer renderer;
    AudioBackends backends;
    backends.stream = std::make_unique<WASAPIOutput>(std::make_shared<TimedPcmDevices>(record));
    AudioDeviceEngine::Options options;
    // Without the render thread the wake has nobody to wake: what the wake costs besides that hand-over.
    options.startRenderThread = state.range(0) != 0;
    auto devices = std::make_unique<AudioDeviceEngine>(renderer, std::move(backends), std::move(options));
    AudioDeviceEngine* engine = devices.get();
    renderer.AttachDevices(std::move(devices));
    renderer.AttachASIO(nullptr);
    engine->SetBlockSource(
        [](int64_t, int32_t frames, float* stereo)
        {
            for (int32_t i = 0; i < frames; ++i)
            {
                stereo[2 * i] = 0.5f;
                stereo[2 * i + 1] = -0.25f;
            }
        });
    // 256 frames at 48 kHz is 5.33 ms.
    if (renderer.SetDevice("ALSA Exclusive", "bench", 48000, 5, 0, true, nullptr) != 0)
    {
        state.SkipWithError("the stream did not open");
        return;
    }
    // The first wakes find the ring still filling.
    constexpr size_t kWarmUp = 50;
    size_t wanted = kWarmUp;
    for (auto _ : state)
    {
        std::unique_lock lock(record->lock);
        ++wanted;
        if (!record->more.wait_for(lock, std::chrono::seconds(5),
                                   [&] { return record->micros.size() >= wanted; }))
        {
            state.SkipWithError("the stream stopped waking");
            break;
        }
    }
    const int32_t underruns = engine->UnderrunCount();
    renderer.SetDevice("None", "", 0, 0, 0, false, nullptr);
    renderer.AttachDevices(nullptr);

    std::vector<double> micros;
    {
        std::lock_guard guard(record->lock);
        if (record->micros.size() <= kWarmUp) return;
        micros.assign(record->micros.begin() + kWarmUp, record->micros.end());
    }
    std::sort(micros.begin(), micros.end());
    const auto percentile = [&micros](size_t perMille)
    { return micros[std::min(micros.size() - 1, micros.size() * perMille / 1000)]; };
    state.counters["wake_median_us"] = percentile(500);
    state.counters["wake_p99_us"] = percentile(990);
    state.counters["wake_worst_us"] = micros.back();
    state.counters["underruns"] = underruns;
}
BENCHMARK(BM_AlsaStreamWake)
    ->ArgName("render_thread")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
