#include "model/curves/MIDICCCurve.h"

#include "framework/RealTimeScope.h"
#include "framework/TimeRange.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/curves/MIDICCDensity.h"
#include "model/curves/MIDICCNames.h"
#include "model/phrase/GridQuantisation.h"
#include "model/song/TimedEventList.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

// A change of about 0.01 takes this many ticks at the slope seen over 4 ticks.
constexpr float kAutomaticSlopeFactor = 0.04f;
constexpr float kAutomaticProbeThreshold = 0.01f;
constexpr int32_t kAutomaticProbeLimit = 256;
constexpr int32_t kAutomaticMinStep = 2;

uint8_t Scaled7Bit(float value)
{
    return static_cast<uint8_t>(static_cast<int32_t>(127.0f * value) & 0x7F);
}

// The reset value a bypassed control change falls back to (14-bit form).
int32_t ResetValueOf(uint8_t controller)
{
    switch (controller)
    {
    case midicc::kVolume:
        return 12800;
    case 11:
        return 16256;
    case midicc::kPan:
        return 8192;
    default:
        return 0;
    }
}

} // namespace

void MIDICCCurve::AddValueEvents(uint8_t controller, float value, int32_t tick, TimedEventList* list)
{
    if (list == nullptr) return;
    if (controller < 128)
    {
        const int partner = GetMIDICCLSBPartner(controller);
        if (partner >= 0)
        {
            const int32_t x = static_cast<int32_t>(16383.0f * value);
            list->InsertEvent(tick, 0, 0xB0, (x >> 7) & 0x7F, controller, 100, 0);
            list->InsertEvent(tick, 0, 0xB0, x & 0x7F, partner, 100, 0);
        }
        else
        {
            list->InsertEvent(tick, 0, 0xB0, Scaled7Bit(value), controller, 100, 0);
        }
        return;
    }
    switch (controller)
    {
    case midicc::kPitchBend:
    {
        const float p = (value - 0.5f) * 16384.0f;
        int32_t x;
        if (std::isnan(p) || p < -8192.0f)
            x = 0;
        else if (p > 8191.0f)
            x = 16383;
        else
            x = static_cast<int32_t>(p + 8192.0f);
        list->InsertEvent(tick, 0, 0xE0, (x >> 7) & 0x7F, x & 0x7F, 100, 0);
        break;
    }
    case midicc::kChannelAftertouch:
        // Channel pressure has one data byte: the value goes there, or every port and synthesiser hears 0.
        list->InsertEvent(tick, 0, 0xD0, 0, Scaled7Bit(value), 100, 0);
        break;
    case midicc::kKeyPressure:
        list->InsertEvent(tick, 0, 0xA0, Scaled7Bit(value), 0, 100, 0);
        break;
    default:
        break;
    }
}

