#include "platform/kit/X11DragImage.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
// The largest side a window's pixels may have here: X sizes are 16-bit, and a picture beyond this is no
// drag picture but a mistake whose memory the server should not be asked for.
constexpr int32_t kMaxSide = 8192;

// Requests about a window the server refused (an allocation it could not make) only mean that the picture
// is not shown; Xlib's default handler would end the process. Set while this connection's requests run on
// the main thread.
bool gRefused = false;
int NoteXError(Display*, XErrorEvent*)
{
    gRefused = true;
    return 0;
}

// One 8-bit channel put into a visual's mask.
unsigned long IntoMask(uint32_t channel, unsigned long mask)
{
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const unsigned long value = bits >= 8 ? channel << (bits - 8) : channel >> (8 - bits);
    return (value << shift) & mask;
}

class X11DragImageWindow : public DragImageWindow
{
public:
    X11DragImageWindow(Display* display, Window window, Pixmap pixmap)
        : fDisplay(display), fWindow(window), fPixmap(pixmap)
    {
    }
    ~X11DragImageWindow() override
    {
        XErrorHandler previous = XSetErrorHandler(NoteXError);
        XDestroyWindow(fDisplay, fWindow);
        XFreePixmap(fDisplay, fPixmap);
        XSync(fDisplay, False);
        XSetErrorHandler(previous);
        XCloseDisplay(fDisplay);
    }
    X11DragImageWindow(const X11DragImageWindow&) = delete;
    X11DragImageWindow& operator=(const X11DragImageWindow&) = delete;

    void MoveTo(int32_t x, int32_t y) override
    {
        XMoveWindow(fDisplay, fWindow, x, y);
        // Above a window that another program raised meanwhile.
        XRaiseWindow(fDisplay, fWindow);
        XFlush(fDisplay);
    }

private:
    Display* fDisplay;
    Window fWindow;
    Pixmap fPixmap;
};

bool HasInputShapes(Display* display)
{
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    return XShapeQueryExtension(display, &eventBase, &errorBase) &&
           XShapeQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 1));
}

// Whether a compositing manager blends windows with their alpha on this screen.
bool Composited(Display* display, int screen)
{
    char name[32];
    std::snprintf(name, sizeof name, "_NET_WM_CM_S%d", screen);
    return XGetSelectionOwner(display, XInternAtom(display, name, False)) != 0;
}

// The picture as the visual's pixels: premultiplied with alpha on a visual that has it, the colours alone on
// one without.
std::vector<uint32_t> VisualPixels(const Visual* visual, int depth, const uint32_t* pixels, size_t count)
{
    const unsigned long colourBits = visual->red_mask | visual->green_mask | visual->blue_mask;
    const unsigned long alphaMask = depth == 32 ? ~colourBits & 0xFFFFFFFFul : 0;
    std::vector<uint32_t> out(count);
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t p = pixels[i];
        uint32_t a = p >> 24;
        uint32_t r = (p >> 16) & 0xFF;
        uint32_t g = (p >> 8) & 0xFF;
        uint32_t b = p & 0xFF;
        if (alphaMask != 0)
        {
            r = (r * a + 127) / 255;
            g = (g * a + 127) / 255;
            b = (b * a + 127) / 255;
        }
        else
        {
            a = 0;
        }
        out[i] = static_cast<uint32_t>(IntoMask(r, visual->red_mask) | IntoMask(g, visual->green_mask) |
                                       IntoMask(b, visual->blue_mask) | IntoMask(a, alphaMask));
    }
    return out;
}

// Cuts the window to the pixels that are at least half opaque; nothing is cut from an opaque picture.
void CutToOpaquePixels(Display* display, Window window, const uint32_t* pixels, int32_t width, int32_t height)
{
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    std::vector<char> bits(rowBytes * static_cast<size_t>(height), 0);
    bool cut = false;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            if ((pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] >> 24) <
                128)
            {
                cut = true;
                continue;
            }
            bits[static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) / 8] |=
                static_cast<char>(1 << (x % 8));
        }
    if (!cut) return;
    const Pixmap mask = XCreateBitmapFromData(display, window, bits.data(), static_cast<unsigned>(width),
                                              static_cast<unsigned>(height));
    if (mask == 0) return;
    XShapeCombineMask(display, window, ShapeBounding, 0, 0, mask, ShapeSet);
    XFreePixmap(display, mask);
}
} // namespace

namespace x11_drag_image
{
std::unique_ptr<DragImageWindow> Show(const char* displayName, const uint32_t* pixels, int32_t width,
                                      int32_t height, int32_t x, int32_t y)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return nullptr;
    Display* display = XOpenDisplay(displayName);
    if (display == nullptr) return nullptr;
    if (!HasInputShapes(display))
    {
        XCloseDisplay(display);
        return nullptr;
    }
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    Visual* visual = DefaultVisual(display, screen);
    int depth = DefaultDepth(display, screen);
    Colormap colormap = 0;
    XVisualInfo argb{};
    if (Composited(display, screen) && XMatchVisualInfo(display, screen, 32, TrueColor, &argb) != 0)
    {
        visual = argb.visual;
        depth = 32;
        colormap = XCreateColormap(display, root, visual, AllocNone);
    }
    if (visual->c_class != TrueColor || (depth != 24 && depth != 32))
    {
        XCloseDisplay(display);
        return nullptr;
    }

    gRefused = false;
    XErrorHandler previous = XSetErrorHandler(NoteXError);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint32_t> shown = VisualPixels(visual, depth, pixels, count);
    const Pixmap pixmap = XCreatePixmap(display, root, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), static_cast<unsigned>(depth));
    XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                                 reinterpret_cast<char*>(shown.data()), static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 32, width * 4);
    Window window = 0;
    if (image != nullptr && image->bits_per_pixel == 32)
    {
        // The pixels are in this machine's order; Xlib turns them into the server's.
        image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
        const GC gc = XCreateGC(display, pixmap, 0, nullptr);
        XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
        XFreeGC(display, gc);

        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixmap = pixmap;
        attributes.border_pixel = 0;
        attributes.colormap = colormap != 0 ? colormap : CopyFromParent;
        attributes.save_under = True;
        unsigned long mask = CWOverrideRedirect | CWBackPixmap | CWBorderPixel | CWSaveUnder;
        if (colormap != 0) mask |= CWColormap;
        window =
            XCreateWindow(display, root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                          depth, InputOutput, visual, mask, &attributes);
    }
    if (image != nullptr)
    {
        // The data is the vector's, not Xlib's to free.
        image->data = nullptr;
        XDestroyImage(image);
    }
    if (window != 0)
    {
        // No input at all: the pointer's events, and the windows found under it, are those below.
        XShapeCombineRectangles(display, window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, YXBanded);
        if (depth != 32) CutToOpaquePixels(display, window, pixels, width, height);
        const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
        const Atom dnd = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DND", False);
        XChangeProperty(display, window, type, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&dnd), 1);
        XStoreName(display, window, "Velquor Drag Image");
        XMapRaised(display, window);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    // The colormap stays the window's while it lives and goes with the connection.
    if (window == 0 || gRefused)
    {
        if (window != 0) XDestroyWindow(display, window);
        XFreePixmap(display, pixmap);
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<X11DragImageWindow>(display, window, pixmap);
}
} // namespace x11_drag_image
