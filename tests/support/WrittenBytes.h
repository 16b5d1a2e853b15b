#pragma once

#include "framework/PBuffer.h"

#include <cstdint>
#include <vector>

// The bytes written into a buffer so far, for comparing stored forms byte for byte.
inline std::vector<uint8_t> WrittenBytes(const PBuffer& buffer)
{
    return {buffer.Data(), buffer.Data() + buffer.Length()};
}
