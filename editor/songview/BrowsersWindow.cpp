#include "editor/songview/BrowsersWindow.h"

#include "editor/EditorPreferences.h"
#include "editor/TESKEditor.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "platform/kit/KitEvent.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/window/UIKitWindow.h"

#include <algorithm>
#include <cmath>

namespace
{
// The kind and behaviour of the inspectors' own windows; the bit keeps the window above the others.
constexpr WindowType kBrowsersWindowType = 4;
constexpr WindowBehaviour kBrowsersWindowBehaviour = 0x10003B;
constexpr WindowBehaviour kOnTopBit = 0x2000;
constexpr float kSmallestSide = 100;
constexpr uint32_t kLabelToken = 0xFF0000;

// Every other message of the window is the browsers': the window's own handlers never see them.
bool TakeEveryMessage(void*, PMessage*)
{
    return true;
}
} // namespace

BrowsersWindow::BrowsersWindow(UIElement* dock, UITabGroup* tabs) : fDock(dock), fTabs(tabs) {}

BrowsersWindow::~BrowsersWindow()
{
    Dock();
}

bool BrowsersWindow::Wanted(const TESKEditor* editor)
{
    return editor != nullptr && editor->Preferences().open_browsers_in_separate_window != 0;
}

void BrowsersWindow::Show(UIWindowBase* mainWindow, PPoint screenPlace, PPoint size, bool onTop,
                          bool takeKeys)
{
    if (fTabs == nullptr) return;
    if (fWindow == nullptr)
    {
        auto* kit = dynamic_cast<UIKitWindow*>(mainWindow);
        if (kit == nullptr) return;
        const float scale = kit->GetUIScale() > 0 ? kit->GetUIScale() : 1.0f;
        const float width = std::max(kSmallestSide, std::floor(size.x));
        const float height = std::max(kSmallestSide, std::floor(size.y));
        const PPoint screen(std::floor(screenPlace.x), std::floor(screenPlace.y));
        auto* made =
            new UIKitWindow(kit->GetPlatform(),
                            PRect(screen.x, screen.y, screen.x + width * scale, screen.y + height * scale),
                            "browsers", "Browsers", kBrowsersWindowType,
                            kBrowsersWindowBehaviour | (onTop ? kOnTopBit : 0) | window_behaviour::kDeferShow,
                            scale, kit->Application());
        made->AddHandler(looper_code::kAnyCode, &TakeEveryMessage, nullptr);
        made->AddHandler(looper_code::kQuitRequest, &BrowsersWindow::QuitRequest, this);
        // Asked before the catch-all above: the newest handler is asked first.
        made->AddHandler(kit_message::kKeyDown, &BrowsersWindow::KeyDown, this);
        made->AddHandler(kit_message::kKeyUp, &BrowsersWindow::KeyUp, this);
        TESKEditor* editor = TESKEditor::Current();
        made->SetHelpSwitch(1);
        made->SetHelpTextMode(editor != nullptr && editor->Options().enableHelp != 0 ? 2 : 0);
        auto* root = new UIElement(VERTICAL, "browsers window", 1, 0);
        root->SetSizeLimits(kSmallestSide, 64000, kSmallestSide, 64000, 1, 1);
        if (made->LockWindow())
        {
            made->SetRootElement(root, nullptr, true, false);
            made->UnlockWindow();
        }
        // The tabs leave the docked area (kept, hidden) for the window's root.
        if (fTabs->Parent() != nullptr) fTabs->Parent()->DetachChild(fTabs);
        root->AddChild(fTabs);
        made->ResizeTo(width, height, true);
        fWindow = made;
        fWindow->SetAlwaysOnTop(onTop);
        fWindow->Run();
    }
    else
        fWindow->SetAlwaysOnTop(onTop);
    if (!fWindow->IsHidden()) return;
    // Opening moves a window whose place lies off the screen's work area back inside it.
    if (takeKeys)
        fWindow->OpenWindow();
    else
        fWindow->OpenWindowWithoutKeys();
}

void BrowsersWindow::Hide()
{
    if (fWindow != nullptr && !fWindow->IsHidden()) fWindow->Hide();
}

