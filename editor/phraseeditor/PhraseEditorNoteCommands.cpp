// The note commands of the note inspector, the melody editor and the recaster: select, move, remove, copy,
// quantize, align, detect tempo, timing, mirror, join, split and legato. Each command edits the notes of the
// element in place and tells the owner once (slot 9) that the notes changed; the owner records the undo
// step and shows its text.
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/phraseeditor/PhraseEditorLocks.h"

#include "editor/TESKEditor.h"
#include "framework/PMessage.h"
#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteListRange.h"
#include "model/phrase/PhraseNoteListTimingTransforms.h"
#include "model/phrase/PhraseNoteListTransforms.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/AudioRenderer.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <climits>

using namespace editing_flags;

namespace
{
constexpr uint32_t kCommandGeneratedDefinition = 0x100;
constexpr uint32_t kCommandEditedDefinition = 0x200000;
constexpr uint32_t kExtendToNotes = 0x58746E64; // 'Xtnd'
constexpr int32_t kMovingPreviewBit = 0x8;
constexpr int kJoinTolerance = 32;
constexpr int32_t kDefaultSplitLength = 256;
constexpr int32_t kBeatReachDown = -127;
constexpr int32_t kBeatReachUp = 128;

bool AnySelected(const PhraseNoteList& list)
{
    return std::any_of(list.events.begin(), list.events.end(),
                       [](const PhraseNoteEvent& note)
                       { return !note.IsDeleted() && (note.flags & PhraseNoteEvent::kSelected) != 0; });
}

bool MovesWithSelection(const PhraseNoteEvent& note)
{
    return !note.IsDeleted() && (note.flags & PhraseNoteEvent::kSelected) != 0 &&
           (note.flags & PhraseNoteEvent::kFrozen) == 0;
}

int32_t HeldTicks(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

bool IsTripletGrid(int32_t grid)
{
    return grid == 170 || grid == 85 || grid == 42;
}

// The offset from -127 to 128 that brings the starts nearest to beats; the first of equal costs.
int32_t NearestBeatOffset(const PhraseNoteList& list)
{
    int32_t best = kBeatReachDown;
    float bestCost = 0;
    for (int32_t offset = kBeatReachDown; offset <= kBeatReachUp; ++offset)
    {
        const float cost = BeatAlignmentCost(list, offset);
        if (offset == kBeatReachDown || cost < bestCost)
        {
            best = offset;
            bestCost = cost;
        }
    }
    return best;
}
} // namespace

PhraseInstance* PhraseEditorElement2::FirstEditedInstance() const
{
    if (instances.CountItems() != 0 && instances.ItemAt(0) != nullptr) return instances.ItemAt(0);
    if (tracks.CountItems() != 0 && tracks.ItemAt(0) != nullptr &&
        tracks.ItemAt(0)->phrases.CountItems() != 0)
        return tracks.ItemAt(0)->phrases.ItemAt(0);
    return nullptr;
}

void PhraseEditorElement2::SyncDefinition(PhraseInstance* instance, bool keepLength)
{
    if ((instance->definition.flags & kCommandGeneratedDefinition) != 0)
        instance->definition.flags |= kCommandEditedDefinition;
    else
        instance->FitLengthToNotes(keepLength);
    instance->definition.notes.length = instance->edit_notes.length;
    instance->definition.notes.events = instance->edit_notes.events;
}

void PhraseEditorElement2::RenderEditedInstance(PhraseInstance* instance)
{
    // A lane's phrase sounds under the song's harmony: its track renders it; any other one under the
    // element's chord and scale.
    if (mode == EM_LANE_EDIT && instance->track != nullptr)
        instance->track->RenderPhrases(true);
    else if (instance->track == nullptr)
        ResolveOwnPitches(instance, true, true);
    else
        instance->CalculateNotePitches(0, instance->GetLength(), &currentChord, &currentScale, false, true,
                                       true);
    layoutDirty[0] = layoutDirty[1] = 1;
}

void PhraseEditorElement2::ReportNotesChanged()
{
    if (Window() != nullptr) Invalidate();
    if (callbacks.clickEdit) callbacks.clickEdit();
}

void PhraseEditorElement2::PostExtendToNotes()
{
    UIElementWindow* target = GetWindow();
    if (target == nullptr) return;
    PMessage message(kExtendToNotes);
    target->PostToLooper(message);
}

void PhraseEditorElement2::NoteCommand_SelectAll()
{
    SelectAll();
    if (callbacks.noteSelectionChanged) callbacks.noteSelectionChanged(nullptr, -1);
    if (Window() != nullptr) Invalidate();
}

void PhraseEditorElement2::NoteCommand_DeselectAll()
{
    DeselectAll();
    UpdateCurrentInstance();
    if (callbacks.noteSelectionChanged) callbacks.noteSelectionChanged(nullptr, -1);
    if (Window() != nullptr) Invalidate();
}

void PhraseEditorElement2::NoteCommand_MoveSelected(int32_t ticks, int32_t steps, bool chromatic)
{
    TESKEditor* editor = TESKEditor::Current();
    const bool previews = editor != nullptr && editor->Options().enablePreview != 0 &&
                          (editor->Options().notePreview & kMovingPreviewBit) != 0;
    UIElementWindow* target = GetWindow();
    auto move = [&](PhraseNoteEvent& note)
    {
        note.start = HeldTicks(int64_t{note.start} + ticks);
        int8_t& described = chromatic ? note.semi : note.note_index;
        described = static_cast<int8_t>(std::clamp(described + steps, -128, 127));
    };
    const bool keepLength = mode == EM_EDIT_NOTES;
    if (tracks.CountItems() != 0)
    {
        std::vector<PhraseEditorAuditionNote> heard;
        for (int t = 0; t < tracks.CountItems(); ++t)
        {
            Track* track = tracks.ItemAt(t);
            if (track == nullptr) continue;
            NoteCountEditLock lock(track->phrases.CountItems() != 0 ? track->phrases.ItemAt(0) : nullptr,
                                   target, false);
            if (!lock.Held()) continue;
            bool trackMoved = false;
            int64_t earliest = INT64_MAX;
            for (PhraseInstance* instance : track->phrases)
            {
                PhraseNoteList* list = instance != nullptr ? GetNoteList(instance) : nullptr;
                if (list == nullptr) continue;
                bool moved = false;
                for (PhraseNoteEvent& note : list->events)
                {
                    if (!MovesWithSelection(note)) continue;
                    move(note);
                    earliest = std::min(earliest, int64_t{instance->start} + note.start);
                    moved = true;
                }
                if (moved) SyncDefinition(instance, keepLength);
                trackMoved = trackMoved || moved;
            }
            FitNotesToPhrases();
            if (track->phrases.CountItems() != 0)
                SyncDefinition(track->phrases.ItemAt(track->phrases.CountItems() - 1), keepLength);
            if (trackMoved) track->RenderPhrases(true);
            if (!previews || !trackMoved) continue;
            for (PhraseInstance* instance : track->phrases)
                if (PhraseNoteList* list = GetNoteList(instance); list != nullptr)
                    for (const PhraseNoteEvent& note : list->events)
                    {
                        if (!MovesWithSelection(note)) continue;
                        PhraseEditorAuditionNote one;
                        one.offset = HeldTicks(int64_t{instance->start} + note.start - earliest);
                        one.length = note.length;
                        one.pitch = note.note_rendered;
                        one.velocity = AuditionVelocity(note.level);
                        one.track = track;
                        heard.push_back(one);
                    }
        }
        if (previews && !heard.empty()) AuditionNotes(heard, true);
    }
    else
    {
        dragOriginStarts.MakeEmpty();
        dragCurrentStarts.MakeEmpty();
        for (int n = 0; n < instances.CountItems(); ++n)
        {
            PhraseInstance* instance = instances.ItemAt(n);
            PhraseNoteList* list = GetNoteList(instance);
            if (list == nullptr) continue;
            NoteCountEditLock lock(instance, target, false);
            if (!lock.Held()) continue;
            for (PhraseNoteEvent& note : list->events)
            {
                if (!MovesWithSelection(note)) continue;
                const int64_t from = int64_t{instance->start} + note.start;
                dragOriginStarts.Add(HeldTicks(from));
                dragCurrentStarts.Add(HeldTicks(from + ticks));
                move(note);
            }
            if (list == &instance->edit_notes) SyncDefinition(instance, keepLength);
            RenderEditedInstance(instance);
        }
        RefreshPhrasePreview();
    }
    ReportNotesChanged();
}

void PhraseEditorElement2::NoteCommand_RemoveSelected()
{
    UIElementWindow* target = GetWindow();
    if (target == nullptr || TESKEditor::Current() == nullptr) return;
    DeleteSelectedNotes();
    if (PhraseInstance* instance = FirstEditedInstance(); instance != nullptr)
    {
        NoteCountEditLock lock(instance, target, false);
        if (lock.Held())
        {
            SyncDefinition(instance, true);
            if (instance->track != nullptr)
                instance->track->RenderPhrases(true);
            else
                RenderEditedInstance(instance);
        }
    }
    RefreshPhrasePreview();
    if (callbacks.noteSelectionChanged) callbacks.noteSelectionChanged(nullptr, -1);
    ReportNotesChanged();
}

// The commands on the first edited instance's list: each edits under the locks, then reports once. False
// when there was nothing to edit or the song's lock was refused (then nothing changed).
template <typename Edit> bool PhraseEditorElement2::EditFirstInstance(bool withWindow, Edit&& edit)
{
    PhraseInstance* instance = FirstEditedInstance();
    PhraseNoteList* list = GetNoteList(instance);
    if (list == nullptr) return false;
    NoteCountEditLock lock(instance, GetWindow(), withWindow);
    if (!lock.Held()) return false;
    edit(*instance, *list, AnySelected(*list));
    return true;
}

void PhraseEditorElement2::NoteCommand_Quantize(int32_t division)
{
    if (EditFirstInstance(false, [&](PhraseInstance&, PhraseNoteList& list, bool selected)
                          { QuantizeTuplets(list, division, 1.0f, selected); }))
        ReportNotesChanged();
}

void PhraseEditorElement2::NoteCommand_AlignToBeats()
{
    const bool edited =
        EditFirstInstance(false,
                          [&](PhraseInstance& instance, PhraseNoteList& list, bool selected)
                          {
                              if (list.CountEvents() == 0) return;
                              if (!selected)
                              {
                                  const int32_t offset = NearestBeatOffset(list);
                                  for (PhraseNoteEvent& note : list.events)
                                      note.start = std::max(0, HeldTicks(int64_t{note.start} + offset));
                              }
                              else
                              {
                                  // The selected notes alone decide the offset, measured from the beat their
                                  // first one lies in.
                                  PhraseNoteList chosen(PhraseNoteList::kEmpty);
                                  chosen.length = list.length;
                                  for (const PhraseNoteEvent& note : list.events)
                                      if (MovesWithSelection(note)) chosen.AddEvent(note);
                                  const int32_t shift = TrimToContent(chosen);
                                  (void)shift;
                                  const int32_t offset = NearestBeatOffset(chosen);
                                  for (PhraseNoteEvent& note : list.events)
                                      if (MovesWithSelection(note))
                                          note.start = HeldTicks(int64_t{note.start} + offset);
                                  list.SortEvents();
                              }
                              if (&list == &instance.edit_notes) instance.rendered_notes.events = list.events;
                          });
    if (!edited) return;
    PostExtendToNotes();
    if (callbacks.clickEdit) callbacks.clickEdit();
}

void PhraseEditorElement2::NoteCommand_DetectTempo()
{
    if (!EditFirstInstance(false, [&](PhraseInstance&, PhraseNoteList& list, bool selected)
                           { ScaleToDominantBeat(list, selected); }))
        return;
    PostExtendToNotes();
    if (callbacks.clickEdit) callbacks.clickEdit();
}

void PhraseEditorElement2::FinishTimingCommand(PhraseInstance* instance)
{
    if (mode == EM_LANE_EDIT) SyncDefinition(instance, false);
    RenderEditedInstance(instance);
}

void PhraseEditorElement2::NoteCommand_AdjustTiming(int32_t startFactor, int32_t durationFactor)
{
    if (EditFirstInstance(false,
                          [&](PhraseInstance& instance, PhraseNoteList& list, bool selected)
                          {
                              ScaleTime(list, startFactor, durationFactor, selected);
                              FinishTimingCommand(&instance);
                          }))
        ReportNotesChanged();
}

void PhraseEditorElement2::NoteCommand_MirrorHorizontally(bool preserveStartTimes)
{
    if (EditFirstInstance(false,
                          [&](PhraseInstance& instance, PhraseNoteList& list, bool selected)
                          {
                              if (preserveStartTimes)
                                  Reverse(list, true, selected);
                              else
                                  MirrorTime(list, selected);
                              list.SortEvents();
                              FinishTimingCommand(&instance);
                          }))
        ReportNotesChanged();
}

void PhraseEditorElement2::NoteCommand_MirrorVertically()
{
    if (EditFirstInstance(false,
                          [&](PhraseInstance& instance, PhraseNoteList& list, bool selected)
                          {
                              InvertPitches(list, selected);
                              FinishTimingCommand(&instance);
                          }))
        ReportNotesChanged();
}

void PhraseEditorElement2::NoteCommand_Join()
{
    if (EditFirstInstance(false, [&](PhraseInstance&, PhraseNoteList& list, bool selected)
                          { JoinTouching(list, selected, kJoinTolerance); }))
        ReportNotesChanged();
}

void PhraseEditorElement2::NoteCommand_Legato()
{
    if (EditFirstInstance(false, [&](PhraseInstance&, PhraseNoteList& list, bool selected)
                          { Legato(list, selected); }))
        ReportNotesChanged();
}

int32_t PhraseEditorElement2::SplitPosition() const
{
    if (mode == EM_EDIT_NOTES || mode == EM_PREVIEW) return positionMarkerTick;
    return songPosition ? songPosition() : 0;
}

void PhraseEditorElement2::NoteCommand_SplitAtPlaybackPosition()
{
    const int32_t position = SplitPosition();
    if (!EditFirstInstance(true,
                           [&](PhraseInstance& instance, PhraseNoteList& list, bool selected)
                           {
                               SplitAt(list, position, selected);
                               list.SortEvents();
                               FinishTimingCommand(&instance);
                           }))
        return;
    dragOriginStarts.MakeEmpty();
    dragCurrentStarts.MakeEmpty();
    dragCurrentStarts.Add(position);
    ReportNotesChanged();
}

std::vector<int32_t> PhraseEditorElement2::GridSplitPositions(int32_t grid, int32_t length)
{
    std::vector<int32_t> positions;
    if (grid <= 0) return positions;
    for (int64_t at = 0; at < length;)
    {
        positions.push_back(static_cast<int32_t>(at));
        // Each triplet point is found from the one before, rounded to the grid, so the rounding never drifts.
        const int64_t next = at + grid;
        at = IsTripletGrid(grid) ? QuantizeTicksNearest(HeldTicks(next), grid) : next;
        if (at <= positions.back()) break;
    }
    return positions;
}

void PhraseEditorElement2::NoteCommand_SplitOnGrid()
{
    PhraseInstance* first = FirstEditedInstance();
    if (first == nullptr) return;
    // The phrase the page edits, else the phrase the command works on.
    int32_t length = first->GetLength();
    TESKEditor* editor = TESKEditor::Current();
    if (auto* page =
            editor != nullptr ? dynamic_cast<PhraseEditorElement2*>(editor->CurrentPhraseEditor()) : nullptr;
        page != nullptr && page->GetFirstPhraseInstance() != nullptr)
        length = page->GetFirstPhraseInstance()->GetLength();
    if (length <= 0) length = kDefaultSplitLength;
    const std::vector<int32_t> positions = GridSplitPositions(GetGridTicks(), length);
    if (!EditFirstInstance(true,
                           [&](PhraseInstance& instance, PhraseNoteList& list, bool selected)
                           {
                               for (int32_t at : positions)
                                   SplitAt(list, at, selected);
                               list.SortEvents();
                               FinishTimingCommand(&instance);
                           }))
        return;
    dragOriginStarts.MakeEmpty();
    dragCurrentStarts.MakeEmpty();
    for (int32_t at : positions)
        dragCurrentStarts.Add(at);
    ReportNotesChanged();
}
