#pragma once

#include "ai/midigen/AIMIDIEvent.h"
#include "ai/midigen/MIDIGenParameters.h"
#include "framework/TArray.h"

#include <cstdint>
#include <vector>

// Sorts generated events into one list per track: drum events (channel 9) into one drum list at the end,
// everything else into the list whose first event has the same track number.
class GeneratedEventSink
{
public:
    explicit GeneratedEventSink(TArray<TArray<AIMIDIEvent>>& lists) : fLists(lists) {}
    void Add(const AIMIDIEvent& event);

private:
    TArray<TArray<AIMIDIEvent>>& fLists;
    int fDrumList = -1;
};

class MIDITokenizer;

// Finds where generated music without prompt notes really starts: models often open with a bar or more of one
// drum hit. The first note on another channel, or on another drum pitch, marks the start.
class LeadInSearch
{
public:
    void See(const AIMIDIEvent& event);
    bool Found() const { return fFound; }
    int32_t LeadIn() const { return fLeadIn; }

private:
    bool fFound = false;
    int fDrumPitch = -1;
    int32_t fLeadIn = 0;
};

// Cuts a lead-in from the lists: whole beats when it is at least three beats, else nothing. Notes before the
// cut at the start of each list go, and every time moves back by it (not below 0). Returns the ticks cut.
int32_t TrimGeneratedLeadIn(TArray<TArray<AIMIDIEvent>>& lists, int32_t leadIn);

// The token rows a request starts from: time signature, key, tempo, one patch change per program (track i +
// 1, channel 9 for drum kits, else channel i), then the prompt notes; none with ignore_prompt. anchor ends at
// the prompt's last beat. Throws std::runtime_error when an event cannot be encoded.
std::vector<std::vector<int64_t>> BuildMIDIGenPrompt(const MIDIGenParameters& parameters,
                                                     const MIDITokenizer& tokenizer, int32_t& anchor);

// The local generator's one entry: turns the request into a token prompt, generates until the requested
// length and returns the events, one list per generated track. Blocks; callers run it on a worker and stop
// it through parameters.cancel. Failures (models that cannot load or run, a prompt the token layout cannot
// carry, a refused temperature, a cancel) never escape: they end the request with parameters.error set and
// the events so far.
TArray<TArray<AIMIDIEvent>> GenerateMIDI(MIDIGenParameters& parameters);
