#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The MIDI outputs a shell offers the preview slots' device menus: the name of the output a slot without a
// port of its own plays on, and every output with its id, in the shell's order.
struct midi_output_choices
{
    std::string defaultName;
    std::vector<std::pair<int32_t, std::string>> outputs;
};
