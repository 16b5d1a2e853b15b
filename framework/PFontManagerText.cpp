// Measuring and drawing text with the font manager's fonts: the face chain, the glyph cache and the blits.
#include "framework/EmbeddedFonts.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PSmallBitmapCache.h"
#include "framework/Utf8Decode.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t kFlatSign = 0x266D;
// Largest size FitFontToBox tries: beyond it sizes are refused (SetFaceSize).
constexpr float kLargestFitSize = kMaxFontPixelSize;

bool HasGlyph(FT_Face face, uint32_t index)
{
    return index != 0 && static_cast<FT_Long>(index) < face->num_glyphs;
}

int32_t Clamp32(FT_Pos value)
{
    return static_cast<int32_t>(std::clamp<FT_Pos>(value, INT32_MIN, INT32_MAX));
}
} // namespace

FT_FaceRec_* PFontManager::SymbolFace()
{
    if (!fSymbolFaceTried && fLibrary != nullptr)
    {
        fSymbolFaceTried = true;
        const std::span<const uint8_t> data = GetEmbeddedFont(EmbeddedFontId::Symbol);
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(fLibrary, data.data(), static_cast<FT_Long>(data.size()), 0, &face) == 0)
            fSymbolFace = face;
    }
    return fSymbolFace;
}

PFontManager::FaceChainResult PFontManager::FindGlyphFace(PFont* font, uint32_t code)
{
    FT_Face own = font->fFace;
    const uint32_t ownIndex = FT_Get_Char_Index(own, code);
    if (HasGlyph(own, ownIndex)) return {own, ownIndex};

    // The flat sign keeps its full width in condensed fonts.
    const float width = code == kFlatSign ? 0.0f : font->fWidth;
    FT_Face symbol = SymbolFace();
    uint32_t symbolIndex = 0;
    if (symbol != nullptr && SetFaceSize(symbol, width, font->fSize))
    {
        symbolIndex = FT_Get_Char_Index(symbol, code);
        if (HasGlyph(symbol, symbolIndex)) return {symbol, symbolIndex};
    }
    if (fFallbackFace != nullptr && SetFaceSize(fFallbackFace, width, font->fSize))
        return {fFallbackFace, FT_Get_Char_Index(fFallbackFace, code)};
    if (symbol != nullptr) return {symbol, symbolIndex};
    return {own, ownIndex};
}

PFontManager::GlyphSource PFontManager::FindGlyphSource(PFont* font, uint32_t code)
{
    PAutoLock lock(fLock);
    if (font == nullptr || font->fFace == nullptr || !SetFaceSize(font->fFace, font->fWidth, font->fSize))
        return GlyphSource::Missing;
    const FaceChainResult found = FindGlyphFace(font, code);
    if (!HasGlyph(found.face, found.index)) return GlyphSource::Missing;
    if (found.face == font->fFace) return GlyphSource::Font;
    return found.face == fSymbolFace ? GlyphSource::Symbol : GlyphSource::Fallback;
}

int32_t PFontManager::MeasureLocked(const char* text, int32_t byteCount, PFont* font, int32_t* height)
{
    *height = 0;
    if (font == nullptr || font->fFace == nullptr || text == nullptr) return 0;
    if (!SetFaceSize(font->fFace, font->fWidth, font->fSize)) return 0;
    *height = static_cast<int32_t>(font->fFace->size->metrics.height >> 6);

    int32_t width = 0;
    // The cache's entries for the font, looked up once a text rather than at every character, and again
    // after a glyph it did not know (finding its face may load a fallback, which forgets the advances).
    PSmallBitmapCache::advance_lookup known =
        fGlyphCache->LookUpAdvances(font->fFace, font->fWidth, font->fSize);
    for (int32_t pos = 0; pos < byteCount && text[pos] != 0;)
    {
        uint32_t code = DecodeUtf8Lenient(text, byteCount, &pos);
        if (code == '\t') code = ' ';
        int32_t advance = 0;
        if (known.Find(static_cast<int32_t>(code), &advance))
        {
            width += advance;
            continue;
        }
        const FaceChainResult found = FindGlyphFace(font, code);
        const bool loaded = FT_Load_Glyph(found.face, found.index, FT_LOAD_DEFAULT) == 0;
        if (loaded)
        {
            advance = Clamp32(found.face->glyph->advance.x >> 6);
            fGlyphCache->AddAdvance(font->fFace, font->fWidth, font->fSize, static_cast<int32_t>(code),
                                    advance);
            width += advance;
        }
        known = fGlyphCache->LookUpAdvances(font->fFace, font->fWidth, font->fSize);
    }
    return width;
}

