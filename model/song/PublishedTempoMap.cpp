#include "model/song/PublishedTempoMap.h"

#include <thread>

// Every access below is sequentially consistent: a reader's announcement comes before its load of the map in
// one total order with the publisher's swap and its counter checks, so a counter seen at zero after the swap
// means no reader that saw the old map is left on that side.
PublishedTempoMap::Reader::Reader(const PublishedTempoMap& owner) : fOwner(owner)
{
    fSlot = owner.fEpoch.load(std::memory_order_seq_cst) & 1u;
    owner.fReaders[fSlot].fetch_add(1, std::memory_order_seq_cst);
    const TempoMap* map = owner.fCurrent.load(std::memory_order_seq_cst);
    fMap = map != nullptr ? map : &Empty();
}

PublishedTempoMap::~PublishedTempoMap()
{
    delete fCurrent.load(std::memory_order_acquire);
}

const TempoMap& PublishedTempoMap::Empty()
{
    static const TempoMap empty;
    return empty;
}

void PublishedTempoMap::Publish(std::unique_ptr<TempoMap> map)
{
    std::lock_guard<std::mutex> guard(fPublishMutex);
    std::unique_ptr<const TempoMap> old(fCurrent.exchange(map.release(), std::memory_order_seq_cst));
    fGeneration.fetch_add(1, std::memory_order_acq_rel);
    // A reader that took the epoch just before a flip may still announce itself on the old side; it then
    // loads the new map, so it is harmless, but it is why both sides are drained.
    for (int flip = 0; flip < 2; ++flip)
    {
        const uint32_t side = fEpoch.fetch_add(1, std::memory_order_seq_cst) & 1u;
        while (fReaders[side].load(std::memory_order_seq_cst) != 0)
            std::this_thread::yield();
    }
}

TempoMap PublishedTempoMap::Copy() const
{
    const Reader reader = Read();
    return *reader;
}
