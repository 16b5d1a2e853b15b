#include "editor/inspectors/UILayerDisplayer.h"

#include "editor/TESKEditor.h"
#include "editor/inspectors/InspectorRows.h"
#include "editor/inspectors/UIInspector.h"
#include "framework/FourCC.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "ui/toolkit/ElementWindowLock.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIRoundedBackground.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

namespace
{
constexpr uint32_t kCloseButtonFillToken = 0xA30000;
constexpr uint32_t kTitleToken = 0xF30000;
constexpr int32_t kVerticalGroup = 2;
constexpr uint32_t kLabelToken = 0xFF0000;
constexpr WindowType kInspectorWindowType = 4;
constexpr WindowBehaviour kInspectorWindowBehaviour = 0x10003B;
constexpr WindowBehaviour kOnTopBit = 0x2000;
const PRect kUnsetPanelFrame{0, 0, -1, -1};
constexpr float kUnlimited = 64000;

// Every message of the separate window is the panel's: the window's own handlers never see them.
bool TakeEveryMessage(void*, PMessage*)
{
    return true;
}

bool SeparateWindowQuitRequest(void* data, PMessage*)
{
    return static_cast<UILayerDisplayer*>(data)->OnWindowQuitRequest();
}

// The panel's fill: the background moved a part of the way to white, alpha kept.
uint32_t TowardsWhite(uint32_t colour, uint32_t keep, uint32_t add)
{
    uint32_t result = colour & 0xFF000000u;
    for (int shift : {16, 8, 0})
        result |= (((keep * ((colour >> shift) & 0xFF) + add) >> 8) & 0xFF) << shift;
    return result;
}

float AlternateFontLineHeight()
{
    PFont* font = PFontManager::Get()->GetAlternateFont();
    const int32_t height = font != nullptr ? font->GetMetrics(nullptr, nullptr, nullptr) : 16;
    if (font != nullptr) font->Release();
    return static_cast<float>(height);
}

void NotifyTree(UIElement* element, uint32_t code)
{
    element->Notify(code);
    for (int i = 0; i < element->CountChildren(); ++i)
        NotifyTree(element->ChildAt(i), code);
}

// The window lock, only tried: a busy window skips the step.
class TriedWindowLock
{
public:
    explicit TriedWindowLock(UIWindowBase* window) : fWindow(window)
    {
        fLocked = window != nullptr && window->IsValid() && window->LockWindow();
    }
    ~TriedWindowLock()
    {
        if (fLocked) fWindow->UnlockWindow();
    }
    explicit operator bool() const { return fLocked; }

private:
    UIWindowBase* fWindow;
    bool fLocked = false;
};
// Every displayer alive, so that a window's end can close the panels shown in it without knowing which
// inspectors exist. Inspectors are made on the start-up job's thread too, hence the lock; it is recursive
// because closing a panel may end an inspector on the same thread. Never destroyed: displayers of
// process-wide inspectors end at exit.
struct LiveDisplayers
{
    std::recursive_mutex mutex;
    std::set<UILayerDisplayer*> displayers;
};

LiveDisplayers& Displayers()
{
    static auto* live = new LiveDisplayers;
    return *live;
}
} // namespace

UILayerDisplayer::UILayerDisplayer(UIInspector* owner) : owner(owner)
{
    std::lock_guard guard(Displayers().mutex);
    Displayers().displayers.insert(this);
}

UILayerDisplayer::~UILayerDisplayer()
{
    std::lock_guard guard(Displayers().mutex);
    Displayers().displayers.erase(this);
}

void UILayerDisplayer::CloseEveryPanelIn(UIWindowBase* target)
{
    // The window's lock first, as a panel registry's walk holds it while it makes inspectors: the two locks
    // are always taken in that order.
    TriedWindowLock lock(target);
    if (!lock) return;
    std::lock_guard guard(Displayers().mutex);
    const std::vector<UILayerDisplayer*> snapshot(Displayers().displayers.begin(),
                                                  Displayers().displayers.end());
    for (UILayerDisplayer* displayer : snapshot)
    {
        // One closed before may have ended another.
        if (Displayers().displayers.count(displayer) == 0) continue;
        if (displayer->window == target && displayer->layerId != 0 && displayer->IsOpen()) displayer->Close();
    }
}

