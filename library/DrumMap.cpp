/*
 * Keeps a percussion track's drum sounds as an ordered entry list and derives from it a table of
 * shown rows. Adding an entry or editing a show flag leaves that table as it was, so
 * UpdateVisibleNotes has to follow before the rows are used. Flatten and Unflatten handle the
 * fields in the same order, and a successful read ends with that rebuild.
 */
#include "library/DrumMap.h"

#include "framework/PBuffer.h"

#include <algorithm>
#include <cstring>

namespace
{

// The smallest entry a chunk can hold: two int32 values and an empty name.
constexpr int32_t kMinEntryBytes = 9;

// Cuts text to 63 bytes so that the terminator fits. Bytes after the terminator keep their old
// content, so names must be compared with strcmp, not as whole arrays.
void CopyName(char (&room)[drummap::kNameRoom], std::string_view text)
{
    const size_t length = std::min(text.size(), sizeof room - 1);
    std::memcpy(room, text.data(), length);
    room[length] = 0;
}

} // namespace

void drumpreset::SetName(std::string_view text)
{
    CopyName(name, text);
}

bool drumpreset::operator==(const drumpreset& other) const
{
    return note == other.note && show == other.show && std::strcmp(name, other.name) == 0;
}

bool drummap::operator==(const drummap& other) const
{
    return std::strcmp(name, other.name) == 0 && entries == other.entries;
}

void drummap::SetName(std::string_view text)
{
    CopyName(name, text);
}

// The returned reference holds until entries next grows or is replaced.
drumpreset& drummap::AddEntry(std::string_view entryName, int16_t note, int16_t show)
{
    drumpreset& entry = entries.emplace_back();
    entry.SetName(entryName);
    entry.note = note;
    entry.show = show;
    return entry;
}

// Notes 36, 38, 42 with show 1, 0, 1 give shownCount 2, shownNotes 36, 42 and shownEntries 0, 2.
void drummap::UpdateVisibleNotes()
{
    shownCount = 0;
    for (size_t i = 0; i < entries.size() && shownCount < kTableSize; ++i)
    {
        if (entries[i].show == 0) continue;
        shownNotes[shownCount] = static_cast<uint8_t>(entries[i].note & 0xFF);
        shownEntries[shownCount] = static_cast<uint8_t>(i & 0xFF);
        ++shownCount;
    }
}

void drummap::Flatten(PBuffer* out) const
{
    if (out == nullptr) return;
    out->AddUInt32(kChunkTag);
    out->AddString(name);
    out->AddInt32(static_cast<int32_t>(entries.size()));
    for (const drumpreset& entry : entries)
    {
        out->AddInt32(entry.note);
        out->AddInt32(entry.show);
        out->AddString(entry.name);
    }
}

int32_t drummap::Unflatten(PBuffer* in)
{
    if (in == nullptr || in->AtEnd()) return -1;
    uint32_t tag = 0;
    if (!in->ReadUInt32(&tag) || tag != kChunkTag) return -1;

    drummap read;
    in->ReadString(read.name, kNameRoom);
    if (std::string_view(read.name) == kFormerGeneralMIDIDrumMap) read.SetName(kGeneralMIDIDrumMap);
    if (!in->AtEnd())
    {
        int32_t count = 0;
        in->ReadInt32(&count);
        // Checked before the resize, so a damaged count can't demand a huge allocation: 90 bytes
        // left allow at most 10 entries.
        if (count < 0 || count > in->Remaining() / kMinEntryBytes) return -1;
        read.entries.resize(static_cast<size_t>(count));
        for (drumpreset& entry : read.entries)
        {
            int32_t note = 0, show = 0;
            in->ReadInt32(&note);
            in->ReadInt32(&show);
            entry.note = static_cast<int16_t>(note);
            entry.show = static_cast<int16_t>(show);
            in->ReadString(entry.name, kNameRoom);
        }
    }
    *this = std::move(read);
    // The move brought in read's unbuilt table, with shownCount -1.
    UpdateVisibleNotes();
    return 0;
}
