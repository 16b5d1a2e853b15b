#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

// ResampleMono's values a piece at a time, from input read in order: the converter is fed and drained in the
// same blocks as one call over the whole input, so the values are the same, and only a block of the input
// and of the output is held at once.
class MonoResampleStream
{
public:
    // Gives the count input values from first on.
    using Reader = std::function<void(size_t first, size_t count, float* out)>;

    // count input values converted at factor (output rate / input rate); a factor of 0 or less, not a
    // number, or one that would make more than ResampleMono allows gives no values.
    MonoResampleStream(size_t count, double factor, Reader read);
    ~MonoResampleStream();
    MonoResampleStream(const MonoResampleStream&) = delete;
    MonoResampleStream& operator=(const MonoResampleStream&) = delete;

    // Back to the first value.
    void Rewind();
    // Up to count next output values into out; how many, 0 at the end.
    size_t Read(float* out, size_t count);

private:
    // One more block through the converter; false at the end.
    bool Step();

    size_t fCount;
    double fFactor;
    Reader fRead;
    size_t fRoom = 0;
    struct Handle;
    std::unique_ptr<Handle> fHandle;
    size_t fConsumed = 0;
    size_t fProduced = 0;
    bool fEnded = false;
    std::array<float, 64> fInput{};
    std::array<float, 64> fOutput{};
    size_t fOutputAt = 0;
    size_t fOutputEnd = 0;
};

// libresample over a whole mono buffer at a fixed factor (output rate / input rate). The output has room for
// count × factor + 64 values; every call is bounded by the room that is left, so a converter that produces
// more than the estimate is cut off instead of writing past the buffer. The result holds what was produced.
std::vector<float> ResampleMono(std::span<const float> samples, double factor);

// A copy of samples at 22050 Hz, for the transcribers; unchanged when rate is 22050 already. A rate of 0 or
// less (or not a number) gives an empty result.
std::vector<float> ResampleTo22050(std::span<const float> samples, float rate);

// The two channels of frames interleaved stereo frames, copied apart.
void SplitStereo(const float* interleaved, size_t frames, float* left, float* right);
