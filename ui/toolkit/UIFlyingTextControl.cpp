#include "ui/toolkit/UIFlyingTextControl.h"

#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "platform/kit/KitTextEditor.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElementWindow.h"

#include <cmath>
#include <string>

namespace
{
// The window's lock, taken before the record's own: adding or removing the editor repaints the window, which
// takes its lock, and a reader of the text under the window's lock takes the record's after it.
class WindowLockFirst
{
public:
    explicit WindowLockFirst(UIElementWindow* window)
        : fWindow(window != nullptr && window->LockWindow() ? window : nullptr)
    {
    }
    ~WindowLockFirst()
    {
        if (fWindow != nullptr) fWindow->UnlockWindow();
    }
    WindowLockFirst(const WindowLockFirst&) = delete;
    WindowLockFirst& operator=(const WindowLockFirst&) = delete;
    bool Held() const { return fWindow != nullptr; }
    UIElementWindow* Window() const { return fWindow; }

private:
    UIElementWindow* fWindow;
};

constexpr uint32_t kSelectedBorder = 0xED0000;
constexpr uint32_t kSelection = 0xFF0094FF;

PString Copy(const char* text)
{
    PString copy;
    copy.SetTo(text != nullptr ? text : "");
    return copy;
}
} // namespace

UIFlyingTextControl::UIFlyingTextControl(const char* text, const char* hint, float fontSize_,
                                         const PRect& rect_, uint32_t flags_)
    : fontSize(fontSize_), rect(rect_), flags(flags_), fText(Copy(text)), fHint(Copy(hint))
{
}

UIFlyingTextControl::~UIFlyingTextControl() = default;

void UIFlyingTextControl::GoNonBlocking(UIElementWindow* window,
                                        std::function<bool(bool, UIFlyingTextControl*)> result)
{
    fResult = std::move(result);
    fWindow = window;
    fPostWindow.store(window, std::memory_order_release);
    if (window == nullptr) return;
    fClosed.store(false, std::memory_order_release);
    window->fInPlaceEditing.store(true, std::memory_order_release);
    window->RunOnUIThread([self = shared_from_this()] { self->Open(); });
}

void UIFlyingTextControl::Open()
{
    const WindowLockFirst windowLock(fPostWindow.load(std::memory_order_acquire));
    if (!windowLock.Held()) return;
    // Held throughout, so that the window cannot be detached half-way.
    std::lock_guard lock(fMutex);
    if (IsClosed() || fWindow == nullptr || fWindow != windowLock.Window()) return;
    PFontManager* manager = PFontManager::Get();
    float size = fontSize != 0 ? std::fabs(fontSize) : static_cast<float>(manager->BaseSize());
    size /= fWindow->GetUIScale();
    PFont* font = manager->GetFont("system", font_flags::Medium, size, 0);

    auto editor = std::make_shared<KitTextEditor>(fWindow->GetPlatform());
    editor->SetFont(font);
    if (font != nullptr) font->Release();
    const bool singleLine = (flags & kSingleLine) != 0;
    editor->SetHint(std::string(fHint.View()));
    editor->SetMultiLine(!singleLine);
    editor->SetText(std::string(fText.View()));
    editor->SetBounds(PRect(std::trunc(rect.left), std::trunc(rect.top),
                            std::trunc(rect.left) + std::trunc(rect.Width()),
                            std::trunc(rect.top) + std::trunc(rect.Height())));
    editor->SetEditable(true);
    // The notifications hold the record weakly: an editor outliving its record tells nobody.
    std::weak_ptr<UIFlyingTextControl> weak = weak_from_this();
    editor->onEnter = [weak]
    {
        auto self = weak.lock();
        if (self == nullptr) return;
        (void)self->GetText();
        if (self->enterCallback != nullptr) self->enterCallback(self.get(), self->user);
    };
    editor->onEscape = [weak]
    {
        auto self = weak.lock();
        if (self == nullptr) return;
        self->fClosed.store(true, std::memory_order_release);
        if (self->fResult) self->fResult(false, self.get());
    };
    editor->onTextChanged = [weak]
    {
        auto self = weak.lock();
        if (self == nullptr) return;
        (void)self->GetText();
        if (self->changeCallback != nullptr) self->changeCallback(self.get(), 0, self->user);
    };
    editor->onTab = [weak]
    {
        auto self = weak.lock();
        if (self == nullptr) return;
        (void)self->GetText();
        if (self->changeCallback != nullptr) self->changeCallback(self.get(), '\t', self->user);
    };
    KitTextEditor::theme& look = KitTextEditor::Defaults();
    look.rounding = 0;
    look.selection = kSelection;
    look.border = ResolveColorToken(kSelectedBorder);
    editor->SetRounding(0);
    editor->RequestFocus();
    // A ForceClose may have come while the editor was made.
    if (IsClosed()) return;
    fEditor = editor;
    fWindow->AddKitEditor(editor);
    // A ForceClose that came while the editor was being added found this step running and left the editor
    // to it (see ForceClose).
    // A ForceClose that came while the editor was being added has queued the rest of its work behind this
    // step; the editor it could not see goes here.
    if (IsClosed())
    {
        fEditor = nullptr;
        fWindow->RemoveKitEditor(editor.get());
    }
}

void UIFlyingTextControl::ForceClose(bool)
{
    fClosed.store(true, std::memory_order_release);
    // A caller may hold the window lock (a field removed from its window mid-edit), which the open step takes
    // while it holds this record's lock: waiting here could deadlock. An open step that is running sees the
    // closed flag when it has added its editor and takes it down itself.
    std::unique_lock lock(fMutex, std::try_to_lock);
    if (!lock.owns_lock())
    {
        // Another thread holds the record (the open step, or a reader of the text): the close runs again on
        // the UI thread once that is done.
        if (UIElementWindow* window = fPostWindow.load(std::memory_order_acquire))
            window->RunOnUIThread([self = shared_from_this()] { self->ForceClose(true); });
        return;
    }
    UIElementWindow* window = fWindow;
    const bool editing = fEditor != nullptr;
    // Let go of before the close, which may run here at once and takes the window's lock before the record's.
    lock.unlock();
    if (window == nullptr) return;
    if (editing) window->RunOnUIThread([self = shared_from_this()] { self->Close(); });
    UICursor::SetTo(static_cast<CursorShape>(0), window);
    window->fInPlaceEditing.store(false, std::memory_order_release);
}

void UIFlyingTextControl::Close()
{
    std::shared_ptr<KitTextEditor> editor;
    // The window's lock before the record's, as Open takes them (taking the editor away repaints the window).
    const WindowLockFirst windowLock(fPostWindow.load(std::memory_order_acquire));
    std::lock_guard lock(fMutex);
    editor = std::move(fEditor);
    fEditor = nullptr;
    if (editor == nullptr) return;
    fText.SetTo(editor->Text().c_str());
    if (fWindow != nullptr) fWindow->RemoveKitEditor(editor.get());
}

void UIFlyingTextControl::DetachWindow()
{
    std::lock_guard lock(fMutex);
    fWindow = nullptr;
    fPostWindow.store(nullptr, std::memory_order_release);
}

PString UIFlyingTextControl::GetText()
{
    std::lock_guard lock(fMutex);
    if (fEditor != nullptr) fText.SetTo(fEditor->Text().c_str());
    PString copy;
    copy.SetTo(fText.String());
    return copy;
}
