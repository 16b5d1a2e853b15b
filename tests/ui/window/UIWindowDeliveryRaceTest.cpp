#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KitEvent.h"
#include "platform/os/OsThread.h"
#include "tests/support/ThreadState.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <new>
#include <semaphore>
#include <thread>
#include <vector>

namespace ui_window_delivery_race_test
{

namespace
{

using namespace std::chrono_literals;

// The first time the input thread lets go of the window's lock after handing is set, hands the window to a
// thread waiting to change its tree and waits until that thread is done: whatever the input thread does
// after letting go happens after the other thread's change, as it may on a loaded machine.
class HandingWindow final : public UIKitWindow
{
public:
    using UIKitWindow::UIKitWindow;

    bool LockWindow() override
    {
        if (!UIKitWindow::LockWindow()) return false;
        if (OnInputThread()) ++fDepth;
        return true;
    }
    bool TryLockWindow() override
    {
        if (!UIKitWindow::TryLockWindow()) return false;
        if (OnInputThread()) ++fDepth;
        return true;
    }
    void UnlockWindow() override
    {
        const bool outermost = OnInputThread() && --fDepth == 0;
        UIKitWindow::UnlockWindow();
        if (!outermost || !handing.exchange(false)) return;
        handedOver.release();
        // Bounded: a window that never lets the other thread in must fail the test, not hang it.
        changed.try_acquire_for(5s);
    }

    uint32_t inputThread = 0;
    std::atomic<bool> handing{false};
    std::binary_semaphore handedOver{0};
    std::binary_semaphore changed{0};

private:
    bool OnInputThread() const { return vq::os::OsThread::CurrentThreadId() == inputThread; }
    int32_t fDepth = 0; // input thread
};

// What happened to a probe, kept outside it so that it can be read once the probe is gone.
struct probe_record
{
    std::atomic<bool> destroyed{false};
    int32_t presses = 0;
    int32_t releases = 0;
    int32_t wheels = 0;
    // Handler calls that found the probe already destroyed.
    int32_t callsAfterDestroyed = 0;
};

// Its memory outlives it until the test ends: a handler call on a destroyed probe then reaches the plain
// element's empty handler and counts as no call, instead of jumping through a freed object.
std::vector<void*> gKeptProbeMemory;

class Probe final : public UIElement
{
public:
    Probe(const PRect& frame, probe_record* record)
        : UIElement(frame, "probe", UI_REQUIRES_MOUSE_DOWN_EVENTS, frame.Width(), frame.Width(),
                    frame.Height(), frame.Height(), 0, 0),
          fRecord(record)
    {
        // A press reaches a hook even once the element is out of the window (MouseDown itself only while it
        // is in one), so the press case can show whom it reached.
        SetMouseDownHook([this](UIElement*, PPoint, int, int, int) { Count(&probe_record::presses); });
    }
    ~Probe() override { fRecord->destroyed.store(true); }

    static void* operator new(std::size_t size) { return ::operator new(size); }
    static void operator delete(void* memory) { gKeptProbeMemory.push_back(memory); }

    void MouseUp(PPoint) override { Count(&probe_record::releases); }
    void MouseWheel(PPoint, float, int) override { Count(&probe_record::wheels); }
    void Trackpad(PPoint, float, float, int) override { Count(&probe_record::wheels); }

private:
    void Count(int32_t probe_record::*counter)
    {
        ++(fRecord->*counter);
        if (fRecord->destroyed.load()) ++fRecord->callsAfterDestroyed;
    }

