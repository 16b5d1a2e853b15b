#pragma once

#include "framework/PBuffer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A reading buffer over stored bytes, or over only their first size bytes (a cut-off chunk): the bytes stay
// the caller's.
inline PBuffer View(const std::vector<uint8_t>& bytes, size_t size)
{
    return PBuffer::Borrow(bytes.data(), static_cast<int32_t>(size));
}

inline PBuffer View(const std::vector<uint8_t>& bytes)
{
    return View(bytes, bytes.size());
}
