/*
 * Keeps one process-wide message handler and calls it from an asynchronous job, under the same
 * mutex that guards its replacement.
 */
#include "standalone/hosting/HostingFeedback.h"

#include "framework/RunAsync.h"

#include <memory>
#include <mutex>

namespace
{
std::mutex gFeedbackMutex;
std::shared_ptr<HostingFeedbackHandler> gFeedbackHandler; // guarded by gFeedbackMutex
} // namespace

void SetHostingFeedbackHandler(HostingFeedbackHandler handler)
{
    std::lock_guard<std::mutex> hold(gFeedbackMutex);
    gFeedbackHandler = handler ? std::make_shared<HostingFeedbackHandler>(std::move(handler)) : nullptr;
}

void ShowFeedbackAsync(const std::string& title, const std::string& text)
{
    RunAsync(
        [title, text]
        {
            // Held during the call, so the handler must not call SetHostingFeedbackHandler itself:
            // this mutex is not recursive.
            std::lock_guard<std::mutex> hold(gFeedbackMutex);
            if (!gFeedbackHandler) return;
            (*gFeedbackHandler)(title, text, std::string());
        });
}
