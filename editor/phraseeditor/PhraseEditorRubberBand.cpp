// The rubber band of the piano roll: the gesture, and the callbacks that turn its rectangle into a selection.
#include "editor/phraseeditor/PhraseEditorElement2.h"

#include "editor/TESKEditor.h"
#include "framework/PFontManager.h"
#include "framework/PTimer.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/GuitarPositionWord.h"
#include "model/song/Track.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

using namespace editing_flags;

namespace
{
constexpr float kMinimumBand = 8;
// The pause between two looks at the pointer while a press has not yet become a band: 4
// milliseconds.
constexpr int64_t kBandWaitMicros = 4000;
// On drum tracks the selection takes each hit as this long, whatever length its note has.
constexpr int32_t kDrumHitTicks = 16;

// Keeps the dragged corner at least 8 pixels from the anchor on the side it is on, so the band
// cannot collapse. With the anchor at 100, 103 becomes 108, 97 becomes 92, 100 itself becomes 108,
// and 120 stays.
float HeldAway(float value, float anchor)
{
    if (value >= anchor && value < anchor + kMinimumBand) return anchor + kMinimumBand;
    if (value < anchor && value > anchor - kMinimumBand) return anchor - kMinimumBand;
    return value;
}

bool HasEditor(PhraseEditorElement2* element)
{
    return element->GetWindow() != nullptr && TESKEditor::Current() != nullptr;
}

constexpr int32_t kRubberBandPreviewBit = 0x2;

bool RubberBandAuditions()
{
    TESKEditor* editor = TESKEditor::Current();
    return editor != nullptr && editor->Options().enablePreview != 0 &&
           (editor->Options().notePreview & kRubberBandPreviewBit) != 0;
}

// The pitch is the rendered one, so callers first skip notes whose rendered pitch is negative.
PhraseEditorAuditionNote RubberBandNote(const PhraseNoteEvent& note, Track* track)
{
    PhraseEditorAuditionNote played;
    played.length = note.length;
    played.pitch = note.note_rendered;
    played.velocity = PhraseEditorElement2::AuditionVelocity(note.level);
    played.track = track;
    return played;
}
} // namespace

// Scrolls the view sideways when x lies in a zone at its left or right edge, the faster the
// further x reaches into the zone. False means that x lies between the zones; true is also the
// answer when there is nothing that could scroll.
bool PhraseEditorElement2::AutoScrollAtEdge(float x)
{
    // The view that scrolls is the song view that owns a lane, else the view the element sits in.
    UIElement* view = ownerElement != nullptr ? ownerElement : Parent();
    if (view == nullptr) return true;
    UIElement* group = nullptr;
    if (UIElement* parent = view->Parent(); parent != nullptr)
    {
        // The scroll group may sit one or two levels above the view; the outer level is tried
        // first.
        if (parent->Parent() != nullptr && parent->Parent()->GroupKind() == ui_group_kind::kScrollGroup)
            group = parent->Parent();
        else if (parent->GroupKind() == ui_group_kind::kScrollGroup)
            group = parent;
    }
    ui_data_position* record = view->DataPosition();
    if (group == nullptr || record == nullptr) return true;
    const PRect visible = group->GetFrame();
    const float header = (flags & EF_DRUMS) != 0 && ownerElement == nullptr ? PFontManager::ScaleSize(7.14f)
                                                                            : autoScrollHeaderWidth;
    // The left zone starts after the header, since the notes begin there, and reaches 6 pixels
    // further for a lane owned by another view.
    const float leftZoneEnd = visible.left + header + (ownerElement != nullptr ? 6.0f : 0.0f);
    const float rightZoneStart = visible.right - 32;
    const PPoint current = record->scroll;
    float target;
    if (x < leftZoneEnd)
    {
        // Half the distance into the zone per call: with the zone ending at 100 and the pointer at
        // 80, the view moves 10 to the left, but not below 0.
        target = std::max(current.x - std::floor((leftZoneEnd - x) * 0.5f), 0.0f);
    }
    else if (x > rightZoneStart)
    {
        // The furthest scroll is the content's width less the visible width: 2000 wide content in
        // an 800 wide view stops at 1200. When the content fits, the difference is negative and
        // the inner max turns it into 0.
        const float limit = record->dataRect.right - record->dataRect.left - visible.Width();
        target = std::min(current.x + std::floor((x - rightZoneStart) * 0.5f), std::max(limit, 0.0f));
    }
    else
    {
        return false;
    }
    view->UpdateMousePosition(PPoint(target, current.y), false);
    view->Invalidate();
    return true;
}

