/*
 * Keeps one callback and its context behind one lock; plain and quiet lines go through the same
 * writer and differ only in the third text.
 */
#include "editor/StartupLog.h"

#include "framework/PLock.h"

#include <cstring>

namespace
{

struct StartupLogState
{
    PLock lock;
    StartupLogCallback callback; // guarded by lock
    int32_t context = 0;         // guarded by lock
};

StartupLogState& LogState()
{
    static StartupLogState* state = new StartupLogState; // used by threads that may outlive static teardown
    return *state;
}

} // namespace

PLock& StartupLogLock()
{
    return LogState().lock;
}

void SetStartupLogCallback(StartupLogCallback callback, int32_t context)
{
    StartupLogState& state = LogState();
    PAutoLock lock(state.lock);
    // A refused lock leaves the old callback installed, also when the call was meant to remove it.
    if (!lock) return;
    state.callback = std::move(callback);
    state.context = context;
}

void RemoveStartupLogCallback()
{
    SetStartupLogCallback(nullptr, 0);
}

bool HasStartupLogCallback()
{
    StartupLogState& state = LogState();
    PAutoLock lock(state.lock);
    // A refused lock reads as no callback.
    return lock && static_cast<bool>(state.callback);
}

namespace
{
void WriteStartupLine(const char* text, const char* status, const char* detail)
{
    StartupLogState& state = LogState();
    PAutoLock lock(state.lock);
    if (!lock || !state.callback) return;
    // Runs with the log lock still held, so no other thread can replace the callback during the
    // line.
    state.callback(text != nullptr ? text : "", status != nullptr ? status : "", detail, state.context);
}
} // namespace

void WriteStartupLog(const char* text, const char* status)
{
    WriteStartupLine(text, status, "");
}

void WriteQuietStartupLog(const char* text, const char* status)
{
    WriteStartupLine(text, status, kQuietStartupLine);
}

bool IsQuietStartupLine(const char* detail)
{
    // Compares the characters, so a copy of the text matches too.
    return detail != nullptr && std::strcmp(detail, kQuietStartupLine) == 0;
}
