#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "ui/toolkit/UIBubbleLayer.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
constexpr uint32_t kModalFillToken = 0xF00000;
constexpr uint32_t kModalEdgeColorToken = 0x3B0000;
constexpr uint32_t kModalEdgeWidthToken = 0x3C0000;
constexpr uint32_t kModalTitleToken = 0xF30000;
constexpr float kModalArrowSize = 12;
constexpr uint32_t kStandardModalFlags = 0x1584;
constexpr uint32_t kCentredModalFlags = 0x9504;
constexpr float kCoverOpacity = 0.4f;
constexpr int64_t kCoverFadeIn = 500000;
constexpr int64_t kCoverFadeOut = 250000;
// The room of a scrolling content before the window's room is known.
constexpr float kUnlimitedRoom = 64000;
// The prompt's field: single line, framed, and in edit as soon as it is first drawn.
constexpr int32_t kPromptFieldOptions = 0x6E3;

// Sizes kept in the theme as tokens; a theme without them gives the design's value.
int32_t ModalThemeNumber(uint32_t token, int32_t fallback)
{
    const uint32_t value = ResolveColorToken(token);
    return (value == token || value > 0xFFFF) ? fallback : static_cast<int32_t>(value);
}

// The title of a modal bubble: one line in the alternate font.
class ModalTitle : public UIElement
{
public:
    explicit ModalTitle(const char* text)
        : UIElement(PRect(0, 0, 10, 10), "title", UI_WILL_DRAW, 0, 100000, 0, 100000, 0, 0),
          fText(TitleText(text))
    {
    }
    void CalculateLimits() override
    {
        int32_t width = 0;
        int32_t height = 0;
        fText->GetSize(&width, &height);
        SetLimits(static_cast<float>(width), 100000, static_cast<float>(height), static_cast<float>(height));
        UIElement::CalculateLimits();
    }
    void Draw(PDrawSurface* renderer) override
    {
        const PPoint at = GetFrame().LeftTop();
        fText->Draw(renderer, &at);
    }

private:
    // The text takes a reference of its own: the one the font manager handed out goes back, or the font
    // outlived its manager (seen when a plug-in's manager went with its module).
    static std::unique_ptr<PFormattedText> TitleText(const char* text)
    {
        PFontManager* fonts = PFontManager::Current();
        PFont* font = fonts != nullptr ? fonts->GetAlternateFont() : nullptr;
        auto made = std::make_unique<PFormattedText>(text, font, ResolveColorToken(kModalTitleToken));
        if (font != nullptr) font->Release();
        return made;
    }
    std::unique_ptr<PFormattedText> fText;
};

// The OK function of the public modal layers, which always close on OK.
std::function<bool()> AlwaysAccept(std::function<void()> onOK)
{
    return [onOK = std::move(onOK)]
    {
        if (onOK) onOK();
        return true;
    };
}

void ModalCornerRadius(UIBubbleLayer* bubble, int32_t value)
{
    // Corner sizes are designed at the base font size of 14.
    bubble->cornerRadius = static_cast<int32_t>(std::trunc(double(value) * double(UIScale(1)) / 14.0));
}
} // namespace

UIBubbleLayer* UIWindowBase::MakeModalBubble(UIElement* content, const char* title, uint32_t buttons,
                                             uint32_t edgeColour, std::function<bool()> accept,
                                             float titleSpacing)
{
    auto* bubble = new UIBubbleLayer(kModalFillToken);
    ModalCornerRadius(bubble, PopUpCornerRounding());
    bubble->edgeColor = edgeColour != 0 ? edgeColour : ResolveColorToken(kModalEdgeColorToken);
    bubble->edgeWidth = ModalThemeNumber(kModalEdgeWidthToken, 2);
    bubble->edgeStyle = 1;
    bubble->SetGroupKind(VERTICAL);
    if (titleSpacing >= 0) bubble->SetSpacing(titleSpacing);
    UIElement* holder = bubble;
    if (title != nullptr)
    {
        bubble->AddChild(new ModalTitle(title), -1);
        holder = new UIElement(VERTICAL, nullptr, 1, 1);
        bubble->AddChild(holder, -1);
    }
    if (content != nullptr) holder->AddChild(content, -1);
    if (buttons & (modal_buttons::kOK | modal_buttons::kCancel))
    {
        auto* row = new UIElement(HORIZONTAL, "buttons", 0, 0);
        row->AddChild(new UIElement(PRect(0, 0, 1, 1), nullptr, 0, 1, 2000, 1, 1, 1, 0), -1);
        PFormattedText sample("____Cancel____", nullptr, 0);
        const float width = static_cast<float>(sample.GetWidth());
        auto closeBubble = [this, bubble]
        {
            const layer_id id = FindLayerOf(bubble);
            if (id != 0) CloseLayer(id, true, true);
        };
        auto cancelBubble = [this, bubble]
        {
            const layer_id id = FindLayerOf(bubble);
            if (id != 0) CancelLayer(id);
        };
        auto addButton = [&](const char* label, std::function<void(UIButton*)> handler)
        {
            auto* button = new UIButton(label, std::move(handler));
            button->AddLayoutRule(0x0D00, width);
            button->ApplyLimitsAndRules();
            button->FixSizeToPreferred();
            row->AddChild(button, -1);
            return button;
        };
        if (buttons & modal_buttons::kCancel)
            addButton("Cancel", [cancelBubble](UIButton*) { cancelBubble(); });
        if (buttons & modal_buttons::kOK)
        {
            UIButton* ok = addButton("OK",
                                     [closeBubble, accept](UIButton*)
                                     {
                                         if (!accept || accept()) closeBubble();
                                     });
            bubble->SetUserData(ok);
        }
        bubble->AddChild(new UIElement(PRect(0, 0, 1, 2), nullptr, 0, 1, 1, 2, 2, -2, 0), -1);
        bubble->AddChild(row, -1);
    }
    return bubble;
}

