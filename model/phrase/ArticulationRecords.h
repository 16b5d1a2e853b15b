#pragma once

#include "framework/PString.h"

#include <cstdint>
#include <functional>
#include <vector>

// One articulation of the articulation library, as the phrase model reads it: the two sets it belongs to,
// its articulation word (key-switch pitch in the top byte, 0x80 and above for none) and its name.
struct ArticulationRecord
{
    int32_t controllerSet = 0;
    int32_t articulationSet = 0;
    int32_t word = -1;
    PString name;
};

// The articulation library lives above the phrase model: it installs a source that lists its records in
// library order. Without a source there are no records.
using ArticulationRecordSource = std::function<std::vector<ArticulationRecord>()>;
void SetArticulationRecordSource(ArticulationRecordSource source);
std::vector<ArticulationRecord> CopyArticulationRecords();
