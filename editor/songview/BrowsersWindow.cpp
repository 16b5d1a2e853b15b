#include "editor/songview/BrowsersWindow.h"

#include "editor/EditorPreferences.h"
#include "editor/TESKEditor.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/PLooper.h"
#include "framework/PMessage.h"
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
// Made no lower than this beside a low page: a list shows a few rows at least.
constexpr float kLeastFirstHeight = 300;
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
    return editor != nullptr && editor->GetUnit() == nullptr &&
           editor->Preferences().open_browsers_in_separate_window != 0;
}

void BrowsersWindow::Show(UIWindowBase* mainWindow, const PRect& place, bool onTop)
{
    if (fTabs == nullptr) return;
    if (fWindow == nullptr)
    {
        auto* kit = dynamic_cast<UIKitWindow*>(mainWindow);
        if (kit == nullptr) return;
        const float scale = kit->GetUIScale() > 0 ? kit->GetUIScale() : 1.0f;
        const float width = std::max(kSmallestSide, std::floor(place.Width()));
        const float height = std::max(kLeastFirstHeight, std::floor(place.Height()));
        PPoint screen;
        kit->WindowToScreen(&screen, PPoint(place.left, place.top));
        auto* made =
            new UIKitWindow(kit->GetPlatform(),
                            PRect(screen.x, screen.y, screen.x + width * scale, screen.y + height * scale),
                            "browsers", "Browsers", kBrowsersWindowType,
                            kBrowsersWindowBehaviour | (onTop ? kOnTopBit : 0) | window_behaviour::kDeferShow,
                            scale, kit->Application());
        made->AddHandler(looper_code::kAnyCode, &TakeEveryMessage, nullptr);
        made->AddHandler(looper_code::kQuitRequest, &BrowsersWindow::QuitRequest, this);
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
        fWindow->RunAndOpen();
        return;
    }
    fWindow->SetAlwaysOnTop(onTop);
    if (fWindow->IsHidden()) fWindow->OpenWindow();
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
    if (fDock != nullptr && fTabs->Parent() == nullptr) fDock->AddChild(fTabs);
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
