#pragma once

#include "ui/toolkit/UIElement.h"

#include <array>
#include <cstdint>

class PDrawSurface;
class PString;

// The small picture beside a Markov walk's category: the motion of the last two notes (black) and the next
// note (red), three points on three heights.
namespace markov_contour
{
inline constexpr int32_t kTop = 0;
inline constexpr int32_t kMiddle = 1;
inline constexpr int32_t kBottom = 2;
} // namespace markov_contour

// The heights of the three points for a label "Markov" followed by the category's three digits; any other
// ending gives three top points.
std::array<int32_t, 3> MarkovContourLevels(const PString& label);

class UIMarkovContourPicture : public UIElement
{
public:
    // height: the picture's height (rounded down to an even number, at least 12); the width follows from it.
    UIMarkovContourPicture(const PString& label, float height);

    void Draw(PDrawSurface* surface) override;
    const std::array<int32_t, 3>& Levels() const { return fLevels; }
    int32_t PictureHeight() const { return fHeight; }
    int32_t PictureWidth() const { return 2 * fHeight - 8; }

private:
    std::array<int32_t, 3> fLevels;
    int32_t fHeight;
};
