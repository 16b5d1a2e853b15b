#pragma once

#include "framework/PDrawSurface.h"
#include "framework/PString.h"

#include <cstdint>
#include <vector>

// The pixels a window paints into. The buffer only grows: a window that shrinks and grows back to an earlier
// size never reallocates. Sizes are computed in size_t and bounded, so a huge request is refused instead of
// wrapping around into a small buffer that painting would overrun. A shared surface keeps its pixels in a
// memory segment that a local display server can read itself, so that showing them needs no second copy.
class WindowSurface
{
public:
    WindowSurface() = default;
    ~WindowSurface();
    WindowSurface(const WindowSurface&) = delete;
    WindowSurface& operator=(const WindowSurface&) = delete;

    // From the next buffer on, the pixels live in a shared memory segment (in the heap when the system gives
    // none).
    void SetShared(bool shared) { fWantShared = shared; }
    // The byte count of the buffer must fit in 32 bits, and each side within what the renderer draws.
    static constexpr uint64_t kMaxBytes = 0xFFFFFFFFull;

    // Makes the buffer at least width x height; when either side is larger than allocated, the buffer takes
    // exactly this size (both sides), keeping the old pixels where they fit. False when refused or when
    // allocation fails: the surface is then 0 x 0, so that nothing paints into a missing buffer and the next
    // request allocates afresh.
    bool Reserve(int32_t width, int32_t height);
    // Gives the pixels back; the surface becomes 0 x 0.
    void Release();
    // Hands the heap buffer over (empty for a shared surface) and becomes 0 x 0: a later surface of the same
    // size takes it through Recycle instead of a fresh allocation.
    std::vector<uint32_t> TakeHeap();
    // A buffer the next Reserve takes (cleared, so it reads as a fresh one) when it has room for the size
    // that Reserve allocates; otherwise it is let go then.
    void Recycle(std::vector<uint32_t>&& pixels) { fRecycled = std::move(pixels); }

    PDrawSurface* Surface() { return &fSurface; }
    const uint32_t* Pixels() const { return fCount == 0 ? nullptr : fPixels; }
    uint32_t* MutablePixels() { return fCount == 0 ? nullptr : fPixels; }
    int32_t AllocatedWidth() const { return fWidth; }
    int32_t AllocatedHeight() const { return fHeight; }
    uint64_t AllocatedBytes() const { return static_cast<uint64_t>(fCount) * 4; }
    // The segment the pixels live in, or -1 when they are in the heap.
    int SharedMemoryId() const { return fShmId; }

    // What the user is told when a surface of this size cannot be had.
    static PString FailureText(int32_t width, int32_t height);

private:
    // A segment of `count` pixels, already marked to go once nothing has it attached; nullptr when refused.
    static uint32_t* MapSegment(size_t count, int* shmId);
    void FreePixels();
    // Reserve within the heap buffer's room: the kept pixels move to the new stride, the rest is cleared.
    void GrowInPlace(int32_t width, int32_t height, size_t count);

    uint32_t* fPixels = nullptr;
    size_t fCount = 0;
    std::vector<uint32_t> fHeap;
    std::vector<uint32_t> fRecycled;
    int fShmId = -1;
    bool fWantShared = false;
    PDrawSurface fSurface;
    int32_t fWidth = 0;
    int32_t fHeight = 0;
};
