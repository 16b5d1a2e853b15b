#pragma once

#include "framework/PDrawSurface.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

struct FT_FaceRec_;

// The glyph cache: every glyph drawn, rasterised once per {face, width, size, code point} into an 8-bit
// coverage bitmap and kept until the font manager goes. Bitmaps are packed into 32 KB pages with a bump
// pointer, so a glyph costs no allocation of its own. Guarded by the font manager's lock.
class PSmallBitmapCache
{
public:
    struct glyph_cache_item
    {
        int32_t code = 0;
        int32_t advanceX = 0; // pixels
        int32_t advanceY = 0;
        int32_t left = 0; // pen position to the bitmap's left edge
        int32_t top = 0;  // line top to the bitmap's top edge (ascender - bitmap top)
        const uint8_t* bitmap = nullptr;
        int32_t width = 0; // bitmap columns; rows packed without padding
        int32_t rows = 0;
    };

    static constexpr int32_t kPageSize = 32768;

    PSmallBitmapCache();
    ~PSmallBitmapCache();
    PSmallBitmapCache(const PSmallBitmapCache&) = delete;
    PSmallBitmapCache& operator=(const PSmallBitmapCache&) = delete;

    // Stores a copy of the glyph's bitmap under the entry {face, width, size} (exact float equality) and
    // returns it. sourcePitch is the distance between the source rows in bytes.
    const uint8_t* AddGlyph(FT_FaceRec_* face, float width, float size, int32_t code, int32_t left,
                            int32_t top, int32_t advanceX, int32_t advanceY, const uint8_t* bitmap,
                            int32_t bytesPerRow, int32_t rows, int32_t sourcePitch);
    // The cached glyph, or null.
    const glyph_cache_item* FindGlyph(FT_FaceRec_* face, float width, float size, int32_t code) const;

    // Advances of glyphs measured but not drawn (a list's rows laid out out of view): text measuring asks
    // FreeType for each glyph only once per {face, width, size, code point}.
    void AddAdvance(FT_FaceRec_* face, float width, float size, int32_t code, int32_t advanceX);
    bool FindAdvance(FT_FaceRec_* face, float width, float size, int32_t code, int32_t* advanceX) const;
    // Another fallback face measures the glyphs a font lacks differently.
    void ForgetAdvances() { fAdvances.clear(); }

private:
    struct Entry;
    struct AdvanceEntry;

public:
    // The glyphs and advances of one {face, width, size}, found once for a whole text instead of once per
    // character. Valid until the cache next changes (a glyph or advance added, the advances forgotten).
    class advance_lookup
    {
    public:
        // As FindGlyph's advance, else FindAdvance's; false when neither knows the code.
        bool Find(int32_t code, int32_t* advanceX) const;

    private:
        friend class PSmallBitmapCache;
        const Entry* fGlyphs = nullptr;
        const AdvanceEntry* fAdvances = nullptr;
    };
    advance_lookup LookUpAdvances(FT_FaceRec_* face, float width, float size) const
    {
        advance_lookup lookup;
        lookup.fGlyphs = FindEntry(face, width, size);
        lookup.fAdvances = FindAdvanceEntry(face, width, size);
        return lookup;
    }

    // A one-byte-per-pixel surface laid over a cached glyph's bitmap (reused for every glyph).
    PDrawSurface& Scratch() { return fScratch; }

    int32_t CountEntries() const { return static_cast<int32_t>(fEntries.size()); }
    int32_t CountGlyphs() const;

private:
    struct Entry
    {
        FT_FaceRec_* face;
        float width;
        float size;
        std::array<glyph_cache_item, 128> direct{}; // code points 0-127
        std::bitset<128> filled;                    // which direct slots hold a glyph (code 0 included)
        std::vector<glyph_cache_item> others;       // above 127, ascending code
    };

    struct AdvanceEntry
    {
        FT_FaceRec_* face;
        float width;
        float size;
        std::array<int32_t, 128> direct{};
        std::bitset<128> known;
        std::vector<std::pair<int32_t, int32_t>> others; // {code, advance}, ascending code
    };

    Entry* FindEntry(FT_FaceRec_* face, float width, float size) const;
    AdvanceEntry* FindAdvanceEntry(FT_FaceRec_* face, float width, float size) const;
    uint8_t* Store(size_t bytes);

    std::vector<std::unique_ptr<Entry>> fEntries;
    std::vector<std::unique_ptr<AdvanceEntry>> fAdvances;
    std::vector<std::unique_ptr<uint8_t[]>> fPages;
    uint8_t* fWrite = nullptr;
    size_t fLeft = 0;
    PDrawSurface fScratch;
};
