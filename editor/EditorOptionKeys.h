#pragma once

#include "editor/EditorOptionValues.h"

#include <cstdint>
#include <limits>
#include <span>

// A preference read one by one as a 'LONG': its key, the field it fills, its default (added to the settings
// when the key is missing) and the range a value read from the file is clamped to.
struct IntOptionKey
{
    const char* key;
    int32_t EditorOptionValues::*field;
    int32_t initial;
    int32_t minimum = std::numeric_limits<int32_t>::min();
    int32_t maximum = std::numeric_limits<int32_t>::max();
};

// Every such preference, in the order the load reads them.
std::span<const IntOptionKey> IntOptionKeys();
// The entry of a key; null for a key that is not one of them.
const IntOptionKey* FindIntOptionKey(const char* key);
