#include "ui/window/UIFloatingLabel.h"

#include "ui/toolkit/UIRoundedBackground.h"
#include "ui/toolkit/UIString.h"

namespace
{
constexpr LayerFlag kLabelFlags =
    layer_flag::kTopClass | layer_flag::kClickThrough | layer_flag::kTransparent;

void FitToText(UIElement* box)
{
    box->CalculateGroupLimits();
    box->ResizeTo(box->PreferredWidth(), box->PreferredHeight(), true);
    box->LayoutChildren(box->GetFrame().Width(), box->GetFrame().Height());
}
} // namespace

UIFloatingLabel::UIFloatingLabel(UIWindowBase* window, PPoint& position, const char* text,
                                 uint32_t backgroundColor, PFont* font, uint32_t textColor,
                                 int32_t cornerRadius, float margin)
    : fWindow(window), fBackground(new UIRoundedBackground(backgroundColor)),
      fLabel(new UIString(text, font, textColor != 0 ? textColor : 0xFF000000, true))
{
    fBackground->SetScaledSize(cornerRadius);
    fBackground->edgeColor = 0x80FFFFFF;
    fBackground->edgeStyle = UIRoundedBackground::kBevelledEdge;
    fBackground->SetGroupKind(VERTICAL);
    fBackground->SetMargins(margin, margin, margin + 2, margin);
    fBackground->AddChild(fLabel);
    FitToText(fBackground);
    if (fWindow != nullptr)
        fLayer = fWindow->AddLayer(fBackground, position, 1.0f, kLabelFlags, 0, false,
                                   fWindow->LayerGroupMask(), 0);
    if (fLayer == 0)
    {
        // Nobody would own the box.
        delete fBackground;
        fBackground = nullptr;
        fLabel = nullptr;
    }
}

void UIFloatingLabel::SetText(const char* text, uint32_t backgroundColor)
{
    if (fWindow == nullptr || fLabel == nullptr) return;
    const bool locked = fWindow->LockWindow();
    UIWindowBase::layer_info* layer = fWindow->FindLayer(fLayer);
    if (layer != nullptr)
    {
        fLabel->SetText(text);
        if (backgroundColor != 0 && backgroundColor != fBackground->colorToken)
        {
            fBackground->colorToken = backgroundColor;
            if (fBackground->Window() != nullptr) fBackground->Invalidate(false);
        }
        FitToText(fBackground);
        fWindow->ResizeLayer(layer, fBackground->GetFrame().Width(), fBackground->GetFrame().Height());
    }
    if (locked) fWindow->UnlockWindow();
}

void UIFloatingLabel::MoveTo(PPoint position)
{
    if (fWindow == nullptr || !fWindow->LockWindow()) return;
    if (UIWindowBase::layer_info* layer = fWindow->FindLayer(fLayer)) fWindow->MoveLayer(layer, position);
    fWindow->UnlockWindow();
}
