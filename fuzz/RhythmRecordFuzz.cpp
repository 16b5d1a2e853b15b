// Any bytes as the data of one rhythm record. The reader must stay inside the bytes; a record it accepted
// must name itself, answer its columns and write bytes that read back as a record again.
#include "framework/PBuffer.h"
#include "library/DatabaseRecord.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/RhythmDB.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    static RhythmDB db;
    PBuffer in = PBuffer::Borrow(data, static_cast<int32_t>(size));
    DatabaseRecord record;
    record.owner = &db;
    if (db.ReadBinaryRecord(&record, &in) != 0) return 0;
    if (in.Length() > static_cast<int32_t>(size)) std::abort();
    for (const char* key : {"rhythmkind", "namewithlength", "lengthbeats", "length"})
    {
        PString text;
        db.GetComputedField(&record, key, &text);
    }
    PBuffer written;
    db.WriteBinaryRecord(&record, &written);
    PBuffer again = written.ReadingView();
    DatabaseRecord reread;
    reread.owner = &db;
    if (db.ReadBinaryRecord(&reread, &again) != 0) std::abort();
    if (reread.name != record.name) std::abort();
    db.FreeRecordPayload(&record);
    db.FreeRecordPayload(&reread);
    return 0;
}
