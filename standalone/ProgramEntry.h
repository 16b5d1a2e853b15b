#pragma once

#include "framework/PMessage.h"
#include "framework/PString.h"

#include <functional>
#include <memory>
#include <span>

// What the program's entry takes from its command line. The arguments come already split (the caller's shell
// or launcher did that), so each one is taken as it is.
struct ProgramArguments
{
    PString programPath;   // the first argument
    PString programFolder; // the program path up to its last '/', without it; the whole path without one
    PString argumentText;  // the arguments after the program, joined by single blanks
};

ProgramArguments ReadProgramArguments(std::span<const char* const> argv);

// The '_ARG' message: "argv" once per argument, the program path first, and "argc". Null when the program
// was started without arguments, which posts nothing.
std::unique_ptr<PMessage> BuildArgumentMessage(std::span<const char* const> argv);

class PApplication;
class Platform;
class UIElementWindow;

// The program's alerts become message boxes (and a copy on stderr). The main thread and the application's
// looper wait for the box, as a modal box makes them; any other thread (a device's, a worker's) must not stop
// on it and hands the box to the looper as an 'Alrt' message. The box is a modal layer of the window owner
// gives (the main window) where it can be, else the platform's own. SetAlertHandler(nullptr) takes it away.
void InstallAlertBoxes(PApplication& application, Platform& platform,
                       std::function<UIElementWindow*()> owner = {});

// The program's whole life: makes the platform and the application object, posts '_ARG' and '_RTR', runs the
// standalone until it quits and cleans up. The process exit code: 0, or -1 when the start-up failed.
int VelquorMain(int argc, char** argv);
