#include "platform/kit/WindowSurface.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>
#include <new>

WindowSurface::~WindowSurface()
{
    FreePixels();
}

uint32_t* WindowSurface::MapSegment(size_t count, int* shmId)
{
    const int id = shmget(IPC_PRIVATE, count * 4u, IPC_CREAT | 0600);
    if (id < 0) return nullptr;
    void* address = shmat(id, nullptr, 0);
    // Marked at once: the segment goes with the last process that has it attached, even after a crash.
    shmctl(id, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) return nullptr;
    *shmId = id;
    return static_cast<uint32_t*>(address);
}

void WindowSurface::FreePixels()
{
    if (fShmId >= 0) shmdt(fPixels);
    std::vector<uint32_t>().swap(fHeap);
    fPixels = nullptr;
    fCount = 0;
    fShmId = -1;
}

bool WindowSurface::Reserve(int32_t width, int32_t height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width <= fWidth && height <= fHeight) return true;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4u;
    if (width > PDrawSurface::kMaxDimension || height > PDrawSurface::kMaxDimension || bytes > kMaxBytes)
    {
        Release();
        return false;
    }
    const size_t count = bytes / 4;
    if (count > 0 && fShmId < 0 && !fWantShared && fCount > 0 && fHeap.capacity() >= count)
    {
        GrowInPlace(width, height, count);
        return true;
    }
    std::vector<uint32_t> heap;
    // A buffer that grows again, or in place of a smaller one let go, gets room to spare: a user's drag, or
    // the windows a program makes one after another, grow it many times, each into fresh memory otherwise.
    const bool regrowing = fCount > 0 || fRecycled.capacity() > 0;
    int shmId = -1;
    // A fresh segment reads as zeros, as the heap's buffer is filled.
    uint32_t* grown = fWantShared && count > 0 ? MapSegment(count, &shmId) : nullptr;
    if (grown == nullptr && count > 0 && fRecycled.capacity() >= count)
    {
        heap.swap(fRecycled);
        heap.resize(count);
        // One clearing call, not a loop of stores that the fuzz build would trace one by one.
        std::memset(heap.data(), 0, count * sizeof(uint32_t));
        grown = heap.data();
    }
    std::vector<uint32_t>().swap(fRecycled);
    if (grown == nullptr)
    {
        try
        {
            if (regrowing) heap.reserve(count + count / 2);
            heap.assign(count, 0);
        }
        catch (const std::bad_alloc&)
        {
            Release();
            return false;
        }
        grown = heap.data();
    }
    const int32_t keepW = std::min(width, fWidth);
    const int32_t keepH = std::min(height, fHeight);
    for (int32_t row = 0; row < keepH; ++row)
        std::copy_n(fPixels + static_cast<size_t>(row) * static_cast<size_t>(fWidth), keepW,
                    grown + static_cast<size_t>(row) * static_cast<size_t>(width));
    FreePixels();
    fHeap = std::move(heap);
    fPixels = grown;
    fCount = count;
    fShmId = shmId;
    fWidth = width;
    fHeight = height;
    fSurface.InitWithPixels(PRect(0, 0, static_cast<float>(width), static_cast<float>(height)),
                            fCount == 0 ? nullptr : fPixels);
    return true;
}

void WindowSurface::GrowInPlace(int32_t width, int32_t height, size_t count)
{
    if (fHeap.size() < count) fHeap.resize(count);
    uint32_t* const pixels = fHeap.data();
    const auto oldWidth = static_cast<size_t>(fWidth);
    const auto newWidth = static_cast<size_t>(width);
    const auto kept = static_cast<size_t>(std::min(width, fWidth));
    const int32_t keptRows = std::min(height, fHeight);
    // Each row moves to its place in the new stride: rows that move down go last first and rows that move up
    // first first, so that no row is overwritten before it has moved.
    auto place = [&](int32_t row)
    {
        uint32_t* const to = pixels + static_cast<size_t>(row) * newWidth;
        std::memmove(to, pixels + static_cast<size_t>(row) * oldWidth, kept * sizeof(uint32_t));
        std::memset(to + kept, 0, (newWidth - kept) * sizeof(uint32_t));
    };
    if (newWidth > oldWidth)
        for (int32_t row = keptRows - 1; row >= 0; --row)
            place(row);
    else
        for (int32_t row = 0; row < keptRows; ++row)
            place(row);
    const size_t keptEnd = static_cast<size_t>(keptRows) * newWidth;
    std::memset(pixels + keptEnd, 0, (count - keptEnd) * sizeof(uint32_t));
    fPixels = pixels;
    fCount = count;
    fWidth = width;
    fHeight = height;
    fSurface.InitWithPixels(PRect(0, 0, static_cast<float>(width), static_cast<float>(height)), fPixels);
}

void WindowSurface::Release()
{
    FreePixels();
    fWidth = 0;
    fHeight = 0;
    fSurface.InitWithPixels(PRect(0, 0, 0, 0), nullptr);
}

std::vector<uint32_t> WindowSurface::TakeHeap()
{
    std::vector<uint32_t> heap;
    if (fShmId < 0) heap.swap(fHeap);
    // A surface never reserved hands on the buffer it was given.
    if (heap.empty()) heap.swap(fRecycled);
    Release();
    return heap;
}

PString WindowSurface::FailureText(int32_t width, int32_t height)
{
    const double bytes =
        static_cast<double>(std::max(width, 0)) * static_cast<double>(std::max(height, 0)) * 4.0;
    return PString::Format("Window surface allocation failed for size %d*%d (%.2f MB)", width, height,
                           bytes / 1048576.0);
}
