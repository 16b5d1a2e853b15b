// Rhythms whose hits have lengths: the left button writes, removes, moves, stretches, splits and joins hits;
// the right button steps a hit's accent down to its removal, opens the note popup with Ctrl, and beside the
// hits offers the operations on the whole rhythm.
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/phraseeditor/PhraseEditorLocks.h"

#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteListRange.h"
#include "model/phrase/PhraseNoteListTransforms.h"
#include "model/phrase/PhraseRhythmSections.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace editing_flags;

namespace
{
// In ticks, 256 to a quarter note: a 32nd note. It is the floor for a length drag even when the
// snap grid is finer.
constexpr int32_t kShortestHitLength = 32;
constexpr int32_t kOverlapAllowance = 16;
// The position of a text is the entry number that ApplyRhythmMenuEntry switches on, so the order
// here and the cases there have to change together.
constexpr std::array<const char*, 4> kRhythmMenuEntries = {
    "Remove all notes",
    "Set all note lengths until next note",
    "Set all note lengths to 1/8",
    "Set all note lengths to 1/16",
};

// The level a velocity drag starts from: a velocity as it is, an accent as the velocity it plays at.
int DragStartLevel(int8_t level)
{
    if (level >= 0) return level;
    // Any accent other than strong and weak starts at 100. The first vertical movement then writes
    // a plain velocity over the accent: a weak hit dragged up by 10 pixels becomes 76 + 10 = 86.
    return level == PhraseNoteEvent::kStrongAccent ? 127 : level == PhraseNoteEvent::kWeakAccent ? 76 : 100;
}

// Reads the keys as they are at the moment of the call, so a drag can react to a key pressed or
// let go after the button went down.
uint32_t HeldModifiers(UIElementWindow* window)
{
    Platform* platform = window != nullptr ? window->GetPlatform() : nullptr;
    return platform != nullptr ? platform->GetModifiers() : GetModifiers();
}

// Of hits that start together with the same description the longer one stays; overlapping hits are left
// as they are.
void MergeHitsStartingTogether(PhraseNoteList& list)
{
    // Relies on the list being sorted by start, since the inner loop stops at the first hit with
    // another start. After a removal j stays put, because the next hit has moved into its place.
    // Levels are not compared, so the earlier hit's accent survives: lengths 64 and 128 merge into
    // one hit of 128 with the first one's level.
    for (int i = 0; i < list.CountEvents(); ++i)
        for (int j = i + 1; j < list.CountEvents() && list.EventAt(j).start == list.EventAt(i).start;)
        {
            PhraseNoteEvent& a = list.EventAt(i);
            const PhraseNoteEvent& b = list.EventAt(j);
            if (a.flags != b.flags || a.note_index != b.note_index || a.steps != b.steps ||
                a.semi != b.semi || a.oct != b.oct)
            {
                ++j;
                continue;
            }
            a.length = std::max(a.length, b.length);
            list.events.RemoveAt(j);
        }
}

// A plain rhythm hit, strongly accented.
PhraseNoteEvent NewRhythmHit(int32_t start, int32_t length)
{
    PhraseNoteEvent hit;
    hit.start = start;
    hit.length = length;
    hit.flags = 0;
    hit.level = PhraseNoteEvent::kStrongAccent;
    return hit;
}
} // namespace

const char* PhraseEditorElement2::RhythmMenuEntry(int entry)
{
    return entry >= 0 && entry < static_cast<int>(kRhythmMenuEntries.size())
               ? kRhythmMenuEntries[static_cast<size_t>(entry)]
               : nullptr;
}

// Carries out one entry on the whole rhythm. An unknown entry, a missing list or a refused lock
// leaves without a redraw.
void PhraseEditorElement2::ApplyRhythmMenuEntry(PhraseInstance* instance, int entry)
{
    PhraseNoteList* list = GetNoteList(instance);
    if (list == nullptr) return;
    {
        // The lock belongs to this inner block, so it is gone before the callback and the redraws
        // below run.
        NoteCountEditLock lock(instance, GetWindow(), false);
        if (!lock.Held()) return;
        switch (entry)
        {
        case 0:
            list->events.MakeEmpty();
            break;
        case 1:
            // Each hit lasts until the next one starts; the last one until the end of the rhythm.
            for (int i = 0; i < list->CountEvents(); ++i)
            {
                PhraseNoteEvent& hit = list->EventAt(i);
                // Hits at 0, 96 and 256 in a rhythm of 512 ticks get the lengths 96, 160 and 256.
                // A hit that shares its start with the next one gets 0, and so does a last hit
                // that starts at or beyond the end.
                const int32_t next = i + 1 < list->CountEvents() ? list->EventAt(i + 1).start : list->length;
                hit.length = std::max(0, next - hit.start);
            }
            break;
        case 2:
        case 3:
            // With 256 ticks to a quarter note, 128 is an eighth and 64 a sixteenth. The loop
            // below cuts what now sticks out: a hit at 448 in a rhythm of 512 keeps 64 of its 128
            // ticks. The sum is taken in 64 bits so that it cannot overflow.
            SetAllLengths(*list, entry == 2 ? 128 : 64, false);
            for (PhraseNoteEvent& hit : list->events)
                if (int64_t{hit.start} + hit.length > list->length)
                    hit.length = std::max(0, list->length - hit.start);
            MergeHitsStartingTogether(*list);
            break;
        default:
            return;
        }
    }
    if (entry == 0)
    {
        if (callbacks.notification) callbacks.notification(3);
        if (auto* whole = dynamic_cast<UIWindowBase*>(GetWindow()); whole != nullptr) whole->RedrawAll();
    }
    layoutDirty[0] = layoutDirty[1] = 1;
    Invalidate();
}

