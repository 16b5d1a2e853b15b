#include "framework/PValue.h"

#include "framework/PMessage.h"
#include "framework/PString.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace
{

std::atomic<ValueTargetDelivery> gTargetDelivery{nullptr};

// The values that hold listeners of each context, one entry per such listener, so that a context that goes
// takes its listeners along. The lock guards the table, and the listener lists of its values while a context
// that goes clears them.
struct ValueTargets
{
    std::mutex lock;
    std::unordered_multimap<const Context*, PValue*> values;

    void Forget(const Context* target, const PValue* value)
    {
        const auto [from, to] = values.equal_range(target);
        const auto it = std::find_if(from, to, [&](const auto& entry) { return entry.second == value; });
        if (it != to) values.erase(it);
    }
};

ValueTargets& Targets()
{
    static auto* targets = new ValueTargets; // never destroyed: values may outlive static destruction
    return *targets;
}

// Calls visit with a value of the C++ type of a numeric message type; false for other types.
template <typename Visitor> bool WithNumberType(uint32_t type, Visitor&& visit)
{
    switch (type)
    {
    case message_type::Int8:
        visit(int8_t{});
        return true;
    case message_type::UInt8:
        visit(uint8_t{});
        return true;
    case message_type::Bool:
        visit(bool{});
        return true;
    case message_type::Int16:
        visit(int16_t{});
        return true;
    case message_type::UInt16:
        visit(uint16_t{});
        return true;
    case message_type::Int32:
        visit(int32_t{});
        return true;
    case message_type::UInt32:
        visit(uint32_t{});
        return true;
    case message_type::Int64:
        visit(int64_t{});
        return true;
    case message_type::UInt64:
        visit(uint64_t{});
        return true;
    case message_type::Float:
        visit(float{});
        return true;
    case message_type::Double:
        visit(double{});
        return true;
    default:
        return false;
    }
}

// Number conversions that are defined for every input: floating values are truncated toward zero and
// saturated (NaN gives 0), wider integers wrap as the usual conversions do.
template <typename To, typename From> To ConvertNumber(From value)
{
    if constexpr (std::is_same_v<To, bool>)
        return value != From{};
    else if constexpr (std::is_floating_point_v<To>)
        return static_cast<To>(value);
    else if constexpr (std::is_floating_point_v<From>)
    {
        if (std::isnan(value)) return 0;
        const long double truncated = std::trunc(static_cast<long double>(value));
        if (truncated <= static_cast<long double>(std::numeric_limits<To>::min()))
            return std::numeric_limits<To>::min();
        if (truncated >= static_cast<long double>(std::numeric_limits<To>::max()))
            return std::numeric_limits<To>::max();
        return static_cast<To>(truncated);
    }
    else
        return static_cast<To>(value);
}

// Reads a number of type T from memory that may hold any byte pattern (a bool is read as a byte).
template <typename T> T LoadNumber(const void* address)
{
    if constexpr (std::is_same_v<T, bool>)
    {
        uint8_t byte;
        std::memcpy(&byte, address, 1);
        return byte != 0;
    }
    else
    {
        T value;
        std::memcpy(&value, address, sizeof value);
        return value;
    }
}

} // namespace

ValueTargetDelivery SetValueTargetDelivery(ValueTargetDelivery delivery)
{
    return gTargetDelivery.exchange(delivery, std::memory_order_acq_rel);
}

// --- value field ---

template <typename T> T PValue::Field() const
{
    static_assert(sizeof(T) <= sizeof fValue && std::is_trivially_copyable_v<T>);
    T value;
    std::memcpy(&value, fValue, sizeof value);
    return value;
}

template <typename T> void PValue::SetField(T value)
{
    static_assert(sizeof(T) <= sizeof fValue && std::is_trivially_copyable_v<T>);
    std::memset(fValue, 0, sizeof fValue);
    std::memcpy(fValue, &value, sizeof value);
}

void* PValue::NumberAddress() const
{
    const uint32_t base = fType & ~value_type::kByReference;
    if (!WithNumberType(base, [](auto) {})) return nullptr;
    return IsReference() ? Field<void*>() : const_cast<unsigned char*>(fValue);
}

PString* PValue::StringObject() const
{
    return fType == value_type::String || fType == value_type::StringRef ? Field<PString*>() : nullptr;
}

// --- construction ---

PValue::PValue() noexcept = default;

PValue::PValue(int32_t value) noexcept : fType(value_type::Int32)
{
    SetField(value);
}

PValue::PValue(const PValue& other)
{
    CopyValueFrom(other);
}

PValue::PValue(PValue&& other) noexcept
{
    TakeValueFrom(other);
}

PValue& PValue::operator=(const PValue& other)
{
    if (this != &other)
    {
        PValue copy(other); // first: other may be reachable only through what Release frees
        Release();
        TakeValueFrom(copy);
    }
    return *this;
}

PValue& PValue::operator=(PValue&& other) noexcept
{
    if (this != &other)
    {
        Release();
        TakeValueFrom(other);
    }
    return *this;
}

