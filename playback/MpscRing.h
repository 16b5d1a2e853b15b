#pragma once

#include "framework/ZeroedArray.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// A bounded queue that any number of threads push into and one thread pops from, without locks and without
// allocating: the way work reaches the real-time thread, which must never wait for a thread that might be
// preempted while it holds a lock. Each cell carries a sequence number that says whose turn it is (the
// producer that claimed its ticket, or the consumer), so a producer that stalls mid-write delays only the
// consumer's view of its own cell and later ones, and nothing is ever overwritten.
//
// The cells come zeroed from calloc, and a cell keeps its sequence number less its own index (the first
// lap's number for every cell is its index): so a cell's page is made only when the queue first gets there,
// and a ring that carries little takes little memory however many items it could hold.
template <typename T, size_t Capacity> class MpscRing
{
    static_assert((Capacity & (Capacity - 1)) == 0, "the capacity must be a power of two");

public:
    MpscRing() = default;
    MpscRing(const MpscRing&) = delete;
    MpscRing& operator=(const MpscRing&) = delete;

    // Any thread. False when the ring is full; the item is then not queued.
    bool Push(const T& item)
    {
        uint64_t ticket = fTail.load(std::memory_order_relaxed);
        for (;;)
        {
            const size_t index = ticket & (Capacity - 1);
            Cell& cell = fCells[index];
            const uint64_t sequence = Sequence(cell).load(std::memory_order_acquire) + index;
            const int64_t lag = static_cast<int64_t>(sequence) - static_cast<int64_t>(ticket);
            if (lag == 0)
            {
                if (fTail.compare_exchange_weak(ticket, ticket + 1, std::memory_order_relaxed))
                {
                    cell.item = item;
                    Sequence(cell).store(ticket + 1 - index, std::memory_order_release);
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
        const size_t index = fHead & (Capacity - 1);
        Cell& cell = fCells[index];
        if (Sequence(cell).load(std::memory_order_acquire) + index != fHead + 1) return false;
        item = cell.item;
        Sequence(cell).store(fHead + Capacity - index, std::memory_order_release);
        ++fHead;
        return true;
    }

private:
    struct Cell
    {
        uint64_t sequence; // less the cell's index; only ever reached through Sequence
        T item;
    };
    static std::atomic_ref<uint64_t> Sequence(Cell& cell) { return std::atomic_ref<uint64_t>(cell.sequence); }

    ZeroedArray<Cell> fCells = MakeZeroedArray<Cell>(Capacity);
    alignas(64) std::atomic<uint64_t> fTail{0};
    alignas(64) uint64_t fHead = 0;
};
