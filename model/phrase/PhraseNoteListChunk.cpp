#include "model/phrase/PhraseNoteList.h"

#include "framework/PBuffer.h"
#include "model/phrase/Chunk.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

namespace
{
// Tag, version, length, count and the end marker; a "PhNo" chunk without curves.
constexpr int32_t kHeaderSize = 4 + 1 + 4 + 4 + 2;
constexpr int32_t kStoredEventSize = 82;

// What a record reads as when the data has already ended: every field 0, expr included.
PhraseNoteEvent ZeroEvent()
{
    PhraseNoteEvent event;
    event.expr = 0.0f;
    event.level = 0;
    event.articulation = 0;
    event.articulation2 = 0;
    event.colour = 0;
    return event;
}

// The untagged record of older files: 18 int32 fields, narrower fields in their low bits, then 2 unused
// bytes. Fields the data no longer holds read as 0.
PhraseNoteEvent ReadLegacyRecord(PBuffer& in)
{
    PhraseNoteEvent event;
    event.start = chunk::ReadInt32(&in);
    event.start_offset = chunk::ReadInt32(&in);
    event.length = chunk::ReadInt32(&in);
    event.note_index = static_cast<int8_t>(chunk::ReadInt32(&in));
    event.flags = chunk::ReadUInt32(&in);
    event.level = static_cast<int8_t>(chunk::ReadInt32(&in));
    event.controller_set = chunk::ReadInt32(&in);
    event.articulation_set = chunk::ReadInt32(&in);
    event.articulation_hash = chunk::ReadInt32(&in);
    event.articulation = chunk::ReadInt32(&in);
    event.expr = std::bit_cast<float>(chunk::ReadUInt32(&in));
    event.note_fixed = static_cast<int16_t>(chunk::ReadInt32(&in));
    event.note_rendered = static_cast<int16_t>(chunk::ReadInt32(&in));
    event.oct = static_cast<int8_t>(chunk::ReadInt32(&in));
    event.articulation2_hash = chunk::ReadInt32(&in);
    event.articulation2 = chunk::ReadInt32(&in);
    event.steps = static_cast<int8_t>(chunk::ReadInt32(&in));
    event.semi = static_cast<int8_t>(chunk::ReadInt32(&in));
    chunk::ReadUInt16(&in);
    return event;
}
} // namespace

void PhraseNoteList::Flatten(PBuffer& out) const
{
    // Room for the whole chunk at once (curves aside). When the buffer has to grow it grows by what it
    // already holds: a song writes thousands of these lists into one buffer, and a fixed step would copy
    // and clear the whole body again for every few of them.
    const int64_t wanted =
        int64_t{out.Length()} + kHeaderSize + int64_t{kStoredEventSize} * events.CountItems();
    out.Reserve(static_cast<int32_t>(std::min<int64_t>(wanted, std::numeric_limits<int32_t>::max())),
                std::max(16384, out.Length()));
    chunk::WriteHeader(&out, chunk::kPhraseNoteList, chunk::VersionWidth::Byte, kChunkVersion);
    out.AddInt32(length);
    out.AddInt32(events.CountItems());
    for (const PhraseNoteEvent& event : events)
        event.Flatten(&out);
    out.AddUInt16(0);
}

int PhraseNoteList::Unflatten(PBuffer& in)
{
    int32_t version = 0;
    if (!chunk::ReadHeader(&in, chunk::kPhraseNoteList, chunk::VersionWidth::Byte, &version)) return -1;
    if (version != kChunkVersion) return -1;

    PhraseNoteList read(kEmpty);
    read.length = chunk::ReadInt32(&in);
    const int32_t count = chunk::ReadInt32(&in);
    if (count > kMaxStoredEvents) return -1;
    // A negative count declares no events; it takes no part in the sum below, which it could overflow.
    if (count > 0 && count - in.Remaining() / kSmallestStoredEvent > kMaxMissingEvents) return -1;

    // Room only for what the data can hold: a truncated chunk's missing events all read as zeros and grow
    // the array as they come.
    const int32_t fromData = in.Remaining() / kLegacyRecordSize + 1;
    read.events.SetCapacity(std::clamp(count, 0, fromData));

    bool legacy = false;
    for (int32_t i = 0; i < count; ++i)
    {
        if (in.AtEnd())
        {
            read.events.Add(ZeroEvent());
        }
        else if (chunk::NextTagIs(&in, chunk::kPhraseNote))
        {
            PhraseNoteEvent event;
            event.Unflatten(&in); // a note whose own chunk fails still takes its place
            read.events.Add(std::move(event));
        }
        else
        {
            read.events.Add(ReadLegacyRecord(in));
            legacy = true;
        }
    }
    // Lists of the older records were written without the end marker.
    if (!legacy) chunk::ReadUInt16(&in);

    *this = std::move(read);
    return 0;
}