UIWindowBase* UILayerDisplayer::LiveWindowOf(void* pointer)
{
    if (pointer == nullptr) return nullptr;
    for (UIKitWindow* live : UIKitWindow::LiveWindows())
        if (pointer == static_cast<void*>(live) ||
            pointer == static_cast<void*>(static_cast<UIElementWindow*>(live)))
            return live;
    return nullptr;
}

void UILayerDisplayer::GenerateRootElement()
{
    if (root != nullptr) return;
    auto* background =
        new UIRoundedBackground(TowardsWhite(owner->backgroundColor, 240, 4080), owner->backgroundColor);
    background->SetScaledSize(owner->cornerRadius);
    background->edgeColor = owner->borderColor;
    background->edgeStyle = UIRoundedBackground::kSolidEdge;
    background->resizeGrip = true;
    background->SetGroupKind(kVerticalGroup);
    background->SetMargins(1, 2, 1, 10);
    background->SetName("inspector panel");

    UIElement* header = new UIElement(HORIZONTAL, "inspector header", 0, 0);
    const float lineHeight = AlternateFontLineHeight();
    auto* close = new UIButton("X", [this](UIButton*) { owner->SendMessage(FourCC("Clos"), false, 0); });
    close->SetupAsIconButton(FourCC("clea"), FourCC("clea"), true, "Close inspector",
                             static_cast<int>(lineHeight), 1.2f, 0, 0xFFFF4040);
    close->SetRounded(kCloseButtonFillToken, static_cast<int>(lineHeight / 2), false);
    close->SetSizeLimits(lineHeight, lineHeight, lineHeight, lineHeight, 0, 0.5f);
    header->AddChild(close);
    if (!owner->title.IsEmpty())
    {
        PFont* font = PFontManager::Get()->GetAlternateFont();
        auto* title = new UIString(owner->title.String(), font, kTitleToken, false);
        if (font != nullptr) font->Release();
        title->SetSizeLimits(1, 64000, 1, 64000, -2, 0);
        header->AddChild(title);
    }
    if (owner->headerElement != nullptr) header->AddChild(owner->headerElement);
    // The view buttons: the default kind's button is the selected one when there is one.
    bool found = false;
    for (int i = 0; i < owner->buttons.CountItems(); ++i)
    {
        UIButton* button = owner->buttons.ItemAt(i);
        const PMessage* message = button->Message();
        if (!found && message != nullptr && message->GetInt32("kind") == owner->activeButton)
        {
            owner->activeIndex = i;
            found = true;
        }
        header->AddChild(button);
    }
    if (!found && owner->buttons.CountItems() > 0)
    {
        const PMessage* first = owner->buttons.ItemAt(0)->Message();
        owner->activeIndex = 0;
        owner->activeButton = first != nullptr ? first->GetInt32("kind") : owner->activeButton;
        owner->WriteActiveButton();
    }
    for (int i = 0; i < owner->buttons.CountItems(); ++i)
        owner->buttons.ItemAt(i)->SetState(i == owner->activeIndex ? 1 : 0);
    header->FixSizeToPreferred();
    background->AddChild(header);
    if (owner->activeIndex >= 0 && owner->activeIndex < owner->views.CountItems())
        background->AddChild(owner->views.ItemAt(owner->activeIndex));
    root = background;
}

void UILayerDisplayer::RefreshRoot()
{
    if (root == nullptr) return;
    UIElement* wanted = owner->activeIndex >= 0 && owner->activeIndex < owner->views.CountItems()
                            ? owner->views.ItemAt(owner->activeIndex)
                            : nullptr;
    const int count = root->CountChildren();
    UIElement* last = count > 1 ? root->ChildAt(count - 1) : nullptr;
    if (last == wanted) return;
    // The old view stays the inspector's: it is taken out, not deleted.
    if (last != nullptr) root->DetachChild(last);
    if (wanted != nullptr) root->AddChild(wanted);
    owner->ReadThemeColours();
    auto* background = static_cast<UIRoundedBackground*>(root);
    background->colorToken = TowardsWhite(owner->backgroundColor, 208, 12240);
    background->secondColorToken = owner->backgroundColor;
}

