// One suite, run on both platforms: the headless one with its events injected, and the SDL one on SDL's
// dummy video driver with its events pushed through SDL_PushEvent, so that the SDL pump's translation is
// what is under test there.
#include "framework/PDrawSurface.h"
#include "framework/PMessage.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/PlatformWindowEvents.h"
#include "platform/kit/SdlKeys.h"
#include "platform/kit/SdlPlatform.h"
#include "platform/kit/WindowSurface.h"
#include "tests/support/ForkCounter.h"
#include "tests/support/KitPlatformKinds.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Writes down what a window was told.
struct Recorder : PlatformWindowEvents
{
    struct mouse
    {
        bool down;
        PPoint where;
        uint32_t button;
        int32_t clicks;
        uint32_t modifiers;
    };
    struct key
    {
        bool down;
        int32_t code;
        uint32_t modifiers;
        bool modifierKey;
    };
    std::vector<mouse> mice;
    std::vector<key> keys;
    std::vector<PPoint> moves;
    std::vector<PPoint> wheelAt;
    std::vector<std::pair<float, float>> wheels;
    std::vector<std::string> texts;
    std::vector<std::pair<int32_t, int32_t>> resizes;
    std::vector<PMessage> drops;
    int closes = 0;
    int frames = 0;

    void OnMouseDown(PPoint where, uint32_t button, int32_t clicks, uint32_t modifiers) override
    {
        mice.push_back({true, where, button, clicks, modifiers});
    }
    void OnMouseUp(PPoint where, uint32_t button) override { mice.push_back({false, where, button, -1, 0}); }
    void OnMouseMoved(PPoint where) override { moves.push_back(where); }
    void OnMouseWheel(PPoint where, float dx, float dy, uint32_t) override
    {
        wheelAt.push_back(where);
        wheels.emplace_back(dx, dy);
    }
    void OnKeyDown(int32_t code, uint32_t modifiers, bool modifierKey) override
    {
        keys.push_back({true, code, modifiers, modifierKey});
    }
    void OnKeyUp(int32_t code, uint32_t modifiers, bool modifierKey) override
    {
        keys.push_back({false, code, modifiers, modifierKey});
    }
    void OnTextInput(const char* text) override { texts.emplace_back(text); }
    void OnResized(int32_t width, int32_t height) override { resizes.emplace_back(width, height); }
    void OnCloseRequested() override { ++closes; }
    void OnFilesDropped(const PMessage& drop) override { drops.push_back(drop); }
    void OnFrame() override { ++frames; }
};

template <typename Kind> struct PlatformSuite : ::testing::Test
{
    std::unique_ptr<typename Kind::platform_type> platform;
    kit_window window = 0;
    Recorder heard;

    void SetUp() override
    {
        platform = Kind::Make();
        if constexpr (std::is_same_v<Kind, SdlKind>)
            if (!platform->IsAvailable()) GTEST_SKIP() << "SDL's dummy video driver did not start";
        kit_window_spec spec;
        spec.title = "Suite";
        spec.width = 120;
        spec.height = 80;
        window = platform->CreateWindow(spec);
        ASSERT_NE(window, 0u);
        platform->SetWindowEvents(window, &heard);
    }

    kit_event Event(KitEventType type, float x = 0, float y = 0)
    {
        kit_event event;
        event.type = type;
        event.window = window;
        event.where = PPoint(x, y);
        return event;
    }
    void Mouse(bool down, float x, float y, uint32_t button, int32_t clicks = 1)
    {
        kit_event event = Event(down ? KitEventType::MouseDown : KitEventType::MouseUp, x, y);
        event.button = button;
        event.clicks = clicks;
        Kind::Feed(*platform, event);
    }
    void Drop(std::vector<std::string> files)
    {
        kit_event event = Event(KitEventType::FilesDropped);
        for (const std::string& file : files)
        {
            PString path;
            path.SetTo(file.data(), static_cast<int>(file.size()));
            event.files.push_back(path);
        }
        Kind::Feed(*platform, event);
    }
};

