/*
 * Parses a Standard MIDI File byte by byte from the Mf_getc hook and hands each event to its own
 * hook. mfread walks the chunks and sets fBytesLeft to the length of each; ReadByte counts it
 * down, so nothing inside a chunk reads beyond it. ReadTrack decodes the events, gathers meta and
 * sysex data in fMessage and dispatches them. Two flags tell why reading stopped: fEndOfInput ends
 * the whole read, fCutShort only the current track. ReadSMFFile stands apart and loads a file's
 * bytes into memory.
 */
#include "fileio/SMFReader.h"

#include "framework/PBuffer.h"

#include <cstdio>
#include <cstring>

namespace
{

// Data bytes that follow a channel status, by its high nibble.
int DataBytesOf(int status)
{
    switch (status & 0xF0)
    {
    // Program change and channel pressure: counting two here would swallow the next event's delta
    // time.
    case 0xC0:
    case 0xD0:
        return 1;
    default:
        return 2;
    }
}

// What the reader refuses by the first chunk alone: a first chunk other than a header or a RIFF wrapper, a
// wrapper of something other than MIDI, or a header chunk longer than the file. A file too short for a
// header is left to the reader, which says so.
bool CouldStartSMF(const uint8_t* head, int32_t size, int64_t fileSize)
{
    if (fileSize < SMFReader::kMinFileSize) return true;
    if (size < 12) return false;
    // A wrapper around MIDI passes here although mfread does not read it, so mfread can answer
    // with its own message.
    if (std::memcmp(head, "RIFF", 4) == 0) return std::memcmp(head + 8, "RMID", 4) == 0;
    if (std::memcmp(head, "MThd", 4) != 0) return false;
    // Big-endian: 00 00 00 06 is 6. The top byte is widened before its shift, so a length of 2^31
    // or more stays positive.
    const int64_t length = int64_t(head[4]) << 24 | head[5] << 16 | head[6] << 8 | head[7];
    return length < fileSize;
}

} // namespace

int32_t ReadSMFFile(const char* path, std::vector<uint8_t>& bytes)
{
    // Cleared first, so a failed read leaves the vector empty.
    bytes.clear();
    PBuffer file;
    if (const int32_t read = file.ReadFile(path, kMaxSMFFileSize, 12, CouldStartSMF); read != 0) return read;
    bytes.assign(file.Data(), file.Data() + file.Capacity());
    return 0;
}

void mfread(SMFHooks& hooks)
{
    SMFReader(hooks).mfread();
}

void SMFReader::Warn(const char* text)
{
    if (fHooks.OnWarning) fHooks.OnWarning(text);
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
    // Without the hook the size counts as 0, and no chunk length can then pass the check in
    // mfread.
    return fHooks.InputSize ? fHooks.InputSize() : 0;
}

// For the tags and lengths between chunks: it leaves fBytesLeft alone and reports nothing, since
// only the caller knows whether the input may end here.
int SMFReader::ReadRaw()
{
    const int c = fHooks.Mf_getc();
    if (c < 0)
    {
        fEndOfInput = true;
        return -1;
    }
    return c & 0xFF;
}

int SMFReader::ReadByte()
{
    if (fBytesLeft <= 0)
    {
        // Only flagged, not reported: ReadTrack reports it once, after its loop.
        fCutShort = true;
        return -1;
    }
    const int c = fHooks.Mf_getc();
    --fBytesLeft;
    if (c < 0)
    {
        Report("premature EOF");
        fEndOfInput = true;
        return -1;
    }
    return c & 0xFF;
}

int64_t SMFReader::ReadRaw32()
{
    // 64 bits keep a length of FF FF FF FF apart from the -1 of a failed read.
    int64_t value = 0;
    for (int i = 0; i < 4; ++i)
    {
        const int c = ReadRaw();
        if (c < 0) return -1;
        value = value << 8 | c;
    }
    return value;
}

bool SMFReader::ReadTag(char tag[4])
{
    for (int i = 0; i < 4; ++i)
    {
        const int c = ReadRaw();
        if (c < 0)
        {
            // A clean end of input between chunks is the normal end of a file.
            if (i > 0) Report("premature EOF");
            return false;
        }
        tag[i] = static_cast<char>(c);
    }
    return true;
}

// Seven bits per byte, high group first, the top bit meaning that more follow: 81 48 gives 1 << 7
// | 72 = 200. Four bytes hold 28 bits, so a value is never negative and -1 is free for failure.
int32_t SMFReader::ReadVariableLength()
{
    int32_t value = 0;
    for (int count = 1;; ++count)
    {
        const int c = ReadByte();
        if (c < 0) return -1;
        value = value << 7 | (c & 0x7F);
        if ((c & 0x80) == 0) return value;
        if (count == kMaxVariableLengthBytes)
        {
            Report("variable-length number longer than four bytes");
            SkipRestOfChunk();
            return -1;
        }
    }
}

void SMFReader::SkipRestOfChunk()
{
    // Stops exactly at the end of the chunk without setting fCutShort, so damage already reported
    // is not reported again as a cut message.
    while (fBytesLeft > 0 && !fEndOfInput)
        if (ReadByte() < 0) return;
}

