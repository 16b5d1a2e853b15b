#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

class PMessage;

// One theme colour or number. Colour entries have ids 0xNN0000, numeric entries (edge widths, radii,
// shading switches) 0xNNFFFF. The value of a colour entry is a colour or a reference token to another
// entry (a link), possibly modified.
struct color_entry
{
    uint32_t id = 0;
    uint32_t value = 0;
    char name[64] = {};
};

// Theme colour tokens. 0, values below 0x100 and values above 0xFFFFFF are literal colours; the others
// name entry (token >> 16) & 0xFF with a modifier in the low 12 bits (operation in bits 8-11, amount in
// bits 0-7).
namespace color_token
{
constexpr uint32_t kLighten = 0x100;
constexpr uint32_t kDarken = 0x200;
constexpr uint32_t kOpacity = 0x300;
constexpr uint32_t kSaturate = 0x400;
constexpr uint32_t kDesaturate = 0x500;
constexpr uint32_t kSetSaturation = 0x600;
constexpr uint32_t kLimitSaturation = 0x700;
constexpr uint32_t kAutoBlackOrWhite = 0x800;
constexpr uint32_t kGreyForBackground = 0x900;
constexpr uint32_t kChangeHue = 0xB00;
constexpr uint32_t kBlackOrWhite = 0xC00;
constexpr uint32_t kTranslucentBlackOrWhite = 0xD00;

constexpr bool IsLiteral(uint32_t token)
{
    return token < 0x100 || token > 0xFFFFFF;
}
} // namespace color_token

// The first word of a colour data block ("V4cs" in the file).
constexpr uint32_t kColorDataMagic = 0x73633456;

// The process-wide registry of theme entries that turns colour tokens into colours of the active theme.
//
// Windows resolve colours on their own threads while the editor applies themes and panels register
// entries, so every operation is guarded: lookups share a reader lock, changes (and the lazy rebuild of
// the lookup cache) take it exclusively. Lookups never allocate.
class UIColorManager
{
public:
    // A chain of links longer than this (only a cycle gets there) resolves to the requested token itself.
    static constexpr int kMaxLinkDepth = 32;
    // Theme files are a few kilobytes; anything above this is not one.
    static constexpr int64_t kMaxThemeFileSize = 64 * 1024;
    // Pairs read from one block, and entries a block may create, at most: a hostile block can neither
    // grow the list without bound nor make a load quadratic in its size.
    static constexpr int kMaxBlockPairs = 8192;
    static constexpr int kMaxEntries = 4096;

    UIColorManager();
    ~UIColorManager();
    UIColorManager(const UIColorManager&) = delete;
    UIColorManager& operator=(const UIColorManager&) = delete;

    // The process-wide manager, made on first use with the default entries and the theme "Dark" (adding
    // entries). Prefer Current() where a missing manager is acceptable.
    static UIColorManager* Get();
    // The process-wide manager, or null before creation and after the last release.
    static UIColorManager* Current();
    // Counted creation for plug-in units and the standalone: the first caller makes the manager with the
    // default entries (or takes the one Get() made), applies "Dark V5" (adding entries) and the stored theme
    // of the settings (may be null), and installs the theme store of the running application. Returns the
    // manager.
    static UIColorManager* Acquire(const PMessage* settings);
    // Saves the theme into the settings (when given); the last release deletes the manager.
    static void Release(PMessage* settings);

    uint32_t GetColor(uint32_t token) const;

    // A number that no other manager of this process had, so that a panel remembering which manager it
    // registered its entries in is not fooled by a later manager made at the freed one's address.
    uint64_t Serial() const { return fSerial; }

    void RegisterColor(uint32_t id, uint32_t defaultValue, const char* name);
    // The toolkit's own 67 entries, in their fixed order.
    void RegisterDefaultColors();

    int CountEntries() const;
    // A copy of the entry at the index; false (and *entry untouched) outside the list.
    bool EntryAt(int index, color_entry* entry) const;
    // Name (room for 64 bytes) and id of the entry at the index; empty and 0 outside the list.
    void GetEntryName(int index, char* name, uint32_t* id) const;
    // The stored value of the entry with exactly this id (low 12 bits of the token cleared) when it links
    // to another entry; otherwise 0.
    uint32_t GetLink(uint32_t token) const;
    // Sets the value of the first entry with exactly this id; false when there is none.
    bool SetValue(uint32_t id, uint32_t value);

    void RemoveInvalidColors();
    void RemoveGenerateButtonColor();

    // Applies a colour data block: the "V4cs" layout, or else the older 12-byte records (which only ever
    // come from old settings). Whole records only: a shorter tail is ignored. With existingOnly, ids
    // without an entry are skipped; otherwise they get new unnamed entries.
    void ApplyColorData(const void* data, int size, bool existingOnly);
    // Null or an unknown name changes nothing; "Dark V4" is "Dark".
    void ApplyBuiltinTheme(const char* name, bool existingOnly);

    // The block of every entry in list order.
    std::vector<uint8_t> ColorData() const;
    void WriteColorData(PMessage* message) const;
    void ReadThemeMessage(const PMessage& message);
    // 0 when a stored theme was found and applied; -1 otherwise.
    int LoadFromSettings(const PMessage* settings);
    void SaveToSettings(PMessage* settings) const;
    // 0, or -1 when the file cannot be read, is too large or is not a "V4cs" block (nothing changes then).
    int LoadThemeFile(const char* path);
    // Written through a temporary file renamed over the target; 0, or -1 with any old file intact.
    int SaveThemeFile(const char* path) const;

private:
    color_entry* FindExactLocked(uint32_t id) const;
    void ApplyPairLocked(uint32_t id, uint32_t value, bool existingOnly);
    void ApplyColorDataLocked(const uint8_t* data, size_t size, bool existingOnly, bool acceptOldLayout);
    void RebuildCacheLocked() const;
    bool ResolveLocked(uint32_t token, int depth, uint32_t* colour) const;
    const color_entry* LookupLocked(uint32_t token) const;
    void RemoveIfLocked(bool (*predicate)(const color_entry&), bool firstOnly);

    const uint64_t fSerial;
    mutable std::shared_mutex fLock;
    std::vector<std::unique_ptr<color_entry>> fEntries;
    // Slot n: the first entry of entry number n. Valid while fCacheMarker is the entry storage it was
    // built from.
    mutable const color_entry* fCache[256] = {};
    mutable const void* fCacheMarker = nullptr;
};

// The value of the source changed by the modifier (bits 0-11 of the token).
uint32_t ApplyColorModifier(const color_entry* source, uint32_t modifier);
uint32_t ApplyColorModifier(uint32_t value, uint32_t modifier);

// A token as the toolkit's widgets paint it: a literal (a value with an alpha byte, or below 0x100) is a
// colour as it stands; an entry reference is resolved by the process-wide manager, and is dark grey
// (0xFF303030) while there is none, so that a panel drawn before the themes load is still visible.
uint32_t ResolveColorToken(uint32_t token);

// The theme's "Modal pop-up corner rounding": the radius at the base font size that bubbles and modal layers
// round their corners by. A theme file may hold any 32-bit value there: without the entry, or with a value
// that is no small number (a colour, a link, a damaged file), it is kDefaultPopUpRounding; a larger number
// than kLargestPopUpRounding is cut to it, which already rounds a pop-up's side away.
inline constexpr uint32_t kPopUpRoundingToken = 0x3D0000;
inline constexpr int32_t kDefaultPopUpRounding = 8;
inline constexpr int32_t kLargestPopUpRounding = 64;
int32_t PopUpCornerRounding();
