// Any bytes become a sequence of input events for a window on the headless platform, delivered as the SDL
// pump delivers them: presses, releases, moves, wheel, keys, typed text, resizes to odd sizes, close
// requests, focus changes and drops of any paths (control bytes, broken UTF-8, huge lengths, many files).
// The window carries buttons, a drop target, movable layers and modal pop-ups that the events open and
// close. Nothing may crash; afterwards the window's pressed and hover elements must still be its own. Each
// input has a window of its own, emptied as a quit empties it and then deleted (a quit waits 50 ms, far
// longer than an input takes), so that an input frees what it made: the messages it could not dispatch,
// the surface its resizes grew, the timers. libFuzzer then finds every input's allocations balanced and
// checks for leaks only where one may be. The window quits instead when those messages (close requests
// among them) pile up.
#include "framework/PTimer.h"
#include "platform/kit/HeadlessPlatform.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIKitWindow.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Reads the fuzz bytes front to back; past the end every read is 0.
class ByteReader
{
public:
    ByteReader(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
    bool AtEnd() const { return fAt >= fSize; }
    uint8_t Byte() { return fAt < fSize ? fData[fAt++] : 0; }
    int32_t Signed16()
    {
        const uint16_t high = Byte();
        return static_cast<int16_t>(static_cast<uint16_t>(high << 8 | Byte()));
    }
    int32_t Signed32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | Byte();
        return static_cast<int32_t>(value);
    }
    std::string Text(size_t length)
    {
        std::string text;
        while (text.size() < length && !AtEnd())
            text.push_back(static_cast<char>(Byte()));
        return text;
    }

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fAt = 0;
};

// A loop clock that lets the user release the button a little later, so that a layer drag started by the
// bytes ends even when they hold no release. The releases are posted, and a loop's pump delivers them; but a
// pump stops at a press the bytes posted before (a press waits for the loop outside), so after ten releases
// that did not end the loop the hand lets go as the system sees it, whatever waits in the queue.
class ReleasingClock final : public PTimerClock
{
public:
    HeadlessPlatform* platform = nullptr;
    kit_window window = 0;
    int64_t now = 1000000;
    int sleeps = 0;
    int64_t Now() override { return now; }
    void Sleep(int64_t micros) override
    {
        now += micros;
        if (++sleeps % 3 != 0) return;
        for (uint32_t button : {1u, 2u, 4u})
        {
            kit_event up;
            up.type = KitEventType::MouseUp;
            up.window = window;
            up.button = button;
            platform->Post(up);
        }
        if (sleeps % 30 != 0) return;
        PPoint where;
        uint32_t buttons = 0;
        platform->GetMouseState(window, &where, &buttons);
        platform->SetMouseState(window, where, 0);
    }
    void Wake() override {}
};

UIElement* Tree()
{
    auto* root = new UIElement(0, "root", 0, 0);
    auto* button = new UIButton("Press", nullptr, nullptr);
    button->SetFrame(PRect(10, 10, 70, 30));
    root->AddChild(button, -1);
    button->SetFrame(PRect(10, 10, 70, 30));
    auto* target = new UIElement(PRect(80, 10, 190, 90), "target",
                                 UI_REQUIRES_MOUSE_MOVED_EVENTS | UI_SHOW_HELP_TEXT, 110, 110, 80, 80, 0, 0);
    target->SetDropType(0, kit_message::kDrop);
    target->SetHelpText("Drop files here.");
    root->AddChild(target, -1);
    target->SetFrame(PRect(80, 10, 190, 90));
    return root;
}

UIKitWindow* NewBridgeWindow(HeadlessPlatform& platform, ReleasingClock& clock)
{
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 200, 100), "fuzz", "Fuzz");
    clock.platform = &platform;
    clock.window = window->GetNativeWindow();
    window->SetLoopClock(&clock);
    window->SetHelpTextMode(2);
    return window;
}

// What the events posted to the window stays queued: no looper runs here. A window left with more than
// this many messages quits, as a quit drops them; any other goes at once, without the quit's wait for its
// threads.
constexpr int kMaxBridgeQueuedMessages = 256;

// Layers and modal pop-ups one input opens: two dozen stack up every way the window orders them. Left to
// it, the fuzzer came to keep inputs that opened fifty to three hundred (a tenth of its corpus), which spent
// their time building, drawing and removing them.
constexpr int kMaxLayersOpened = 24;

// The screen the target's windows are on: room for the window (200 × 100) and its layers.
constexpr float kScreenWidth = 400;
constexpr float kScreenHeight = 300;