    probe_record* fRecord;
};

void FreeKeptProbeMemory()
{
    for (void* memory : gKeptProbeMemory)
        ::operator delete(memory);
    gKeptProbeMemory.clear();
}

kit_event Event(kit_window window, KitEventType type)
{
    kit_event event;
    event.type = type;
    event.window = window;
    event.where = PPoint(20, 20);
    event.button = 1;
    event.clicks = 1;
    event.dy = 1;
    return event;
}

enum class Delivery
{
    Press,
    Release,
    Wheel
};

// What the other thread gives up: the probe alone, or the row that holds it with the row's whole page
// cleared, as the inspector's looper rebuilds its generator pages.
enum class GivenUp
{
    Element,
    Row
};

struct race_case
{
    const char* name;
    Delivery delivery;
    GivenUp givenUp;
};

// The tree: root > row > (probe, sibling). Another thread gives up the probe or its row under the window's
// lock right after the input thread found the probe and let go of the lock, before its handler runs.
void RunRace(const race_case& c)
{
    SCOPED_TRACE(c.name);
    HeadlessPlatform platform;
    auto* window = new HandingWindow(&platform, PRect(0, 0, 200, 100), "delivery", "Delivery");
    window->inputThread = vq::os::OsThread::CurrentThreadId();
    auto* root = new UIElement(0, "root", 0, 0);
    window->SetRootElement(root, nullptr, true, false);
    auto* row = new UIElement(0, "row", 0, 0);
    root->AddChild(row, -1);
    probe_record record;
    auto* probe = new Probe(PRect(10, 10, 110, 60), &record);
    row->AddChild(probe, -1);
    row->AddChild(new UIElement(0, "sibling", 0, 0), -1);
    row->SetFrame(PRect(0, 0, 200, 100));
    probe->SetFrame(PRect(10, 10, 110, 60));
    const kit_window native = window->GetNativeWindow();
    ASSERT_NE(native, 0u);
    // Laid out and shown before the race: a press first lays out and shows a tree changed since the window's
    // last frame, and the other thread is to come in after the press found the probe, not in that frame.
    window->RunFrame();

    if (c.delivery == Delivery::Release)
    {
        platform.Inject(Event(native, KitEventType::MouseDown));
        ASSERT_EQ(record.presses, 1);
    }

    std::atomic<bool> gaveUp{false};
    std::thread looper(
        [&]
        {
            if (!window->handedOver.try_acquire_for(5s)) return;
            if (c.givenUp == GivenUp::Element)
                gaveUp.store(row->RemoveChild(probe, true) == 0);
            else
                gaveUp.store(root->RemoveAllChildren(false, true));
            window->changed.release();
        });
    window->handing.store(true);
    switch (c.delivery)
    {
    case Delivery::Press:
        platform.Inject(Event(native, KitEventType::MouseDown));
        break;
    case Delivery::Release:
        platform.Inject(Event(native, KitEventType::MouseUp));
        break;
    case Delivery::Wheel:
        platform.Inject(Event(native, KitEventType::MouseWheel));
        break;
    }
    window->handing.store(false);
    looper.join();

    ASSERT_TRUE(gaveUp.load()) << "the other thread never had the window";
    // The handler ran on the probe it was found for, alive, and the probe was freed once it returned.
    const int32_t calls = c.delivery == Delivery::Press     ? record.presses
                          : c.delivery == Delivery::Release ? record.releases
                                                            : record.wheels;
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(record.callsAfterDestroyed, 0);
    EXPECT_TRUE(record.destroyed.load());
    EXPECT_EQ(window->fPressedElement, nullptr);
    EXPECT_EQ(root->CountChildren(), c.givenUp == GivenUp::Row ? 0 : 1);
    window->Quit();
    FreeKeptProbeMemory();
}

TEST(WindowDelivery, HandlerRunsOnItsElementAliveWhileAnotherThreadGivesItUp)
{
    const race_case cases[] = {
        {"press, the element given up", Delivery::Press, GivenUp::Element},
        {"press, its row given up", Delivery::Press, GivenUp::Row},
        {"release, the element given up", Delivery::Release, GivenUp::Element},
        {"release, its row given up", Delivery::Release, GivenUp::Row},
        {"wheel, the element given up", Delivery::Wheel, GivenUp::Element},
        {"wheel, its row given up", Delivery::Wheel, GivenUp::Row},
    };
    for (const race_case& c : cases)
        RunRace(c);
}

// Tells when it is destroyed.
class Noted final : public UIElement
{
public:
    explicit Noted(std::atomic<bool>* destroyed) : UIElement(0, "noted", 0, 0), fDestroyed(destroyed) {}
    ~Noted() override { fDestroyed->store(true); }

private:
    std::atomic<bool>* fDestroyed;
};

// Only what holds a held element waits, and only until its last hold goes.
TEST(WindowDelivery, GivenUpSubtreeWaitsForTheLastHoldBelowIt)
{
    HeadlessPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 200, 100), "holds", "Holds");
    auto* root = new UIElement(0, "root", 0, 0);
    window->SetRootElement(root, nullptr, true, false);
    std::atomic<bool> rowGone{false};
    std::atomic<bool> heldGone{false};
    std::atomic<bool> siblingGone{false};
    std::atomic<bool> otherGone{false};
    auto* row = new Noted(&rowGone);
    auto* held = new Noted(&heldGone);
    auto* sibling = new Noted(&siblingGone);
    auto* other = new Noted(&otherGone);
    root->AddChild(row, -1);
    root->AddChild(other, -1);
    row->AddChild(held, -1);
    row->AddChild(sibling, -1);
    auto* outside = new UIElement(0, "outside", 0, 0);

    ASSERT_TRUE(window->LockWindow());
    EXPECT_FALSE(window->HoldElement(outside));
    EXPECT_FALSE(window->HoldElement(nullptr));
    ASSERT_TRUE(window->HoldElement(held));
    ASSERT_TRUE(window->HoldElement(held));
    window->UnlockWindow();

    row->RemoveChild(sibling, false);
    EXPECT_TRUE(siblingGone.load()) << "an element nothing holds is freed at once";
    root->RemoveChild(row, false);
    EXPECT_FALSE(rowGone.load());
    EXPECT_FALSE(heldGone.load());
    EXPECT_EQ(held->Parent(), row) << "the subtree waits whole";
    root->RemoveChild(other, false);
    EXPECT_TRUE(otherGone.load());

