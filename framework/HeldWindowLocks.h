#pragma once

#include <cstdint>

// How many window locks the calling thread holds. A thread that waits for the main thread while holding one
// can deadlock it (the main thread delivers input under the same locks), so waiting calls check this first.
void NoteWindowLockTaken();
void NoteWindowLockReleased();
int32_t CountHeldWindowLocks();
