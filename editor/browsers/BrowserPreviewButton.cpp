#include "editor/browsers/BrowserPreviewButton.h"

#include "framework/RunAsync.h"
#include "playback/RTSongRenderer.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIWindowBase.h"

namespace
{
struct preview_button_release
{
    UIWindowBase* window;
    UIButton* button;
};

// Called on the rendering side once: the button is touched only from the job.
void scale_prop_preview_stopped(void* user)
{
    auto* release = static_cast<preview_button_release*>(user);
    if (release == nullptr) return;
    const bool started = RunAsync(
        [release]()
        {
            const bool locked = release->window->TryLockWindow();
            if (release->window->ContainsElement(release->button))
            {
                release->button->SetState(0);
                release->button->Invalidate();
            }
            if (locked) release->window->UnlockWindow();
            delete release;
        });
    if (!started) delete release;
}
} // namespace

void ReleaseButtonWhenPreviewStops(RTSongRenderer* renderer, UIButton* button)
{
    if (renderer == nullptr || button == nullptr) return;
    auto* window = dynamic_cast<UIWindowBase*>(button->Window());
    if (window == nullptr) return;
    renderer->SetCallbacks(nullptr, scale_prop_preview_stopped, new preview_button_release{window, button});
}
