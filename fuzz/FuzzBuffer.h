// A buffer's written bytes as a value, so that what a reader accepted and what its writer gives back compare
// whole.
#pragma once

#include "framework/PBuffer.h"

#include <cstdint>
#include <vector>

namespace fuzz_buffer
{

inline std::vector<uint8_t> Bytes(const PBuffer& buffer)
{
    return {buffer.Data(), buffer.Data() + buffer.Length()};
}

} // namespace fuzz_buffer