using Kinds = ::testing::Types<HeadlessKind, SdlKind>;
struct KindNames
{
    template <typename T> static std::string GetName(int)
    {
        return std::is_same_v<T, HeadlessKind> ? "Headless" : "Sdl";
    }
};
TYPED_TEST_SUITE(PlatformSuite, Kinds, KindNames);

TYPED_TEST(PlatformSuite, WindowsKeepTitleSizeAndLimits)
{
    auto& platform = *this->platform;
    EXPECT_STREQ(platform.GetWindowTitle(this->window).String(), "Suite");
    platform.SetWindowTitle(this->window, "Renamed");
    EXPECT_STREQ(platform.GetWindowTitle(this->window).String(), "Renamed");
    EXPECT_FALSE(platform.IsWindowShown(this->window));
    platform.ShowWindow(this->window, true);
    EXPECT_TRUE(platform.IsWindowShown(this->window));

    platform.SetWindowSizeLimits(this->window, 50, 300, 40, 200);
    platform.SetWindowSize(this->window, 500, 10);
    PRect frame;
    ASSERT_TRUE(platform.GetWindowFrame(this->window, &frame));
    EXPECT_EQ(frame.Width(), 300);
    EXPECT_EQ(frame.Height(), 40);
    // The surface covers the window at once, before any frame.
    PDrawSurface* surface = platform.GetWindowSurface(this->window);
    ASSERT_NE(surface, nullptr);
    EXPECT_GE(surface->Width(), 300);
    EXPECT_GE(surface->Height(), 40);

    platform.DestroyWindow(this->window);
    EXPECT_FALSE(platform.HasWindow(this->window));
    EXPECT_EQ(platform.GetWindowSurface(this->window), nullptr);
    PPoint where(5, 5);
    uint32_t buttons = 9;
    EXPECT_FALSE(platform.GetMouseState(this->window, &where, &buttons));
    EXPECT_EQ(where, PPoint(0, 0));
    EXPECT_EQ(buttons, 0u);
}

TYPED_TEST(PlatformSuite, PresentShowsOnlyTheGivenRectangles)
{
    auto& platform = *this->platform;
    platform.ShowWindow(this->window, true);
    TypeParam::Pump(platform);
    PDrawSurface* surface = platform.GetWindowSurface(this->window);
    surface->FillRect(PRect(0, 0, 120, 80), pixel_mode::Copy, 0xFF2040A0);
    const PRect rects[] = {PRect(0, 0, 10, 10), PRect(100, 60, 200, 200)}; // the second one reaches outside
    platform.PresentRects(this->window, rects, 2);
    TypeParam::Pump(platform);

    uint32_t pixel = 0;
    ASSERT_TRUE(platform.ReadPresentedPixel(this->window, 5, 5, &pixel));
    EXPECT_EQ(pixel & 0xFFFFFF, 0x2040A0u);
    ASSERT_TRUE(platform.ReadPresentedPixel(this->window, 119, 79, &pixel));
    EXPECT_EQ(pixel & 0xFFFFFF, 0x2040A0u);
    ASSERT_TRUE(platform.ReadPresentedPixel(this->window, 50, 30, &pixel));
    EXPECT_EQ(pixel & 0xFFFFFF, 0u) << "a pixel outside every presented rectangle";
    EXPECT_FALSE(platform.ReadPresentedPixel(this->window, 120, 0, nullptr));
}

