#pragma once

#include "fileio/SMFHooks.h"

#include <cstdint>
#include <vector>

// Walks the header chunk and the track chunks of a Standard MIDI File and hands every event to the hooks.
// Problems go to OnError as short texts; reading goes on or ends, but never reads past the input or past the
// chunk it is in.
class SMFReader
{
public:
    // A variable-length number of more bytes than this is refused: the format allows four.
    static constexpr int kMaxVariableLengthBytes = 4;

    explicit SMFReader(SMFHooks& hooks) : fHooks(hooks) {}

    // Reads the header, then track chunks until one does not read. The header's track count does not limit
    // the tracks read.
    void mfread();
    // 1 after a complete track chunk, 0 when none could be read (another chunk type ends reading silently).
    int ReadTrack();

    // Sum of the delta times of the current track, in file ticks.
    int64_t CurrentTime() const { return fCurrentTime; }

private:
    int ReadByte();
    int32_t ReadVariableLength();
    int32_t Read32();
    int Read16();
    bool MatchTag(const char* tag);
    void Report(const char* text);
    // Collects length data bytes of a meta or system-exclusive event; false when the length does not fit
    // into the chunk (reported, nothing read).
    bool CollectMessage(int32_t length);
    void DispatchMeta(int type);
    int InputSize() const;

    SMFHooks& fHooks;
    int32_t fBytesLeft = 0;
    int64_t fCurrentTime = 0;
    bool fFailed = false;
    std::vector<uint8_t> fMessage;
};

// Reads one file through the hooks.
void mfread(SMFHooks& hooks);
