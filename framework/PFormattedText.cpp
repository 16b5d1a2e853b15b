#include "framework/PFormattedText.h"

#include "framework/FloorToInt.h"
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
    return ClampedPixel(coordinate);
}

constexpr const char* kEllipsis = "...";
} // namespace

PFormattedText::PFormattedText(const char* text, PFont* font, uint32_t colour)
    // A copy: a borrowed text would dangle once the caller's buffer goes.
    : fText(text ? text : "", -1), fColour(colour)
{
    if (font != nullptr)
    {
        font->AddReference();
        fFont = font;
    }
    else
        fFont = PFontManager::Get()->GetSystemFont();
    fRecordedFontSize = fFont ? fFont->Size() : 0;
    fHasMarkup = ContainsBrackets(fText.View());
}

PFormattedText::PFormattedText(const PString& text, PFont* font, uint32_t colour)
    : PFormattedText(text.String(), font, colour)
{
}

PFormattedText::~PFormattedText()
{
    ReleaseRuns();
    if (fFont) fFont->Release();
}

PFontManager* PFormattedText::Manager() const
{
    return fFont != nullptr ? fFont->Manager() : PFontManager::Current();
}

void PFormattedText::Invalidate()
{
    fLaidOut = false;
    fMeasured = false;
    fCachedWidth = -1;
    fCachedHeight = -1;
}

void PFormattedText::CheckFontSize()
{
    const float size = fFont ? fFont->Size() : 0;
    if (size != fRecordedFontSize)
    {
        Invalidate();
        fRecordedFontSize = size;
    }
}

void PFormattedText::ReleaseRuns()
{
    for (text_run& run : fRuns)
        if (run.font) run.font->Release();
    fRuns.clear();
}

void PFormattedText::SetText(const char* text)
{
    if (fText == (text ? text : "")) return;
    fText.SetTo(text ? text : "");
    Invalidate();
    fHasMarkup = ContainsBrackets(fText.View());
}

void PFormattedText::SetText(const PString& text)
{
    if (&text == &fText) return;
    fText.SetTo(text.String(), text.Length());
    Invalidate();
    fHasMarkup = ContainsBrackets(fText.View());
}

void PFormattedText::ChangeFont(PFont* font)
{
    ReleaseRuns();
    if (fFont) fFont->Release();
    fFont = font;
    Invalidate();
    fRecordedFontSize = fFont ? fFont->Size() : 0;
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
    if (width == fWrapWidth) return;
    fWrapWidth = width;
    Invalidate();
}

void PFormattedText::Measure()
{
    if (fHasMarkup || fWrapWidth > 0)
        Layout();
    else
        MeasurePlain();
}

void PFormattedText::GetSize(int32_t* width, int32_t* height)
{
    CheckFontSize();
    if (fCachedWidth < 0 || fCachedHeight < 0 || !(fLaidOut || fMeasured))
    {
        Measure();
        fCachedWidth = fWidth;
        fCachedHeight = fHeight;
        const int32_t rotation = fFont ? fFont->Rotation() : 0;
        if (!fHasMarkup && (rotation == 90 || rotation == 270)) std::swap(fCachedWidth, fCachedHeight);
    }
    if (width) *width = fCachedWidth;
    if (height) *height = fCachedHeight;
}

int32_t PFormattedText::GetWidth()
{
    Measure();
    return fWidth;
}

