#include "standalone/StartupComposition.h"

#include "editor/EditorFileCommands.h"
#include "framework/PMessage.h"

bool ChooseStartupComposition(const startup_composition& start, PMessage* out)
{
    uint32_t code = 0;
    const PString* path = nullptr;
    if (!start.pendingFile.IsEmpty())
    {
        code = file_command::kOpenArgument;
        path = &start.pendingFile;
    }
    else if (!start.lastSession.IsEmpty())
    {
        code = file_command::kRecover;
        path = &start.lastSession;
    }
    else if (start.openLast && !start.lastEdited.IsEmpty())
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
