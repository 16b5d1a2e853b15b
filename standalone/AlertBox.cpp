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
} // namespace

void ShowAlertBox(Platform& platform, UIElementWindow* owner, MessageBoxIcon icon, const char* caption,
                  const char* text)
{
    auto wait = std::make_shared<AlertWaiter>();
    const bool shown = owner != nullptr && owner->ShowAlert(caption, text, [wait] { wait->Answer(); });
    if (!shown)
    {
        platform.ShowMessageBox(icon, MessageBoxButtons::OK, caption, text);
        return;
    }
    {
        std::lock_guard lock(gWaitingLock);
        gWaiting.push_back(wait);
    }
    {
        std::unique_lock lock(wait->mutex);
        wait->answered.wait(lock, [&] { return wait->done; });
    }
    std::lock_guard lock(gWaitingLock);
    gWaiting.erase(std::remove(gWaiting.begin(), gWaiting.end(), wait), gWaiting.end());
}

void DismissAlertBoxes()
{
    std::lock_guard lock(gWaitingLock);
    for (const std::shared_ptr<AlertWaiter>& wait : gWaiting)
        wait->Answer();
}
