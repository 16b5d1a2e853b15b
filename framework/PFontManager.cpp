/*
 * Binds logical font names to families or files, picks the face closest to a requested style and
 * hands out shared, reference-counted fonts on it. ApplySettings registers the embedded faces and
 * sets the aliases; GetFont then goes from name to alias to face, opens the face if needed and
 * reuses an equal live font. fLock guards faces, aliases, kept fonts and sizes, and must be
 * re-entrant, since the locked methods call one another. fFontListLock guards the list of live
 * fonts and is taken inside fLock, not the other way round.
 */
#include "framework/PFontManager.h"

#include "framework/EmbeddedFonts.h"
#include "framework/PFile.h"
#include "framework/PMessage.h"
#include "framework/PSmallBitmapCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
std::atomic<PFontManager*> gManager{nullptr};
std::mutex gManagerMutex;

// The fonts kept for the names go when a name may give another face (a binding set or put back, a face
// added): text drawn before the settings bound the names (a window shown before the first plug-in instance)
// leaves no face of its own to the editors after it. They are made again at their next use.
template <size_t N> void ForgetKeptFonts(PFont* (&kept)[N])
{
    // Releasing a last reference ends in ReleaseFont, which takes fFontListLock, so the caller
    // must not hold that lock here.
    for (PFont*& font : kept)
    {
        if (font) font->Release();
        font = nullptr;
    }
}

// An embedded face is registered by the names FreeType reads from its font and opened only once a font is
// made from it: opening one maps pages of its data and makes FreeType's tables of it, and a start draws with
// four of the nine.
struct EmbeddedFace
{
    EmbeddedFontId id;
    int32_t flags;
    const char* family;
    const char* style;
};
// Families are compared exactly, so an alias must spell them as they stand here. The condensed
// title face has a family of its own with a single bold entry.
constexpr EmbeddedFace kEmbeddedFaces[] = {
    {EmbeddedFontId::RobotoRegular, 0, "Roboto", "Regular"},
    {EmbeddedFontId::RobotoItalic, font_flags::Italic, "Roboto", "Italic"},
    {EmbeddedFontId::RobotoBold, font_flags::Bold, "Roboto", "Bold"},
    {EmbeddedFontId::RobotoBoldItalic, font_flags::Bold | font_flags::Italic, "Roboto", "Bold Italic"},
    {EmbeddedFontId::RobotoMedium, font_flags::Medium, "Roboto", "Medium"},
    {EmbeddedFontId::RobotoMediumItalic, font_flags::Medium | font_flags::Italic, "Roboto", "Medium Italic"},
    {EmbeddedFontId::RobotoLight, font_flags::Light, "Roboto", "Light"},
    {EmbeddedFontId::RobotoLightItalic, font_flags::Light | font_flags::Italic, "Roboto", "Light Italic"},
    {EmbeddedFontId::TitleBold, font_flags::Bold, "Roboto Condensed", "Bold"},
};

// Words of a style name and the bits they add; each in both spellings, searched as substrings.
struct StyleWord
{
    // The search is case-sensitive: "Semibold" gives Bold through "bold", while "BOLD" matches
    // neither spelling.
    const char* upper;
    const char* lower;
    int32_t flag;
};
constexpr StyleWord kStyleWords[] = {
    {"Black", "black", font_flags::Black},    {"Bold", "bold", font_flags::Bold},
    {"Medium", "medium", font_flags::Medium}, {"Light", "light", font_flags::Light},
    {"Thin", "thin", font_flags::Thin},       {"Italic", "italic", font_flags::Italic},
    {"Obliq", "obliq", font_flags::Italic},
};

// Logical names with a fixed size (times the UI scale); they search the "system" family.
struct FixedSizeName
{
    const char* name;
    // Each size is 12 plus the number in the name, so "system-3" is 9 and "system+20" is 32.
    float size;
};
constexpr FixedSizeName kFixedSizeNames[] = {
    {"system-6", 6},   {"system-5", 7},   {"system-4", 8},   {"system-3", 9},   {"system-2", 10},
    {"system-1", 11},  {"system+0", 12},  {"system+1", 13},  {"system+2", 14},  {"system+3", 15},
    {"system+4", 16},  {"system+5", 17},  {"system+6", 18},  {"system+7", 19},  {"system+8", 20},
    {"system+10", 22}, {"system+12", 24}, {"system+16", 28}, {"system+20", 32}, {"system+24", 36},
    {"system+36", 48},
};

