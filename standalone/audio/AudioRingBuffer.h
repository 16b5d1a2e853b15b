#pragma once

#include "framework/ZeroedArray.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// A ring of fixed-size frames between the render thread (writer) and a device callback (reader). It grows
// when a write does not fit, by exactly what that write needs, up to a maximum; a write beyond the maximum
// is refused whole. Reads return what is there, up to the count asked for. A large ring keeps its frames
// near the start of its storage while the render stays close to the device (a device that takes each block
// soon after the render left it finds only a few there), so the rest of the storage, never filled in advance
// either, takes no memory.
//
// Every read, write and resize takes the ring's mutex; GetFill does not (it may be one operation stale).
class AudioRingBuffer
{
public:
    // maximumFrames 0 or less: no limit.
    AudioRingBuffer(int32_t initialFrames, int32_t maximumFrames, int32_t frameBytes);
    AudioRingBuffer(const AudioRingBuffer&) = delete;
    AudioRingBuffer& operator=(const AudioRingBuffer&) = delete;

    // Stored frames, without the lock.
    int32_t GetFill() const { return fStoredFrames.load(std::memory_order_acquire); }
    // Frames ever written and ever read (or discarded), without the lock: a frame written when
    // WrittenFrames() was n has been read once ReadFrames() passes n.
    int64_t WrittenFrames() const { return fWrittenFrames.load(std::memory_order_acquire); }
    int64_t ReadFrames() const { return fReadFrames.load(std::memory_order_acquire); }
    int32_t CapacityFrames();
    int32_t MaximumFrames() const { return fMaximumFrames; }
    int32_t FrameBytes() const { return fFrameBytes; }

    // Appends frames frames of data: 0, or -1 when the ring would have to grow past its maximum (or could
    // not), nothing written.
    int32_t Write(const void* data, int32_t frames);
    // Reads up to frames frames of two 32-bit floats into left and right, each sample clamped to -1..1.
    // *framesRead (may be null) receives the count. 0, or -1 for a ring whose frames are not two floats.
    int32_t ReadFloatStereo(float* left, float* right, int32_t frames, int32_t* framesRead);
    // Reads up to frames frames as interleaved 16-bit stereo: each sample × 32767, truncated toward zero.
    int32_t ReadInt16Stereo(int16_t* interleaved, int32_t frames, int32_t* framesRead);
    // Reads up to frames whole frames unchanged.
    int32_t Read(void* data, int32_t frames, int32_t* framesRead);

    // Statistics: reads, writes and resizes; bytes moved; resizes.
    int32_t OperationCount();
    int64_t ByteCount();
    int32_t ResizeCount();

private:
    // Sets the storage to capacityBytes (a whole number of frames, at least what is stored), keeping the
    // stored frames in order at its start: 0 or -1. Caller holds fLock.
    int32_t ResizeLocked(int32_t capacityBytes);
    const uint8_t* FrameAt(int32_t frame) const;
    void Consume(int32_t frames);

    const int32_t fFrameBytes;
    const int32_t fMaximumFrames;
    std::mutex fLock;
    ZeroedArray<uint8_t> fStorage;
    int32_t fCapacityFrames = 0;
    int32_t fReadFrame = 0; // frame index of the oldest stored frame
    std::atomic<int32_t> fStoredFrames{0};
    std::atomic<int64_t> fWrittenFrames{0};
    std::atomic<int64_t> fReadFrames{0};
    int32_t fOperations = 0;
    int64_t fBytes = 0;
    int32_t fResizes = 0;
};
