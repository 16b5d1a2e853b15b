#include "platform/kit/X11Monitors.h"

#include "platform/kit/X11FrameExtents.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

namespace x11_monitors
{
namespace
{
std::vector<PRect> RandrMonitors(Display* display, Window root)
{
    std::vector<PRect> bounds;
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // Monitors came with 1.5; asking an older server would be an error on the connection.
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
        major < 1 || (major == 1 && minor < 5))
        return bounds;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
    if (monitors == nullptr) return bounds;
    for (int i = 0; i < count; ++i)
        bounds.emplace_back(static_cast<float>(monitors[i].x), static_cast<float>(monitors[i].y),
                            static_cast<float>(monitors[i].x + monitors[i].width),
                            static_cast<float>(monitors[i].y + monitors[i].height));
    XRRFreeMonitors(monitors);
    return bounds;
}

std::vector<PRect> XineramaScreens(Display* display)
{
    std::vector<PRect> bounds;
    int eventBase = 0;
    int errorBase = 0;
    if (!XineramaQueryExtension(display, &eventBase, &errorBase) || !XineramaIsActive(display)) return bounds;
    int count = 0;
    XineramaScreenInfo* screens = XineramaQueryScreens(display, &count);
    if (screens == nullptr) return bounds;
    for (int i = 0; i < count; ++i)
        bounds.emplace_back(static_cast<float>(screens[i].x_org), static_cast<float>(screens[i].y_org),
                            static_cast<float>(screens[i].x_org + screens[i].width),
                            static_cast<float>(screens[i].y_org + screens[i].height));
    XFree(screens);
    return bounds;
}
} // namespace

std::vector<PRect> MonitorBounds(_XDisplay* display, unsigned long root)
{
    if (display == nullptr || root == 0) return {};
    std::vector<PRect> bounds = RandrMonitors(display, static_cast<Window>(root));
    // Xinerama joins the default screen's monitors only: another screen of the display is one of its own.
    if (bounds.empty() && root == DefaultRootWindow(display)) bounds = XineramaScreens(display);
    return bounds;
}

std::vector<monitor_area> ScreenMonitors(_XDisplay* display)
{
    if (display == nullptr) return {};
    const int screen = DefaultScreen(display);
    std::vector<PRect> bounds = MonitorBounds(display, RootWindow(display, screen));
    if (bounds.empty())
        bounds.emplace_back(0.0f, 0.0f, static_cast<float>(DisplayWidth(display, screen)),
                            static_cast<float>(DisplayHeight(display, screen)));
    return MonitorAreas(bounds, x11_frame::DesktopWorkArea(display));
}

PRect FrameWorkArea(_XDisplay* display, const PRect& frame)
{
    return MonitorWorkArea(frame, ScreenMonitors(display));
}
} // namespace x11_monitors
