#include "standalone/hosting/HostedEditorOptions.h"

#include "standalone/hosting/AppThreadJobQueue.h"
#include "standalone/hosting/PluginEditorWindow.h"

void HostedEditorOptions::Apply(int32_t alwaysOnTopValue, int32_t keystrokesValue)
{
    keystrokesToProgram.store(keystrokesValue);
    if (alwaysOnTop.exchange(alwaysOnTopValue) == alwaysOnTopValue) return;
    // The job reads the option when it runs: of two quick changes the windows end in the later one.
    AppThreadJobQueue::Run([] { PluginEditorWindow::SetAllOnTop(alwaysOnTop.load() != 0); }, true);
}
