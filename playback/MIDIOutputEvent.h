#pragma once

#include <cstdint>

// One MIDI event handed to the host: 32 bytes laid out as the VST 2 MIDI event record, with the output bus
// (0-15) in the fourth MIDI data byte.
struct MIDIOutputEvent
{
    int32_t type = 1;      // always 1: a MIDI event
    int32_t byteSize = 32; // always 32
    int32_t deltaFrames = 0;
    int32_t flags = 0;
    int32_t noteLength = 0; // a song note-on's length in frames, else 0
    int32_t noteOffset = 0;
    uint8_t status = 0; // status nibble | channel
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint8_t port = 0; // output bus: channel byte >> 4
    int8_t detune = 0;
    uint8_t reserved[3] = {0, 0, 0};
};
static_assert(sizeof(MIDIOutputEvent) == 32, "hosts read the record as 32 bytes");

// The caller's event array for one block: events go in at events[*count] while there is room.
struct MIDIOutputBlock
{
    MIDIOutputEvent* events = nullptr;
    int32_t* count = nullptr;
    int32_t capacity = 0;

    bool HasRoom() const { return events != nullptr && count != nullptr && *count >= 0 && *count < capacity; }

    // Writes every field but the three reserved bytes, which stay as the caller left them. False when the
    // array is full: the event is not written.
    bool Append(int32_t deltaFrames, uint8_t status, uint8_t data1, uint8_t data2, uint8_t port,
                int32_t noteLength = 0) const
    {
        if (!HasRoom()) return false;
        MIDIOutputEvent& e = events[*count];
        e.type = 1;
        e.byteSize = 32;
        e.deltaFrames = deltaFrames;
        e.flags = 0;
        e.noteLength = noteLength;
        e.noteOffset = 0;
        e.status = status;
        e.data1 = data1;
        e.data2 = data2;
        e.port = port;
        e.detune = 0;
        ++*count;
        return true;
    }
};
