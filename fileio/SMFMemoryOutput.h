#pragma once

#include "fileio/SMFHooks.h"
#include "fileio/SMFWriter.h"

#include <cstdint>
#include <vector>

// A file image that grows in memory; the track chunks seek back into it to patch their lengths. Exports build
// the whole file here and then write it safely in one go.
class SMFMemoryOutput : public SMFSeekableOutput
{
public:
    explicit SMFMemoryOutput(SMFHooks& hooks)
    {
        hooks.Mf_putc = [this](int byte)
        {
            if (fPosition == bytes.size())
                bytes.push_back(static_cast<uint8_t>(byte));
            else
                bytes[fPosition] = static_cast<uint8_t>(byte);
            ++fPosition;
            return byte;
        };
    }
    int64_t Tell() override { return static_cast<int64_t>(fPosition); }
    bool Seek(int64_t position) override
    {
        if (position < 0 || static_cast<size_t>(position) > bytes.size()) return false;
        fPosition = static_cast<size_t>(position);
        return true;
    }

    std::vector<uint8_t> bytes;

private:
    size_t fPosition = 0;
};
