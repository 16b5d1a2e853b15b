#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// libsndfile (1.2 as Debian ships it) walks the entries of a WAVE file's LIST chunk by their sizes and never
// ends on an entry whose size takes it no further (2^32 - 8, or 2^32 - 9 with its pad byte): sf_open on a
// 39-byte file runs for ever. An entry size that near 2^32 can only be damage, so the readers ask this before
// they hand a file to libsndfile and refuse one it finds. readAt fills size bytes from offset at, false past
// the end; length is the file's size.
bool WaveListStallsLibsndfile(const std::function<bool(int64_t at, uint8_t* into, size_t size)>& readAt,
                              int64_t length);

// What a reader says of such a file.
inline constexpr const char* kWaveListStallText =
    "damaged WAVE file: an entry of its LIST chunk gives a size past 4 GB";
