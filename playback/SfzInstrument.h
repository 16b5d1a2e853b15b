#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// What the sound-font roster needs of an SFZ player: the roster keeps the instruments in its channel slots
// and plays them from the render thread only. Every call but the destructor comes from that thread; the
// destructor runs on the thread that unloads the instrument, after the render thread has let go of it.
class SfzInstrument
{
public:
    virtual ~SfzInstrument() = default;

    virtual void NoteOn(int32_t note, int32_t velocity) = 0;
    virtual void NoteOff(int32_t note) = 0;
    virtual void ControlChange(int32_t controller, int32_t value) = 0;
    // value: 0 … 16383, 8192 centred.
    virtual void PitchBend(int32_t value) = 0;
    // Channel and key aftertouch, 0 … 127, for instruments whose regions follow them.
    virtual void ChannelAftertouch(int32_t) {}
    virtual void PolyAftertouch(int32_t, int32_t) {}
    // Releases every held note as note-offs would.
    virtual void AllNotesOff() = 0;
    // Stops every voice at once, without release.
    virtual void AllSoundOff() = 0;
    // The gain over everything the instrument renders, its sounding voices included. Unlike the calls above
    // it may come from the changing thread while the render thread plays.
    virtual void SetGain(float) {}
    // Writes (not adds) frames of the instrument's sound into the two buffers. Must not allocate or lock.
    virtual void Render(float* left, float* right, int32_t frames) = 0;
};

// Loads SFZ files for the roster, on the thread that asks for the font (never the render thread).
class SfzInstrumentLoader
{
public:
    virtual ~SfzInstrumentLoader() = default;

    struct Result
    {
        std::unique_ptr<SfzInstrument> instrument; // null when the file could not be loaded
        std::string error;                         // why, when it could not
    };

    // progress receives fractions from 0 to 1 while loading; it may be empty.
    virtual Result Load(const std::string& path, int32_t sampleRate, float gain,
                        const std::function<void(float)>& progress) = 0;
};
