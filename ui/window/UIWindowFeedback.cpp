#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "ui/toolkit/UIBubbleLayer.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIProgressBar.h"
#include "ui/toolkit/UIRoundedBackground.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kErrorBackground = 0xAE0000;
constexpr uint32_t kInfoBackground = 0xAF0000;
constexpr uint32_t kHelpBackground = 0xFD0000;
constexpr uint32_t kHelpText = 0xFE0000;
constexpr uint32_t kProgressColor = 0xF10000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;

constexpr LayerFlag kMessageFlags =
    layer_flag::kTopClass | layer_flag::kClickThrough | layer_flag::kTransparent;
constexpr LayerFlag kBubbleFlags = layer_flag::kUpperClass | layer_flag::kCloseOnOutsideClick |
                                   layer_flag::kClickThrough | layer_flag::kModal |
                                   layer_flag::kCloseOnInsideClick;

constexpr int64_t kMessageFadeIn = 300000;
constexpr int64_t kMessageFadeOut = 500000;
constexpr int64_t kShortMessageTime = 3000000;
constexpr int64_t kLongMessageTime = 6000000;
constexpr int64_t kBubbleMicrosPerChar = 50000;
constexpr int64_t kBubbleMinimumTime = 3000000;
constexpr int64_t kBubbleFadeOut = 1000000;

// Each channel moved a quarter of the way towards white (alpha kept).
uint32_t TowardsWhite(uint32_t c, uint32_t keep, uint32_t add)
{
    auto channel = [&](int shift) { return ((((c >> shift) & 0xFF) * keep + add) / 256) << shift; };
    return (c & 0xFF000000) | channel(16) | channel(8) | channel(0);
}

uint32_t QuarterWhite(uint32_t c)
{
    return TowardsWhite(c, 192, 16320);
}

uint32_t EighthWhite(uint32_t c)
{
    return TowardsWhite(c, 224, 8160);
}

uint32_t QuarterBlack(uint32_t c)
{
    return TowardsWhite(c, 192, 0);
}

bool IsDark(uint32_t c)
{
    return ((c >> 16) & 0xFF) * 76 + ((c >> 8) & 0xFF) * 152 + (c & 0xFF) * 28 < 35840;
}

// Raises the saturation by amount (capped at 255) through HSV.
uint32_t MoreSaturated(uint32_t c, int amount)
{
    const float r = static_cast<float>((c >> 16) & 0xFF), g = static_cast<float>((c >> 8) & 0xFF),
                b = static_cast<float>(c & 0xFF);
    const float max = std::max({r, g, b}), min = std::min({r, g, b});
    if (max <= 0) return c;
    const float s = (max - min) / max * 255.0f;
    const float target = std::min(255.0f, s + static_cast<float>(amount));
    const float newMin = max * (1 - target / 255.0f);
    auto map = [&](float v)
    {
        const float t = max > min ? (v - min) / (max - min) : 0;
        return static_cast<uint32_t>(std::clamp(std::lround(newMin + t * (max - newMin)), 0L, 255L));
    };
    return (c & 0xFF000000) | map(r) << 16 | map(g) << 8 | map(b);
}

int32_t CountCharacters(const char* text)
{
    int32_t count = 0;
    for (const char* p = text; p != nullptr && *p != 0; ++p)
        if ((static_cast<uint8_t>(*p) & 0xC0) != 0x80) ++count;
    return count;
}

PFont* SizedFont(const char* name, int32_t extra)
{
    PFontManager* manager = PFontManager::Get();
    return manager->GetFont(name, 0, static_cast<float>(manager->EffectiveSizeOffset() + extra), 0);
}

UIString* MakeLabel(const char* text, PFont* font, uint32_t colour)
{
    auto* label = new UIString(text, font, colour, false);
    if (font != nullptr) font->Release();
    return label;
}

void LayOutAtNaturalSize(UIElement* element)
{
    element->CalculateGroupLimits();
    element->ResizeTo(element->PreferredWidth(), element->PreferredHeight(), false);
    element->LayoutChildren(element->GetFrame().Width(), element->GetFrame().Height());
}

