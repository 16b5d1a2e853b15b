#include "fileio/MIDIExportNotes.h"

#include <algorithm>
#include <cstddef>

namespace midi_export
{
bool IsNoteOn(uint8_t status)
{
    return status == 0 || (status & 0xF0) == 0x90;
}

bool IsNoteOff(uint8_t status)
{
    return status == 1 || (status & 0xF0) == 0x80;
}

std::vector<const TimedEvent*> NoteWritingOrder(const TimedEventList& events)
{
    std::vector<const TimedEvent*> order;
    order.reserve(static_cast<size_t>(events.CountEvents()));
    for (const TimedEvent& event : events.events)
        order.push_back(&event);
    std::vector<size_t> slots;
    std::vector<size_t> places;
    std::vector<const TimedEvent*> notes;
    for (size_t begin = 0; begin < order.size();)
    {
        size_t end = begin + 1;
        while (end < order.size() && order[end]->tick == order[begin]->tick)
            ++end;
        slots.clear();
        for (size_t k = begin; k < end; ++k)
            if (IsNoteOn(order[k]->status)) slots.push_back(k);
        if (slots.size() > 1)
        {
            // The note-ons of each pitch keep the places they had; only who stands in them changes.
            std::stable_sort(slots.begin(), slots.end(),
                             [&](size_t a, size_t b) { return order[a]->data1 < order[b]->data1; });
            for (size_t first = 0; first < slots.size();)
            {
                size_t last = first + 1;
                while (last < slots.size() && order[slots[last]]->data1 == order[slots[first]]->data1)
                    ++last;
                if (last - first > 1)
                {
                    places.assign(slots.begin() + static_cast<std::ptrdiff_t>(first),
                                  slots.begin() + static_cast<std::ptrdiff_t>(last));
                    notes.clear();
                    for (size_t place : places)
                        notes.push_back(order[place]);
                    std::stable_sort(notes.begin(), notes.end(),
                                     [](const TimedEvent* a, const TimedEvent* b)
                                     { return a->length < b->length; });
                    std::sort(places.begin(), places.end());
                    for (size_t n = 0; n < places.size(); ++n)
                        order[places[n]] = notes[n];
                }
                first = last;
            }
        }
        begin = end;
    }
    return order;
}

ExportNoteOffs::ExportNoteOffs(const TimedEventList& events)
{
    for (const TimedEvent& event : events.events)
    {
        if (IsNoteOff(event.status)) fOffVelocities[{event.tick, event.data1 & 0x7F}].push_back(event.data2);
        if (IsNoteOn(event.status))
        {
            const int64_t ends = int64_t{event.tick} + std::max(event.length, 0);
            auto [held, added] = fKeyHeldUntil.try_emplace({event.tick, event.data1 & 0x7F}, ends);
            if (!added) held->second = std::max(held->second, ends);
        }
    }
}

void ExportNoteOffs::Add(const TimedEvent& noteOn, int channel, int64_t at)
{
    const int64_t ownEnd = int64_t{noteOn.tick} + std::max(noteOn.length, 0);
    fPending.emplace(at,
                     Pending{at, static_cast<uint8_t>(noteOn.data1 & 0x7F), channel, noteOn.tick, ownEnd});
}

uint8_t ExportNoteOffs::VelocityOf(const Pending& off)
{
    auto found = fOffVelocities.find({off.ownEnd, off.pitch});
    if (found == fOffVelocities.end() || found->second.empty())
        if (auto held = fKeyHeldUntil.find({off.onTick, off.pitch});
            held != fKeyHeldUntil.end() && held->second != off.ownEnd)
            found = fOffVelocities.find({held->second, off.pitch});
    if (found == fOffVelocities.end() || found->second.empty()) return 0;
    const uint8_t velocity = found->second.front();
    found->second.pop_front();
    return velocity;
}

void ExportNoteOffs::EndUntil(int64_t tick, const Write& write)
{
    while (!fPending.empty() && fPending.begin()->first <= tick)
    {
        const Pending off = fPending.begin()->second;
        fPending.erase(fPending.begin());
        write(off.tick, off.channel, off.pitch, VelocityOf(off));
    }
}

void ExportNoteOffs::EndEarlierOf(int64_t tick, uint8_t pitch, int channel, const Write& write)
{
    for (auto it = fPending.upper_bound(tick); it != fPending.end();)
    {
        const Pending& off = it->second;
        if (off.pitch != pitch || off.channel != channel || off.onTick >= tick)
        {
            ++it;
            continue;
        }
        const Pending ended = off;
        it = fPending.erase(it);
        write(tick, ended.channel, ended.pitch, VelocityOf(ended));
    }
}
} // namespace midi_export
