#include "model/phrase/PhraseNoteList.h"

namespace
{
constexpr int32_t kEighthNote = 128;
constexpr int kDefaultPitch = 60;
} // namespace

PhraseNoteList::PhraseNoteList() : length(kDefaultLength)
{
    for (int32_t tick = 0; tick + kEighthNote <= length; tick += kEighthNote)
        events.Add(PhraseNoteEvent(tick, kEighthNote, kDefaultPitch, PhraseNoteEvent::kStrongAccent));
}

PhraseNoteList::PhraseNoteList(EmptyTag) {}

void PhraseNoteList::Clear(int newLength)
{
    events.MakeEmpty();
    if (newLength >= 0) length = newLength;
}