// Brings the instance up to date after its rhythm was edited: notes first, then their pitches over
// the whole length, then both layouts. The instance is used unchecked, so callers pass one that is
// not null.
void PhraseEditorElement2::RegenerateRhythm(PhraseInstance* instance)
{
    instance->Regenerate(nullptr);
    instance->CalculateNotePitches(0, instance->GetLength(), &currentChord, &currentScale, false, true,
                                   false);
    layoutDirty[0] = layoutDirty[1] = 1;
}

void PhraseEditorElement2::RhythmWithLengthEditing_HandleRightClick(PPoint point, int clicks, int modifiers)
{
    PhraseInstance* edited = FirstEditedInstance();
    if (edited == nullptr) return;
    // Done before the hit test, so that the index found below belongs to the converted list. It
    // takes effect even if the click then changes nothing else.
    ConvertToRhythm(edited->definition.notes);
    PhraseInstance* instance = nullptr;
    int index = -1;
    const bool hit = HitNote(point, &instance, &index);
    if (hit && index < 0) return;
    PhraseNoteList* list = hit ? GetNoteList(instance) : nullptr;
    if (hit && list != nullptr && index < list->CountEvents())
    {
        if ((modifiers & key_modifier::kControl) != 0)
        {
            float left = 0, top = 0, right = 0, bottom = 0;
            GetNoteRect(instance, list->EventAt(index), &left, &top, &right, &bottom);
            if (callbacks.notePopup) callbacks.notePopup(PPoint{point.x, bottom}, &list->EventAt(index));
        }
        else
        {
            NoteCountEditLock lock(instance, GetWindow(), false);
            if (!lock.Held()) return;
            PhraseNoteEvent& note = list->EventAt(index);
            // A hit with a velocity has no accent to step down from, so the first click only turns
            // it into a strong one. From there each click goes one level lower.
            if (note.level >= 0)
                note.level = PhraseNoteEvent::kStrongAccent;
            else
            {
                note.level = static_cast<int8_t>(note.level - 1);
                // The second click of a double click removes the hit whatever accent it has left;
                // otherwise it goes once it falls below the weak accent. The note reference must
                // not be used after this.
                if (clicks == 2 || note.level < PhraseNoteEvent::kWeakAccent) list->events.RemoveAt(index);
            }
        }
    }
    else if (!hit)
    {
        auto* base = dynamic_cast<UIWindowBase*>(GetWindow());
        if (base != nullptr)
        {
            auto* column = new UIElement(VERTICAL, "rhythm operations", 0, 0);
            for (int entry = 0; entry < static_cast<int>(kRhythmMenuEntries.size()); ++entry)
            {
                // The button keeps plain pointers to the instance and the window, so both have to
                // outlive the layer. Closing comes last because it takes down the layer this
                // button sits in.
                auto* button = new UIButton(kRhythmMenuEntries[static_cast<size_t>(entry)],
                                            [this, edited, entry, base](UIButton*)
                                            {
                                                ApplyRhythmMenuEntry(edited, entry);
                                                base->CloseTopLayer();
                                            });
                button->SetupAsSmallTextButton(nullptr);
                column->AddChild(button);
            }
            base->OpenStandardModalLayer(PRect{point.x, point.y, point.x + 1, point.y + 1}, 1, column,
                                         nullptr, ModalButtons{}, 0, nullptr);
        }
    }
    // Beside the hits there may be no instance from the hit test, so the edited one stands in. The
    // update below also runs after the popup or the menu was opened, not just after a change to a
    // hit.
    if (instance == nullptr) instance = edited;
    RegenerateRhythm(instance);
    if (callbacks.notification) callbacks.notification(3);
    Invalidate();
}

