#include "framework/PMessage.h"

#include "framework/PString.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace
{
// Texts and raw bytes: FindString, GetString and FindData hand out pointers to them.
bool NeedsOwnBlock(uint32_t type)
{
    return type == message_type::String || type == message_type::Raw;
}

void StoreName(char (&field)[32], const char* name)
{
    std::memset(field, 0, sizeof field);
    if (name) std::memcpy(field, name, strnlen(name, sizeof field - 1));
}

bool NameMatches(const message_entry& entry, const char* name)
{
    return name ? std::strcmp(entry.name, name) == 0 : entry.name[0] == '\0';
}

bool TypeMatches(const message_entry& entry, uint32_t type)
{
    return type == message_type::Any || entry.type == type;
}
} // namespace

// --- message_entry ---

message_entry::message_entry() = default;
message_entry::message_entry(message_entry&& other) noexcept = default;
message_entry& message_entry::operator=(message_entry&& other) noexcept = default;
message_entry::~message_entry() = default;

message_entry::message_entry(const message_entry& other) : type(other.type), size(other.size)
{
    std::memcpy(name, other.name, sizeof name);
    std::memcpy(fInline, other.fInline, sizeof fInline);
    if (other.fMessage) fMessage = std::make_unique<PMessage>(*other.fMessage);
    if (other.fHeap)
    {
        // One byte more than the data: a zero that keeps a text without its own terminator readable.
        fHeap = std::make_unique<uint8_t[]>(size_t(size) + 1);
        std::memcpy(fHeap.get(), other.fHeap.get(), size_t(size) + 1);
    }
}

message_entry& message_entry::operator=(const message_entry& other)
{
    if (this != &other) *this = message_entry(other);
    return *this;
}

const void* message_entry::Data() const
{
    if (fMessage) return fMessage.get();
    if (fHeap) return fHeap.get();
    return fInline;
}

void message_entry::SetData(uint32_t newType, uint32_t newSize, const void* data)
{
    type = newType;
    size = newSize;
    fMessage.reset();
    fHeap.reset();
    std::memset(fInline, 0, sizeof fInline);
    if (newType == message_type::Message)
    {
        fMessage.reset(static_cast<PMessage*>(const_cast<void*>(data)));
        return;
    }
    if (newSize <= sizeof fInline && !NeedsOwnBlock(newType))
    {
        if (newSize) std::memcpy(fInline, data, newSize);
        return;
    }
    fHeap = std::make_unique<uint8_t[]>(size_t(newSize) + 1);
    if (newSize) std::memcpy(fHeap.get(), data, newSize);
    fHeap[newSize] = 0;
}

// --- PMessage: entries ---

PMessage& PMessage::operator=(const PMessage& other)
{
    // Copy first: other may be a message nested inside this one.
    if (this != &other) *this = PMessage(other);
    return *this;
}

const message_entry* PMessage::EntryAt(int position) const
{
    if (position < 0 || position >= CountEntries()) return nullptr;
    return &fEntries[size_t(position)];
}

int PMessage::AddData(const char* name, uint32_t type, uint32_t size, const void* data)
{
    if (type == message_type::Message ? data == nullptr : (size > 0 && data == nullptr)) return -1;
    // Built aside first: data may point into one of our own entries, which a growing array moves.
    message_entry entry;
    StoreName(entry.name, name);
    entry.SetData(type, size, data);
    fEntries.push_back(std::move(entry));
    return 0;
}

int PMessage::AddData(const char* name, uint32_t type, const void* data, int size)
{
    if (size < 0) return -1;
    return AddData(name, type, uint32_t(size), data);
}

int PMessage::ReplaceData(const char* name, uint32_t type, uint32_t size, const void* data)
{
    if (type == message_type::Message ? data == nullptr : (size > 0 && data == nullptr)) return -1;
    message_entry* entry = FindMutable(name, type);
    if (!entry) return AddData(name, type, size, data);
    if (type == message_type::Message && data == entry->Message()) return 0; // already ours
    // Built aside first: the new data may live inside the old.
    message_entry fresh;
    std::memcpy(fresh.name, entry->name, sizeof fresh.name);
    fresh.SetData(type, size, data);
    *entry = std::move(fresh);
    return 0;
}

int PMessage::RemoveData(const char* name, uint32_t type, int index)
{
    const int position = IndexOf(name, type, index);
    if (position < 0) return -1;
    fEntries.erase(fEntries.begin() + position);
    return 0;
}