layer_id UIWindowBase::OpenStandardModalLayer(PRect target, int32_t side, UIElement* content,
                                              const char* title, uint32_t buttons, uint32_t edgeColour,
                                              std::function<void()> onOK, bool, bool, bool keepBelow,
                                              bool resizable, float, float, float*, float*)
{
    if (!IsValid()) return 0;
    UIBubbleLayer* bubble =
        MakeModalBubble(content, title, buttons, edgeColour, AlwaysAccept(std::move(onOK)), -1);
    bubble->resizeGrip = resizable;
    const PRect bounds = GetBounds();
    const bool centreArrow = side >= 0 && (side & 0x10);
    if (side >= 0) side &= ~0x10;
    bubble->CalculateGroupLimits();
    float width = bubble->PreferredWidth();
    float height = bubble->PreferredHeight();

    PPoint anchor;
    auto anchorFor = [&](int32_t s)
    {
        switch (s)
        {
        case 0:
            return PPoint(target.right, std::floor((target.top + target.bottom) / 2));
        case 1:
            return PPoint(std::floor((target.left + target.right) / 2), target.bottom);
        case 2:
            return PPoint(target.left, std::floor((target.top + target.bottom) / 2));
        case 3:
            return PPoint(std::floor((target.left + target.right) / 2), target.top);
        default:
            return target.LeftTop();
        }
    };
    anchor = anchorFor(side);
    if (side == 0 && anchor.x + kModalArrowSize + width > bounds.right)
        side = 2;
    else if (side == 1 && !keepBelow && anchor.y + kModalArrowSize + height > bounds.bottom)
        side = 3;
    else if (side == 2 && anchor.x - kModalArrowSize - width < bounds.left)
        side = 0;
    else if (side == 3 && anchor.y - kModalArrowSize - height < bounds.top)
        side = 1;
    anchor = anchorFor(side);

    bubble->pointerLength = side >= 0 ? kModalArrowSize : 0;
    bubble->pointerSide = side >= 0 ? side : -1;
    bubble->pointerPosition = centreArrow ? 0.5f : 0.0f;
    const float t = title != nullptr ? 2 : 10;
    switch (side)
    {
    case 0:
        bubble->SetMargins(26, t, 10, 10);
        break;
    case 1:
        bubble->SetMargins(10, 16, 10, 10);
        break;
    case 2:
        bubble->SetMargins(10, t, 26, 10);
        break;
    case 3:
        bubble->SetMargins(10, 10, 10, 16);
        break;
    default:
        bubble->SetMargins(10, 10, 10, 10);
        break;
    }
    bubble->SetPreferredSize(-1, -1);
    bubble->CalculateGroupLimits();
    if (auto* body = dynamic_cast<UIScrollGroup*>(content);
        body != nullptr && (body->GroupFlags() & UISG_CONTENT_SIZE_IN_ROOM))
    {
        // Content that scrolls asks for no more than the window leaves beside the bubble's title and edges:
        // a bubble larger than the window (at a large UI font) stays inside it and its content scrolls.
        body->SetRoom(kUnlimitedRoom, kUnlimitedRoom);
        bubble->CalculateGroupLimits();
        body->SetRoom(bounds.Width() - (bubble->MinWidth() - body->MinWidth()),
                      bounds.Height() - (bubble->MinHeight() - body->MinHeight()));
        bubble->SetPreferredSize(-1, -1);
        bubble->CalculateGroupLimits();
    }
    width = bubble->PreferredWidth();
    height = bubble->PreferredHeight();
    // Kept below its target: it gets shorter instead (its content is clipped).
    if (side == 1 && keepBelow && anchor.y + height > bounds.bottom)
        height = std::max(0.0f, bounds.bottom - anchor.y);
    bubble->ResizeTo(width, height, false);

    PPoint topLeft;
    if (side < 0)
    {
        topLeft = PPoint(std::floor((target.left + target.right) / 2) - std::floor(width / 2),
                         std::floor((target.top + target.bottom) / 2) - std::floor(height / 2));
    }
    else
    {
        const PPoint tip = bubble->GetPointerTip();
        topLeft = PPoint(anchor.x - tip.x, anchor.y - tip.y);
    }
    // Kept inside the window: the body moves, the arrow keeps pointing at the anchor.
    float shiftX = 0;
    float shiftY = 0;
    if (topLeft.x < bounds.left)
        shiftX = topLeft.x - bounds.left;
    else if (topLeft.x + width > bounds.right)
        shiftX = topLeft.x + width - bounds.right;
    if (topLeft.y < bounds.top)
        shiftY = topLeft.y - bounds.top;
    else if (topLeft.y + height > bounds.bottom)
        shiftY = topLeft.y + height - bounds.bottom;
    if (shiftX != 0) bubble->MovePointerX(shiftX);
    if (shiftY != 0) bubble->MovePointerY(shiftY);
    PPoint position(topLeft.x - shiftX, topLeft.y - shiftY);
    LayerFlag flags = kStandardModalFlags;
    if (keepBelow) flags |= layer_flag::kShrinkingBubble;
    if (resizable) flags |= layer_flag::kResizable;
    const layer_id id = AddLayer(bubble, position, 1, flags, 0, false, fLayerGroupMask);
    if (id == 0)
    {
        delete bubble;
        return 0;
    }
    RedrawAll();
    return id;
}

