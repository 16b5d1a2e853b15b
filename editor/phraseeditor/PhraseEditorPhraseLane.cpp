// Presses on the phrases of a song lane: the buttons above a phrase (magnet, lock, mute, flash), its history
// arrows and index, selecting it, its end zones for the song view's resize, and Alt's split and glue. The
// song view reads what was pressed from the lane press report right after the press.
#include "editor/phraseeditor/PhraseEditorElement2.h"

#include "editor/DragSources.h"
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseThumbnails.h"
#include "framework/Context.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteListCleanup.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <climits>
#include <iterator>
#include <memory>

using namespace editing_flags;

namespace
{
constexpr int kLaneLeftButton = 1;
constexpr uint32_t kLaneAudioDefinition = 0x20000;
constexpr int32_t kLaneErrorColour = 0xAE0000;
constexpr uint32_t kLaneForwardedDefinition = 0x1000000;
constexpr const char* kSplitAudioRefusal = "Splitting does not work with audio phrases at the moment.";
constexpr const char* kPitchSplitAudioRefusal = "Splitting horizontally is not for audio phrases.";
// Notes of a dragged-out phrase that start this close together make one hit of its rhythm.
constexpr int kDragRhythmTolerance = 16;
constexpr int32_t kDragPictureWidth = 64;
constexpr int32_t kDragPictureHeight = 32;

// Indexes into laneReport. The entries are flags holding 0 or 1, except kZone, which carries the
// zone number returned by GetPhraseZone.
enum report_byte
{
    kBodyPressed = 0,
    kRightEndPressed = 1,
    kHandled = 2,
    kLeftEndPressed = 3,
    kZone = 4,
    kEmptyDoubleClick = 5,
    kMenuOpened = 6,
    kBlockEmptyPress = 7,
};

// Merges the modifiers that came with the press with those the platform reports as held, so a key
// known to either side counts. The mask keeps just the low three bits, which lets callers compare
// the result for equality, as with m == 7. Without a window or platform the given value stands
// alone.
uint32_t LaneModifiers(UIElementWindow* window, int given)
{
    Platform* platform = window != nullptr ? window->GetPlatform() : nullptr;
    const uint32_t held = platform != nullptr ? platform->GetModifiers() : static_cast<uint32_t>(given);
    return (held | static_cast<uint32_t>(given)) & 7u;
}
} // namespace

// Joins the listed phrases through the track of the first one. The list must not be empty, since
// its front is read before the size is tested. Returns null when there is no track, fewer than two
// phrases, or the song's track lock can't be had; callers must also expect null from the track's
// own glue.
PhraseInstance* PhraseEditorElement2::GluePhrases(std::vector<PhraseInstance*> listed)
{
    Track* track = listed.front()->track;
    if (track == nullptr || listed.size() < 2) return nullptr;
    TList<PhraseInstance*> parts;
    for (PhraseInstance* phrase : listed)
        parts.AddItem(phrase);
    Song* song = track->GetSong();
    // The lock comes before any bookkeeping, so a failed lock leaves this element's phrase
    // pointers untouched.
    if (song != nullptr && !song->trackLock.Lock()) return nullptr;
    // Drops this element's references to the parts before the track merges them, so that none is
    // left pointing at a phrase the merge replaces.
    for (PhraseInstance* phrase : listed)
    {
        if (currentInstance == phrase) currentInstance = nullptr;
        if (hoveredInstance == phrase) hoveredInstance = nullptr;
        instances.RemoveItem(phrase);
    }
    PhraseInstance* glued = track->GluePhrases(parts);
    track->MarkAllDirty(true);
    if (song != nullptr) song->trackLock.Unlock();
    layoutDirty[0] = layoutDirty[1] = 1;
    return glued;
}

