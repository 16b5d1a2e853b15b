#include "framework/PFormattedText.h"

#include "framework/LiveObjectRegistry.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/TextMarkup.h"
#include "framework/UIMarkupServices.h"
#include "framework/Utf8Decode.h"

#include <cmath>
#include <cstring>

namespace
{
bool ContainsBrackets(std::string_view text)
{
    return text.find('[') != std::string_view::npos && text.find(']') != std::string_view::npos;
}

int32_t Pixel(float coordinate)
{
    return static_cast<int32_t>(std::floor(coordinate));
}

constexpr const char* kEllipsis = "...";
} // namespace

PFormattedText::PFormattedText(const char* text, PFont* font, uint32_t colour) : text_(text ? text : ""), colour_(colour)
{
    if (font != nullptr)
    {
        font->AddReference();
        font_ = font;
    }
    else
        font_ = PFontManager::Get()->GetSystemFont();
    recordedFontSize_ = font_ ? font_->Size() : 0;
    hasMarkup_ = ContainsBrackets(text_.View());
}

PFormattedText::PFormattedText(const PString& text, PFont* font, uint32_t colour)
    : PFormattedText(text.String(), font, colour)
{
}

PFormattedText::~PFormattedText()
{
    ReleaseRuns();
    if (font_) font_->Release();
}

PFontManager* PFormattedText::Manager() const
{
    return font_ != nullptr ? font_->Manager() : PFontManager::Current();
}

void PFormattedText::Invalidate()
{
    laidOut_ = false;
    measured_ = false;
    cachedWidth_ = -1;
    cachedHeight_ = -1;
}

void PFormattedText::CheckFontSize()
{
    const float size = font_ ? font_->Size() : 0;
    if (size != recordedFontSize_)
    {
        Invalidate();
        recordedFontSize_ = size;
    }
}

void PFormattedText::ReleaseRuns()
{
    for (text_run& run : runs_)
        if (run.font) run.font->Release();
    runs_.clear();
}

void PFormattedText::SetText(const char* text)
{
    if (text_ == (text ? text : "")) return;
    text_.SetTo(text ? text : "");
    Invalidate();
    hasMarkup_ = ContainsBrackets(text_.View());
}

void PFormattedText::SetText(const PString& text)
{
    if (&text == &text_) return;
    text_.SetTo(text.String(), text.Length());
    Invalidate();
    hasMarkup_ = ContainsBrackets(text_.View());
}

void PFormattedText::ChangeFont(PFont* font)
{
    ReleaseRuns();
    if (font_) font_->Release();
    font_ = font;
    Invalidate();
    recordedFontSize_ = font_ ? font_->Size() : 0;
}

void PFormattedText::SetFont(PFont* font)
{
    if (font != nullptr)
        font->AddReference();
    else if (PFontManager* manager = Manager())
        font = manager->GetSystemFont();
    else
        font = PFontManager::Get()->GetSystemFont();
    ChangeFont(font);
}

void PFormattedText::SetWrapWidth(int16_t width)
{
    if (width == wrapWidth_) return;
    wrapWidth_ = width;
    Invalidate();
}

void PFormattedText::Measure()
{
    if (hasMarkup_ || wrapWidth_ > 0)
        Layout();
    else
        MeasurePlain();
}

void PFormattedText::GetSize(int32_t* width, int32_t* height)
{
    CheckFontSize();
    if (cachedWidth_ < 0 || cachedHeight_ < 0 || !(laidOut_ || measured_))
    {
        Measure();
        cachedWidth_ = width_;
        cachedHeight_ = height_;
        const int32_t rotation = font_ ? font_->Rotation() : 0;
        if (!hasMarkup_ && (rotation == 90 || rotation == 270)) std::swap(cachedWidth_, cachedHeight_);
    }
    if (width) *width = cachedWidth_;
    if (height) *height = cachedHeight_;
}

int32_t PFormattedText::GetWidth()
{
    Measure();
    return width_;
}

int32_t PFormattedText::GetHeight()
{
    Measure();
    return height_;
}

bool PFormattedText::Draw(PDrawSurface* surface, const PPoint* origin)
{
    PFontManager* manager = Manager();
    if (surface == nullptr || manager == nullptr) return false;
    PAutoLock lock(manager->Lock());
    if (!lock) return false;
    Measure();
    const float ox = origin ? origin->x : 0.0f;
    const float oy = origin ? origin->y : 0.0f;

    if (!hasMarkup_)
    {
        for (const text_run& run : runs_)
            manager->DrawText(text_.String() + run.start, run.length, font_, run.width, run.height, colour_, surface,
                              Pixel(ox + static_cast<float>(run.x)), Pixel(oy + static_cast<float>(run.y)));
        return true;
    }

    UIMarkupServices* services = GetUIMarkupServices();
    for (const text_run& run : runs_)
    {
        const int32_t x = Pixel(ox + static_cast<float>(run.x));
        const int32_t top = Pixel(oy + static_cast<float>(run.y));
        const int32_t textTop = top + run.lineAscent - run.ascent;
        const uint32_t colour = run.colour != 0 ? run.colour : colour_;
        auto box = [](int32_t left, int32_t t, int32_t w, int32_t h)
        {
            return PRect(static_cast<float>(left), static_cast<float>(t), static_cast<float>(left + w),
                         static_cast<float>(t + h));
        };
        switch (run.kind)
        {
        case text_run::Icon:
            if (services != nullptr)
                if (PDrawSurface* icon = services->GetIconBitmap(run.iconCode, colour, run.ascent + run.descent, 0))
                    surface->DrawBitmap(icon, box(x, textTop, run.width, run.height), 1);
            break;
        case text_run::Bitmap:
            // The bitmap may have gone since the layout: only a live one is touched.
            if (LiveObjectRegistry::IsLive(LiveObjectKind::Bitmap, reinterpret_cast<uintptr_t>(run.bitmap)))
                surface->DrawBitmap(run.bitmap, box(x, top, run.width, run.height), 1);
            break;
        case text_run::Element:
            if (services != nullptr &&
                LiveObjectRegistry::IsLive(LiveObjectKind::Element, reinterpret_cast<uintptr_t>(run.element)))
            {
                const int32_t y = run.elementAlignment == 0.5f
                                      ? top + run.lineAscent + ((run.ascent + run.descent) >> 1) -
                                            (run.height >> 1) - run.ascent
                                      : top + run.lineAscent + run.descent - run.height;
                services->MoveElement(run.element, PPoint(static_cast<float>(x), static_cast<float>(y)), true);
            }
            break;
        case text_run::Text:
            manager->DrawText(text_.String() + run.start, run.length, run.font, run.width, run.height, colour, surface,
                              x, textTop);
            if ((run.style & TextStyle::Underline) && run.length > 0)
            {
                int32_t offset = 0, thickness = 1;
                manager->GetUnderline(run.font, &offset, &thickness);
                surface->FillRect(box(x, textTop + offset, run.width, thickness), 1, colour);
            }
            break;
        default:
            break;
        }
    }
    return true;
}