layer_id UIWindowBase::OpenStandardModalLayer2(UIElement* content, const char* title, uint32_t buttons,
                                               uint32_t edgeColour, std::function<void()> onOK,
                                               bool closeOnOutsideClick, bool titleWithoutGap, bool, bool,
                                               float, float, float*, float*)
{
    return OpenCentredModalLayer(content, title, buttons, edgeColour, AlwaysAccept(std::move(onOK)),
                                 closeOnOutsideClick, titleWithoutGap);
}

layer_id UIWindowBase::OpenCentredModalLayer(UIElement* content, const char* title, ModalButtons buttons,
                                             uint32_t edgeColour, std::function<bool()> accept,
                                             bool closeOnOutsideClick, bool titleWithoutGap)
{
    if (!IsValid()) return 0;
    UIElement* element = nullptr;
    if (edgeColour == 1)
    {
        element = content;
    }
    else
    {
        UIBubbleLayer* bubble =
            MakeModalBubble(content, title, buttons, edgeColour, std::move(accept), titleWithoutGap ? 0 : -1);
        bubble->pointerSide = -1;
        element = bubble;
    }
    if (element == nullptr) return 0;
    element->SetMargins(10, 10, 10, 10);
    element->CalculateGroupLimits();
    const float width = element->PreferredWidth();
    const float height = element->PreferredHeight();
    element->ResizeTo(width, height, false);
    const PRect bounds = GetBounds();
    PPoint position(std::floor((bounds.left + bounds.right) / 2) - std::floor(width / 2),
                    std::floor((bounds.top + bounds.bottom) / 2) - std::floor(height / 2));

    // Messages already shown (a start-up notice that stays until clicked, a fading hint) tell of the window
    // before this question: they go under its cover so that the question stands in front and can be read.
    // Messages shown while it is open (a refused entry's error) still come above it.
    if (LockWindow())
    {
        TList<layer_info*> lowered;
        for (int i = fLayers.CountItems() - 1; i >= 0; --i)
        {
            layer_info* layer = fLayers.ItemAt(i);
            constexpr LayerFlag kMessage = layer_flag::kTopClass | layer_flag::kClickThrough;
            if ((layer->flags & kMessage) != kMessage || layer->element == nullptr) continue;
            fLayers.RemoveItem(layer);
            layer->flags &= ~layer_flag::kTopClass;
            lowered.AddItem(layer, 0);
        }
        int below = fLayers.CountItems();
        for (int i = 0; i < fLayers.CountItems(); ++i)
            if (fLayers.ItemAt(i)->flags & (layer_flag::kUpperClass | layer_flag::kTopClass))
            {
                below = i;
                break;
            }
        for (int i = 0; i < lowered.CountItems(); ++i)
        {
            fLayers.AddItem(lowered.ItemAt(i), below + i);
            lowered.ItemAt(i)->element->Invalidate(true);
        }
        UnlockWindow();
    }

    PPoint origin(0, 0);
    const layer_id cover = AddLayer(nullptr, origin, 0, layer_flag::kDimming, 0, false, fLayerGroupMask);
    if (cover == 0)
    {
        delete element;
        return 0;
    }
    AnimateLayer(cover, TickNow(), kCoverFadeIn, 0, kCoverOpacity, false, false);
    SetHandlerById(cover,
                   [this, cover](layer_id)
                   {
                       // The fade removes the cover at its end; its own close handler has done its part.
                       if (LockWindow())
                       {
                           if (layer_info* layer = FindLayer(cover)) layer->closeHandler = nullptr;
                           UnlockWindow();
                       }
                       AnimateLayer(cover, TickNow(), kCoverFadeOut, kCoverOpacity, 0, true, true);
                   });
    LayerFlag flags = kCentredModalFlags;
    if (closeOnOutsideClick) flags |= layer_flag::kCloseOnOutsideClick;
    const layer_id id = AddLayer(element, position, 1, flags, 0, false, fLayerGroupMask, cover);
    if (id == 0)
    {
        CloseLayer(cover, true, false);
        delete element;
        return 0;
    }
    RedrawAll();
    return id;
}

