#include "fileio/AudioResampling.h"

#include <libresample.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace
{

// libresample is fed and drained in blocks of this many values.
constexpr int kResampleBlock = 64;

struct ResamplerClose
{
    void operator()(void* handle) const { resample_close(handle); }
};

} // namespace

std::vector<float> ResampleMono(std::span<const float> samples, double factor)
{
    std::vector<float> out;
    if (!(factor > 0.0) || !std::isfinite(factor)) return out;
    const double room = static_cast<double>(samples.size()) * factor + kResampleBlock;
    // The caller caps its clips; this only keeps a factor from a damaged file from asking for the moon.
    if (room > static_cast<double>(std::numeric_limits<int32_t>::max())) return out;
    out.resize(static_cast<size_t>(room));

    std::unique_ptr<void, ResamplerClose> handle(resample_open(1, factor, factor));
    if (!handle) return {};

    // libresample takes a non-const input pointer but only reads it.
    float* input = const_cast<float*>(samples.data());
    const size_t count = samples.size();
    size_t consumed = 0;
    size_t produced = 0;
    for (;;)
    {
        const size_t left = count - consumed;
        const int block = static_cast<int>(std::min<size_t>(left, kResampleBlock));
        const bool last = left <= static_cast<size_t>(kResampleBlock);
        const int outRoom = static_cast<int>(std::min<size_t>(out.size() - produced, kResampleBlock));
        if (outRoom <= 0) break;
        int used = 0;
        const int made = resample_process(handle.get(), factor, input + consumed, block, last ? 1 : 0, &used,
                                          out.data() + produced, outRoom);
        if (made < 0) break;
        used = std::clamp(used, 0, block);
        consumed += static_cast<size_t>(used);
        produced += static_cast<size_t>(made);
        if (made == 0 && consumed == count) break;
        // A converter that neither takes nor gives would spin for ever.
        if (made == 0 && used == 0) break;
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
