#pragma once

#include "framework/PDrawSurface.h"
#include "framework/PString.h"

#include <cstdint>
#include <vector>

// The pixels a window paints into. The buffer only grows: a window that shrinks and grows back to an earlier
// size never reallocates. Sizes are computed in size_t and bounded, so a huge request is refused instead of
// wrapping around into a small buffer that painting would overrun.
class WindowSurface
{
public:
    // The byte count of the buffer must fit in 32 bits, and each side within what the renderer draws.
    static constexpr uint64_t kMaxBytes = 0xFFFFFFFFull;

    // Makes the buffer at least width x height; when either side is larger than allocated, the buffer takes
    // exactly this size (both sides), keeping the old pixels where they fit. False when refused or when
    // allocation fails: the surface is then 0 x 0, so that nothing paints into a missing buffer and the next
    // request allocates afresh.
    bool Reserve(int32_t width, int32_t height);
    // Gives the pixels back; the surface becomes 0 x 0.
    void Release();

    PDrawSurface* Surface() { return &fSurface; }
    const uint32_t* Pixels() const { return fPixels.empty() ? nullptr : fPixels.data(); }
    int32_t AllocatedWidth() const { return fWidth; }
    int32_t AllocatedHeight() const { return fHeight; }
    uint64_t AllocatedBytes() const { return static_cast<uint64_t>(fPixels.size()) * 4; }

    // What the user is told when a surface of this size cannot be had.
    static PString FailureText(int32_t width, int32_t height);

private:
    std::vector<uint32_t> fPixels;
    PDrawSurface fSurface;
    int32_t fWidth = 0;
    int32_t fHeight = 0;
};