TYPED_TEST(PlatformSuite, ResizeSurfaceGrowsOnlyAndRefusesHugeSizes)
{
    auto& platform = *this->platform;
    auto size = [&]
    {
        PDrawSurface* surface = platform.GetWindowSurface(this->window);
        return std::make_pair(surface->Width(), surface->Height());
    };
    ASSERT_TRUE(platform.ResizeWindowSurface(this->window, 1024, 768));
    EXPECT_EQ(size(), std::make_pair(1024, 768));
    platform.GetWindowSurface(this->window)->FillRect(PRect(0, 0, 4, 4), pixel_mode::Copy, 0xFF00FF00);
    ASSERT_TRUE(platform.ResizeWindowSurface(this->window, 800, 600));
    EXPECT_EQ(size(), std::make_pair(1024, 768)) << "a smaller request keeps the buffer";
    ASSERT_TRUE(platform.ResizeWindowSurface(this->window, 1200, 600));
    EXPECT_EQ(size(), std::make_pair(1200, 600)) << "growing one side takes the requested size on both";
    EXPECT_EQ(platform.GetWindowSurface(this->window)->PixelAt(2, 2), 0xFF00FF00u);

    struct refused
    {
        int32_t width;
        int32_t height;
    };
    // 65536 x 65536 x 4 is 2^34 bytes: in 32 bits it would wrap to 0 and leave a tiny buffer behind.
    for (const refused& r : {refused{65536, 65536}, refused{100000, 100000}, refused{INT32_MAX, INT32_MAX},
                             refused{PDrawSurface::kMaxDimension + 1, 1}})
    {
        ASSERT_TRUE(platform.ResizeWindowSurface(this->window, 64, 64));
        EXPECT_FALSE(platform.ResizeWindowSurface(this->window, r.width, r.height))
            << r.width << "x" << r.height;
        EXPECT_EQ(size(), std::make_pair(0, 0)) << "a refused size leaves nothing to paint into";
        // Having given up its buffer, the window allocates afresh for a small size.
        ASSERT_TRUE(platform.ResizeWindowSurface(this->window, 10, 10));
        EXPECT_EQ(size(), std::make_pair(10, 10));
    }
    EXPECT_STREQ(WindowSurface::FailureText(1024, 1024).String(),
                 "Window surface allocation failed for size 1024*1024 (4.00 MB)");
    EXPECT_STREQ(WindowSurface::FailureText(100000, 100000).String(),
                 "Window surface allocation failed for size 100000*100000 (38146.97 MB)");
}

// Each growth keeps every pixel where it fits in the new size and clears the others, whether the buffer grows
// within its room (wider, or narrower and taller, or shorter and wider) or into a new one.
TEST(WindowSurface, GrowingKeepsThePixelsWhereTheyFitAndClearsTheRest)
{
    WindowSurface surface;
    const int32_t sizes[][2] = {{30, 20}, {40, 25}, {45, 20}, {30, 40}, {50, 24}, {200, 150}, {201, 10}};
    std::vector<uint32_t> before;
    int32_t beforeWidth = 0;
    int32_t beforeHeight = 0;
    uint32_t mark = 0;
    for (const auto& size : sizes)
    {
        ASSERT_TRUE(surface.Reserve(size[0], size[1]));
        ASSERT_EQ(surface.AllocatedWidth(), size[0]);
        ASSERT_EQ(surface.AllocatedHeight(), size[1]);
        const uint32_t* pixels = surface.Pixels();
        ASSERT_NE(pixels, nullptr);
        int32_t wrong = 0;
        for (int32_t y = 0; y < size[1]; ++y)
            for (int32_t x = 0; x < size[0]; ++x)
            {
                const bool kept = x < beforeWidth && y < beforeHeight;
                const uint32_t expected = kept ? before[static_cast<size_t>(y * beforeWidth + x)] : 0;
                wrong += pixels[static_cast<size_t>(y) * size[0] + x] != expected;
            }
        EXPECT_EQ(wrong, 0) << size[0] << " x " << size[1];
        // Every pixel different, and different from the last size's.
        uint32_t* mutablePixels = surface.MutablePixels();
        before.assign(static_cast<size_t>(size[0]) * size[1], 0);
        for (uint32_t& pixel : before)
            pixel = 0xFF000000u | ++mark;
        std::copy(before.begin(), before.end(), mutablePixels);
        beforeWidth = size[0];
        beforeHeight = size[1];
    }
}

