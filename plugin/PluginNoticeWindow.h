#pragma once

#include "platform/kit/Platform.h"

#include "pluginterfaces/gui/iplugview.h"

#include <cstdint>
#include <string>

class PDrawSurface;

// The window an inert plug-in object shows in the host's view instead of the editor: one line of text on the
// dialog grey, at the top left, shortened in the middle when the view is too narrow for it. It is drawn once;
// nothing in it reacts to input.
class PluginNoticeWindow
{
public:
    static constexpr uint32_t kBackground = 0xFFF0F0F0;
    static constexpr uint32_t kTextColour = 0xFF000000;

    // What the host's window shows once the editor has left it (a host that keeps its window after taking
    // the view away): the editor shows again in the host's next window.
    static constexpr const char* kClosingLabel = "Closing...";
    static constexpr uint32_t kClosingColour = 0xFFFF0000;

    // Paints the whole surface: the background and the text (black unless another colour is given).
    static void Draw(PDrawSurface& surface, const std::string& text, uint32_t textColour = kTextColour);

    // A window of the platform's at that size, painted and not yet shown.
    PluginNoticeWindow(Platform& platform, const std::string& text, int32_t width, int32_t height);
    ~PluginNoticeWindow();
    PluginNoticeWindow(const PluginNoticeWindow&) = delete;
    PluginNoticeWindow& operator=(const PluginNoticeWindow&) = delete;

    // Shows the window: inside the host's X11 parent when the platform is the embedding one and the host
    // gives a run loop, else in memory. The handle the host is given back: the child X window inside its
    // parent, else the platform's window. Host UI thread.
    void* Show(void* parent, Steinberg::Linux::IRunLoop* runLoop);
    kit_window Window() const { return fWindow; }

private:
    Platform& fPlatform;
    kit_window fWindow = 0;
};
