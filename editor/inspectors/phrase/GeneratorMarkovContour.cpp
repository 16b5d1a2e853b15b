/*
 * Draws a small three-point contour for a label made of "Markov" and three digits. The constructor
 * turns the label into three height indices through a lookup table and fixes the picture's size,
 * so that Draw only has to map those indices and the height to pixels.
 */
#include "editor/inspectors/phrase/GeneratorMarkovContour.h"

#include "framework/PDrawSurface.h"
#include "framework/PString.h"
#include "ui/toolkit/UIElementFlags.h"

#include <algorithm>
#include <cstring>

namespace
{
struct contour_shape
{
    const char* ending;
    std::array<int32_t, 3> levels;
};
using namespace markov_contour;
constexpr contour_shape kContourShapes[] = {
    {"135", {kBottom, kMiddle, kTop}},    {"132", {kBottom, kTop, kMiddle}},
    {"130", {kMiddle, kTop, kBottom}},    {"536", {kMiddle, kBottom, kTop}},
    {"534", {kTop, kBottom, kMiddle}},    {"532", {kTop, kMiddle, kBottom}},
    {"335", {kMiddle, kMiddle, kTop}},    {"331", {kMiddle, kMiddle, kBottom}},
    {"121", {kMiddle, kTop, kMiddle}},    {"212", {kMiddle, kBottom, kMiddle}},
    {"122", {kBottom, kMiddle, kMiddle}}, {"211", {kTop, kMiddle, kMiddle}},
    {"111", {kMiddle, kMiddle, kMiddle}},
};
constexpr uint32_t kContourLeft = 0xFFAAAAAA;
constexpr uint32_t kContourRight = 0xFFFFFFFF;
constexpr uint32_t kContourPast = 0xFF000000;
constexpr uint32_t kContourNext = 0xFFFF0000;
constexpr int32_t kSmallestHeight = 12;
} // namespace

std::array<int32_t, 3> MarkovContourLevels(const PString& label)
{
    const char* text = label.String();
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    // Only a label of exactly nine characters is looked up, so text + 6 points at the three
    // digits: "Markov132" gives bottom, top, middle. A null text has length 0 and never reaches
    // strncmp.
    if (length == std::strlen("Markov") + 3 && std::strncmp(text, "Markov", 6) == 0)
        for (const contour_shape& shape : kContourShapes)
            if (std::strcmp(text + 6, shape.ending) == 0) return shape.levels;
    return {kTop, kTop, kTop};
}

UIMarkovContourPicture::UIMarkovContourPicture(const PString& label, float height)
    : UIElement(PRect(0, 0, 1, 1), "markov_contour", 0, 1, 1, 1, 1, NO_RESIZE, 0),
      fLevels(MarkovContourLevels(label)),
      // Below 12 pixels the three heights and the squares would overlap.
      fHeight(std::max(kSmallestHeight, static_cast<int32_t>(height) & ~1))
{
    // The width derives from fHeight, which is already rounded by now: 17.9 is cut to 17, then to
    // 16, and gives a width of 24.
    const auto w = static_cast<float>(PictureWidth());
    const auto h = static_cast<float>(fHeight);
    SetSizeLimits(w, w, h, h, NO_RESIZE, 0);
}

void UIMarkovContourPicture::Draw(PDrawSurface* surface)
{
    if (surface == nullptr) return;
    const PRect frame = GetFrame();
    const float left = frame.left;
    const float top = frame.top;
    const auto h = static_cast<float>(fHeight);
    const PRect area(left, top, left + static_cast<float>(PictureWidth()), top + h);
    surface->FillHorizontalGradient(area, PPoint(area.left, area.top), PPoint(area.right, area.top),
                                    kContourLeft, kContourRight);
    // The points are h - 8 apart and 4 from either side: for h = 16 they sit at x 4, 12 and 20 in
    // a width of 24, with heights 4, 8 and 12. A level indexes heights, so kTop gives the smallest
    // y.
    const float xs[3] = {4, h - 4, 2 * h - 12};
    const float heights[3] = {4, h / 2, h - 4};
    PPoint points[3];
    for (int i = 0; i < 3; ++i)
        points[i] = PPoint(left + xs[i], top + heights[fLevels[static_cast<size_t>(i)]]);
    surface->DrawLineAA(points[0].x, points[0].y, points[1].x, points[1].y, kContourPast);
    surface->DrawLineAA(points[1].x, points[1].y, points[2].x, points[2].y, kContourNext);
    // The squares come after the lines so that they cover the line ends.
    for (int i = 0; i < 3; ++i)
        surface->FillRect(PRect(points[i].x - 3, points[i].y - 3, points[i].x + 3, points[i].y + 3),
                          pixel_mode::Copy, i < 2 ? kContourPast : kContourNext);
}
