#pragma once

#include <string>

// Where the program keeps its files on Linux. Every function reads the environment at the call, so a test
// that sets VELQUOR_DATA_ROOT sees the change at once. Paths come back without a trailing '/'.
namespace vq::os
{

inline constexpr const char* kDataFolderName = "VelquorV6";
inline constexpr const char* kLogsFolderName = "Logs";

// $HOME, else the password database, else "/".
std::string HomeFolder();

// $VELQUOR_DATA_ROOT when set, else $XDG_DATA_HOME when it is absolute, else ~/.local/share.
std::string DataRoot();

// DataRoot() + "/VelquorV6".
std::string DataFolder();

// $XDG_DOCUMENTS_DIR when set, else ~/Documents when that folder exists, else the home folder.
std::string DocumentsFolder();

// $TMPDIR when set, else "/tmp".
std::string TempFolder();

// DataFolder() + "/Logs".
std::string LogsFolder();

// Creates path and every missing parent; new folders get mode (less the umask). True when path is a folder
// afterwards.
bool CreateFolderPath(const std::string& path, unsigned mode = 0777);

// Creates the logs folder when needed and keeps it private to the user (0700): logs hold the user's text.
// Returns the folder, or the empty text when it cannot be made.
std::string EnsureLogsFolder();

// Where files dragged out of the program wait for their drop: $XDG_RUNTIME_DIR/velquor-drag when the runtime
// folder is set and absolute, else ~/.cache/velquor/drag. The folder is made when needed, private to the user
// (0700; a folder of ours with wider permissions is narrowed). The empty text when no folder can be had: the
// place is taken by a link or by a folder of another user.
std::string EnsureDragFolder();

} // namespace vq::os
