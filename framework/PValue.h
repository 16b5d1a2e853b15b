#pragma once

#include "framework/FourCC.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Context;
class PMessage;
class PString;
class PValue;

// Type codes of a PValue. The highest bit set means the value lives elsewhere and the value holds its
// address; only the owned block (Block) is then the value's own.
namespace value_type
{
constexpr uint32_t kByReference = 0x80000000u;

constexpr uint32_t Any = FourCC("ANYT"); // no value
constexpr uint32_t Int32 = FourCC("LONG");
constexpr uint32_t Float = FourCC("FLOT");
constexpr uint32_t Pointer = FourCC("PNTR");
constexpr uint32_t String = FourCC("PSTR");                 // an owned PString
constexpr uint32_t StringRef = String | kByReference;       // 0xD0535452: a PString owned elsewhere
constexpr uint32_t TextRef = FourCC("CHAR") | kByReference; // 0xC3484152: a zero-terminated text elsewhere
constexpr uint32_t PointerRef = Pointer | kByReference;     // 0xD04E5452: a pointer variable elsewhere
constexpr uint32_t Block = FourCC("STRU") | kByReference;   // 0xD3545255: an owned heap block
} // namespace value_type

static_assert(value_type::StringRef == 0xD0535452u && value_type::TextRef == 0xC3484152u &&
              value_type::PointerRef == 0xD04E5452u && value_type::Block == 0xD3545255u);

// One listener of a value. The first of target, function and callable that is set is the one told.
struct value_listener
{
    std::function<void(PValue*)> callable;
    void (*function)(PValue* value, void* userData) = nullptr;
    void* userData = nullptr;
    Context* target = nullptr; // not owned
    uint32_t code = 0;         // the code of the message sent to the target
};

// How a value's change message reaches a listening context: posted to the context's own looper when it has
// one, else handed to its MessageReceived on this thread. The framework below the contexts knows Context only
// by name, so the context code installs this when it makes its first context. Returns the replaced one.
using ValueTargetDelivery = void (*)(Context* target, PMessage* message);
ValueTargetDelivery SetValueTargetDelivery(ValueTargetDelivery delivery);

// A small typed value for the value controls and lists of the user interface: a number, a text, a pointer or
// a block of bytes, held in place or by reference to a variable owned elsewhere, with listeners that are told
// when it changes. A value and its listeners belong to one thread (the UI's).
class PValue
{
public:
    // The change message carries the value's address under this name.
    static constexpr const char* kDataItemName = "dataitem";

    PValue() noexcept; // 'ANYT': no value
    explicit PValue(int32_t value) noexcept;
    // Copies the value: an owned string or block is duplicated, anything else (an address too) copied as is.
    // The copy has no listeners.
    PValue(const PValue& other);
    PValue(PValue&& other) noexcept; // the source is left empty; listeners stay with the source
    // Takes the other's value; this value's listeners stay (they listen to this holder) and are not told.
    PValue& operator=(const PValue& other);
    PValue& operator=(PValue&& other) noexcept;
    // Frees an owned string or block; a variable referred to is never touched.
    ~PValue();

    static PValue Float(float value);
    static PValue Pointer(void* pointer);
    static PValue String(const char* text); // an owned copy; null holds no string (reads as empty)
    static PValue String(const PString& text);
    // An owned copy of size bytes (null data: zeros).
    static PValue Block(const void* data, int32_t size);
    // Values that refer to a variable owned elsewhere, which must outlive the value.
    static PValue Refer(int32_t* variable);
    static PValue Refer(float* variable);
    static PValue Refer(PString* variable);
    static PValue Refer(void** variable);
    static PValue ReferToText(const char* text);
    // A number of any numeric message type ('BYTE' … 'DBLE') held elsewhere; other types give an empty value.
    static PValue ReferToNumber(uint32_t type, void* variable);

    uint32_t Type() const { return fType; }
    bool IsEmpty() const { return fType == value_type::Any; }
    bool IsReference() const { return (fType & value_type::kByReference) != 0; }
    // Bytes of an owned block; 0 for every other type.
    int32_t Size() const { return fSize; }
    const void* BlockData() const;

    // A number of any numeric type, in place or through the address, converted (floating values truncated
    // toward zero and saturated); 0 for other types.
    int32_t GetInt32() const;
    float GetFloat() const;
    // What the value controls do: convert to the held type, and when that differs from the current value,
    // store it (in place or through the address) and call NotifyChanged. True when it changed.
    bool ChangeInt32(int32_t value);
    bool ChangeFloat(float value);
    // The same for an owned or referred-to string.
    bool ChangeString(const char* text);

    // 'PSTR' and 0xD0535452: a copy of the string; 0xC3484152: a copy of the text; otherwise empty.
    PString GetString() const;
    // 0xD04E5452: the pointer stored in the variable; otherwise the value field as a pointer (the address
    // for reference types).
    void* GetPointer() const;

    // Listeners are told in the order they were added. The returned handle identifies the listener for
    // RemoveListener; it stays valid until the listener is removed or the value destroyed.
    const value_listener* AddListener(std::function<void(PValue*)> callable);
    const value_listener* AddListener(void (*function)(PValue*, void*), void* userData);
    const value_listener* AddListener(Context* target, uint32_t code);
    bool RemoveListener(const value_listener* listener);
    // Every listener of that context, or of that function and data; the number removed.
    int RemoveListeners(Context* target);
    int RemoveListeners(void (*function)(PValue*, void*), void* userData);
    int CountListeners() const { return int(fListeners.size()); }
    // Removes the listeners of target from every value: a context calls it as it goes. It must go on the
    // thread of the values that listen to it.
    static void RemoveListenersOf(const Context* target);

    // Tells every listener once, in order. Listeners added meanwhile are told in the same walk; removed ones
    // that have not had their turn are not; a listener may destroy the value, which ends the walk.
    void NotifyChanged();

private:
    struct Listener
    {
        uint64_t id;
        std::shared_ptr<value_listener> record; // shared: a walk keeps a running listener alive
    };
    struct Walk
    {
        bool destroyed = false;
        Walk* outer = nullptr;
    };

    void Release() noexcept;
    void CopyValueFrom(const PValue& other);
    void TakeValueFrom(PValue& other) noexcept;
    const value_listener* Append(value_listener record);
    void Tell(const value_listener& listener);

    template <typename T> T Field() const;
    template <typename T> void SetField(T value);
    template <typename V> bool ChangeNumber(V value);
    // Where a number lives: the value field or the variable; null for other types and null addresses.
    void* NumberAddress() const;
    PString* StringObject() const;

    uint32_t fType = value_type::Any;
    int32_t fSize = 0;
    alignas(8) unsigned char fValue[8] = {};
    std::vector<Listener> fListeners;
    uint64_t fNextListenerId = 0;
    int fTargetListeners = 0; // listeners with a target context, entered in the table of PValue.cpp
    Walk* fWalk = nullptr;    // the innermost NotifyChanged running on this value
};