// A click on a hit goes through one of the edits and then a common ending that regenerates the
// rhythm and redraws. A click beside the hits either clears the selection or adds a hit, with Ctrl
// or a double click, whose length is dragged at once.
void PhraseEditorElement2::RhythmWithLengthEditing_HandleLeftClick(PPoint point, int buttons, int clicks,
                                                                   int modifiers)
{
    (void)buttons;
    PhraseInstance* edited = FirstEditedInstance();
    if (edited == nullptr) return;
    UIElementWindow* target = GetWindow();
    const bool ctrl = (modifiers & key_modifier::kControl) != 0;
    const bool alt = (modifiers & key_modifier::kAlt) != 0;
    PhraseInstance* instance = nullptr;
    int index = -1;
    uint8_t resizeZone = 0;
    if (HitNote(point, &instance, &index, &resizeZone))
    {
        PhraseNoteList* list = GetNoteList(instance);
        if (index < 0 || list == nullptr || index >= list->CountEvents()) return;
        if (ctrl)
        {
            NoteCountEditLock lock(instance, target, false);
            if (!lock.Held()) return;
            list->events.RemoveAt(index);
            if (callbacks.notification) callbacks.notification(4);
        }
        else
        {
            Invalidate();
            // Set around the drag loops and the split or join, and cleared at the common ending.
            // No path between the two returns early: if the lock below is refused, the edit is
            // skipped but the flag is still cleared.
            clickInProgress = 1;
            // The order of the tests matters: the edge zone resizes only on a single click without
            // Alt, a double click or Alt splits or joins even at the edge, and what remains is a
            // move.
            if (clicks == 1 && resizeZone != 0 && !alt)
            {
                if (RhythmLengthResizeLoop(point, instance, index) && callbacks.notification)
                    callbacks.notification(2);
            }
            else if (clicks == 2 || alt)
            {
                const int32_t tick = TickAtX(point.x, GetSnapTicks());
                const PhraseNoteEvent& note = list->EventAt(index);
                // The snapped tick decides between the two edits. For a hit from 1024 to 1280 in
                // an instance at 1024, tick 1152 splits it at 128 ticks into the instance, while
                // 1024 or 1280 joins it at that end. A short hit off the grid may have a snapped
                // tick outside it, and then nothing happens.
                const int64_t start = int64_t{instance->start} + note.start;
                const int64_t end = start + note.length;
                NoteCountEditLock lock(instance, target, true);
                if (lock.Held())
                {
                    if (start < tick && tick < end)
                    {
                        SplitNote(*list, index, static_cast<int32_t>(tick - instance->start), true);
                        if (callbacks.notification) callbacks.notification(11);
                    }
                    else if (tick == start)
                        JoinNote(*list, index, true);
                    else if (tick == end)
                    {
                        JoinNote(*list, index, false);
                        if (callbacks.notification) callbacks.notification(12);
                    }
                }
            }
            else if (RhythmLengthMoveLoop(point, instance, index) && callbacks.notification)
                callbacks.notification(1);
        }
        clickInProgress = 0;
        RegenerateRhythm(instance);
        if (callbacks.notification) callbacks.notification(2);
        Invalidate();
        return;
    }

    // A plain single click beside the hits ends here with an empty selection, reported as null and
    // -1. With Ctrl it goes on to add a hit, as a double click does; a third click does nothing.
    if (clicks == 1)
    {
        DeselectAll();
        if (!ctrl)
        {
            if (callbacks.noteSelectionChanged) callbacks.noteSelectionChanged(nullptr, -1);
            if (ownerElement != nullptr) ownerElement->Invalidate();
            return;
        }
    }
    else if (clicks != 2)
        return;

    // A new hit on the snap grid, never past the end of the rhythm; the user then drags its length.
    PhraseNoteList* list = GetNoteList(edited);
    if (list == nullptr) return;
    // At least 1, because the snap also serves as the length of the new hit and as its distance
    // from the end of the rhythm.
    const int32_t snap = std::max(1, GetSnapTicks());
    int32_t tick = TickAtX(point.x, snap, true) - edited->start;
    // In a rhythm of 512 ticks with a snap of 64, a click further right puts the hit at 448. The
    // next line covers a click before the start and a snap longer than the rhythm.
    if (tick >= list->length) tick = list->length - snap;
    tick = std::max(0, tick);
    int inserted = -1;
    {
        // Held for the insertion alone; the drag of the length that follows runs without it.
        NoteCountEditLock lock(edited, target, true);
        if (!lock.Held()) return;
        inserted = list->InsertEventSorted(NewRhythmHit(tick, snap), false);
    }
    if ((flags & EF_COMPACT) == 0 && target != nullptr) UICursor::SetTo(CURSOR_SIZE_WE, target);
    Invalidate();
    if (inserted >= 0) RhythmLengthResizeLoop(point, edited, inserted);
    if ((flags & EF_COMPACT) == 0 && target != nullptr) UICursor::SetTo(CURSOR_ARROW, target);
    RegenerateRhythm(edited);
    if (callbacks.notification) callbacks.notification(0);
    Invalidate();
}