// Handles an Alt press released without a drag: on a snapped phrase edge it glues, strictly inside
// it splits. True means the press is used up, even when a refusal, a failed lock or a missing
// neighbour left everything as it was; false lets the caller carry on. For a phrase from 960 to
// 1920, tick 960 or 1920 glues, 1440 splits and 2000 returns false.
bool PhraseEditorElement2::AltRelease(PhraseInstance* phrase, PPoint point, uint32_t modifiers)
{
    Track* track = phrase->track;
    if (track == nullptr) return false;
    const int32_t snap = (modifiers & key_modifier::kShift) != 0 ? 1 : GetSnapTicks();
    const int32_t t = TickAtX(point.x, snap);
    const int64_t s = phrase->start;
    // Widened to 64 bits so that a late start plus a long length can't overflow.
    const int64_t e = s + phrase->GetLength();
    if (t == s || t == e)
    {
        std::vector<PhraseInstance*> listed;
        TList<PhraseInstance*> selected;
        track->GetListOfSelectedPhrases(selected);
        // When the pressed phrase belongs to a selection of several on this track, the whole
        // selection is glued and the edge that was pressed no longer matters.
        if (phrase->selected != 0 && selected.CountItems() > 1)
            for (PhraseInstance* each : selected)
                listed.push_back(each);
        else
        {
            PhraseInstance* neighbour = nullptr;
            int64_t nearest = INT64_MAX;
            for (PhraseInstance* other : track->phrases)
            {
                if (other == nullptr || other == phrase) continue;
                const int64_t otherEnd = int64_t{other->start} + other->GetLength();
                // Looking left, the whole list is scanned for the smallest gap: with s at 1000 and
                // others ending at 400 and 900, the gaps are 600 and 100, so the second wins. A
                // phrase that overlaps the start is passed over.
                if (t == s && otherEnd <= s && s - otherEnd < nearest)
                {
                    nearest = s - otherEnd;
                    neighbour = other;
                }
                // Looking right, the first match in list order is kept, so this leans on
                // track->phrases being ordered by start.
                if (t == e && other->start >= e && neighbour == nullptr) neighbour = other;
            }
            if (neighbour == nullptr) return true;
            // The earlier phrase goes first in either case, so the parts reach the track in time
            // order.
            listed = t == s ? std::vector<PhraseInstance*>{neighbour, phrase}
                            : std::vector<PhraseInstance*>{phrase, neighbour};
        }
        if (listed.size() < 2) return true;
        PhraseInstance* glued = GluePhrases(listed);
        if (glued == nullptr) return true;
        if (callbacks.phraseSelected) callbacks.phraseSelected(glued, this);
        if (callbacks.notification) callbacks.notification(20);
        Invalidate();
        return true;
    }
    // Both comparisons are strict, so a cut leaves some length on each side.
    if (s < t && t < e)
    {
        if ((phrase->definition.flags & kLaneAudioDefinition) != 0)
        {
            if (auto* base = dynamic_cast<UIWindowBase*>(GetWindow()); base != nullptr)
                base->ShowFeedbackMessage(static_cast<uint32_t>(kLaneErrorColour), 8, 10, kSplitAudioRefusal,
                                          0, 0xFF000000, nullptr, 0, 0, true);
            return true;
        }
        Song* song = track->GetSong();
        if (song != nullptr && !song->trackLock.Lock()) return true;
        track->SplitPhraseAt(phrase, t);
        // Unlocked before the callbacks run, so that listeners aren't called while the track lock
        // is held.
        if (song != nullptr) song->trackLock.Unlock();
        if (callbacks.phraseSelected) callbacks.phraseSelected(nullptr, this);
        if (callbacks.notification) callbacks.notification(19);
        Invalidate();
        return true;
    }
    return false;
}

void PhraseEditorElement2::PhraseLane_HandleClick(PPoint point, int buttons, int clicks, int modifiers)
{
    // Every press starts from a clear report: the view reads it once, right after the press.
    std::fill(std::begin(laneReport), std::end(laneReport), uint8_t{0});
    // Has to be reset before the press: PressPhraseLane may set it, and FillLaneOutcome only ever
    // raises it.
    laneOutcome.consumed = false;
    PressPhraseLane(point, buttons, clicks, modifiers, false);
    FillLaneOutcome();
}

// Same sequence as for the phrase lane, but the phrase under the pointer is looked up by its
// tablature drawing.
void PhraseEditorElement2::TabLane_HandleClick(PPoint point, int buttons, int clicks, int modifiers)
{
    std::fill(std::begin(laneReport), std::end(laneReport), uint8_t{0});
    laneOutcome.consumed = false;
    PressPhraseLane(point, buttons, clicks, modifiers, true);
    FillLaneOutcome();
}

