#pragma once

#include "ai/midigen/AIMIDIEvent.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The token layout "v2" of the local music transformer: one row of max_token_seq ids per event, the event's
// id first, then one id per parameter. The model files are trained on exactly these ids, so none may move.
class MIDITokenizer
{
public:
    MIDITokenizer();

    // The row of one event; events must come in time order, and anchor (0 at the start of each sequence) is
    // advanced by whole beats. A value the layout cannot represent (a gap of 128 beats or more, an event
    // before the anchor, a value outside its parameter's range) is refused rather than clamped: the result is
    // empty, the anchor stays and *refusal (when given) says why. Kind 0 and unknown kinds give a row of
    // pad_id.
    std::vector<int64_t> EncodeEvent(const AIMIDIEvent& event, int32_t& anchor,
                                     std::string* refusal = nullptr) const;

    // The event of one row. beats (0 at the start of each sequence) is advanced by valid rows only; a row
    // that is short, names no event or has an id outside its parameter's block gives an event of kind 0.
    AIMIDIEvent DecodeEvent(const std::vector<int64_t>& row, uint64_t& beats) const;

    // The position in sixteenths of a beat.
    int64_t BeatTime(int64_t beats, int32_t step) const;

    const std::string version = "v2";
    int32_t vocab_size = 0;
    int64_t pad_id = 0;
    int64_t bos_id = 0;
    int64_t eos_id = 0;
    std::map<std::string, std::vector<std::string>> events;
    std::map<std::string, int32_t> event_parameters;
    std::map<std::string, int64_t> event_id_of;
    std::map<int64_t, std::string> event_name_of;
    std::map<std::string, std::vector<int64_t>> parameter_id_blocks;
    int32_t max_token_seq = 0;

private:
    // The first id of a parameter's block; the blocks are contiguous.
    int64_t First(const std::string& parameter) const { return parameter_id_blocks.at(parameter).front(); }
    bool InBlock(const std::string& parameter, int64_t id) const;
};
