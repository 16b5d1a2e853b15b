#pragma once

#include "framework/PString.h"
#include "ui/toolkit/UIElement.h"

#include <memory>

class PFormattedText;

// A caption in front of one content element (its first child). The caption columns of the label groups of
// one vertical group line up; when the room is short the caption can shrink, be dropped or go above.
class UILabelGroup : public UIElement
{
public:
    // Label flags.
    static constexpr uint32_t kShrinkCaption = 0x1;
    static constexpr uint32_t kDropCaption = 0x2;
    static constexpr uint32_t kCaptionAbove = 0x4;
    static constexpr uint32_t kOwnTextHeight = 0x100;
    // The requested width that aligns with the other label groups of the parent.
    static constexpr float kAlignWidth = -2;

    UILabelGroup(const char* caption, float width, UIElement* content);
    UILabelGroup(const char* caption, UIElement* content, float width);
    UILabelGroup(const PString& caption, uint32_t token);
    ~UILabelGroup() override;

    bool LayoutChildren(float width, float height) override;
    void CalculateGroupLimits() override;
    void Draw(PDrawSurface* renderer) override;

    void SetLabelFlags(uint32_t flags) { fLabelFlags = flags; }
    uint32_t LabelFlags() const { return fLabelFlags; }
    float RequestedCaptionWidth() const { return fRequestedWidth; }
    float CaptionWidth() const { return fCaptionWidth; }
    void SetCaptionWidth(float width) { fCaptionWidth = width; }
    float CaptionColumn() const { return fCaptionColumn; }
    bool IsCaptionShown() const { return fCaptionShown; }
    bool IsCaptionAbove() const { return fCaptionAbove; }
    uint32_t CaptionToken() const { return fCaptionToken; }
    // The caption's text; null without one.
    const PFormattedText* Caption() const { return fCaption.get(); }
    // Measures the caption; with lineHeight the height is the default font's line height unless the label
    // flags say otherwise. *width and *height get the caption's size.
    void MeasureCaption(bool lineHeight, float* width, float* height);

private:
    // The narrowest the group can be laid out as its label flags allow, caption and content measured.
    float LeastWidth(float textWidth, float contentWidth) const;

    uint32_t fCaptionToken = 0xFF0000;
    std::unique_ptr<PFormattedText> fCaption;
    float fRequestedWidth;
    float fCaptionWidth;
    float fCaptionColumn = -1;
    uint32_t fLabelFlags = 0;
    bool fCaptionShown = true;
    bool fCaptionAbove = false;
    float fTextWidth = 0;
    float fTextHeight = 0;
};
