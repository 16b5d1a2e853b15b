#pragma once

#include "framework/FourCC.h"
#include "framework/PPoint.h"
#include "framework/PRect.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class PBuffer;
class PMessage;
class PString;

// Type codes of bound members. The numeric ones are the message entry types they are stored as.
namespace bound_type
{
constexpr uint32_t Int8 = FourCC("BYTE");
constexpr uint32_t UInt8 = FourCC("UBYT");
constexpr uint32_t Int16 = FourCC("SHRT");
constexpr uint32_t Int32 = FourCC("LONG");
constexpr uint32_t Float = FourCC("FLOT");
constexpr uint32_t String = FourCC("PSTR"); // a PString member, stored as 'CSTR' text
constexpr uint32_t Rect = FourCC("RECT");
constexpr uint32_t Point = FourCC("BPNT");
constexpr uint32_t Object = FourCC("OBJC"); // an Object member, stored as the bytes its Flatten wrote
constexpr uint32_t Buffer = FourCC("PBUF"); // the entry type of arrays and objects: raw bytes
} // namespace bound_type

// One binding: where the variable lives, how it is stored and what it gets when the message has no value.
struct bound_member
{
    static constexpr size_t kMaxName = 31;
    static constexpr size_t kDefaultSize = 128;

    uint32_t type = 0;
    void* member = nullptr;
    uint32_t size = 0;
    char name[kMaxName + 1] = {};
    // One number in the first bytes, four floats of a rectangle, two of a point, or a text and its zero.
    alignas(8) unsigned char defaultValue[kDefaultSize] = {};

    // Bytes of one element of the type; 0 for strings and objects, which are never arrays.
    uint32_t ElementSize() const;
    // Two or more elements: stored as one 'PBUF' entry of the raw bytes, with no default.
    bool IsArray() const;
};

// The root of every class that keeps settings in a message by name. A subclass binds members while it is
// built (in declaration order, typically through Binding members declared right after each variable) and
// calls LoadBindings once they are all bound; SaveBindings writes them back.
//
// Bindings record addresses, so an Object is neither copied nor moved: a copy would read and write the
// original's members. A subclass that wants copies builds a fresh base and binds again.
class Object
{
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    // An object's own byte form, used when it is bound inside another object. The base writes nothing.
    virtual void Flatten(PBuffer* out) const;
    // Reads what Flatten wrote, from in's read position: 0, or -1 for data the object does not accept.
    // The base accepts anything and reads nothing.
    virtual int32_t Unflatten(PBuffer* in);

    // Restores every bound member from the message, in binding order: single values and strings take their
    // defaults when the message has no entry of their name and type; arrays and objects then keep their
    // values.
    void LoadBindings(const PMessage* message);
    // Replaces every entry of each bound member's name with the member's current value, in binding order.
    void SaveBindings(PMessage* message) const;

    // The bindings, as made. Sizes are in bytes; names are cut to 31 characters, a null name is empty.
    static void BindInt8(Object* owner, int8_t* member, uint32_t size, const char* name, int8_t defaultValue);
    static void BindUInt8(Object* owner, uint8_t* member, uint32_t size, const char* name);
    static void BindInt16(Object* owner, int16_t* member, uint32_t size, const char* name,
                          int16_t defaultValue);
    // One int32: the size is ignored.
    static void BindInt32(Object* owner, int32_t* member, uint32_t size, const char* name,
                          int32_t defaultValue);
    // size bytes of int32 values; two or more make an array.
    static void BindInt32Sized(Object* owner, int32_t* member, uint32_t size, const char* name,
                               int32_t defaultValue);
    static void BindFloat(Object* owner, float* member, uint32_t size, const char* name, float defaultValue);
    // The default text is cut to 127 bytes; null is the empty text.
    static void BindString(Object* owner, PString* member, uint32_t size, const char* name,
                           const char* defaultValue);
    // size bytes of rectangles (16 each); two or more make an array. A null default is all zeros.
    static void BindRect(Object* owner, PRect* member, uint32_t size, const char* name,
                         const PRect* defaultValue);
    static void BindPoint(Object* owner, PPoint* member, uint32_t size, const char* name,
                          const PPoint* defaultValue);
    static void BindObject(Object* owner, Object* member, const char* name);

    int CountBindings() const { return int(fBindings.size()); }
    // Null outside 0 … CountBindings() - 1.
    const bound_member* BindingAt(int index) const;

private:
    static bound_member& Append(Object* owner, uint32_t type, void* member, uint32_t size, const char* name);

    std::vector<bound_member> fBindings;
};

// A binder: declared right after the member it binds, it makes the binding while the owner is built and holds
// nothing itself (declare it [[no_unique_address]] to take no room):
//
//     int32_t fCount = 0;
//     [[no_unique_address]] Binding fCountBinding{this, &fCount, "count", 4};
//
// Arrays bind as arrays of int32 or of rectangles: Binding{this, &fWidths, "widths"} with int32_t fWidths[8].
class Binding
{
public:
    Binding(Object* owner, int8_t* member, const char* name, int8_t defaultValue = 0)
    {
        Object::BindInt8(owner, member, 1, name, defaultValue);
    }
    Binding(Object* owner, uint8_t* member, const char* name) { Object::BindUInt8(owner, member, 1, name); }
    Binding(Object* owner, int16_t* member, const char* name, int16_t defaultValue = 0)
    {
        Object::BindInt16(owner, member, 2, name, defaultValue);
    }
    Binding(Object* owner, int32_t* member, const char* name, int32_t defaultValue = 0)
    {
        Object::BindInt32(owner, member, 4, name, defaultValue);
    }
    template <size_t N> Binding(Object* owner, int32_t (*member)[N], const char* name)
    {
        Object::BindInt32Sized(owner, *member, uint32_t(sizeof *member), name, 0);
    }
    Binding(Object* owner, float* member, const char* name, float defaultValue = 0.0f)
    {
        Object::BindFloat(owner, member, 4, name, defaultValue);
    }
    Binding(Object* owner, PString* member, const char* name, const char* defaultValue = "")
    {
        Object::BindString(owner, member, 16, name, defaultValue);
    }
    Binding(Object* owner, PRect* member, const char* name, const PRect& defaultValue = PRect(0, 0, 0, 0))
    {
        Object::BindRect(owner, member, 16, name, &defaultValue);
    }
    template <size_t N> Binding(Object* owner, PRect (*member)[N], const char* name)
    {
        Object::BindRect(owner, *member, uint32_t(16 * N), name, nullptr);
    }
    Binding(Object* owner, PPoint* member, const char* name, const PPoint& defaultValue = PPoint())
    {
        Object::BindPoint(owner, member, 8, name, &defaultValue);
    }
    Binding(Object* owner, Object* member, const char* name) { Object::BindObject(owner, member, name); }
};
