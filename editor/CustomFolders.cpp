/*
 * Works on a copy of the library path, cutting its last two characters before adding suffix,
 * unless a setting decides first.
 */
#include "editor/CustomFolders.h"

PString CustomFolderFor(const PString& libraryFolder, const char* suffix, const char* setting)
{
    if (setting != nullptr && *setting != '\0') return PString::Format("%s", setting);
    PString folder;
    folder.SetTo(libraryFolder.String());
    if (folder.EndsWith("DB"))
    {
        folder.SetTo(folder.String(), folder.Length() - 2);
        folder += suffix;
    }
    return folder;
}