// Logical names that search the "system" family with extra flags, at the size passed.
struct StyledName
{
    const char* name;
    // These bits steer the choice of face and the width, while fontFlags end up in the font
    // itself. A "systembold" font asked for with flags 0 looks for a bold face and still returns 0
    // from Flags.
    int32_t searchFlags;
    int32_t fontFlags;
};
constexpr StyledName kStyledNames[] = {
    {"systemcond", font_flags::Condensed, 0},
    {"systemnonaa", font_flags::NonAntiAliased, font_flags::NonAntiAliased},
    {"systembold", font_flags::Bold, 0},
    {"systemmedium", font_flags::Medium, 0},
    {"systemfixed", 0, 0},
};

bool EndsWithNoCase(const PString& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    const std::string_view view = text.View();
    // The length test comes first, as a text shorter than the suffix would put the start pointer
    // before its data.
    return view.size() >= n &&
           CompareNoCaseN(view.data() + view.size() - n, suffix, static_cast<int>(n)) == 0;
}

// The part after the last '/' or '\'.
std::string_view FileNameOf(std::string_view path)
{
    const size_t at = path.find_last_of("/\\");
    return at == std::string_view::npos ? path : path.substr(at + 1);
}

void* FtAlloc(FT_Memory, long size)
{
    return std::malloc(static_cast<size_t>(size));
}
void FtFree(FT_Memory, void* block)
{
    std::free(block);
}
void* FtRealloc(FT_Memory, long, long newSize, void* block)
{
    return std::realloc(block, static_cast<size_t>(newSize));
}
} // namespace

int32_t FontStyleFlagsFromName(long freetypeStyleFlags, const char* styleName)
{
    // FreeType's bits and the words of the name add up: a bold face styled "Black Italic" ends
    // with 1 + 128 + 2 = 131.
    int32_t flags = 0;
    if (freetypeStyleFlags & FT_STYLE_FLAG_BOLD) flags |= font_flags::Bold;
    if (freetypeStyleFlags & FT_STYLE_FLAG_ITALIC) flags |= font_flags::Italic;
    const std::string_view style = styleName ? styleName : "";
    for (const StyleWord& word : kStyleWords)
        if (style.find(word.upper) != std::string_view::npos ||
            style.find(word.lower) != std::string_view::npos)
            flags |= word.flag;
    return flags;
}

PFontManager* PFontManager::Get()
{
    if (PFontManager* manager = gManager.load(std::memory_order_acquire)) return manager;
    std::lock_guard guard(gManagerMutex);
    // Another thread may have created the manager between the first look and the lock; without
    // this second look that one would be replaced and leaked.
    if (PFontManager* manager = gManager.load(std::memory_order_acquire)) return manager;
    auto* manager = new PFontManager();
    gManager.store(manager, std::memory_order_release);
    return manager;
}

PFontManager* PFontManager::Current()
{
    return gManager.load(std::memory_order_acquire);
}

void PFontManager::Destroy()
{
    std::lock_guard guard(gManagerMutex);
    // The pointer is cleared before the destructor starts, so Current returns null meanwhile, and
    // a Get in that time waits on the mutex and then builds a new manager.
    delete gManager.exchange(nullptr, std::memory_order_acq_rel);
}

PFontManager::PFontManager() : fMemory(std::make_unique<FT_MemoryRec_>())
{
    static std::atomic<uint64_t> nextSerial{1};
    fSerial = nextSerial.fetch_add(1, std::memory_order_relaxed);
    fMemory->user = nullptr;
    fMemory->alloc = FtAlloc;
    fMemory->free = FtFree;
    fMemory->realloc = FtRealloc;
    // The library keeps the pointer to fMemory, which must therefore outlive it. It starts without
    // modules, so no font format can be read until the default ones are added.
    if (FT_New_Library(fMemory.get(), &fLibrary) == 0)
    {
        FT_Add_Default_Modules(fLibrary);
        FT_Set_Default_Properties(fLibrary);
    }
    else
    {
        fLibrary = nullptr;
    }
    fGlyphCache = std::make_unique<PSmallBitmapCache>();
}

