/*
 * Starts SDL video on the dummy driver, opens a hidden window and paints its surface, so the
 * software drawing path runs from start to shutdown.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

// The dummy video driver needs no display, so the SDL bridge is testable anywhere.
TEST(Sdl2Dependency, DummyDriverGivesAWindowSurface)
{
    // The hint must come before SDL_Init, which picks the driver.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    EXPECT_EQ(std::string(SDL_GetCurrentVideoDriver()), "dummy");

    SDL_Window* window =
        SDL_CreateWindow("deps", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64, 48, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    // The surface belongs to the window: it is not freed here and must not be used after
    // SDL_DestroyWindow.
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    EXPECT_EQ(surface->w, 64);
    EXPECT_EQ(surface->h, 48);
    EXPECT_EQ(surface->format->BytesPerPixel, 4);
    EXPECT_EQ(SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 10, 20, 30)), 0);
    EXPECT_EQ(SDL_UpdateWindowSurface(window), 0) << SDL_GetError();

    SDL_DestroyWindow(window);
    SDL_Quit();
}
