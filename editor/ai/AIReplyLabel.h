#pragma once

#include "framework/LiveObjectRegistry.h"
#include "ui/toolkit/UIString.h"

#include <memory>
#include <vector>

// A wrapped chat text whose markup places child elements inline ("[uc…]"): the label owns those children and
// keeps them registered as live objects for as long as they exist, so that the text shows them and an
// address in any other text stays plain text.
class AIReplyLabel : public UIString
{
public:
    AIReplyLabel(const char* text, PFont* font, uint32_t colorToken);
    ~AIReplyLabel() override;

    // Adds the element as a child laid out at its preferred size and returns the tag that places it in the
    // text.
    PString AddInline(UIElement* element);
    int CountInlines() const { return static_cast<int>(fRegistrations.size()); }

private:
    std::vector<std::unique_ptr<LiveObjectRegistration>> fRegistrations;
};

// Lays an element out at its preferred size, as inline elements and free-standing panels need before a
// text measures them.
void LayOutAtPreferredSize(UIElement* element);