void UILayerDisplayer::TargetSize(float* width, float* height, PPoint room) const
{
    // The whole tree's limits: a view changed while its window had no layout pending keeps stale ones.
    UIScrollGroup* body = ScrollingBody();
    if (body != nullptr) body->SetRoom(kUnlimited, kUnlimited);
    root->CalculateGroupLimits();
    if (body == nullptr || !(room.x > 0) || !(room.y > 0))
    {
        TargetSizeWithin(width, height);
        return;
    }
    // A view that scrolls asks for no more than the room leaves besides the panel's header and edges, so
    // that the panel fits (at a large UI font) however the view's smallest size grows later, as its tabs
    // flow into more rows.
    body->SetRoom(room.x - (root->MinWidth() - body->MinWidth()),
                  room.y - (root->MinHeight() - body->MinHeight()));
    root->CalculateGroupLimits();
    TargetSizeWithin(width, height);
    *width = std::min(*width, room.x);
    *height = std::min(*height, room.y);
}

PPoint UILayerDisplayer::WorkAreaRoom(UIWindowBase* window)
{
    // The screen's work area less the window manager's frame, in the screen's pixels, which are the panel's.
    const PRect area = window != nullptr ? window->ClientWorkArea() : PRect(0, 0, -1, -1);
    return area.IsValid() ? PPoint(area.Width(), area.Height()) : PPoint(0, 0);
}

PPoint UILayerDisplayer::BoundsRoom(UIWindowBase* window)
{
    const PRect bounds = window != nullptr ? window->GetBounds() : PRect(0, 0, -1, -1);
    return bounds.IsValid() ? PPoint(bounds.Width(), bounds.Height()) : PPoint(0, 0);
}

UIScrollGroup* UILayerDisplayer::ScrollingBody() const
{
    const int index = owner->activeIndex;
    if (index < 0 || index >= owner->views.CountItems()) return nullptr;
    auto* body = dynamic_cast<UIScrollGroup*>(owner->views.ItemAt(index));
    return body != nullptr && (body->GroupFlags() & UISG_CONTENT_SIZE_IN_ROOM) ? body : nullptr;
}

void UILayerDisplayer::TargetSizeWithin(float* width, float* height) const
{
    const int index = owner->activeIndex;
    const PRect frame =
        index >= 0 && index < UIInspector::kFrameSlots ? owner->layerFrames[index] : PRect{0, 0, -1, -1};
    if (!UIInspector::IsSetFrame(frame))
    {
        *width = root->PreferredWidth();
        *height = root->PreferredHeight();
        return;
    }
    *width = frame.Width();
    *height = frame.Height();
    // A stored width narrower than the rows of the view ask for opens at the preferred width: the rows break
    // into further lines only where the room is short, not in a panel that a user can widen.
    if (*width > root->MaxWidth() || *width < UnbrokenMinWidth(root)) *width = root->PreferredWidth();
    if (*height > root->MaxHeight() || *height < root->MinHeight()) *height = root->PreferredHeight();
}

bool UILayerDisplayer::WantsSeparateWindow() const
{
    TESKEditor* editor = TESKEditor::Current();
    if (editor == nullptr) return false;
    if (editor->Preferences().open_inspectors_in_separate_window == 0) return false;
    const char* name = owner->Name();
    return name == nullptr || std::string_view(name) != "Composition";
}

void UILayerDisplayer::EndSeparateWindow(UIWindowBase* leaving)
{
    // The panel's root stays with the inspector for the next Go: the window lets go of it without deleting
    // it.
    if (leaving->LockWindow())
    {
        leaving->SetRootElement(new UIString("window closed", nullptr, kLabelToken, false), nullptr, false,
                                false);
        leaving->UnlockWindow();
    }
    // Quitting ends the window's looper, which deletes the window.
    leaving->Quit();
}

void UILayerDisplayer::DismantleSeparateWindow()
{
    if (separateWindow == nullptr) return;
    UIWindowBase* leaving = separateWindow;
    separateWindow = nullptr;
    fWindowEditor = nullptr;
    leaving->PostMessage(looper_code::kQuitRequest);
    if (window == leaving) window = nullptr;
    EndSeparateWindow(leaving);
    if (root != nullptr) root->SetContext(owner);
}