TYPED_TEST(PlatformSuite, MouseEventsReachTheWindowAndTheSnapshot)
{
    auto& platform = *this->platform;
    this->Mouse(true, 10, 12, 1, 1);
    this->Mouse(true, 11, 13, 4, 2);
    this->Mouse(true, 11, 13, 2, 1);

    PPoint where;
    uint32_t buttons = 0;
    ASSERT_TRUE(platform.GetMouseState(this->window, &where, &buttons));
    EXPECT_EQ(where, PPoint(11, 13));
    EXPECT_EQ(buttons, 1u | 2u | 4u) << "left is primary (1), right secondary (2), middle 4";

    this->Mouse(false, 20, 21, 1);
    // Other threads read what the main thread published.
    std::thread(
        [&]
        {
            PPoint seen;
            uint32_t pressed = 0;
            EXPECT_TRUE(platform.GetMouseState(this->window, &seen, &pressed));
            EXPECT_EQ(seen, PPoint(20, 21));
            EXPECT_EQ(pressed, 2u | 4u);
        })
        .join();

    kit_event move = this->Event(KitEventType::MouseMoved, 30, 31);
    TypeParam::Feed(platform, move);
    ASSERT_TRUE(platform.GetMouseState(this->window, &where, &buttons));
    EXPECT_EQ(where, PPoint(30, 31));

    const auto& mice = this->heard.mice;
    ASSERT_EQ(mice.size(), 4u);
    EXPECT_EQ(mice[0].button, 1u);
    EXPECT_EQ(mice[0].clicks, 1);
    EXPECT_EQ(mice[1].button, 4u);
    EXPECT_EQ(mice[1].clicks, 2);
    EXPECT_EQ(mice[2].button, 2u);
    EXPECT_FALSE(mice[3].down);
    EXPECT_EQ(mice[3].where, PPoint(20, 21));
    ASSERT_EQ(this->heard.moves.size(), 1u);

    kit_event wheel = this->Event(KitEventType::MouseWheel, 40, 41);
    wheel.dx = 0.5f;
    wheel.dy = -1.25f;
    TypeParam::Feed(platform, wheel);
    ASSERT_EQ(this->heard.wheels.size(), 1u);
    EXPECT_FLOAT_EQ(this->heard.wheels[0].first, 0.5f);
    EXPECT_FLOAT_EQ(this->heard.wheels[0].second, -1.25f);
    EXPECT_EQ(this->heard.wheelAt[0], PPoint(40, 41));
}

TYPED_TEST(PlatformSuite, KeysCarryCodesAndModifiers)
{
    auto& platform = *this->platform;
    struct row
    {
        SDL_Keycode key;
        uint16_t mod;
        int32_t code;
        uint32_t messageModifiers;
        uint32_t mask; // GetModifiers afterwards
        bool modifierKey;
    };
    const row rows[] = {
        {SDLK_LSHIFT, KMOD_LSHIFT, SDLK_LSHIFT, 1, 0x81, true},
        {SDLK_a, KMOD_LSHIFT, 'A', 1, 0x81, false},
        {SDLK_a, KMOD_LSHIFT | KMOD_RSHIFT, 'A', 1, 0x181, false},
        {SDLK_F5, KMOD_RCTRL, key_code::kF1 + 4, 2, 0x402, false},
        {SDLK_KP_ENTER, KMOD_NONE, key_code::kReturn, 0, 0, false},
        {SDLK_LEFT, KMOD_LALT | KMOD_CAPS, key_code::kLeft, 4, 0x814, false},
        {SDLK_RCTRL, KMOD_RCTRL | KMOD_NUM, SDLK_RCTRL, 2, 0x442, true},
    };
    for (const row& r : rows)
    {
        this->heard.keys.clear();
        TypeParam::Key(platform, this->window, true, r.key, r.mod);
        ASSERT_EQ(this->heard.keys.size(), 1u) << r.key;
        EXPECT_EQ(this->heard.keys[0].code, r.code) << r.key;
        EXPECT_EQ(this->heard.keys[0].modifiers, r.messageModifiers) << r.key;
        EXPECT_EQ(this->heard.keys[0].modifierKey, r.modifierKey) << r.key;
        EXPECT_EQ(platform.GetModifiers(), r.mask) << r.key;
    }
    // A mouse press after Control went down carries it.
    TypeParam::Key(platform, this->window, true, SDLK_LCTRL, KMOD_LCTRL);
    this->Mouse(true, 1, 1, 1);
    ASSERT_FALSE(this->heard.mice.empty());
    EXPECT_EQ(this->heard.mice.back().modifiers, 2u);
    TypeParam::Key(platform, this->window, false, SDLK_LCTRL, KMOD_NONE);
    EXPECT_EQ(platform.GetModifiers(), 0u);
    EXPECT_FALSE(this->heard.keys.back().down);
}

