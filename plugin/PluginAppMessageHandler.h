#pragma once

#include "framework/PString.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class PLooper;
class TESKEditor;
class PMessage;

// The file dialog kinds the shared editor asks the application for.
namespace file_panel_kind
{
constexpr int32_t kOpen = 0;
constexpr int32_t kSave = 1;
constexpr int32_t kChooseFolder = 4;
constexpr int32_t kOpenSeveral = 8;
} // namespace file_panel_kind

struct FilePanelRequest
{
    int32_t kind = file_panel_kind::kOpen;
    std::string folder;
    std::string fileName;
    std::string title;
    // Pairs of description and pattern separated by colons ("HTML Files (*.html):*.html:All Files:*.*").
    std::string filters;
    // The looper that asked; when it is a window, a desktop without a dialog program asks in a prompt there
    // (the application handler puts the editor's window here for an asker that is no window).
    PLooper* asker = nullptr;
};

// Runs a file dialog modally: the chosen path, or nothing when the user cancelled.
using FilePanelRunner = std::function<std::optional<std::string>(const FilePanelRequest& request)>;
// Replaces the dialog (tests answer it; an empty runner restores the desktop's). Returns the one replaced.
FilePanelRunner SetFilePanelRunner(FilePanelRunner runner);
// A dialog of the runner, else the desktop's (see below), on the calling thread.
std::optional<std::string> RunFilePanel(const FilePanelRequest& request);
// The editor's save panel in the plug-in: an untitled composition that the user wants saved (before a new
// one replaces it) is named in the file dialog, asked for by the editor's window.
// (The editor's own SavePanel type.)
std::function<PString(const char* title, const char* filters, const char* folder, const char* proposedName)>
MakeCompositionSavePanel(TESKEditor& editor);
// The default: the desktop's file dialog (zenity, else kdialog, started with an argument list, never a
// shell); without either, a prompt in the asking window, else in a small window of its own. On the calling
// thread.
std::optional<std::string> RunDesktopFilePanel(const FilePanelRequest& request);

inline constexpr const char* kDefaultAlertText = "An unspecified error occured.";
inline constexpr const char* kDefaultAlertTitle = "Warning";

// The application looper's handler in the plug-in, for every code; data is the plug-in unit. True for the
// codes it serves ('Alrt', 'QWIT', 'open', 'opnD', 'save', 'panl'); the plug-in never ends the host's
// process.
bool plugin_app_message_handler(void* data, PMessage* message);
