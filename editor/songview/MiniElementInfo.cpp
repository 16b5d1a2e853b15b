#include "editor/songview/MiniElementInfo.h"

#include "framework/PFormattedText.h"

mini_element_info::mini_element_info() = default;

mini_element_info::mini_element_info(uint32_t code, float w, float h, DrawFunction function, Track* owner)
    : id(code), width(w), height(h), draw(function), track(owner)
{
}

mini_element_info::~mini_element_info() = default;