// Runs the whole gesture and returns false if it stayed a click. The function is called with phase
// 0 when the band appears, 1 for each change and 2 at the end, so it can reset its state at 0 and
// rely on a last call.
bool PhraseEditorElement2::HandleRubberSelection(PPoint press, const RubberBandFunction& function)
{
    UIElementWindow* target = GetWindow();
    if (target == nullptr) return false;
    PPoint where = press;
    uint32_t buttons = 0;
    target->GetMouse(&where, &buttons);
    // A purely vertical move does not start the band; a release first makes the press a click. A window of
    // the toolkit sees the pointer only through its input, which the wait keeps flowing on the window's
    // clock.
    auto* base = dynamic_cast<UIWindowBase*>(target);
    while (buttons != 0 && where.x == press.x)
    {
        if (base != nullptr)
        {
            base->LoopClock()->Sleep(kBandWaitMicros);
            base->PumpPendingWindowMessages();
        }
        else
            std::this_thread::sleep_for(std::chrono::microseconds(kBandWaitMicros));
        target->GetMouse(&where, &buttons);
    }
    // Checked after the loop because the release may arrive together with a sideways movement;
    // that still counts as a click.
    if (buttons == 0) return false;

    if (target->fRememberedCursor.load() != 0)
    {
        UICursor::SetTo(CURSOR_ARROW, target);
        target->fRememberedCursor.store(0);
    }
    const float left = fFrame.left;
    // Horizontal positions are kept relative to the element's left edge, and RubberBandRange adds
    // that edge back before it asks for ticks. Vertical ones are kept as they come.
    rubberAnchorX = press.x - left;
    rubberAnchorY = press.y;
    rubberCornerX = rubberAnchorX + kMinimumBand;
    rubberCornerY = rubberAnchorY + kMinimumBand;
    Invalidate();
    if (function) function(this, 0, rubberAnchorX, rubberAnchorY, rubberCornerX, rubberCornerY);
    if (UIElement* host = ownerElement != nullptr ? ownerElement : Parent(); host != nullptr)
        host->Invalidate();

    target->GetMouse(&where, nullptr);
    float lastX = where.x - left;
    float lastY = where.y;
    target->TrackMouse(
        [&](PPoint point)
        {
            const float x = point.x - left;
            // Called before the comparison with the last position, so a pointer that rests in an
            // edge zone goes on scrolling whenever this function is called.
            const bool scrolled = AutoScrollAtEdge(point.x);
            UIElement* shown = scrolled && ownerElement != nullptr ? ownerElement : this;
            // The same position gives the same rectangle, so the selection is not worked out
            // again; at most the scrolled view is redrawn.
            if (x == lastX && point.y == lastY)
            {
                if (scrolled) shown->Invalidate();
                return;
            }
            rubberCornerX = HeldAway(x, rubberAnchorX);
            rubberCornerY = HeldAway(point.y, rubberAnchorY);
            Invalidate();
            if (function) function(this, 1, rubberAnchorX, rubberAnchorY, rubberCornerX, rubberCornerY);
            shown->Invalidate();
            lastX = x;
            lastY = point.y;
        },
        false);
    // The last call needs the corners, so it comes before they are reset. A value of -1 in the two
    // horizontal fields then marks that no band is shown.
    if (function) function(this, 2, rubberAnchorX, rubberAnchorY, rubberCornerX, rubberCornerY);
    rubberAnchorX = -1;
    rubberCornerX = -1;
    Invalidate();
    return true;
}

