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

constexpr SpecPrefix kSpecPrefixes[] = {
    {"b", MessageType::Bool},    {"f", MessageType::Float},   {"i", MessageType::Int32},
    {"i32", MessageType::Int32}, {"i16", MessageType::Int16}, {"i8", MessageType::Int8},
    {"p", MessageType::Pointer}, {"s", MessageType::String},
};

void AddField(PMessage& message, uint32_t type, const char* name, uint64_t value)
{
    switch (type)
    {
    case MessageType::Bool:
        message.AddBool(name, value != 0);
        break;
    case MessageType::Float:
        if (const auto* address = reinterpret_cast<const float*>(uintptr_t(value)); address != nullptr)
            message.AddFloat(name, *address);
        break;
    case MessageType::Int32:
        message.AddInt32(name, int32_t(uint32_t(value)));
        break;
    case MessageType::Int16:
        message.AddInt16(name, int16_t(uint16_t(value)));
        break;
    case MessageType::Int8:
        message.AddInt8(name, int8_t(uint8_t(value)));
        break;
    case MessageType::Pointer:
        message.AddPointer(name, reinterpret_cast<const void*>(uintptr_t(value)));
        break;
    case MessageType::String:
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
