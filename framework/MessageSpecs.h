#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>

class PLooper;
class PMessage;

// One field of a message built from specs: a type prefix, a colon and the field name ("i32:message",
// "s:path"), and one 64-bit value.
//   "b:"  'BOOL'  true when the value is not zero
//   "f:"  'FLOT'  the value is the address of a float, which is copied
//   "i:", "i32:" 'LONG', "i16:" 'SHRT', "i8:" 'BYTE'  the low 32, 16 or 8 bits
//   "p:"  'PNTR'  the pointer
//   "s:"  'CSTR'  the value is the address of a terminated text, which is copied
struct MessageSpec
{
    const char* spec;
    uint64_t value;

    template <std::integral T> MessageSpec(const char* spec_, T value_) : spec(spec_), value(uint64_t(value_))
    {
    }
    MessageSpec(const char* spec_, const void* pointer) : spec(spec_), value(uint64_t(uintptr_t(pointer))) {}
};

// Sets out's code and adds one field per spec, in order. A null spec ends the list; a spec of any other form,
// and an "f:" spec with a null address, is skipped. The looper is not used.
void BuildMessageFromSpecs(PLooper* looper, PMessage* out, uint32_t code,
                           std::initializer_list<MessageSpec> specs);
