#pragma once

#include "model/song/TempoMap.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// The song's current tempo map, shared between the thread that rebuilds it and any number of readers, the
// real-time thread among them. A rebuild publishes a new map in one atomic store; a reader pins the map that
// is current when it begins and uses it for the whole call. Reading never blocks, allocates or frees; the
// publishing thread waits until no reader can still hold the map it replaced and then frees it.
//
// Readers announce themselves on one of two counters chosen by an epoch; a publish flips the epoch twice and
// waits for each counter to drain, so readers that keep arriving on the new side never hold it up.
class PublishedTempoMap
{
public:
    // The map a reader holds; valid until the Reader goes. Keep it to one call: a publish waits for it.
    class Reader
    {
    public:
        ~Reader() { fOwner.fReaders[fSlot].fetch_sub(1, std::memory_order_seq_cst); }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

        const TempoMap& operator*() const { return *fMap; }
        const TempoMap* operator->() const { return fMap; }

    private:
        friend class PublishedTempoMap;
        explicit Reader(const PublishedTempoMap& owner);

        const PublishedTempoMap& fOwner;
        uint32_t fSlot;
        const TempoMap* fMap;
    };

    PublishedTempoMap() = default;
    // No reader may be left.
    ~PublishedTempoMap();
    PublishedTempoMap(const PublishedTempoMap&) = delete;
    PublishedTempoMap& operator=(const PublishedTempoMap&) = delete;

    // Real-time safe.
    Reader Read() const { return Reader(*this); }
    // Makes map (null: an empty one) the current map, then waits for the readers of the old one and frees it.
    // Publishers are serialised; never call it while holding a Reader on the same thread.
    void Publish(std::unique_ptr<TempoMap> map);
    // A copy of the current map, to change and publish. Allocates: not for the real-time thread.
    TempoMap Copy() const;

    // Counts the maps published: a reader that saw one value sees another once a new map is in place.
    // Real-time safe.
    uint32_t Generation() const { return fGeneration.load(std::memory_order_acquire); }

    // Shorthands that read the current map once.
    bool IsEmpty() const { return Read()->IsEmpty(); }
    int CountItems() const { return Read()->Count(); }

private:
    static const TempoMap& Empty();

    std::atomic<const TempoMap*> fCurrent{nullptr};
    mutable std::atomic<uint32_t> fEpoch{0};
    std::atomic<uint32_t> fGeneration{0};
    mutable std::array<std::atomic<int32_t>, 2> fReaders{};
    std::mutex fPublishMutex;
};
