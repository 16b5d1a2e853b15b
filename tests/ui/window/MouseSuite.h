/*
 * Drives a window with pointer input on a virtual clock and records what its elements receive.
 * SetUp makes the platform, the window and its root, then hooks the clock: a Sleep moves the time
 * on, and the hook posts the script events that have come due. A test places recording elements
 * with AddProbe, sends input at once with Feed, Click or Move, or queues timed input with
 * StartScript for a loop that sleeps. The probes share the suite's log, which TakeLog hands over
 * and empties.
 */
#pragma once

// A window on each of the two platforms with a plain root whose children keep the frames they are given, a
// scripted pointer on a virtual clock for the local mouse loops, and elements that write down what reaches
// them.
#include "framework/PMessage.h"
#include "framework/PTimer.h"
#include "tests/support/KitPlatformKinds.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Time passes only when a loop sleeps; each sleep hands the scripted input that has become due to the
// platform as input that arrived meanwhile.
class ScriptedClock final : public PTimerClock
{
public:
    // Microseconds. It starts above zero, so script times are counted from StartScript's reading
    // and not from this value.
    int64_t now = 1000000;
    std::function<void(int64_t)> onAdvance;
    int64_t Now() override { return now; }
    void Sleep(int64_t micros) override
    {
        // The time moves before the hook runs, so the hook sees the end of the sleep: one from
        // 4000 to 6000 also brings what was due at 5000.
        now += micros;
        if (onAdvance) onAdvance(now);
    }
    // There is nothing to wake, as Sleep returns at once.
    void Wake() override {}
};

// Writes down each call it gets as a short line.
class Probe : public UIElement
{
public:
    // The log is borrowed and must outlive the probe. Probes given the same log write into it in
    // order of arrival.
    Probe(const PRect& frame, uint32_t flags, std::vector<std::string>* log, const char* name)
        : UIElement(frame, name, flags, frame.Width(), frame.Width(), frame.Height(), frame.Height(), 0, 0),
          fLog(log)
    {
    }

    void MouseDown(PPoint where, int buttons, int clicks, int modifiers) override
    {
        // A press at 12.7,5 on a probe named "a" with buttons 1, clicks 2 and modifiers 0 gives "a
        // down 12,5 b1 c2 m0".
        Note("down " + At(where) + " b" + std::to_string(buttons) + " c" + std::to_string(clicks) + " m" +
             std::to_string(modifiers));
        // Runs after the line is written, so whatever the callback logs stands behind its press.
        if (onDown) onDown(where);
    }
    void MouseUp(PPoint where) override { Note("up " + At(where)); }
    void MouseMoved(PPoint where, UITransitMode mode, PMessage*) override
    {
        // The mode is logged as its enum number, so expected lines depend on the order of
        // UITransitMode.
        Note("move " + At(where) + " t" + std::to_string(static_cast<int>(mode)));
    }
    void MouseWheel(PPoint, float delta, int modifiers) override
    {
        Note("wheel " + Number(delta) + " m" + std::to_string(modifiers));
    }
    void Trackpad(PPoint, float dx, float dy, int) override { Note("pad " + Number(dx) + " " + Number(dy)); }
    void MessageDropped(PPoint where, PMessage* message) override
    {
        Note("drop " + At(where) + " files" + std::to_string(Files(message)));
    }

    // Optional. It runs inside MouseDown, where a test can start a local mouse loop.
    std::function<void(PPoint)> onDown;

private:
    static int Files(PMessage* message)
    {
        int count = 0;
        const char* path = nullptr;
        // The first index that is not found is also the count: with two files, 0 and 1 succeed, 2
        // fails and the result is 2.
        while (message->FindString("file", &path, count) == 0)
            ++count;
        return count;
    }
    static std::string Number(float value)
    {
        char text[32];
        // %g drops trailing zeros: 0.5 gives "0.5" where std::to_string would give "0.500000".
        snprintf(text, sizeof text, "%g", static_cast<double>(value));
        return text;
    }
    static std::string At(PPoint where)
    {
        // The cast cuts towards zero: 12.9 is logged as 12, and -0.5 as 0.
        return std::to_string(static_cast<int>(where.x)) + "," + std::to_string(static_cast<int>(where.y));
    }
    void Note(const std::string& line) { fLog->push_back(std::string(GetName()) + " " + line); }
    std::vector<std::string>* fLog;
};

