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
// Ends what is left (module exit), whatever the count. Nothing once the process's static objects have ended.
void EndAll();
// True from the moment the module's static objects are being destroyed: the process is exiting (a host
// that calls exit() with the module loaded). A host that releases our objects after that point finds the
// library's statics gone, so whatever would reach them is left to the process's end instead.
bool StaticsEnded();
} // namespace plugin_process