void PFormattedText::Truncate(int32_t maxWidth, bool atStart)
{
    if (text_.IsEmpty() || maxWidth < 1) return;
    PFontManager* manager = Manager();
    if (manager == nullptr || font_ == nullptr) return;
    PAutoLock lock(manager->Lock());
    if (GetWidth() <= maxWidth) return;
    int32_t dots = 0, h = 0;
    manager->MeasureText(kEllipsis, 3, font_, &dots, &h);
    Invalidate();

    // Character boundaries as the text drawing reads the text, and the width up to each: glyphs are measured
    // without kerning, so a prefix is as wide as the sum of its characters.
    const std::string_view text = text_.View();
    const auto length = static_cast<int32_t>(text.size());
    std::vector<int32_t> ends;   // byte offset after each character
    std::vector<int32_t> widths; // width of the text up to that offset
    int32_t total = 0;
    for (int32_t pos = 0; pos < length;)
    {
        const int32_t start = pos;
        if (text[pos] == 0) break;
        DecodeUtf8Lenient(text.data(), length, &pos);
        int32_t w = 0;
        manager->MeasureText(text.data() + start, pos - start, font_, &w, &h);
        total += w;
        ends.push_back(pos);
        widths.push_back(total);
    }
    const auto count = static_cast<int32_t>(ends.size());

    PString63 result;
    if (!atStart)
    {
        // The most characters (at least two, short of all) that fit before the dots; else the first one,
        // or none for a text of one character.
        int32_t keep = count > 1 ? ends[0] : 0;
        for (int32_t k = count - 2; k >= 0; --k)
            if (ends[k] >= 2 && widths[k] + dots <= maxWidth)
            {
                keep = ends[k];
                break;
            }
        result.SetTo(text.data(), keep);
        result += kEllipsis;
    }
    else
    {
        // The first character start (after the first character) from which the rest fits after the dots.
        int32_t from = length;
        for (int32_t k = 0; k + 1 < count; ++k)
            if (dots + (total - widths[k]) <= maxWidth)
            {
                from = ends[k];
                break;
            }
        result = kEllipsis;
        result += text.data() + from;
    }
    SetText(result);
}

PFont* PFormattedText::FitToBox(int32_t maxWidth, int32_t maxHeight)
{
    PFontManager* manager = Manager();
    if (manager == nullptr || font_ == nullptr)
    {
        if (font_) font_->AddReference();
        return font_;
    }
    CheckFontSize();
    int32_t width = GetWidth(), height = GetHeight();
    const int32_t startWidth = width, startHeight = height;
    int returns = 0;
    auto switchTo = [&](float size)
    {
        PFont* font = manager->GetFont(font_->Name().String(), font_->Flags(), size, font_->Rotation());
        if (font == nullptr) font = manager->GetSystemFont();
        if (font == nullptr) return false;
        ChangeFont(font);
        width = GetWidth();
        height = GetHeight();
        if (width == startWidth && height == startHeight) ++returns;
        return true;
    };

    if (height < maxHeight && width < maxWidth)
    {
        PFont* fitting = nullptr; // one reference
        bool exceeded = false;
        for (;;)
        {
            const float size = font_->Size();
            if (size > 200 || size < -200) break;
            if (fitting) fitting->Release();
            fitting = font_;
            fitting->AddReference();
            if (!switchTo(size > 0 ? size + 1 : size - 1)) break;
            if (width >= maxWidth || height >= maxHeight)
            {
                exceeded = true;
                break;
            }
            if (returns >= 5) break;
        }
        if (exceeded && fitting != nullptr)
            ChangeFont(fitting);
        else if (fitting != nullptr)
            fitting->Release();
    }
    else if (width > maxWidth || height > maxHeight)
    {
        while (width > maxWidth || height > maxHeight)
        {
            const float size = font_->Size();
            if ((size >= 0 && size < 4) || (size < 0 && size > -4)) break;
            if (!switchTo(size > 0 ? size - 1 : size + 1)) break;
            if (returns >= 5) break;
        }
    }
    font_->AddReference();
    return font_;
}
