#pragma once

#include "framework/PString.h"

#include <cstdint>

// The last message of a track or of the song, with its kind and when it was set. Marking a track dirty
// clears the track's and the song's message.
struct StatusMessage
{
    PString text;
    uint8_t kind = 0;
    // Microseconds since 1601-01-01 UTC of the last Set with a text; 0 after a clear.
    int64_t time = 0;

    // Stores the kind either way; a null text clears the text and the time.
    void Set(const char* message, uint8_t messageKind);
    // A clear message is only read: tracks worked on side by side clear the song's at the same time.
    void Clear()
    {
        if (kind != 0 || time != 0 || text.Length() != 0) Set(nullptr, 0);
    }
};