void BrowsersWindow::Dock()
{
    if (fWindow == nullptr) return;
    UIKitWindow* leaving = fWindow;
    fWindow = nullptr;
    leaving->Hide();
    // The window's thread may be drawing the tabs: they change windows under its lock.
    if (leaving->LockWindow())
    {
        if (UIElement* root = leaving->GetRootElement(); root != nullptr && fTabs->Parent() == root)
            root->DetachChild(fTabs);
        leaving->SetRootElement(new UIString("window closed", nullptr, kLabelToken, false), nullptr, true,
                                false);
        leaving->UnlockWindow();
    }
    if (fDock != nullptr && fTabs->Parent() == nullptr)
    {
        // The page may be laid out or drawn meanwhile (a plug-in docks from the host's thread when the host
        // takes its view away); that window's lock is never held while the browsers' window is quit below,
        // whose thread may be waiting for it.
        auto* page = dynamic_cast<UIWindowBase*>(fDock->Window());
        const bool locked = page != nullptr && page->LockWindow();
        fDock->AddChild(fTabs);
        if (locked) page->UnlockWindow();
    }
    // Quitting ends the window's looper, which deletes the window.
    leaving->Quit();
}

bool BrowsersWindow::IsShown()
{
    return fWindow != nullptr && !fWindow->IsHidden();
}

float BrowsersWindow::Width()
{
    if (fWindow == nullptr) return -1;
    return fWindow->GetBounds().Width();
}

float BrowsersWindow::Height()
{
    if (fWindow == nullptr) return -1;
    return fWindow->GetBounds().Height();
}

PRect BrowsersWindow::ScreenFrame()
{
    if (fWindow == nullptr) return PRect();
    return fWindow->GetScreenFrame();
}

bool BrowsersWindow::KeyDown(void*, PMessage* message)
{
    const int32_t key = message->GetInt32("key");
    const int32_t modifiers = message->GetInt32("modifiers");
    const int32_t character = message->GetInt32("char");
    TESKEditor* editor = TESKEditor::Current();
    UIWindowBase* main = editor != nullptr ? editor->GetWindow() : nullptr;
    if (main == nullptr) return true;
    main->PostLambda(
        [key, modifiers, character](PMessage*, void*)
        {
            TESKEditor* now = TESKEditor::Current();
            if (now == nullptr || now->GetSong() == nullptr) return true;
            // A notice or question of the editor's window holds its keys: nothing runs behind it.
            if (auto* kit = dynamic_cast<UIKitWindow*>(now->GetWindow());
                kit != nullptr && (!kit->OpenAlertLayers().empty() || !kit->OpenQuestionLayers().empty()))
                return true;
            now->DispatchShortcut(key, modifiers, character);
            return true;
        });
    return true;
}

bool BrowsersWindow::KeyUp(void*, PMessage* message)
{
    const int32_t key = message->GetInt32("key");
    const int32_t modifiers = message->GetInt32("modifiers");
    TESKEditor* editor = TESKEditor::Current();
    UIWindowBase* main = editor != nullptr ? editor->GetWindow() : nullptr;
    if (main == nullptr) return true;
    // A note the key played on the virtual keyboard ends.
    main->PostLambda(
        [key, modifiers](PMessage*, void*)
        {
            if (TESKEditor* now = TESKEditor::Current()) now->HandleKeyUp(key, modifiers);
            return true;
        });
    return true;
}

bool BrowsersWindow::QuitRequest(void* data, PMessage*)
{
    auto* self = static_cast<BrowsersWindow*>(data);
    if (self->fWindow != nullptr) self->fWindow->Hide();
    // The Browsers button and the configuration live on the editor's window.
    if (TESKEditor* editor = TESKEditor::Current())
        if (UIWindowBase* main = editor->GetWindow())
            main->PostLambda(
                [](PMessage*, void*)
                {
                    TESKEditor* now = TESKEditor::Current();
                    if (SongEditorContext* context = now != nullptr ? SongEditorContext::Of(now) : nullptr)
                        context->BrowsersWindowClosed();
                    return true;
                });
    return false;
}
