#include "fileio/AudioResampling.h"

#include <libresample.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

namespace
{

// libresample is fed and drained in blocks of this many values.
constexpr int kResampleBlock = 64;

// A converter for factor. Opening one computes libresample's filter table (some seventy thousand sines and
// Bessel values, a few milliseconds), more than converting a short clip costs; the table is the same at every
// factor, so converters opened lately are kept and a copy of one at the same factor is handed out instead.
// Only factors of real rates are kept: a converter's buffers grow with its factor.
void* OpenConverter(double factor)
{
    constexpr double kKeptFactors = 16.0;
    if (factor < 1.0 / kKeptFactors || factor > kKeptFactors) return resample_open(1, factor, factor);
    struct Opened
    {
        double factor = 0.0;
        void* converter = nullptr;
    };
    // The most recently used first. Never closed: they last as long as the program.
    static std::array<Opened, 4> opened;
    static std::mutex lock;
    const std::lock_guard guard(lock);
    auto found = std::find_if(opened.begin(), opened.end(),
                              [&](const Opened& entry)
                              { return entry.converter != nullptr && entry.factor == factor; });
    if (found == opened.end())
    {
        void* converter = resample_open(1, factor, factor);
        if (converter == nullptr) return nullptr;
        found = opened.end() - 1;
        if (found->converter != nullptr) resample_close(found->converter);
        *found = {factor, converter};
    }
    std::rotate(opened.begin(), found, found + 1);
    return resample_dup(opened.front().converter);
}

} // namespace

struct MonoResampleStream::Handle
{
    // Not in the anonymous namespace: a type of it in this member would differ between unity batches.
    struct Close
    {
        void operator()(void* handle) const { resample_close(handle); }
    };
    std::unique_ptr<void, Close> converter;
};

MonoResampleStream::MonoResampleStream(size_t count, double factor, Reader read)
    : fCount(count), fFactor(factor), fRead(std::move(read)), fHandle(std::make_unique<Handle>())
{
    Rewind();
}

MonoResampleStream::~MonoResampleStream() = default;

void MonoResampleStream::Rewind()
{
    fHandle->converter.reset();
    fConsumed = 0;
    fProduced = 0;
    fOutputAt = 0;
    fOutputEnd = 0;
    fEnded = true;
    if (!(fFactor > 0.0) || !std::isfinite(fFactor)) return;
    const double room = static_cast<double>(fCount) * fFactor + kResampleBlock;
    // The caller caps its clips; this only keeps a factor from a damaged file from asking for the moon.
    if (room > static_cast<double>(std::numeric_limits<int32_t>::max())) return;
    fRoom = static_cast<size_t>(room);
    fHandle->converter.reset(OpenConverter(fFactor));
    fEnded = fHandle->converter == nullptr;
}

bool MonoResampleStream::Step()
{
    if (fEnded) return false;
    const size_t left = fCount - fConsumed;
    const int block = static_cast<int>(std::min<size_t>(left, kResampleBlock));
    const bool last = left <= static_cast<size_t>(kResampleBlock);
    const int outRoom = static_cast<int>(std::min<size_t>(fRoom - fProduced, kResampleBlock));
    if (outRoom <= 0)
    {
        fEnded = true;
        return false;
    }
    if (block > 0) fRead(fConsumed, static_cast<size_t>(block), fInput.data());
    int used = 0;
    const int made = resample_process(fHandle->converter.get(), fFactor, fInput.data(), block, last ? 1 : 0,
                                      &used, fOutput.data(), outRoom);
    if (made < 0)
    {
        fEnded = true;
        return false;
    }
    used = std::clamp(used, 0, block);
    fConsumed += static_cast<size_t>(used);
    fProduced += static_cast<size_t>(made);
    fOutputAt = 0;
    fOutputEnd = static_cast<size_t>(made);
    // A converter that neither takes nor gives would spin for ever.
    if (made == 0 && (fConsumed == fCount || used == 0)) fEnded = true;
    return true;
}

size_t MonoResampleStream::Read(float* out, size_t count)
{
    size_t given = 0;
    while (given < count)
    {
        if (fOutputAt == fOutputEnd && !Step()) break;
        const size_t n = std::min(count - given, fOutputEnd - fOutputAt);
        std::copy_n(fOutput.data() + fOutputAt, n, out + given);
        fOutputAt += n;
        given += n;
    }
    return given;
}

std::vector<float> ResampleMono(std::span<const float> samples, double factor)
{
    MonoResampleStream stream(samples.size(), factor,
                              [&](size_t first, size_t count, float* out)
                              { std::copy_n(samples.data() + first, count, out); });
    // Room for the expected length (or a first part of an absurd one: the stream gives nothing then).
    const double expected = std::clamp(static_cast<double>(samples.size()) * factor, 0.0, double{1 << 24});
    std::vector<float> out(static_cast<size_t>(std::isfinite(expected) ? expected : 0.0) + kResampleBlock);
    size_t produced = 0;
    for (;;)
    {
        if (produced == out.size()) out.resize(out.size() * 2);
        const size_t made = stream.Read(out.data() + produced, out.size() - produced);
        if (made == 0) break;
        produced += made;
    }
    out.resize(produced);
    return out;
}

std::vector<float> ResampleTo22050(std::span<const float> samples, float rate)
{
    constexpr float kTarget = 22050.0f;
    if (rate == kTarget) return {samples.begin(), samples.end()};
    if (!(rate > 0.0f) || !std::isfinite(rate)) return {};
    return ResampleMono(samples, static_cast<double>(kTarget) / rate);
}

void SplitStereo(const float* interleaved, size_t frames, float* left, float* right)
{
    size_t i = 0;
    for (; i + 4 <= frames; i += 4)
    {
        const float* in = interleaved + 2 * i;
        left[i] = in[0];
        right[i] = in[1];
        left[i + 1] = in[2];
        right[i + 1] = in[3];
        left[i + 2] = in[4];
        right[i + 2] = in[5];
        left[i + 3] = in[6];
        right[i + 3] = in[7];
    }
    for (; i < frames; ++i)
    {
        left[i] = interleaved[2 * i];
        right[i] = interleaved[2 * i + 1];
    }
}