void UILayerDisplayer::DetachEveryWindowOf(const TESKEditor* editor)
{
    if (editor == nullptr) return;
    // Taken out under the registry's lock, ended after it: a window's lock is never taken inside the
    // registry's, and ending a window waits for its thread, which may be making an inspector.
    std::vector<UIWindowBase*> leaving;
    {
        std::lock_guard guard(Displayers().mutex);
        for (UILayerDisplayer* displayer : Displayers().displayers)
        {
            if (displayer->separateWindow == nullptr || displayer->fWindowEditor != editor) continue;
            displayer->owner->WriteActiveButton();
            leaving.push_back(displayer->separateWindow);
            if (displayer->window == displayer->separateWindow) displayer->window = nullptr;
            displayer->separateWindow = nullptr;
            displayer->fWindowEditor = nullptr;
        }
    }
    for (UIWindowBase* window : leaving)
        EndSeparateWindow(window);
}

void UILayerDisplayer::Go(UIWindowBase* target, PPoint point, int flags)
{
    if (target == nullptr) return;
    if (WantsSeparateWindow())
    {
        ShowInWindow(target, point, flags);
        return;
    }
    DismantleSeparateWindow();
    TriedWindowLock lock(target);
    if (!lock) return;
    GenerateRootElement();
    RefreshRoot();
    float width = 0;
    float height = 0;
    TargetSize(&width, &height, BoundsRoom(target));
    const PRect bounds = target->GetBounds();
    const int index = owner->activeIndex;
    const PRect stored =
        index >= 0 && index < UIInspector::kFrameSlots ? owner->layerFrames[index] : PRect{0, 0, -1, -1};
    if (flags == kCentre)
        point = PPoint(std::floor((bounds.Width() - width) / 2), std::floor((bounds.Height() - height) / 2));
    else if ((flags & kStoredPosition) != 0 && UIInspector::IsSetFrame(stored))
        point = PPoint(stored.left, stored.top);
    // Kept inside the window, never at negative coordinates.
    point.x = std::max(0.0f, std::min(point.x, bounds.Width() - width));
    point.y = std::max(0.0f, std::min(point.y, bounds.Height() - height));

    UIWindowBase::layer_info* layer = layerId != 0 && window == target ? target->FindLayer(layerId) : nullptr;
    if (layer != nullptr)
    {
        const bool wasOpen = layer->opacity > 0;
        layer->opacity = owner->layerOpacity;
        if (!(wasOpen && (flags & kKeepPosition) != 0)) target->MoveLayer(layer, point);
        target->ResizeLayer(layer, width, height);
    }
    else
    {
        if (window != nullptr && window != target) Detach();
        root->SetFrame(PRect{0, 0, width, height});
        layerId =
            target->AddLayer(root, point, owner->layerOpacity, 0x160 | layer_flag::kKeepInside, 0, false);
        if (UIWindowBase::layer_info* added = target->FindLayer(layerId))
            target->ResizeLayer(added, width, height);
        // The panel's own steps take the layer away without its handler; a handler that runs is the window
        // removing its layers as it closes, and the panel's root goes with them.
        if (layerId != 0) target->SetHandlerById(layerId, [this](layer_id) { RootTakenByWindow(); });
    }
    root->SetContext(owner);
    window = target;
    owner->SendMessage(FourCC("opn!"), false, 0);
}