PFontManager::~PFontManager()
{
    // The kept references go first, while their fonts can still go back through ReleaseFont and
    // leave the list.
    for (PFont*& font : fCached)
    {
        if (font) font->Release();
        font = nullptr;
    }
    {
        // Fonts still held elsewhere outlive us: they forget their face and free themselves on release.
        std::lock_guard guard(fFontListLock);
        for (PFont* font : fFonts)
        {
            font->fManager = nullptr;
            font->fFace = nullptr;
        }
        fFonts.MakeEmpty();
    }
    // Faces are closed before the library, since FT_Done_Library frees those still open and a
    // later FT_Done_Face would free them twice. The glyph cache goes after this call, which still
    // clears its advances.
    CloseFallbackFace();
    if (fSymbolFace) FT_Done_Face(fSymbolFace);
    for (font_face_item* item : fFaces)
    {
        if (item->face) FT_Done_Face(item->face);
        delete item;
    }
    fFaces.MakeEmpty();
    for (font_alias_item* alias : fAliases)
        delete alias;
    fAliases.MakeEmpty();
    fGlyphCache.reset();
    if (fLibrary) FT_Done_Library(fLibrary);
}

// An empty path selects the memory, which FreeType does not copy, so it must stay in place as long
// as the face is open.
font_face_item* PFontManager::OpenFace(const PString& path, std::span<const uint8_t> memory, int32_t flags)
{
    if (fLibrary == nullptr) return nullptr;
    FT_Face face = nullptr;
    FT_Error error;
    if (path.IsEmpty())
        error = FT_New_Memory_Face(fLibrary, memory.data(), static_cast<FT_Long>(memory.size()), 0, &face);
    else if (!PFile::IsRegularFile(path.String()))
        return nullptr; // FreeType would block on a pipe without a writer
    else
        error = FT_New_Face(fLibrary, path.String(), 0, &face);
    if (error != 0 || face == nullptr) return nullptr;

    auto* item = new font_face_item;
    item->family.SetTo(face->family_name ? face->family_name : "");
    item->style.SetTo(face->style_name ? face->style_name : "");
    item->flags = flags;
    item->face = face;
    item->path.SetTo(path.String());
    fFaces.AddItem(item);
    ForgetKeptFonts(fCached);
    return item;
}

void PFontManager::LoadEmbeddedFonts()
{
    PAutoLock lock(fLock);
    if (fEmbeddedLoaded) return;
    font_face_item* title = nullptr;
    bool first = true;
    for (const EmbeddedFace& embedded : kEmbeddedFaces)
    {
        font_face_item* item = nullptr;
        if (fLibrary != nullptr)
        {
            item = new font_face_item;
            item->family.SetTo(embedded.family);
            item->style.SetTo(embedded.style);
            item->flags = embedded.flags;
            // The item keeps the data with a null face, and OpenedFace opens it at the first
            // request.
            item->memory = GetEmbeddedFont(embedded.id);
            fFaces.AddItem(item);
        }
        if (embedded.id == EmbeddedFontId::TitleBold) title = item;
        if (first)
        {
            // Happens in the first pass whether or not a face was registered, and replaces a
            // fallback opened earlier.
            OpenFallbackFace();
            first = false;
        }
    }
    if (title != nullptr) SetFontAlias(kTitleFontFamily, title->family);
    ForgetKeptFonts(fCached);
    fEmbeddedLoaded = true;
}

FT_FaceRec_* PFontManager::OpenedFace(font_face_item* item)
{
    // A failed open leaves the face null, so the next request tries again. Once set, the pointer
    // stays until the manager is destroyed, which is what lets fonts keep it without owning it.
    if (item->face == nullptr && !item->memory.empty() && fLibrary != nullptr)
    {
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(fLibrary, item->memory.data(), static_cast<FT_Long>(item->memory.size()), 0,
                               &face) == 0)
            item->face = face;
    }
    return item->face;
}

font_alias_item* PFontManager::FindAlias(const char* name)
{
    // The match is exact, and a null name counts as empty. The caller holds fLock and must not
    // keep the result past it, since RestoreBindings deletes the aliases.
    const std::string_view wanted = name ? name : "";
    for (font_alias_item* alias : fAliases)
        if (alias->name.View() == wanted) return alias;
    return nullptr;
}

void PFontManager::SetFontAlias(const char* name, const PString& spec)
{
    PAutoLock lock(fLock);
    ForgetKeptFonts(fCached);
    font_alias_item* alias = FindAlias(name);
    if (alias == nullptr)
    {
        alias = new font_alias_item;
        alias->name.SetTo(name ? name : "");
        fAliases.AddItem(alias);
    }
    const std::string_view text = spec.View();
    const bool isFile = text.find_first_of("/\\*") != std::string_view::npos ||
                        EndsWithNoCase(spec, ".ttf") || EndsWithNoCase(spec, ".otf") ||
                        EndsWithNoCase(spec, ".ttc");
    if (!isFile)
    {
        alias->family.SetTo(spec.String());
        alias->path.SetTo("");
        return;
    }
    // If nothing below finds a family, this stays empty and FindFaceAt searches for the alias name
    // itself as a family.
    alias->family.SetTo("");
    alias->path.SetTo(spec.String());

    const std::string_view leaf = FileNameOf(text);
    // Folders are left out of the comparison, so a face loaded from elsewhere under the same file
    // name is taken and nothing is opened.
    for (font_face_item* item : fFaces)
        if (!item->path.IsEmpty() && FileNameOf(item->path.View()) == leaf)
        {
            alias->family.SetTo(item->family.String());
            return;
        }

    if (font_face_item* added = AddFontFiles(spec.GetFolder(), spec.GetLeaf()))
    {
        alias->family.SetTo(added->family.String());
        return;
    }
    // When "system" itself is being set, its family was just emptied, so there is nothing to
    // borrow.
    if (font_alias_item* system = FindAlias("system"); system != nullptr && system != alias)
        alias->family.SetTo(system->family.String());
}

