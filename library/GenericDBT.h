#pragma once

#include "framework/PBuffer.h"
#include "framework/PString.h"
#include "library/Database2.h"
#include "library/TagList.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// A database whose records are binary chunks of one payload type, one preset per record. The payload type
// supplies:
//   - PString name, group, tags: its name, its group path and its record's items as text;
//   - int32_t Unflatten(PBuffer*): 0, or record_result::kSkip for a chunk it cannot read;
//   - void Flatten(PBuffer*) const;
//   - kExtension (without the dot) and kPresetGroup, the group RemovePreset looks in.
//
// Creating one loads the folder and makes it the program's database of that type (Current()).
template <typename T> class GenericDBT : public Database2
{
public:
    static constexpr uint16_t kConstructionFlags = kDatabaseBinaryRecords;
    static constexpr int32_t kLoadFlags = load_flag::kBinary;

    explicit GenericDBT(const char* folder = nullptr) : Database2(kConstructionFlags)
    {
        SetRoot(folder != nullptr ? folder : "", false);
        SetExtension(T::kExtension);
        const std::string mask = std::string("*.") + T::kExtension;
        if (folder != nullptr && *folder != 0) LoadFolder(folder, mask.c_str(), kLoadFlags);
        Slot().store(this, std::memory_order_release);
    }

    ~GenericDBT() override
    {
        GenericDBT* self = this;
        Slot().compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
        Save();
        RemoveAllRecords();
    }

    // The program's database of this preset type; null when there is none.
    static GenericDBT* Current() { return Slot().load(std::memory_order_acquire); }

    int32_t ReadBinaryRecord(DatabaseRecord* record, PBuffer* data) override
    {
        if (record == nullptr || data == nullptr) return record_result::kSkip;
        auto preset = std::make_unique<T>();
        if (preset->Unflatten(data) != 0) return record_result::kSkip;
        record->name = preset->name;
        auto tags = std::make_unique<TagList>();
        if (!tags->Parse(preset->tags.View())) tags = std::make_unique<TagList>();
        // The binary loader files the record under this group.
        tags->Add("group2", preset->group.String());
        record->tags = std::move(tags);
        record->payload = preset.release();
        return record_result::kAccept;
    }

    void WriteBinaryRecord(DatabaseRecord* record, PBuffer* out) override
    {
        auto* preset = PresetOf(record);
        if (preset == nullptr || out == nullptr) return;
        preset->tags = record->tags ? record->tags->ToText() : PString();
        preset->Flatten(out);
    }

    void FreeRecordPayload(DatabaseRecord* record) override
    {
        if (record == nullptr) return;
        delete static_cast<T*>(record->payload);
        record->payload = nullptr;
    }

    // Stores preset (owned by the database from here on) under group and name (empty for null) as a record
    // with a file of its own, replacing a record of that name in that group, and saves. Save's result.
    int32_t AddPreset(T* preset, const char* group, const char* name)
    {
        if (preset == nullptr) return 0;
        preset->name.SetTo(name != nullptr ? name : "");
        preset->group.SetTo(group != nullptr ? group : "");
        auto* record = new DatabaseRecord;
        record->position = -1;
        record->group = FindOrAddGroup(group);
        record->SetFlag(record_flag::kChanged);
        record->payload = preset;
        record->name = preset->name;
        record->tags = std::make_unique<TagList>();
        const int32_t result = AddRecord(record, preset->group.String(), false, true);
        Save();
        return result;
    }

    // Removes the record of this name in the preset type's group, with its file; nothing when there is none.
    void RemovePreset(const char* name)
    {
        if (name == nullptr) return;
        PAutoLock lock(GetLock());
        if (DatabaseRecord* record = FindRecord(name, T::kPresetGroup)) RemoveRecordAndFile(record);
    }

    // The record's preset; null without one or for a record of another database.
    static T* PresetOf(const DatabaseRecord* record)
    {
        if (record == nullptr || dynamic_cast<GenericDBT*>(record->owner) == nullptr) return nullptr;
        if (record->HasFlag(record_flag::kFlat) || record->HasFlag(record_flag::kPacked)) return nullptr;
        return static_cast<T*>(record->payload);
    }

private:
    static std::atomic<GenericDBT*>& Slot()
    {
        static std::atomic<GenericDBT*> slot{nullptr};
        return slot;
    }
};
