#include "generate/variations/ConnectingNoteVariations.h"

#include "generate/generators/GeneratorConventions.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseNoteListTimingTransforms.h"
#include "model/song/Track.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace
{
constexpr std::array<int32_t, 5> kConnectingLengths{256, 128, 64, 32, 16};

// A menu value's integer part; NaN and values past the 32 bits read as an entry no menu has.
int32_t ConnectingEntry(const PhraseController& self, int32_t index, int32_t tick)
{
    const float value = self.ReadParameter(index, tick);
    if (!(std::fabs(value) < 1.0e9f)) return -1;
    return static_cast<int32_t>(std::trunc(value));
}

// The most notes that count passes may add to notes: each pass copies the notes of one group of notes that
// start together, once or twice.
int32_t PassesWithinLimit(const PhraseNoteList& notes, int32_t passes, int32_t copiesPerNote)
{
    int64_t largestGroup = 0;
    int64_t run = 0;
    for (int i = 0; i < notes.CountEvents(); ++i)
    {
        const bool together = i > 0 && PhraseNoteList::NominalStartOf(notes.EventAt(i)) ==
                                           PhraseNoteList::NominalStartOf(notes.EventAt(i - 1));
        run = together ? run + 1 : 1;
        largestGroup = std::max(largestGroup, run);
    }
    if (largestGroup == 0) return passes;
    const int64_t room = int64_t{PhraseNoteList::kMaxStoredEvents} - notes.CountEvents();
    const int64_t perPass = largestGroup * copiesPerNote;
    return static_cast<int32_t>(std::clamp<int64_t>(room / perPass, 0, passes));
}

// The pitch the phrase leads into: the hint the song renderer left in the context, else the first note of
// the next phrase of the track. False when there is no such note.
bool ConnectionTarget(PhraseInstance& instance, const RenderContext& context, int32_t& target)
{
    for (const RenderContext::Extra& extra : context.extras)
        if (extra.tag == RenderContext::kNextNote)
        {
            target = extra.value;
            return true;
        }
    Track* track = instance.track;
    if (track == nullptr) return false;
    const int64_t end = int64_t{instance.GetPosition()} + instance.GetLength();
    for (PhraseInstance* next : track->phrases)
    {
        if (next == nullptr || next->start < end) continue;
        if (next->rendered_notes.CountEvents() == 0) return false;
        target = next->rendered_notes.EventAt(0).note_rendered;
        return true;
    }
    return false;
}
} // namespace

int32_t ConnectingNoteLength(int32_t entry)
{
    return entry >= 0 && entry < static_cast<int32_t>(kConnectingLengths.size())
               ? kConnectingLengths[static_cast<size_t>(entry)]
               : 256;
}

void InsertConnectingNotesCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    if (target.instance == nullptr) return;
    PhraseInstance& instance = *target.instance;
    namespace p = connecting_notes_param;
    const int32_t at = instance.GetPosition();
    // The control offers 0 to 32 passes and modes 0 to 7; values beyond reach only through a damaged file
    // or an envelope and are held at those ends.
    int32_t passes = ReadGeneratorInt(self, p::kCount, at, 0, 32);
    const int32_t mode = std::clamp(ConnectingEntry(self, p::kMode, at), 0, 7);
    const int32_t length = ConnectingNoteLength(ConnectingEntry(self, p::kLength, at));
    RandomState state = GeneratorDrawState(self, 0);
    PhraseNoteList& notes = instance.rendered_notes;
    notes.PurgeDeletedEvents();
    notes.SortEvents();
    passes = PassesWithinLimit(notes, passes, mode >= 4 ? 2 : 1);
    if (passes <= 0) return;
    AddConnectingNotes(notes, passes, mode, length, &state);
}

void InsertConnectionToNextPhraseCallback(PhraseController& self, const RunTarget& target,
                                          RenderContext& context)
{
    if (target.instance == nullptr) return;
    PhraseInstance& instance = *target.instance;
    namespace p = connection_to_next_param;
    const int32_t at = instance.GetPosition();
    const int32_t m = ConnectingEntry(self, p::kMode, at);
    const int32_t length = ConnectingNoteLength(ConnectingEntry(self, p::kLength, at));
    RandomState state = GeneratorDrawState(self, 0);
    int32_t pitch = 0;
    if (!ConnectionTarget(instance, context, pitch)) return;
    // Entries 0 and 3 lead in from the near side, 1 and 4 from the far side, the others at random; the
    // first three add one note, the others two.
    const int side = (m == 0 || m == 3) ? 0 : (m == 1 || m == 4) ? 1 : 2;
    const int count = m < 3 ? 1 : 2;
    const Scale* scale = context.GetScaleAt(at);
    if (scale == nullptr) return;
    AddConnectionToNext(instance.rendered_notes, count, side, length, &state, pitch, *scale);
}
