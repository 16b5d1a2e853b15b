#pragma once

#include <cstdint>

// A stored track or lane height outside 8…2048 is shown as 128.
int32_t SanitisedLaneHeight(int32_t stored);