// Translates the raw report bytes into the named outcome fields. It must run after
// PressPhraseLane, which fills the bytes.
void PhraseEditorElement2::FillLaneOutcome()
{
    laneOutcome.fullRedraw = true;
    laneOutcome.endResizeGrab = laneReport[kRightEndPressed] != 0;
    // The right end wins when a narrow phrase has overlapping end zones. In a box from 0 to 10
    // with zones 8 wide, a press at 5 lies in both 0 to 8 and 2 to 10, and counts as the right
    // end.
    laneOutcome.frontResizeGrab = laneReport[kLeftEndPressed] != 0 && laneReport[kRightEndPressed] == 0;
    laneOutcome.resizeMode = laneReport[kZone];
    laneOutcome.insertRequest = laneReport[kEmptyDoubleClick] != 0;
    laneOutcome.noMenu = laneReport[kMenuOpened] != 0 || laneReport[kHandled] != 0;
    laneOutcome.rubberBand = laneReport[kBlockEmptyPress] != 0;
    laneOutcome.handled = laneReport[kHandled] != 0;
    if (laneOutcome.noMenu) laneOutcome.consumed = true;
}

// Starts a message drag carrying the phrase in two forms, a rhythm and a full definition. Does
// nothing without a window.
void PhraseEditorElement2::DragPhraseOut(PhraseInstance* phrase, bool rendered)
{
    UIElementWindow* target = GetWindow();
    if (target == nullptr) return;
    const PhraseInstance* source = phrase;
    std::unique_ptr<PhraseInstance> plain;
    // Rendering is done on a private copy, so the phrase in the lane keeps its own definition. The
    // copy lives until the function returns, which covers each later use of source.
    if (rendered)
    {
        plain = std::make_unique<PhraseInstance>();
        plain->CopyFrom(*phrase);
        plain->ConvertToRendered(false);
        source = plain.get();
    }
    // A target that takes rhythms reads the hits; one that takes phrases reads the full copy.
    auto rhythm = std::make_unique<PhraseDef>();
    CopyMergingChords(source->definition.notes, rhythm->notes, kDragRhythmTolerance, -1);
    rhythm->length = rhythm->notes.length;
    auto full = std::make_unique<PhraseDef>();
    full->CopyFrom(source->definition, true);
    // Drawn while full is still held here; further down it is moved away and the pointer is then
    // empty.
    std::unique_ptr<PDrawSurface> picture =
        RenderPhraseThumbnail(*full, kDragPictureWidth, kDragPictureHeight);

    PMessage message(drag_code::kPhrase);
    // The definitions themselves are handed to DraggedPhrases; the message carries only the
    // integers that Put returns for them.
    message.AddInt32("phrase", DraggedPhrases().Put(std::move(rhythm)));
    message.AddBool("is_rhythm", true);
    message.AddInt32("phrasedef", DraggedPhrases().Put(std::move(full)));
    PPoint hotSpot = picture != nullptr ? PPoint{4, 4} : PPoint{8, 8};
    target->StartMessageDrag(&message, picture.get(), &hotSpot, false);
}

// Cuts a phrase horizontally: the notes split off become a second phrase at the same start on the
// same track.
void PhraseEditorElement2::SplitPhraseByPitch(PhraseInstance* phrase, PPoint point)
{
    Track* track = phrase->track;
    if (phrase->definition.IsAudio())
    {
        if (auto* base = dynamic_cast<UIWindowBase*>(GetWindow()); base != nullptr)
            base->ShowFeedbackMessage(static_cast<uint32_t>(kLaneErrorColour), 8, 10, kPitchSplitAudioRefusal,
                                      0, 0xFF000000, nullptr, 0, 0, true);
        return;
    }
    if (track != nullptr && (phrase->definition.flags & kLaneForwardedDefinition) == 0)
    {
        // The cut row is the one the hover's dashed line marks: the row under the pointer.
        const auto pitch = static_cast<int16_t>(PitchAtY(point.y, false));
        Song* song = track->GetSong();
        if (song != nullptr && !song->trackLock.Lock()) return;
        // Read now because the original phrase may be removed before the new one is added.
        const int32_t start = phrase->start;
        std::unique_ptr<PhraseInstance> upper = phrase->SplitAtPitch(pitch);
        if (upper != nullptr)
        {
            // If the cut took every note, the original would stay behind empty, so it is removed
            // and only the new phrase remains. This element's pointers to it are cleared first,
            // and phrase must not be used after the removal.
            if (phrase->definition.notes.CountEvents() == 0)
            {
                if (currentInstance == phrase) currentInstance = nullptr;
                if (hoveredInstance == phrase) hoveredInstance = nullptr;
                instances.RemoveItem(phrase);
                track->RemovePhrase(phrase, true, false);
            }
            // Ownership passes to the track only if it accepts the phrase; otherwise the
            // unique_ptr deletes it.
            if (track->AddPhrase(upper.get(), start)) upper.release();
        }
        track->MarkAllDirty(true);
        if (song != nullptr) song->trackLock.Unlock();
        layoutDirty[0] = layoutDirty[1] = 1;
    }
    if (callbacks.phraseSelected) callbacks.phraseSelected(nullptr, this);
    if (callbacks.notification) callbacks.notification(19);
    Invalidate();
}

