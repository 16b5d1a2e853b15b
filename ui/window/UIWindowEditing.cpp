#include "framework/PFont.h"
#include "framework/PTime.h"
#include "ui/toolkit/UIFlyingTextControl.h"
#include "ui/window/UIWindowBase.h"

namespace
{
// How long a new edit waits for the previous one to finish closing.
constexpr int kCloseWaitSteps = 200;
constexpr int64_t kCloseWaitStepMicros = 10000;
} // namespace

std::shared_ptr<UIFlyingTextControl> UIWindowBase::CurrentEditor()
{
    PAutoLock lock(fEditorLock);
    return lock ? fEditor : nullptr;
}

void UIWindowBase::EditorEntered(UIFlyingTextControl* control, void* user)
{
    auto* window = static_cast<UIWindowBase*>(user);
    // Enter on an editor that is no longer the window's own ends nothing.
    if (window->CurrentEditor().get() != control) return;
    window->fEndingByEnter.store(true, std::memory_order_release);
    window->EndEditing(true);
    window->fEndingByEnter.store(false, std::memory_order_release);
}

void UIWindowBase::EditorChanged(UIFlyingTextControl* control, int32_t key, void* user)
{
    auto* window = static_cast<UIWindowBase*>(user);
    if (window->EditState() != 1) return;
    std::function<void(const PString&, char)> change;
    {
        PAutoLock lock(window->fEditorLock);
        if (!lock || window->fEditor.get() != control) return;
        change = window->fEditChange;
    }
    if (change) change(control->GetText(), static_cast<char>(key));
}

void UIWindowBase::StartEditing(PRect rect, const char* text, const char* hint,
                                std::function<void(const PString&, bool)> done,
                                std::function<void(const PString&, char)> change, bool firstOption,
                                PFont* font, bool secondOption, int32_t style)
{
    if (!IsValid()) return;
    if (EditState() == 1) EndEditing(true);
    for (int step = 0; step < kCloseWaitSteps && EditState() == 2; ++step)
        SleepMicroseconds(kCloseWaitStepMicros);

    const uint32_t flags = (static_cast<uint32_t>(secondOption) << 12) |
                           ((static_cast<uint32_t>(style) & 1) << 9) |
                           (static_cast<uint32_t>(firstOption) << 6) | static_cast<uint32_t>(style);
    auto control =
        std::make_shared<UIFlyingTextControl>(text, hint, font != nullptr ? font->Size() : 0, rect, flags);
    control->enterCallback = EditorEntered;
    control->changeCallback = EditorChanged;
    control->user = this;
    {
        PAutoLock lock(fEditorLock);
        if (!lock) return;
        fEditDone = std::move(done);
        fEditChange = std::move(change);
        fEditor = control;
        fEditState.store(1, std::memory_order_release);
    }
    control->GoNonBlocking(this,
                           [this](bool accepted, UIFlyingTextControl*)
                           {
                               EndEditing(accepted);
                               return true;
                           });
}

void UIWindowBase::EndEditing(bool accepted)
{
    if (EditState() != 0) EndNativeEditing(accepted);
    int32_t editing = 1;
    if (fEditState.compare_exchange_strong(editing, 2, std::memory_order_acq_rel))
    {
        std::shared_ptr<UIFlyingTextControl> control;
        std::function<void(const PString&, bool)> done;
        {
            PAutoLock lock(fEditorLock);
            control = std::move(fEditor);
            fEditor = nullptr;
            done = std::move(fEditDone);
            fEditDone = nullptr;
            fEditChange = nullptr;
        }
        PString result;
        if (control != nullptr)
        {
            result = control->GetText();
            // Closed outside the editor lock: taking the editor down takes the window lock.
            control->ForceClose(true);
        }
        fEditState.store(0, std::memory_order_release);
        if (done) done(result, accepted);
        return;
    }
    if (editing != 0) return; // closing already
    std::shared_ptr<UIFlyingTextControl> control;
    {
        PAutoLock lock(fEditorLock);
        control = std::move(fEditor);
        fEditor = nullptr;
    }
    if (control != nullptr) control->ForceClose(true);
}

PString UIWindowBase::GetEditedText()
{
    std::shared_ptr<UIFlyingTextControl> control = CurrentEditor();
    if (control == nullptr || EditState() != 1) return PString();
    return control->GetText();
}

void UIWindowBase::DropEditing()
{
    int32_t editing = 1;
    if (!fEditState.compare_exchange_strong(editing, 2, std::memory_order_acq_rel)) return;
    std::shared_ptr<UIFlyingTextControl> control;
    {
        PAutoLock lock(fEditorLock);
        control = std::move(fEditor);
        fEditor = nullptr;
        // The done function belongs to the widget that is going: it is never called.
        fEditDone = nullptr;
        fEditChange = nullptr;
    }
    if (control != nullptr) control->ForceClose(true);
    fEditState.store(0, std::memory_order_release);
}
