#include "framework/ContextTopic.h"

#include "framework/Context.h"

ContextTopic::ContextTopic(std::string_view context, const char* object, std::string_view message)
{
    whole.reserve(context.size() + message.size() + 2);
    whole.append(context).append(":");
    if (object != nullptr) whole.append(object).append(":");
    whole.append(message);

    const std::string_view topic = whole;
    const size_t colon = topic.rfind(':'); // always there
    tail = topic.substr(colon + 1);
    const size_t slash = tail.rfind('/');
    hasSlash = slash != std::string_view::npos;
    if (hasSlash)
    {
        tailBase = tail.substr(0, slash);
        base = topic.substr(0, colon + 1 + slash);
    }
}

const context_subscription* MatchContextTopic(const ContextTopic& topic,
                                              const std::vector<context_subscription>& subscriptions,
                                              std::string* name)
{
    const std::string_view whole = topic.whole;
    const auto found = [name](const context_subscription& subscription, std::string_view matched)
    {
        name->assign(matched);
        return &subscription;
    };
    for (const context_subscription& subscription : subscriptions)
    {
        const std::string_view pattern = subscription.pattern;
        if (pattern == whole) return found(subscription, whole);
        if (pattern == topic.tail) return found(subscription, topic.tail);
    }
    if (topic.hasSlash)
    {
        for (const context_subscription& subscription : subscriptions)
        {
            const std::string_view pattern = subscription.pattern;
            if (pattern.starts_with(topic.base)) return found(subscription, whole);
            if (pattern.starts_with(topic.tailBase)) return found(subscription, pattern);
        }
        return nullptr;
    }
    for (const context_subscription& subscription : subscriptions)
    {
        const std::string_view pattern = subscription.pattern;
        const size_t slash = pattern.find('/');
        if (slash == std::string_view::npos) continue;
        const std::string_view prefix = pattern.substr(0, slash);
        if (whole.starts_with(prefix)) return found(subscription, whole);
        if (topic.tail.starts_with(prefix)) return found(subscription, topic.tail);
    }
    return nullptr;
}
