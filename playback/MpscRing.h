#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// A bounded queue that any number of threads push into and one thread pops from, without locks and without
// allocating: the way work reaches the real-time thread, which must never wait for a thread that might be
// preempted while it holds a lock. Each cell carries a sequence number that says whose turn it is (the
// producer that claimed its ticket, or the consumer), so a producer that stalls mid-write delays only the
// consumer's view of its own cell and later ones, and nothing is ever overwritten.
template <typename T, size_t Capacity> class MpscRing
{
    static_assert((Capacity & (Capacity - 1)) == 0, "the capacity must be a power of two");

public:
    MpscRing()
    {
        for (size_t i = 0; i < Capacity; ++i)
            fCells[i].sequence.store(i, std::memory_order_relaxed);
    }
    MpscRing(const MpscRing&) = delete;
    MpscRing& operator=(const MpscRing&) = delete;

    // Any thread. False when the ring is full; the item is then not queued.
    bool Push(const T& item)
    {
        uint64_t ticket = fTail.load(std::memory_order_relaxed);
        for (;;)
        {
            Cell& cell = fCells[ticket & (Capacity - 1)];
            const uint64_t sequence = cell.sequence.load(std::memory_order_acquire);
            const int64_t lag = static_cast<int64_t>(sequence) - static_cast<int64_t>(ticket);
            if (lag == 0)
            {
                if (fTail.compare_exchange_weak(ticket, ticket + 1, std::memory_order_relaxed))
                {
                    cell.item = item;
                    cell.sequence.store(ticket + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (lag < 0)
                return false;
            else
                ticket = fTail.load(std::memory_order_relaxed);
        }
    }

    // The consumer thread only. False when nothing (complete) is waiting.
    bool Pop(T& item)
    {
        Cell& cell = fCells[fHead & (Capacity - 1)];
        if (cell.sequence.load(std::memory_order_acquire) != fHead + 1) return false;
        item = cell.item;
        cell.sequence.store(fHead + Capacity, std::memory_order_release);
        ++fHead;
        return true;
    }

private:
    struct Cell
    {
        std::atomic<uint64_t> sequence;
        T item;
    };

    std::array<Cell, Capacity> fCells;
    alignas(64) std::atomic<uint64_t> fTail{0};
    alignas(64) uint64_t fHead = 0;
};
