#pragma once

#include "framework/PString.h"

#include <functional>
#include <string>
#include <vector>

// The file dialogs that other threads ask the application for ('open', 'opnD', 'save'), and the save dialog
// of the shutdown. They run as zenity's file chooser, started with an argument list.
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

// zenity's arguments for the request (the program name first).
std::vector<std::string> ZenityFilePanelArguments(const file_panel_request& request);
PString RunZenityFilePanel(const file_panel_request& request);