TYPED_TEST(PlatformSuite, TwoDroppedFilesMakeOneDropWithTwoFileFields)
{
    this->Mouse(true, 33, 44, 1);
    this->Mouse(false, 33, 44, 1);
    this->Drop({"/home/user/one.mid", "/home/user/two words ü.vqCOMP"});
    ASSERT_EQ(this->heard.drops.size(), 1u);
    const PMessage& drop = this->heard.drops[0];
    EXPECT_EQ(drop.what, kit_message::kDrop);
    const char* file = nullptr;
    ASSERT_EQ(drop.FindString("file", &file, 0), 0);
    EXPECT_STREQ(file, "/home/user/one.mid");
    ASSERT_EQ(drop.FindString("file", &file, 1), 0);
    EXPECT_STREQ(file, "/home/user/two words ü.vqCOMP");
    EXPECT_NE(drop.FindString("file", &file, 2), 0);
    PPoint at;
    ASSERT_EQ(drop.FindPoint("drop_point", &at), 0);
    EXPECT_EQ(at, PPoint(33, 44));
}

TYPED_TEST(PlatformSuite, DroppedPathsAreCheckedAsUntrustedData)
{
    // Only the sound paths survive; a drop of nothing but bad paths delivers nothing.
    const std::string overlong(kMaxDroppedPathBytes + 1, 'a');
    const std::string longest = "/" + std::string(kMaxDroppedPathBytes - 1, 'b');
    this->Drop({"/ok/first", "/bad/line\nbreak", "/bad/\xC3(utf8", "/bad/overlong/\xC0\xAF", overlong,
                longest, "/ok/$(reboot);`x`|y"});
    ASSERT_EQ(this->heard.drops.size(), 1u);
    const PMessage& drop = this->heard.drops[0];
    const char* file = nullptr;
    ASSERT_EQ(drop.FindString("file", &file, 0), 0);
    EXPECT_STREQ(file, "/ok/first");
    ASSERT_EQ(drop.FindString("file", &file, 1), 0);
    EXPECT_EQ(std::string(file), longest);
    ASSERT_EQ(drop.FindString("file", &file, 2), 0);
    EXPECT_STREQ(file, "/ok/$(reboot);`x`|y") << "shell characters are only characters";
    EXPECT_NE(drop.FindString("file", &file, 3), 0);

    this->Drop({"\x1b[31m", overlong});
    EXPECT_EQ(this->heard.drops.size(), 1u);
}

