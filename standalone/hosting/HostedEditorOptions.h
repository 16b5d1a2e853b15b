#pragma once

#include <atomic>
#include <cstdint>

// The editor-window options of the hosted plug-ins, copied from the preferences at start-up and whenever
// they are applied; read by the VST3 and VST2 editor windows on the main thread.
struct HostedEditorOptions
{
    // "vst_editor_windows_always_on_top"
    static inline std::atomic<int32_t> alwaysOnTop{0};
    // "send_keystroke_to_velquor": 1 Space, 2 Enter, 4 arrows, 8 Escape, 16 Tab, 32 Home and End.
    static inline std::atomic<int32_t> keystrokesToProgram{1};

    // Takes the options' values as the preferences now hold them, from any thread. Keys are read as they are
    // typed; a changed always-on-top reaches every editor window already made through a job on the main
    // thread, which owns the windows (and drops the job while it runs no queue).
    static void Apply(int32_t alwaysOnTopValue, int32_t keystrokesValue);
};
