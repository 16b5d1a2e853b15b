#pragma once

#include "framework/PString.h"

#include <functional>

class PLooper;

// The file dialogs that other threads ask the application for ('open', 'opnD', 'save'), and the save dialog
// of the shutdown. They run as the desktop's file dialog (zenity, else kdialog), started with an argument
// list; without either, in a prompt of the asking window (the main window for an asker that is no window),
// else of a small window of its own.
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
    // The looper that asked; when it is a window, a desktop without a file dialog gets the question in a
    // prompt of that window. The dialog must then run on a thread other than the window's.
    PLooper* asker = nullptr;
};

// The chosen path; empty when the user cancelled or no dialog could be shown.
using FilePanelRunner = std::function<PString(const file_panel_request& request)>;

// The desktop's file dialog for the request, on the calling thread.
PString RunDesktopFilePanel(const file_panel_request& request);
