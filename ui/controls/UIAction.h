#pragma once

#include <cstdint>

// What a value control tells its owner about a change. The sliders and the universal controllers share the
// codes; UI_ACTION_SECOND_VALUE is added when the change concerns the second value of a two-value control.
using ui_action = uint8_t;
constexpr ui_action UI_ACTION_CHANGING = 0; // the value moves while the button is held
constexpr ui_action UI_ACTION_CHANGED = 1;  // one complete change: a press, a wheel step, a typed value
constexpr ui_action UI_ACTION_FINISHED = 2; // the button went up after a press
constexpr ui_action UI_ACTION_SECOND_VALUE = 0x80;