void UILayerDisplayer::ShowInWindow(UIWindowBase* target, PPoint point, int)
{
    UIWindowBase* shownIn = separateWindow != nullptr ? separateWindow : target;
    if (shownIn == nullptr) return;
    PRect remembered = kUnsetPanelFrame;
    if (root != nullptr)
    {
        owner->StoreFrame();
        RefreshRoot();
        remembered = root->GetFrame();
    }
    else
        GenerateRootElement();
    // The panel leaves a layer it was shown in before.
    if (layerId != 0 && window != nullptr && window != separateWindow)
    {
        TriedWindowLock lock(window);
        if (lock)
            if (UIWindowBase::layer_info* layer = window->FindLayer(layerId))
                window->RemoveLayer(layer, false, false);
        layerId = 0;
    }

    const bool made = separateWindow == nullptr;
    if (made)
    {
        TESKEditor* editor = TESKEditor::Current();
        const bool onTop = editor != nullptr && editor->Preferences().open_inspector_windows_on_top != 0;
        auto* kit = dynamic_cast<UIKitWindow*>(target);
        auto* created =
            new UIKitWindow(target->GetPlatform(), PRect(100, 100, 116, 116), "inspector", "Inspector",
                            kInspectorWindowType, kInspectorWindowBehaviour | (onTop ? kOnTopBit : 0),
                            target->GetUIScale(), kit != nullptr ? kit->Application() : nullptr);
        if (onTop) created->SetAlwaysOnTop(true);
        fWindowEditor = editor;
        created->AddHandler(looper_code::kAnyCode, &TakeEveryMessage, nullptr);
        created->AddHandler(looper_code::kQuitRequest, &SeparateWindowQuitRequest, this);
        created->SetHelpSwitch(1);
        created->SetHelpTextMode(editor != nullptr && editor->Options().enableHelp != 0 ? 2 : 0);
        separateWindow = created;
        if (created->LockWindow())
        {
            created->SetRootElement(root, nullptr, false, true);
            created->UnlockWindow();
        }
    }
    window = separateWindow;
    layerId = 0;

    {
        TriedWindowLock lock(separateWindow);
        if (lock)
        {
            root->CalculateGroupLimits();
            root->SetContext(owner);
            root->MoveTo(PPoint(0, 0));
            float width = 0;
            float height = 0;
            // A window just made opens on the screen of the window it opens from; one shown before stays on
            // its own. It opens no larger than that screen's work area, and the view scrolls inside it.
            const PPoint room = WorkAreaRoom(made ? target : separateWindow);
            TargetSize(&width, &height, room);
            if (made && !UIInspector::IsSetFrame(remembered))
            {
                // A panel built just now takes its content's size.
                width = root->PreferredWidth();
                height = root->PreferredHeight();
                if (room.x > 0 && room.y > 0)
                {
                    width = std::min(width, room.x);
                    height = std::min(height, room.y);
                }
            }
            root->ResizeTo(width, height, true);
            const float scale = separateWindow->GetUIScale() > 0 ? separateWindow->GetUIScale() : 1.0f;
            separateWindow->ResizeTo(std::floor(width / scale), std::floor(height / scale), true);
        }
    }
    if (made)
    {
        const float scale = separateWindow->GetUIScale() > 0 ? separateWindow->GetUIScale() : 1.0f;
        PPoint screen(std::floor(point.x / scale), std::floor(point.y / scale));
        if (auto* kit = dynamic_cast<UIKitWindow*>(target)) kit->WindowToScreen(&screen, screen);
        separateWindow->MoveTo(screen);
        separateWindow->RunAndOpen();
    }
    else if (separateWindow->IsHidden())
        separateWindow->OpenWindow();
    owner->SendMessage(FourCC("opn!"), false, 0);
}

bool UILayerDisplayer::OnWindowQuitRequest()
{
    // Read once: the inspector's end may let go of the window from its own thread during this request (its
    // quit then waits for this dispatch to end before the window goes).
    if (UIWindowBase* own = separateWindow)
    {
        owner->StoreFrame();
        own->Hide();
    }
    return false;
}

void UILayerDisplayer::SelectPropertiesView()
{
    int found = -1;
    for (int i = 0; i < owner->buttons.CountItems(); ++i)
    {
        const PMessage* message = owner->buttons.ItemAt(i)->Message();
        if (message != nullptr && message->GetInt32("kind") == UIInspector::kPropertiesKind)
        {
            found = i;
            break;
        }
    }
    const int old = owner->activeIndex;
    owner->activeIndex = found;
    SelectView(old, found);
}

void UILayerDisplayer::SelectButtonOfKind(int kind)
{
    for (int i = 0; i < owner->buttons.CountItems(); ++i)
    {
        const PMessage* message = owner->buttons.ItemAt(i)->Message();
        if (message == nullptr || message->GetInt32("kind") != kind) continue;
        owner->activeIndex = i;
        for (int j = 0; j < owner->buttons.CountItems(); ++j)
            owner->buttons.ItemAt(j)->SetState(j == i ? 1 : 0);
        return;
    }
}

