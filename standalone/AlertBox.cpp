#include "standalone/AlertBox.h"

#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
struct AlertWaiter
{
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;

    void Answer()
    {
        std::lock_guard lock(mutex);
        done = true;
        answered.notify_all();
    }
};

std::mutex gWaitingLock;
std::vector<std::shared_ptr<AlertWaiter>> gWaiting;
bool gAnswerLater = false; // guarded by gWaitingLock
} // namespace

void ShowAlertBox(Platform& platform, UIElementWindow* owner, MessageBoxIcon icon, const char* caption,
                  const char* text)
{
    {
        // Nobody is left to answer it: the program is on its way out.
        std::lock_guard lock(gWaitingLock);
        if (gAnswerLater) return;
    }
    auto wait = std::make_shared<AlertWaiter>();
    const bool shown = owner != nullptr && owner->ShowAlert(caption, text, [wait] { wait->Answer(); });
    if (!shown)
    {
        platform.ShowMessageBox(icon, MessageBoxButtons::OK, caption, text);
        return;
    }
    {
        std::lock_guard lock(gWaitingLock);
        // A quit request may have come between the look above and the layer.
        if (gAnswerLater) return;
        gWaiting.push_back(wait);
    }
    {
        std::unique_lock lock(wait->mutex);
        wait->answered.wait(lock, [&] { return wait->done; });
    }
    std::lock_guard lock(gWaitingLock);
    gWaiting.erase(std::remove(gWaiting.begin(), gWaiting.end(), wait), gWaiting.end());
}

void DismissAlertBoxes(bool laterToo)
{
    std::lock_guard lock(gWaitingLock);
    if (laterToo) gAnswerLater = true;
    for (const std::shared_ptr<AlertWaiter>& wait : gWaiting)
        wait->Answer();
}

void ResumeAlertBoxes()
{
    std::lock_guard lock(gWaitingLock);
    gAnswerLater = false;
}