UIString* FirstLabel(UIElement* element)
{
    if (element == nullptr) return nullptr;
    if (auto* label = dynamic_cast<UIString*>(element)) return label;
    for (int i = 0; i < element->CountChildren(); ++i)
        if (UIString* found = FirstLabel(element->ChildAt(i))) return found;
    return nullptr;
}

bool RunFeedbackHandler(void* data, PMessage*)
{
    auto* window = static_cast<UIWindowBase*>(data);
    window->RunFeedbackHandlerNow();
    return true;
}
} // namespace

// ---- Entries
// ------------------------------------------------------------------------------------------------

void UIWindowBase::SetFeedbackHandler(std::function<void(UIWindowBase*)> handler)
{
    std::lock_guard lock(fFeedbackMutex);
    fFeedbackHandler = std::move(handler);
}

void UIWindowBase::RunFeedbackHandlerNow()
{
    std::function<void(UIWindowBase*)> handler;
    {
        std::lock_guard lock(fFeedbackMutex);
        handler = fFeedbackHandler;
    }
    if (handler && IsValid()) handler(this);
}

void UIWindowBase::NotifyFeedbackChanged()
{
    PLooper* looper = nullptr;
    {
        std::lock_guard lock(fFeedbackMutex);
        if (!fFeedbackHandler || fQuittingWindow.load()) return;
        if (fFeedbackLooper == nullptr)
        {
            fFeedbackLooper = new PLooper("FB Looper");
            fFeedbackLooper->AddHandler(kFeedbackChanged, RunFeedbackHandler, this);
            fFeedbackLooper->Run();
        }
        looper = fFeedbackLooper;
    }
    looper->PostMessage(kFeedbackChanged);
}

PLooper* UIWindowBase::GetFeedbackLooper()
{
    std::lock_guard lock(fFeedbackMutex);
    return fFeedbackLooper;
}

void UIWindowBase::EndFeedbackLooper()
{
    PLooper* looper = nullptr;
    {
        std::lock_guard lock(fFeedbackMutex);
        looper = fFeedbackLooper;
        fFeedbackLooper = nullptr;
    }
    // Waits for a handler in progress; the looper deletes itself.
    if (looper != nullptr) looper->Quit();
}

UIWindowBase::FeedbackEntry* UIWindowBase::AddFeedbackEntry(const char* text, bool hasProgress, bool,
                                                            bool shown)
{
    FeedbackEntry* entry = nullptr;
    {
        std::lock_guard lock(fFeedbackMutex);
        auto made = std::make_unique<FeedbackEntry>();
        made->text.SetTo(text != nullptr ? text : "");
        made->hasProgress = hasProgress;
        made->progress = 0;
        made->shown = shown;
        entry = made.get();
        fFeedbackEntries.push_back(std::move(made));
    }
    NotifyFeedbackChanged();
    return entry;
}

void UIWindowBase::UpdateFeedbackEntry(FeedbackEntry* entry, const char* text, float progress)
{
    {
        std::lock_guard lock(fFeedbackMutex);
        auto it = std::find_if(fFeedbackEntries.begin(), fFeedbackEntries.end(),
                               [&](const auto& e) { return e.get() == entry; });
        if (entry == nullptr || it == fFeedbackEntries.end()) return;
        if (text != nullptr) entry->text.SetTo(text);
        if (entry->hasProgress)
        {
            if (progress >= 0)
                entry->progress = progress;
            else
            {
                entry->hasProgress = false;
                entry->progress = -1;
            }
        }
    }
    NotifyFeedbackChanged();
}

void UIWindowBase::RemoveFeedbackEntry(FeedbackEntry* entry)
{
    {
        std::lock_guard lock(fFeedbackMutex);
        if (entry == nullptr)
            fFeedbackEntries.clear();
        else
        {
            auto it = std::find_if(fFeedbackEntries.begin(), fFeedbackEntries.end(),
                                   [&](const auto& e) { return e.get() == entry; });
            if (it == fFeedbackEntries.end()) return;
            // Entries added after it belong to the same job.
            fFeedbackEntries.erase(it, fFeedbackEntries.end());
        }
    }
    NotifyFeedbackChanged();
}

