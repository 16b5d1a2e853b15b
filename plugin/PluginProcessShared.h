#pragma once

class PApplication;

// What every plug-in object of the process shares: the application object (looper "APP") and, when no window
// platform was installed before, the one the editor's windows use. Made with the first live plug-in object
// and ended (threads stopped and joined) with the last, so the module can be unloaded after ModuleExit.
namespace plugin_process
{
// Counts one more live object; the first makes the shared objects. The application.
PApplication* Acquire();
// Counts one less; the last ends the shared objects.
void Release();
// Ends what is left (module exit), whatever the count.
void EndAll();
} // namespace plugin_process
