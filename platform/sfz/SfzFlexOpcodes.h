#pragma once

#include "platform/sfz/SfzRegion.h"

#include <optional>
#include <string>
#include <string_view>

// Sets an opcode of a numbered envelope or LFO (eg01_time2, lfo1_pitch_oncc1); nothing when the name is
// neither an egN_ nor an lfoN_ opcode. Numbers past the modulators a voice keeps are left out as unknown.
std::optional<SfzOpcodeResult> ApplySfzFlexOpcode(SfzRegion& region, std::string_view name,
                                                  std::string_view value, std::string* error);