TYPED_TEST(PlatformSuite, UserResizeAndCloseRequestReachTheWindow)
{
    auto& platform = *this->platform;
    kit_event resize = this->Event(KitEventType::Resized);
    resize.width = 640;
    resize.height = 400;
    TypeParam::Feed(platform, resize);
    ASSERT_EQ(this->heard.resizes.size(), 1u);
    EXPECT_EQ(this->heard.resizes[0], std::make_pair(640, 400));
    PRect frame;
    ASSERT_TRUE(platform.GetWindowFrame(this->window, &frame));
    EXPECT_EQ(frame.Width(), 640);
    EXPECT_GE(platform.GetWindowSurface(this->window)->Width(), 640)
        << "the surface covers the new size first";
    // The same size again is no news.
    TypeParam::Feed(platform, resize);
    EXPECT_EQ(this->heard.resizes.size(), 1u);

    TypeParam::Feed(platform, this->Event(KitEventType::CloseRequested));
    EXPECT_EQ(this->heard.closes, 1);
    EXPECT_TRUE(platform.HasWindow(this->window)) << "only the window's owner closes it";
}

TYPED_TEST(PlatformSuite, TextInputClipboardAndFrames)
{
    auto& platform = *this->platform;
    platform.StartTextInput(this->window);
    kit_event text = this->Event(KitEventType::TextInput);
    text.text = "é€";
    TypeParam::Feed(platform, text);
    ASSERT_EQ(this->heard.texts.size(), 1u);
    EXPECT_EQ(this->heard.texts[0], "é€");
    platform.StopTextInput(this->window);

    platform.SetClipboardText("chord C-F-G");
    TypeParam::Pump(platform);
    EXPECT_STREQ(platform.GetClipboardText().String(), "chord C-F-G");

    platform.RequestFrame(this->window, PRect(0, 0, 5, 5));
    platform.RequestFrame(this->window, PRect(5, 5, 9, 9));
    TypeParam::Pump(platform);
    EXPECT_EQ(this->heard.frames, 1) << "requests before a frame share it";
    TypeParam::Pump(platform);
    EXPECT_EQ(this->heard.frames, 1);

    // Work handed over by another thread runs at the main thread's next turn, not on the worker.
    int ran = 0;
    std::thread([&] { platform.RunOnMainThread([&] { ++ran; }); }).join();
    EXPECT_EQ(ran, 0);
    TypeParam::Pump(platform);
    EXPECT_EQ(ran, 1);
}

// Counts its frames and runs what it is given at each.
struct FrameReceiver : PlatformWindowEvents
{
    int frames = 0;
    std::function<void()> onFrame;
    void OnFrame() override
    {
        ++frames;
        if (onFrame) onFrame();
    }
};

// A window closed while its input or its frame is on the way hears nothing more: neither the press a nested
// loop's filter closed it on, nor a frame it asked for before another window's frame closed it.
TYPED_TEST(PlatformSuite, AWindowClosedOnTheWayHearsNothingMore)
{
    auto& platform = *this->platform;
    TypeParam::Pump(platform);
    kit_event press = this->Event(KitEventType::MouseDown, 10, 12);
    press.button = 1;
    press.clicks = 1;
    TypeParam::Post(platform, press);
    bool filtered = false;
    platform.RunNestedLoop(
        [&](const kit_event& event)
        {
            if (event.type != KitEventType::MouseDown) return false;
            filtered = true;
            platform.DestroyWindow(event.window);
            // Not the filter's own: the press would go on to the window.
            return false;
        },
        [&] { return filtered; });
    EXPECT_TRUE(filtered);
    EXPECT_TRUE(this->heard.mice.empty());

    // Each window's frame closes the other, whichever runs first: one frame runs in all.
    kit_window_spec spec;
    spec.width = 40;
    spec.height = 30;
    FrameReceiver first;
    FrameReceiver second;
    const kit_window a = platform.CreateWindow(spec);
    const kit_window b = platform.CreateWindow(spec);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    platform.SetWindowEvents(a, &first);
    platform.SetWindowEvents(b, &second);
    first.onFrame = [&] { platform.DestroyWindow(b); };
    second.onFrame = [&] { platform.DestroyWindow(a); };
    platform.RequestFrame(a, PRect(0, 0, 5, 5));
    platform.RequestFrame(b, PRect(0, 0, 5, 5));
    TypeParam::Pump(platform);
    EXPECT_EQ(first.frames + second.frames, 1);
    platform.DestroyWindow(a);
    platform.DestroyWindow(b);
}

