// The window's record of its user's last input, and the messages that wait for the user to leave the window
// alone: what the program asks of its own accord (a start-up question) must not take a click meant for
// something the user was about to do.
#include "ui/window/UIWindowBase.h"

#include "framework/PMessage.h"

#include <algorithm>

void UIWindowBase::NoteUserInput()
{
    fLastUserInput.store(TickNow(), std::memory_order_relaxed);
}

int64_t UIWindowBase::MicrosSinceUserInput()
{
    return std::max<int64_t>(TickNow() - fLastUserInput.load(std::memory_order_relaxed), 0);
}

bool UIWindowBase::PostWhenUserIsIdle(const PMessage& message, int64_t quietMicros)
{
    return AddTimer(0,
                    [this, message, quietMicros](uint64_t)
                    {
                        if (MicrosSinceUserInput() < quietMicros) return true;
                        PMessage posted(message);
                        PostMessage(&posted);
                        return false;
                    }) != nullptr;
}
