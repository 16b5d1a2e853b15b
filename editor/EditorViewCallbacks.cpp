#include "editor/EditorViewCallbacks.h"

#include "editor/EditorCommandTable.h"
#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "framework/RunAsync.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIWindowBase.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace
{

// The button of each editor's bus (plug-in instances in one host preview apart; 0: code on no editor's bus).
struct preview_button
{
    uint64_t bus = 0;
    UIButton* button = nullptr;
    UIWindowBase* window = nullptr;
};
std::mutex gPreviewButtonLock;
std::vector<preview_button> gPreviewButtons; // guarded by gPreviewButtonLock
std::atomic<bool> gSkipQuitRequest{false};

preview_button* FindPreviewButton(uint64_t bus)
{
    for (preview_button& entry : gPreviewButtons)
        if (entry.bus == bus) return &entry;
    return nullptr;
}

} // namespace

void SetPreviewButton(UIButton* button, UIWindowBase* window)
{
    const uint64_t bus = Context::CurrentBus();
    std::lock_guard lock(gPreviewButtonLock);
    if (button == nullptr)
    {
        std::erase_if(gPreviewButtons, [bus](const preview_button& entry) { return entry.bus == bus; });
        return;
    }
    preview_button* entry = FindPreviewButton(bus);
    if (entry == nullptr) entry = &gPreviewButtons.emplace_back();
    *entry = {bus, button, window};
}

UIButton* GetPreviewButton()
{
    std::lock_guard lock(gPreviewButtonLock);
    const preview_button* entry = FindPreviewButton(Context::CurrentBus());
    return entry != nullptr ? entry->button : nullptr;
}

void* PreviewStopData()
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(Context::CurrentBus()));
}

uint64_t PreviewStopBus(void* data)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(data));
}

void ReleasePreviewButton()
{
    UIButton* button = nullptr;
    UIWindowBase* window = nullptr;
    {
        std::lock_guard lock(gPreviewButtonLock);
        if (const preview_button* entry = FindPreviewButton(Context::CurrentBus()))
        {
            button = entry->button;
            window = entry->window;
        }
    }
    if (button == nullptr || window == nullptr || !window->LockWindow()) return;
    // The button may have gone with its panel since the preview started: only one the window still holds is
    // touched.
    if (window->ContainsElement(button))
    {
        button->SetEnabled(true);
        button->SetState(0);
    }
    window->UnlockWindow();
}

void generic_preview_stopped(void* data)
{
    // Called on the playback side, which must not wait for the window. The job works for the editor that
    // started the preview.
    const Context::BusScope scope(PreviewStopBus(data));
    RunAsync([] { ReleasePreviewButton(); });
}

bool quit_request_handler(void*, PMessage*)
{
    if (gSkipQuitRequest.exchange(false)) return false;
    if (PApplication* application = PApplication::Current()) application->PostMessage(FourCC("QWIT"));
    return false;
}

void SetSkipQuitRequest(bool skip)
{
    gSkipQuitRequest.store(skip);
}

bool SkipQuitRequest()
{
    return gSkipQuitRequest.load();
}

void AddViewCommands(EditorCommandTable& table)
{
    table.Add(FourCC("TogP"),
              [](TESKEditor& editor, PMessage&) { editor.PageHooks().SwitchActiveView(true); });
    table.Add(FourCC("Togl"),
              [](TESKEditor& editor, PMessage&) { editor.PageHooks().SwitchActiveView(false); });
}
