#include "editor/inspectors/UIInspector.h"

#include "editor/KeyboardFocusHandler.h"
#include "editor/KeyboardShortcut.h"
#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/Object.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/window/UIWindowBase.h"

namespace
{
constexpr int32_t kInspectorLevel = 50;
constexpr uint32_t kBackgroundToken = 0x300000;
constexpr uint32_t kBorderToken = 0x3A0000;
constexpr uint32_t kCornerToken = 0x390000;
constexpr uint32_t kViewButtonFillToken = 0xA30000;
constexpr uint32_t kOperationsFillToken = 0xF10000;
constexpr uint32_t kOperationsStyle = 289;
const PRect kUnsetFrame{0, 0, -1, -1};
const PRect kFirstPanelFrame{100, 100, 500, 500};

float AlternateLineHeight()
{
    PFontManager* manager = PFontManager::Get();
    PFont* font = manager->GetAlternateFont();
    const int32_t height = font != nullptr ? font->GetMetrics(nullptr, nullptr, nullptr) : 16;
    if (font != nullptr) font->Release();
    return static_cast<float>(height);
}

const char* ViewButtonHelp(int kind)
{
    switch (kind)
    {
    case UIInspector::kHelpKind:
        return "Show help";
    case UIInspector::kPropertiesKind:
        return "Properties";
    case UIInspector::kActionsKind:
        return "Actions";
    default:
        return nullptr;
    }
}

// The short text of the first shortcut registered for the command; empty without one.
PString ShortcutTextOf(uint32_t command)
{
    TESKEditor* editor = TESKEditor::Current();
    return KeyboardShortcut::CommandText(editor != nullptr ? editor->GetFocusHandler() : nullptr, command,
                                         false);
}
} // namespace

UIInspector::UIInspector(Context* parent, const char* name, int kindOfPage)
    : Context(parent, name, kInspectorLevel), kind(kindOfPage)
{
    for (PRect& frame : layerFrames)
        frame = kUnsetFrame;
    Object::BindRect(this, layerFrames, sizeof(PRect) * kFrameSlots, "layer_frame_storage", &kUnsetFrame);
    LoadBindings(EffectiveState());
    ReadThemeColours();
    activeButton = TopContext()->GetStateInt32("active_button", kPropertiesKind);
    buttonMinimizeLevel = TopContext()->GetStateInt32("button_minimize_level", 0);
    if (!IsSetFrame(layerFrames[0])) layerFrames[0] = kFirstPanelFrame;
}

UIInspector::~UIInspector()
{
    StoreFrame();
    WriteActiveButton();
    TopContext()->SetStateInt32("button_minimize_level", buttonMinimizeLevel);
    for (int i = 0; i < views.CountItems(); ++i)
        if (UIElement* view = views.ItemAt(i); view != nullptr && view->Parent() == nullptr) delete view;
    // Buttons of a panel never built are in no tree yet.
    for (int i = 0; i < buttons.CountItems(); ++i)
        if (UIButton* button = buttons.ItemAt(i); button != nullptr && button->Parent() == nullptr)
            delete button;
    SaveBindings(EffectiveState());
    onFrameStored = nullptr;
    // A separate window must not outlive its inspector: it gives the root back and goes.
    if (displayer.separateWindow != nullptr) displayer.Detach();
    if (displayer.layerId != 0 && displayer.window != nullptr)
    {
        // A window that has gone took the layer and the root with it (RootTakenByWindow cleared them then).
        if (UILayerDisplayer::LiveWindowOf(displayer.window) != nullptr && displayer.window->LockWindow())
        {
            displayer.window->CloseLayer(displayer.layerId, true, false);
            displayer.window->UnlockWindow();
        }
    }
    else
        delete displayer.root;
}

Context* UIInspector::TopContext()
{
    Context* root = GetRoot();
    return root != nullptr ? root : this;
}

void UIInspector::ReadThemeColours()
{
    const uint32_t background = ResolveColorToken(kBackgroundToken);
    backgroundColor = background | 0xFF000000u;
    layerOpacity = static_cast<float>(background >> 24) / 255.0f;
    borderColor = ResolveColorToken(kBorderToken);
    cornerRadius = static_cast<int32_t>(ResolveColorToken(kCornerToken) & 0xFF);
}

