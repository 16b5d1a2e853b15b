#include "model/melody/NoteList.h"

#include "framework/PBuffer.h"
#include "model/phrase/Chunk.h"

#include <algorithm>
#include <utility>

namespace
{
constexpr int32_t kVersion1Words = 6; // start, length, note, velocity, source, flags
constexpr int32_t kVersion2Words = 8; // ... then semi, oct
} // namespace

void NoteList::FlattenNote(PBuffer& out, const BasicNote& note)
{
    out.AddInt32(note.start);
    out.AddInt32(note.length);
    out.AddInt32(note.note);
    out.AddFloat(note.velocity);
    out.AddInt32(note.source);
    out.AddInt32(note.flags);
    out.AddInt32(note.semi);
    out.AddInt32(note.oct);
}

void NoteList::Flatten(PBuffer* out) const
{
    chunk::WriteHeader(out, chunk::kNoteList, chunk::VersionWidth::Int32, kChunkVersion);
    out->AddInt32(length);
    out->AddInt32(notes.CountItems());
    for (const BasicNote& note : notes)
        FlattenNote(*out, note);
}

int32_t NoteList::Unflatten(PBuffer* in)
{
    int32_t version = 0;
    if (!chunk::ReadHeader(in, chunk::kNoteList, chunk::VersionWidth::Int32, &version)) return -1;
    if (version != 1 && version != 2) return -1;
    const int32_t newLength = chunk::ReadInt32(in);
    const int32_t count = chunk::ReadInt32(in);
    if (count > kMaxStoredNotes) return -1;

    // Room only for what the data can hold: the count itself is not trusted.
    const int32_t words = version >= 2 ? kVersion2Words : kVersion1Words;
    TArray<BasicNote> read;
    read.SetCapacity(std::min(count, in->Remaining() / (4 * words) + 1));
    // A note is begun only while a whole value remains: a tail shorter than one field would otherwise read
    // as endless zero notes, since a short read leaves the cursor where it is.
    for (int32_t i = 0; i < count && in->Remaining() >= 4; ++i)
    {
        BasicNote note;
        note.start = chunk::ReadInt32(in);
        note.length = chunk::ReadInt32(in);
        note.note = chunk::ReadInt32(in);
        note.velocity = chunk::ReadFloat(in);
        note.source = chunk::ReadInt32(in);
        note.flags = chunk::ReadInt32(in);
        if (version >= 2)
        {
            note.semi = chunk::ReadInt32(in);
            note.oct = chunk::ReadInt32(in);
        }
        read.Add(note);
    }
    length = newLength;
    notes = std::move(read);
    return 0;
}
