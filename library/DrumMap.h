#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class PBuffer;

// The record name of the General MIDI drum map, which the import and new percussion tracks look up.
inline constexpr const char* kGeneralMIDIDrumMap = "GeneralMIDI";
// The name the same map carried in earlier data folders and compositions; read as kGeneralMIDIDrumMap.
inline constexpr const char* kFormerGeneralMIDIDrumMap = "General MIDI";

// One drum sound of a drum map: a MIDI note with its name, and whether it is a row of the drum editors.
struct drumpreset
{
    char name[64] = {}; // NUL-terminated, at most 63 bytes
    int16_t note = 0;
    int16_t show = 0; // nonzero: the entry is a row of the map's table

    void SetName(std::string_view text);
    bool operator==(const drumpreset& other) const;
};

// The drum sounds of a percussion track, with the table of shown entries that the piano roll and the drum
// editors use as their rows. A value type: every track holds its own copy.
//
// Chunk "drm0" (little-endian), the form a percussion track stores its map in: int32 tag 'drm0' (bytes
// "0mrd"), the NUL-terminated name, int32 entry count, then per entry int32 note, int32 show and the
// NUL-terminated entry name. Names longer than 63 bytes are cut when read.
class drummap
{
public:
    drummap() = default;

    void SetName(std::string_view text);
    drumpreset& AddEntry(std::string_view entryName, int16_t note, int16_t show);
    // Same name and entries; the shown table follows from them.
    bool operator==(const drummap& other) const;

    // Rebuilds the shown count and the two tables from the entries' show flags (128 slots; shown entries past
    // the 128th get none).
    void UpdateVisibleNotes();

    // Appends the "drm0" chunk.
    void Flatten(PBuffer* out) const;
    // Reads a "drm0" chunk at in's cursor. 0; -1 at the end of the data, for another tag, or for an entry
    // count that is negative or more than the rest of the data can hold; the map is unchanged then. A chunk
    // cut short reads its missing values as zeros. A map stored under kFormerGeneralMIDIDrumMap comes back
    // named kGeneralMIDIDrumMap, so the drum map menus find it again.
    int32_t Unflatten(PBuffer* in);

    static constexpr uint32_t kChunkTag = 0x64726D30; // 'drm0'
    static constexpr int kNameRoom = 64;
    static constexpr int kTableSize = 128;

    char name[kNameRoom] = {};
    std::vector<drumpreset> entries;
    int32_t shownCount = -1;               // -1 until UpdateVisibleNotes has run
    uint8_t shownNotes[kTableSize] = {};   // low 8 bits of each shown entry's note, in entry order
    uint8_t shownEntries[kTableSize] = {}; // each shown entry's index in entries (low 8 bits)
};
