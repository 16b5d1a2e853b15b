#include "standalone/FilePanels.h"

#include "ui/toolkit/UIFilePanel.h"

PString RunDesktopFilePanel(const file_panel_request& request)
{
    int32_t mode = file_panel_mode::kOpenFile;
    if (request.kind == FilePanelKind::ChooseFolder) mode = file_panel_mode::kPickFolder;
    if (request.kind == FilePanelKind::SaveFile) mode = file_panel_mode::kSaveFile;
    UIFilePanel panel(mode, request.folder.String(), request.fileName.String(), request.title.String(),
                      nullptr);
    panel.SetFilter(request.filters.String());
    PString chosen;
    if (panel.Go(request.asker) == 0) chosen.SetTo(panel.GetPath().String());
    return chosen;
}