PValue::~PValue()
{
    for (Walk* walk = fWalk; walk; walk = walk->outer)
        walk->destroyed = true;
    if (fTargetListeners > 0)
    {
        ValueTargets& targets = Targets();
        std::lock_guard lock(targets.lock);
        for (const Listener& listener : fListeners)
            if (listener.record->target != nullptr) targets.Forget(listener.record->target, this);
    }
    Release();
}

void PValue::Release() noexcept
{
    if (fType == value_type::String)
        delete Field<PString*>();
    else if (fType == value_type::Block)
        delete[] Field<unsigned char*>();
    fType = value_type::Any;
    fSize = 0;
    std::memset(fValue, 0, sizeof fValue);
}

void PValue::CopyValueFrom(const PValue& other)
{
    fType = other.fType;
    fSize = 0;
    if (other.fType == value_type::String)
    {
        const PString* source = other.Field<PString*>();
        SetField(source ? new PString(*source) : static_cast<PString*>(nullptr));
    }
    else if (other.fType == value_type::Block)
    {
        const auto* source = other.Field<unsigned char*>();
        unsigned char* block = nullptr;
        if (source && other.fSize > 0)
        {
            block = new unsigned char[size_t(other.fSize)];
            std::memcpy(block, source, size_t(other.fSize));
            fSize = other.fSize;
        }
        SetField(block);
    }
    else
    {
        std::memcpy(fValue, other.fValue, sizeof fValue);
    }
}

void PValue::TakeValueFrom(PValue& other) noexcept
{
    fType = std::exchange(other.fType, value_type::Any);
    fSize = std::exchange(other.fSize, 0);
    std::memcpy(fValue, other.fValue, sizeof fValue);
    std::memset(other.fValue, 0, sizeof other.fValue);
}

PValue PValue::Float(float value)
{
    PValue result;
    result.fType = value_type::Float;
    result.SetField(value);
    return result;
}

PValue PValue::Pointer(void* pointer)
{
    PValue result;
    result.fType = value_type::Pointer;
    result.SetField(pointer);
    return result;
}

PValue PValue::String(const char* text)
{
    PValue result;
    result.fType = value_type::String;
    if (text)
    {
        auto* string = new PString();
        string->SetTo(text); // a copy: PString (const char*) would only borrow the text
        result.SetField(string);
    }
    return result;
}

PValue PValue::String(const PString& text)
{
    PValue result;
    result.fType = value_type::String;
    result.SetField(new PString(text));
    return result;
}

PValue PValue::Block(const void* data, int32_t size)
{
    PValue result;
    result.fType = value_type::Block;
    unsigned char* block = nullptr;
    if (size > 0)
    {
        block = new unsigned char[size_t(size)]();
        if (data) std::memcpy(block, data, size_t(size));
        result.fSize = size;
    }
    result.SetField(block);
    return result;
}

PValue PValue::Refer(int32_t* variable)
{
    return ReferToNumber(value_type::Int32, variable);
}

PValue PValue::Refer(float* variable)
{
    return ReferToNumber(value_type::Float, variable);
}

PValue PValue::Refer(PString* variable)
{
    PValue result;
    result.fType = value_type::StringRef;
    result.SetField(variable);
    return result;
}

PValue PValue::Refer(void** variable)
{
    PValue result;
    result.fType = value_type::PointerRef;
    result.SetField(variable);
    return result;
}

PValue PValue::ReferToText(const char* text)
{
    PValue result;
    result.fType = value_type::TextRef;
    result.SetField(text);
    return result;
}

PValue PValue::ReferToNumber(uint32_t type, void* variable)
{
    PValue result;
    if (WithNumberType(type, [](auto) {}))
    {
        result.fType = type | value_type::kByReference;
        result.SetField(variable);
    }
    return result;
}

// --- reading and changing ---

const void* PValue::BlockData() const
{
    return fType == value_type::Block ? Field<const void*>() : nullptr;
}

int32_t PValue::GetInt32() const
{
    int32_t result = 0;
    if (const void* address = NumberAddress())
        WithNumberType(fType & ~value_type::kByReference, [&](auto tag)
                       { result = ConvertNumber<int32_t>(LoadNumber<decltype(tag)>(address)); });
    return result;
}

float PValue::GetFloat() const
{
    float result = 0.0f;
    if (const void* address = NumberAddress())
        WithNumberType(fType & ~value_type::kByReference,
                       [&](auto tag) { result = ConvertNumber<float>(LoadNumber<decltype(tag)>(address)); });
    return result;
}

template <typename V> bool PValue::ChangeNumber(V value)
{
    bool changed = false;
    if (void* address = NumberAddress())
        WithNumberType(fType & ~value_type::kByReference,
                       [&](auto tag)
                       {
                           using T = decltype(tag);
                           const T next = ConvertNumber<T>(value);
                           if (!(LoadNumber<T>(address) == next))
                           {
                               std::memcpy(address, &next, sizeof next);
                               changed = true;
                           }
                       });
    if (changed) NotifyChanged();
    return changed;
}

bool PValue::ChangeInt32(int32_t value)
{
    return ChangeNumber(value);
}

