#include "standalone/audio/AudioRingBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// 8,192 frames of two floats: the largest block devices and hosts ask for.
constexpr size_t kWarmBytes = size_t{8192} * 8;
} // namespace

AudioRingBuffer::AudioRingBuffer(int32_t initialFrames, int32_t maximumFrames, int32_t frameBytes)
    : fFrameBytes(std::max(frameBytes, 1)), fMaximumFrames(maximumFrames)
{
    fCapacityFrames = std::max(initialFrames, 0);
    const size_t bytes = static_cast<size_t>(fCapacityFrames) * static_cast<size_t>(fFrameBytes);
    // Where the render thread writes its blocks: their pages are there before its first write.
    fStorage = MakeZeroedArray<uint8_t>(bytes, kWarmBytes);
}

int32_t AudioRingBuffer::CapacityFrames()
{
    const std::lock_guard guard(fLock);
    return fCapacityFrames;
}

const uint8_t* AudioRingBuffer::FrameAt(int32_t frame) const
{
    const int32_t index = (fReadFrame + frame) % fCapacityFrames;
    return fStorage.get() + static_cast<size_t>(index) * static_cast<size_t>(fFrameBytes);
}

void AudioRingBuffer::Consume(int32_t frames)
{
    ++fOperations;
    fBytes += int64_t{frames} * fFrameBytes;
    if (frames == 0) return;
    fReadFrame = (fReadFrame + frames) % fCapacityFrames;
    fStoredFrames.store(fStoredFrames.load(std::memory_order_relaxed) - frames, std::memory_order_release);
    fReadFrames.store(fReadFrames.load(std::memory_order_relaxed) + frames, std::memory_order_release);
}

int32_t AudioRingBuffer::Write(const void* data, int32_t frames)
{
    if (frames <= 0) return 0;
    if (data == nullptr) return -1;
    const std::lock_guard guard(fLock);
    ++fOperations;
    fBytes += int64_t{frames} * fFrameBytes;
    const int32_t stored = fStoredFrames.load(std::memory_order_relaxed);
    const int64_t needed = int64_t{stored} + frames;
    if (needed > fCapacityFrames)
    {
        if (fMaximumFrames > 0 && needed > fMaximumFrames) return -1;
        // Exactly what this write needs: the ring grows only as far as the render falls ahead.
        if (ResizeLocked(static_cast<int32_t>(needed * fFrameBytes)) != 0) return -1;
    }
    const size_t frameBytes = static_cast<size_t>(fFrameBytes);
    // A large ring keeps its frames near the start of its storage: once a write would end past twice what
    // the ring then holds (and past the pages made at the start), the frames the device has not taken yet
    // move back to the start, no more than the copy of each frame once more, and the rest of the storage is
    // never written while the render stays that close to the device.
    const int64_t keepTo = std::max<int64_t>(static_cast<int64_t>(kWarmBytes / frameBytes), 2 * needed);
    if (keepTo < fCapacityFrames && fReadFrame + needed > keepTo && fReadFrame + stored <= fCapacityFrames)
    {
        std::memmove(fStorage.get(), FrameAt(0), static_cast<size_t>(stored) * frameBytes);
        fReadFrame = 0;
    }
    const auto* source = static_cast<const uint8_t*>(data);
    const int32_t writeFrame = (fReadFrame + stored) % fCapacityFrames;
    const int32_t head = std::min(frames, fCapacityFrames - writeFrame);
    std::memcpy(fStorage.get() + static_cast<size_t>(writeFrame) * frameBytes, source,
                static_cast<size_t>(head) * frameBytes);
    if (head < frames)
        std::memcpy(fStorage.get(), source + static_cast<size_t>(head) * frameBytes,
                    static_cast<size_t>(frames - head) * frameBytes);
    fStoredFrames.store(stored + frames, std::memory_order_release);
    fWrittenFrames.store(fWrittenFrames.load(std::memory_order_relaxed) + frames, std::memory_order_release);
    return 0;
}

int32_t AudioRingBuffer::ReadFloatStereo(float* left, float* right, int32_t frames, int32_t* framesRead)
{
    if (framesRead != nullptr) *framesRead = 0;
    if (fFrameBytes != 2 * static_cast<int32_t>(sizeof(float))) return -1;
    if (frames <= 0 || left == nullptr || right == nullptr) return 0;
    const std::lock_guard guard(fLock);
    const int32_t count = std::min(frames, fStoredFrames.load(std::memory_order_relaxed));
    // The stored frames in at most two runs (the second from the start of the storage), each converted in
    // a plain loop: no wrap to work out per frame in a device callback.
    const int32_t head = std::min(count, fCapacityFrames - fReadFrame);
    for (int32_t run = 0, done = 0; run < 2 && done < count; ++run)
    {
        const int32_t length = run == 0 ? head : count - head;
        const float* samples = reinterpret_cast<const float*>(FrameAt(done));
        for (int32_t i = 0; i < length; ++i)
        {
            left[done + i] = std::clamp(samples[2 * i], -1.0f, 1.0f);
            right[done + i] = std::clamp(samples[2 * i + 1], -1.0f, 1.0f);
        }
        done += length;
    }
    Consume(count);
    if (framesRead != nullptr) *framesRead = count;
    return 0;
}

