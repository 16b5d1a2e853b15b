#include "ui/controls/UIWidgetClock.h"

#include "framework/PTime.h"

#include <chrono>
#include <thread>
#include <utility>

namespace
{
std::function<int64_t()>& NowFunction()
{
    static std::function<int64_t()> function;
    return function;
}
std::function<void(int)>& PauseFunction()
{
    static std::function<void(int)> function;
    return function;
}
} // namespace

int64_t widget_clock::NowMillis()
{
    if (NowFunction()) return NowFunction()();
    return SystemTimeMicros() / 1000;
}

void widget_clock::Pause(int milliseconds)
{
    if (PauseFunction())
    {
        PauseFunction()(milliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void widget_clock::Replace(std::function<int64_t()> nowMillis, std::function<void(int)> pause)
{
    NowFunction() = std::move(nowMillis);
    PauseFunction() = std::move(pause);
}
