#pragma once

#include <cstdint>

// Marks the stretch in which a thread renders audio for the output. Code shared with window threads asks
// IsRealTimeThread to choose a path that never waits (a try-lock, a published snapshot) only where it must;
// window threads that free what such a stretch may still read wait for every open stretch to end.
//
// Scopes nest on one thread; only the outermost counts.
class RealTimeScope
{
public:
    RealTimeScope();
    ~RealTimeScope();
    RealTimeScope(const RealTimeScope&) = delete;
    RealTimeScope& operator=(const RealTimeScope&) = delete;

    // Whether the calling thread is inside a scope.
    static bool IsRealTimeThread();
    // Window threads: returns at a moment when no thread is inside a scope. Never call it from inside one.
    static void WaitForOpenScopes();
};
