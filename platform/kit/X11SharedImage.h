#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>

namespace sdl_x11
{
// A window's pixels shown straight from the memory segment the program draws into, which a local X server
// reads itself: the window then needs no second copy of its pixels in SDL's own image. For the X11 video
// driver only, on the main thread; a server without the shared memory extension, or a window whose visual is
// not 32-bit 8-8-8 true colour, refuses it and the window is shown through SDL as before.
class SharedImage
{
public:
    SharedImage();
    ~SharedImage();
    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;

    // Lets the server read the segment `shmId` (mapped here at `pixels`, rows of `width` pixels) for the
    // window; one attached before is let go first. False when the server cannot read it.
    bool Attach(SDL_Window* window, int shmId, uint32_t* pixels, int32_t width, int32_t height);
    bool IsAttachedTo(int shmId) const;
    // Copies the rectangles (inside the segment's size) to the window and waits until the server has read
    // them, so that the pixels may be drawn over at once.
    bool Put(const SDL_Rect* rects, int count);
    // The pixel the window shows at (x, y), as the server has it.
    bool ReadShownPixel(int32_t x, int32_t y, uint32_t* argb);
    // Lets the server forget the segment; the program's own mapping is the surface's to give back.
    void Detach();

private:
    struct state;
    std::unique_ptr<state> fState;
};

} // namespace sdl_x11
