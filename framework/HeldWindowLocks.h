#pragma once

#include <cstdint>

class PLock;

// Which window locks the calling thread holds. A thread that waits for the main thread while holding one
// can deadlock it (the main thread delivers input under the same locks), so waiting calls check this first.
// A lock noted without naming it counts, but can never be lent (below).
void NoteWindowLockTaken(PLock* lock = nullptr);
void NoteWindowLockReleased(PLock* lock = nullptr);
int32_t CountHeldWindowLocks();

// For a holder that waits for a thread needing the lock: lets go of a hold `depth` levels deep, and takes it
// back as deep, also when a blocking thread was recorded meanwhile (the holder still counts on what the lock
// guards); the blocking thread's own Lock waits until every lent hold on its lock is back.
void LendLockHold(PLock& lock, int32_t depth);
void TakeBackLockHold(PLock& lock, int32_t depth);

// Lets go of the calling thread's whole hold on one window lock while it waits for a thread that needs that
// lock, and takes the hold back, as deep as it was, when it goes. Only when that lock is the only window lock
// the thread holds (with another one held the wait could still block the other thread): otherwise nothing is
// lent and Lent() is false. Meanwhile the lock's blocking thread waits for the hold to come back before it
// passes (LendLockHold), so what the lock guards does not go while the lender counts on it.
class LentWindowLock
{
public:
    explicit LentWindowLock(PLock& lock);
    ~LentWindowLock();
    LentWindowLock(const LentWindowLock&) = delete;
    LentWindowLock& operator=(const LentWindowLock&) = delete;

    bool Lent() const { return fDepth > 0; }

private:
    PLock& fLock;
    int32_t fDepth = 0;
};
