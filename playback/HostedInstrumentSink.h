#pragma once

#include <cstdint>

// The standalone's hosted plug-in instruments as the playback side reaches them: the song renderer hands a
// hosted track's events of the block being rendered to its instance's block list, the note routing of
// previews puts timed events (output frames) on its timed list. The plug-in has none. Each list has its own
// lock: on the render thread a held list drops the event.
class HostedInstrumentSink
{
public:
    virtual ~HostedInstrumentSink() = default;

    // kind: 0 note-on, 1 note-off, otherwise the status byte without channel; channel: the channel byte.
    // offset: frames after the start of the block being rendered. False when the instance is not loaded or
    // its list refused.
    virtual bool AppendBlockEvent(uint32_t instrument, int32_t offset, uint8_t kind, uint8_t channel,
                                  uint8_t data1, uint8_t data2) = 0;
    // The render thread, each block: before the song renderers hand over the block's events, and after the
    // synthesiser has rendered, when every running instrument adds its sound to left and right.
    virtual void BeginBlock(int64_t blockStart) = 0;
    virtual void RenderBlock(int64_t blockStart, int32_t frames, float* left, float* right) = 0;

    // time: output frames.
    virtual bool AppendTimedEvent(uint32_t instrument, int64_t time, uint8_t kind, uint8_t channel,
                                  uint8_t data1, uint8_t data2) = 0;
    // A note-on with its length in frames, which instruments that read note lengths get with it; a sink
    // that keeps no lengths takes it as a plain note-on.
    virtual bool AppendTimedNote(uint32_t instrument, int64_t time, uint8_t channel, uint8_t note,
                                 uint8_t velocity, int32_t length)
    {
        (void)length;
        return AppendTimedEvent(instrument, time, 0, channel, note, velocity);
    }
    // Removes the instance's timed events due after time (what a silenced instrument must not play later).
    virtual void DropTimedEventsAfter(uint32_t instrument, int64_t time) = 0;
};
