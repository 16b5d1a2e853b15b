#include "standalone/StartupComposition.h"

#include "editor/EditorFileCommands.h"
#include "framework/PFile.h"
#include "framework/PMessage.h"

#include <filesystem>
#include <system_error>

namespace
{
bool WrittenAfter(const char* first, const char* second)
{
    std::error_code error;
    const auto firstTime = std::filesystem::last_write_time(first, error);
    if (error) return false;
    const auto secondTime = std::filesystem::last_write_time(second, error);
    return error || firstTime > secondTime;
}

bool StartupFileRecorded(const startup_composition& start, const PString& path)
{
    if (path.IsEmpty()) return false;
    return start.exists ? start.exists(path.String()) : PFile::FileExists(path.String());
}
} // namespace

bool RecoveryWorthOffering(const startup_composition& start, const PString& recovery, const PString& origin)
{
    return StartupFileRecorded(start, recovery) &&
           (!StartupFileRecorded(start, origin) ||
            (start.newer ? start.newer : WrittenAfter)(recovery.String(), origin.String()));
}

bool ChooseStartupComposition(const startup_composition& start, PMessage* out)
{
    const auto recorded = [&start](const PString& path) { return StartupFileRecorded(start, path); };
    // The kept changes still newer than their file first, then the ones it has overtaken; newest first in
    // each.
    std::vector<const composition_recovery::pending_recovery*> offered;
    for (const bool newerThanItsFile : {true, false})
        for (const composition_recovery::pending_recovery& kept : start.kept)
            if (recorded(kept.file) &&
                RecoveryWorthOffering(start, kept.file, kept.origin) == newerThanItsFile)
                offered.push_back(&kept);
    uint32_t code = 0;
    const PString* path = nullptr;
    if (!start.pendingFile.IsEmpty())
    {
        code = file_command::kOpenArgument;
        path = &start.pendingFile;
    }
    else if (recorded(start.lastSession))
    {
        code = file_command::kRecover;
        path = &start.lastSession;
    }
    else if (!offered.empty())
    {
        code = file_command::kOfferRecovery;
        path = &offered.front()->file;
    }
    else if (start.openLast && recorded(start.lastEdited))
    {
        code = file_command::kOpenLast;
        path = &start.lastEdited;
    }
    if (path == nullptr || out == nullptr) return false;
    out->MakeEmpty();
    out->what = code;
    if (code != file_command::kOfferRecovery) out->AddString("filename", *path);
    if (code == file_command::kOfferRecovery)
    {
        for (const composition_recovery::pending_recovery* kept : offered)
        {
            out->AddString("filename", kept->file);
            out->AddString("original", kept->origin);
        }
        // None opened, the offer opens what the start would have opened without it.
        if (start.openLast && recorded(start.lastEdited)) out->AddString("then", start.lastEdited);
    }
    return true;
}
