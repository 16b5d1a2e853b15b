#pragma once

#include "ui/toolkit/UIListItem.h"

#include <memory>

class PFormattedText;

// A row with two texts: the second on a line of its own, or at a fixed x offset on the first line.
class UIDoubleStringItem : public UIListItem
{
public:
    UIDoubleStringItem(const char* first, const char* second);
    ~UIDoubleStringItem() override;

    void Draw(PDrawSurface* renderer) override;
    void CalculateLimits() override;

    std::unique_ptr<PFormattedText> firstText;
    std::unique_ptr<PFormattedText> secondText;
    uint32_t firstColor = 0xF90000;
    uint32_t secondColor = 0xF90000;
    uint32_t selectedTextColor = 0xFA0000;
    uint32_t backgroundColor = 0xF60000;
    uint32_t selectedBackgroundColor = 0xF70000;
    float firstTextY = 0;
    float secondLineY = 0;
    // At 1 or more the second text sits on the first line at this offset.
    float secondTextX = 0;
};
