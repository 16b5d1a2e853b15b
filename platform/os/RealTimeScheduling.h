#pragma once

// Real-time threads (audio rendering, device timers) ask for the FIFO scheduling class. Most users lack the
// privilege; the thread then keeps the priority it has and carries on, with nothing reported.
namespace vq::os
{

// Moves the calling thread into SCHED_FIFO at priority (clamped to the system's range). True when the system
// agreed; false when it refused (EPERM) or failed otherwise, the thread unchanged.
bool TryRealTimeScheduling(int priority);

// The calling thread's priority in the FIFO or round-robin class; 0 for a thread in neither.
int CurrentRealTimePriority();

} // namespace vq::os
