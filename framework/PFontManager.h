#pragma once

#include "framework/PFont.h"
#include "framework/PLock.h"
#include "framework/PString.h"
#include "framework/TList.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class PDrawSurface;
class PMessage;
class PSmallBitmapCache;
struct FT_FaceRec_;
struct FT_LibraryRec_;
struct FT_MemoryRec_;

// One loaded face.
struct font_face_item
{
    PString family; // FreeType's family name (the typographic family where the font has one)
    PString style;
    int32_t flags = 0;               // font_flags style bits
    FT_FaceRec_* face = nullptr;     // an embedded face's only once a font is made from it (OpenedFace)
    PString path;                    // empty for embedded faces
    std::span<const uint8_t> memory; // an embedded face's font data
};

// One logical font name ("system", "chord", ...).
struct font_alias_item
{
    PString name;
    PString family; // empty while the alias names a file that is not loaded
    PString path;   // the file path or pattern the alias was given, else empty
};

// Where the fallback face for characters no other face has is looked for unless the settings say otherwise
// (Debian's fonts-noto-cjk). A missing file means no fallback face.
inline constexpr const char* kDefaultFallbackFontPath =
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
// The largest glyph size in pixels that is measured and drawn; text asked for at a larger size measures
// 0 x 0 and draws nothing.
inline constexpr int32_t kMaxFontPixelSize = 1024;
// The family the aliases "system" and "chord" get when their settings are empty.
inline constexpr const char* kDefaultUIFontFamily = "Roboto";
// The title font's family name, bound by an alias to the embedded bold condensed face.
inline constexpr const char* kTitleFontFamily = "Oswald";

// Style flags of a face from FreeType's style bits (FT_STYLE_FLAG_*) and words of its style name.
int32_t FontStyleFlagsFromName(long freetypeStyleFlags, const char* styleName);

// The process-wide owner of FreeType, the loaded faces, the logical font names, every font handed out, the
// glyph cache and the symbol and fallback faces. Sizes are pixels at 72 dpi: the interface has a base size of
// 12 plus the effective size offset.
//
// Locking: the manager lock (recursive) serialises everything that sets a size on a FreeType face, alias
// changes, font creation and the manager's caches; callers of DrawText hold it for the whole text. The font
// list lock guards the list of live fonts and is only ever taken inside the manager lock or alone.
class PFontManager
{
public:
    // The process-wide manager, made on first use.
    static PFontManager* Get();
    // The process-wide manager if there is one; never makes it.
    static PFontManager* Current();
    // Ends the process-wide manager (when the last plug-in instance closes).
    static void Destroy();

    PFontManager();
    ~PFontManager();
    PFontManager(const PFontManager&) = delete;
    PFontManager& operator=(const PFontManager&) = delete;

    // A number that no other manager of this process had: what was measured with one manager is measured
    // again with a later one, even one made at the freed one's address.
    uint64_t Serial() const { return fSerial; }

    // Registers the embedded faces (once; later calls return at once), binds "Oswald" to the title face and
    // opens the fallback face.
    void LoadEmbeddedFonts();
    // Binds a logical name to a family, or to a font file, folder pattern or path when the spec contains a
    // path separator or '*' or ends with .ttf, .otf or .ttc. A file spec that loads nothing binds the name to
    // the family of "system".
    void SetFontAlias(const char* name, const PString& spec);
    // Adds every file of the folder that matches the pattern, in listing order; the first face added or null.
    font_face_item* AddFontFiles(const PString& folder, const PString& pattern);
    // Face 0 of the file, or null when FreeType cannot open it.
    font_face_item* AddFontFile(const PString& path);
    // The best face for a name (alias or family) and style; null only when no face is loaded at all.
    font_face_item* FindFace(const char* name, int32_t flags);

    // A font with one new reference for the caller, or null when no face is loaded. A null name means
    // "system"; a size of 0 the base size.
    PFont* GetFont(const char* name, int32_t flags, float size, int32_t rotation);
    PFont* GetSystemFont();
    PFont* GetSystemBoldFont();
    PFont* GetSystemMediumFont();
    PFont* GetChordFont();     // ascender to descender 4 pixels less than the row height
    PFont* GetAlternateFont(); // the medium-weight companion of the chord font
    PFont* GetSmallFont();

