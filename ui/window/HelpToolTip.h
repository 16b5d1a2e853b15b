#pragma once

#include "framework/PFormattedText.h"
#include "ui/toolkit/UIRoundedBackground.h"

#include <memory>

// The tool tip of help mode 2: the help text in a rounded box of the pop-up help colours.
class HelpToolTip : public UIRoundedBackground
{
public:
    explicit HelpToolTip(const char* text);

    void CalculateLimits() override;
    void Draw(PDrawSurface* renderer) override;
    const PString& Text() const { return fText->Text(); }

private:
    std::unique_ptr<PFormattedText> fText;
};
