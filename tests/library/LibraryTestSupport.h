/*
 * Support code for the library tests: it finds and copies fixture files, gives a saved file's
 * content whether packed or not, and supplies two small concrete databases. TestChordDB keeps its
 * records as text lines, TestBinaryDB as binary ones. Both hang an object of their own on
 * record->payload when a record is read and delete it in FreeRecordPayload, so the code that sets
 * a payload and the code that frees it must agree on its type.
 */
#pragma once

#include "framework/PBuffer.h"
#include "library/Database2.h"
#include "library/LibraryFormat.h"
#include "library/PropertyList.h"

#include "tests/support/ScratchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The library fixtures: $VQ_SOURCE_DIR/tests/data/library, else found from this file's place in the tree.
inline std::string LibraryFixtures()
{
    // An empty variable counts as unset. With VQ_SOURCE_DIR=/src the result is
    // /src/tests/data/library.
    if (const char* source = std::getenv("VQ_SOURCE_DIR"); source != nullptr && *source != 0)
        return std::string(source) + "/tests/data/library";
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "library").string();
}

// A copy of one fixture folder in a scratch folder, for tests that write.
inline std::string CopyFixture(const ScratchFolder& scratch, const std::string& name)
{
    const std::string target = scratch / name;
    // Without an overwrite option the copy throws when a file is already there, so one scratch
    // folder takes each fixture once. A missing fixture throws too.
    std::filesystem::copy(LibraryFixtures() + "/" + name, target, std::filesystem::copy_options::recursive);
    return target;
}

// The text a packed library file holds (with its terminating zero), or the file's bytes when it is not
// packed.
inline std::string UnpackedContent(const std::string& path)
{
    PBuffer file;
    if (file.ReadFile(path.c_str()) != 0) return "<unreadable>";
    // The size is tested first, so the marker check is not reached with fewer than four bytes;
    // such a short file is returned as it is.
    if (file.Capacity() < 4 || !library_format::IsPackedMarker(file.Data()))
        return std::string(reinterpret_cast<const char*>(file.Data()), static_cast<size_t>(file.Capacity()));
    PBuffer unpacked;
    if (unpacked.Decompress(file) != 0) return "<broken block>";
    // The length is passed along because the content may hold zero bytes; built from the pointer
    // alone, the string would end at the first one.
    return std::string(reinterpret_cast<const char*>(unpacked.Data()),
                       static_cast<size_t>(unpacked.Capacity()));
}

struct TestChord
{
    std::vector<int32_t> notes;
    bool hasNotes = false;
};

// A text database as the concrete ones are built: it reads and writes "name" and "notes" and leaves every
// other key to the base.
class TestChordDB : public Database2
{
public:
    TestChordDB() { SetExtension("vqTEST"); }
    // The records must go here: once the base destructor runs, a virtual call no longer reaches
    // this class's FreeRecordPayload.
    ~TestChordDB() override { RemoveAllRecords(); }

    int8_t ParseRecord(DatabaseRecord* record, PropertyList* line) override
    {
        const int8_t result = Database2::ParseRecord(record, line);
        // Leaving before the chord is made means that a record the base did not accept gets no
        // TestChord.
        if (result != record_result::kAccept) return result;
        PString name;
        if (line->GetString("name", &name) == 0) record->name = name;
        auto chord = std::make_unique<TestChord>();
        if (PropertyList::Int32Info* notes = line->GetInt32List("notes"))
        {
            chord->hasNotes = true;
            for (int32_t note : notes->values)
                chord->notes.push_back(note);
        }
        // Ownership passes to the record only now; until here the unique_ptr frees the chord if
        // filling it throws. FreeRecordPayload deletes it later.
        record->payload = chord.release();
        return record_result::kAccept;
    }

    int8_t WriteRecord(DatabaseRecord* record, PropertyList* writer) override
    {
        const auto* chord = static_cast<const TestChord*>(record->payload);
        writer->AddString("name", record->name.String());
        // Repeated calls with one key build one list, so 0, 4 and 7 come out as notes=0,4,7. A
        // record without a payload writes only its name and tags.
        if (chord != nullptr && chord->hasNotes)
            for (int32_t note : chord->notes)
                writer->AddInt32("notes", note);
        // Both keys were written above from the typed fields, so they leave the tags before the
        // base writes the rest; otherwise they could appear twice. Writing therefore changes the
        // record's tags.
        RemoveExactly(record, "name");
        RemoveExactly(record, "notes");
        Database2::WriteRecord(record, writer);
        return record_result::kAccept;
    }