font_face_item* PFontManager::AddFontFiles(const PString& folder, const PString& pattern)
{
    PAutoLock lock(fLock);
    if (folder.IsEmpty()) return nullptr;
    PFile dir(folder);
    if (!dir.IsFolder()) return nullptr;
    // Name order, so that "the first face added" does not depend on the file system's listing order.
    std::vector<std::string> names;
    PString name;
    bool isFolder = false;
    for (int32_t status = dir.GetFirstEntry(&name, pattern.String(), &isFolder); status == 0;
         status = dir.GetNextEntry(&name, &isFolder))
        if (!isFolder) names.emplace_back(name.View());
    std::sort(names.begin(), names.end());

    font_face_item* first = nullptr;
    for (const std::string& leaf : names)
    {
        PString path = dir.Path();
        if (!path.EndsWith("/")) path += "/";
        path += leaf.c_str();
        font_face_item* item = AddFontFile(path);
        // A file that fails to open gives null, so the first one that succeeds is returned.
        if (first == nullptr) first = item;
    }
    return first;
}

font_face_item* PFontManager::AddFontFile(const PString& path)
{
    PAutoLock lock(fLock);
    PString systemPath = path;
    // Paths are stored with forward slashes, so the comparison below finds a file given with
    // either separator.
    systemPath.Replace("\\", "/");
    // A file loaded before is not opened a second time.
    for (font_face_item* item : fFaces)
        if (!item->path.IsEmpty() && item->path == systemPath) return item;

    font_face_item* item = OpenFace(systemPath, {}, 0);
    if (item == nullptr) return nullptr;
    // The style is known only after opening, which is why OpenFace was given 0.
    item->flags = FontStyleFlagsFromName(item->face->style_flags, item->style.String());
    return item;
}

font_face_item* PFontManager::FindFace(const char* name, int32_t flags)
{
    PAutoLock lock(fLock);
    return FindFaceAt(name, flags, 0);
}

font_face_item* PFontManager::FindFaceAt(const char* name, int32_t flags, int depth)
{
    std::string_view family = name ? name : "";
    if (font_alias_item* alias = FindAlias(name); alias != nullptr && !alias->family.IsEmpty())
        family = alias->family.View();

    auto find = [&](int32_t value) -> font_face_item*
    {
        for (font_face_item* item : fFaces)
            if (item->family.View() == family && item->flags == value) return item;
        return nullptr;
    };
    // Tells whether the family exists at all, and is the last resort when none of its styles fits.
    font_face_item* anyOfFamily = nullptr;
    for (font_face_item* item : fFaces)
        if (item->family.View() == family)
        {
            anyOfFamily = item;
            break;
        }

    if (anyOfFamily != nullptr)
    {
        using namespace font_flags;
        int32_t value = flags;
        // Each step from here gives up more of the style and the first exact match wins, so the
        // order of the steps decides the result.
        if (font_face_item* hit = find(value)) return hit;
        // Bold with Condensed is 33, and 33 & ~0x7c leaves 1, the plain bold face.
        value &= ~RequestOnly;
        if (font_face_item* hit = find(value)) return hit;
        if (flags & Black)
        {
            // Bold stands in for black and the slant is kept: Black with Italic, 130, becomes (130
            // & 3) | 1 = 3. As Bold is now set, the next step runs too if this misses.
            value = (flags & (Bold | Italic)) | Bold;
            if (font_face_item* hit = find(value)) return hit;
        }
        if (value & Bold)
        {
            // The weight goes before the slant: 3 becomes 2, the italic face.
            value &= ~Weights;
            if (font_face_item* hit = find(value)) return hit;
        }
        if (value & Thin)
        {
            // Thin tries light first: Thin with Italic, 1026, becomes 514, and a miss goes on to
            // the Light step, which leaves 2.
            value = (value & ~(Thin | Bold | Black | Medium)) | Light;
            if (font_face_item* hit = find(value)) return hit;
        }
        if (value & Light)
        {
            value &= ~Weights;
            if (font_face_item* hit = find(value)) return hit;
        }
        if (value & Medium)
        {
            value &= ~Weights;
            if (font_face_item* hit = find(value)) return hit;
        }
        value &= ~(Bold | Italic);
        if (font_face_item* hit = find(value)) return hit;
        if (font_face_item* hit = find(0)) return hit;
        // A plain request for "Roboto Condensed" ends here if no other face of it was added: its
        // embedded face has flags 1, so find(0) misses.
        return anyOfFamily;
    }

    // No face of that family: the "system" face, else the first face. One level only: a "system" alias
    // that names a missing family must not send the search round in circles.
    if (depth == 0)
        if (font_alias_item* system = FindAlias("system");
            system != nullptr && system->family.View() != family)
            if (font_face_item* hit = FindFaceAt("system", flags, depth + 1)) return hit;
    return fFaces.ItemAt(0);
}

