/*
 * Calls subscribers synchronously in list order, and lets a callback notify again or destroy the
 * publisher. Each Notify keeps a Walk on its stack, linked through fWalk to the one around it, so
 * the destructor can reach every running walk and tell it to stop.
 */
#include "framework/Publisher.h"

#include <algorithm>
#include <utility>

Publisher::Publisher() = default;

Publisher::~Publisher()
{
    Notify(kPublisherDestroyed, 0);
    for (Walk* walk = fWalk; walk != nullptr; walk = walk->outer)
        walk->publisherGone = true;
}

const subscriber_info* Publisher::SubscriberAt(int index) const
{
    return index >= 0 && index < CountSubscribers() ? fSubscribers[size_t(index)].get() : nullptr;
}

void Publisher::Subscribe(void* owner, uint32_t mask, Callback callback)
{
    auto record = std::make_shared<subscriber_info>();
    record->owner = owner;
    record->mask = mask;
    record->callback = std::move(callback);
    const auto same = std::find_if(fSubscribers.begin(), fSubscribers.end(),
                                   [&](const auto& s) { return s->owner == owner && s->mask == mask; });
    // A fresh record even when replacing: the old callback may be the one running.
    if (same != fSubscribers.end())
        *same = std::move(record);
    else
        fSubscribers.push_back(std::move(record));
}

void Publisher::Unsubscribe(void* owner)
{
    if (owner == nullptr)
        fSubscribers.clear();
    else
        std::erase_if(fSubscribers, [&](const auto& s) { return s->owner == owner; });
}

void Publisher::Notify(uint32_t event, int32_t value)
{
    Walk walk;
    walk.outer = fWalk;
    fWalk = &walk;
    for (size_t position = 0; position < fSubscribers.size(); ++position)
    {
        // The shared copy keeps the record and its running callback alive if that callback
        // unsubscribes or replaces itself.
        const std::shared_ptr<subscriber_info> subscriber = fSubscribers[position];
        const uint32_t shared = subscriber->mask & event;
        if (shared == 0 || !subscriber->callback) continue;
        subscriber->callback(this, shared, nullptr, value);
        // The publisher's members are gone by now, so fWalk must not be restored; walk itself is
        // on the stack and still readable.
        if (walk.publisherGone) return;
    }
    fWalk = walk.outer;
}