int32_t UIWindowBase::CountFeedbackEntries()
{
    std::lock_guard lock(fFeedbackMutex);
    return static_cast<int32_t>(fFeedbackEntries.size());
}

UIBubbleLayer* UIWindowBase::BuildFeedbackBubbleLocked(float rounding, float margin)
{
    if (std::none_of(fFeedbackEntries.begin(), fFeedbackEntries.end(),
                     [](const auto& e) { return e->shown; }))
        return nullptr;
    const uint32_t c = ResolveColorToken(kInfoBackground);
    auto* bubble = new UIBubbleLayer(QuarterWhite(c), c);
    bubble->gradientKind = 1;
    bubble->cornerRadius = rounding >= 0 ? static_cast<int32_t>(rounding) : PopUpCornerRounding();
    bubble->edgeColor = c;
    bubble->edgeWidth = 1;
    bubble->edgeStyle = 1;
    bubble->pointerSide = -1;
    bubble->SetGroupKind(VERTICAL);
    bubble->SetMargins(margin, margin, margin, margin);
    const uint32_t textColour = IsDark(c) ? kWhite : kBlack;
    for (const auto& entry : fFeedbackEntries)
    {
        auto* label = new UIString(entry->text.String(), nullptr, textColour, false);
        bubble->AddChild(label);
        entry->label = label;
        entry->bar = nullptr;
        if (entry->hasProgress)
        {
            auto* bar = new UIProgressBar;
            bar->barColor = kProgressColor;
            bar->progress = std::clamp(entry->progress, 0.0f, 1.0f);
            bar->CalculateLimits();
            bar->SetSizeLimits(bar->MinWidth(), bar->MaxWidth(), 3, 3, 0, 0);
            bubble->AddChild(bar);
            entry->bar = bar;
        }
    }
    bubble->CalculateGroupLimits();
    return bubble;
}

UIBubbleLayer* UIWindowBase::BuildFeedbackBubble()
{
    std::lock_guard lock(fFeedbackMutex);
    return BuildFeedbackBubbleLocked(-1, PFontManager::ScaleSize(0.5f));
}

UIBubbleLayer* UIWindowBase::BuildBigFeedbackBubble()
{
    std::lock_guard lock(fFeedbackMutex);
    UIBubbleLayer* bubble =
        BuildFeedbackBubbleLocked(PFontManager::ScaleSize(0.66f), PFontManager::ScaleSize(1));
    if (bubble != nullptr) LayOutAtNaturalSize(bubble);
    return bubble;
}

// ---- Messages
// -----------------------------------------------------------------------------------------------

layer_id UIWindowBase::ShowFeedbackMessage(uint32_t color, float rounding, float margin, const char* text,
                                           int32_t, uint32_t textColor, const char* secondLine, int32_t,
                                           int32_t, bool fadeOut)
{
    if (!IsValid()) return 0;
    const uint32_t c = color != 0 ? color : ResolveColorToken(kInfoBackground);
    const float r = rounding != 0 ? rounding : PFontManager::ScaleSize(0.66f);
    const float p = margin != 0 ? margin : PFontManager::ScaleSize(1.3f);
    const uint32_t t = textColor != 0 ? textColor : kWhite;

    auto* box = new UIRoundedBackground(QuarterWhite(c), c);
    box->SetScaledSize(static_cast<int32_t>(r));
    box->edgeColor = 0x80FFFFFF;
    box->edgeStyle = UIRoundedBackground::kBevelledEdge;
    box->SetGroupKind(VERTICAL);
    box->SetMargins(p, p, p, p);
    box->AddChild(MakeLabel(text, SizedFont("systemmedium", 16), t));
    if (secondLine != nullptr)
    {
        auto* row = new UIElement(HORIZONTAL, nullptr, 0, 0);
        row->SetSizeLimits(1, 64000, 1, 64000, 0, 0);
        row->AddChild(MakeLabel(secondLine, SizedFont("systembold", 12), kWhite));
        box->AddChild(row);
    }
    LayOutAtNaturalSize(box);

    const int32_t characters = CountCharacters(text) + CountCharacters(secondLine);
    const int64_t shown = characters <= 100 ? kShortMessageTime : kLongMessageTime;
    const PRect bounds = GetBounds();
    const PRect frame = box->GetFrame();
    PPoint where(std::floor((bounds.Width() - frame.Width()) / 2),
                 std::floor((bounds.Height() - frame.Height()) / 2));
    const layer_id id = AddLayer(box, where, 0, kMessageFlags, 0, false, fLayerGroupMask, 0);
    if (id == 0)
    {
        delete box;
        return 0;
    }
    const int64_t now = TickNow();
    AnimateLayer(id, now, kMessageFadeIn, 0, 0.8f, false, false);
    if (fadeOut) AnimateLayer(id, now + kMessageFadeIn + shown, kMessageFadeOut, 0.8f, 0, true, true);
    return id;
}

