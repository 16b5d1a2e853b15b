#pragma once

#include "framework/PString.h"

#include <cstdint>

// One choice of a choice control: its text and the value it stands for; the flag is the choice's own on/off
// state where the control keeps one.
template <typename T> struct ui_value_info
{
    uint8_t flag = 0;
    PString label;
    T value{};
};
