#include "framework/SettingsStore.h"

#include "framework/RealTimeScope.h"

#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_set>

SettingsStore::SettingsStore() : fPublished(new PMessage()) {}

SettingsStore::~SettingsStore()
{
    delete fPublished.load(std::memory_order_acquire);
}

template <typename F> auto SettingsStore::Read(F&& read) const
{
    if (RealTimeScope::IsRealTimeThread())
    {
        // Counted before the copy is taken: a writer that then sees no reader knows that every later one
        // takes the newer copy, so the ones it retired can go.
        fPublishedReaders.fetch_add(1, std::memory_order_seq_cst);
        struct Release
        {
            std::atomic<int32_t>& readers;
            ~Release() { readers.fetch_sub(1, std::memory_order_release); }
        } release{fPublishedReaders};
        return read(*fPublished.load(std::memory_order_seq_cst));
    }
    std::shared_lock lock(fLock);
    return read(fMessage);
}

template <typename F> auto SettingsStore::Change(F&& change)
{
    std::unique_lock lock(fLock);
    if constexpr (std::is_void_v<decltype(change(fMessage))>)
    {
        change(fMessage);
        PublishLocked();
    }
    else
    {
        auto result = change(fMessage);
        PublishLocked();
        return result;
    }
}

void SettingsStore::PublishLocked()
{
    const PMessage* old = fPublished.exchange(new PMessage(fMessage), std::memory_order_seq_cst);
    fRetired.emplace_back(old);
    if (fPublishedReaders.load(std::memory_order_seq_cst) == 0) fRetired.clear();
}

PMessage SettingsStore::Snapshot() const
{
    return Read([](const PMessage& m) { return m; });
}

void SettingsStore::Replace(PMessage message)
{
    Change([&](PMessage& m) { m = std::move(message); });
}

void SettingsStore::Edit(const std::function<void(PMessage& settings)>& edit)
{
    const PMessage before = Snapshot();
    PMessage after = before;
    edit(after);

    std::vector<std::string> changed;
    std::unordered_set<std::string> seen;
    for (const PMessage* message : {static_cast<const PMessage*>(&after), &before})
        for (int i = 0; i < message->CountEntries(); ++i)
        {
            const char* name = message->EntryAt(i)->name;
            if (seen.insert(name).second && !before.SameEntries(name, after)) changed.emplace_back(name);
        }
    if (changed.empty()) return;
    Change(
        [&](PMessage& m)
        {
            for (const std::string& name : changed)
                m.CopyEntries(name.c_str(), after);
        });
}

void SettingsStore::Inspect(const std::function<void(const PMessage& settings)>& read) const
{
    Read(read);
}

void SettingsStore::Update(const std::function<void(PMessage& settings)>& change)
{
    Change(change);
}

std::vector<uint8_t> SettingsStore::Flattened(PointerEntries pointers) const
{
    return Read([&](const PMessage& m) { return m.Flattened(pointers); });
}

int SettingsStore::CountEntries() const
{
    return Read([](const PMessage& m) { return m.CountEntries(); });
}

void SettingsStore::MakeEmpty()
{
    Change([](PMessage& m) { m.MakeEmpty(); });
}

int SettingsStore::IndexOf(const char* name, uint32_t type, int index) const
{
    return Read([&](const PMessage& m) { return m.IndexOf(name, type, index); });
}

int SettingsStore::FindString(const char* name, PString* text, int index) const
{
    return Read(
        [&](const PMessage& m)
        {
            const char* stored = nullptr;
            if (m.FindString(name, &stored, index) != 0) return -1;
            if (text != nullptr) text->SetTo(stored);
            return 0;
        });
}

int SettingsStore::FindData(const char* name, std::vector<uint8_t>* bytes) const
{
    return Read(
        [&](const PMessage& m)
        {
            const void* data = nullptr;
            uint32_t size = 0;
            if (m.FindData(name, &data, &size) != 0) return -1;
            const auto* first = static_cast<const uint8_t*>(data);
            if (bytes != nullptr) bytes->assign(first, first + size);
            return 0;
        });
}

int SettingsStore::FindInt8(const char* name, int8_t* value) const
{
    return Read([&](const PMessage& m) { return m.FindInt8(name, value); });
}