bool SMFReader::CollectMessage(int32_t length)
{
    fMessage.clear();
    // With 50 bytes left, a length of 200 is reported and the 50 are skipped, so the next tag is
    // read from the right place.
    if (length < 0 || length > fBytesLeft)
    {
        Report("event longer than its track chunk");
        SkipRestOfChunk();
        return false;
    }
    // The length is backed by bytes of the chunk (checked above), so the reservation is bounded by the file.
    fMessage.reserve(static_cast<size_t>(length) + 1);
    for (int32_t i = 0; i < length; ++i)
    {
        const int c = ReadByte();
        if (c < 0) return false;
        fMessage.push_back(static_cast<uint8_t>(c));
    }
    return true;
}

void SMFReader::DispatchMeta(int type)
{
    const int n = static_cast<int>(fMessage.size());
    const uint8_t* b = fMessage.data();
    // Events shorter than their fixed fields are reported and not handed on: a hook never sees bytes that
    // were not in the file. They are reported whether a hook listens or not, so that every reader of the
    // same bytes takes them as damaged alike.
    auto needs = [&](int count)
    {
        if (n >= count) return true;
        Report("meta event too short");
        return false;
    };
    switch (type)
    {
    case 0x00:
        if (needs(2) && fHooks.OnSequenceNumber) fHooks.OnSequenceNumber(b[0] << 8 | b[1]);
        return;
    // The channel prefix is consumed here and does not reach OnOtherMeta.
    case 0x20:
        return;
    case 0x2F:
        // Only tells the hook; ReadTrack goes on until the bytes of the chunk are used up.
        if (fHooks.OnEndOfTrack) fHooks.OnEndOfTrack();
        return;
    case 0x51:
        // Big-endian microseconds per quarter: 07 A1 20 is 500000, or 120 beats per minute.
        if (needs(3) && fHooks.OnTempo) fHooks.OnTempo(b[0] << 16 | b[1] << 8 | b[2]);
        return;
    case 0x54:
        if (needs(5) && fHooks.OnSmpteOffset) fHooks.OnSmpteOffset(b[0], b[1], b[2], b[3], b[4]);
        return;
    case 0x58:
        if (needs(4) && fHooks.OnTimeSignature) fHooks.OnTimeSignature(b[0], b[1], b[2], b[3]);
        return;
    case 0x59:
        if (needs(2) && fHooks.OnKeySignature) fHooks.OnKeySignature(b[0], b[1]);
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

void SMFReader::DispatchChannel(int status, int data1, int data2)
{
    const int channel = status & 0x0F;
    switch (status & 0xF0)
    {
    case 0x80:
        if (fHooks.OnNoteOff) fHooks.OnNoteOff(channel, data1, data2);
        break;
    case 0x90:
        // A note-on of velocity 0 is passed on as it stands; taking it for a note-off is left to
        // the hook.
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
}

void SMFReader::ReadHeader()
{
    if (fBytesLeft < 6)
    {
        Report("header chunk too short");
        SkipRestOfChunk();
        return;
    }
    // Three big-endian 16-bit fields: 00 01 00 02 01 E0 is format 1, 2 tracks, division 480.
    int fields[6];
    for (int& field : fields)
        field = ReadByte();
    // After a premature end some fields hold -1 and must not reach the hook.
    if (fEndOfInput) return;
    if (fHooks.OnHeader)
        fHooks.OnHeader(fields[0] << 8 | fields[1], fields[2] << 8 | fields[3], fields[4] << 8 | fields[5]);
    fPromisedTracks = fields[2] << 8 | fields[3];
    // A header may be longer than the six bytes known here; the rest is passed over to reach the
    // next chunk.
    SkipRestOfChunk();
}

void SMFReader::mfread()
{
    if (!fHooks.Mf_getc)
    {
        Report("mfread() called without setting Mf_getc");
        return;
    }
    if (InputSize() < kMinFileSize)
    {
        Report("file too short to be a MIDI file");
        return;
    }
    for (bool first = true; !fEndOfInput; first = false)
    {
        char tag[4];
        if (!ReadTag(tag)) break;
        if (first && std::memcmp(tag, "RIFF", 4) == 0)
        {
            Report("RIFF-wrapped MIDI files are not read: save the file as a Standard MIDI File");
            return;
        }
        const int64_t length = ReadRaw32();
        if (length < 0)
        {
            Report("premature EOF");
            break;
        }
        // A chunk also has eight bytes of tag and length, so its data must be shorter than the
        // whole input.
        if (length >= InputSize())
        {
            Report("corrupted MIDI file?");
            break;
        }
        fBytesLeft = length;
        fCutShort = false;
        // A header counts only as the first chunk; a later one is skipped like an unknown type.
        if (first && std::memcmp(tag, "MThd", 4) == 0)
            ReadHeader();
        else if (std::memcmp(tag, "MTrk", 4) == 0)
        {
            if (ReadTrack() == 0) break;
        }
        else // a chunk of a type this reader does not know: skipped, as the file format asks
            SkipRestOfChunk();
    }
    // Also reached after the breaks above. A header announcing 3 tracks before 2 track chunks
    // gives a warning, while more tracks than announced pass silently.
    if (fPromisedTracks > fTracksRead)
    {
        char text[96];
        std::snprintf(text, sizeof text, "the header announces %d tracks, the file holds %d", fPromisedTracks,
                      fTracksRead);
        Warn(text);
    }
}

// Returns 0 when the input has ended and 1 otherwise, even for a damaged track, so mfread goes on
// with the next chunk. Every way out of the loop leaves either no bytes in the chunk or
// fEndOfInput set, which keeps the next tag aligned.
int SMFReader::ReadTrack()
{
    if (!fHooks.Mf_getc) return 0;
    fCurrentTime = 0;
    fCutShort = false;
    ++fTracksRead;
    if (fHooks.OnTrackStart) fHooks.OnTrackStart();
    int running = 0;
    // A status byte met where a data byte was due: it starts the next message, with no delta time of its own.
    int pending = -1;
    bool reported = false;

    // A pending status may be the chunk's last byte, so it needs one more pass with no bytes left.
    while (fBytesLeft > 0 || pending >= 0)
    {
        int c = pending;
        pending = -1;
        if (c < 0)
        {
            const int32_t delta = ReadVariableLength();
            if (delta < 0) break;
            // Added before the dispatch, so fCurrentTime is already the event's own time when its
            // hook runs.
            fCurrentTime += delta;
            c = ReadByte();
            if (c < 0) break;
        }

        // running is 0 only until the track's first channel status, as nothing below clears it.
        if (c < 0x80 && running == 0)
        {
            Report("unexpected running status");
            // The message's status is lost: its data bytes are skipped up to the next status byte, and the
            // last of them, the delta time of that message as far as a one-byte delta goes, keeps the time.
            int last = -1;
            for (;;)
            {
                const int b = ReadByte();
                if (b < 0) break;
                if (b >= 0x80)
                {
                    pending = b;
                    break;
                }
                last = b;
            }
            if (pending < 0)
            {
                reported = true;
                break;
            }
            // If 3C 40 10 90 follows a delta time, 3C and 40 are dropped, 10 adds 16 ticks and 90
            // starts the next message. With no byte between c and the status, no time is added.
            if (last >= 0) fCurrentTime += last;
            continue;
        }

        if (c < 0xF0)
        {
            int status = running;
            // Under running status c is already the first data byte, so the loop below starts at
            // index 1: after 90, a lone 3C needs just the velocity. With a new status first is -1,
            // and the loop starts at 0 and overwrites c.
            int data[2] = {c, 0};
            int first = 0;
            if (c >= 0x80)
            {
                status = running = c;
                first = -1;
            }
            const int count = DataBytesOf(status);
            bool whole = true;
            for (int i = first + 1; i < count && whole; ++i)
            {
                const int b = ReadByte();
                if (b < 0)
                    whole = false;
                else if (b >= 0x80)
                {
                    Report("status byte inside a channel message");
                    // The incomplete message is dropped and this byte starts the next: in 90 3C 80
                    // the note-on is lost and 80 is kept.
                    pending = b;
                    whole = false;
                }
                else
                    data[i] = b;
            }
            if (!whole)
            {
                if (pending >= 0) continue;
                break;
            }
            DispatchChannel(status, data[0], data[1]);
            continue;
        }

        if (c == 0xFF)
        {
            const int type = ReadByte();
            if (type < 0) break;
            const int32_t length = ReadVariableLength();
            if (length < 0) break;
            if (!CollectMessage(length))
            {
                reported = true;
                break;
            }
            DispatchMeta(type);
        }
        else if (c == 0xF0 || c == 0xF7)
        {
            const int32_t length = ReadVariableLength();
            if (length < 0) break;
            if (!CollectMessage(length))
            {
                reported = true;
                break;
            }
            if (c == 0xF0)
            {
                // The length in the file does not count the F0, which OnSysex expects in front;
                // CollectMessage reserved one byte more for it.
                fMessage.insert(fMessage.begin(), 0xF0);
                if (fHooks.OnSysex) fHooks.OnSysex(static_cast<int>(fMessage.size()), fMessage.data());
            }
            else if (fHooks.OnSysexPacket)
                fHooks.OnSysexPacket(static_cast<int>(fMessage.size()), fMessage.data());
        }
        else
        {
            // Only this byte is consumed; the next one is read as the start of a delta time.
            char text[32];
            std::snprintf(text, sizeof text, "unexpected byte: 0x%02x", c);
            Report(text);
        }
    }
    // Checked before fCutShort, since no further chunk can follow. OnTrackEnd is called on both
    // ways out, so each OnTrackStart gets its partner.
    if (fEndOfInput)
    {
        Report("corrupted MIDI file?");
        if (fHooks.OnTrackEnd) fHooks.OnTrackEnd();
        return 0;
    }
    if (fCutShort && !reported) Report("message cut short by the end of its track chunk");
    if (fHooks.OnTrackEnd) fHooks.OnTrackEnd();
    return 1;
}
