#pragma once

#include <cstdint>

class PApplication;
class Platform;

// The program's main loop on the calling thread, which becomes the application's main thread (the one that
// owns the windows). Work other threads hand to the application's main-thread queue wakes the platform's loop
// (its message 2024) and runs there; the application's Quit ends the loop. Once the loop has ended the queue
// is disabled, so every caller still waiting for the main thread is released and later calls are refused:
// nothing waits for a main thread that no longer runs. Returns 0; -1 without an application or platform.
int32_t RunApplicationLoop(PApplication* application, Platform* platform);
