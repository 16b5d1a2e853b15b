#include "framework/HeldWindowLocks.h"

#include "framework/PLock.h"

#include <algorithm>
#include <vector>

namespace
{
// One entry for each hold, innermost last; null for a lock noted without its name.
thread_local std::vector<PLock*> tHeldWindowLocks;
} // namespace

void NoteWindowLockTaken(PLock* lock)
{
    tHeldWindowLocks.push_back(lock);
}

void NoteWindowLockReleased(PLock* lock)
{
    std::vector<PLock*>& held = tHeldWindowLocks;
    const auto found = std::find(held.rbegin(), held.rend(), lock);
    if (found != held.rend())
        held.erase(std::next(found).base());
    else if (!held.empty())
        held.pop_back();
}

int32_t CountHeldWindowLocks()
{
    return static_cast<int32_t>(tHeldWindowLocks.size());
}

LentWindowLock::LentWindowLock(PLock& lock) : fLock(lock)
{
    std::vector<PLock*>& held = tHeldWindowLocks;
    if (held.empty() || std::any_of(held.begin(), held.end(), [&lock](PLock* l) { return l != &lock; }))
        return;
    fDepth = static_cast<int32_t>(held.size());
    held.clear();
    LendLockHold(fLock, fDepth);
}

LentWindowLock::~LentWindowLock()
{
    if (fDepth == 0) return;
    TakeBackLockHold(fLock, fDepth);
    tHeldWindowLocks.assign(static_cast<size_t>(fDepth), &fLock);
}
