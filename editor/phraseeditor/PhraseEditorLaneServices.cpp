#include "editor/phraseeditor/PhraseEditorElement2.h"

#include "framework/FourCC.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/Track.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace
{
struct length_rule
{
    uint32_t code;
    int32_t from;
    int32_t to; // excluded
};

// Lengths at 256 ticks per quarter; each range takes its start and leaves out its end, so that a 16th of
// 64 ticks is a 16th and not "shorter than 16th".
constexpr length_rule kLengthRules[] = {
    {FourCC("=1/4"), 240, 272}, {FourCC("=1/8"), 112, 144}, {FourCC("=/16"), 48, 80},
    {FourCC("<16t"), 0, 64},    {FourCC("<32t"), 0, 32},
};

bool CopyableNote(const PhraseNoteEvent& note)
{
    return !note.IsDeleted() && (note.flags & PhraseNoteEvent::kSelected) != 0 &&
           (note.flags & PhraseNoteEvent::kFrozen) == 0;
}
} // namespace

void PhraseEditorElement2::SelectNotesByRule(uint32_t code)
{
    if (code == FourCC("Chor")) return SelectNotesByChord(true);
    if (code == FourCC("NonC")) return SelectNotesByChord(false);
    if (code == FourCC("Scal")) return SelectNotesByScale(true);
    if (code == FourCC("NonS")) return SelectNotesByScale(false);
    for (const length_rule& rule : kLengthRules)
        if (rule.code == code)
        {
            // SelectNotesByLength takes equal bounds as one exact length; every range here is wider.
            SelectNotesByLength(rule.from, rule.to);
            return;
        }
}

void PhraseEditorElement2::CopySelectedNotes(std::vector<PhraseNoteEvent>& out)
{
    for (PhraseInstance* instance : ShownInstances())
    {
        PhraseNoteList* list = GetNoteList(instance);
        if (list == nullptr) continue;
        // A lane of tracks shows its phrases at their song ticks; a lane of its own phrases at their own.
        const int64_t offset = tracks.CountItems() != 0 ? instance->start : 0;
        for (const PhraseNoteEvent& note : list->events)
        {
            if (!CopyableNote(note)) continue;
            PhraseNoteEvent copy = note;
            copy.start = static_cast<int32_t>(
                std::clamp<int64_t>(offset + note.start, 0, std::numeric_limits<int32_t>::max()));
            out.push_back(copy);
        }
    }
}

bool PhraseEditorElement2::HasSelectedNotes() const
{
    for (PhraseInstance* instance : ShownInstances())
        if (const PhraseNoteList* list = GetNoteList(instance))
            for (const PhraseNoteEvent& note : list->events)
                if (CopyableNote(note)) return true;
    return false;
}

PhraseInstance* PhraseEditorElement2::TakeAddedPhrase(bool)
{
    PhraseInstance* added = std::exchange(addedPhrase, nullptr);
    if (added == nullptr) return nullptr;
    // Undone, deleted or moved to another track since: it is looked for, not read.
    for (Track* track : tracks)
        if (track != nullptr && track->phrases.HasItem(added)) return added;
    return nullptr;
}
