// The standalone program's windows on a virtual X server, as the X tools see them: found by name,
// photographed with xwd, clicked and typed into with xdotool. Coordinates are the window's own pixels.
#pragma once

#include "framework/PngFile.h"

#include "tests/support/XvfbServer.h"
#include "tests/support/XwdImage.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace program_on_x
{

// The ids of the visible windows whose name matches the pattern (xdotool's regular expression).
inline std::vector<std::string> VisibleWindows(const std::string& pattern)
{
    const std::string printed = xvfb::Capture({"xdotool", "search", "--onlyvisible", "--name", pattern});
    std::vector<std::string> ids;
    size_t start = 0;
    while (start < printed.size())
    {
        size_t end = printed.find('\n', start);
        if (end == std::string::npos) end = printed.size();
        std::string id = printed.substr(start, end - start);
        while (!id.empty() && (id.back() == '\r' || id.back() == ' '))
            id.pop_back();
        if (!id.empty()) ids.push_back(id);
        start = end + 1;
    }
    return ids;
}

// The one visible window of that name, waited for; empty when none showed in time.
inline std::string WaitForWindow(const std::string& pattern, int seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    do
    {
        const std::vector<std::string> ids = VisibleWindows(pattern);
        if (!ids.empty()) return ids.front();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    return {};
}

inline std::optional<XwdImage> Photo(const std::string& id)
{
    return ReadXwd(xvfb::Capture({"xwd", "-silent", "-id", id}));
}

// Keeps a photo as a PNG file; false when it could not be written.
inline bool KeepPhoto(const XwdImage& photo, const std::string& path)
{
    const std::vector<uint8_t> png = EncodePng(photo.pixels.data(), photo.width, photo.height);
    if (png.empty()) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(out);
}

struct Box
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = -1; // inclusive
    int32_t bottom = -1;

    bool Empty() const { return right < left; }
    int32_t CentreX() const { return (left + right) / 2; }
    int32_t CentreY() const { return (top + bottom) / 2; }
};

// The bounds of the filled areas of one colour (0xRRGGBB) inside the area (the whole photo by default): the
// rows' runs of at least minRun pixels of it, so that the odd pixel of that colour in an edge or a letter's
// smoothing does not count.
inline Box FindColour(const XwdImage& photo, uint32_t colour, Box area = {0, 0, INT32_MAX, INT32_MAX},
                      int32_t minRun = 12)
{
    Box found{INT32_MAX, INT32_MAX, -1, -1};
    const int32_t left = std::max(area.left, 0);
    const int32_t right = std::min(area.right, photo.width - 1);
    const int32_t bottom = std::min(area.bottom, photo.height - 1);
    for (int32_t y = std::max(area.top, 0); y <= bottom; ++y)
    {
        int32_t runStart = -1;
        for (int32_t x = left; x <= right + 1; ++x)
        {
            const bool match = x <= right && (photo.At(x, y) & 0xFFFFFFu) == colour;
            if (match && runStart < 0) runStart = x;
            if (match || runStart < 0) continue;
            if (x - runStart >= minRun)
            {
                found.left = std::min(found.left, runStart);
                found.right = std::max(found.right, x - 1);
                found.top = std::min(found.top, y);
                found.bottom = std::max(found.bottom, y);
            }
            runStart = -1;
        }
    }
    if (found.right < 0) return Box{};
    return found;
}

// How many pixels of the area differ between two photos of the same window.
inline int CountDifferences(const XwdImage& before, const XwdImage& after, Box area)
{
    if (before.width != after.width || before.height != after.height) return -1;
    int differing = 0;
    for (int32_t y = std::max(area.top, 0); y <= std::min(area.bottom, before.height - 1); ++y)
        for (int32_t x = std::max(area.left, 0); x <= std::min(area.right, before.width - 1); ++x)
            if (before.At(x, y) != after.At(x, y)) ++differing;
    return differing;
}

// The bounds of the pixels of the area that differ between two photos of the same window.
inline Box DifferenceBox(const XwdImage& before, const XwdImage& after, Box area)
{
    Box found{INT32_MAX, INT32_MAX, -1, -1};
    if (before.width != after.width || before.height != after.height) return Box{};
    for (int32_t y = std::max(area.top, 0); y <= std::min(area.bottom, before.height - 1); ++y)
        for (int32_t x = std::max(area.left, 0); x <= std::min(area.right, before.width - 1); ++x)
            if (before.At(x, y) != after.At(x, y))
            {
                found.left = std::min(found.left, x);
                found.top = std::min(found.top, y);
                found.right = std::max(found.right, x);
                found.bottom = std::max(found.bottom, y);
            }
    if (found.right < 0) return Box{};
    return found;
}

// A click of the left button at a point of the window; the pointer stays there, so the keys typed next go to
// that window (without a window manager the keyboard follows the pointer).
inline void Click(const std::string& id, int32_t x, int32_t y)
{
    xvfb::Capture({"xdotool", "mousemove", "--sync", "--window", id, std::to_string(x), std::to_string(y)});
    xvfb::Capture({"xdotool", "click", "1"});
}

inline void Key(const std::string& keys)
{
    xvfb::Capture({"xdotool", "key", "--delay", "30", keys});
}

// Photographs the window until done(photo) or the time is up; the last photo taken.
template <typename Done> std::optional<XwdImage> PhotoUntil(const std::string& id, int seconds, Done done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::optional<XwdImage> photo;
    do
    {
        photo = Photo(id);
        if (photo && done(*photo)) return photo;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < until);
    return photo;
}

// The colour of a major chord's slot in the default theme, and the bar lines between the slots.
constexpr uint32_t kMajorSlotColour = 0x5BEE70;
constexpr uint32_t kBarLineColour = 0xFFFFFF;
// The corner marks of the chord options' panel above a chord slot.
constexpr uint32_t kPanelCornerColour = 0x000008;

// The chord slots of the master track, left to right: the first row with a long run of a major chord's colour
// is the chord row; the bar lines cut it into slots, and each slot reaches down as far as its colour does.
inline std::vector<Box> ChordSlots(const XwdImage& photo)
{
    std::vector<Box> slots;
    // The default song starts and ends on C: the row's first and last slots bound it.
    const Box major = FindColour(photo, kMajorSlotColour, Box{0, 0, INT32_MAX, INT32_MAX}, 40);
    if (major.Empty()) return slots;
    const int32_t row = major.top + 2;
    std::vector<int32_t> edges{major.left - 1};
    for (int32_t x = major.left; x <= major.right; ++x)
        if ((photo.At(x, row) & 0xFFFFFFu) == kBarLineColour) edges.push_back(x);
    edges.push_back(major.right + 1);
    for (size_t i = 0; i + 1 < edges.size(); ++i)
    {
        const int32_t left = edges[i] + 1;
        const int32_t right = edges[i + 1] - 1;
        if (right - left < 20) continue;
        const int32_t probe = right - 6;
        const uint32_t fill = photo.At(probe, row) & 0xFFFFFFu;
        int32_t bottom = row;
        while (bottom + 1 < photo.height && (photo.At(probe, bottom + 1) & 0xFFFFFFu) == fill)
            ++bottom;
        slots.push_back(Box{left, major.top, right, bottom});
    }
    return slots;
}

} // namespace program_on_x
