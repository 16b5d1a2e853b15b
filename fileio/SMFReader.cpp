#include "fileio/SMFReader.h"

#include <cstdio>

namespace
{

// Data bytes that follow a channel status, by its high nibble.
int DataBytesOf(int status)
{
    switch (status & 0xF0)
    {
    case 0xC0:
    case 0xD0:
        return 1;
    default:
        return 2;
    }
}

} // namespace

void mfread(SMFHooks& hooks)
{
    SMFReader(hooks).mfread();
}

void SMFReader::Report(const char* text)
{
    if (fHooks.OnError)
        fHooks.OnError(text);
    else
        std::printf("MIDI read/write error : %s\n", text);
}

int SMFReader::InputSize() const
{
    return fHooks.InputSize ? fHooks.InputSize() : 0;
}

int SMFReader::ReadByte()
{
    const int c = fHooks.Mf_getc();
    --fBytesLeft;
    if (c < 0)
    {
        Report("premature EOF");
        return -1;
    }
    return c & 0xFF;
}

int32_t SMFReader::Read32()
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | static_cast<uint32_t>(ReadByte() & 0xFF);
    return static_cast<int32_t>(value);
}

int SMFReader::Read16()
{
    const int high = ReadByte() & 0xFF;
    return high << 8 | (ReadByte() & 0xFF);
}

int32_t SMFReader::ReadVariableLength()
{
    int c = ReadByte();
    if (c < 0) return -1;
    int32_t value = c & 0x7F;
    int count = 1;
    while ((c & 0x80) != 0)
    {
        if (count == kMaxVariableLengthBytes)
        {
            Report("variable-length number longer than four bytes");
            fFailed = true;
            return -1;
        }
        c = fHooks.Mf_getc();
        --fBytesLeft;
        if (c < 0)
        {
            Report("premature EOF");
            return -1;
        }
        value = value << 7 | (c & 0x7F);
        ++count;
    }
    return value;
}

bool SMFReader::MatchTag(const char* tag)
{
    for (int i = 0; i < 4; ++i)
    {
        const int c = fHooks.Mf_getc();
        if (c < 0 || c != static_cast<uint8_t>(tag[i])) return false;
    }
    return true;
}

bool SMFReader::CollectMessage(int32_t length)
{
    fMessage.clear();
    if (length < 0 || length > fBytesLeft)
    {
        Report("event longer than its track chunk");
        fFailed = true;
        return false;
    }
    fMessage.reserve(static_cast<size_t>(length) + 1);
    for (int32_t i = 0; i < length; ++i)
    {
        const int c = fHooks.Mf_getc();
        --fBytesLeft;
        if (c < 0)
        {
            Report("premature EOF");
            fFailed = true;
            return false;
        }
        fMessage.push_back(static_cast<uint8_t>(c));
    }
    return true;
}

void SMFReader::DispatchMeta(int type)
{
    const int n = static_cast<int>(fMessage.size());
    const uint8_t* b = fMessage.data();
    // Events shorter than their fixed fields are reported and not handed on: a hook never sees bytes that
    // were not in the file.
    auto needs = [&](int count)
    {
        if (n >= count) return true;
        Report("meta event too short");
        return false;
    };
    switch (type)
    {
    case 0x00:
        if (fHooks.OnSequenceNumber && needs(2)) fHooks.OnSequenceNumber(b[0] << 8 | b[1]);
        return;
    case 0x20:
        return;
    case 0x2F:
        if (fHooks.OnEndOfTrack) fHooks.OnEndOfTrack();
        return;
    case 0x51:
        if (fHooks.OnTempo && needs(3)) fHooks.OnTempo(b[0] << 16 | b[1] << 8 | b[2]);
        return;
    case 0x54:
        if (fHooks.OnSmpteOffset && needs(5)) fHooks.OnSmpteOffset(b[0], b[1], b[2], b[3], b[4]);
        return;
    case 0x58:
        if (fHooks.OnTimeSignature && needs(4)) fHooks.OnTimeSignature(b[0], b[1], b[2], b[3]);
        return;
    case 0x59:
        if (fHooks.OnKeySignature && needs(2)) fHooks.OnKeySignature(b[0], b[1]);
        return;
    case 0x7F:
        if (fHooks.OnSequencerSpecific) fHooks.OnSequencerSpecific(n, b);
        return;
    default:
        if (type >= 0x01 && type <= 0x0F)
        {
            if (fHooks.OnText) fHooks.OnText(type, n, b);
        }
        else if (fHooks.OnOtherMeta)
        {
            fHooks.OnOtherMeta(type, n, b);
        }
        return;
    }
}

