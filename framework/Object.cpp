/*
 * Keeps a list of bindings per object and moves values between the bound variables and a message.
 * The static Bind functions append to the owner's list, which LoadBindings and SaveBindings walk
 * in order, taking one of three paths by type: text, raw bytes for objects and arrays, or a single
 * element stored under the member's own type. Both directions must choose the same path, or a
 * saved value is not found again. The list holds plain addresses, so a bound variable has to be
 * alive whenever either of them runs.
 */
#include "framework/Object.h"

#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "framework/PString.h"

#include <algorithm>
#include <climits>
#include <cstring>

uint32_t bound_member::ElementSize() const
{
    switch (type)
    {
    case bound_type::Int8:
    case bound_type::UInt8:
        return 1;
    case bound_type::Int16:
        return 2;
    case bound_type::Int32:
    case bound_type::Float:
        return 4;
    case bound_type::Point:
        return 8;
    case bound_type::Rect:
        return 16;
    default:
        return 0;
    }
}

bool bound_member::IsArray() const
{
    const uint32_t element = ElementSize();
    // Whole elements count: 32 bytes of Int32 make 8 and so an array, 7 bytes make 1 and do not.
    // The zero test keeps strings, objects and unknown types out of the division.
    return element != 0 && size / element >= 2;
}

Object::~Object() = default;

void Object::Flatten(PBuffer*) const {}

int32_t Object::Unflatten(PBuffer*)
{
    return 0;
}

// The pointer leads into the vector, so a binding made later may leave it dangling.
const bound_member* Object::BindingAt(int index) const
{
    return index >= 0 && index < CountBindings() ? &fBindings[size_t(index)] : nullptr;
}

// The returned reference is good only until the next append; the Bind functions use it at once to
// fill in the default.
bound_member& Object::Append(Object* owner, uint32_t type, void* member, uint32_t size, const char* name)
{
    bound_member& binding = owner->fBindings.emplace_back();
    binding.type = type;
    binding.member = member;
    binding.size = size;
    // At most 31 of the 32 bytes are written and the array starts zeroed, so the name stays
    // terminated.
    if (name) std::memcpy(binding.name, name, strnlen(name, bound_member::kMaxName));
    return binding;
}

// A binding without an owner has nowhere to go: it is dropped.

void Object::BindInt8(Object* owner, int8_t* member, uint32_t, const char* name, int8_t defaultValue)
{
    if (owner) std::memcpy(Append(owner, bound_type::Int8, member, 1, name).defaultValue, &defaultValue, 1);
}

void Object::BindUInt8(Object* owner, uint8_t* member, uint32_t, const char* name)
{
    // No default is taken: the zeroed bytes stand, and a missing entry loads as 0.
    if (owner) Append(owner, bound_type::UInt8, member, 1, name);
}

void Object::BindInt16(Object* owner, int16_t* member, uint32_t, const char* name, int16_t defaultValue)
{
    if (owner) std::memcpy(Append(owner, bound_type::Int16, member, 2, name).defaultValue, &defaultValue, 2);
}

void Object::BindInt32(Object* owner, int32_t* member, uint32_t, const char* name, int32_t defaultValue)
{
    if (owner) std::memcpy(Append(owner, bound_type::Int32, member, 4, name).defaultValue, &defaultValue, 4);
}

void Object::BindInt32Sized(Object* owner, int32_t* member, uint32_t size, const char* name,
                            int32_t defaultValue)
{
    // The default counts only for a single element; LoadBindings does not read it for an array.
    if (owner)
        std::memcpy(Append(owner, bound_type::Int32, member, size, name).defaultValue, &defaultValue, 4);
}

void Object::BindFloat(Object* owner, float* member, uint32_t, const char* name, float defaultValue)
{
    if (owner) std::memcpy(Append(owner, bound_type::Float, member, 4, name).defaultValue, &defaultValue, 4);
}

void Object::BindString(Object* owner, PString* member, uint32_t, const char* name, const char* defaultValue)
{
    if (!owner) return;
    bound_member& binding = Append(owner, bound_type::String, member, 16, name);
    // The last byte is left zero because LoadBindings reads the default as terminated text.
    if (defaultValue)
        std::memcpy(binding.defaultValue, defaultValue,
                    strnlen(defaultValue, bound_member::kDefaultSize - 1));
}

