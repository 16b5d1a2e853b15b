/*
 * Shows a short text in a plain window, either embedded in a parent the host supplies or standing
 * on its own. The constructor creates the window, draws the text into its surface and presents it
 * while it is still unshown; Show then places it and makes it visible. A window id of 0 means
 * creation failed, and both Show and the destructor check for it.
 */
#include "plugin/PluginNoticeWindow.h"

#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "platform/vst/X11EmbedPlatform.h"

#include <algorithm>

namespace
{
constexpr int32_t kTextLeft = 2;
constexpr int32_t kTextTop = 2;
constexpr const char* kEllipsis = "...";

int32_t NoticeTextWidth(PFontManager* fonts, PFont* font, const std::string& text)
{
    int32_t width = 0;
    int32_t height = 0;
    fonts->MeasureText(text.c_str(), static_cast<int32_t>(text.size()), font, &width, &height);
    return width;
}

// The text, or its two ends around an ellipsis when the whole text is wider than the room.
std::string FitNoticeText(PFontManager* fonts, PFont* font, const std::string& text, int32_t room)
{
    if (NoticeTextWidth(fonts, font, text) <= room) return text;
    std::string head = text.substr(0, text.size() / 2);
    std::string tail = text.substr(text.size() / 2);
    while (!head.empty() || !tail.empty())
    {
        // The longer side loses a character first, so both ends shrink evenly: "abcdefgh" is tried
        // as "abc...efgh", then "abc...fgh", until one fits.
        if (head.size() >= tail.size())
            head.pop_back();
        else
            tail.erase(tail.begin());
        const std::string shortened = head + kEllipsis + tail;
        if (NoticeTextWidth(fonts, font, shortened) <= room) return shortened;
    }
    // The bare ellipsis is returned even when it is wider than the room, so the result is never
    // empty in that case.
    return kEllipsis;
}
} // namespace

void PluginNoticeWindow::Draw(PDrawSurface& surface, const std::string& text, uint32_t textColour)
{
    surface.FillRect(surface.Bounds(), pixel_mode::Copy, kBackground);
    PFontManager* fonts = PFontManager::Get();
    fonts->LoadEmbeddedFonts();
    // The lock is held from fetching the font through measuring and drawing to its release.
    PAutoLock lock(fonts->Lock());
    PFont* font = fonts->GetSystemFont();
    // The background is already filled, so without a font the notice is a blank panel.
    if (font == nullptr) return;
    // The margin is taken off both sides: a surface 300 wide leaves 296 for text.
    const std::string shown = FitNoticeText(fonts, font, text, surface.Width() - 2 * kTextLeft);
    int32_t width = 0;
    int32_t height = 0;
    fonts->MeasureText(shown.c_str(), static_cast<int32_t>(shown.size()), font, &width, &height);
    fonts->DrawText(shown.c_str(), static_cast<int32_t>(shown.size()), font, width, height, textColour,
                    &surface, kTextLeft, kTextTop);
    font->Release();
}

PluginNoticeWindow::PluginNoticeWindow(Platform& platform, const std::string& text, int32_t width,
                                       int32_t height)
    : fPlatform(platform)
{
    kit_window_spec spec;
    spec.title = PString("Velquor");
    // A zero or negative size is raised to 1, and the surface and the presented area use the same
    // raised values.
    spec.width = std::max(1, width);
    spec.height = std::max(1, height);
    fWindow = fPlatform.CreateWindow(spec);
    if (fWindow == 0) return;
    fPlatform.ResizeWindowSurface(fWindow, spec.width, spec.height);
    if (PDrawSurface* surface = fPlatform.GetWindowSurface(fWindow))
    {
        Draw(*surface, text);
        const PRect whole(0, 0, static_cast<float>(spec.width), static_cast<float>(spec.height));
        fPlatform.PresentRects(fWindow, &whole, 1);
    }
}

PluginNoticeWindow::~PluginNoticeWindow()
{
    if (fWindow != 0) fPlatform.DestroyWindow(fWindow);
}

void* PluginNoticeWindow::Show(void* parent, Steinberg::Linux::IRunLoop* runLoop)
{
    if (fWindow == 0) return nullptr;
    // Shown only once it has its place: shown before, it would show on its own first.
    if (auto* x11 = dynamic_cast<X11EmbedPlatform*>(&fPlatform); x11 != nullptr && parent != nullptr)
    {
        const auto parentId = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(parent));
        // If embedding fails, control falls through and the window is shown on its own.
        if (x11->Embed(fWindow, parentId, runLoop))
        {
            fPlatform.ShowWindow(fWindow, true);
            // The caller gets the id of the embedded child window here, but the notice window's
            // own id when it stands alone.
            return reinterpret_cast<void*>(static_cast<uintptr_t>(x11->ChildWindow(fWindow)));
        }
    }
    fPlatform.ShowWindow(fWindow, true);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(fWindow));
}
