/*
 * Turns a list of specs into message fields: each spec text is split at its first colon, the part
 * before it is looked up in a table of prefixes, and the rest names the field. The table yields
 * only an entry type, by which AddField reads the 64-bit value as a number or as an address.
 */
#include "framework/MessageSpecs.h"

#include "framework/PMessage.h"

#include <cstring>
#include <string_view>

namespace
{

struct SpecPrefix
{
    std::string_view prefix;
    uint32_t type;
};

// Prefixes are compared whole, so "i16" never matches "i" and the order of the rows does not
// matter.
constexpr SpecPrefix kSpecPrefixes[] = {
    {"b", message_type::Bool},    {"f", message_type::Float},   {"i", message_type::Int32},
    {"i32", message_type::Int32}, {"i16", message_type::Int16}, {"i8", message_type::Int8},
    {"p", message_type::Pointer}, {"s", message_type::String},
};

void AddField(PMessage& message, uint32_t type, const char* name, uint64_t value)
{
    switch (type)
    {
    case message_type::Bool:
        message.AddBool(name, value != 0);
        break;
    case message_type::Float:
        if (const auto* address = reinterpret_cast<const float*>(uintptr_t(value)); address != nullptr)
            message.AddFloat(name, *address);
        break;
    case message_type::Int32:
        // Narrowing keeps the low bits, so a -1 widened to 64 one bits comes back as -1.
        message.AddInt32(name, int32_t(uint32_t(value)));
        break;
    case message_type::Int16:
        message.AddInt16(name, int16_t(uint16_t(value)));
        break;
    case message_type::Int8:
        message.AddInt8(name, int8_t(uint8_t(value)));
        break;
    case message_type::Pointer:
        message.AddPointer(name, reinterpret_cast<const void*>(uintptr_t(value)));
        break;
    case message_type::String:
        message.AddString(name, reinterpret_cast<const char*>(uintptr_t(value)));
        break;
    }
}

} // namespace

void BuildMessageFromSpecs(PLooper*, PMessage* out, uint32_t code, std::initializer_list<MessageSpec> specs)
{
    if (out == nullptr) return;
    out->what = code;
    for (const MessageSpec& field : specs)
    {
        if (field.spec == nullptr) break;
        // Later colons belong to the name: "s:a:b" adds a string field named "a:b".
        const char* colon = std::strchr(field.spec, ':');
        if (colon == nullptr) continue;
        const std::string_view prefix(field.spec, size_t(colon - field.spec));
        for (const SpecPrefix& known : kSpecPrefixes)
        {
            if (known.prefix == prefix)
            {
                AddField(*out, known.type, colon + 1, field.value);
                break;
            }
        }
    }
}
