#pragma once

#include <string>
#include <string_view>
#include <vector>

struct context_subscription;

// A broadcast's topic, split as subscriptions are matched against it: T is "<context>:<message>" or
// "<context>:<object>:<message>"; the tail is what follows T's last ':'; when the tail holds a '/', base and
// tailBase are T and the tail up to the tail's last '/'.
struct ContextTopic
{
    ContextTopic(std::string_view context, const char* object, std::string_view message);

    std::string whole;
    std::string_view tail;
    bool hasSlash = false;
    std::string_view base;
    std::string_view tailBase;

    ContextTopic(const ContextTopic&) = delete; // the views point into whole
    ContextTopic& operator=(const ContextTopic&) = delete;
};

// The first matching subscription, with the name under which it receives the topic in name; null when none.
// Three steps, each over the subscriptions in order, the first match winning: the pattern equals T (name T)
// or the tail (name tail); with a slash in the tail, the pattern begins with base (name T) or with tailBase
// (name: the pattern); without one, a pattern holding a '/' whose part before its first '/' begins T (name T)
// or the tail (name tail).
const context_subscription* MatchContextTopic(const ContextTopic& topic,
                                              const std::vector<context_subscription>& subscriptions,
                                              std::string* name);
