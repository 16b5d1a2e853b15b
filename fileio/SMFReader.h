#pragma once

#include "fileio/SMFHooks.h"

#include <cstdint>
#include <vector>

// Walks the header chunk and the track chunks of a Standard MIDI File and hands every event to the hooks.
// Problems go to OnError as short texts. Every read is bounded by the chunk it is in: a message cut short by
// its chunk's end is an error of that track alone, and the next chunk reads normally. The reader is one
// object per read, so imports, analyses and exports can overlap.
class SMFReader
{
public:
    // A variable-length number of more bytes than this is refused: the format allows four.
    static constexpr int kMaxVariableLengthBytes = 4;
    // The smallest file that can hold a header chunk.
    static constexpr int kMinFileSize = 14;

    explicit SMFReader(SMFHooks& hooks) : fHooks(hooks) {}

    // Reads the header, then every chunk: track chunks are read, chunks of other types skipped by their
    // length. The header's track count does not limit the tracks read; a header that promises more tracks
    // than the file holds gets a warning.
    void mfread();
    // Reads the body of one track chunk of fBytesLeft bytes. 1 when the chunk was read to its end (possibly
    // with errors), 0 when the input ended inside it.
    int ReadTrack();

    // Sum of the delta times of the current track, in file ticks.
    int64_t CurrentTime() const { return fCurrentTime; }
    // Track chunks read so far.
    int TracksRead() const { return fTracksRead; }

private:
    // One byte of the current chunk; -1 at the chunk's end (fCutShort) or the input's end (fEndOfInput).
    int ReadByte();
    // One byte outside any chunk (tags and lengths); -1 at the end of the input.
    int ReadRaw();
    int32_t ReadVariableLength();
    int64_t ReadRaw32();
    bool ReadTag(char tag[4]);
    void Report(const char* text);
    void Warn(const char* text);
    // Collects length data bytes of a meta or system-exclusive event; false when the length does not fit
    // into the chunk (reported, nothing read).
    bool CollectMessage(int32_t length);
    void DispatchMeta(int type);
    void DispatchChannel(int status, int data1, int data2);
    // Consumes what is left of the current chunk, so that the next chunk starts at its own tag.
    void SkipRestOfChunk();
    void ReadHeader();
    int InputSize() const;

    SMFHooks& fHooks;
    int64_t fBytesLeft = 0;
    int64_t fCurrentTime = 0;
    bool fCutShort = false;
    bool fEndOfInput = false;
    int fTracksRead = 0;
    int fPromisedTracks = 0;
    std::vector<uint8_t> fMessage;
};

// Reads one file through the hooks.
void mfread(SMFHooks& hooks);

// No MIDI file the program meets comes near this; a larger one is refused unread.
inline constexpr int64_t kMaxSMFFileSize = int64_t(1) << 26;

// The bytes of the MIDI file at path, for the reader: 0, or a file_read code (FileReadErrorText) with bytes
// empty. Only a regular file of at most kMaxSMFFileSize bytes is read, and only when its first bytes could
// start a file the reader takes (a header chunk that fits in the file, or a RIFF-wrapped one, which the
// reader refuses in words): any other file is refused as file_read::kWrongKind after its first twelve bytes.
int32_t ReadSMFFile(const char* path, std::vector<uint8_t>& bytes);
