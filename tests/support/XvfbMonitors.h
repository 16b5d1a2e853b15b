// A test server's screen laid out as the monitors of a desktop of several: RandR's monitors (xrandr's
// --setmonitor), which the window manager, the desktop's work area and our windows read as they read a real
// desktop's.
#pragma once

#include "framework/PRect.h"
#include "tests/support/XvfbServer.h"

#include <string>
#include <vector>

namespace xvfb
{
// Makes the monitors on the display named by DISPLAY: the first takes the server's output (so that the one
// monitor the server made for it goes), the others none. False, with why, when the server cannot.
inline bool SetMonitors(const std::vector<PRect>& monitors, std::string* why)
{
    if (!OnPath("xrandr"))
    {
        *why = "xrandr is not installed";
        return false;
    }
    // "screen 0: ... \n<output> connected ...": the output's name is the first word of the second line.
    const std::string query = Capture({"xrandr", "--query"});
    const size_t line = query.find('\n');
    const std::string output =
        line == std::string::npos ? "" : query.substr(line + 1, query.find(' ', line + 1) - line - 1);
    if (output.empty())
    {
        *why = "the server tells no output";
        return false;
    }
    for (size_t i = 0; i < monitors.size(); ++i)
    {
        const PRect& m = monitors[i];
        const auto width = static_cast<int>(m.Width());
        const auto height = static_cast<int>(m.Height());
        // Millimetres, as a monitor of about 96 dots per inch tells them.
        const std::string geometry = std::to_string(width) + "/" + std::to_string(width * 254 / 960) + "x" +
                                     std::to_string(height) + "/" + std::to_string(height * 254 / 960) + "+" +
                                     std::to_string(static_cast<int>(m.left)) + "+" +
                                     std::to_string(static_cast<int>(m.top));
        Capture({"xrandr", "--setmonitor", (i == 0 ? "*VQ-" : "VQ-") + std::to_string(i + 1), geometry,
                 i == 0 ? output : "none"});
    }
    // "Monitors: N" heads xrandr's list.
    const std::string listed = Capture({"xrandr", "--listmonitors"});
    if (listed.rfind("Monitors: " + std::to_string(monitors.size()) + "\n", 0) != 0)
    {
        *why = "the server kept other monitors: " + listed;
        return false;
    }
    return true;
}
} // namespace xvfb