PFont* PFontManager::GetFont(const char* name, int32_t flags, float size, int32_t rotation)
{
    PAutoLock lock(fLock);
    const char* requested = name ? name : "system";
    const int32_t snapshot = EffectiveSizeOffset();
    // Size 0 asks for the default, so an effective offset of 2 gives 14. The offset is read once,
    // so the font is stored with the same value its size came from.
    if (size == 0) size = static_cast<float>(snapshot + 12);

    const char* family = requested;
    int32_t searchFlags = flags;
    int32_t fontFlags = flags;
    for (const FixedSizeName& fixed : kFixedSizeNames)
        if (std::strcmp(requested, fixed.name) == 0)
        {
            family = "system";
            // The fixed size replaces whatever was passed: "system+4" at a UI scale of 2 gives 16
            // x 2 = 32.
            size = fixed.size * static_cast<float>(UIScale());
        }
    for (const StyledName& styled : kStyledNames)
        if (std::strcmp(requested, styled.name) == 0)
        {
            family = "system";
            searchFlags |= styled.searchFlags;
            fontFlags |= styled.fontFlags;
        }

    float width = 0;
    // Halves round up: size 14 condensed gives 10.5 + 0.5 = 11. A negative size gives a negative
    // width, as SetFaceSize expects, and Condensed wins when both bits are set.
    if (searchFlags & font_flags::Condensed)
        width = std::floor(size * 0.75f + 0.5f);
    else if (searchFlags & font_flags::HalfWidth)
        width = std::floor(size * 0.5f + 0.5f);

    font_face_item* item = FindFaceAt(family, searchFlags, 0);
    FT_FaceRec_* face = item != nullptr ? OpenedFace(item) : nullptr;
    if (face == nullptr) return nullptr;
    {
        // Only a font on the face the name gives now: one made before the name was bound (or before its
        // family's file was added) holds another.
        std::lock_guard guard(fFontListLock);
        // TryAddReference stands last, so a reference is taken only on a full match. It refuses a
        // font whose count reached zero but which is still listed, and the search goes on to make
        // a new one.
        for (PFont* font : fFonts)
            if (font->fFace == face && font->fFlags == fontFlags && font->fSize == size &&
                font->fWidth == width && font->fRotation == rotation && font->fSizeOffset == snapshot &&
                font->fName == requested && font->TryAddReference())
                return font;
    }
    // The list lock was given up in between, but fLock is still held, so no other GetFont can add
    // an equal font. The count starts at 1, which is the caller's reference.
    auto* font = new PFont(this, face, requested, fontFlags, rotation, snapshot, width, size);
    std::lock_guard guard(fFontListLock);
    fFonts.AddItem(font);
    return font;
}

void PFontManager::ReleaseFont(PFont* font)
{
    {
        // The font leaves the list before it is deleted, or the search in GetFont could read freed
        // memory.
        std::lock_guard guard(fFontListLock);
        fFonts.RemoveItem(font);
    }
    delete font;
}

int32_t PFontManager::LiveFontCount()
{
    // Fonts kept in fCached count too, even when nobody else holds them.
    std::lock_guard guard(fFontListLock);
    return fFonts.CountItems();
}

