#pragma once

#include "framework/PString.h"

#include <atomic>
#include <cstdint>

class PFontManager;
struct FT_FaceRec_;

// Font flags: the style of a face and the request flags of a font share these bits.
namespace font_flags
{
constexpr int32_t Bold = 1;
constexpr int32_t Italic = 2; // also oblique faces
constexpr int32_t Underline = 4;
constexpr int32_t NonAntiAliased = 16; // carried with the font; every glyph is rasterised the same way
constexpr int32_t Condensed = 32;      // glyph width 0.75 of the size
constexpr int32_t HalfWidth = 64;      // glyph width 0.5 of the size
constexpr int32_t Black = 128;
constexpr int32_t Medium = 256;
constexpr int32_t Light = 512;
constexpr int32_t Thin = 1024;
// Request bits no face carries.
constexpr int32_t RequestOnly = 0x7c;
constexpr int32_t Weights = Bold | Black | Medium | Light | Thin;
} // namespace font_flags

// A font handed out by the font manager: a face at a size, shared by every holder of an equal request and
// reference counted. Every function that returns a PFont adds a reference for its caller, who gives it back
// with Release.
class PFont
{
public:
    PFont(const PFont&) = delete;
    PFont& operator=(const PFont&) = delete;

    // Line height (ascent + descent + line gap). Outputs: ascent, the descent as a negative number, and the
    // line gap (at least 2). Measured once, on first use. Any output may be null.
    int32_t GetMetrics(int32_t* ascent, int32_t* descent, int32_t* lineGap);
    // Positive descent, as the layout code uses it; measures on first use like GetMetrics.
    void GetAscentDescentGap(int32_t* ascent, int32_t* descent, int32_t* lineGap);

    void AddReference() { fRefs.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one destroys the font.
    void Release();
    int32_t ReferenceCount() const { return fRefs.load(std::memory_order_relaxed); }

    const PString& Name() const { return fName; }
    int32_t Flags() const { return fFlags; }
    int32_t Rotation() const { return fRotation; }
    int32_t SizeOffsetSnapshot() const { return fSizeOffset; }
    // Horizontal glyph size; 0 means the same as the size.
    float Width() const { return fWidth; }
    // Positive: pixel size. Negative: sized so that ascender minus descender is -size pixels.
    float Size() const { return fSize; }
    FT_FaceRec_* Face() const { return fFace; }
    // The manager that made the font; null once that manager is gone.
    PFontManager* Manager() const { return fManager; }

private:
    friend class PFontManager;
    PFont(PFontManager* manager, FT_FaceRec_* face, const char* name, int32_t flags, int32_t rotation,
          int32_t sizeOffset, float width, float size);
    ~PFont() = default;

    // A new reference unless the count already dropped to zero (the font is then on its way out).
    bool TryAddReference();

    PFontManager* fManager; // null once the manager is gone
    FT_FaceRec_* fFace;     // owned by the manager's face list
    std::atomic<int32_t> fRefs{1};
    PString31 fName;
    int32_t fFlags;
    int32_t fRotation;
    int32_t fSizeOffset;
    float fWidth;
    float fSize;
    // Guarded by the manager lock; -1 until measured.
    int32_t fAscent = -1;
    int32_t fDescent = -1;
    int32_t fLineGap = -1;
};

// The markup tags that give a text the style of the flags, opening tags in open and closing tags in close,
// both in the order bold, italic, medium, black, light, condensed, underline, thin (the closing tags are not
// reversed).
void FontFlagsToMarkup(int32_t flags, PString* open, PString* close);
