#pragma once

#include "framework/PBuffer.h"
#include "framework/PString.h"
#include "framework/TList.h"
#include "framework/TObjectList.h"

#include <cstdint>

// One saved state of a panel: its bytes are the owner's business.
struct GenericPreset
{
    PString group; // empty for every preset read from the folder
    PString name;
    PBuffer data; // as written: Length() bytes, read through ReadingView()
};

// A small store of named presets of opaque bytes, one file per preset in one folder ("<name>.<extension>",
// the name in safe file-name form), owned by the panel that saves and loads them (melody presets, the
// recaster's saved phrases and timing phrases, variation chains, note forwarding). Not a Database2: the
// folder is read once when the store is made, and saving and deleting change memory and folder together.
//
// Presets of a non-empty group go into a sub-folder named after the group, which the store never reads:
// they are found again only while the store lives.
class GenericPresetDB
{
public:
    GenericPresetDB(const char* folder, const char* extension);
    ~GenericPresetDB();
    GenericPresetDB(const GenericPresetDB&) = delete;
    GenericPresetDB& operator=(const GenericPresetDB&) = delete;

    // Sets folder and extension and adds a preset for every file of the folder itself whose name ends in
    // "." + extension (letter case aside). A file that cannot be read, or one larger than
    // kMaxPresetFileSize, gives a preset with empty data.
    void LoadPresets(const char* folder, const char* extension);
    // The preset of this group and name (both compared exactly), appended when there is none, takes over
    // data's bytes; data is left empty.
    void SetPreset(const char* group, const char* name, PBuffer& data);
    // SetPreset, then writes the preset's file (through a temporary file, so a failed save leaves the old
    // one). 0, or -1 when the file could not be written or the data is larger than kMaxPresetFileSize.
    int32_t SavePreset(const char* group, const char* name, PBuffer& data);
    GenericPreset* FindPreset(const char* group, const char* name) const;
    // Every preset of this group and name goes, and its file.
    void DeletePreset(const char* group, const char* name);
    // The presets of group and those without a group, by name in byte order.
    void GetPresets(const char* group, TList<GenericPreset*>* out) const;

    const PString& Folder() const { return fFolder; }
    const PString& Extension() const { return fExtension; }
    int32_t CountPresets() const { return fPresets.CountItems(); }
    // Where the preset of this group and name is written.
    PString PresetPath(const char* group, const char* name) const;

    // The preset panel's heading: title, else "<group> Presets", else "Presets".
    static PString PanelTitle(const char* title, const char* group);
    // Whether the panel lists count presets in a scrolling list rather than directly.
    static bool PanelScrolls(int32_t count) { return count >= kFirstScrollingCount; }

    static constexpr int64_t kMaxPresetFileSize = int64_t(16) << 20;
    static constexpr int32_t kFirstScrollingCount = 11;
    static constexpr const char* kNewPresetName = "New Preset";

private:
    PString fFolder;
    PString fExtension;
    TObjectList<GenericPreset*> fPresets;
};
