#pragma once

#include <onnxruntime_cxx_api.h>

#include <cstdint>
#include <map>
#include <string>

// Tensors of one model run by name. Storing under an existing name releases the older value.
using MIDIGenValueMap = std::map<std::string, Ort::Value>;

// Binds one run of session. Inputs named "past_key_values…" take the previous run's "present…" output of the
// same suffix, moved from outputs into inputs so that it lives until this run has read it; without one an
// empty cache of pastLength positions is made. Every "present…" output gets a new tensor of totalLength
// positions. Any other name must already be in its map, else std::runtime_error.
Ort::IoBinding ApplyIoBinding(Ort::Session& session, MIDIGenValueMap& inputs, MIDIGenValueMap& outputs,
                              int64_t pastLength, int64_t totalLength);