    void FreeRecordPayload(DatabaseRecord* record) override
    {
        delete static_cast<TestChord*>(record->payload);
        record->payload = nullptr;
    }

    DatabaseRecord* Named(const char* name) { return FindRecord(name); }

private:
    // TagList::Remove takes the first key that begins with the text ("name" would take "names").
    static void RemoveExactly(DatabaseRecord* record, const char* key)
    {
        if (!record->tags) return;
        PString found;
        // Find may return a longer key, so the key found is compared whole: a lone "names" is
        // found for "name" but stays.
        if (record->tags->GetItem(record->tags->Find(key), &found, nullptr) && found == key)
            record->tags->Remove(key);
    }
};

struct TestBlob
{
    std::string bytes;
};

// A database of binary records: zero-terminated name, zero-terminated item line, int32 count, the bytes.
class TestBinaryDB : public Database2
{
public:
    TestBinaryDB() : Database2(kDatabaseBinaryRecords) { SetExtension("vqBIN"); }
    ~TestBinaryDB() override { RemoveAllRecords(); }

    int8_t ParseRecord(DatabaseRecord* record, PropertyList* line) override
    {
        const int8_t result = Database2::ParseRecord(record, line);
        if (result != record_result::kAccept) return result;
        PString name;
        if (line->GetString("name", &name) == 0) record->name = name;
        record->payload = new TestBlob;
        return record_result::kAccept;
    }

    int32_t ReadBinaryRecord(DatabaseRecord* record, PBuffer* in) override
    {
        PString name, items;
        int32_t count = 0;
        // The count is checked against the bytes left before anything is allocated: a count of 10
        // with 6 bytes left stops the read. The record is still untouched at this point.
        if (!in->ReadString(name) || !in->ReadString(items) || !in->ReadInt32(&count) || count < 0 ||
            count > in->Remaining())
            return record_result::kStop;
        auto blob = std::make_unique<TestBlob>();
        blob->bytes.resize(static_cast<size_t>(count));
        in->ReadBytes(blob->bytes.data(), count);
        record->name = name;
        record->tags = std::make_unique<TagList>(items.View());
        // A flat payload is a PBuffer instead of a TestBlob. The flag has to be set with it, since
        // FreeRecordPayload picks the type to delete by that flag.
        if (KeepPayloadsFlat())
        {
            auto* flat = new PBuffer;
            flat->AddBytes(blob->bytes.data(), count);
            record->payload = flat;
            record->SetFlag(record_flag::kFlat);
            return record_result::kAccept;
        }
        record->payload = blob.release();
        return record_result::kAccept;
    }

    void WriteBinaryRecord(DatabaseRecord* record, PBuffer* out) override
    {
        out->AddString(record->name.String());
        PString items;
        if (record->tags) record->tags->WriteItems(&items);
        out->AddString(items.String());
        const auto* blob = static_cast<const TestBlob*>(record->payload);
        // A record without a payload is written with count 0, which reads back as an empty blob.
        const int32_t count = blob != nullptr ? static_cast<int32_t>(blob->bytes.size()) : 0;
        out->AddInt32(count);
        if (count > 0) out->AddBytes(blob->bytes.data(), count);
    }

    void FreeRecordPayload(DatabaseRecord* record) override
    {
        // The payload carries no type of its own, and deleting it through the wrong one is
        // undefined behaviour, so the flags decide.
        if (record->HasFlag(record_flag::kFlat) || record->HasFlag(record_flag::kPacked))
            delete static_cast<PBuffer*>(record->payload);
        else
            delete static_cast<TestBlob*>(record->payload);
        record->payload = nullptr;
    }
};

// The names of a database's records in table order.
inline std::vector<std::string> RecordNames(const Database2& database)
{
    std::vector<std::string> names;
    for (const DatabaseRecord* record : database.Records())
        names.emplace_back(record->name.View());
    return names;
}
