#pragma once

#include <cstdint>

// What a file dragged over or dropped on the master track is, by its content; refused when it is not a
// regular file of a size we read, or empty; other when it is not ours to read.
enum class chord_file_kind : uint8_t
{
    refused,
    midi,
    musicxml,
    other,
};
