#include "playback/SynthEventQueue.h"

#include <limits>

namespace
{
int32_t NextRingIndex(int32_t index, int32_t size)
{
    return index + 1 == size ? 0 : index + 1;
}
} // namespace

bool SynthEventQueue::QueueEvent(int64_t time, uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2)
{
    // Claim a place among the waiting events first, so that a full queue refuses the newcomer and keeps
    // everything already waiting.
    int32_t waiting = fWaiting.load(std::memory_order_relaxed);
    do
    {
        if (waiting >= kMaxWaiting)
        {
            fDropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
    } while (!fWaiting.compare_exchange_weak(waiting, waiting + 1, std::memory_order_relaxed));

    Request request;
    request.event = {time, status, channel, data1, data2};
    if (PushRequest(request)) return true;
    fWaiting.fetch_sub(1, std::memory_order_relaxed);
    return false;
}

void SynthEventQueue::DropLaterEvents(int64_t time)
{
    Request request;
    request.kind = RequestKind::DropLater;
    request.event.time = time;
    PushRequest(request);
}

void SynthEventQueue::Clear()
{
    Request request;
    request.kind = RequestKind::Clear;
    PushRequest(request);
}

void SynthEventQueue::ResetChannel(int32_t channel)
{
    if (channel < 0 || channel > 255) return;
    Request request;
    request.kind = RequestKind::ResetChannel;
    request.event.channel = static_cast<uint8_t>(channel);
    PushRequest(request);
}

bool SynthEventQueue::PushRequest(const Request& request)
{
    if (fIntake.Push(request)) return true;
    fDropped.fetch_add(1, std::memory_order_relaxed);
    return false;
}

void SynthEventQueue::ForgetWaiting(int32_t count)
{
    if (count > 0) fWaiting.fetch_sub(count, std::memory_order_relaxed);
}

void SynthEventQueue::Insert(const SynthEvent& event)
{
    // The producers' count keeps the ring from overflowing; this guards the ring against a miscount.
    if (NextRingIndex(fWrite, kRingSize) == fRead)
    {
        ForgetWaiting(1);
        fDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    int32_t index = fRead;
    while (index != fWrite && fRing[index].time <= event.time)
        index = NextRingIndex(index, kRingSize);
    // Move the later events one place on, from the back, wrapping past the end of the ring.
    int32_t to = fWrite;
    while (to != index)
    {
        const int32_t from = to == 0 ? kRingSize - 1 : to - 1;
        fRing[to] = fRing[from];
        to = from;
    }
    fRing[index] = event;
    fWrite = NextRingIndex(fWrite, kRingSize);
}

void SynthEventQueue::TakeIn(SynthEventSink& sink)
{
    Request request;
    while (fIntake.Pop(request))
    {
        switch (request.kind)
        {
        case RequestKind::Event:
            Insert(request.event);
            break;
        case RequestKind::DropLater:
        {
            int32_t dropped = 0;
            while (fWrite != fRead)
            {
                const int32_t last = fWrite == 0 ? kRingSize - 1 : fWrite - 1;
                if (fRing[last].time <= request.event.time) break;
                fWrite = last;
                ++dropped;
            }
            ForgetWaiting(dropped);
            break;
        }
        case RequestKind::Clear:
            ForgetWaiting((fWrite - fRead + kRingSize) % kRingSize);
            fRead = fWrite = 0;
            break;
        case RequestKind::ResetChannel:
            sink.ResetQueuedChannel(request.event.channel);
            break;
        }
    }
}

void SynthEventQueue::DispatchDueEvents(int64_t frame, SynthEventSink& sink)
{
    TakeIn(sink);
    while (fRead != fWrite && fRing[fRead].time <= frame)
    {
        const SynthEvent event = fRing[fRead];
        fRead = NextRingIndex(fRead, kRingSize);
        ForgetWaiting(1);
        sink.PlayQueuedEvent(event);
    }
}

int64_t SynthEventQueue::NextEventTime() const
{
    return fRead != fWrite ? fRing[fRead].time : std::numeric_limits<int64_t>::max();
}
