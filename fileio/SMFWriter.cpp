#include "fileio/SMFWriter.h"

#include <algorithm>
#include <cstdio>

void SMFWriter::Report(const char* text)
{
    if (fHooks.OnError)
        fHooks.OnError(text);
    else
        std::printf("MIDI read/write error : %s\n", text);
}

int SMFWriter::PutByte(int byte)
{
    if (!fHooks.Mf_putc)
    {
        Report("Mf_putc undefined");
        return -1;
    }
    const int result = fHooks.Mf_putc(byte & 0xFF);
    if (result == -1) Report("error writing");
    ++fBytesWritten;
    return result;
}

void SMFWriter::Write32(uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        PutByte(static_cast<int>((value >> shift) & 0xFF));
}

void SMFWriter::WriteVariableLength(int32_t value)
{
    if (value < 0 || value > kMaxVariableLength)
    {
        Report("variable-length number out of range");
        value = std::clamp(value, 0, kMaxVariableLength);
    }
    uint8_t bytes[4];
    int count = 0;
    uint32_t rest = static_cast<uint32_t>(value);
    do
    {
        bytes[count] = static_cast<uint8_t>(rest & 0x7F);
        if (count > 0) bytes[count] |= 0x80;
        ++count;
        rest >>= 7;
    } while (rest != 0);
    while (count > 0)
        PutByte(bytes[--count]);
}

int SMFWriter::WriteMetaEvent(int32_t delta, int type, const uint8_t* bytes, int length)
{
    WriteVariableLength(delta);
    PutByte(0xFF);
    PutByte(type);
    WriteVariableLength(length);
    for (int i = 0; i < length; ++i)
        if (PutByte(bytes[i]) != bytes[i]) return -1;
    return length;
}

void SMFWriter::WriteChannelEvent(int32_t delta, int type, int channel, const uint8_t* bytes, int count)
{
    WriteVariableLength(delta);
    if (channel < 0 || channel >= 16) Report("error: MIDI channel greater than 16");
    PutByte((type & 0xF0) | (channel & 0x0F));
    for (int i = 0; i < count; ++i)
        PutByte(bytes[i]);
}

void SMFWriter::WriteHeader(int format, int tracks, int division)
{
    for (const char c : {'M', 'T', 'h', 'd'})
        PutByte(c);
    Write32(6);
    for (const int value : {format, tracks, division})
    {
        PutByte((value >> 8) & 0xFF);
        PutByte(value & 0xFF);
    }
}

void SMFWriter::WriteTrackChunk(int trackIndex, SMFSeekableOutput& file)
{
    static constexpr char kTag[] = {'M', 'T', 'r', 'k'};
    const int64_t start = file.Tell();
    for (const char c : kTag)
        PutByte(c);
    Write32(0);
    fBytesWritten = 0;

    const int delta = fHooks.OnWriteTrack ? fHooks.OnWriteTrack(trackIndex) : 0;
    WriteVariableLength(delta);
    PutByte(0xFF);
    PutByte(0x2F);
    PutByte(0x00);

    const int32_t length = fBytesWritten;
    const int64_t end = file.Tell();
    if (!file.Seek(start)) Report("error seeking during final stage of write");
    for (const char c : kTag)
        PutByte(c);
    Write32(static_cast<uint32_t>(length));
    file.Seek(end);
    fBytesWritten = length;
}
