#pragma once

#include <cstdint>
#include <functional>

class PLock;

// The start-up log: the line the splash shows for each start-up step. The callback gets the step's text, its
// status, a third text (empty, or kQuietStartupLine) and the context value it was installed with. The window
// build removes it when the splash goes; later lines are dropped.
using StartupLogCallback =
    std::function<void(const char* text, const char* status, const char* detail, int32_t context)>;

// Installs (an empty callback removes) the process's start-up log, under the log lock.
void SetStartupLogCallback(StartupLogCallback callback, int32_t context = 0);
void RemoveStartupLogCallback();
bool HasStartupLogCallback();
// The log lock. A thread recorded as its blocking thread makes every other thread's line drop.
PLock& StartupLogLock();

// One line of the start-up log. Each step is announced with its text and an empty status and finished with
// "-" and "Done". Nothing without a callback, or when the log lock is refused.
void WriteStartupLog(const char* text, const char* status);

// The third text of a line for the log alone: the splash and whoever watches the start leave it out. A check
// that found no network at all is no news, at every start of a machine without one.
inline constexpr const char* kQuietStartupLine = "quiet";
void WriteQuietStartupLog(const char* text, const char* status);
bool IsQuietStartupLine(const char* detail);