int SettingsStore::FindInt32(const char* name, int32_t* value, int index) const
{
    return Read([&](const PMessage& m) { return m.FindInt32(name, value, index); });
}

int SettingsStore::FindFloat(const char* name, float* value) const
{
    return Read([&](const PMessage& m) { return m.FindFloat(name, value); });
}

int SettingsStore::FindRect(const char* name, PRect* rect) const
{
    return Read([&](const PMessage& m) { return m.FindRect(name, rect); });
}

int SettingsStore::FindMessage(const char* name, PMessage* message) const
{
    return Read([&](const PMessage& m) { return m.FindMessage(name, message); });
}

PString SettingsStore::GetString(const char* name, int index) const
{
    return Read(
        [&](const PMessage& m)
        {
            PString text;
            text.SetTo(m.GetString(name, index));
            return text;
        });
}

int8_t SettingsStore::GetInt8(const char* name) const
{
    return Read([&](const PMessage& m) { return m.GetInt8(name); });
}

int16_t SettingsStore::GetInt16(const char* name) const
{
    return Read([&](const PMessage& m) { return m.GetInt16(name); });
}

int32_t SettingsStore::GetInt32(const char* name) const
{
    return Read([&](const PMessage& m) { return m.GetInt32(name); });
}

float SettingsStore::GetFloat(const char* name) const
{
    return Read([&](const PMessage& m) { return m.GetFloat(name); });
}

PString SettingsStore::GetString(const char* name, const char* defaultText)
{
    PString text;
    if (FindString(name, &text) == 0) return text;
    return Change(
        [&](PMessage& m)
        {
            PString stored;
            stored.SetTo(m.GetString(name, defaultText));
            return stored;
        });
}

int32_t SettingsStore::GetInt32(const char* name, int32_t defaultValue)
{
    int32_t value = 0;
    if (FindInt32(name, &value) == 0) return value;
    return Change([&](PMessage& m) { return m.GetInt32(name, defaultValue); });
}

float SettingsStore::GetFloat(const char* name, float defaultValue)
{
    float value = 0;
    if (FindFloat(name, &value) == 0) return value;
    return Change([&](PMessage& m) { return m.GetFloat(name, defaultValue); });
}

int SettingsStore::AddData(const char* name, uint32_t type, uint32_t size, const void* data)
{
    return Change([&](PMessage& m) { return m.AddData(name, type, size, data); });
}

int SettingsStore::ReplaceData(const char* name, uint32_t type, uint32_t size, const void* data)
{
    return Change([&](PMessage& m) { return m.ReplaceData(name, type, size, data); });
}

int SettingsStore::RemoveName(const char* name)
{
    return Change([&](PMessage& m) { return m.RemoveName(name); });
}

int SettingsStore::AddString(const char* name, const char* text)
{
    return Change([&](PMessage& m) { return m.AddString(name, text); });
}

int SettingsStore::AddInt8(const char* name, int8_t value)
{
    return Change([&](PMessage& m) { return m.AddInt8(name, value); });
}

int SettingsStore::AddInt16(const char* name, int16_t value)
{
    return Change([&](PMessage& m) { return m.AddInt16(name, value); });
}

int SettingsStore::AddInt32(const char* name, int32_t value)
{
    return Change([&](PMessage& m) { return m.AddInt32(name, value); });
}

int SettingsStore::AddFloat(const char* name, float value)
{
    return Change([&](PMessage& m) { return m.AddFloat(name, value); });
}

int SettingsStore::AddRect(const char* name, const PRect& rect)
{
    return Change([&](PMessage& m) { return m.AddRect(name, rect); });
}

int SettingsStore::AddMessage(const char* name, const PMessage& message)
{
    return Change([&](PMessage& m) { return m.AddMessage(name, message); });
}

int SettingsStore::SetString(const char* name, const char* text)
{
    return Change([&](PMessage& m) { return m.SetString(name, text); });
}

int SettingsStore::SetInt8(const char* name, int8_t value)
{
    return Change([&](PMessage& m) { return m.SetInt8(name, value); });
}

int SettingsStore::SetInt32(const char* name, int32_t value)
{
    return Change([&](PMessage& m) { return m.SetInt32(name, value); });
}