template <typename Kind> struct MouseSuite : ::testing::Test
{
    std::unique_ptr<typename Kind::platform_type> platform;
    // Ended with Quit in TearDown, not deleted here. It stays null when SetUp skips, which
    // TearDown checks for.
    UIKitWindow* window = nullptr;
    UIElement* root = nullptr;
    kit_window native = 0;
    ScriptedClock clock;
    std::vector<std::string> log;
    // (µs after the script starts, event); each is posted once its time has come.
    std::vector<std::pair<int64_t, kit_event>> script;
    int64_t scriptStart = 0;
    size_t scriptNext = 0;

    void SetUp() override
    {
        platform = Kind::Make();
        if constexpr (std::is_same_v<Kind, SdlKind>)
            if (!platform->IsAvailable()) GTEST_SKIP() << "SDL's dummy video driver did not start";
        window = new UIKitWindow(platform.get(), PRect(0, 0, 200, 100), "mouse", "Mouse");
        root = new UIElement(0, "root", 0, 0);
        window->SetRootElement(root, nullptr, true, false);
        native = window->GetNativeWindow();
        window->SetLoopClock(&clock);
        clock.onAdvance = [this](int64_t now)
        {
            // Steps must stand in rising order of time, as a later one holds back those behind it.
            // With steps at 0, 1000 and 5000, a first sleep of 1000 posts two and leaves the
            // third.
            while (scriptNext < script.size() && script[scriptNext].first <= now - scriptStart)
                Kind::Post(*platform, script[scriptNext++].second);
        };
    }
    void TearDown() override
    {
        if (window != nullptr) window->Quit();
    }

    Probe* AddProbe(const PRect& frame, uint32_t flags, const char* name, UIElement* parent = nullptr)
    {
        auto* probe = new Probe(frame, flags, &log, name);
        (parent != nullptr ? parent : root)->AddChild(probe, -1);
        // Set after attaching, so the probe has the asked frame whatever AddChild did to it.
        probe->SetFrame(frame);
        return probe;
    }
    kit_event Event(KitEventType type, float x = 0, float y = 0)
    {
        kit_event event;
        event.type = type;
        event.window = native;
        event.where = PPoint(x, y);
        return event;
    }
    kit_event Button(bool down, float x, float y, uint32_t button = 1, int32_t clicks = 1)
    {
        kit_event event = Event(down ? KitEventType::MouseDown : KitEventType::MouseUp, x, y);
        event.button = button;
        event.clicks = clicks;
        return event;
    }
    void Feed(const kit_event& event) { Kind::Feed(*platform, event); }
    void Click(float x, float y, uint32_t button = 1, int32_t clicks = 1)
    {
        Feed(Button(true, x, y, button, clicks));
        Feed(Button(false, x, y, button, clicks));
    }
    void Move(float x, float y) { Feed(Event(KitEventType::MouseMoved, x, y)); }
    // The script starts now: its times count from the clock's present reading.
    void StartScript(std::vector<std::pair<int64_t, kit_event>> steps)
    {
        // Replaces the whole script, so steps of an earlier one that were not yet posted are
        // dropped.
        script = std::move(steps);
        scriptStart = clock.now;
        scriptNext = 0;
    }
    // Leaves the log empty, so the next check sees just the lines written since this one.
    std::vector<std::string> TakeLog() { return std::exchange(log, {}); }
};

using MouseKinds = ::testing::Types<HeadlessKind, SdlKind>;
