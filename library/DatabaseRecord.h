#pragma once

#include "framework/PString.h"
#include "library/BrowserRecordTexts.h"
#include "library/TagList.h"

#include <cstdint>
#include <memory>

class Database2;

// Bits of DatabaseRecord::flags.
namespace record_flag
{
inline constexpr uint8_t kFlat = 0x01;     // payload is a PBuffer of the stored bytes, parsed on first use
inline constexpr uint8_t kPacked = 0x02;   // payload is a PBuffer of the stored compressed block
inline constexpr uint8_t kHidden = 0x04;   // never listed by the browser
inline constexpr uint8_t kBuiltIn = 0x08;  // never written, never user data
inline constexpr uint8_t kSelected = 0x10; // selected in the browser
inline constexpr uint8_t kChanged = 0x20;  // to be written by Database2::Save
} // namespace record_flag

// One record of a database: its name, the concrete database's payload, its items and where it came from.
// Owned by its database's record table. The payload is the concrete database's: only its FreeRecordPayload
// releases it.
class DatabaseRecord
{
public:
    DatabaseRecord() = default;
    DatabaseRecord(const DatabaseRecord&) = delete;
    DatabaseRecord& operator=(const DatabaseRecord&) = delete;

    bool HasFlag(uint8_t flag) const { return (flags & flag) != 0; }
    // Marking the record changed (kChanged, again or for the first time) gives it a new revision: every
    // editor that changes a record marks it so, to have it saved.
    void SetFlag(uint8_t flag, bool on = true)
    {
        flags = static_cast<uint8_t>(on ? (flags | flag) : (flags & ~flag));
        if (on && (flag & record_flag::kChanged) != 0) revision = NewBrowserTextStamp();
    }

    PString name;
    void* payload = nullptr;
    Database2* owner = nullptr;
    std::unique_ptr<TagList> tags;
    int32_t browserNode = 0; // browser group node id; -1 when the record's display path is empty
    int32_t group = -1;      // index into the database's group paths
    int32_t file = -1;       // index into the database's source files
    int32_t position = -1;   // number within a list file; -1 when the record has a file of its own
    uint8_t flags = 0;
    uint64_t revision = NewBrowserTextStamp();
    // When it joined its database's table (Database2::AppendCount): 0 until then.
    uint64_t appendNumber = 0;
    // The browser's texts of this record (DatabaseBrowserRecords), made on first use; under the database's
    // lock like the rest of the record.
    browser_record_texts browserTexts;
};