PFont* PFontManager::MakeCached(CachedFont which)
{
    switch (which)
    {
    case CachedFont::System:
        return GetFont("system", 0, 0, 0);
    case CachedFont::SystemBold:
        return GetFont("systembold", 0, 0, 0);
    case CachedFont::SystemMedium:
        return GetFont("systemmedium", 0, 0, 0);
    case CachedFont::Chord:
        // The negative size asks for a total height: a row of 21 gives -17. Measuring the row may
        // come back to Cached for the System font, whose own making measures no row, so the
        // recursion ends there.
        return GetFont("system", 0, -std::trunc(GetLineHeight() - 4), 0);
    case CachedFont::Alternate:
        return GetFont("system", font_flags::Medium, -std::trunc(GetLineHeight() - 4), 0);
    // A base of 12 gives 1032 / 100 = 10.
    case CachedFont::Small:
        // trunc(base x 0.86), in integers so that no binary fraction rounds a whole result down.
        return GetFont("system", 0, static_cast<float>(BaseSize() * 86 / 100), 0);
    case CachedFont::Count:
        break;
    }
    return nullptr;
}

PFont* PFontManager::Cached(CachedFont which)
{
    PAutoLock lock(fLock);
    const auto index = static_cast<size_t>(which);
    const int32_t snapshot = EffectiveSizeOffset();
    // A changed size offset outdates a kept font. A font that could not be made leaves null in its
    // slot and is tried again at the next call.
    if (fCached[index] == nullptr || fCachedSnapshot[index] != snapshot)
    {
        PFont* made = MakeCached(which);
        PFont* old = fCached[index];
        fCached[index] = made;
        fCachedSnapshot[index] = snapshot;
        if (old) old->Release();
    }
    // The slot keeps its own reference and the caller gets another; handing out the slot's would
    // leave a dangling pointer after the caller's Release.
    if (fCached[index]) fCached[index]->AddReference();
    return fCached[index];
}

PFont* PFontManager::GetSystemFont()
{
    return Cached(CachedFont::System);
}
PFont* PFontManager::GetSystemBoldFont()
{
    return Cached(CachedFont::SystemBold);
}
PFont* PFontManager::GetSystemMediumFont()
{
    return Cached(CachedFont::SystemMedium);
}
PFont* PFontManager::GetChordFont()
{
    return Cached(CachedFont::Chord);
}
PFont* PFontManager::GetAlternateFont()
{
    return Cached(CachedFont::Alternate);
}
PFont* PFontManager::GetSmallFont()
{
    return Cached(CachedFont::Small);
}

// The size belongs to the face, which several fonts share, so it holds until the next font sets
// its own. The caller keeps fLock from this call until it has read the result.
bool PFontManager::SetFaceSize(FT_FaceRec_* face, float width, float size)
{
    // Sizes beyond kMaxFontPixelSize are refused rather than rasterised: one glyph of a size a stray
    // "[*2000]" asks for would take hundreds of megabytes, and the glyph cache keeps what it gets.
    constexpr double kLimit = kMaxFontPixelSize * 64.0;
    if (face == nullptr) return false;
    if (size >= 0)
    {
        // FreeType counts in units of 1/64, so 12.5 becomes 800. A width of 0 follows the size.
        const double w = static_cast<double>(width == 0 ? size : width) * 64.0;
        const double h = static_cast<double>(size) * 64.0;
        // Written as a negated range so that a NaN width, which fails these comparisons, is
        // refused too.
        if (!(w >= 1 && w <= kLimit && h >= 1 && h <= kLimit)) return false;
        return FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(w), static_cast<FT_F26Dot6>(h), fResolution,
                                fResolution) == 0;
    }
    // Fractions are dropped: size -16.7 asks for 16 pixels, 1024 units. A width of 0 stays 0, and
    // FreeType then scales the width like the height.
    const double w = std::trunc(-static_cast<double>(width)) * 64.0;
    const double h = std::trunc(-static_cast<double>(size)) * 64.0;
    if (!(w >= 0 && w <= kLimit && h >= 64 && h <= kLimit)) return false;
    FT_Size_RequestRec request{};
    // This type fits ascender minus descender to the height, where FT_Set_Char_Size fits the em
    // square. With the resolutions left at 0 the sizes are taken as pixels.
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    request.width = static_cast<FT_Long>(w);
    request.height = static_cast<FT_Long>(h);
    return FT_Request_Size(face, &request) == 0;
}

