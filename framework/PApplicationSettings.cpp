// The settings file: one compressed block with the marker 'Sett' holding the flat settings message.
#include "framework/PApplication.h"

#include "framework/PBuffer.h"
#include "framework/PFile.h"
#include "framework/SafeFileWriter.h"
#include "platform/os/PlatformAlert.h"

#include <climits>
#include <cstdio>
#include <sys/stat.h>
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

// 0; PFILE_ERROR_NOT_OPEN when the file could not be opened for writing (read-only, no access, no folder);
// -1 when packing or writing it failed (a full disk).
int32_t WriteSettings(const SettingsStore& settings, const PString& path)
{
    const std::vector<uint8_t> flat = settings.Flattened();
    if (flat.empty() || flat.size() > size_t(INT32_MAX)) return -1;
    PBuffer raw;
    raw.AddBytes(flat.data(), int32_t(flat.size()));
    PBuffer block;
    if (raw.Compress(&block, kSettingsBlockMarker) != 0) return -1;

    const PString folder = path.GetFolder();
    if (!folder.IsEmpty()) CreateDirectoryPath(folder.String());
    SafeFileWriter writer(path.String());
    // A full disk that refuses even the empty temporary file is a failed write, as it is once bytes go in.
    if (!writer.IsOpen()) return writer.DiskIsFull() ? -1 : PFILE_ERROR_NOT_OPEN;
    return writer.Write(block.Data(), size_t(block.Length())) && writer.Commit() == 0 ? 0 : -1;
}

PString SystemPath(const PString& path)
{
    PString systemPath = path;
    systemPath.Replace("\\", "/");
    return systemPath;
}

// The settings the program goes on with are empty, and the shutdown save would write them over the file:
// the damaged file goes aside first, so whatever the user had can still be recovered from it. False when it
// could not be moved (it then stays where it is).
bool KeepDamagedSettings(const PString& path)
{
    const PString systemPath = SystemPath(path);
    const PString kept = KeepDamagedFile(systemPath.String());
    const bool moved = !kept.IsEmpty();
    const PString text = moved ? PString::Format(kDamagedSettingsFormat, kept.String())
                               : PString::Format(kDamagedSettingsKeptFailedFormat, systemPath.String());
    vq::os::PlatformAlert(vq::os::AlertKind::Warning, kDamagedSettingsCaption, text.View());
    return moved;
}

// Whether anything at all is at path, a link that leads nowhere or round in a loop included: a read that
// failed on such a path failed on the user's file, not for want of one.
bool SomethingAt(const PString& path)
{
    struct stat st;
    return ::lstat(SystemPath(path).String(), &st) == 0;
}

} // namespace

int32_t PApplication::LoadSettings(const char* path)
{
    const PString wanted(path, -1);
    {
        std::lock_guard lock(fFoldersMutex);
        if (wanted == fSettingsPath) return 0;
        fSettingsPath = wanted;
        fSettingsUnread = false;
        fUnreadSaveWarned = false;
    }
    PBuffer file;
    bool unread = false;
    bool told = false; // the warning about the damaged file already says where the settings go
    PMessage read;
    if (file.ReadFile(wanted.String(), false, kMaxSettingsFileSize) != 0)
    {
        unread = !wanted.IsEmpty() && SomethingAt(wanted);
    }
    else
    {
        // Read aside and put in place at once: other threads read the settings all the while.
        const bool readable = ReadSettings(file, read) == 0;
        fSettings.Replace(std::move(read));
        if (readable) return 0;
        unread = told = file.Capacity() > 0 && !KeepDamagedSettings(wanted);
    }
    if (!unread) return -1;

    {
        std::lock_guard lock(fFoldersMutex);
        fSettingsUnread = true;
        fUnreadSaveWarned = told;
    }
    // What the last session saved while this file could not be read either.
    PBuffer saved;
    if (saved.ReadFile((SystemPath(wanted) + kNewSettingsSuffix).String(), false, kMaxSettingsFileSize) != 0)
        return -1;
    PMessage newer;
    if (ReadSettings(saved, newer) != 0) return -1;
    fSettings.Replace(std::move(newer));
    return 0;
}

int32_t PApplication::SaveSettings(bool final)
{
    if (WriteSettingsFile(final) == 0) return 0;
    const PString text = PString::Format(kSettingsWriteErrorFormat, SettingsSavePath().String());
    vq::os::PlatformAlert(vq::os::AlertKind::Warning, kSettingsWriteErrorCaption, text.View());
    return -1;
}

PString PApplication::SettingsSavePath() const
{
    std::lock_guard lock(fFoldersMutex);
    return fSettingsUnread ? SystemPath(fSettingsPath) + kNewSettingsSuffix : fSettingsPath;
}

int32_t PApplication::WriteSettingsFile(bool final)
{
    fSettingsSaved.store(final, std::memory_order_release);
    PString path = SettingsPath();
    bool warn = false;
    {
        std::lock_guard lock(fFoldersMutex);
        if (fSettingsUnread)
        {
            path = SystemPath(path) + kNewSettingsSuffix;
            warn = !fUnreadSaveWarned;
            fUnreadSaveWarned = true;
        }
    }
    if (warn)
    {
        const PString text =
            PString::Format(kUnreadSettingsFormat, SystemPath(SettingsPath()).String(), path.String());
        vq::os::PlatformAlert(vq::os::AlertKind::Warning, kDamagedSettingsCaption, text.View());
    }
    return WriteSettings(fSettings, path);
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
    if (store) fSettings.Edit(store);
}

int32_t PApplication::StoreThemeAndSaveSettings(bool final)
{
    StoreTheme();
    return SaveSettings(final);
}
