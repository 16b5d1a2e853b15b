#include "editor/songview/MiniElementInfo.h"

#include "editor/songview/UILightWeightButton.h"
#include "framework/PFormattedText.h"
#include "ui/controls/UILightWeightSlider.h"

mini_element_info::mini_element_info(uint32_t code, Track* owner, DrawFunction function, float w, float h)
    : id(code), width(w), height(h), draw(function), track(owner)
{
}

mini_element_info::mini_element_info(uint32_t code, Song* owner, DrawFunction function, float w, float h)
    : id(code), width(w), height(h), draw(function), song(owner)
{
}

mini_element_info::mini_element_info(uint32_t code, Track* owner, MIDICCCurve* laneCurve,
                                     DrawFunction function, float w, float h)
    : id(code), width(w), height(h), draw(function), track(owner), curve(laneCurve)
{
}

mini_element_info::mini_element_info(Track* owner, UIElement* widget)
    : id(FourCC("UIEl")), element(widget), track(owner)
{
}

mini_element_info::~mini_element_info() = default;