void PFontManager::GetFontMetrics(PFont* font, int32_t* ascent, int32_t* descent, int32_t* lineGap)
{
    PAutoLock lock(fLock);
    int32_t a = 0, d = 0, g = 0;
    if (font != nullptr && SetFaceSize(font->fFace, font->fWidth, font->fSize))
    {
        const FT_Size_Metrics& m = font->fFace->size->metrics;
        a = static_cast<int32_t>(m.ascender >> 6);
        // FreeType's descender is negative and the shift rounds down: -150 >> 6 is -3, so the
        // descent is 3 and a partly used pixel row counts in full.
        d = static_cast<int32_t>(-(m.descender >> 6));
        // Height 1024, ascender 704 and descender -192 leave 128, a gap of 2 pixels. A height
        // below the span of the two gives 0.
        g = std::max<int32_t>(0, static_cast<int32_t>((m.height - m.ascender + m.descender) >> 6));
    }
    if (ascent) *ascent = a;
    if (descent) *descent = d;
    if (lineGap) *lineGap = g;
}

// The row is the line height plus 35 percent, with the text centred in it. Ascent 11, descent 3
// and gap 2 give h = 16, 560 / 100 = 5 and a row of 21; the offset is floor(7 x 0.5) = 3. The 99
// in the negative branch makes it round down as well.
float PFontManager::RowHeight(int32_t ascent, int32_t descent, int32_t lineGap, float* textOffset)
{
    const int32_t a = ascent + descent;
    const int32_t h = a + lineGap;
    // floor(h x 0.35) in integers: the float 0.35 is a hair short and would round 20 x 0.35 down to 6.
    const int32_t row = h + (h >= 0 ? h * 35 / 100 : -((-h * 35 + 99) / 100));
    if (textOffset) *textOffset = std::floor(static_cast<float>(row - a) * 0.5f);
    return static_cast<float>(row);
}

float PFontManager::GetLineHeight(float* textOffset, PFont* font)
{
    auto compute = [](PFont* f, float* row, float* offset)
    {
        int32_t ascent, descent, gap;
        f->GetAscentDescentGap(&ascent, &descent, &gap);
        *row = RowHeight(ascent, descent, gap, offset);
    };

    float row = 0, offset = 0;
    if (font != nullptr)
        compute(font, &row, &offset);
    else
    {
        PAutoLock lock(fLock);
        // 0 marks the row as not measured, so a missing system font is asked for again next time.
        // Later changes of offset or scale leave the stored row as it is; RestoreSizes replaces
        // it.
        if (fRowHeight == 0)
            if (PFont* system = GetSystemFont())
            {
                compute(system, &fRowHeight, &fRowTextOffset);
                system->Release();
            }
        row = fRowHeight;
        offset = fRowTextOffset;
    }
    if (textOffset) *textOffset = offset;
    return row;
}

float PFontManager::GetDefaultLineSpacing()
{
    // A row of 21 gives 31.5, cut to 31.
    return std::floor(1.5f * GetLineHeight());
}

float PFontManager::ScaleSize(float factor)
{
    // Uses Current and not Get, so asking for a size does not create a manager.
    const PFontManager* manager = Current();
    const float base = manager ? static_cast<float>(manager->BaseSize()) : 12.0f;
    if (factor == 1.0f) return base;
    // Halves round up: 12 x 0.875 = 10.5 becomes 11.
    return std::floor(base * factor + 0.5f);
}

const char* PFontManager::GetChordFontName()
{
    PAutoLock lock(fLock);
    // The result points at the alias's own text, so it is good only until that alias is set again
    // or deleted.
    if (font_alias_item* chord = FindAlias("chord")) return chord->family.String();
    if (font_alias_item* system = FindAlias("system")) return system->family.String();
    return nullptr;
}

void PFontManager::SetUserSizeOffset(int32_t offset)
{
    PAutoLock lock(fLock);
    fUserSizeOffset.store(offset, std::memory_order_relaxed);
    const int32_t scale = UIScale();
    // Scale 2 with offset 1 gives 2 x 13 - 12 = 14. The default size is then 12 + 14 = 26, twice
    // the 13 of scale 1.
    fEffectiveSizeOffset.store(scale > 1 ? scale * (offset + 12) - 12 : offset, std::memory_order_relaxed);
}

void PFontManager::SetUIScale(int32_t scale)
{
    if (scale <= 0) return;
    PAutoLock lock(fLock);
    fUiScale.store(scale, std::memory_order_relaxed);
    // The effective offset depends on the scale, so it is computed again once the new scale is
    // stored.
    SetUserSizeOffset(UserSizeOffset());
}

void PFontManager::ResetSizes()
{
    RestoreSizes(SizeState{});
}

PFontManager::SizeState PFontManager::Sizes()
{
    // One lock over all the fields keeps the measurements together with the scale and offset they
    // are read with.
    PAutoLock lock(fLock);
    return SizeState{UIScale(), UserSizeOffset(), fTextHeight, fRowHeight, fRowTextOffset, fKeptSamples};
}

