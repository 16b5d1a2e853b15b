#pragma once

#include "framework/PBuffer.h"
#include "framework/PString.h"

#include <cstdint>

// Reads numbers from a comma-separated text held whole in memory: the first line is the header, then one
// number after another along a line, one line after another.
class CSVReader
{
public:
    // Larger files are refused as unreadable: no table of ours comes near this.
    static constexpr int64_t kMaxFileSize = int64_t(8) << 20;

    explicit CSVReader(const char* path);

    // 0, or non-zero when the file could not be read or is empty.
    int32_t Error() const { return fError; }
    // The text up to the first control character.
    const PString& Header() const { return fHeader; }
    bool AtEnd() const { return fPosition >= fEnd; }
    // The number at the position (0 when there is none), moving past the next comma of the line.
    double ReadNumber();
    // Moves to the start of the next line that holds text; false when there is none.
    bool NextLine();

private:
    PBuffer fText;
    PString fHeader;
    const char* fPosition = nullptr;
    const char* fEnd = nullptr;
    int32_t fError = 0;
};
