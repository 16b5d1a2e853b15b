/*
 * Makes a text label that takes in child elements: each one is laid out, registered as a live
 * object and turned into the markup tag that AddInline returns.
 */
#include "editor/ai/AIReplyLabel.h"

#include "framework/TextMarkup.h"

AIReplyLabel::AIReplyLabel(const char* text, PFont* font, uint32_t colorToken)
    : UIString(text, font, colorToken, false)
{
    MakeParagraph();
}

// The registrations end here, before the base deletes the children they name.
AIReplyLabel::~AIReplyLabel() = default;

PString AIReplyLabel::AddInline(UIElement* element)
{
    LayOutAtPreferredSize(element);
    AddChild(element);
    // One entry per added child, which is what CountInlines counts.
    fRegistrations.push_back(std::make_unique<LiveObjectRegistration>(LiveObjectKind::Element, element));
    return MarkupElementTag(element, true);
}

void LayOutAtPreferredSize(UIElement* element)
{
    element->CalculateGroupLimits();
    const float width = element->PreferredWidth();
    const float height = element->PreferredHeight();
    element->SetFrame(PRect(0, 0, width, height));
    element->RecalculateLayout(width, height);
}