    // Ascent, positive descent and line gap of the font at its size (line gap 0 when FreeType gives less).
    void GetFontMetrics(PFont* font, int32_t* ascent, int32_t* descent, int32_t* lineGap);
    // Row height for a list row in the font (null: the system font, computed once and kept); textOffset,
    // when not null, gets the text's offset from the row top.
    float GetLineHeight(float* textOffset = nullptr, PFont* font = nullptr);
    float GetDefaultLineSpacing();
    // The row height arithmetic of GetLineHeight: h = ascent + descent + gap, row = h + floor(0.35 h), text
    // offset = floor((row - ascent - descent) / 2).
    static float RowHeight(int32_t ascent, int32_t descent, int32_t lineGap, float* textOffset);
    // The base size times the factor, rounded (exactly the base size for factor 1). Base size 12 while
    // there is no process-wide manager.
    static float ScaleSize(float factor);
    // The family of the alias "chord", else of "system", else null.
    const char* GetChordFontName();

    // Size settings. The effective size offset is the user offset at UI scale 1, else
    // scale x (offset + 12) - 12; the base size is the effective offset + 12.
    void SetUserSizeOffset(int32_t offset);
    void SetUIScale(int32_t scale);
    int32_t UserSizeOffset() const { return fUserSizeOffset.load(std::memory_order_relaxed); }
    int32_t UIScale() const { return fUiScale.load(std::memory_order_relaxed); }
    int32_t EffectiveSizeOffset() const { return fEffectiveSizeOffset.load(std::memory_order_relaxed); }
    int32_t BaseSize() const { return EffectiveSizeOffset() + 12; }
    // Back to the sizes of a new manager: UI scale 1, no size offset, and the kept text and row heights and
    // sample sizes measured again at their next use.
    void ResetSizes();
    // A sample text's size in the system font, measured at its first use and kept with the text and row
    // heights, so that what is sized from it keeps one size while the manager lives (a later size change
    // does not touch it) and goes back with them. While no face is loaded the text measures 0 x 0 and
    // nothing is kept: a size kept then would outlive the faces loaded after it.
    struct kept_sample
    {
        PString text;
        int32_t width = 0;
        int32_t height = 0;
    };
    kept_sample KeptSampleSize(const char* text);
    // The size settings and the kept text and row heights and sample sizes, to be put back as they were: a
    // process whose last editor has gone (a host's plug-in instances come and go in one process) gives the
    // next editor the sizes the first one started from.
    struct SizeState
    {
        int32_t uiScale = 1;
        int32_t userSizeOffset = 0;
        float textHeight = 0.0f;
        float rowHeight = 0.0f;
        float rowTextOffset = 0.0f;
        std::vector<kept_sample> samples;
    };
    SizeState Sizes();
    void RestoreSizes(const SizeState& state);
    // The logical names' bindings and the fallback font file, to be put back as they were: a program made
    // again in the same process (the tests make several) leaves the names as it found them, and the fonts
    // kept for the names are made again at their next use.
    struct BindingState
    {
        std::vector<font_alias_item> aliases;
        PString fallbackPath;
    };
    BindingState Bindings();
    void RestoreBindings(const BindingState& state);

    // The fallback font file: storing a different path closes the old fallback face and opens face 0 of the
    // new file (none when the path is empty or the file does not open).
    void SetFallbackFontPath(const PString& path);
    PString FallbackFontPath();
    bool HasFallbackFace();

    // The font preferences of a settings message: "ui_font" and "ui_chord_font" for the aliases "system" and
    // "chord" (the Roboto family when empty or missing) and "fallback_font" for the fallback face
    // (kDefaultFallbackFontPath when missing). Loads the embedded faces first.
    void ApplySettings(const PMessage& settings);

