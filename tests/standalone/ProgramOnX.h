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
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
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

// xwd looks at every window of the screen that overlaps the one it photographs (for their visuals), and ends
// on the server's BadWindow when one of them goes meanwhile: a drag's picture window that a program takes
// down at the drop fails the photo of a window that is still there. Such a photo is taken again; a window
// that is gone itself gives none.
inline std::optional<XwdImage> Photo(const std::string& id)
{
    for (int attempt = 0;; ++attempt)
    {
        std::optional<XwdImage> photo = ReadXwd(xvfb::Capture({"xwd", "-silent", "-id", id}));
        if (photo.has_value() || attempt == 4) return photo;
        if (xvfb::Capture({"xwininfo", "-id", id}).find("Window id:") == std::string::npos) return photo;
    }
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

// The size a filled area may have, in pixels, both ends included.
struct AreaSize
{
    int32_t minWidth = 1;
    int32_t maxWidth = INT32_MAX;
    int32_t minHeight = 1;
    int32_t maxHeight = INT32_MAX;
};

// The areas of one colour (0xRRGGBB) inside the area, left to right, that are each one connected piece of
// that size and cover at least half of their bounds: a button's face with its label cut out counts, the
// scattered pixels of that colour in lines, edges and passing shades do not.
inline std::vector<Box> FilledAreas(const XwdImage& photo, uint32_t colour, Box area, AreaSize size)
{
    const int32_t left = std::max(area.left, 0);
    const int32_t top = std::max(area.top, 0);
    const int32_t right = std::min(area.right, photo.width - 1);
    const int32_t bottom = std::min(area.bottom, photo.height - 1);
    if (right < left || bottom < top) return {};
    const int32_t width = right - left + 1;
    const auto index = [&](int32_t x, int32_t y)
    { return static_cast<size_t>(y - top) * static_cast<size_t>(width) + static_cast<size_t>(x - left); };
    std::vector<uint8_t> seen(index(right, bottom) + 1, 0);
    // Marks a pixel of the colour not met before.
    const auto take = [&](int32_t x, int32_t y)
    {
        if (x < left || x > right || y < top || y > bottom || seen[index(x, y)] != 0) return false;
        if ((photo.At(x, y) & 0xFFFFFFu) != colour) return false;
        seen[index(x, y)] = 1;
        return true;
    };
    std::vector<Box> found;
    std::vector<std::pair<int32_t, int32_t>> pending;
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x)
        {
            if (!take(x, y)) continue;
            Box piece{x, y, x, y};
            int64_t pixels = 0;
            pending.assign(1, {x, y});
            while (!pending.empty())
            {
                const auto [px, py] = pending.back();
                pending.pop_back();
                ++pixels;
                piece.left = std::min(piece.left, px);
                piece.right = std::max(piece.right, px);
                piece.top = std::min(piece.top, py);
                piece.bottom = std::max(piece.bottom, py);
                for (const auto& [nx, ny] : {std::pair{px - 1, py}, std::pair{px + 1, py},
                                             std::pair{px, py - 1}, std::pair{px, py + 1}})
                    if (take(nx, ny)) pending.emplace_back(nx, ny);
            }
            const int32_t w = piece.right - piece.left + 1;
            const int32_t h = piece.bottom - piece.top + 1;
            if (w >= size.minWidth && w <= size.maxWidth && h >= size.minHeight && h <= size.maxHeight &&
                pixels * 2 >= int64_t{w} * h)
                found.push_back(piece);
        }
    std::sort(found.begin(), found.end(), [](const Box& a, const Box& b) { return a.left < b.left; });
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

// The first photo of the window for which done(photo) holds; none when the time is up first (PhotoUntil
// gives the last photo taken either way).
template <typename Done> std::optional<XwdImage> PhotoWhen(const std::string& id, int seconds, Done done)
{
    bool met = false;
    std::optional<XwdImage> photo = PhotoUntil(id, seconds, [&](const XwdImage& p) { return met = done(p); });
    if (!met) return std::nullopt;
    return photo;
}

// The colour of a major chord's slot in the default theme. A slot is drawn as a vertical gradient from a
// little lighter to a little darker than its colour, with a blended light line along its left edge.
constexpr uint32_t kMajorSlotColour = 0x5BEE70;
// The corner marks of the chord options' panel above a chord slot.
constexpr uint32_t kPanelCornerColour = 0x000008;

inline bool NearColour(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
            tolerance)
            return false;
    return true;
}

inline int Brightness(uint32_t c)
{
    return static_cast<int>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF));
}

// The chord slots of the master track, left to right. The chord row is the first row with a long run of
// about a major chord's colour (the default song starts and ends on C, so such runs bound the row); the
// slots' light left edges cut it into slots. The edges are looked for low in the blocks, below the chord
// names, whose letters only darken the block.
inline std::vector<Box> ChordSlots(const XwdImage& photo)
{
    std::vector<Box> slots;
    auto majorRuns = [&](int32_t y, int32_t* first, int32_t* last)
    {
        *first = -1;
        *last = -1;
        int32_t start = -1;
        for (int32_t x = 0; x <= photo.width; ++x)
        {
            const bool near = x < photo.width && NearColour(photo.At(x, y), kMajorSlotColour, 40);
            if (near && start < 0) start = x;
            if (near || start < 0) continue;
            if (x - start >= 40)
            {
                if (*first < 0) *first = start;
                *last = x - 1;
            }
            start = -1;
        }
        return *first >= 0;
    };
    int32_t top = -1;
    int32_t first = -1;
    int32_t last = -1;
    for (int32_t y = 0; y < photo.height && top < 0; ++y)
        if (majorRuns(y, &first, &last)) top = y;
    if (top < 0) return slots;
    // The gradient changes a little from row to row; the bottom edge's light line ends it.
    auto bottomAt = [&](int32_t x)
    {
        int32_t bottom = top;
        while (bottom + 1 < photo.height && NearColour(photo.At(x, bottom + 1), photo.At(x, bottom), 6))
            ++bottom;
        return bottom;
    };
    const int32_t probe = bottomAt((first + last) / 2) - 2;
    if (probe <= top || !majorRuns(probe, &first, &last)) return slots;
    std::vector<int32_t> edges{first - 1};
    for (int32_t x = first + 3; x <= last - 3; ++x)
    {
        const int b = Brightness(photo.At(x, probe));
        if (b > Brightness(photo.At(x - 3, probe)) + 60 && b > Brightness(photo.At(x + 3, probe)) + 60)
            edges.push_back(x);
    }
    edges.push_back(last + 1);
    for (size_t i = 0; i + 1 < edges.size(); ++i)
    {
        const int32_t left = edges[i] + 1;
        const int32_t right = edges[i + 1] - 1;
        if (right - left < 20) continue;
        slots.push_back(Box{left, top, right, bottomAt(right - 6)});
    }
    return slots;
}

} // namespace program_on_x