void PFontManager::MeasureText(const char* text, int32_t byteCount, PFont* font, int32_t* width,
                               int32_t* height)
{
    PAutoLock lock(fLock);
    int32_t h = 0;
    const int32_t w = MeasureLocked(text, byteCount, font, &h);
    if (width) *width = w;
    if (height) *height = h;
}

int32_t PFontManager::StringWidth(const char* text, int32_t* width, int32_t* height, PFont* font)
{
    PFont* system = font == nullptr ? GetSystemFont() : nullptr;
    int32_t w = 0, h = 0;
    if (text != nullptr)
        MeasureText(text, static_cast<int32_t>(std::min<size_t>(std::strlen(text), INT32_MAX)),
                    font ? font : system, &w, &h);
    if (system) system->Release();
    if (width) *width = w;
    if (height) *height = h;
    return w;
}

float PFontManager::GetFontHeight()
{
    PAutoLock lock(fLock);
    if (fTextHeight == 0)
    {
        int32_t height = 0;
        StringWidth("TgMj", nullptr, &height, nullptr);
        // Without a face nothing is measured: keeping that would outlive the faces loaded after it.
        if (height == 0) return 1.0f;
        fTextHeight = static_cast<float>(height + 1);
    }
    return fTextHeight;
}

PFont* PFontManager::FitFontToBox(const char* text, int32_t maxWidth, int32_t maxHeight, const char* name,
                                  int32_t flags)
{
    const char* measured = text ? text : "";
    float size =
        std::max(1.0f, std::floor(static_cast<float>(maxHeight) * 72.0f / static_cast<float>(fResolution)));
    size = std::min(size, kLargestFitSize);
    PFont* font = GetFont(name, flags, size, 0);
    if (font == nullptr) return nullptr;
    int32_t width = 0, height = 0;
    StringWidth(measured, &width, &height, font);

    auto refit = [&](float newSize)
    {
        font->Release();
        size = newSize;
        font = GetFont(name, flags, size, 0);
        if (font != nullptr) StringWidth(measured, &width, &height, font);
        return font != nullptr;
    };

    if (height < maxHeight && width < maxWidth)
    {
        while (width < maxWidth && height < maxHeight && size < kLargestFitSize)
            if (!refit(size + 1)) return nullptr;
        if (width > maxWidth || height > maxHeight)
        {
            font->Release();
            font = GetFont(name, flags, size - 1, 0);
        }
        return font;
    }
    while ((width > maxWidth || height > maxHeight) && size > 1)
        if (!refit(size - 1)) return nullptr;
    return font;
}

