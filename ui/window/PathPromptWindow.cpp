#include "ui/window/PathPromptWindow.h"

#include "framework/PLooper.h"
#include "platform/kit/Platform.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIFilePanel.h"
#include "ui/window/UIKitWindow.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>

namespace
{
constexpr uint32_t kWindowBackground = 0xF00000;

// The window's close button asks its looper to quit: the prompt is cancelled instead, and the window stays
// for its holder to end, which never races a quit of the window's own.
bool CancelPromptOnClose(void* data, PMessage*)
{
    auto* window = static_cast<UIKitWindow*>(data);
    window->RunOnWindowThread(
        [window]
        {
            if (!UIKitWindow::IsWindowAlive(window)) return;
            while (window->CountLayers() > 0)
                window->CloseTopLayer();
        });
    return false;
}
} // namespace

std::shared_ptr<UIElementWindow> LendPathPromptWindow(const char* title)
{
    Platform* platform = Platform::Current();
    if (platform == nullptr) return nullptr;
    const PPoint screen = platform->MaximumWindowSize();
    const float left = std::max(0.0f, std::floor((screen.x - kPathPromptWindowWidth) / 2));
    const float top = std::max(0.0f, std::floor((screen.y - kPathPromptWindowHeight) / 2));
    const PRect frame(left, top, left + kPathPromptWindowWidth, top + kPathPromptWindowHeight);
    auto* window = new UIKitWindow(platform, frame, "pathpromptwindow", title != nullptr ? title : "", 0,
                                   window_behaviour::kDeferShow);
    if (window->GetNativeWindow() == 0)
    {
        window->Quit();
        return nullptr;
    }
    window->SetRootElement(new UIBackground(kWindowBackground, 0), nullptr, true, false);
    window->SetInitialFrame(frame);
    window->AddHandler(looper_code::kQuitRequest, &CancelPromptOnClose, window);
    window->Run();
    window->OpenWindow();
    return std::shared_ptr<UIElementWindow>(window,
                                            [platform](UIElementWindow* lent)
                                            {
                                                // The answer is given from inside the window's own handling
                                                // of a key or a click on the main thread, which goes on to
                                                // close the prompt's layer: the window goes only once the
                                                // main thread is past that event (a job of its queue runs
                                                // between events), else it would close a layer of a deleted
                                                // window. A main thread that serves no events for seconds (an
                                                // ending program) is not waited for longer.
                                                if (!platform->IsMainThread())
                                                {
                                                    auto passed = std::make_shared<std::promise<void>>();
                                                    std::future<void> past = passed->get_future();
                                                    platform->RunOnMainThread([passed]
                                                                              { passed->set_value(); });
                                                    past.wait_for(std::chrono::seconds(5));
                                                }
                                                static_cast<UIKitWindow*>(lent)->Quit();
                                            });
}
