#pragma once

#include "framework/PLooper.h"

#include <atomic>

class Context;

// A context's own looper: hands every message to context_looper_callback with the context as data, and can
// be retired from inside one of its own dispatches when the context dies on this very thread.
class ContextLooper final : public PLooper
{
public:
    // Not yet running.
    explicit ContextLooper(Context* context);

    // Ends the looper for a context that is going away; afterwards the looper never touches the context
    // again. From another thread: quits now, waiting for a dispatch in progress (the looper deletes itself).
    // From the looper's own thread (the context dies inside a dispatch): drops every later message, and the
    // looper quits and deletes itself once that dispatch has returned.
    void Retire();

    bool DispatchMessage(PMessage* message) override;

private:
    std::atomic<bool> fRetired{false}; // set on the looper thread only when retiring from there
};
