#pragma once

// How the song's and a phrase's MIDI exports write notes: every note its own note-on and a note-off at its
// own end, so that a reader pairing each note-off with the oldest sounding note of its pitch (as readers of
// Standard MIDI Files do) gets back every note with its length and velocity, also where notes of one pitch
// start together. The event collection, which plays the notes, holds the key of notes that start together
// until the longest of them ends; a file keeps each note's own end instead.
#include "model/song/TimedEventList.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace midi_export
{
// Buffers hold 0x80 .. 0xE0 without channel; 0 and 1 also stand for a note-on and a note-off.
bool IsNoteOn(uint8_t status);
bool IsNoteOff(uint8_t status);

// The events in the order they are written: as collected, except that notes of one pitch that start on one
// tick go shortest first, so that the first note-off of the pitch belongs to the first note-on (or a reader
// swaps the notes' velocities).
std::vector<const TimedEvent*> NoteWritingOrder(const TimedEventList& events);

// The note-offs still to write, by tick; each takes the velocity the collection gave the note's note-off.
class ExportNoteOffs
{
public:
    // Writes one note-off: its tick (in the list's ticks), channel, pitch and velocity.
    using Write = std::function<void(int64_t tick, int channel, uint8_t pitch, uint8_t velocity)>;

    explicit ExportNoteOffs(const TimedEventList& events);

    // The note-off of note-on noteOn, at tick at (its own end, or where the export cuts it).
    void Add(const TimedEvent& noteOn, int channel, int64_t at);
    // Writes every note-off due at or before tick, in tick order (equal ticks in the order the notes began).
    void EndUntil(int64_t tick, const Write& write);
    // A new note of pitch at tick ends the notes of that pitch and channel still sounding from before tick
    // (a retrigger), there and then.
    void EndEarlierOf(int64_t tick, uint8_t pitch, int channel, const Write& write);

private:
    struct Pending
    {
        int64_t tick;
        uint8_t pitch;
        int channel;
        int64_t onTick;
        int64_t ownEnd; // before a cut
    };
    uint8_t VelocityOf(const Pending& off);

    std::multimap<int64_t, Pending> fPending;
    // The collected note-offs' velocities (a phrase setting may ask for 0), by tick and pitch; and where the
    // collection put the note-offs of notes that start together, at the end of the longest of them.
    std::map<std::pair<int64_t, int>, std::deque<uint8_t>> fOffVelocities;
    std::map<std::pair<int64_t, int>, int64_t> fKeyHeldUntil;
};
} // namespace midi_export
