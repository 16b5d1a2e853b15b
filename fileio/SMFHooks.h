#pragma once

#include <cstdint>
#include <functional>

// The callbacks of one Standard MIDI File read or write. A client fills the hooks it needs; an empty hook is
// skipped (its event is consumed and dropped). Every read and every write gets its own hooks, so two files
// can be handled at once on different threads.
struct SMFHooks
{
    // Input: the next byte 0-255, or -1 at the end; and the total input size in bytes (required for reads).
    std::function<int()> Mf_getc;
    std::function<int()> InputSize;
    // Output: writes one byte and returns it, or -1 on failure.
    std::function<int(int byte)> Mf_putc;
    // Receives each error text; without it the text goes to standard output.
    std::function<void(const char* text)> OnError;
    // Receives problems that do not make the file unreadable (a header promising more tracks than the file
    // holds); without it they are dropped.
    std::function<void(const char* text)> OnWarning;

    std::function<void(int format, int tracks, int division)> OnHeader;
    std::function<void()> OnTrackStart;
    std::function<void()> OnTrackEnd;

    // Channel 0-15. Pitch bend: data1 the low, data2 the high 7 bits.
    std::function<void(int channel, int data1, int data2)> OnNoteOff;
    std::function<void(int channel, int data1, int data2)> OnNoteOn;
    std::function<void(int channel, int data1, int data2)> OnPolyPressure;
    std::function<void(int channel, int data1, int data2)> OnControlChange;
    std::function<void(int channel, int data1, int data2)> OnPitchBend;
    std::function<void(int channel, int data1)> OnProgramChange;
    std::function<void(int channel, int data1)> OnChannelPressure;

    // An F0 message, F0 included; the data of an F7 escape packet.
    std::function<void(int length, const uint8_t* bytes)> OnSysex;
    std::function<void(int length, const uint8_t* bytes)> OnSysexPacket;

    std::function<void(int number)> OnSequenceNumber;
    std::function<void(int type, int length, const uint8_t* bytes)> OnText; // meta types 01-0F
    std::function<void()> OnEndOfTrack;
    std::function<void(int32_t microsecondsPerQuarter)> OnTempo;
    std::function<void(int hours, int minutes, int seconds, int frames, int fractionalFrames)> OnSmpteOffset;
    std::function<void(int numerator, int denominatorPower, int clocksPerClick, int thirtySecondsPerQuarter)>
        OnTimeSignature;
    // Both bytes as the file holds them, 0-255: flats arrive as the byte of a negative count (F major, one
    // flat, arrives as 255). A caller that wants a signed count converts with static_cast<int8_t>.
    std::function<void(int sharpsOrFlats, int minor)> OnKeySignature;
    std::function<void(int length, const uint8_t* bytes)> OnSequencerSpecific;
    std::function<void(int type, int length, const uint8_t* bytes)> OnOtherMeta;

    // Writes the events of one track; returns the delta time to write before its end-of-track event.
    std::function<int(int trackIndex)> OnWriteTrack;
};