    window->LetGoOfElement(held);
    EXPECT_FALSE(heldGone.load()) << "a second hold is still on it";
    window->LetGoOfElement(held);
    EXPECT_TRUE(heldGone.load());
    EXPECT_TRUE(rowGone.load());
    // A hold let go of twice, or never taken, changes nothing.
    window->LetGoOfElement(held);
    window->LetGoOfElement(outside);
    delete outside;
    window->Quit();
}

// A window that closes while a subtree still waits for a hold frees it with itself.
TEST(WindowDelivery, WaitingSubtreeGoesWithItsWindow)
{
    HeadlessPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 200, 100), "holds", "Holds");
    auto* root = new UIElement(0, "root", 0, 0);
    window->SetRootElement(root, nullptr, true, false);
    std::atomic<bool> heldGone{false};
    auto* held = new Noted(&heldGone);
    root->AddChild(held, -1);
    ASSERT_TRUE(window->LockWindow());
    ASSERT_TRUE(window->HoldElement(held));
    window->UnlockWindow();
    root->RemoveAllChildren(false, true);
    EXPECT_FALSE(heldGone.load());
    window->Quit();
    EXPECT_TRUE(heldGone.load());
}

// Its memory outlives it until the test ends, so that a test can still ask a window freed too early whether
// it has been told to go.
std::vector<void*> gKeptWindowMemory;

class ClosingWindow final : public UIKitWindow
{
public:
    ClosingWindow(HeadlessPlatform* platform, std::atomic<bool>* destroyed)
        : UIKitWindow(platform, PRect(0, 0, 200, 100), "closing", "Closing"), fDestroyed(destroyed)
    {
    }
    ~ClosingWindow() override { fDestroyed->store(true); }

    static void* operator new(std::size_t size) { return ::operator new(size); }
    static void operator delete(void* memory) { gKeptWindowMemory.push_back(memory); }

private:
    std::atomic<bool>* fDestroyed;
};

// A window without an application loop closes on the thread that quits it (a start-up window's "Continue"
// asks its own looper to quit) while the platform's thread is still inside the click: the window waits
// for the click to end before it goes, so the click's handler and what the window does after it never
// reach a freed window or element.
TEST(WindowDelivery, WindowClosedFromAnotherThreadWaitsForTheClickItHandles)
{
    HeadlessPlatform platform;
    std::atomic<bool> windowGone{false};
    auto* window = new ClosingWindow(&platform, &windowGone);
    auto* root = new UIElement(0, "root", 0, 0);
    window->SetRootElement(root, nullptr, true, false);
    probe_record record;
    auto* button = new Probe(PRect(10, 10, 110, 60), &record);
    root->AddChild(button, -1);
    button->SetFrame(PRect(10, 10, 110, 60));
    const kit_window native = window->GetNativeWindow();
    ASSERT_NE(native, 0u);
    platform.Inject(Event(native, KitEventType::MouseDown));
    ASSERT_EQ(record.presses, 1);

    std::binary_semaphore inHandler{0};
    std::atomic<uint32_t> closerThread{0};
    std::atomic<bool> closed{false};
    bool windowGoneInHandler = false;
    bool buttonGoneInHandler = false;
    button->SetMouseUpHook(
        [&](UIElement*, PPoint)
        {
            inHandler.release();
            // On until the closing thread waits for this click, or (without that wait) has freed the window.
            while (closerThread.load() == 0)
                std::this_thread::yield();
            for (;;)
            {
                if (windowGone.load() || closed.load()) break;
                if (!window->IsValid() && IsThreadAsleep(closerThread.load()))
                {
                    std::this_thread::sleep_for(20ms);
                    if (IsThreadAsleep(closerThread.load())) break;
                }
                std::this_thread::yield();
            }
            windowGoneInHandler = windowGone.load();
            buttonGoneInHandler = record.destroyed.load();
            ++record.releases;
        });
    std::thread closer(
        [&]
        {
            closerThread.store(vq::os::OsThread::CurrentThreadId());
            if (!inHandler.try_acquire_for(5s)) return;
            window->Quit();
            closed.store(true);
        });
    platform.Inject(Event(native, KitEventType::MouseUp));
    closer.join();

    EXPECT_EQ(record.releases, 1);
    EXPECT_FALSE(windowGoneInHandler);
    EXPECT_FALSE(buttonGoneInHandler);
    EXPECT_TRUE(closed.load());
    EXPECT_TRUE(windowGone.load());
    EXPECT_TRUE(record.destroyed.load());
    FreeKeptProbeMemory();
    for (void* memory : gKeptWindowMemory)
        ::operator delete(memory);
    gKeptWindowMemory.clear();
}

} // namespace

} // namespace ui_window_delivery_race_test
