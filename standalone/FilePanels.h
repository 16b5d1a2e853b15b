#pragma once

#include "framework/PString.h"

#include <functional>

// The file dialogs that other threads ask the application for ('open', 'opnD', 'save'), and the save dialog
// of the shutdown. They run as the desktop's file dialog (zenity, else kdialog), started with an argument
// list.
enum class FilePanelKind
{
    OpenFile,
    ChooseFolder,
    SaveFile,
};

struct file_panel_request
{
    FilePanelKind kind = FilePanelKind::OpenFile;
    PString folder;   // where it starts
    PString fileName; // proposed (save)
    PString title;
    PString filters; // "Name:pattern:Name:pattern", patterns separated by ';'
};

// The chosen path; empty when the user cancelled or no dialog could be shown.
using FilePanelRunner = std::function<PString(const file_panel_request& request)>;

// The desktop's file dialog for the request, on the calling thread.
PString RunDesktopFilePanel(const file_panel_request& request);
