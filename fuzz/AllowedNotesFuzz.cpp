// Any bytes as an allowed-note text. The parser must never read past the text, and a set it accepted must
// format into a text that parses back to the same notes (items written as negative degrees excepted: their
// text starts with a sign, which the grammar does not read back; and the B of the lowest octave, whose "B-1"
// the grammar reads as the bass a semitone down).
#include "framework/PString.h"
#include "model/phrase/AllowedNotes.h"
#include "model/phrase/PhraseNoteEvent.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

bool SameDescription(const PhraseNoteEvent& a, const PhraseNoteEvent& b)
{
    return a.flags == b.flags && a.note_index == b.note_index && a.steps == b.steps && a.semi == b.semi &&
           a.oct == b.oct;
}

void CheckAllowedNotes(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    TArray<PhraseNoteEvent> notes;
    ParseAllowedNotes(notes, PString(text.c_str()));
    if (notes.IsEmpty()) return;

    std::string joined;
    for (const PhraseNoteEvent& e : notes)
    {
        if ((e.flags & PhraseNoteEvent::kScaleDegree) != 0 && e.note_index < 0) return;
        const std::string item(FormatAllowedNote(e).String());
        if ((e.flags & PhraseNoteEvent::kAbsolute) != 0 && (item[0] == 'B' || item[0] == 'b') &&
            item.size() > 1 && (item[1] == '-' || item[1] == '+'))
            return;
        joined += (joined.empty() ? "" : ",") + item;
    }
    TArray<PhraseNoteEvent> again;
    ParseAllowedNotes(again, PString(joined.c_str()));
    if (again.CountItems() != notes.CountItems()) std::abort();
    for (int i = 0; i < notes.CountItems(); ++i)
        if (!SameDescription(*notes.ItemAt(i), *again.ItemAt(i))) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckAllowedNotes(data, size);
    return 0;
}