layer_id UIWindowBase::ShowErrorFeedback(UIWindowBase* window, const char* text)
{
    if (window == nullptr) return 0;
    return window->ShowFeedbackMessage(ResolveColorToken(kErrorBackground), 8, 10, text, 0, kBlack, nullptr,
                                       0, 0, true);
}

layer_id UIWindowBase::ShowErrorFeedback(UIWindowBase* window, const PString& text)
{
    return ShowErrorFeedback(window, text.String());
}

layer_id UIWindowBase::ShowInfoFeedback(UIWindowBase* window, const char* text, const char* secondLine,
                                        bool fadeOut)
{
    if (window == nullptr) return 0;
    return window->ShowFeedbackMessage(ResolveColorToken(kInfoBackground), 0, 0, text, 0, kWhite, secondLine,
                                       0, 0, fadeOut);
}

layer_id UIWindowBase::ShowInfoFeedback(UIWindowBase* window, const PString& text)
{
    return ShowInfoFeedback(window, text.String(), nullptr, true);
}

// ---- Bubbles
// ------------------------------------------------------------------------------------------------

void UIWindowBase::SetBubbleTextWidth(float oneShot, float standard)
{
    fBubbleTextWidth[0] = oneShot;
    if (standard > 0) fBubbleTextWidth[1] = standard;
}

