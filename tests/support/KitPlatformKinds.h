/*
 * Gives typed GoogleTest suites one set of static calls over two platforms, so a test body written
 * against a kind runs unchanged on either. The kinds keep no state of their own: the platform a
 * kind makes is handed back to it in each later call. The headless kind passes a kit_event
 * straight to its platform. The SDL kind rebuilds it as an SDL_Event, which waits in SDL's
 * process-wide queue until PumpEvents is called.
 */
#pragma once

// The two platforms a window suite runs on: the headless one with its events injected, and the SDL one on
// SDL's dummy video driver with its events pushed through SDL_PushEvent, so that the SDL pump's translation
// is under test there too. Feed delivers an event at once; Post queues it as input that arrives while the
// main thread is busy (a local mouse loop's pump takes it).
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KitEvent.h"
#include "platform/kit/SdlKeys.h"
#include "platform/kit/SdlPlatform.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

struct HeadlessKind
{
    static void Post(HeadlessPlatform& platform, const kit_event& event) { platform.Post(event); }
    static void DeliverPosted(HeadlessPlatform& platform) { platform.DeliverPostedEvents(); }
    using platform_type = HeadlessPlatform;
    static std::unique_ptr<HeadlessPlatform> Make() { return std::make_unique<HeadlessPlatform>(); }
    static void Feed(HeadlessPlatform& platform, const kit_event& event) { platform.Inject(event); }
    // Takes SDL's key code and modifier bits so that both kinds share one signature; the SDL
    // helpers turn them into the program's own values here, since no SDL pump runs on this path.
    static void Key(HeadlessPlatform& platform, kit_window window, bool down, SDL_Keycode key, uint16_t mod)
    {
        kit_event event;
        event.type = down ? KitEventType::KeyDown : KitEventType::KeyUp;
        event.window = window;
        event.key = KeyCodeFromSdl(key);
        event.modifierKey = IsSdlModifierKey(key);
        event.modifiers = ModifiersFromSdl(mod);
        platform.Inject(event);
    }
    // Jobs go before frames, so the frames run after whatever those jobs changed.
    static void Pump(HeadlessPlatform& platform)
    {
        platform.RunMainThreadJobs();
        platform.RunFrames();
    }
};

struct SdlKind
{
    using platform_type = SdlPlatform;
    static std::unique_ptr<SdlPlatform> Make()
    {
        // Set before the platform is made, because SDL reads the variable when its video starts;
        // the final 1 replaces a value already in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        return std::make_unique<SdlPlatform>();
    }
    // SDL_PushEvent copies the event, so a caller may change and push the same one again. It
    // returns 1 only when the event was queued, so one dropped by a filter (0) fails the test as
    // an error does. The assertion leaves this function alone; the caller runs on.
    static void Push(SDL_Event& event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    // Events posted earlier are ahead of this one in SDL's queue.
    static void Feed(SdlPlatform& platform, const kit_event& in)
    {
        Post(platform, in);
        platform.PumpEvents(0);
    }
    static void DeliverPosted(SdlPlatform& platform) { platform.PumpEvents(0); }
    static void Post(SdlPlatform& platform, const kit_event& in)
    {
        const uint32_t id = platform.NativeWindowId(in.window);
        SDL_Event event;
        // Fields that a case below leaves unset reach the pump as zero.
        SDL_zero(event);
        // SDL's mouse positions are whole numbers, so a fraction is cut toward zero: 10.7 arrives
        // as 10.
        const auto x = static_cast<Sint32>(in.where.x);
        const auto y = static_cast<Sint32>(in.where.y);
        switch (in.type)
        {
        case KitEventType::MouseDown:
        case KitEventType::MouseUp:
            event.type = in.type == KitEventType::MouseDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            event.button.windowID = id;
            // 1 is left and 2 is middle; any other number, not just 3, becomes right.
            event.button.button = in.button == 1   ? SDL_BUTTON_LEFT
                                  : in.button == 2 ? SDL_BUTTON_MIDDLE
                                                   : SDL_BUTTON_RIGHT;
            event.button.clicks = static_cast<Uint8>(in.clicks);
            event.button.x = x;
            event.button.y = y;
            Push(event);
            break;
        case KitEventType::MouseMoved:
            event.type = SDL_MOUSEMOTION;
            event.motion.windowID = id;
            event.motion.x = x;
            event.motion.y = y;
            Push(event);
            break;
        case KitEventType::MouseWheel:
            event.type = SDL_MOUSEWHEEL;
            event.wheel.windowID = id;
            // Only the precise fields are filled, which keep a part step such as 0.25; the
            // whole-step x and y stay zero.
            event.wheel.preciseX = in.dx;
            event.wheel.preciseY = in.dy;
            event.wheel.mouseX = x;
            event.wheel.mouseY = y;
            Push(event);
            break;
        case KitEventType::TextInput:
            event.type = SDL_TEXTINPUT;
            event.text.windowID = id;
            // SDL's text field has a fixed size, so longer text is cut to fit with its terminator.
            SDL_strlcpy(event.text.text, in.text.String(), sizeof event.text.text);
            Push(event);
            break;
        case KitEventType::Resized:
        case KitEventType::CloseRequested:
            event.type = SDL_WINDOWEVENT;
            event.window.windowID = id;
            event.window.event =
                in.type == KitEventType::Resized ? SDL_WINDOWEVENT_SIZE_CHANGED : SDL_WINDOWEVENT_CLOSE;
            event.window.data1 = in.width;
            event.window.data2 = in.height;
            Push(event);
            break;
        // Follows SDL's order for a drop: begin, one event for each file, complete. Two files make
        // four events.
        case KitEventType::FilesDropped:
            event.type = SDL_DROPBEGIN;
            event.drop.windowID = id;
            Push(event);
            for (const PString& file : in.files)
            {
                event.type = SDL_DROPFILE;
                // The receiver of a drop event frees its file name with SDL_free, so each event
                // gets its own SDL allocation.
                event.drop.file = SDL_strdup(file.String());
                Push(event);
            }
            event.type = SDL_DROPCOMPLETE;
            // The last name now belongs to the event already queued; left here, two events would
            // carry the same pointer.
            event.drop.file = nullptr;
            Push(event);
            break;
        case KitEventType::FocusChanged:
            event.type = SDL_WINDOWEVENT;
            event.window.windowID = id;
            event.window.event = in.focused ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
            Push(event);
            break;
        case KitEventType::KeyDown:
        case KitEventType::KeyUp:
            // Only keys whose program code is SDL's own (ASCII, Escape, Return) have this form.
            event.type = in.type == KitEventType::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
            event.key.windowID = id;
            event.key.state = in.type == KitEventType::KeyDown ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.sym = static_cast<SDL_Keycode>(in.key);
            Push(event);
            break;
        default:
            FAIL() << "no SDL form for this event in the suite";
        }
    }
    // Builds the event itself instead of going through Post, so it can carry modifiers and any SDL
    // key code.
    static void Key(SdlPlatform& platform, kit_window window, bool down, SDL_Keycode key, uint16_t mod)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = platform.NativeWindowId(window);
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        event.key.keysym.mod = mod;
        Push(event);
        platform.PumpEvents(0);
    }
    static void Pump(SdlPlatform& platform) { platform.PumpEvents(0); }
};

struct KitKindNames
{
    // The index GoogleTest passes is ignored. Any type other than HeadlessKind is named Sdl, so a
    // third kind needs its own branch.
    template <typename T> static std::string GetName(int)
    {
        return std::is_same_v<T, HeadlessKind> ? "Headless" : "Sdl";
    }
};
