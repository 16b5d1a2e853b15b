#pragma once

#include <cstdint>

class UIButton;

// The chord operations' open options: their layer and the menu button's middle they point at.
struct chord_operations_menu_anchor
{
    UIButton* button = nullptr;
    float x = 0;
    uint32_t layer = 0;
};
