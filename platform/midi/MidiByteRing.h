#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

// A queue of bytes between one writing and one reading thread, neither of which ever waits or allocates: the
// MIDI messages between our threads and JACK's process thread. Its indexes are atomics, so the hand-over of
// the bytes is ordered for every checker as it is for the processor.
namespace vq::midi
{

class MidiByteRing
{
public:
    // capacity: a power of two.
    explicit MidiByteRing(size_t capacity)
        : fMask(capacity - 1), fBytes(std::make_unique<uint8_t[]>(capacity))
    {
    }

    size_t ReadSpace() const
    {
        return fWrite.load(std::memory_order_acquire) - fRead.load(std::memory_order_relaxed);
    }
    size_t WriteSpace() const
    {
        return fMask + 1 - (fWrite.load(std::memory_order_relaxed) - fRead.load(std::memory_order_acquire));
    }

    // Writer: a head and a body, which the reader sees together or not at all. False (nothing written) when
    // there is not room for both.
    bool Write(const void* head, size_t headSize, const void* body = nullptr, size_t bodySize = 0)
    {
        if (WriteSpace() < headSize + bodySize) return false;
        const size_t at = fWrite.load(std::memory_order_relaxed);
        Copy(at, static_cast<const uint8_t*>(head), headSize);
        if (bodySize > 0) Copy(at + headSize, static_cast<const uint8_t*>(body), bodySize);
        fWrite.store(at + headSize + bodySize, std::memory_order_release);
        return true;
    }

    // Reader. Peek leaves the bytes; Read takes them. False when fewer are there.
    bool Peek(void* data, size_t size) const
    {
        if (ReadSpace() < size) return false;
        const size_t at = fRead.load(std::memory_order_relaxed);
        auto* out = static_cast<uint8_t*>(data);
        const size_t first = std::min(size, fMask + 1 - (at & fMask));
        std::memcpy(out, &fBytes[at & fMask], first);
        std::memcpy(out + first, &fBytes[0], size - first);
        return true;
    }
    bool Read(void* data, size_t size)
    {
        if (!Peek(data, size)) return false;
        fRead.store(fRead.load(std::memory_order_relaxed) + size, std::memory_order_release);
        return true;
    }
    bool Skip(size_t size)
    {
        if (ReadSpace() < size) return false;
        fRead.store(fRead.load(std::memory_order_relaxed) + size, std::memory_order_release);
        return true;
    }

private:
    void Copy(size_t at, const uint8_t* data, size_t size)
    {
        const size_t first = std::min(size, fMask + 1 - (at & fMask));
        std::memcpy(&fBytes[at & fMask], data, first);
        std::memcpy(&fBytes[0], data + first, size - first);
    }

    const size_t fMask;
    std::unique_ptr<uint8_t[]> fBytes;
    std::atomic<size_t> fWrite{0};
    std::atomic<size_t> fRead{0};
};

} // namespace vq::midi
