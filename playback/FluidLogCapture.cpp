/*
 * Routes FluidSynth's log lines to the capture open on the thread that logged them, otherwise
 * errors to the debug log. Captures nest through fOuter, so they must end on their own thread in
 * reverse order of creation.
 */
#include "playback/FluidLogCapture.h"

#include "framework/DebugLog.h"

#include <fluidsynth.h>

#include <mutex>

namespace
{
thread_local FluidLogCapture* tCapture = nullptr;

void HandleFluidLog(int level, const char* message, void*)
{
    if (message == nullptr) return;
    // Lower levels are graver, so a capture keeps panics, errors and warnings; information and
    // debug lines fall through and are dropped below.
    if (tCapture != nullptr && level <= FLUID_WARN)
    {
        AppendFluidLogLine(message);
        return;
    }
    // Warnings are about presets a channel lacks, which the roster settles itself.
    if (level <= FLUID_ERR) DebugPrint(0, nullptr, 0, "FluidSynth: %s", message);
}
} // namespace

void AppendFluidLogLine(const char* message)
{
    std::string& text = tCapture->fText;
    if (!text.empty()) text += "; ";
    text += message;
}

FluidLogCapture::FluidLogCapture() : fOuter(tCapture)
{
    InstallFluidLogHandler();
    tCapture = this;
}

FluidLogCapture::~FluidLogCapture()
{
    tCapture = fOuter;
}

void InstallFluidLogHandler()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
                           fluid_set_log_function(level, HandleFluidLog, nullptr);
                   });
}
