#include "standalone/StartupComposition.h"

#include "editor/EditorFileCommands.h"
#include "framework/PFile.h"
#include "framework/PMessage.h"

bool ChooseStartupComposition(const startup_composition& start, PMessage* out)
{
    const auto recorded = [&start](const PString& path)
    {
        if (path.IsEmpty()) return false;
        return start.exists ? start.exists(path.String()) : PFile::FileExists(path.String());
    };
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
    else if (start.openLast && recorded(start.lastEdited))
    {
        code = file_command::kOpenLast;
        path = &start.lastEdited;
    }
    if (path == nullptr || out == nullptr) return false;
    out->MakeEmpty();
    out->what = code;
    out->AddString("filename", *path);
    return true;
}