// Turns two opposite corners into ordered pitch and tick ranges. The band may be dragged in any
// direction, so either corner can hold the smaller value: one pulled from x 200 back to 120 gets
// its first tick from 120.
void PhraseEditorElement2::RubberBandRange(float x1, float y1, float x2, float y2, bool insideCheck,
                                           int* lowPitch, int* highPitch, int32_t* firstTick,
                                           int32_t* lastTick) const
{
    const int a = PitchAtY(y1, insideCheck);
    const int b = PitchAtY(y2, insideCheck);
    *lowPitch = std::min(a, b);
    *highPitch = std::max(a, b);
    const int32_t t1 = TickAtX(x1 + fFrame.left, 0);
    const int32_t t2 = TickAtX(x2 + fFrame.left, 0);
    *firstTick = std::min(t1, t2);
    *lastTick = std::max(t1, t2);
}

// Tells AuditionNotes whether these are the first notes heard in this gesture. An empty batch
// returns before the flag is set, so a band that starts over empty space still reports its first
// real notes as the first. The selecting callbacks clear the flag at phase 0.
void PhraseEditorElement2::AuditionRubberSelection(const std::vector<PhraseEditorAuditionNote>& notes,
                                                   bool onTracks)
{
    if (notes.empty()) return;
    AuditionNotes(notes, onTracks, !fRubberAuditionStarted);
    fRubberAuditionStarted = true;
}

// Works out the selection afresh on each call instead of adding to it, so notes the band has left
// lose their mark again and earlier selections outside it are dropped.
void PhraseEditorElement2::RubberBox_SelectTrackNotes(PhraseEditorElement2* element, int phase, float x1,
                                                      float y1, float x2, float y2)
{
    if (element == nullptr || !HasEditor(element)) return;
    if (phase == 0) element->fRubberAuditionStarted = false;
    const bool auditions = RubberBandAuditions();
    std::vector<PhraseEditorAuditionNote> heard;
    int low, high;
    int32_t first, last;
    element->RubberBandRange(x1, y1, x2, y2, true, &low, &high, &first, &last);
    const bool drums = (element->flags & EF_DRUMS) != 0;
    for (int t = 0; t < element->tracks.CountItems(); ++t)
    {
        Track* track = element->tracks.ItemAt(t);
        if (track == nullptr || ((element->flags & EF_ALT_SUBROW) != 0 && track->GetCompositeMode() != 0))
            continue;
        for (int i = 0; i < track->phrases.CountItems(); ++i)
        {
            PhraseInstance* instance = track->phrases.ItemAt(i);
            PhraseNoteList* list = element->GetNoteList(instance);
            if (list == nullptr) continue;
            for (PhraseNoteEvent& note : list->events)
            {
                // Such notes are passed over altogether, so a selection mark they carry stays as
                // it was.
                if (note.IsDeleted() || note.note_rendered < 0) continue;
                const int64_t start = int64_t{instance->start} + note.start;
                const int64_t end = start + (drums ? kDrumHitTicks : note.length);
                // Both ends count as touching: a note from 0 to 64 is inside a band that begins at
                // tick 64.
                const bool inside =
                    note.note_rendered >= low && note.note_rendered <= high && end >= first && start <= last;
                // Has to come before the mark is changed, because the old mark tells whether the
                // note is new to the selection. A note sounds when the band reaches it, stays
                // silent while covered, and sounds again if the band leaves and returns.
                if (inside && auditions && (note.flags & PhraseNoteEvent::kSelected) == 0)
                    heard.push_back(RubberBandNote(note, track));
                if (inside)
                    note.flags |= PhraseNoteEvent::kSelected;
                else
                    note.flags &= ~PhraseNoteEvent::kSelected;
            }
        }
    }
    element->AuditionRubberSelection(heard, true);
}

void PhraseEditorElement2::RubberBox_SelectNotes(PhraseEditorElement2* element, int phase, float x1, float y1,
                                                 float x2, float y2)
{
    if (element != nullptr && element->mode == EM_TAB_EDIT)
        RubberBox_SelectGuitarNotes(element, phase, x1, y1, x2, y2);
    else
        RubberBox_SelectTrackNotes(element, phase, x1, y1, x2, y2);
}