TYPED_TEST(PlatformSuite, CursorsAreCheckedAndKept)
{
    auto& platform = *this->platform;
    const uint32_t pixels[4] = {0, 0xFF000000, 0xFFFFFFFF, 0x01000000};
    EXPECT_EQ(platform.CreateCursor(nullptr, 2, 2, 0, 0), 0u);
    EXPECT_EQ(platform.CreateCursor(pixels, 0, 2, 0, 0), 0u);
    std::vector<uint32_t> big(257 * 2, 0xFF000000);
    EXPECT_EQ(platform.CreateCursor(big.data(), 257, 2, 0, 0), 0u);
    const kit_cursor cursor = platform.CreateCursor(pixels, 2, 2, 1, 0);
    EXPECT_NE(cursor, 0u);
    EXPECT_EQ(platform.GetSystemCursor(SystemCursor::Wait), platform.GetSystemCursor(SystemCursor::Wait));
    EXPECT_NE(platform.GetSystemCursor(SystemCursor::Wait), platform.GetSystemCursor(SystemCursor::SizeWE));
    platform.SetCursor(this->window, cursor);
    platform.SetCursor(this->window, platform.GetSystemCursor(SystemCursor::SizeNS));
    TypeParam::Pump(platform);
}

TEST(SdlPlatform, WakeEventCarriesTheCodeAndNoPointer)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SdlPlatform platform;
    if (!platform.IsAvailable()) GTEST_SKIP() << "SDL's dummy video driver did not start";
    // Many hand-overs share one wake-up.
    std::thread(
        [&]
        {
            for (int i = 0; i < 3; ++i)
                platform.RunOnMainThread([] {});
        })
        .join();
    SDL_PumpEvents();
    SDL_Event events[8];
    const int count = SDL_PeepEvents(events, 8, SDL_PEEKEVENT, SDL_USEREVENT, SDL_LASTEVENT);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(events[0].user.code, SdlPlatform::kWakeCode);
    EXPECT_EQ(events[0].user.data1, nullptr);
    EXPECT_EQ(events[0].user.data2, nullptr);
}

TEST(SdlPlatform, MessageBoxWithoutAnyWayToShowItAnswersClosed)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SdlPlatform platform;
    if (!platform.IsAvailable()) GTEST_SKIP() << "SDL's dummy video driver did not start";
    // No message system on the dummy driver; zenity then runs only when installed and a display is there.
    const char* display = getenv("DISPLAY");
    if (display != nullptr && *display != 0) GTEST_SKIP() << "a display could show a real box here";
    // Nor does SDL fork the child it shows its box from, which would find no display either.
    test_support::ForkCounter forks;
    ASSERT_TRUE(forks.Ok());
    EXPECT_EQ(platform.ShowMessageBox(MessageBoxIcon::Question, MessageBoxButtons::YesNoCancel, "Save",
                                      "Save the song?"),
              -1);
    EXPECT_EQ(forks.Count(), 0);
}

TEST(HeadlessPlatform, MessageBoxesTakeScriptedAnswers)
{
    HeadlessPlatform platform;
    platform.AnswerMessageBoxes({1});
    EXPECT_EQ(platform.ShowMessageBox(MessageBoxIcon::Question, MessageBoxButtons::YesNo, "Q", "Sure?"), 1);
    EXPECT_EQ(platform.ShowMessageBox(MessageBoxIcon::Error, MessageBoxButtons::OK, "E", "Broken"), -1)
        << "a box nobody answers counts as closed";
    const auto boxes = platform.ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_STREQ(boxes[1].caption.String(), "E");
    EXPECT_EQ(boxes[1].icon, MessageBoxIcon::Error);
}

} // namespace
