#pragma once

#include "framework/PString.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// One instrument of a usage list: how much it was used, and its name.
struct InstrumentUsageEntry
{
    float weight = 0.0f;
    PString name;
};

// The instrument menu's usage record, kept in the settings as "instrmenuusg" ('RAWT'): the tag 'Iusg'
// (little-endian), version 1, four usage parameters, then four lists of {weight, name}. The instrument menu
// owns what the numbers mean; the editor only carries the record between the settings and the menu.
struct InstrumentMenuUsage
{
    static constexpr uint32_t kTag = 0x49757367; // 'Iusg'
    static constexpr uint8_t kVersion = 1;
    // A list longer than this is not one the menu wrote.
    static constexpr uint32_t kMaxEntriesPerList = 4096;

    std::array<float, 4> values{};
    std::array<std::vector<InstrumentUsageEntry>, 4> lists;

    // Reads a record, never past size: fields past the end read as 0 (a list as empty), a name without its
    // terminator ends at the end of the data. False, with *usage untouched, for no data, another tag or
    // another version.
    static bool Decode(const void* data, size_t size, InstrumentMenuUsage* usage);
    std::vector<uint8_t> Encode() const;
};
