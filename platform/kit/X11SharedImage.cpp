#include "platform/kit/X11SharedImage.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <atomic>

namespace sdl_x11
{
namespace
{
// Set by the handler below while an attach is being tried: a refused attach is an X error, not a reply.
std::atomic<bool> gAttachRefused{false};

int NoteRefusal(Display*, XErrorEvent*)
{
    gAttachRefused.store(true, std::memory_order_relaxed);
    return 0;
}

} // namespace

struct SharedImage::state
{
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    int shmId = -1;
};

SharedImage::SharedImage() : fState(std::make_unique<state>()) {}

SharedImage::~SharedImage()
{
    Detach();
}

bool SharedImage::Attach(SDL_Window* window, int shmId, uint32_t* pixels, int32_t width, int32_t height)
{
    Detach();
    if (window == nullptr || shmId < 0 || pixels == nullptr || width <= 0 || height <= 0) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
        info.info.x11.display == nullptr)
        return false;
    Display* display = info.info.x11.display;
    const Window id = info.info.x11.window;
    if (XShmQueryExtension(display) != True) return false;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, id, &attributes) == 0 || attributes.visual == nullptr) return false;
    // The surface's pixels are 0xAARRGGBB words: the server must read them as they are.
    const Visual* visual = attributes.visual;
    if (attributes.depth != 24 || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
        visual->blue_mask != 0xFF)
        return false;
    state& s = *fState;
    s.segment.shmid = shmId;
    s.segment.shmaddr = reinterpret_cast<char*>(pixels);
    s.segment.readOnly = True;
    s.image = XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap,
                              s.segment.shmaddr, &s.segment, static_cast<unsigned>(width),
                              static_cast<unsigned>(height));
    if (s.image == nullptr) return false;
    if (s.image->bits_per_pixel != 32 || s.image->bytes_per_line != width * 4 ||
        s.image->byte_order != (SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst))
    {
        XDestroyImage(s.image);
        s.image = nullptr;
        return false;
    }
    // A remote server cannot reach the segment: it says so with an error, which is waited for here.
    XSync(display, False);
    gAttachRefused.store(false, std::memory_order_relaxed);
    XErrorHandler previous = XSetErrorHandler(NoteRefusal);
    const Status attached = XShmAttach(display, &s.segment);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (attached == 0 || gAttachRefused.load(std::memory_order_relaxed))
    {
        // The image does not own the pixels: they are the surface's.
        s.image->data = nullptr;
        XDestroyImage(s.image);
        s.image = nullptr;
        return false;
    }
    s.gc = XCreateGC(display, id, 0, nullptr);
    s.display = display;
    s.window = id;
    s.shmId = shmId;
    return true;
}

bool SharedImage::IsAttachedTo(int shmId) const
{
    return fState->display != nullptr && fState->shmId == shmId;
}

bool SharedImage::Put(const SDL_Rect* rects, int count)
{
    state& s = *fState;
    if (s.display == nullptr) return false;
    for (int i = 0; i < count; ++i)
    {
        const SDL_Rect& r = rects[i];
        if (r.w <= 0 || r.h <= 0) continue;
        XShmPutImage(s.display, s.window, s.gc, s.image, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                     static_cast<unsigned>(r.h), False);
    }
    // The drawing goes on in the same pixels as soon as this returns.
    XSync(s.display, False);
    return true;
}

bool SharedImage::ReadShownPixel(int32_t x, int32_t y, uint32_t* argb)
{
    state& s = *fState;
    if (s.display == nullptr || x < 0 || y < 0) return false;
    XImage* shown = XGetImage(s.display, s.window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (shown == nullptr) return false;
    const unsigned long pixel = XGetPixel(shown, 0, 0);
    XDestroyImage(shown);
    if (argb != nullptr) *argb = 0xFF000000u | static_cast<uint32_t>(pixel & 0xFFFFFFu);
    return true;
}

void SharedImage::Detach()
{
    state& s = *fState;
    if (s.display == nullptr) return;
    XShmDetach(s.display, &s.segment);
    XSync(s.display, False);
    if (s.gc != nullptr) XFreeGC(s.display, s.gc);
    s.image->data = nullptr;
    XDestroyImage(s.image);
    *fState = state{};
}

} // namespace sdl_x11
