#include "framework/HeldWindowLocks.h"

namespace
{
thread_local int32_t tHeldWindowLocks = 0;
}

void NoteWindowLockTaken()
{
    ++tHeldWindowLocks;
}

void NoteWindowLockReleased()
{
    if (tHeldWindowLocks > 0) --tHeldWindowLocks;
}

int32_t CountHeldWindowLocks()
{
    return tHeldWindowLocks;
}