// Works through a press in a fixed order: empty ground, header controls, right end, all three
// modifiers, Alt gestures, selection, left end. Early returns matter, because a step that used up
// the press must not also change the selection or report a body press.
void PhraseEditorElement2::PressPhraseLane(PPoint point, int buttons, int clicks, int modifiers,
                                           bool tablature)
{
    UIElementWindow* target = GetWindow();
    TESKEditor* editor = TESKEditor::Current();
    const uint32_t m = LaneModifiers(target, modifiers);
    // Without an editor the options count as switched on, here and for clickMoves below.
    const bool deselectOthers = editor == nullptr || editor->Options().deselectOtherPhrases != 0;
    const bool blockLane = mode == EM_DISPLAY && blockDisplay != 0;
    PhraseInstance* phrase = nullptr;
    if (!(tablature ? FindTabPhraseAt(point, &phrase) : FindPhraseAt(point, &phrase))) phrase = nullptr;

    if (phrase == nullptr)
    {
        DeselectAllPhrases();
        if ((deselectOthers || (m & key_modifier::kAlt) != 0 || blockLane) && callbacks.laneSelection)
            callbacks.laneSelection(false, nullptr, this);
        if ((editor == nullptr || editor->Options().clickMoves != 0) && callbacks.playPositionSet)
            callbacks.playPositionSet(TickAtX(point.x, (m & key_modifier::kShift) != 0 ? 1 : GetSnapTicks()),
                                      this);
        // Only an exact double click without Shift or Ctrl asks for an insert; a third click, or a
        // double click with either key, is treated like a single press.
        if (clicks != 2 || (m & (key_modifier::kShift | key_modifier::kControl)) != 0)
        {
            // A block lane's band is the song view's, over all its lanes, once the press returns, and so is
            // every band of the DAW view; a lane that shows notes picks its phrases by the notes under its
            // own band (on a tablature lane by the strings they are played on).
            Track* first = tracks.CountItems() != 0 ? tracks.ItemAt(0) : nullptr;
            const Song* song = first != nullptr ? first->GetSong() : nullptr;
            if (blockLane)
                laneReport[kBlockEmptyPress] = 1;
            else if (!(song != nullptr && song->dawView != 0))
                HandleRubberSelection(point, RubberBox_MarkPhrases);
            if (callbacks.phraseSelected) callbacks.phraseSelected(nullptr, this);
            laneReport[kBodyPressed] = 1;
        }
        else
            laneReport[kEmptyDoubleClick] = 1;
        Invalidate();
        return;
    }

    // The header controls come before any selection change, so pressing one leaves the selection
    // alone. History is asked only if no button took the press.
    if (fHeaderControls.PressButton(phrase, point, buttons, clicks) ||
        fHeaderControls.PressHistory(phrase, point, buttons, clicks, m))
    {
        laneOutcome.consumed = true;
        return;
    }

    const PRect box = GetPhraseBox(phrase);
    // Width of the grab zone at each end, following the small text size with 8 as fallback. With
    // box.right at 200 and a width of 8, the right zone covers x from 192 up to but not including
    // 200.
    const float w = smallTextSize > 0 ? smallTextSize : 8.0f;
    const bool audio = (phrase->definition.flags & kLaneAudioDefinition) != 0;
    if (!audio && point.x >= box.right - w && point.x < box.right && point.y >= box.top &&
        point.y < box.bottom)
    {
        laneReport[kRightEndPressed] = 1;
        laneReport[kZone] = static_cast<uint8_t>(GetPhraseZone(phrase, point));
    }
    // Flips the pressed phrase alone. The lane is reported as selected only when this element
    // shows a single track, since otherwise the press doesn't stand for one lane.
    auto toggle = [&]
    {
        phrase->selected = phrase->selected != 0 ? 0 : 1;
        if (deselectOthers && tracks.CountItems() == 1 && !blockLane && callbacks.laneSelection)
            callbacks.laneSelection(true, phrase->track, this);
    };
    // With all three modifiers held the phrase is added to the selection, and the return comes
    // before the body press is reported.
    if (m == 7)
    {
        phrase->selected = 1;
        Invalidate();
        if (callbacks.phraseSelected) callbacks.phraseSelected(phrase, this);
        return;
    }
    // On a tablature lane Alt+Ctrl is no cut: the press selects as a plain one.
    const uint32_t keys = tablature && m == (key_modifier::kAlt | key_modifier::kControl) ? 0u : m;
    bool selectionDone = false;
    if ((keys & key_modifier::kAlt) != 0)
    {
        // Set for every Alt press, so one that ends in no gesture, such as an Alt+Ctrl drag,
        // continues below with the selection unchanged.
        selectionDone = true;
        if (buttons == kLaneLeftButton)
        {
            // Waits until the pointer moves or the button comes up, which tells the gestures
            // apart: an Alt drag takes the phrase out (rendered if Shift is held), an Alt+Ctrl
            // release cuts by pitch, and an Alt release without Ctrl splits or glues.
            const bool dragged = target != nullptr && target->WaitForDragOrRelease();
            const bool withCtrl = (keys & key_modifier::kControl) != 0;
            if (dragged && !withCtrl)
            {
                DragPhraseOut(phrase, (keys & key_modifier::kShift) != 0);
                laneOutcome.consumed = true;
                return;
            }
            if (!dragged && withCtrl)
            {
                SplitPhraseByPitch(phrase, point);
                // Return at once after a cut or glue: the phrase may no longer exist, and the code
                // below reads it.
                laneOutcome.consumed = true;
                return;
            }
            if (!dragged && AltRelease(phrase, point, keys))
            {
                laneOutcome.consumed = true;
                return;
            }
        }
    }
    if (!selectionDone)
    {
        // Needs Ctrl alone. On the right end a Ctrl press doesn't toggle, so grabbing the end of a
        // selected phrase can't deselect it.
        if (keys == key_modifier::kControl && laneReport[kRightEndPressed] == 0)
        {
            // A Ctrl press toggles at once; the song view's drag of the selection follows when it moves.
            toggle();
        }
        else if ((keys & key_modifier::kShift) != 0)
        {
            PhraseInstance* nearest = FindNearestSelectedPhrase(phrase);
            // Taking min and max makes the direction irrelevant: starts at 960 and 1920 give the
            // range 960 to 1921 whichever was pressed, the added tick putting the end just past
            // the later start. With nothing selected to extend from, Shift acts as a toggle.
            if (nearest != nullptr)
                SelectPhrasesInRange(std::min(nearest->start, phrase->start),
                                     std::max(nearest->start, phrase->start) + 1);
            else
                toggle();
        }
        else if (phrase->selected == 0)
        {
            // Reached only for an unselected phrase. A plain press on a selected one keeps the
            // whole selection, so that a following drag can move it together.
            DeselectAllPhrases();
            if ((deselectOthers || blockLane) && callbacks.laneSelection)
                callbacks.laneSelection(false, nullptr, this);
            phrase->selected = 1;
        }
    }
    // A toggle may just have deselected the phrase, in which case null is reported.
    if (callbacks.phraseSelected) callbacks.phraseSelected(phrase->selected != 0 ? phrase : nullptr, this);
    // Tested after the selection step, unlike the right end, whose flag the Ctrl branch needs
    // beforehand.
    if (!audio && point.x >= box.left && point.x < box.left + w && point.y >= box.top && point.y < box.bottom)
    {
        laneReport[kLeftEndPressed] = 1;
        laneReport[kZone] = static_cast<uint8_t>(GetPhraseZone(phrase, point));
    }
    laneReport[kBodyPressed] = 1;
    Invalidate();
    // The second press of a double click on a phrase's body that goes on into a drag moves the phrases as
    // a single press would; released where it was, it opens the phrase.
    if (clicks >= 2 && buttons == kLaneLeftButton && (keys & key_modifier::kAlt) == 0 &&
        laneReport[kRightEndPressed] == 0 && laneReport[kLeftEndPressed] == 0 && target != nullptr)
        laneOutcome.dragPending = target->WaitForDragOrRelease();
}