namespace
{
int16_t RingSampleToInt16(float sample)
{
    // The block render clamps what it writes; a stray value beyond full scale must still not wrap round
    // into a click of the opposite sign, so it is held at full scale here (NaN and -1 or below give -32767).
    sample = sample > -1.0f ? sample : -1.0f;
    sample = sample < 1.0f ? sample : 1.0f;
    return static_cast<int16_t>(sample * 32767.0f);
}

// count samples to 16 bits as RingSampleToInt16 converts each, eight at a time where the processor can:
// the device callback converts a whole period, and one sample at a time that alone took a microsecond.
void RingSamplesToInt16(const float* samples, int16_t* target, int32_t count)
{
    int32_t i = 0;
#if defined(__SSE2__)
    // max and min take the second operand when the first is NaN, as the comparisons above do.
    const __m128 lowest = _mm_set1_ps(-1.0f);
    const __m128 highest = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(32767.0f);
    for (; i + 8 <= count; i += 8)
    {
        const __m128 first = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(samples + i), lowest), highest);
        const __m128 second = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(samples + i + 4), lowest), highest);
        const __m128i packed = _mm_packs_epi32(_mm_cvttps_epi32(_mm_mul_ps(first, scale)),
                                               _mm_cvttps_epi32(_mm_mul_ps(second, scale)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), packed);
    }
#endif
    for (; i < count; ++i)
        target[i] = RingSampleToInt16(samples[i]);
}
} // namespace

int32_t AudioRingBuffer::ReadInt16Stereo(int16_t* interleaved, int32_t frames, int32_t* framesRead)
{
    if (framesRead != nullptr) *framesRead = 0;
    if (fFrameBytes != 2 * static_cast<int32_t>(sizeof(float))) return -1;
    if (frames <= 0 || interleaved == nullptr) return 0;
    const std::lock_guard guard(fLock);
    const int32_t count = std::min(frames, fStoredFrames.load(std::memory_order_relaxed));
    const int32_t head = std::min(count, fCapacityFrames - fReadFrame);
    for (int32_t run = 0, done = 0; run < 2 && done < count; ++run)
    {
        const int32_t length = run == 0 ? head : count - head;
        const float* samples = reinterpret_cast<const float*>(FrameAt(done));
        int16_t* target = interleaved + static_cast<size_t>(done) * 2;
        RingSamplesToInt16(samples, target, 2 * length);
        done += length;
    }
    Consume(count);
    if (framesRead != nullptr) *framesRead = count;
    return 0;
}

int32_t AudioRingBuffer::Read(void* data, int32_t frames, int32_t* framesRead)
{
    if (framesRead != nullptr) *framesRead = 0;
    if (frames <= 0 || data == nullptr) return 0;
    const std::lock_guard guard(fLock);
    const int32_t count = std::min(frames, fStoredFrames.load(std::memory_order_relaxed));
    if (count > 0)
    {
        auto* target = static_cast<uint8_t*>(data);
        const size_t frameBytes = static_cast<size_t>(fFrameBytes);
        const int32_t head = std::min(count, fCapacityFrames - fReadFrame);
        std::memcpy(target, FrameAt(0), static_cast<size_t>(head) * frameBytes);
        if (head < count)
            std::memcpy(target + static_cast<size_t>(head) * frameBytes, fStorage.get(),
                        static_cast<size_t>(count - head) * frameBytes);
    }
    Consume(count);
    if (framesRead != nullptr) *framesRead = count;
    return 0;
}

int32_t AudioRingBuffer::ResizeLocked(int32_t capacityBytes)
{
    if (capacityBytes < 0 || capacityBytes % fFrameBytes != 0) return -1;
    const int32_t capacityFrames = capacityBytes / fFrameBytes;
    const int32_t stored = fStoredFrames.load(std::memory_order_relaxed);
    if (capacityFrames < stored) return -1;
    ZeroedArray<uint8_t> storage;
    try
    {
        storage = MakeZeroedArray<uint8_t>(static_cast<size_t>(capacityBytes));
    }
    catch (const std::bad_alloc&)
    {
        return -1;
    }
    const size_t frameBytes = static_cast<size_t>(fFrameBytes);
    if (stored > 0)
    {
        const int32_t head = std::min(stored, fCapacityFrames - fReadFrame);
        std::memcpy(storage.get(), FrameAt(0), static_cast<size_t>(head) * frameBytes);
        if (head < stored)
            std::memcpy(storage.get() + static_cast<size_t>(head) * frameBytes, fStorage.get(),
                        static_cast<size_t>(stored - head) * frameBytes);
    }
    fStorage.swap(storage);
    fCapacityFrames = capacityFrames;
    fReadFrame = 0;
    ++fOperations;
    ++fResizes;
    return 0;
}

int32_t AudioRingBuffer::OperationCount()
{
    const std::lock_guard guard(fLock);
    return fOperations;
}

int64_t AudioRingBuffer::ByteCount()
{
    const std::lock_guard guard(fLock);
    return fBytes;
}

int32_t AudioRingBuffer::ResizeCount()
{
    const std::lock_guard guard(fLock);
    return fResizes;
}
