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

// Where the phrase model finds the articulation library. Without a source of its own it reads the program's
// articulation library (GetArticulationDB), in library order, while one exists; a source installed here (a
// test's, a tool's) takes its place until it is set back to null.
using ArticulationRecordSource = std::function<std::vector<ArticulationRecord>()>;
void SetArticulationRecordSource(ArticulationRecordSource source);
std::vector<ArticulationRecord> CopyArticulationRecords();
// The records of the program's articulation library; none while there is no library.
std::vector<ArticulationRecord> CopyArticulationLibraryRecords();
