#include "platform/kit/X11FrameExtents.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace x11_frame
{
namespace
{
// Up to count 32-bit values of the window's property of that type; empty when it is not set so.
std::vector<long> LongsOf(Display* display, Window window, const char* name, Atom type, long count)
{
    std::vector<long> values;
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, count, False, type, &actual,
                           &format, &items, &after, &data) == Success &&
        actual == type && format == 32 && data != nullptr)
    {
        const auto* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + items);
    }
    if (data != nullptr) XFree(data);
    return values;
}

bool ReadProperty(Display* display, Window window, window_frame_extents* out)
{
    const std::vector<long> values = LongsOf(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    if (values.size() != 4) return false;
    // A value past any screen is a broken manager's and counts as none.
    auto sane = [](long value) { return static_cast<int32_t>(value >= 0 && value < 4096 ? value : 0); };
    out->left = sane(values[0]);
    out->right = sane(values[1]);
    out->top = sane(values[2]);
    out->bottom = sane(values[3]);
    return true;
}
} // namespace

bool ReadFrameExtents(_XDisplay* display, unsigned long window, bool ask, window_frame_extents* out)
{
    if (display == nullptr || window == 0 || out == nullptr) return false;
    if (ReadProperty(display, window, out)) return true;
    if (!ask) return false;
    const Window root = DefaultRootWindow(display);
    const std::vector<long> supported = LongsOf(display, root, "_NET_SUPPORTED", XA_ATOM, 4096);
    const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    if (std::find(supported.begin(), supported.end(), static_cast<long>(request)) == supported.end())
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = request;
    event.xclient.format = 32;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // A manager answers at once; one that does not is not waited for long (the window still opens, and the
    // frame is read again once it is mapped).
    for (int attempt = 0; attempt < 25; ++attempt)
    {
        XSync(display, False);
        if (ReadProperty(display, window, out)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return false;
}

PRect DesktopWorkArea(_XDisplay* display)
{
    if (display == nullptr) return PRect();
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const PRect whole(0, 0, static_cast<float>(DisplayWidth(display, screen)),
                      static_cast<float>(DisplayHeight(display, screen)));
    // One work area per desktop (x, y, width, height each): the current desktop's counts.
    const std::vector<long> desktop = LongsOf(display, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, 1);
    const long index = desktop.empty() ? 0 : std::max(0L, desktop.front());
    const std::vector<long> areas = LongsOf(display, root, "_NET_WORKAREA", XA_CARDINAL, 4 * (index + 1));
    if (areas.size() < static_cast<size_t>(4 * (index + 1))) return whole;
    const long* at = areas.data() + 4 * index;
    const PRect area(std::max(whole.left, static_cast<float>(at[0])),
                     std::max(whole.top, static_cast<float>(at[1])),
                     std::min(whole.right, static_cast<float>(at[0] + at[2])),
                     std::min(whole.bottom, static_cast<float>(at[1] + at[3])));
    return area.Width() > 0 && area.Height() > 0 ? area : whole;
}
} // namespace x11_frame