void PFontManager::DrawText(const char* text, int32_t byteCount, PFont* font, int32_t boxWidth,
                            int32_t boxHeight, uint32_t colour, PDrawSurface* surface, int32_t x, int32_t y)
{
    if (text == nullptr || byteCount <= 0 || font == nullptr || font->fFace == nullptr || surface == nullptr)
        return;
    const PRect clip = surface->Clip();
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    if (clip.left > fx + static_cast<float>(boxWidth) || clip.right < fx ||
        clip.top > fy + static_cast<float>(boxHeight) || clip.bottom < fy)
        return;

    PAutoLock lock(fLock); // the caller holds it already; this keeps a careless caller safe
    PDrawSurface& scratch = fGlyphCache->Scratch();
    auto blit = [&](const uint8_t* bitmap, int32_t width, int32_t rows, int32_t left, int32_t top)
    {
        if (bitmap == nullptr || width <= 0 || rows <= 0) return;
        if (!scratch.InitWithMask(PRect(0, 0, static_cast<float>(width), static_cast<float>(rows)), bitmap))
            return;
        const float l = static_cast<float>(left), t = static_cast<float>(top);
        surface->DrawAlphaMask(
            &scratch, PRect(l, t, l + static_cast<float>(width), t + static_cast<float>(rows)), colour);
    };

    int32_t px = 0, py = 0;
    bool sizeSet = false, sizeUsable = false;
    std::vector<uint8_t> converted;
    for (int32_t pos = 0; pos < byteCount && text[pos] != 0;)
    {
        uint32_t code = DecodeUtf8Lenient(text, byteCount, &pos);
        if (code == '\t') code = ' ';
        const auto* glyph =
            fGlyphCache->FindGlyph(font->fFace, font->fWidth, font->fSize, static_cast<int32_t>(code));
        if (glyph == nullptr)
        {
            if (!sizeSet)
            {
                sizeUsable = SetFaceSize(font->fFace, font->fWidth, font->fSize);
                sizeSet = true;
            }
            if (!sizeUsable) continue;
            const FaceChainResult found = FindGlyphFace(font, code);
            if (FT_Load_Glyph(found.face, found.index, FT_LOAD_DEFAULT) != 0) continue;
            FT_GlyphSlot slot = found.face->glyph;
            if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
                continue;
            fRasterised.fetch_add(1, std::memory_order_relaxed);

            const FT_Bitmap& bitmap = slot->bitmap;
            const auto width = static_cast<int32_t>(bitmap.width);
            const auto rows = static_cast<int32_t>(bitmap.rows);
            const uint8_t* source = bitmap.buffer;
            int32_t pitch = bitmap.pitch;
            if (pitch < 0 && source != nullptr) source += static_cast<std::ptrdiff_t>(rows - 1) * -pitch;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO && source != nullptr)
            {
                // A bitmap strike: spread its bits to full coverage.
                converted.assign(static_cast<size_t>(width) * static_cast<size_t>(rows), 0);
                for (int32_t row = 0; row < rows; ++row)
                    for (int32_t col = 0; col < width; ++col)
                        if (source[static_cast<std::ptrdiff_t>(row) * pitch + col / 8] & (0x80 >> (col % 8)))
                            converted[static_cast<size_t>(row) * width + col] = 255;
                source = converted.data();
                pitch = width;
            }
            else if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
                source = nullptr; // colour strikes are not drawn; the pen still advances

            const int32_t ascender = static_cast<int32_t>(font->fFace->size->metrics.ascender >> 6);
            fGlyphCache->AddGlyph(font->fFace, font->fWidth, font->fSize, static_cast<int32_t>(code),
                                  slot->bitmap_left, ascender - slot->bitmap_top,
                                  Clamp32(slot->advance.x >> 6), Clamp32(slot->advance.y >> 6), source,
                                  source ? width : 0, source ? rows : 0, pitch);
            glyph =
                fGlyphCache->FindGlyph(font->fFace, font->fWidth, font->fSize, static_cast<int32_t>(code));
            if (glyph == nullptr) continue;
        }
        blit(glyph->bitmap, glyph->width, glyph->rows, x + px + glyph->left, y + py + glyph->top);
        px += glyph->advanceX;
        py += glyph->advanceY;
    }
}

void PFontManager::GetUnderline(PFont* font, int32_t* top, int32_t* thickness)
{
    PAutoLock lock(fLock);
    int32_t t = 0, h = 1;
    if (font != nullptr && SetFaceSize(font->fFace, font->fWidth, font->fSize))
    {
        FT_Face face = font->fFace;
        const FT_Size_Metrics& m = face->size->metrics;
        const FT_Pos position =
            FT_MulFix(face->underline_position, m.y_scale); // 26.6, below the baseline < 0
        const FT_Pos thick = FT_MulFix(face->underline_thickness, m.y_scale);
        h = std::max<int32_t>(1, static_cast<int32_t>((thick + 32) >> 6));
        t = static_cast<int32_t>(m.ascender >> 6) - static_cast<int32_t>((position + 32) >> 6) - h / 2;
    }
    if (top) *top = t;
    if (thickness) *thickness = h;
}