bool PValue::ChangeFloat(float value)
{
    return ChangeNumber(value);
}

bool PValue::ChangeString(const char* text)
{
    if (!text) text = "";
    PString* string = StringObject();
    if (!string)
    {
        if (fType != value_type::String) return false; // not a string, or a reference to no string
        string = new PString();
        SetField(string);
    }
    else if (string->View() == std::string_view(text))
    {
        return false;
    }
    string->SetTo(text);
    NotifyChanged();
    return true;
}

PString PValue::GetString() const
{
    PString result;
    if (const PString* string = StringObject())
        result = *string;
    else if (fType == value_type::TextRef)
        result.SetTo(Field<const char*>());
    return result;
}

void* PValue::GetPointer() const
{
    if (fType == value_type::PointerRef)
    {
        void* const* variable = Field<void* const*>();
        return variable ? *variable : nullptr;
    }
    return Field<void*>();
}

// --- listeners ---

const value_listener* PValue::Append(value_listener record)
{
    auto shared = std::make_shared<value_listener>(std::move(record));
    fListeners.push_back({fNextListenerId++, shared});
    return shared.get();
}

const value_listener* PValue::AddListener(std::function<void(PValue*)> callable)
{
    value_listener record;
    record.callable = std::move(callable);
    return Append(std::move(record));
}

const value_listener* PValue::AddListener(void (*function)(PValue*, void*), void* userData)
{
    value_listener record;
    record.function = function;
    record.userData = userData;
    return Append(std::move(record));
}

const value_listener* PValue::AddListener(Context* target, uint32_t code)
{
    value_listener record;
    record.target = target;
    record.code = code;
    if (target != nullptr)
    {
        ValueTargets& targets = Targets();
        std::lock_guard lock(targets.lock);
        targets.values.emplace(target, this);
        ++fTargetListeners;
    }
    return Append(std::move(record));
}

bool PValue::RemoveListener(const value_listener* listener)
{
    const auto it = std::find_if(fListeners.begin(), fListeners.end(),
                                 [&](const Listener& l) { return l.record.get() == listener; });
    if (it == fListeners.end()) return false;
    if (const Context* target = it->record->target)
    {
        ValueTargets& targets = Targets();
        std::lock_guard lock(targets.lock);
        targets.Forget(target, this);
        --fTargetListeners;
    }
    fListeners.erase(it);
    return true;
}

int PValue::RemoveListeners(Context* target)
{
    if (!target) return 0;
    const int removed =
        int(std::erase_if(fListeners, [&](const Listener& l) { return l.record->target == target; }));
    if (removed > 0)
    {
        ValueTargets& targets = Targets();
        std::lock_guard lock(targets.lock);
        for (int i = 0; i < removed; ++i)
            targets.Forget(target, this);
        fTargetListeners -= removed;
    }
    return removed;
}

void PValue::RemoveListenersOf(const Context* target)
{
    if (target == nullptr) return;
    // Taken out under the lock and destroyed after it: a walk that runs one of them keeps its own share.
    std::vector<std::shared_ptr<value_listener>> removed;
    {
        ValueTargets& targets = Targets();
        std::lock_guard lock(targets.lock);
        const auto [from, to] = targets.values.equal_range(target);
        for (auto it = from; it != to; ++it)
        {
            PValue& value = *it->second;
            std::erase_if(value.fListeners,
                          [&](Listener& l)
                          {
                              if (l.record->target != target) return false;
                              removed.push_back(std::move(l.record));
                              --value.fTargetListeners;
                              return true;
                          });
        }
        targets.values.erase(target);
    }
}

int PValue::RemoveListeners(void (*function)(PValue*, void*), void* userData)
{
    if (!function) return 0;
    return int(std::erase_if(
        fListeners, [&](const Listener& l)
        { return !l.record->target && l.record->function == function && l.record->userData == userData; }));
}

void PValue::Tell(const value_listener& listener)
{
    if (listener.target)
    {
        PMessage message(listener.code);
        message.AddPointer(kDataItemName, this);
        if (const ValueTargetDelivery deliver = gTargetDelivery.load(std::memory_order_acquire))
            deliver(listener.target, &message);
    }
    else if (listener.function)
    {
        listener.function(this, listener.userData);
    }
    else if (listener.callable)
    {
        listener.callable(this);
    }
}

void PValue::NotifyChanged()
{
    // Walk by listener id, not by position: ids only grow along the list, so removing a listener during the
    // walk never makes the walk skip the one after it, and one added meanwhile still gets its turn.
    Walk walk;
    walk.outer = fWalk;
    fWalk = &walk;
    uint64_t next = 0;
    for (;;)
    {
        const auto it = std::lower_bound(fListeners.begin(), fListeners.end(), next,
                                         [](const Listener& l, uint64_t id) { return l.id < id; });
        if (it == fListeners.end()) break;
        next = it->id + 1;
        const std::shared_ptr<value_listener> record = it->record;
        Tell(*record);
        if (walk.destroyed) return; // the value is gone: touch nothing of it
    }
    fWalk = walk.outer;
}