void MIDICCCurve::BuildRenderCache(int32_t offset)
{
    if (fRenderCacheValid && ((fDensity & 0x10) != 0 || fRenderCacheKey == (offset & 0xFF))) return;
    fRenderCacheKey = offset & 0xFF;
    fRenderCacheValid = true;
    fRenderCache.clear();
    const int count = fPoints.CountItems();
    if (count == 0) return;

    const MIDICCPoint& first = *fPoints.ItemAt(0);
    const MIDICCPoint& last = *fPoints.ItemAt(count - 1);
    // Positions in 64 bits: an owner near the end of the tick range must not wrap.
    const int64_t a = offset;
    const int64_t end = a + last.tick;

    if (ccdensity::IsIndividual(fDensity))
    {
        fRenderCache.reserve(static_cast<size_t>(count));
        for (const MIDICCPoint& point : Points())
            fRenderCache.push_back({point.tick, point.value});
        return;
    }

    auto valueAt = [this](int64_t relative)
    {
        bool between = false;
        const int index = FindIndex(static_cast<int32_t>(relative), &between);
        if (index < 0) return 0.0f;
        return between ? Interpolate(index, static_cast<int32_t>(relative)) : fPoints.ItemAt(index)->value;
    };

    if (fDensity <= ccdensity::kGrid32Ticks)
    {
        const int32_t grid = 1 << fDensity;
        int64_t s = a + first.tick;
        float lastValue = -100.0f;
        if (s % grid != 0)
        {
            fRenderCache.push_back({first.tick, first.value});
            lastValue = first.value;
            s = QuantizeTicksUp(static_cast<int>(s), grid);
        }
        for (; s < end; s += grid)
        {
            const float value = valueAt(s - a);
            if (value != lastValue)
            {
                fRenderCache.push_back({static_cast<int32_t>(s - a), value});
                lastValue = value;
            }
        }
        fRenderCache.push_back({last.tick, last.value});
        return;
    }

    if (!ccdensity::IsAutomatic(fDensity)) return;

    int64_t s = a + first.tick;
    while (s <= end)
    {
        const int64_t t = s - a;
        bool between = false;
        const int segment = FindSegment(static_cast<int32_t>(t), &between);
        float level = 0.0f;
        const MIDICCPoint* next = nullptr;
        if (segment >= count)
        {
            level = last.value;
        }
        else if (segment >= 0)
        {
            level = between ? Interpolate(segment, static_cast<int32_t>(t)) : fPoints.ItemAt(segment)->value;
            // Points sharing a tick must not stall the walk.
            if (segment + 1 < count && fPoints.ItemAt(segment + 1)->tick > t)
                next = fPoints.ItemAt(segment + 1);
        }
        fRenderCache.push_back({static_cast<int32_t>(t), level});

        // A flat stretch needs nothing until its end.
        if (next != nullptr && next->value == level)
        {
            s = a + next->tick;
            continue;
        }
        const int64_t probeTick = t + 4;
        if (probeTick < first.tick || probeTick > last.tick)
        {
            if (next == nullptr) break;
            s = a + next->tick;
            continue;
        }
        const float m = valueAt(probeTick);
        float step = std::fabs(m - level) > 0.0f ? kAutomaticSlopeFactor / std::fabs(m - level) : INFINITY;
        if (step > 64.0f)
        {
            int32_t k = 0;
            for (; k < kAutomaticProbeLimit; k += 4)
            {
                const int64_t probe = t + k;
                if (probe > last.tick || std::fabs(valueAt(probe) - level) > kAutomaticProbeThreshold) break;
            }
            step = static_cast<float>(k);
        }
        if (fDensity == ccdensity::kAutomaticMedium)
            step *= 0.5f;
        else if (fDensity == ccdensity::kAutomaticHigh)
            step *= 0.25f;
        s += std::max<int64_t>(static_cast<int64_t>(step), kAutomaticMinStep);
    }
    RenderEntry& tail = fRenderCache.back();
    if (tail.value != last.value)
    {
        if (tail.tick == last.tick)
            tail.value = last.value;
        else
            fRenderCache.push_back({last.tick, last.value});
    }
}

namespace
{

// The kind under which the event list removes this controller's events: control changes by number, pitch
// bend and the two pressures by message.
void RemoveControllerEvents(TimedEventList* list, uint8_t controller, int32_t from, int32_t to)
{
    PAutoLock guard(list->lock);
    if (!guard) return;
    list->RemoveEvents(controller, from, to);
}

void SendReset(uint8_t controller, int32_t tick, TimedEventList* list)
{
    if (controller < 128)
    {
        const int partner = GetMIDICCLSBPartner(controller);
        if (partner >= 0)
        {
            list->InsertEvent(tick, 0, 0xB0, (ResetValueOf(controller) >> 7) & 0x7F, controller, 100, 0);
            list->InsertEvent(tick, 0, 0xB0, 0, partner, 100, 0);
        }
        else
        {
            list->InsertEvent(tick, 0, 0xB0, 0, controller, 100, 0);
        }
        return;
    }
    switch (controller)
    {
    case midicc::kPitchBend:
        list->InsertEvent(tick, 0, 0xE0, 64, 0, 100, 0);
        break;
    case midicc::kChannelAftertouch:
        list->InsertEvent(tick, 0, 0xD0, 0, 0, 100, 0);
        break;
    case midicc::kKeyPressure:
        list->InsertEvent(tick, 0, 0xA0, 0, 0, 100, 0);
        break;
    default:
        break;
    }
}

} // namespace