void UIInspector::StoreFrame()
{
    if (displayer.root == nullptr || activeIndex < 0 || activeIndex >= kFrameSlots) return;
    layerFrames[activeIndex] = displayer.root->GetFrame();
    if (displayer.IsOpen() && onFrameStored) onFrameStored();
}

void UIInspector::WriteActiveButton()
{
    TopContext()->SetStateInt32("active_button", activeButton);
}

void UIInspector::AddViewButton(const char* label, int viewKind, uint32_t icon, UIElement* view)
{
    if (label != nullptr)
    {
        const int32_t index = buttons.CountItems();
        PMessage message(FourCC("Sele"));
        message.AddInt32("index", index);
        message.AddInt32("kind", viewKind);
        message.target = this;
        auto* button = new UIButton(label, &message, nullptr);
        const float size = AlternateLineHeight();
        button->SetupAsIconButton(icon, icon, false, nullptr, static_cast<int>(size),
                                  icon == FourCC("gear") ? 0.8f : 1.0f, 0, 0);
        button->SetRounded(kViewButtonFillToken, static_cast<int>(size / 2), false);
        button->SetSizeLimits(size, size, size, size, 0, 0.5f);
        if (const char* help = ViewButtonHelp(viewKind)) button->SetHelpText(help);
        buttons.AddItem(button);
    }
    views.AddItem(view);
}

UIElement* UIInspector::ScrollingView(UIElement* view)
{
    auto* scroller =
        new UIScrollGroup(UISG_FILL_OR_SCROLL | UISG_CONTENT_SIZE_IN_ROOM, "inspector body", 0, 0, view);
    // The panel shares its room with the group as it did with the view.
    scroller->SetSizeLimits(-1, -1, -1, -1, view->Weight(), view->Ortho());
    return scroller;
}

void UIInspector::OperationsClick(UIButton* button, bool closePanelOnRightClick, bool closeMenu)
{
    if (closePanelOnRightClick && button->LastButtons() == 2) displayer.Close();
    PMessage* message = button->Message();
    if (message == nullptr) return;
    if (!message->handler && message->callback == nullptr && message->target == nullptr)
        message->target = button->GetContext();
    message->RemoveName("state");
    message->RemoveName("mousedown");
    message->AddInt32("state", button->GetState());
    message->AddBool("mousedown", false);
    auto* window = dynamic_cast<UIWindowBase*>(button->Window());
    if (window != nullptr)
    {
        window->PostMessage(message);
        if (closeMenu) window->CloseTransientLayer();
    }
    else if (message->target != nullptr)
        message->target->MessageReceived(message);
}

UIButton* UIInspector::CreateOperationsButton(const char* text, uint32_t command, float)
{
    PMessage message(command);
    auto* button = new UIButton(text, &message, nullptr);
    const float fontHeight = PFontManager::Get()->GetFontHeight();
    button->SetRounded(kOperationsFillToken, static_cast<int>(fontHeight + 2) >> 2, false);
    button->SetSizeLimits(32, 64000, 10, fontHeight + 2, 0, 0);
    button->SetStyle(kOperationsStyle);
    if (const PString shortcut = ShortcutTextOf(command); !shortcut.IsEmpty())
        button->SetSecondText(shortcut);
    button->SetClickHandler([this](UIButton* clicked) { OperationsClick(clicked, true, false); });
    // A long command at a large UI font breaks into lines rather than widen the panel past the window.
    button->WrapLabelWhenNarrow();
    return button;
}

UIButton* UIInspector::CreateOperationsButtonForModalMenu(const char* text, uint32_t command, float,
                                                          bool closeMenu)
{
    PMessage message(command);
    auto* button = new UIButton(text, &message, nullptr);
    button->SetupAsSmallTextButton("");
    if (const PString shortcut = ShortcutTextOf(command); !shortcut.IsEmpty())
        button->SetSecondText(shortcut);
    button->SetClickHandler([this, closeMenu](UIButton* clicked)
                            { OperationsClick(clicked, false, closeMenu); });
    return button;
}

bool UIInspector::MessageReceived(PMessage* message)
{
    if (message == nullptr) return false;
    if (message->what == FourCC("Clos"))
    {
        displayer.Close();
        return true;
    }
    if (message->what == FourCC("Sele"))
    {
        const int32_t old = activeIndex;
        activeIndex = message->GetInt32("index");
        displayer.SelectView(old, activeIndex);
        return true;
    }
    return Context::MessageReceived(message);
}