void SMFReader::mfread()
{
    if (!fHooks.Mf_getc)
    {
        Report("mfread() called without setting Mf_getc");
        return;
    }
    if (MatchTag("MThd"))
    {
        fBytesLeft = Read32();
        if (fBytesLeft < 0 || fBytesLeft >= InputSize())
        {
            Report("corrupted MIDI file?");
        }
        else
        {
            const int format = Read16();
            const int tracks = Read16();
            const int division = Read16();
            if (fHooks.OnHeader) fHooks.OnHeader(format, tracks, division);
            for (; fBytesLeft > 0; --fBytesLeft)
                if (fHooks.Mf_getc() < 0)
                {
                    Report("premature EOF");
                    break;
                }
        }
    }
    while (ReadTrack() != 0)
    {
    }
}

int SMFReader::ReadTrack()
{
    if (!fHooks.Mf_getc || fFailed) return 0;
    if (!MatchTag("MTrk")) return 0;
    fBytesLeft = Read32();
    if (fBytesLeft < 0 || fBytesLeft >= InputSize())
    {
        Report("corrupted MIDI file?");
        return 0;
    }
    fCurrentTime = 0;
    if (fHooks.OnTrackStart) fHooks.OnTrackStart();
    int running = 0;

    while (fBytesLeft > 0)
    {
        const int32_t delta = ReadVariableLength();
        if (fFailed) return 0;
        fCurrentTime += delta;

        const int c = fHooks.Mf_getc();
        --fBytesLeft;
        if (c < 0)
        {
            Report("premature EOF");
            Report("corrupted MIDI file?");
            return 0;
        }

        if (c < 0xF0)
        {
            int status = running;
            int data1;
            if (c < 0x80)
            {
                if (running == 0)
                {
                    Report("unexpected running status");
                    continue;
                }
                data1 = c;
            }
            else
            {
                status = running = c;
                data1 = ReadByte();
            }
            const int data2 = DataBytesOf(status) == 2 ? ReadByte() : 0;
            // A message cut off by the end of the input is not handed on.
            if (data1 < 0 || data2 < 0) continue;
            const int channel = status & 0x0F;
            switch (status & 0xF0)
            {
            case 0x80:
                if (fHooks.OnNoteOff) fHooks.OnNoteOff(channel, data1, data2);
                break;
            case 0x90:
                if (fHooks.OnNoteOn) fHooks.OnNoteOn(channel, data1, data2);
                break;
            case 0xA0:
                if (fHooks.OnPolyPressure) fHooks.OnPolyPressure(channel, data1, data2);
                break;
            case 0xB0:
                if (fHooks.OnControlChange) fHooks.OnControlChange(channel, data1, data2);
                break;
            case 0xC0:
                if (fHooks.OnProgramChange) fHooks.OnProgramChange(channel, data1);
                break;
            case 0xD0:
                if (fHooks.OnChannelPressure) fHooks.OnChannelPressure(channel, data1);
                break;
            case 0xE0:
                if (fHooks.OnPitchBend) fHooks.OnPitchBend(channel, data1, data2);
                break;
            default:
                break;
            }
            continue;
        }

        if (c == 0xFF)
        {
            const int type = ReadByte();
            if (type < 0) return 0;
            const int32_t length = ReadVariableLength();
            if (fFailed || !CollectMessage(length)) return 0;
            DispatchMeta(type);
        }
        else if (c == 0xF0)
        {
            const int32_t length = ReadVariableLength();
            if (fFailed || !CollectMessage(length)) return 0;
            fMessage.insert(fMessage.begin(), 0xF0);
            if (fHooks.OnSysex) fHooks.OnSysex(static_cast<int>(fMessage.size()), fMessage.data());
        }
        else if (c == 0xF7)
        {
            const int32_t length = ReadVariableLength();
            if (fFailed || !CollectMessage(length)) return 0;
            if (fHooks.OnSysexPacket)
                fHooks.OnSysexPacket(static_cast<int>(fMessage.size()), fMessage.data());
        }
        else
        {
            char text[32];
            std::snprintf(text, sizeof text, "unexpected byte: 0x%02x", c);
            Report(text);
        }
    }
    if (fHooks.OnTrackEnd) fHooks.OnTrackEnd();
    return 1;
}
