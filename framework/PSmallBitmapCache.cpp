#include "framework/PSmallBitmapCache.h"

#include <algorithm>
#include <cstring>

PSmallBitmapCache::PSmallBitmapCache() = default;
PSmallBitmapCache::~PSmallBitmapCache() = default;

PSmallBitmapCache::Entry* PSmallBitmapCache::FindEntry(FT_FaceRec_* face, float width, float size) const
{
    for (const auto& entry : fEntries)
        if (entry->face == face && entry->width == width && entry->size == size) return entry.get();
    return nullptr;
}

uint8_t* PSmallBitmapCache::Store(size_t bytes)
{
    // A glyph bigger than a page (a huge font size) gets a block of its own, so the page scheme never has
    // to cut one.
    if (bytes > static_cast<size_t>(kPageSize))
    {
        fPages.push_back(std::make_unique<uint8_t[]>(bytes));
        return fPages.back().get();
    }
    if (fWrite == nullptr || fLeft < bytes)
    {
        fPages.push_back(std::make_unique<uint8_t[]>(kPageSize));
        fWrite = fPages.back().get();
        fLeft = kPageSize;
    }
    uint8_t* stored = fWrite;
    fWrite += bytes;
    fLeft -= bytes;
    return stored;
}

const uint8_t* PSmallBitmapCache::AddGlyph(FT_FaceRec_* face, float width, float size, int32_t code,
                                           int32_t left, int32_t top, int32_t advanceX, int32_t advanceY,
                                           const uint8_t* bitmap, int32_t bytesPerRow, int32_t rows,
                                           int32_t sourcePitch)
{
    Entry* entry = FindEntry(face, width, size);
    if (entry == nullptr)
    {
        fEntries.push_back(std::make_unique<Entry>());
        entry = fEntries.back().get();
        entry->face = face;
        entry->width = width;
        entry->size = size;
    }

    bytesPerRow = std::max(bytesPerRow, 0);
    rows = std::max(rows, 0);
    const size_t needed = static_cast<size_t>(bytesPerRow) * static_cast<size_t>(rows);
    uint8_t* stored = nullptr;
    if (needed > 0 && bitmap != nullptr)
    {
        stored = Store(needed);
        if (sourcePitch == bytesPerRow)
            std::memcpy(stored, bitmap, needed);
        else
            for (int32_t row = 0; row < rows; ++row)
                std::memcpy(stored + static_cast<size_t>(row) * bytesPerRow,
                            bitmap + static_cast<std::ptrdiff_t>(row) * sourcePitch, bytesPerRow);
    }
    else
    {
        bytesPerRow = 0;
        rows = 0;
    }

    const glyph_cache_item item{code, advanceX, advanceY, left, top, stored, bytesPerRow, rows};
    if (code >= 0 && code < 128)
    {
        entry->direct[code] = item;
        entry->filled.set(code);
    }
    else
    {
        auto at = std::upper_bound(entry->others.begin(), entry->others.end(), code,
                                   [](int32_t c, const glyph_cache_item& g) { return c < g.code; });
        entry->others.insert(at, item);
    }
    return stored;
}

const PSmallBitmapCache::glyph_cache_item* PSmallBitmapCache::FindGlyph(FT_FaceRec_* face, float width,
                                                                        float size, int32_t code) const
{
    const Entry* entry = FindEntry(face, width, size);
    if (entry == nullptr) return nullptr;
    if (code >= 0 && code < 128)
    {
        return entry->filled.test(code) ? &entry->direct[code] : nullptr;
    }
    auto at = std::lower_bound(entry->others.begin(), entry->others.end(), code,
                               [](const glyph_cache_item& g, int32_t c) { return g.code < c; });
    return at != entry->others.end() && at->code == code ? &*at : nullptr;
}

bool PSmallBitmapCache::advance_lookup::Find(int32_t code, int32_t* advanceX) const
{
    if (code >= 0 && code < 128)
    {
        if (fGlyphs != nullptr && fGlyphs->filled.test(code))
        {
            *advanceX = fGlyphs->direct[code].advanceX;
            return true;
        }
        if (fAdvances == nullptr || !fAdvances->known.test(code)) return false;
        *advanceX = fAdvances->direct[code];
        return true;
    }
    if (fGlyphs != nullptr)
    {
        auto at = std::lower_bound(fGlyphs->others.begin(), fGlyphs->others.end(), code,
                                   [](const glyph_cache_item& g, int32_t c) { return g.code < c; });
        if (at != fGlyphs->others.end() && at->code == code)
        {
            *advanceX = at->advanceX;
            return true;
        }
    }
    if (fAdvances == nullptr) return false;
    auto at = std::lower_bound(fAdvances->others.begin(), fAdvances->others.end(), code,
                               [](const std::pair<int32_t, int32_t>& a, int32_t c) { return a.first < c; });
    if (at == fAdvances->others.end() || at->first != code) return false;
    *advanceX = at->second;
    return true;
}

int32_t PSmallBitmapCache::CountGlyphs() const
{
    size_t n = 0;
    for (const auto& entry : fEntries)
    {
        n += entry->others.size();
        n += entry->filled.count();
    }
    return static_cast<int32_t>(n);
}

PSmallBitmapCache::AdvanceEntry* PSmallBitmapCache::FindAdvanceEntry(FT_FaceRec_* face, float width,
                                                                     float size) const
{
    for (const auto& entry : fAdvances)
        if (entry->face == face && entry->width == width && entry->size == size) return entry.get();
    return nullptr;
}

void PSmallBitmapCache::AddAdvance(FT_FaceRec_* face, float width, float size, int32_t code, int32_t advanceX)
{
    AdvanceEntry* entry = FindAdvanceEntry(face, width, size);
    if (entry == nullptr)
    {
        fAdvances.push_back(std::make_unique<AdvanceEntry>());
        entry = fAdvances.back().get();
        entry->face = face;
        entry->width = width;
        entry->size = size;
    }
    if (code >= 0 && code < 128)
    {
        entry->direct[code] = advanceX;
        entry->known.set(code);
        return;
    }
    auto at = std::lower_bound(entry->others.begin(), entry->others.end(), code,
                               [](const std::pair<int32_t, int32_t>& a, int32_t c) { return a.first < c; });
    if (at != entry->others.end() && at->first == code)
        at->second = advanceX;
    else
        entry->others.insert(at, {code, advanceX});
}

bool PSmallBitmapCache::FindAdvance(FT_FaceRec_* face, float width, float size, int32_t code,
                                    int32_t* advanceX) const
{
    const AdvanceEntry* entry = FindAdvanceEntry(face, width, size);
    if (entry == nullptr) return false;
    if (code >= 0 && code < 128)
    {
        if (!entry->known.test(code)) return false;
        *advanceX = entry->direct[code];
        return true;
    }
    auto at = std::lower_bound(entry->others.begin(), entry->others.end(), code,
                               [](const std::pair<int32_t, int32_t>& a, int32_t c) { return a.first < c; });
    if (at == entry->others.end() || at->first != code) return false;
    *advanceX = at->second;
    return true;
}
