// The hits of a rhythm without lengths: a click adds a weak hit or steps a hit's accent up (weak, medium,
// strong, gone), a drag moves it (onto another hit: in its place), the right button or Ctrl removes it.
#include "editor/phraseeditor/PhraseEditorElement2.h"

#include "editor/TESKEditor.h"
#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>

using namespace editing_flags;

namespace
{
constexpr int kHitsRightButton = 2;
constexpr int32_t kHitLength = 16;
constexpr int8_t kNewHitLevel = PhraseNoteEvent::kWeakAccent;
constexpr int32_t kHitsPreviewBit = 0x1;
} // namespace

// Returns true only if the hit ends on another tick than it began, so a drag that comes back to
// its start counts as a click for the caller. The list is left unsorted during the drag, which
// keeps index pointing at the same hit; the caller sorts afterwards.
bool PhraseEditorElement2::RhythmMoveLoop(PPoint press, PhraseInstance* instance, int index)
{
    UIElementWindow* target = GetWindow();
    PhraseNoteList* list = GetNoteList(instance);
    if (target == nullptr || list == nullptr || index < 0 || index >= list->CountEvents()) return false;
    const int32_t saved = list->EventAt(index).start;
    bool moved = false;
    target->TrackMouse(
        [&](PPoint p)
        {
            if (index >= list->CountEvents()) return;
            // The distance is added to the old start before snapping, so it does not matter where
            // the hit was grabbed. A hit at 256 dragged by 70 ticks with a snap of 64 gives 326
            // and lands on 320.
            const int32_t dt = TickAtX(p.x, 0) - TickAtX(press.x, 0);
            const int32_t start = std::max(0, QuantizeTicksNearest(saved + dt, GetSnapTicks()));
            if (start == list->EventAt(index).start) return;
            list->EventAt(index).start = start;
            moved = start != saved;
            Invalidate();
        },
        false);
    return moved && list->EventAt(index).start != saved;
}

void PhraseEditorElement2::ClickHit(PhraseInstance* instance, PhraseNoteList& list, int index)
{
    PhraseNoteEvent& hit = list.EventAt(index);
    hit.level = static_cast<int8_t>(hit.level + 1);
    // Accents are negative levels, so the step past the strongest one reaches 0 and means removal.
    // A hit with a velocity of 100 becomes 101 and goes at once too. The reference is of no use
    // after the removal, hence the return before the audition.
    if (hit.level >= 0)
    {
        list.events.RemoveAt(index);
        return;
    }
    AuditionHit(instance, hit);
}

void PhraseEditorElement2::AuditionHit(PhraseInstance* instance, const PhraseNoteEvent& hit)
{
    TESKEditor* editor = TESKEditor::Current();
    if (editor == nullptr || editor->Options().enablePreview == 0 ||
        (editor->Options().notePreview & kHitsPreviewBit) == 0)
        return;
    PhraseEditorAuditionNote one;
    one.length = hit.length;
    one.pitch = 60;
    one.velocity = AuditionVelocity(hit.level);
    const bool percussion =
        instance->track != nullptr && instance->track->GetType() == Track::kTypePercussion;
    one.track = percussion ? instance->track : nullptr;
    AuditionNotes({one}, percussion);
}

// Ctrl matters only on a hit: beside the hits it adds one like a plain click, while the right
// button there empties the whole rhythm.
void PhraseEditorElement2::RhythmHits_HandleClick(PPoint point, int buttons, int clicks, int modifiers)
{
    (void)clicks;
    PhraseInstance* instance = FirstEditedInstance();
    PhraseNoteList* list = GetNoteList(instance);
    const bool ctrl = (modifiers & key_modifier::kControl) != 0;
    if (list == nullptr)
    {
        Invalidate();
        return;
    }
    PhraseInstance* hitInstance = nullptr;
    int index = -1;
    int32_t tick = 0;
    int code = 0;
    if (FindNoteStartNear(point, &hitInstance, &index, &tick) && hitInstance == instance)
    {
        if (index < 0 || index >= list->CountEvents()) return;
        code = 3;
        if (buttons == kHitsRightButton || ctrl)
            list->events.RemoveAt(index);
        else if (RhythmMoveLoop(point, instance, index))
        {
            // A hit dropped onto another one takes its place.
            const int32_t at = list->EventAt(index).start;
            // The dragged hit is marked with -1 so that the removal spares it; index itself would
            // go stale when an earlier entry is removed. With hits at 0, 64 and 128, dropping the
            // second on the third gives 0, -1, 128, then 0, -1, and at last 0, 128.
            list->EventAt(index).start = -1;
            for (int i = list->CountEvents() - 1; i >= 0; --i)
                if (list->EventAt(i).start == at) list->events.RemoveAt(i);
            for (PhraseNoteEvent& hit : list->events)
                if (hit.start == -1) hit.start = at;
            list->SortEvents();
        }
        else
            ClickHit(instance, *list, index);
    }
    else if (buttons == kHitsRightButton)
        list->events.MakeEmpty();
    else
    {
        // The click is snapped in song ticks, while the starts of hits count from the start of the
        // instance. With a snap of 64 and an instance at 1024, a click at 1100 snaps to 1088 and
        // means start 64. If a hit already sits there it is stepped, so no second one is stacked
        // on it.
        const int32_t at = QuantizeTicksNearest(TickAtX(point.x, 0), GetSnapTicks());
        int existing = -1;
        for (int i = 0; i < list->CountEvents() && existing < 0; ++i)
            if (list->EventAt(i).start + instance->start == at) existing = i;
        if (existing >= 0)
            ClickHit(instance, *list, existing);
        else
        {
            PhraseNoteEvent hit;
            hit.start = at - instance->start;
            hit.length = kHitLength;
            hit.level = kNewHitLevel;
            list->InsertEventSorted(hit, false);
            AuditionHit(instance, hit);
        }
    }
    instance->CalculateNotePitches(0, instance->GetLength(), &currentChord, &currentScale, false, false,
                                   false);
    layoutDirty[0] = layoutDirty[1] = 1;
    if (callbacks.notification) callbacks.notification(code);
    if (callbacks.clickEdit) callbacks.clickEdit();
    Invalidate();
}