int PMessage::RemoveName(const char* name)
{
    const auto removed =
        std::erase_if(fEntries, [&](const message_entry& e) { return NameMatches(e, name); });
    return removed ? 0 : -1;
}

bool PMessage::SameEntries(const char* name, const PMessage& other) const
{
    auto mine = fEntries.begin();
    auto theirs = other.fEntries.begin();
    for (;;)
    {
        mine =
            std::find_if(mine, fEntries.end(), [&](const message_entry& e) { return NameMatches(e, name); });
        theirs = std::find_if(theirs, other.fEntries.end(),
                              [&](const message_entry& e) { return NameMatches(e, name); });
        if (mine == fEntries.end() || theirs == other.fEntries.end())
            return mine == fEntries.end() && theirs == other.fEntries.end();
        if (mine->type != theirs->type) return false;
        if (mine->type == message_type::Message)
        {
            if (mine->Message()->what != theirs->Message()->what ||
                mine->Message()->Flattened(PointerEntries::Keep) !=
                    theirs->Message()->Flattened(PointerEntries::Keep))
                return false;
        }
        else if (mine->size != theirs->size ||
                 (mine->size > 0 && std::memcmp(mine->Data(), theirs->Data(), mine->size) != 0))
            return false;
        ++mine;
        ++theirs;
    }
}

void PMessage::CopyEntries(const char* name, const PMessage& other)
{
    // Copied aside first: other may be this message or nested inside it.
    std::vector<message_entry> copies;
    for (const message_entry& entry : other.fEntries)
        if (NameMatches(entry, name)) copies.push_back(entry);
    auto first = std::find_if(fEntries.begin(), fEntries.end(),
                              [&](const message_entry& e) { return NameMatches(e, name); });
    const size_t at = size_t(first - fEntries.begin());
    std::erase_if(fEntries, [&](const message_entry& e) { return NameMatches(e, name); });
    fEntries.insert(fEntries.begin() + std::ptrdiff_t(at), std::make_move_iterator(copies.begin()),
                    std::make_move_iterator(copies.end()));
}

int PMessage::AddString(const char* name, const char* text)
{
    if (!text) text = "";
    return AddData(name, message_type::String, uint32_t(std::strlen(text) + 1), text);
}

int PMessage::AddString(const char* name, const PString& text)
{
    return AddString(name, text.String());
}

int PMessage::AddBool(const char* name, bool value)
{
    const uint8_t byte = value ? 1 : 0;
    return AddData(name, message_type::Bool, 1, &byte);
}

int PMessage::AddPointer(const char* name, const void* pointer)
{
    static_assert(sizeof pointer == 8, "'PNTR' entries hold 8 bytes");
    return AddData(name, message_type::Pointer, 8, &pointer);
}

int PMessage::AddMessage(const char* name, const PMessage& message)
{
    return AddMessage(name, std::make_unique<PMessage>(message));
}

int PMessage::AddMessage(const char* name, std::unique_ptr<PMessage> message)
{
    if (!message) return -1;
    return AddData(name, message_type::Message, uint32_t(sizeof(PMessage*)), message.release());
}

int PMessage::SetString(const char* name, const char* text)
{
    if (!text) text = "";
    return ReplaceData(name, message_type::String, uint32_t(std::strlen(text) + 1), text);
}

int PMessage::SetMessage(const char* name, const PMessage* message)
{
    if (!message) return -1;
    return ReplaceData(name, message_type::Message, uint32_t(sizeof(PMessage*)), new PMessage(*message));
}

// --- PMessage: searches ---

int PMessage::IndexOf(const char* name, uint32_t type, int index) const
{
    if (index < 0) return -1;
    for (size_t i = 0; i < fEntries.size(); ++i)
    {
        const message_entry& entry = fEntries[i];
        if (TypeMatches(entry, type) && NameMatches(entry, name) && index-- == 0) return int(i);
    }
    return -1;
}

const message_entry* PMessage::FindEntry(const char* name, uint32_t type, int index) const
{
    return EntryAt(IndexOf(name, type, index));
}

message_entry* PMessage::FindMutable(const char* name, uint32_t type, int index)
{
    const int position = IndexOf(name, type, index);
    return position < 0 ? nullptr : &fEntries[size_t(position)];
}

template <typename T> int PMessage::FindValue(const char* name, uint32_t type, T* value, int index) const
{
    const message_entry* entry = FindEntry(name, type, index);
    if (!entry || !value) return -1;
    // The stored size comes from whoever added the entry (or from a file): never copy more than T holds.
    T result{};
    std::memcpy(&result, entry->Data(), std::min<size_t>(entry->size, sizeof(T)));
    *value = result;
    return 0;
}

