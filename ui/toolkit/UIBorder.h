#pragma once

#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <vector>

// A frame around one child, or a separator. The framing kinds are a group of their own kind that sizes
// itself as the child plus the frame and places the child inside it; the frame is one colour, one ring per
// unit of width with a token per side, a token per side and ring, or a styled rectangle. The separator is a
// set of parallel one-unit lines across a thin element (by default a 12-unit rule with an engraved line in
// its middle), optionally with another element drawn over it. A border does not react to the mouse.
//
// Kinds 2 and 4 have no constructor of their own: the builder sets the kind and its fields afterwards.
class UIBorder : public UIElement
{
public:
    static constexpr int32_t kUniform = 0;
    static constexpr int32_t kFourTokens = 1;
    static constexpr int32_t kRingTokens = 2;
    static constexpr int32_t kLines = 3;
    static constexpr int32_t kStyledFrame = 4;
    // The thickness of a separator.
    static constexpr float kSeparatorThickness = 12;

    // A uniform frame of one unit in an ARGB colour.
    explicit UIBorder(uint32_t colour);
    // One ring, each side in its own token (0 draws nothing on that side).
    UIBorder(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom);
    // Two rows in the two tokens.
    // The engraved rule: orientation 1 a horizontal rule of at least length units (when length >= 0), any
    // other orientation a vertical one.
    UIBorder(int32_t orientation, float length);
    ~UIBorder() override = default;

    void Draw(PDrawSurface* renderer) override;
    void CalculateLimits() override;
    bool LayoutChildren(float width, float height) override;
    void CalculateGroupLimits() override;

    int32_t kind;
    // Kinds 0 to 2: the frame's width (its number of rings); kind 3: the number of lines.
    int32_t lineWidth;
    // Kind 0: an ARGB colour, used as it stands.
    uint32_t frameColor = 0;
    // Kind 1.
    uint32_t leftToken = 0, topToken = 0, rightToken = 0, bottomToken = 0;
    // Kind 2: a token per ring, index 0 the outermost. Rings without a token draw nothing.
    std::vector<uint32_t> leftTokens, topTokens, rightTokens, bottomTokens;
    // Kind 3: columns instead of rows; how far each line stays away from the element's two ends; a token per
    // line (index 0 the first; lines without a token draw nothing); an element drawn over the lines (not
    // owned, drawn only when it belongs to the same window).
    bool vertical = false;
    float startInset = 0;
    float endInset = 0;
    std::vector<uint32_t> lineTokens;
    UIElement* attachedElement = nullptr;
    // Kind 4: the styled rectangle's edge width, edge colour (ARGB), corner radius, fill (ARGB) and shading.
    int32_t styleEdgeWidth = 0;
    uint32_t styleEdgeColor = 0;
    int32_t styleRadius = 0;
    uint32_t styleFill = 0;
    int32_t styleShading = 0;

private:
    void DrawRings(PDrawSurface* renderer, int32_t rings);
    void DrawLines(PDrawSurface* renderer, int32_t lines);
    float FrameWidth() const { return float(lineWidth); }
};
