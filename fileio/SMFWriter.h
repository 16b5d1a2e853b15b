#pragma once

#include "fileio/SMFHooks.h"

#include <cstdint>

// Where a track chunk is written: the writer goes back to patch the chunk's length.
class SMFSeekableOutput
{
public:
    virtual ~SMFSeekableOutput() = default;
    virtual int64_t Tell() = 0;
    virtual bool Seek(int64_t position) = 0;
};

// The writing primitives of Standard MIDI Files: bytes, variable-length numbers, meta events, channel
// messages (always with their status byte) and whole track chunks. Bytes go out through Mf_putc.
class SMFWriter
{
public:
    static constexpr int32_t kMaxVariableLength = 0x0FFFFFFF;

    explicit SMFWriter(SMFHooks& hooks) : fHooks(hooks) {}

    // What Mf_putc returned; -1 when it is not set.
    int PutByte(int byte);
    // Values outside 0 .. 0x0FFFFFFF are reported and clamped into it.
    void WriteVariableLength(int32_t value);
    // length, or -1 as soon as a data byte is not echoed back.
    int WriteMetaEvent(int32_t delta, int type, const uint8_t* bytes, int length);
    // type is the status high nibble (0x80-0xE0); count 1 or 2 data bytes.
    void WriteChannelEvent(int32_t delta, int type, int channel, const uint8_t* bytes, int count);
    // One complete track chunk: the events from OnWriteTrack, the end-of-track event, the patched length.
    void WriteTrackChunk(int trackIndex, SMFSeekableOutput& file);
    // The MThd chunk (length 6).
    void WriteHeader(int format, int tracks, int division);

    // Bytes written since the current track chunk's header.
    int32_t BytesWritten() const { return fBytesWritten; }

private:
    void Report(const char* text);
    void Write32(uint32_t value);

    SMFHooks& fHooks;
    int32_t fBytesWritten = 0;
};