void UILayerDisplayer::SelectView(int oldIndex, int newIndex)
{
    // The view buttons' states change under their window's lock: this runs on the inspector's looper, while
    // the main thread presses and draws the buttons under that lock.
    const ElementWindowLock buttonsLock(owner->buttons.CountItems() > 0 ? owner->buttons.ItemAt(0) : nullptr);
    if (buttonsLock.Refused()) return;
    if (oldIndex == newIndex)
    {
        if (newIndex < 0 || newIndex >= owner->buttons.CountItems()) return;
        UIButton* button = owner->buttons.ItemAt(newIndex);
        button->SetState(1);
        const PMessage* message = button->Message();
        const int32_t kind = message != nullptr ? message->GetInt32("kind") : owner->activeButton;
        if (kind != owner->activeButton)
        {
            owner->activeButton = kind;
            owner->WriteActiveButton();
        }
        return;
    }
    for (int i = 0; i < owner->buttons.CountItems(); ++i)
        owner->buttons.ItemAt(i)->SetState(i == newIndex ? 1 : 0);
    if (root == nullptr) return;
    TriedWindowLock lock(window);
    if (window != nullptr && !lock) return;
    RefreshRoot();
    float width = 0;
    float height = 0;
    TargetSize(&width, &height, window == separateWindow ? WorkAreaRoom(window) : BoundsRoom(window));
    root->ResizeTo(width, height, true);
    if (window != nullptr)
        if (UIWindowBase::layer_info* layer = window->FindLayer(layerId))
            window->ResizeLayer(layer, width, height);
}

void UILayerDisplayer::Close()
{
    owner->WriteActiveButton();
    owner->StoreFrame();
    if (layerId == 0)
    {
        if (separateWindow != nullptr) separateWindow->PostMessage(looper_code::kQuitRequest);
        return;
    }
    if (window == nullptr) return;
    TriedWindowLock lock(window);
    if (!lock) return;
    if (UIWindowBase::layer_info* layer = window->FindLayer(layerId); layer != nullptr)
    {
        layer->opacity = 0;
        NotifyTree(root, FourCC("Hide"));
        PRect frame = root->GetFrame();
        window->Invalidate(frame, false);
    }
    owner->SendMessage(FourCC("cls!"), false, 0);
}

void UILayerDisplayer::RootTakenByWindow()
{
    if (root == nullptr) return;
    // The views, the view buttons and the header's own element belong to the inspector, which builds a new
    // root around them at its next Go: they leave the tree before the window deletes it.
    const auto rescue = [this](UIElement* element)
    {
        if (element == nullptr || element == root || !root->HasDescendant(element)) return;
        if (UIElement* parent = element->Parent()) parent->DetachChild(element);
    };
    for (int i = 0; i < owner->views.CountItems(); ++i)
        rescue(owner->views.ItemAt(i));
    for (int i = 0; i < owner->buttons.CountItems(); ++i)
        rescue(owner->buttons.ItemAt(i));
    rescue(owner->headerElement);
    root = nullptr;
    layerId = 0;
    window = nullptr;
}

void UILayerDisplayer::Detach()
{
    owner->WriteActiveButton();
    if (layerId != 0 && window != nullptr)
    {
        TriedWindowLock lock(window);
        if (lock)
            if (UIWindowBase::layer_info* layer = window->FindLayer(layerId))
                window->RemoveLayer(layer, false, false);
        layerId = 0;
        owner->SendMessage(FourCC("cls!"), false, 0);
    }
    else if (separateWindow != nullptr)
    {
        UIWindowBase* leaving = separateWindow;
        separateWindow = nullptr;
        fWindowEditor = nullptr;
        EndSeparateWindow(leaving);
    }
    window = nullptr;
}

bool UILayerDisplayer::IsOpen() const
{
    if (window != nullptr && layerId != 0)
        if (UIWindowBase::layer_info* layer = window->FindLayer(layerId);
            layer != nullptr && layer->opacity > 0)
            return true;
    return separateWindow != nullptr && !separateWindow->IsHidden();
}
