#pragma once

#include <string>
#include <string_view>

// The name of a new copy from an old name: the last number in the name counted up by one, with the carry
// through the run of digits ("Take 9" → "Take 10", "x9y" → "x10y", "009" → "010"); a name without digits
// gets "001" first, so "Melody" becomes "Melody002". An empty name stays empty.
std::string IncrementNameNumber(std::string_view name);
