#include "standalone/AlertBox.h"

#include "ui/toolkit/UIElementWindow.h"

#include <condition_variable>
#include <memory>
#include <mutex>

void ShowAlertBox(Platform& platform, UIElementWindow* owner, MessageBoxIcon icon, const char* caption,
                  const char* text)
{
    struct waiter
    {
        std::mutex mutex;
        std::condition_variable answered;
        bool done = false;
    };
    auto wait = std::make_shared<waiter>();
    const bool shown = owner != nullptr && owner->ShowAlert(caption, text,
                                                            [wait]
                                                            {
                                                                std::lock_guard lock(wait->mutex);
                                                                wait->done = true;
                                                                wait->answered.notify_all();
                                                            });
    if (!shown)
    {
        platform.ShowMessageBox(icon, MessageBoxButtons::OK, caption, text);
        return;
    }
    std::unique_lock lock(wait->mutex);
    wait->answered.wait(lock, [&] { return wait->done; });
}