layer_id UIWindowBase::OpenBubbleLayer(PPoint anchor, int32_t side, const PString& text, UIElement* content,
                                       uint32_t color)
{
    if (!IsValid()) return 0;
    const uint32_t textColour = ResolveColorToken(kHelpText);
    const uint32_t b = color != 0 ? color : ResolveColorToken(kHelpBackground);
    const int32_t arrowSide = side & 0xF;
    auto* bubble = new UIBubbleLayer(EighthWhite(b), b);
    bubble->gradientKind = 1;
    bubble->pointerLength = 6;
    bubble->pointerPosition = 0.5f;
    bubble->pointerSide = arrowSide;
    bubble->cornerRadius = PopUpCornerRounding();
    bubble->edgeColor = QuarterBlack(MoreSaturated(b, 100));
    bubble->edgeWidth = 1;
    bubble->edgeStyle = 1;
    bubble->resizeGrip = true;
    bubble->SetGroupKind(VERTICAL);
    const float top = arrowSide == 1 ? 12 : 4;
    const float bottom = arrowSide == 3 ? 12 : 4;
    bubble->SetMargins(12, top, 12, bottom);
    UIElement* holder = bubble;
    if (arrowSide == 0 || arrowSide == 2)
    {
        bubble->SetGroupKind(HORIZONTAL);
        holder = new UIElement(VERTICAL, nullptr, 0, 0);
        bubble->AddChild(holder);
    }
    if (content == nullptr)
    {
        auto* label = new UIString(text.String(), nullptr, textColour, false);
        float factor = fBubbleTextWidth[1];
        if (fBubbleTextWidth[0] > 0)
        {
            factor = fBubbleTextWidth[0];
            fBubbleTextWidth[0] = 0;
        }
        const float wrap = PFontManager::ScaleSize(factor);
        if (wrap == 1)
            label->MakeParagraph();
        else
        {
            label->wrapMode = static_cast<int32_t>(wrap);
            label->CalculateLimits();
        }
        if (holder != bubble) holder->SetMargins(12, top, 12, bottom);
        holder->AddChild(label);
    }
    else
    {
        holder->AddChild(content);
    }

    if (!LockWindow())
    {
        delete bubble;
        return 0;
    }
    LayOutAtNaturalSize(bubble);
    const PRect bounds = GetBounds();
    const float width = bubble->GetFrame().Width(), height = bubble->GetFrame().Height();
    float shift = anchor.x < 0 ? -anchor.x : 0;
    if (arrowSide == 1 || arrowSide == 3)
    {
        const float left = anchor.x - bubble->GetPointerTip().x + shift;
        if (left + width > bounds.right) shift -= left + width - bounds.right;
        const float shifted = anchor.x - bubble->GetPointerTip().x + shift;
        if (shifted < 0) shift -= shifted;
    }
    anchor.y = std::max(anchor.y, 0.0f);
    if (arrowSide == 0 || arrowSide == 2)
    {
        const float topEdge = anchor.y - bubble->GetPointerTip().y;
        if (topEdge + height > bounds.bottom) anchor.y -= topEdge + height - bounds.bottom;
    }
    bubble->MoveTo(anchor, false);
    bubble->MovePointerX(-shift);
    bubble->LayoutChildren(width, height);
    const PPoint tip = bubble->GetPointerTip();
    PPoint where(anchor.x - tip.x, anchor.y - tip.y);
    const layer_id id = AddLayer(bubble, where, 1, kBubbleFlags, 0, false, fLayerGroupMask, 0);
    UnlockWindow();
    if (id == 0)
    {
        delete bubble;
        return 0;
    }
    RedrawAll();
    return id;
}

layer_id UIWindowBase::ShowFeedbackBubble(PPoint anchor, int32_t side, const PString& text, int32_t kind,
                                          bool autoHide, int64_t duration)
{
    const char* prefix = "";
    uint32_t colour = 0xFF2BA9FF;
    switch (kind)
    {
    case 0:
        prefix = "['chck']";
        break;
    case 1:
        prefix = "['warn']";
        colour = 0xFFFF6060;
        break;
    case 3:
        prefix = "[*2]['AI!!'][/*]\n";
        colour = 0xFF00A055;
        break;
    default:
        break;
    }
    PString shown;
    shown.SetTo(prefix);
    shown += text;
    const layer_id id = OpenBubbleLayer(anchor, side, shown, nullptr, colour);
    if (id != 0 && autoHide)
    {
        const int64_t stay = duration != 0
                                 ? duration
                                 : std::max<int64_t>(kBubbleMicrosPerChar * CountCharacters(text.String()),
                                                     kBubbleMinimumTime);
        AnimateLayer(id, TickNow() + stay, kBubbleFadeOut, 1, 0, true, true);
    }
    return id;
}

void UIWindowBase::SetBubbleText(layer_id id, const char* text)
{
    if (!LockWindow()) return;
    layer_info* layer = FindLayer(id);
    UIString* label = layer != nullptr ? FirstLabel(layer->element) : nullptr;
    if (label != nullptr)
    {
        UIElement* bubble = layer->element;
        const PRect old = bubble->GetFrame();
        label->SetText(text);
        LayOutAtNaturalSize(bubble);
        const float change = old.Width() - bubble->GetFrame().Width();
        bubble->MoveTo(old.LeftTop(), false);
        bubble->LayoutChildren(bubble->GetFrame().Width(), bubble->GetFrame().Height());
        MoveLayer(layer, PPoint(old.left + std::floor(change / 2), old.top));
    }
    UnlockWindow();
}
