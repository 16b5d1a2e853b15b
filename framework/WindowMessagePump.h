#pragma once

#include <cstdint>

// What the pump needs to know of a window message.
enum class WindowMessageKind
{
    LeftButtonDown,
    RightButtonDown,
    MouseMove,
    Other,
};

// The calling thread's queue of pending window messages, as the window layer keeps it. The framework knows
// messages only by an opaque token that the source hands out.
class WindowMessageSource
{
public:
    virtual ~WindowMessageSource() = default;
    // Removes the calling thread's oldest pending message; false when none is pending.
    virtual bool TakePending(WindowMessageKind* kind, uint64_t* token) = 0;
    // Translates and dispatches a message taken by TakePending.
    virtual void Dispatch(uint64_t token) = 0;
    // Lets go of a message taken by TakePending that is not dispatched.
    virtual void Drop(uint64_t token) { (void)token; }
};

// Installs the process's source (the window layer, at start; null removes it) and returns the previous one.
// The source must outlive every pump that may still use it.
WindowMessageSource* SetWindowMessageSource(WindowMessageSource* source);

// Lets a long operation on a window thread keep its windows alive: takes at most 20 pending messages of the
// calling thread and dispatches them in order, except that mouse moves are dropped and a left or right
// button-down is dropped together with every message after it in this call (a click must not start something
// new in the middle of the operation). Returns the number dispatched; 0 without a source.
int PumpPendingWindowMessages();
