// Track chunks built from events at absolute ticks, for the import tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace midi_event_builder
{
using Bytes = std::vector<uint8_t>;

// Delta times of any size as variable-length numbers.
inline void Delta(Bytes& out, uint32_t value)
{
    uint8_t groups[5];
    int n = 0;
    do
    {
        groups[n++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 1)
        out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

// Builds one track of timed events at 96 ticks per quarter.
struct TrackBytes
{
    struct Event
    {
        uint32_t tick;
        Bytes bytes;
    };
    std::vector<Event> events;

    void Note(uint32_t at, uint32_t length, int key, int channel = 0)
    {
        events.push_back({at, {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), 100}});
        events.push_back({at + length, {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0}});
    }
    // A note-on that never ends.
    void On(uint32_t at, int key, int channel = 0)
    {
        events.push_back({at, {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), 100}});
    }
    void Chord(uint32_t at, uint32_t length, std::initializer_list<int> keys)
    {
        for (int key : keys)
            Note(at, length, key);
    }
    void Meta(uint32_t at, int type, const Bytes& data)
    {
        Bytes bytes = {0xFF, static_cast<uint8_t>(type), static_cast<uint8_t>(data.size())};
        bytes.insert(bytes.end(), data.begin(), data.end());
        events.push_back({at, bytes});
    }
    void Controller(uint32_t at, int controller, int value, int channel = 0)
    {
        events.push_back({at,
                          {static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(controller),
                           static_cast<uint8_t>(value)}});
    }
    void Bend(uint32_t at, int low, int high, int channel = 0)
    {
        events.push_back(
            {at,
             {static_cast<uint8_t>(0xE0 | channel), static_cast<uint8_t>(low), static_cast<uint8_t>(high)}});
    }
    void Marker(uint32_t at, const std::string& text) { Meta(at, 6, Bytes(text.begin(), text.end())); }
    Bytes Build()
    {
        std::stable_sort(events.begin(), events.end(),
                         [](const Event& a, const Event& b) { return a.tick < b.tick; });
        Bytes out;
        uint32_t now = 0;
        for (const Event& e : events)
        {
            Delta(out, e.tick - now);
            now = e.tick;
            out.insert(out.end(), e.bytes.begin(), e.bytes.end());
        }
        return out;
    }
};

} // namespace midi_event_builder