// Works like the selection by pitch, but a note's row is the string it is played on.
void PhraseEditorElement2::RubberBox_SelectGuitarNotes(PhraseEditorElement2* element, int phase, float x1,
                                                       float y1, float x2, float y2)
{
    if (element == nullptr || !HasEditor(element)) return;
    if (phase == 0) element->fRubberAuditionStarted = false;
    const bool auditions = RubberBandAuditions();
    std::vector<PhraseEditorAuditionNote> heard;
    int low, high;
    int32_t first, last;
    element->RubberBandRange(x1, y1, x2, y2, true, &low, &high, &first, &last);
    // The rows are strings here.
    const int a = element->StringAtY(y1, true), b = element->StringAtY(y2, true);
    // Replaces the pitches from RubberBandRange, of which just the ticks are used here.
    low = std::min(a, b);
    high = std::max(a, b);
    const bool drums = (element->flags & EF_DRUMS) != 0;
    for (int t = 0; t < element->tracks.CountItems(); ++t)
    {
        Track* track = element->tracks.ItemAt(t);
        if (track == nullptr || ((element->flags & EF_ALT_SUBROW) != 0 && track->GetCompositeMode() != 0))
            continue;
        for (int i = 0; i < track->phrases.CountItems(); ++i)
        {
            PhraseInstance* instance = track->phrases.ItemAt(i);
            PhraseNoteList* list = element->GetNoteList(instance);
            if (list == nullptr) continue;
            for (PhraseNoteEvent& note : list->events)
            {
                const uint32_t word = guitar_word::Get(note);
                // A note without a guitar position gets -1, fails the test below and loses its
                // mark, wherever the band is.
                const int string = word == guitar_word::kNone ? -1 : guitar_word::String(word);
                if (note.IsDeleted() || note.note_rendered < 0) continue;
                const int64_t start = int64_t{instance->start} + note.start;
                const int64_t end = start + (drums ? kDrumHitTicks : note.length);
                const bool inside =
                    string >= 0 && string >= low && string <= high && end >= first && start <= last;
                if (inside && auditions && (note.flags & PhraseNoteEvent::kSelected) == 0)
                    heard.push_back(RubberBandNote(note, track));
                if (inside)
                    note.flags |= PhraseNoteEvent::kSelected;
                else
                    note.flags &= ~PhraseNoteEvent::kSelected;
            }
        }
    }
    element->AuditionRubberSelection(heard, true);
}

// Selects in a single phrase. Notes are heard without a track, and their starts are compared with
// the band as they are, without adding the instance's start as the track version does.
void PhraseEditorElement2::RubberBox_SelectEditedNotes(PhraseEditorElement2* element, int phase, float x1,
                                                       float y1, float x2, float y2)
{
    if (element == nullptr || !HasEditor(element)) return;
    if (phase == 0) element->fRubberAuditionStarted = false;
    // While the phrase editor's preview plays the phrase, the band selects silently.
    const bool auditions = RubberBandAuditions() && element->RunningPhrasePreview() == nullptr;
    std::vector<PhraseEditorAuditionNote> heard;
    PhraseInstance* instance = element->GetFirstPhraseInstance();
    PhraseNoteList* list = element->GetNoteList(instance);
    if (list == nullptr) return;
    int low, high;
    int32_t first, last;
    element->RubberBandRange(x1, y1, x2, y2, false, &low, &high, &first, &last);
    const bool drums = (element->flags & EF_DRUMS) != 0;
    for (PhraseNoteEvent& note : list->events)
    {
        if (note.IsDeleted() || note.note_rendered < 0) continue;
        const int64_t start = note.start;
        const int64_t end = start + (drums ? kDrumHitTicks : note.length);
        const bool inside =
            note.note_rendered >= low && note.note_rendered <= high && end >= first && start <= last;
        if (inside && auditions && (note.flags & PhraseNoteEvent::kSelected) == 0)
            heard.push_back(RubberBandNote(note, nullptr));
        if (inside)
            note.flags |= PhraseNoteEvent::kSelected;
        else
            note.flags &= ~PhraseNoteEvent::kSelected;
    }
    element->AuditionRubberSelection(heard, false);
}