int32_t PFormattedText::GetHeight()
{
    Measure();
    return fHeight;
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

    if (!fHasMarkup)
    {
        for (const text_run& run : fRuns)
            manager->DrawText(fText.String() + run.start, run.length, fFont, run.width, run.height, fColour,
                              surface, Pixel(ox + static_cast<float>(run.x)),
                              Pixel(oy + static_cast<float>(run.y)));
        return true;
    }

    UIMarkupServices* services = GetUIMarkupServices();
    for (const text_run& run : fRuns)
    {
        const int32_t x = Pixel(ox + static_cast<float>(run.x));
        const int32_t top = Pixel(oy + static_cast<float>(run.y));
        const int32_t textTop = top + run.lineAscent - run.ascent;
        const uint32_t colour = run.colour != 0 ? run.colour : fColour;
        auto box = [](int32_t left, int32_t t, int32_t w, int32_t h)
        {
            return PRect(static_cast<float>(left), static_cast<float>(t), static_cast<float>(left + w),
                         static_cast<float>(t + h));
        };
        switch (run.kind)
        {
        case text_run::Icon:
            if (services != nullptr)
                if (PDrawSurface* icon =
                        services->GetIconBitmap(run.iconCode, colour, run.ascent + run.descent, 0))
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
                services->MoveElement(run.element, PPoint(static_cast<float>(x), static_cast<float>(y)),
                                      true);
            }
            break;
        case text_run::Text:
            manager->DrawText(fText.String() + run.start, run.length, run.font, run.width, run.height, colour,
                              surface, x, textTop);
            if ((run.style & text_style::Underline) && run.length > 0)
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
    if (fText.IsEmpty() || maxWidth < 1) return;
    PFontManager* manager = Manager();
    if (manager == nullptr || fFont == nullptr) return;
    PAutoLock lock(manager->Lock());
    if (GetWidth() <= maxWidth) return;
    if (fHasMarkup)
    {
        if (!atStart)
        {
            TruncateMarkup(*manager, maxWidth);
            return;
        }
        // Cut from the start, the tags that set the look of the kept end would be gone: the text is
        // shortened as the plain text its runs show.
        std::string plain;
        for (const text_run& run : fRuns)
            if (run.kind == text_run::Text)
                plain.append(fText.String() + run.start, static_cast<size_t>(run.length));
        SetText(plain.c_str());
        if (GetWidth() <= maxWidth) return;
    }
    int32_t dots = 0, h = 0;
    manager->MeasureText(kEllipsis, 3, fFont, &dots, &h);
    Invalidate();

    // Character boundaries as the text drawing reads the text, and the width up to each: glyphs are measured
    // without kerning, so a prefix is as wide as the sum of its characters.
    const std::string_view text = fText.View();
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
        manager->MeasureText(text.data() + start, pos - start, fFont, &w, &h);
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

void PFormattedText::TruncateMarkup(PFontManager& manager, int32_t maxWidth)
{
    // The cut falls after a character of a text run on the first line, and the dots go right there, inside
    // the tags open at that point: they take the colour, style and size of the character before them and
    // everything up to the cut looks as it did. Later lines go with the cut.
    Layout();
    const std::string_view text = fText.View();
    int32_t keep = -1;      // byte offset of the last cut that fits with its dots
    int32_t firstEnd = -1;  // after the first character: the cut when none fits
    int32_t firstStart = 0; // before it: the cut for a text of one character
    int32_t characters = 0;
    for (const text_run& run : fRuns)
    {
        if (run.y != fRuns.front().y) break;
        if (run.kind != text_run::Text || run.font == nullptr) continue;
        int32_t dots = 0, h = 0;
        manager.MeasureText(kEllipsis, 3, run.font, &dots, &h);
        // Glyphs are measured without kerning: a prefix is as wide as the sum of its characters.
        int64_t x = run.x;
        const char* chars = text.data() + run.start;
        for (int32_t pos = 0; pos < run.length;)
        {
            const int32_t start = pos;
            DecodeUtf8Lenient(chars, run.length, &pos);
            int32_t w = 0;
            manager.MeasureText(chars + start, pos - start, run.font, &w, &h);
            x += w;
            if (characters++ == 0)
            {
                firstStart = run.start + start;
                firstEnd = run.start + pos;
            }
            if (x + dots <= maxWidth) keep = run.start + pos;
        }
    }
    if (keep < 0) keep = characters > 1 ? firstEnd : firstStart;
    PString63 result;
    result.SetTo(text.data(), keep);
    result += kEllipsis;
    SetText(result);
}

PFont* PFormattedText::FitToBox(int32_t maxWidth, int32_t maxHeight)
{
    PFontManager* manager = Manager();
    if (manager == nullptr || fFont == nullptr)
    {
        if (fFont) fFont->AddReference();
        return fFont;
    }
    CheckFontSize();
    int32_t width = GetWidth(), height = GetHeight();
    const int32_t startWidth = width, startHeight = height;
    int returns = 0;
    auto switchTo = [&](float size)
    {
        PFont* font = manager->GetFont(fFont->Name().String(), fFont->Flags(), size, fFont->Rotation());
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
            const float size = fFont->Size();
            if (size > 200 || size < -200) break;
            if (fitting) fitting->Release();
            fitting = fFont;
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
            const float size = fFont->Size();
            if ((size >= 0 && size < 4) || (size < 0 && size > -4)) break;
            if (!switchTo(size > 0 ? size - 1 : size + 1)) break;
            if (returns >= 5) break;
        }
    }
    fFont->AddReference();
    return fFont;
}