void PFontManager::RestoreSizes(const SizeState& state)
{
    PAutoLock lock(fLock);
    // The scale is stored first because SetUserSizeOffset reads it; a scale of zero or less
    // becomes 1.
    fUiScale.store(state.uiScale > 0 ? state.uiScale : 1, std::memory_order_relaxed);
    SetUserSizeOffset(state.userSizeOffset);
    fTextHeight = state.textHeight;
    fRowHeight = state.rowHeight;
    fRowTextOffset = state.rowTextOffset;
    fKeptSamples = state.samples;
}

PFontManager::BindingState PFontManager::Bindings()
{
    PAutoLock lock(fLock);
    BindingState state;
    // Copies are taken, since RestoreBindings deletes the alias objects.
    for (const font_alias_item* alias : fAliases)
        state.aliases.push_back(*alias);
    state.fallbackPath.SetTo(fFallbackPath.String());
    return state;
}

void PFontManager::RestoreBindings(const BindingState& state)
{
    PAutoLock lock(fLock);
    // The whole list is replaced, so a name bound after the state was taken is unbound again.
    // Faces added meanwhile stay, as live fonts may use them.
    for (font_alias_item* alias : fAliases)
        delete alias;
    fAliases.MakeEmpty();
    for (const font_alias_item& alias : state.aliases)
        fAliases.AddItem(new font_alias_item(alias));
    SetFallbackFontPath(state.fallbackPath);
    // A kept font holds the face its name gave when it was made.
    ForgetKeptFonts(fCached);
}

PFontManager::kept_sample PFontManager::KeptSampleSize(const char* text)
{
    const std::string_view wanted = text != nullptr ? text : "";
    PAutoLock lock(fLock);
    for (const kept_sample& kept : fKeptSamples)
        if (kept.text.View() == wanted) return kept;
    kept_sample measured;
    measured.text.SetTo(text != nullptr ? text : "");
    StringWidth(measured.text.String(), &measured.width, &measured.height, nullptr);
    // A height of 0 is not kept, so a text that could not be measured is tried again at the next
    // call.
    if (measured.height > 0) fKeptSamples.push_back(measured);
    return measured;
}

void PFontManager::OpenFallbackFace()
{
    // Closing first means that an empty path or a file that does not open ends with no fallback
    // instead of the previous one.
    CloseFallbackFace();
    if (fFallbackPath.IsEmpty() || fLibrary == nullptr || !PFile::IsRegularFile(fFallbackPath.String()))
        return;
    FT_Face face = nullptr;
    if (FT_New_Face(fLibrary, fFallbackPath.String(), 0, &face) == 0) fFallbackFace = face;
}

void PFontManager::CloseFallbackFace()
{
    if (fFallbackFace) FT_Done_Face(fFallbackFace);
    fFallbackFace = nullptr;
    // Kept advances may come from the face just closed and would be wrong for the next one.
    if (fGlyphCache) fGlyphCache->ForgetAdvances();
}

void PFontManager::SetFallbackFontPath(const PString& path)
{
    PAutoLock lock(fLock);
    // An unchanged path keeps the open face and the cached advances. It also means that a file
    // that failed to open is not tried again by setting the same path.
    if (path == fFallbackPath) return;
    fFallbackPath.SetTo(path.String());
    OpenFallbackFace();
}

PString PFontManager::FallbackFontPath()
{
    PAutoLock lock(fLock);
    return PString(fFallbackPath.String(), fFallbackPath.Length());
}

bool PFontManager::HasFallbackFace()
{
    PAutoLock lock(fLock);
    return fFallbackFace != nullptr;
}

void PFontManager::ApplySettings(const PMessage& settings)
{
    PAutoLock lock(fLock);
    LoadEmbeddedFonts();
    auto setting = [&](const char* key) -> const char*
    {
        const char* value = settings.GetString(key);
        return value != nullptr && value[0] != 0 ? value : kDefaultUIFontFamily;
    };
    // "system" is bound before "chord", because a chord font whose file cannot be loaded borrows
    // the family of "system".
    SetFontAlias("system", PString(setting("ui_font")));
    SetFontAlias("chord", PString(setting("ui_chord_font")));
    const char* fallback = settings.GetString("fallback_font");
    // Just a missing key gives the default path here. An empty value is passed on and leaves no
    // fallback face, unlike the two names above, where empty also means the default.
    SetFallbackFontPath(PString(fallback != nullptr ? fallback : kDefaultFallbackFontPath));
}