layer_id UIWindowBase::OpenPopUpLayer(PRect target, int32_t side, UIElement* content, bool resizable)
{
    return OpenStandardModalLayer(target, side, content, nullptr, 0, 0, {}, false, false, false, resizable, 0,
                                  0, nullptr, nullptr);
}

layer_id UIWindowBase::OpenStandardModalTextEditingLayer2(const char* title, const char* text, float,
                                                          PRect target, int32_t side,
                                                          std::function<void(PString)> done)
{
    if (!IsValid()) return 0;
    auto* group = new UIElement(VERTICAL, "prompt", 1, 1);
    group->SetSizeLimits(100, 3000, 15, 1500, -4, -1);
    auto* field = new UITextControl(PFontManager::ScaleSize(10), kPromptFieldOptions);
    field->SetText(text != nullptr ? text : "", "");
    group->AddChild(field, -1);
    // Only while the prompt is still the top layer: the field's edit also ends while its layer is being
    // removed, and then the layer beneath must stay. A press inside the bubble ends the edit too, and leaves
    // the prompt open.
    field->SetEnterHandler(
        [this, group](UITextControl* edited)
        {
            if (edited->lastEditAccepted && !EditEndingByEnter()) return;
            if (!LockWindow()) return;
            layer_info* top = fLayers.LastItem();
            const bool ownIsTop = top != nullptr && FindLayerOf(group) == top->id;
            UnlockWindow();
            if (ownIsTop) CloseTransientLayer();
        });
    if (target.left > target.right || target.top > target.bottom) target = GetBounds();
    const layer_id id = OpenStandardModalLayer(target, side, group, title, 0, 0, {});
    if (id == 0) return 0;
    // The edit starts here rather than at the field's first draw, which runs under the window lock that
    // opening the editor must not be nested in.
    StartFieldEdit(field);
    // The field is deleted with the layer, after the close handler has read it.
    SetHandlerById(id,
                   [field, done = std::move(done)](layer_id)
                   {
                       PString entered;
                       entered.SetTo(field->GetText());
                       if (done) done(entered);
                   });
    return id;
}

void UIWindowBase::StartFieldEdit(UITextControl* field)
{
    if (field == nullptr) return;
    field->options &= ~text_control_option::kEditAtFirstDraw;
    const PRect frame = field->GetFrame();
    field->MouseDown(
        PPoint(std::floor((frame.left + frame.right) / 2), std::floor((frame.top + frame.bottom) / 2)), 1, 1,
        0);
}

namespace
{
// A window that is closing asks nothing: its questions answer as a closed box does.
int32_t AskUnlessClosing(UIWindowBase* window, bool closing, MessageBoxButtons buttons, const char* caption,
                         const char* text)
{
    if (closing || !window->IsValid()) return -1;
    return window->Ask(MessageBoxIcon::Question, buttons, caption, text);
}
} // namespace

bool UIWindowBase::AskOKCancel(const char* caption, const char* text)
{
    return AskUnlessClosing(this, fQuittingWindow.load(std::memory_order_acquire),
                            MessageBoxButtons::OKCancel, caption, text) != 0;
}

bool UIWindowBase::AskYesNo(const char* caption, const char* text)
{
    return AskUnlessClosing(this, fQuittingWindow.load(std::memory_order_acquire), MessageBoxButtons::YesNo,
                            caption, text) != 0;
}

int32_t UIWindowBase::AskYesNoCancel(const char* caption, const char* text)
{
    const int32_t answer = AskUnlessClosing(this, fQuittingWindow.load(std::memory_order_acquire),
                                            MessageBoxButtons::YesNoCancel, caption, text);
    return answer == 0 || answer == 1 ? answer : -1;
}
