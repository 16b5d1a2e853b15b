// Every note inside its phrase, in whole beats: lane phrases move and resize around their notes, the
// editor's own phrase cuts its notes or grows.
#include "editor/phraseeditor/PhraseEditorElement2.h"

#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

#include <algorithm>

using namespace editing_flags;

namespace
{
// Makes phrases and their notes agree in length, in steps of 256 ticks. When the element has
// tracks, each phrase in them is moved and resized around its notes under the song's lock;
// otherwise the notes of the element's own instances are cut, or the last instance grows if
// extendPhrases allows it. SetPhraseLength reuses the second way with growing switched off. Sums
// are made in 64 bits and clamped when they are stored.
int64_t CeilBeat(int64_t ticks)
{
    return (ticks + 255) / 256 * 256;
}

// Division truncates toward zero, so this and CeilBeat round correctly only from zero upwards; the
// callers pass positive distances. 257 gives 256 here and 512 from CeilBeat.
int64_t FloorBeat(int64_t ticks)
{
    return ticks / 256 * 256;
}

// Clamps to the 32-bit range where a plain cast would wrap a far position round to the other sign.
int32_t HeldToInt(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}
} // namespace

// Fits the end first, then the start. Length 1024 with notes from 300 to 1500 grows by 512 to
// 1536; the start then moves 256 later, which leaves length 1280 and notes from 44 to 1244. A
// phrase without notes stays as it is.
void PhraseEditorElement2::FitLanePhrase(PhraseInstance* instance)
{
    PhraseNoteList* list = GetNoteList(instance);
    if (list == nullptr || list->CountEvents() == 0) return;
    int firstIndex = -1, lastIndex = -1;
    list->GetFirstAndLastNote(&firstIndex, &lastIndex);
    if (firstIndex < 0 || lastIndex < 0) return;
    int64_t length = instance->GetLength();
    const int64_t end = PhraseNoteList::EndOf(list->EventAt(lastIndex));
    if (length < end)
        length += CeilBeat(end - length);
    else if (length - 256 >= end)
        length -= FloorBeat(length - end);
    const int64_t first = list->EventAt(firstIndex).start;
    int64_t shift = 0;
    if (first < 0)
        shift = -CeilBeat(-first);
    else if (first > 255)
        shift = FloorBeat(first);
    // The phrase moves one way and its notes the other, so each note keeps its place in the song.
    // A first note at -10 gives a shift of -256: the phrase starts 256 earlier, is 256 longer, and
    // the note lands on 246.
    if (shift != 0)
    {
        length -= shift;
        instance->SetPosition(HeldToInt(int64_t{instance->start} + shift));
        instance->edit_notes.MoveEvents(HeldToInt(-shift));
        // GetNoteList may return edit_notes itself, and without this test those notes would be
        // shifted twice.
        if (list != &instance->edit_notes) list->MoveEvents(HeldToInt(-shift));
    }
    instance->SetLengthOnly(HeldToInt(length));
}

// True only if the element's own instances changed. The track branch returns false even when it
// has moved phrases, and marks the layout dirty instead.
bool PhraseEditorElement2::FitNotesToPhrases()
{
    if ((flags & EF_NO_FIT_TO_PHRASES) != 0) return false;
    if (tracks.CountItems() != 0)
    {
        for (int t = 0; t < tracks.CountItems(); ++t)
        {
            Track* track = tracks.ItemAt(t);
            if (track == nullptr) continue;
            // Playback reads these phrases: they change under the song's lock, never beside the renderer.
            Song* song = track->GetSong();
            if (song != nullptr && !song->trackLock.Lock()) continue;
            for (int i = 0; i < track->phrases.CountItems(); ++i)
                if (PhraseInstance* instance = track->phrases.ItemAt(i); instance != nullptr)
                    FitLanePhrase(instance);
            if (song != nullptr) song->trackLock.Unlock();
        }
        layoutDirty[0] = layoutDirty[1] = 1;
        return false;
    }

    bool changed = false;
    int64_t endOverhang = 0;
    int64_t startOverhang = 0;
    for (int n = 0; n < instances.CountItems(); ++n)
    {
        PhraseInstance* instance = instances.ItemAt(n);
        if (instance == nullptr) continue;
        PhraseNoteList& list = instance->edit_notes;
        const int64_t phraseLength = instance->GetLength();
        // The index advances only past a note that stays, because a removal brings the next note
        // to the same index.
        for (int i = 0; i < list.CountEvents();)
        {
            PhraseNoteEvent& note = list.EventAt(i);
            bool removed = false;
            if (note.start < 0)
            {
                changed = true;
                if (extendPhrases != 0)
                {
                    startOverhang = std::max<int64_t>(startOverhang, -int64_t{note.start});
                }
                else
                {
                    // Cuts off the part before the phrase: start -100 with length 300 becomes 0
                    // with 200, while length 80 would leave -20, so that note is removed.
                    note.length = HeldToInt(int64_t{note.length} + note.start);
                    note.start = 0;
                    removed = note.length < 1;
                }
            }
            if (!removed && PhraseNoteList::EndOf(note) > phraseLength)
            {
                changed = true;
                // A note starting at or after the end is removed even when phrases may grow; only
                // one that crosses the end makes the phrase longer.
                if (note.start >= phraseLength)
                    removed = true;
                else if (extendPhrases != 0)
                    endOverhang = std::max(endOverhang, PhraseNoteList::EndOf(note) - phraseLength);
                else
                    note.length = HeldToInt(phraseLength - note.start);
            }
            if (removed)
                list.events.RemoveAt(i);
            else
                ++i;
        }
    }
    if (extendPhrases != 0 && instances.CountItems() > 0)
    {
        PhraseInstance* last = instances.ItemAt(instances.CountItems() - 1);
        if (endOverhang > 0)
        {
            const int64_t grow = CeilBeat(endOverhang);
            last->SetLengthOnly(HeldToInt(last->GetLength() + grow));
            viewEndTick = HeldToInt(viewEndTick + grow);
            changed = true;
        }
        if (startOverhang > 0)
        {
            // An overhang of 100 grows the phrase by 256, and the notes of each instance move
            // right by the same amount, so the note at -100 lands on 156.
            const int64_t grow = CeilBeat(startOverhang);
            last->SetLengthOnly(HeldToInt(last->GetLength() + grow));
            for (int n = 0; n < instances.CountItems(); ++n)
                if (PhraseInstance* instance = instances.ItemAt(n); instance != nullptr)
                    instance->edit_notes.MoveEvents(HeldToInt(grow));
            viewEndTick = HeldToInt(viewEndTick + grow);
            changed = true;
        }
    }
    if (changed)
    {
        lastFrame = PRect{0, 0, 0, 0};
        zoomFrame = PRect{0, 0, 0, 0};
        layoutDirty[0] = layoutDirty[1] = 1;
    }
    return changed;
}

void PhraseEditorElement2::SetPhraseLength(int32_t length)
{
    PhraseInstance* phrase = instances.ItemAt(0);
    if (phrase == nullptr) return;
    phrase->SetLengthOnly(length);
    const int32_t extend = extendPhrases;
    // With growing allowed, a note across the new end would lengthen the phrase again. The flag is
    // off only for this fit and is then put back.
    extendPhrases = 0;
    FitNotesToPhrases();
    extendPhrases = extend;
    ComputeNoteRange();
    lastFrame = PRect{0, 0, 0, 0};
    zoomFrame = PRect{0, 0, 0, 0};
    viewStartTick = 0;
    viewEndTick = length;
    if (Window() != nullptr) Invalidate();
}
