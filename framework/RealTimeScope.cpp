#include "framework/RealTimeScope.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
thread_local int32_t tDepth = 0;
std::atomic<int32_t> gOpenScopes{0};
} // namespace

RealTimeScope::RealTimeScope()
{
    if (tDepth++ == 0) gOpenScopes.fetch_add(1, std::memory_order_seq_cst);
}

RealTimeScope::~RealTimeScope()
{
    if (--tDepth == 0) gOpenScopes.fetch_sub(1, std::memory_order_seq_cst);
}

bool RealTimeScope::IsRealTimeThread()
{
    return tDepth > 0;
}

void RealTimeScope::WaitForOpenScopes()
{
    // A scope lasts one audio block: a moment with none open comes soon, and whatever was unpublished before
    // it is out of every reader's hands.
    while (gOpenScopes.load(std::memory_order_seq_cst) != 0)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
}