void Object::BindRect(Object* owner, PRect* member, uint32_t size, const char* name,
                      const PRect* defaultValue)
{
    if (!owner) return;
    bound_member& binding = Append(owner, bound_type::Rect, member, size, name);
    if (defaultValue) std::memcpy(binding.defaultValue, defaultValue, sizeof(PRect));
}

void Object::BindPoint(Object* owner, PPoint* member, uint32_t, const char* name, const PPoint* defaultValue)
{
    if (!owner) return;
    bound_member& binding = Append(owner, bound_type::Point, member, 8, name);
    if (defaultValue) std::memcpy(binding.defaultValue, defaultValue, sizeof(PPoint));
}

void Object::BindObject(Object* owner, Object* member, const char* name)
{
    if (owner) Append(owner, bound_type::Object, member, 0, name);
}

void Object::LoadBindings(const PMessage* message)
{
    if (!message) return;
    for (const bound_member& binding : fBindings)
    {
        if (!binding.member) continue;
        if (binding.type == bound_type::String)
        {
            const char* text = nullptr;
            message->FindString(binding.name, &text);
            // The default bytes are zero unless a text was bound, so this falls back to the empty
            // text at worst.
            if (!text) text = reinterpret_cast<const char*>(binding.defaultValue);
            // SetTo copies: the message may change or go away after this.
            static_cast<PString*>(binding.member)->SetTo(text);
            continue;
        }
        if (binding.type == bound_type::Object || binding.IsArray())
        {
            // Raw bytes; without them the member keeps its value (arrays and objects have no default).
            const message_entry* entry = message->FindEntry(binding.name, bound_type::Buffer);
            if (!entry) continue;
            const auto* bytes = static_cast<const uint8_t*>(entry->Data());
            if (binding.type != bound_type::Object)
            {
                // The smaller size wins: 12 stored bytes set the first three of eight int32 values
                // and leave the other five alone, while a longer entry is cut at the member's end.
                std::memcpy(binding.member, bytes, std::min(entry->size, binding.size));
                continue;
            }
            // The object reads a copy of its own, bounded by the entry: it may change the message meanwhile.
            const std::vector<uint8_t> copy(bytes, bytes + entry->size);
            // The buffer borrows the copy's bytes, so the copy has to outlive the Unflatten call.
            // Its length is an int32, hence the cap.
            PBuffer in = PBuffer::Borrow(copy.data(), int32_t(std::min<size_t>(copy.size(), INT32_MAX)));
            static_cast<Object*>(binding.member)->Unflatten(&in);
            continue;
        }
        const uint32_t element = binding.ElementSize();
        if (element == 0) continue; // a type this code does not know: leave the member alone
        // Only an entry of the member's own type counts; a narrower stored value fills the low bytes.
        const message_entry* entry = message->FindEntry(binding.name, binding.type);
        // Sixteen bytes hold the largest element, a rectangle. They start zeroed, so what a short
        // entry does not cover becomes 0 and not the default: 4 stored bytes for a point set its
        // first float and clear the second.
        unsigned char value[16] = {};
        if (entry)
            std::memcpy(value, entry->Data(), std::min(entry->size, element));
        else
            std::memcpy(value, binding.defaultValue, element);
        std::memcpy(binding.member, value, element);
    }
}

void Object::SaveBindings(PMessage* message) const
{
    if (!message) return;
    for (const bound_member& binding : fBindings)
    {
        // A null object still gets its (empty) entry; a null variable has nothing to write.
        if (!binding.member && binding.type != bound_type::Object) continue;
        // Clearing the name first keeps repeated saves from piling up entries. It also means that
        // of two bindings with the same name only the later one's value remains.
        message->RemoveName(binding.name);
        if (binding.type == bound_type::String)
        {
            message->AddString(binding.name, *static_cast<const PString*>(binding.member));
        }
        else if (binding.type == bound_type::Object)
        {
            PBuffer out(1024);
            if (binding.member) static_cast<const Object*>(binding.member)->Flatten(&out);
            message->AddData(binding.name, bound_type::Buffer, uint32_t(out.Length()), out.Data());
        }
        else if (binding.IsArray())
        {
            // The whole array goes in as one entry, 32 bytes for eight int32 values, under the
            // type by which LoadBindings looks for arrays.
            message->AddData(binding.name, bound_type::Buffer, binding.size, binding.member);
        }
        else if (const uint32_t element = binding.ElementSize(); element != 0)
        {
            message->AddData(binding.name, binding.type, element, binding.member);
        }
    }
}
