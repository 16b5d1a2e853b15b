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
    else if (RecoveryWorthOffering(start, start.recovery, start.recoveryOrigin))
    {
        code = file_command::kOfferRecovery;
        path = &start.recovery;
    }
    else if (start.openLast && recorded(start.lastEdited))
    {
        code = file_command::kOpenLast;
        path = &start.lastEdited;
    }
    if (path == nullptr || out == nullptr) return false;
    out->MakeEmpty();
    out->what = code;
    out->AddString("filename", *path);
    if (code == file_command::kOfferRecovery)
    {
        out->AddString("original", start.recoveryOrigin);
        // Declined, the offer opens what the start would have opened without it.
        if (start.openLast && recorded(start.lastEdited)) out->AddString("then", start.lastEdited);
    }
    return true;
}
