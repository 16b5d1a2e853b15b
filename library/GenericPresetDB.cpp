/*
 * Keeps named presets in memory and mirrors each one as a file. Loading and saving both go through
 * SetPreset, which replaces a matching preset in place, so one group and name pair stays one
 * entry. PresetFileName and PresetNameOfFile are a pair: a change to how one encodes names must be
 * matched in the other, or presets come back under different names after a reload. Lookups and
 * deletions share SamePresetText, which treats a null group or name as empty.
 */
#include "library/GenericPresetDB.h"

#include "framework/PFile.h"
#include "library/LibraryPaths.h"

#include <cstring>
#include <string>
#include <string_view>

namespace
{

constexpr std::string_view kPresetLeadingDot = "\xE2\x80\xA4"; // U+2024: a dot that does not hide the file

// The file name of a preset: the name in safe file-name form, whose leading dots would hide the file from
// the listing and so lose the preset at the next start, written as look-alikes.
std::string PresetFileName(const char* name, const PString& extension)
{
    const PString safe = PString(name != nullptr ? name : "").ToSafeFileName();
    std::string_view rest = safe.View();
    std::string file;
    while (!rest.empty() && rest.front() == '.')
    {
        file += kPresetLeadingDot;
        rest.remove_prefix(1);
    }
    file += rest;
    // An empty name still needs a file stem: with the extension "mel" it is stored as "_.mel", and
    // PresetNameOfFile turns "_" back into the empty name.
    if (file.empty()) file = "_";
    file += '.';
    file += extension.View();
    return file;
}

PString PresetNameOfFile(std::string_view fileName, size_t extensionLength)
{
    // Cuts off the extension and its dot: "Lead.mel" with length 3 keeps 8 - 3 - 1 = 4 characters,
    // "Lead". The size test keeps the unsigned subtraction from wrapping around on a shorter name.
    fileName =
        fileName.substr(0, fileName.size() > extensionLength ? fileName.size() - extensionLength - 1 : 0);
    std::string name;
    while (fileName.starts_with(kPresetLeadingDot))
    {
        name += '.';
        fileName.remove_prefix(kPresetLeadingDot.size());
    }
    name += fileName;
    if (name == "_") name.clear();
    return PString(name.c_str(), static_cast<int>(name.size())).FromSafeFileName();
}

bool SamePresetText(const PString& text, const char* other)
{
    return text.View() == std::string_view(other != nullptr ? other : "");
}

} // namespace

GenericPresetDB::GenericPresetDB(const char* folder, const char* extension)
{
    LoadPresets(folder, extension);
}

GenericPresetDB::~GenericPresetDB() = default;

void GenericPresetDB::LoadPresets(const char* folder, const char* extension)
{
    // Both fields are set before the folder test, so a store whose folder doesn't exist yet still
    // knows where to write; SavePreset creates the folder. Presets already in memory are kept,
    // apart from ungrouped ones of the same name, which are overwritten.
    fFolder = library_paths::Normalised(folder);
    fExtension.SetTo(extension != nullptr ? extension : "");
    PFile listing(fFolder.String());
    if (!listing.IsFolder()) return;
    TList<PString*> files;
    listing.ListFiles(&files, PString("*.") + fExtension);
    for (PString* path : files)
    {
        // The bytes are appended to a second buffer so that they count as written data, which is
        // what Length() reports and SavePreset later writes.
        PBuffer file, data;
        if (file.ReadFile(path->String(), false, kMaxPresetFileSize) == 0 && file.Capacity() > 0)
            data.AddBytes(file.Data(), file.Capacity());
        const PString name = PresetNameOfFile(library_paths::FileNameOf(path->View()),
                                              static_cast<size_t>(fExtension.Length()));
        SetPreset("", name.String(), data);
        delete path;
    }
}

void GenericPresetDB::SetPreset(const char* group, const char* name, PBuffer& data)
{
    GenericPreset* preset = FindPreset(group, name);
    if (preset == nullptr)
    {
        preset = new GenericPreset;
        fPresets.AddItem(preset);
    }
    preset->group.SetTo(group != nullptr ? group : "");
    preset->name.SetTo(name != nullptr ? name : "");
    preset->data = std::move(data);
    // A moved-from buffer need not be empty, so the caller's is reset explicitly.
    data = PBuffer();
}

PString GenericPresetDB::PresetPath(const char* group, const char* name) const
{
    // Without a group the file lies directly in the store's folder, the one LoadPresets lists.
    PString folder = fFolder;
    // A group from outside stays one folder below the store's.
    if (group != nullptr && *group != 0) folder += "/" + library_paths::SafeNameComponent(group);
    const std::string file = PresetFileName(name, fExtension);
    return folder + "/" + file.c_str();
}

int32_t GenericPresetDB::SavePreset(const char* group, const char* name, PBuffer& data)
{
    // From here on data is empty, so the size check and the write use the stored preset. Memory
    // changes first: after a result of -1 the new bytes are still what FindPreset returns.
    SetPreset(group, name, data);
    const GenericPreset* preset = FindPreset(group, name);
    if (preset == nullptr || preset->data.Length() > kMaxPresetFileSize) return -1;
    const PString path = PresetPath(group, name);
    CreateDirectoryPath(library_paths::FolderOf(path.View()).String());
    return preset->data.WriteFile(path.String()) == 0 ? 0 : -1;
}

GenericPreset* GenericPresetDB::FindPreset(const char* group, const char* name) const
{
    for (GenericPreset* preset : fPresets)
        if (SamePresetText(preset->group, group) && SamePresetText(preset->name, name)) return preset;
    return nullptr;
}

void GenericPresetDB::DeletePreset(const char* group, const char* name)
{
    // Runs backwards because removing an item shifts the later ones down, which would make a
    // forward loop skip the next preset.
    for (int i = fPresets.CountItems() - 1; i >= 0; --i)
    {
        const GenericPreset* preset = fPresets.ItemAt(i);
        if (SamePresetText(preset->group, group) && SamePresetText(preset->name, name))
            fPresets.RemoveItemAt(i);
    }
    PFile file(PresetPath(group, name).String());
    file.Remove();
}

void GenericPresetDB::GetPresets(const char* group, TList<GenericPreset*>* out) const
{
    if (out == nullptr) return;
    // Sorting a separate list leaves entries the caller already had in out untouched and in front.
    // The pointers still refer to the store's own presets.
    TList<GenericPreset*> found;
    for (GenericPreset* preset : fPresets)
        if (preset->group.IsEmpty() || SamePresetText(preset->group, group)) found.AddItem(preset);
    found.Sort([](const GenericPreset* a, const GenericPreset* b)
               { return std::strcmp(a->name.String(), b->name.String()) < 0; });
    for (GenericPreset* preset : found)
        out->AddItem(preset);
}

PString GenericPresetDB::PanelTitle(const char* title, const char* group)
{
    if (title != nullptr && *title != 0) return PString(title);
    if (group != nullptr && *group != 0) return PString(group) + " Presets";
    return PString("Presets");
}