template <typename T> T PMessage::GetValue(const char* name, uint32_t type) const
{
    T value{};
    FindValue(name, type, &value);
    return value;
}

int PMessage::FindData(const char* name, const void** data, uint32_t* size) const
{
    const message_entry* entry = FindEntry(name, message_type::Raw);
    if (!entry) return -1;
    if (data) *data = entry->Data();
    if (size) *size = entry->size;
    return 0;
}

int PMessage::FindString(const char* name, const char** text, int index) const
{
    const message_entry* entry = FindEntry(name, message_type::String, index);
    if (!entry || !text) return -1;
    *text = static_cast<const char*>(entry->Data());
    return 0;
}

int PMessage::FindInt8(const char* name, int8_t* value) const
{
    return FindValue(name, message_type::Int8, value);
}

int PMessage::FindInt16(const char* name, int16_t* value) const
{
    return FindValue(name, message_type::Int16, value);
}

int PMessage::FindInt32(const char* name, int32_t* value, int index) const
{
    return FindValue(name, message_type::Int32, value, index);
}

int PMessage::FindInt64(const char* name, int64_t* value, int index) const
{
    return FindValue(name, message_type::Int64, value, index);
}

int PMessage::FindFloat(const char* name, float* value) const
{
    return FindValue(name, message_type::Float, value);
}

int PMessage::FindPointer(const char* name, void** pointer, int index) const
{
    return FindValue(name, message_type::Pointer, pointer, index);
}

int PMessage::FindRect(const char* name, PRect* rect) const
{
    return FindValue(name, message_type::Rect, rect);
}

int PMessage::FindPoint(const char* name, PPoint* point) const
{
    return FindValue(name, message_type::Point, point);
}

int PMessage::FindMessage(const char* name, PMessage* message) const
{
    const message_entry* entry = FindEntry(name, message_type::Message);
    if (!entry || !message || !entry->Message()) return -1;
    *message = *entry->Message();
    return 0;
}

const char* PMessage::GetString(const char* name, int index) const
{
    const char* text = nullptr;
    FindString(name, &text, index);
    return text;
}

void* PMessage::GetPointer(const char* name) const
{
    return GetValue<void*>(name, message_type::Pointer);
}

int8_t PMessage::GetInt8(const char* name) const
{
    return GetValue<int8_t>(name, message_type::Int8);
}

int16_t PMessage::GetInt16(const char* name) const
{
    return GetValue<int16_t>(name, message_type::Int16);
}

int32_t PMessage::GetInt32(const char* name) const
{
    return GetValue<int32_t>(name, message_type::Int32);
}

int64_t PMessage::GetInt64(const char* name) const
{
    return GetValue<int64_t>(name, message_type::Int64);
}

bool PMessage::GetBool(const char* name) const
{
    return GetValue<uint8_t>(name, message_type::Bool) != 0;
}

float PMessage::GetFloat(const char* name) const
{
    return GetValue<float>(name, message_type::Float);
}

PPoint PMessage::GetPoint(const char* name) const
{
    return GetValue<PPoint>(name, message_type::Point);
}

const char* PMessage::GetString(const char* name, const char* defaultText)
{
    if (const char* text = GetString(name, 0)) return text;
    // The default may point into an entry that is about to go.
    const std::string copy = defaultText ? defaultText : "";
    RemoveName(name);
    if (!defaultText) return nullptr;
    AddString(name, copy.c_str());
    return defaultText;
}

int32_t PMessage::GetInt32(const char* name, int32_t defaultValue)
{
    int32_t value = 0;
    if (FindInt32(name, &value) == 0) return value;
    RemoveName(name);
    AddInt32(name, defaultValue);
    return defaultValue;
}

float PMessage::GetFloat(const char* name, float defaultValue)
{
    float value = 0.0f;
    if (FindFloat(name, &value) == 0) return value;
    RemoveName(name);
    AddFloat(name, defaultValue);
    return defaultValue;
}

int32_t HashString(const char* text)
{
    if (!text) return 0;
    uint32_t sum = 0;
    const size_t length = std::strlen(text);
    for (size_t at = 0; at < length; at += 4)
    {
        uint8_t word[4] = {};
        std::memcpy(word, text + at, std::min<size_t>(4, length - at));
        sum += uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 | uint32_t(word[3]) << 24;
    }
    return int32_t(sum);
}
