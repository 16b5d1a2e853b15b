#pragma once

// Files dropped on both twins: on the real window by another program's drag (the X drag-and-drop protocol),
// on the headless one as its platform reports another program's drop. Include after the program's headers:
// Xlib's macros follow it.
#include "tests/standalone/WindowTwins.h"

#include "platform/kit/Xdnd.h"

#include "tests/support/XdndPeer.h"

#include "tests/support/Xlib.h"

#include <chrono>
#include <string>
#include <thread>

namespace window_twins
{

class WindowTwinsWithDrops : public WindowTwins
{
protected:
    // The file let go at a point of the window; a failure when the real window did not take it.
    ::testing::AssertionResult DropFile(PPoint at, const std::string& path)
    {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr) return ::testing::AssertionFailure() << "no display";
        const Window window = static_cast<Window>(std::stoul(WindowId()));
        int rootX = 0;
        int rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &rootX, &rootY, &child);
        XCloseDisplay(display);
        xdnd_peer::Source source;
        if (!source.Start(window, rootX + static_cast<int>(at.x), rootY + static_cast<int>(at.y),
                          xdnd::FileUri(path) + "\r\n"))
            return ::testing::AssertionFailure() << "the drag did not start";
        for (int i = 0; i < 200 && source.Outcome() == xdnd_peer::Source::outcome::Running; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (source.Outcome() != xdnd_peer::Source::outcome::Taken)
            return ::testing::AssertionFailure()
                   << "the real window did not take the drop: " << static_cast<int>(source.Outcome());
        DropOnHeadless(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y), {PString(path.c_str())});
        return ::testing::AssertionSuccess();
    }
};

} // namespace window_twins