void MIDICCCurve::Render(int32_t offset, int32_t from, int32_t to, TimedEventList* list, int32_t lateTo)
{
    if (list == nullptr) return;
    const int32_t startTick = std::max(from, lateTo);
    if ((fFlags & kBypassRequested) != 0)
    {
        fFlags = static_cast<uint8_t>((fFlags | kBypassed) & ~kBypassRequested);
        RemoveControllerEvents(list, fController, startTick, startTick);
        SendReset(fController, startTick, list);
        return;
    }
    if ((fFlags & kBypassed) != 0) return;

    const bool sendStart = (fFlags & kResend) != 0 || from == 0;
    if (IsSingleValue())
    {
        if (sendStart)
        {
            fFlags = static_cast<uint8_t>(fFlags & ~kResend);
            RemoveControllerEvents(list, fController, startTick, startTick);
            AddValueEvents(fController, fValue, startTick, list);
        }
        return;
    }
    const int count = fPoints.CountItems();
    if (count == 0) return;

    const int64_t firstTick = static_cast<int64_t>(offset) + fPoints.ItemAt(0)->tick;
    const int64_t lastTick = static_cast<int64_t>(offset) + fPoints.ItemAt(count - 1)->tick;
    // Both ranges are closed: a window that starts on the last point still sends it (the window before
    // ended one tick earlier), so the plain intersection is taken.
    TimeRange<int64_t> overlap;
    if (to >= firstTick && from <= lastTick)
    {
        overlap = TimeRange<int64_t>{std::max<int64_t>(firstTick, from), std::min<int64_t>(lastTick, to)};
        if (!overlap.IsEmpty())
            RemoveControllerEvents(list, fController, static_cast<int32_t>(overlap.start),
                                   static_cast<int32_t>(overlap.end));
    }
    if (sendStart)
    {
        fFlags = static_cast<uint8_t>(fFlags & ~kResend);
        RemoveControllerEvents(list, fController, startTick, startTick);
        AddValueEvents(fController, GetValueAt(static_cast<int32_t>(static_cast<int64_t>(from) - offset)),
                       startTick, list);
    }
    if (overlap.IsEmpty()) return;
    BuildRenderCache(offset);
    for (const RenderEntry& entry : fRenderCache)
    {
        const int64_t tick = static_cast<int64_t>(offset) + entry.tick;
        if (tick < overlap.start) continue;
        if (tick > overlap.end) break;
        AddValueEvents(fController, entry.value, static_cast<int32_t>(std::max<int64_t>(tick, lateTo)), list);
    }
}

void MIDICCCurveList::Render(int32_t offset, int32_t from, int32_t to, TimedEventList* list)
{
    // The audio thread never waits for an editor that holds the curves: it leaves this window's curve events
    // for the next window it renders, which sends them at its start.
    const bool realTime = RealTimeScope::IsRealTimeThread();
    if (realTime ? !fLock.TryLock() : !fLock.Lock())
    {
        if (!realTime) return;
        if (!fMissedWindow.load(std::memory_order_relaxed))
            fMissedFrom.store(from, std::memory_order_relaxed);
        fMissedTo.store(to, std::memory_order_relaxed);
        fMissedWindow.store(true, std::memory_order_relaxed);
        return;
    }
    const bool missed = fMissedWindow.exchange(false, std::memory_order_relaxed);
    const int32_t missedFrom = fMissedFrom.load(std::memory_order_relaxed);
    // Only a window that follows the ones left out plays their events late; after a jump they are not due.
    const bool catchUp = missed && list != nullptr && missedFrom < from &&
                         fMissedTo.load(std::memory_order_relaxed) == from - 1;
    const bool resend = missed && !catchUp;
    for (MIDICCCurve* curve : fCurves)
    {
        if (curve->Controller() == midicc::kNoteOnVelocity) continue;
        if (resend) curve->SetFlags(static_cast<uint8_t>(curve->Flags() | MIDICCCurve::kResend));
        if (catchUp)
            curve->Render(offset, missedFrom, to, list, from);
        else
            curve->Render(offset, from, to, list);
    }
    fLock.Unlock();
}