// Marks whole phrases instead of notes. It plays nothing, so unlike the note selections it does
// not ask for a window or an editor, and it does the same in each phase.
void PhraseEditorElement2::RubberBox_MarkPhrases(PhraseEditorElement2* element, int /*phase*/, float x1,
                                                 float y1, float x2, float y2)
{
    if (element == nullptr) return;
    int low, high;
    int32_t first, last;
    element->RubberBandRange(x1, y1, x2, y2, true, &low, &high, &first, &last);
    // A tablature lane's rows are its strings: a note counts by the string it is played on.
    const bool strings = element->mode == EM_TAB_DISPLAY || element->mode == EM_TAB_EDIT;
    if (strings)
    {
        const int a = element->StringAtY(y1, true), b = element->StringAtY(y2, true);
        low = std::min(a, b);
        high = std::max(a, b);
    }
    for (int t = 0; t < element->tracks.CountItems(); ++t)
    {
        Track* track = element->tracks.ItemAt(t);
        if (track == nullptr || track->GetCompositeMode() != 0) continue;
        for (int i = 0; i < track->phrases.CountItems(); ++i)
        {
            PhraseInstance* instance = track->phrases.ItemAt(i);
            if (instance == nullptr) continue;
            // Cleared before the notes are looked at, so a phrase without a list, or with no note
            // in the box, ends up unmarked.
            instance->selected = 0;
            PhraseNoteList* list = element->GetNoteList(instance);
            if (list == nullptr) continue;
            // A phrase is picked by its notes, with their own lengths also on drum tracks: the box has to
            // touch what the lane shows of the phrase.
            for (const PhraseNoteEvent& note : list->events)
            {
                if (note.IsDeleted() || note.note_rendered < 0) continue;
                const uint32_t word = strings ? guitar_word::Get(note) : guitar_word::kNone;
                // The row is the rendered pitch, or the string in a tablature lane. A note without
                // a string gets -1 and cannot pick its phrase.
                const int row = !strings                     ? note.note_rendered
                                : word == guitar_word::kNone ? -1
                                                             : guitar_word::String(word);
                const int64_t start = int64_t{instance->start} + note.start;
                const int64_t end = start + note.length;
                if (row >= 0 && row >= low && row <= high && end >= first && start <= last)
                {
                    instance->selected = 1;
                    // One touched note is enough, so the rest of the phrase need not be looked at.
                    break;
                }
            }
        }
    }
}

// Marks phrases by the time they span, whether or not they have notes there, and unmarks the
// others on the tracks it visits.
void PhraseEditorElement2::MarkPhrasesInTickRange(PRect range)
{
    const int32_t a = TickAtX(range.left, 0);
    const int32_t b = TickAtX(range.right, 0);
    const int64_t first = std::min(a, b);
    const int64_t second = std::max(a, b);
    for (int t = 0; t < tracks.CountItems(); ++t)
    {
        Track* track = tracks.ItemAt(t);
        if (track == nullptr || track->GetCompositeMode() != 0) continue;
        for (int i = 0; i < track->phrases.CountItems(); ++i)
        {
            PhraseInstance* instance = track->phrases.ItemAt(i);
            if (instance == nullptr) continue;
            const int64_t start = instance->start;
            const int64_t end = start + instance->GetLength();
            // Ends are exclusive here. A range without width marks the phrase it falls in: 128 to
            // 128 marks a phrase from 0 to 256. A wider one marks phrases that start within it or
            // reach into it, so 256 to 512 leaves that same phrase unmarked.
            const bool marked = first == second
                                    ? start <= first && first < end
                                    : (start >= first && start < second) || (start < first && end > first);
            instance->selected = marked ? 1 : 0;
        }
    }
}
