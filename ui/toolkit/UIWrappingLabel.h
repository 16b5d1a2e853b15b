#pragma once

#include "ui/toolkit/UIString.h"

#include <cstdint>

// A one-line label that breaks between its words where its row gives it less width than its text (a long
// title at a large UI font): it asks for its text's width, gives way down to its longest word's, and is as
// high as its lines at the width it was laid out at. Given its text's width it is the plain label.
class UIWrappingLabel : public UIString
{
public:
    explicit UIWrappingLabel(const char* text, uint32_t colorToken = kTextColor);
    ~UIWrappingLabel() override = default;

    void CalculateLimits() override;
    void CalculateGroupLimits() override;
    // True when the lines at the new width change the label's height: the layout above runs again.
    bool LayoutChildren(float width, float height) override;

private:
    // The width of the last layout (0 before the first): the lines of the next limits follow it.
    float fLaidOutWidth = 0;
};
