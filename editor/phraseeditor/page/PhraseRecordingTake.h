#pragma once

#include "model/phrase/PhraseDef.h"
#include "playback/RecordedMIDIEvent.h"

#include <cstdint>
#include <vector>

// The length a recorded note has while its key is held.
inline constexpr int32_t kRecordedProvisionalLength = 128;

// Milliseconds as ticks of 256 per quarter at the tempo, truncated toward zero.
int32_t RecordedTicks(int64_t millis, float tempo);

// What a recorded take plays, as a phrase starting at the tick (the take's first event lands there): notes,
// controllers (not the LSBs 32-63 nor 98-127), pressures and pitch bend as curves, at the tempo (120 below
// 2). The length is the last released note's end in whole beats; a note still held keeps its provisional
// length and does not count. Stray or malformed messages are passed over.
PhraseDef PhraseFromRecordedEvents(const std::vector<RecordedMIDIEvent>& events, float tempo,
                                   int32_t startTick);
