/*
 * Holds the delivery function in one atomic pointer that all threads share.
 */
#include "framework/MessageTarget.h"

#include <atomic>

namespace
{

std::atomic<MessageTargetDelivery> gDelivery{nullptr};

} // namespace

MessageTargetDelivery SetMessageTargetDelivery(MessageTargetDelivery delivery)
{
    return gDelivery.exchange(delivery, std::memory_order_acq_rel);
}

bool DeliverToTarget(Context* target, PMessage* message)
{
    // Read once, so the pointer tested is the one called even when another thread swaps it
    // meanwhile.
    const MessageTargetDelivery delivery = gDelivery.load(std::memory_order_acquire);
    return target != nullptr && delivery != nullptr && delivery(target, message);
}