// What a quit clears before the window goes: the in-place editor, every layer with its handlers and the
// buttons held; then the events and the jobs left for the main thread run while the window is still there,
// and the window goes with everything the input made of it.
void EndBridgeWindow(HeadlessPlatform& platform, UIKitWindow* window)
{
    window->EndEditing(false);
    if (window->LockWindow())
    {
        while (window->CountLayers() > 0)
            window->RemoveLayer(window->LayerAt(window->CountLayers() - 1), true, true);
        window->UnlockWindow();
    }
    kit_event event;
    event.window = window->GetNativeWindow();
    for (uint32_t button : {1u, 2u, 4u})
    {
        event.type = KitEventType::MouseUp;
        event.button = button;
        platform.Inject(event);
    }
    platform.DeliverPostedEvents();
    platform.RunMainThreadJobs();
    if (window->CountQueued() > kMaxBridgeQueuedMessages)
        window->Quit();
    else
        delete window;
    platform.RunMainThreadJobs();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static HeadlessPlatform* shared = []
    {
        auto* platform = new HeadlessPlatform;
        // A small screen, which a resize passes at a small cost in pixels.
        platform->SetMaximumWindowSize(PPoint(kScreenWidth, kScreenHeight));
        return platform;
    }();
    static ReleasingClock clock;
    HeadlessPlatform& platform = *shared;
    if (size > 1 << 16) return 0;
    // Each input from the same count of sleeps, and long after the last: no click or help delay of one input
    // reaches into the next.
    clock.sleeps = 0;
    clock.now += 10'000'000;
    ByteReader bytes(data, size);
    UIKitWindow* window = NewBridgeWindow(platform, clock);
    window->SetRootElement(Tree(), nullptr, true, false);
    const kit_window native = window->GetNativeWindow();
    int layersOpened = 0;

    for (int steps = 0; steps < 400 && !bytes.AtEnd(); ++steps)
    {
        kit_event event;
        event.window = native;
        const uint8_t op = bytes.Byte();
        event.where =
            PPoint(static_cast<float>(bytes.Signed16() % 400), static_cast<float>(bytes.Signed16() % 400));
        switch (op % 14)
        {
        case 0:
            event.type = KitEventType::MouseDown;
            event.button = 1u << (bytes.Byte() % 3);
            event.clicks = bytes.Byte() % 4;
            break;
        case 1:
            event.type = KitEventType::MouseUp;
            event.button = 1u << (bytes.Byte() % 3);
            break;
        case 2:
            event.type = KitEventType::MouseMoved;
            break;
        case 3:
            event.type = KitEventType::MouseWheel;
            event.dx = static_cast<float>(static_cast<int8_t>(bytes.Byte())) / 10.0f;
            event.dy = static_cast<float>(static_cast<int8_t>(bytes.Byte())) / 10.0f;
            break;
        case 4:
        case 5:
            event.type = op % 14 == 4 ? KitEventType::KeyDown : KitEventType::KeyUp;
            event.key = bytes.Signed16();
            event.modifiers = bytes.Byte();
            event.modifierKey = (event.modifiers & 0x80) != 0;
            break;
        case 6:
        {
            // Files dropped, or dragged in, over and out again without a drop.
            constexpr KitEventType kFileEvents[] = {KitEventType::FilesDropped, KitEventType::FilesEntered,
                                                    KitEventType::FilesMoved, KitEventType::FilesLeft};
            event.type = kFileEvents[bytes.Byte() % 4];
            const int files = bytes.Byte() % 9;
            for (int i = 0; i < files; ++i)
            {
                // Lengths up to 16 KB: well past the longest path a drop takes.
                const size_t length = static_cast<size_t>(static_cast<uint16_t>(bytes.Signed16())) % 16384;
                std::string path = bytes.Text(length);
                if (bytes.Byte() & 1) path.append(length * 2, 'a');
                PString text;
                text.SetTo(path.data(), static_cast<int>(path.size()));
                event.files.push_back(text);
            }
            break;
        }
        case 7:
            // Negative sizes and sizes past the screen; not up to the platforms' clamp of 16384, whose
            // gigabyte surface is a matter of time, not of safety, and the platform suite's own. Every resize
            // fills a surface of the new size, and each input's window starts with a surface of its own: one
            // in 256 goes up to 520, past the target's small screen, the others up to 260, past the window
            // and its layers, so that an input spends its time on the events. (Up to 2200, the fuzzer came to
            // keep such sizes in most of its slowest inputs, which then spent half their time filling and
            // drawing pixels.)
            event.type = KitEventType::Resized;
            {
                const int32_t limit = bytes.Byte() == 0xA5 ? 520 : 260;
                event.width = bytes.Signed32() % limit;
                event.height = bytes.Signed32() % limit;
            }
            break;
        case 8:
            event.type = KitEventType::FocusChanged;
            event.focused = (bytes.Byte() & 1) != 0;
            break;
        case 9:
            event.type = KitEventType::CloseRequested;
            break;
        case 10:
            event.type = KitEventType::TextInput;
            {
                const std::string typed = bytes.Text(bytes.Byte());
                event.text.SetTo(typed.data(), static_cast<int>(typed.size()));
            }
            break;
        case 11:
        {
            // A layer the next presses can move, resize, raise or close.
            if (++layersOpened > kMaxLayersOpened) continue;
            auto* panel = new UIElement(PRect(0, 0, 50, 40), "panel", 0, 20, 120, 20, 90, 0, 0);
            PPoint at = event.where;
            window->AddLayer(panel, at, 1, bytes.Byte() & 0x7F7, 0, false);
            continue;
        }
        case 12:
        {
            if (++layersOpened > kMaxLayersOpened) continue;
            auto* content = new UIElement(PRect(0, 0, 30, 20), "content", 0, 30, 30, 20, 20, 0, 0);
            const PRect target(event.where.x, event.where.y, event.where.x + 10, event.where.y + 10);
            if (bytes.Byte() & 1)
                window->OpenStandardModalLayer(target, static_cast<int8_t>(bytes.Byte()) % 20, content,
                                               nullptr, bytes.Byte() & 3, 0, {});
            else
                window->OpenStandardModalLayer2(content, "Fuzz", bytes.Byte() & 3, 0, {}, true);
            continue;
        }
        default:
            window->HelpTimerFired();
            platform.RunMainThreadJobs();
            continue;
        }
        if (op & 0x80)
            platform.Post(event);
        else
            platform.Inject(event);
        if (op & 0x40) platform.DeliverPostedEvents();
    }
    platform.DeliverPostedEvents();
    platform.RunFrames();

    UIElement* pressed = window->fPressedElement;
    UIElement* hover = window->fHoverElement;
    if ((pressed != nullptr && !window->ContainsElement(pressed)) ||
        (hover != nullptr && !window->ContainsElement(hover)))
        std::abort();
    EndBridgeWindow(platform, window);
    return 0;
}
