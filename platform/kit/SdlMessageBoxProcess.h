#pragma once

#include "platform/kit/Platform.h"

#include <cstdint>
#include <optional>
#include <string>

// SDL's message box, shown by a small helper program of ours (see SdlPlatform::ShowMessageBox). SDL shows its
// X11 box from a child it forks that goes on running X11 and C library code without exec: forked from a
// process of many threads, such a child can wait forever on a lock another thread held at the fork. The
// helper is a fresh process of one thread, started by posix_spawn, where SDL's fork is harmless.
namespace sdl_message_box
{

// The helper's file name: the standalone carries it beside its executable.
inline constexpr const char* kHelperName = "velquor-message-box";

// The helper program to start (empty: none). Safe from any thread.
void SetHelperProgram(std::string path);
std::string HelperProgram();

// The box shown by the helper, its answer as Platform::ShowMessageBox gives it. Empty when no helper is set,
// it could not be started or it could not show the box. The texts go to it as separate arguments (never
// through a shell); a text too long for one is cut.
std::optional<int32_t> ShowApart(MessageBoxIcon icon, MessageBoxButtons buttons, const char* caption,
                                 const char* text);

// The helper program's whole work, on its arguments as main gets them: the icon ("information", "warning",
// "error", "question"), the buttons ("ok", "okcancel", "yesno", "yesnocancel"), the caption and the text. It
// prints the answer on its output. The exit status: 0 when the box was shown, 2 when the arguments were not
// ours, 3 when SDL could not show it.
int RunHelper(int argc, const char* const* argv);

} // namespace sdl_message_box
