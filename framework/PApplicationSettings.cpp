// The settings file: one compressed block with the marker 'Sett' holding the flat settings message.
#include "framework/PApplication.h"

#include "framework/PBuffer.h"
#include "framework/PFile.h"
#include "platform/os/PlatformAlert.h"

#include <climits>
#include <cstdio>
#include <vector>

namespace
{

// Reads a flat message out of a file's bytes, inflating a 'Sett' block first. Files written before the
// compressed form hold the flat message itself.
int32_t ReadSettings(PBuffer& file, PMessage& settings)
{
    uint32_t marker = 0;
    const bool hasMarker = file.ReadUInt32(&marker);
    file.SetLength(0);
    if (!hasMarker || marker != kSettingsBlockMarker)
        return settings.Unflatten(file.Data(), size_t(file.Capacity()));

    // A block that does not inflate leaves raw empty, which no flat message is: the read below then fails
    // and empties the settings, as any other unreadable content does.
    PBuffer raw;
    raw.Decompress(file);
    return settings.Unflatten(raw.Data(), size_t(raw.Capacity()));
}

bool WriteSettings(const PMessage& settings, const PString& path)
{
    const std::vector<uint8_t> flat = settings.Flattened();
    if (flat.empty() || flat.size() > size_t(INT32_MAX)) return false;
    PBuffer raw;
    raw.AddBytes(flat.data(), int32_t(flat.size()));
    PBuffer block;
    if (raw.Compress(&block, kSettingsBlockMarker) != 0) return false;

    const PString folder = path.GetFolder();
    if (!folder.IsEmpty()) CreateDirectoryPath(folder.String());
    return block.WriteFile(path.String()) == 0;
}

// The settings the program goes on with are empty, and the shutdown save would write them over the file:
// the damaged file goes aside first, so whatever the user had can still be recovered from it.
void KeepDamagedSettings(const PString& path)
{
    PString systemPath = path;
    systemPath.Replace("\\", "/");
    const PString kept = systemPath + kDamagedSettingsSuffix;
    const bool moved = std::rename(systemPath.String(), kept.String()) == 0;
    const PString text = moved ? PString::Format(kDamagedSettingsFormat, kept.String())
                               : PString::Format(kDamagedSettingsKeptFailedFormat, systemPath.String());
    vq::os::PlatformAlert(vq::os::AlertKind::Warning, kDamagedSettingsCaption, text.View());
}

} // namespace

int32_t PApplication::LoadSettings(const char* path)
{
    const PString wanted(path, -1);
    {
        std::lock_guard lock(fFoldersMutex);
        if (wanted == fSettingsPath) return 0;
        fSettingsPath = wanted;
    }
    PBuffer file;
    if (file.ReadFile(wanted.String(), false, kMaxSettingsFileSize) != 0) return -1;
    if (ReadSettings(file, fSettings) == 0) return 0;
    if (file.Capacity() > 0) KeepDamagedSettings(wanted);
    return -1;
}

int32_t PApplication::SaveSettings(bool final)
{
    fSettingsSaved.store(final, std::memory_order_release);
    const PString path = SettingsPath();
    if (WriteSettings(fSettings, path)) return 0;
    const PString text = PString::Format(kSettingsWriteErrorFormat, path.String());
    vq::os::PlatformAlert(vq::os::AlertKind::Warning, kSettingsWriteErrorCaption, text.View());
    return -1;
}

void PApplication::SetThemeStore(ThemeStore store)
{
    std::lock_guard lock(fHooksMutex);
    fThemeStore = std::move(store);
}

void PApplication::StoreTheme()
{
    ThemeStore store;
    {
        std::lock_guard lock(fHooksMutex);
        store = fThemeStore;
    }
    if (store) store(fSettings);
}

int32_t PApplication::StoreThemeAndSaveSettings(bool final)
{
    StoreTheme();
    return SaveSettings(final);
}
