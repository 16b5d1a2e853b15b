#include "editor/EditorViewCallbacks.h"

#include "editor/EditorCommandTable.h"
#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "framework/RunAsync.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace
{

std::mutex gPreviewButtonLock;
UIButton* gPreviewButton = nullptr;
UIWindowBase* gPreviewWindow = nullptr;
std::atomic<bool> gSkipQuitRequest{false};

} // namespace

void SetPreviewButton(UIButton* button, UIWindowBase* window)
{
    std::lock_guard lock(gPreviewButtonLock);
    gPreviewButton = button;
    gPreviewWindow = button != nullptr ? window : nullptr;
}

UIButton* GetPreviewButton()
{
    std::lock_guard lock(gPreviewButtonLock);
    return gPreviewButton;
}

void ReleasePreviewButton()
{
    UIButton* button = nullptr;
    UIWindowBase* window = nullptr;
    {
        std::lock_guard lock(gPreviewButtonLock);
        button = gPreviewButton;
        window = gPreviewWindow;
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

void generic_preview_stopped(void*)
{
    // Called on the playback side, which must not wait for the window.
    RunAsync([] { ReleasePreviewButton(); });
}

void ShowSoundfontScanProgress(uint32_t fonts, uint32_t presets, UIString* label)
{
    if (label == nullptr) return;
    char text[96];
    if (presets != 0)
        std::snprintf(text, sizeof(text), "%u presets found in %u soundfonts ", presets, fonts);
    else
        std::snprintf(text, sizeof(text), "%u soundfonts found", fonts);
    label->SetText(text);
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