// Moves a hit between its neighbours, whose positions are read once at the press. As it cannot
// pass them, the list stays sorted and index stays valid. A purely vertical drag changes the level
// but returns false.
bool PhraseEditorElement2::RhythmLengthMoveLoop(PPoint press, PhraseInstance* instance, int index)
{
    UIElementWindow* target = GetWindow();
    PhraseNoteList* list = GetNoteList(instance);
    if (target == nullptr || list == nullptr || index < 0 || index >= list->CountEvents()) return false;
    const PhraseNoteEvent& hit = list->EventAt(index);
    const int startLevel = DragStartLevel(hit.level);
    // A hit of 128 ticks between one that ends at 128 and one that starts at 512 can start from
    // 128 to 384.
    const int32_t lower = index == 0 ? 0 : list->EventAt(index - 1).start + list->EventAt(index - 1).length;
    const int32_t upper =
        index + 1 < list->CountEvents() ? list->EventAt(index + 1).start - hit.length : instance->GetLength();
    const int32_t origin = hit.start;
    bool moved = false;
    target->TrackMouse(
        [&](PPoint p)
        {
            if (index >= list->CountEvents()) return;
            PhraseNoteEvent& note = list->EventAt(index);
            if (velocityDrag != 0 && (velocityDragModes & 2) != 0 && p.y != press.y)
            {
                note.level =
                    static_cast<int8_t>(std::clamp(static_cast<int>(press.y - p.y) + startLevel, 0, 127));
                Invalidate();
            }
            // Without horizontal movement the start is left alone, so changing the velocity does
            // not pull a hit that lies off the grid onto it.
            if (p.x == press.x) return;
            moved = true;
            // Pixels become ticks at 256 to a quarter note: with 32 pixels to a quarter, 8 pixels
            // are 64 ticks.
            const auto dt = static_cast<int32_t>((p.x - press.x) / pixelsPerQuarter * 256);
            int32_t start = QuantizeTicksNearest(dt + origin, GetSnapTicks());
            if (start < lower) start = lower;
            // Tested last, so the upper bound wins where the gap is too small for the hit.
            if (start >= upper) start = upper;
            note.start = start;
            Invalidate();
        },
        false);
    Invalidate();
    return moved;
}

bool PhraseEditorElement2::RhythmLengthResizeLoop(PPoint press, PhraseInstance* instance, int index)
{
    UIElementWindow* target = GetWindow();
    PhraseNoteList* list = GetNoteList(instance);
    if (target == nullptr || list == nullptr || index < 0 || index >= list->CountEvents()) return false;
    const PhraseNoteEvent& hit = list->EventAt(index);
    const int startLevel = DragStartLevel(hit.level);
    // Taken at the press, since the drag rewrites the length and each movement is measured from
    // the original end.
    const int32_t end = hit.start + hit.length;
    const int32_t maximum =
        index + 1 < list->CountEvents() ? list->EventAt(index + 1).start : instance->GetLength();
    bool moved = false;
    target->TrackMouse(
        [&](PPoint p)
        {
            if (index >= list->CountEvents()) return;
            PhraseNoteEvent& note = list->EventAt(index);
            if (velocityDrag != 0 && (velocityDragModes & 1) != 0 && p.y != press.y)
            {
                note.level =
                    static_cast<int8_t>(std::clamp(static_cast<int>(press.y - p.y) + startLevel, 0, 127));
                Invalidate();
            }
            if (p.x == press.x) return;
            moved = true;
            const int32_t grid = GetSnapTicks();
            const auto dt = static_cast<int32_t>((p.x - press.x) / pixelsPerQuarter * 256);
            // The end is snapped, not the length. A hit from 32 to 96 dragged by 40 ticks with a
            // snap of 64 gives 136, which snaps to 128, so its length becomes 96.
            const int32_t newEnd = QuantizeTicksNearest(dt + end, grid);
            int32_t length = std::max({newEnd - note.start, grid, kShortestHitLength});
            // With Shift and Ctrl a hit may reach a little into the next one.
            const uint32_t held = HeldModifiers(target);
            const bool overlap = (held & (key_modifier::kShift | key_modifier::kControl)) ==
                                 (key_modifier::kShift | key_modifier::kControl);
            const int32_t limit = maximum + (overlap ? kOverlapAllowance : 0);
            // Applied after the minimum, so the next hit's start wins over it: if that hit starts
            // 20 ticks later, the length becomes 20 although the floor is 32.
            if (note.start + length >= limit) length = limit - note.start;
            note.length = length;
            Invalidate();
        },
        false);
    Invalidate();
    return moved;
}