    // Text, measured and drawn glyph by glyph (UTF-8, up to byteCount bytes or a NUL; a tab counts as a
    // space). Width is the sum of the glyph advances, height the face's line height. A null font gives 0 x 0.
    void MeasureText(const char* text, int32_t byteCount, PFont* font, int32_t* width, int32_t* height);
    // The whole NUL-terminated text in the font (null: the system font); returns the width.
    int32_t StringWidth(const char* text, int32_t* width, int32_t* height, PFont* font);
    // The largest font of that name and flags whose measure of the text stays inside the box; one new
    // reference.
    PFont* FitFontToBox(const char* text, int32_t maxWidth, int32_t maxHeight, const char* name,
                        int32_t flags);
    // Draws glyph masks in the colour with the box's top-left at (x, y); nothing when the box lies outside
    // the surface's clip. The caller holds the manager lock.
    void DrawText(const char* text, int32_t byteCount, PFont* font, int32_t boxWidth, int32_t boxHeight,
                  uint32_t colour, PDrawSurface* surface, int32_t x, int32_t y);
    // Measured height of "TgMj" in the system font plus 1; measured once (1, and kept only once a face is
    // loaded).
    float GetFontHeight();
    // Where an underline of the font sits below the line top and how thick it is, in pixels.
    void GetUnderline(PFont* font, int32_t* top, int32_t* thickness);

    PLock& Lock() { return fLock; }
    PSmallBitmapCache& GlyphCache() { return *fGlyphCache; }
    // Guarded by the manager lock.
    const TList<font_face_item*>& Faces() const { return fFaces; }
    const TList<font_alias_item*>& Aliases() const { return fAliases; }
    int32_t LiveFontCount();

    // Which face of the chain (the font's own face, the symbol face, the fallback face) draws a code point;
    // Missing when only a missing-glyph shape is left.
    enum class GlyphSource
    {
        Font,
        Symbol,
        Fallback,
        Missing
    };
    GlyphSource FindGlyphSource(PFont* font, uint32_t code);

    // Glyphs rasterised since the manager was made.
    int64_t RasterisedGlyphCount() const { return fRasterised.load(std::memory_order_relaxed); }

private:
    friend class PFont;

    enum class CachedFont : int
    {
        System,
        SystemBold,
        SystemMedium,
        Chord,
        Alternate,
        Small,
        Count
    };

    struct FaceChainResult
    {
        FT_FaceRec_* face = nullptr;
        uint32_t index = 0;
    };

    font_alias_item* FindAlias(const char* name);
    font_face_item* FindFaceAt(const char* name, int32_t flags, int depth);
    font_face_item* OpenFace(const PString& path, std::span<const uint8_t> memory, int32_t flags);
    FT_FaceRec_* OpenedFace(font_face_item* item);
    PFont* Cached(CachedFont which);
    PFont* MakeCached(CachedFont which);
    void ReleaseFont(PFont* font);
    void OpenFallbackFace();
    void CloseFallbackFace();

    // Sets the font's size on a face; false when the request is out of range (above kMaxFontPixelSize): the
    // face is then unusable at that size and nothing is measured or drawn.
    bool SetFaceSize(FT_FaceRec_* face, float width, float size);
    FT_FaceRec_* SymbolFace();
    // The face and glyph index for a code point: the font's own face, then the symbol face, then the
    // fallback face. The font's size has been set on its face.
    FaceChainResult FindGlyphFace(PFont* font, uint32_t code);
    int32_t MeasureLocked(const char* text, int32_t byteCount, PFont* font, int32_t* height);

    std::atomic<int32_t> fUserSizeOffset{0};
    std::atomic<int32_t> fUiScale{1};
    std::atomic<int32_t> fEffectiveSizeOffset{0};

    bool fEmbeddedLoaded = false;
    float fTextHeight = 0.0f;
    uint64_t fSerial = 0;
    float fRowHeight = 0.0f;
    float fRowTextOffset = 0.0f;
    std::vector<kept_sample> fKeptSamples;
    PString fFallbackPath;

    PFont* fCached[static_cast<int>(CachedFont::Count)] = {};
    int32_t fCachedSnapshot[static_cast<int>(CachedFont::Count)] = {};

    PLock fLock;
    TList<PFont*> fFonts;
    std::mutex fFontListLock;

    std::unique_ptr<FT_MemoryRec_> fMemory;
    FT_LibraryRec_* fLibrary = nullptr;
    std::unique_ptr<PSmallBitmapCache> fGlyphCache;
    FT_FaceRec_* fSymbolFace = nullptr;
    bool fSymbolFaceTried = false;
    FT_FaceRec_* fFallbackFace = nullptr;
    TList<font_face_item*> fFaces;
    TList<font_alias_item*> fAliases;
    int32_t fResolution = 72;
    std::atomic<int64_t> fRasterised{0};
};
