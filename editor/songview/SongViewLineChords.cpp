/*
 * Creates the chords bar for a line of the line-by-line view and carries out what its callbacks
 * ask for: chord edits, changes of line length, chord tools, previews and playback highlighting. A
 * change of length edits the song under the window's lock and the song's lock, regenerates the
 * view, and only after both locks are released broadcasts the change and records the undo step.
 * Highlighting and hovering work across chords_bars, so they reach just the bars listed there.
 */
#include "editor/TESKEditor.h"
#include "editor/chords/ChordVoicingPreview.h"
#include "editor/chords/UIChordsBar.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/Context.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/window/UIWindowBase.h"

namespace
{
constexpr int32_t kLineChordsWholeSong = 0x7fffff;

// Counts the chords bar handlers now running. The destructor lowers the count on each way out,
// early returns included, and a counter instead of a flag lets handlers nest. Copying is forbidden
// because a copy would lower the count a second time.
class LineChordsScope
{
public:
    explicit LineChordsScope(SongView* view) : fView(view)
    {
        ++fView->fStructureView.structure_handler_depth;
    }
    ~LineChordsScope() { --fView->fStructureView.structure_handler_depth; }
    LineChordsScope(const LineChordsScope&) = delete;
    LineChordsScope& operator=(const LineChordsScope&) = delete;

private:
    SongView* fView;
};

// Forgets the current fragment, marks the tracks as out of date, and then rebuilds the structure
// before rendering, so that the phrases are rendered against the new chords. ChangeLineLength
// calls this while it holds the song's lock.
void RestructureAfterChords(Song* owner)
{
    owner->SetStructureChanged(false);
    owner->currentFragment = nullptr;
    owner->InvalidateTracks(0, kLineChordsWholeSong, true);
    owner->UpdateStructure();
    owner->RenderPhrases2(false);
}
} // namespace

// Returns a new bar that this method does not store, so the caller has to take it over. The
// handlers capture this view, and one also captures the line, so both must outlive any call the
// bar makes.
UIChordsBar* SongStructureView::PrepareChordsBarForLine(SongFragment* line)
{
    auto* bar = new UIChordsBar(line, *StructureViewSettings().chordsBar, fView.SnapTicks());
    bar->zoom = fView.fitted_pixels_per_beat;
    chords_bar_handlers& on = bar->handlers;
    on.chordChanged = [this](SongFragment* slot)
    {
        LineChordsScope scope(&fView);
        if (slot == nullptr || fView.song == nullptr) return;
        // A changed chord moves nothing in time, so the tracks are rendered again without
        // rebuilding the structure.
        fView.song->InvalidateTracks(0, kLineChordsWholeSong, true);
        fView.song->RenderPhrases2(false);
        if (fView.Window() != nullptr) fView.Window()->RedrawAll();
        if (fView.chord_context != nullptr)
            fView.chord_context->NotifyAsync("FragmentDataChanged/SongViewChordChanged", slot, true);
        BasicChord named(slot->chord);
        fView.RecordUndo("Chord changed to '%s'", named.GetName(15, slot->GetScale()).String());
    };
    on.chordsRearranged = [this, line]
    {
        LineChordsScope scope(&fView);
        // The line's own song comes first, and the view's song stands in when the line has none.
        Song* owner = line->song != nullptr ? line->song : fView.song;
        if (owner == nullptr) return;
        RestructureAfterChords(owner);
        if (fView.Window() != nullptr) fView.Window()->RedrawAll();
        RegenerateSongView();
    };
    on.lineResized = [this](SongFragment* resized, int32_t change)
    {
        LineChordsScope scope(&fView);
        ChangeLineLength(resized, change);
    };
    on.chordRightClicked = [this](SongFragment* slot, UIChordsBarBox* box)
    {
        LineChordsScope scope(&fView);
        OpenChordToolForClick(slot, box, fView.CurrentModifiers());
    };
    on.chordDoubleClicked = [this](SongFragment* slot, UIChordsBarBox*)
    {
        LineChordsScope scope(&fView);
        if (slot == nullptr) return;
        // The range is read before the mode switch, so that the zoom does not depend on the slot
        // once the line view has been left.
        const int32_t start = slot->start;
        const int32_t end = slot->start + slot->length;
        fView.SetEditingMode(0);
        fView.ZoomTimelineToRange(false, start, end);
    };
    on.boxHovered = [this](UIChordsBarBox* chosen)
    {
        for (UIChordsBar* other : chords_bars)
            for (UIChordsBarBox* box : other->Boxes())
                if (box != chosen && box->IsHovered())
                {
                    box->SetHovered(false);
                    if (box->Window() != nullptr) box->Invalidate();
                }
    };
    on.playPart = [this](SongFragment* slot, bool toEnd)
    {
        if (fView.editor == nullptr || slot == nullptr) return;
        // Playback may end after the view is gone. The callback therefore holds a weak pointer and
        // tests it before it touches this.
        std::weak_ptr<bool> alive = fView.fAlive;
        fView.editor->PlaySongSection(slot->start, slot->start + slot->length, 1, toEnd,
                                      [this, alive]
                                      {
                                          // A position of -1 switches off the highlight on each
                                          // bar.
                                          if (!alive.expired()) HighlightPlayingChordBoxes(-1);
                                      });
    };
    on.chordClicked = [this](SongFragment* slot)
    {
        LineChordsScope scope(&fView);
        if (slot == nullptr || *StructureViewSettings().previewClick != 1) return;
        ++structure_chord_previews;
        // The clicked chord sounds with its own voicing, as on the voicing track.
        if (fView.editor != nullptr)
            PreviewChordWithVoicing(slot->GetChord(), slot->GetScale(), fView.editor);
    };
    return bar;
}

// Keeps the message in both feedback fields even when no window can show it. The cast gives null
// for a missing window or one of another kind.
void SongStructureView::RefuseLineLengthChange()
{
    last_structure_refusal = "The composition is busy: the line keeps its length.";
    fView.last_feedback = last_structure_refusal;
    if (auto* host = dynamic_cast<UIWindowBase*>(fView.Window()))
        UIWindowBase::ShowErrorFeedback(host, last_structure_refusal);
}

// The window's lock is waited for (its other holders keep it for a moment, and a resize that came meanwhile
// would otherwise be refused); the song's lock is only tried, so that the window's thread never stalls behind
// a render or a save.
void SongStructureView::ChangeLineLength(SongFragment* line, int32_t delta)
{
    if (line == nullptr || delta == 0 || fView.song == nullptr) return;
    UIElementWindow* window = fView.Window();
    // Growing and shrinking take separate paths. The delta is in ticks, 256 to a beat, so 512 is
    // reported as 2 beats.
    if (delta > 0)
    {
        fView.song->UpdateStructure();
        SongFragment* root = fView.song->GetRootFragment();
        // The last tick of the line is looked up, because the end tick already belongs to what
        // follows: a line from 1024 with length 1024 is searched at 2047.
        SongFragment* holder = root != nullptr
                                   ? SongFragment::FindFragmentAt(line->start + line->length - 1, root, -1)
                                   : nullptr;
        fView.song->currentFragment = holder;
        if (holder == nullptr) return;
        const bool windowLocked = window != nullptr && window->LockWindow();
        // If there is a window and its lock fails, the song's lock is not even tried. Without a
        // window the song's lock alone decides.
        const bool granted = (window == nullptr || windowLocked) && fView.song->trackLock.TryLock();
        if (granted)
        {
            holder->length += delta;
            fView.song->InsertTime(holder->start + holder->length, delta);
            RestructureAfterChords(fView.song);
            // The song is released before the view is regenerated, while the window's lock is held
            // until that is done.
            TESKEditor::UnlockSong(fView.song);
            RegenerateSongView();
        }
        if (windowLocked) window->UnlockWindow();
        if (!granted)
        {
            RefuseLineLengthChange();
            return;
        }
        if (Context* context = fView.OwningContext())
            context->Broadcast("SongStructureChanged", nullptr, nullptr, 0, nullptr, false);
        fView.RecordUndo("%d beats added to line", delta / 256);
        return;
    }
    const int32_t oldEnd = line->start + line->length;
    int32_t newEnd = oldEnd + delta;
    // The cut cannot reach before the start of the song, and removed is then smaller than asked:
    // an end at 1024 with a delta of -2000 removes 1024 ticks.
    if (newEnd < 0) newEnd = 0;
    const int32_t removed = oldEnd - newEnd;
    const bool windowLocked = window != nullptr && window->LockWindow();
    const bool granted = (window == nullptr || windowLocked) && fView.song->trackLock.TryLock();
    if (granted)
    {
        for (Track* track : fView.song->tracks)
        {
            // Phrases are split at both edges of the cut first, so that one reaching across an
            // edge keeps its part outside the removed range.
            track->SplitPhrasesAt(newEnd);
            track->SplitPhrasesAt(oldEnd);
        }
        fView.song->RemoveTime(newEnd, removed);
        TESKEditor::UnlockSong(fView.song);
        RegenerateSongView();
    }
    if (windowLocked) window->UnlockWindow();
    if (!granted)
    {
        RefuseLineLengthChange();
        return;
    }
    if (Context* context = fView.OwningContext())
        context->Broadcast("SongStructureChanged", nullptr, nullptr, 1, nullptr, false);
    // Reports what was really removed, in whole beats: 384 ticks read as 1.
    fView.RecordUndo("%d beats removed from line", removed / 256);
}

void SongStructureView::OpenChordToolForClick(SongFragment* slot, UIChordsBarBox* box, uint32_t modifiers)
{
    if (slot == nullptr) return;
    const structure_view_settings settings = StructureViewSettings();
    // Shift wins when both keys are held. Each combination has its own setting for the tool.
    const int8_t tool = (modifiers & SongView::kShiftKey) != 0  ? *settings.shiftRightClick
                        : (modifiers & SongView::kCtrlKey) != 0 ? *settings.ctrlRightClick
                                                                : *settings.rightClick;
    fView.fChordTools.active_chord_tool = 0;
    last_chord_tool_for_click = tool;
    PRect cell{0, 0, 0, 0};
    if (box != nullptr)
    {
        const PRect frame = box->GetFrame();
        const PRect view = fView.GetFrame();
        // The tool gets the box in the view's own coordinates: a box at 300 in a view starting at
        // 100 is passed as 200. Without a box the rectangle stays empty.
        cell = PRect{frame.left - view.left, frame.top - view.top, frame.right - view.left,
                     frame.bottom - view.top};
    }
    switch (tool)
    {
    case 0:
        fView.fChordTools.OpenChordOptionsTopLayer(slot, cell);
        break;
    case 1:
        fView.fChordTools.OpenChordBuilderLayer(slot, cell);
        break;
    case 2:
        fView.fChordTools.OpenQuickSuggestionLayer(slot, cell);
        break;
    case 3:
        fView.fChordTools.OpenCircleOfFifthLayer(slot, cell);
        break;
    case 4:
        fView.fChordTools.OpenTonnetzLayer(slot, cell);
        break;
    case 5:
        fView.fChordTools.OpenKeyboardLayer(slot, cell);
        break;
    case 6:
        fView.fChordTools.OpenMIDIKeyboardLayer(slot, cell);
        break;
    default:
        break;
    }
}

// Moves the playing mark of each bar to the box under the given tick. A negative position clears
// the marks, and so does a renderer that is missing or not playing, whatever position was passed.
void SongStructureView::HighlightPlayingChordBoxes(int position)
{
    // The hub whose renderer the cursor follows.
    RTSongRendererHandler* hub = fView.editor != nullptr ? fView.editor->PlaybackHub() : nullptr;
    RTSongRenderer* renderer = hub != nullptr ? hub->GetRenderer(0) : nullptr;
    if (renderer == nullptr || !renderer->IsPlaying()) position = -1;
    for (UIChordsBar* bar : chords_bars)
    {
        UIChordsBarBox* current = bar->playingBox;
        auto covers = [position](const UIChordsBarBox* box)
        {
            const SongFragment* slot = box->Slot();
            // The end tick is excluded: a slot from 0 with length 1024 covers 1023 but not 1024,
            // where the next slot takes over.
            return slot != nullptr && slot->start <= position && position < slot->start + slot->length;
        };
        // While the cursor stays inside the same box nothing is repainted, which keeps frequent
        // calls cheap.
        if (position >= 0 && current != nullptr && covers(current)) continue;
        if (current != nullptr)
        {
            current->SetPlaying(false);
            if (current->Window() != nullptr) current->Invalidate();
            // Only the box in playingBox is ever switched off here, so the pointer has to follow
            // the mark. It stays null when the position lies outside this bar's line.
            bar->playingBox = nullptr;
        }
        if (position < 0) continue;
        for (UIChordsBarBox* box : bar->Boxes())
            if (covers(box))
            {
                box->SetPlaying(true);
                if (box->Window() != nullptr) box->Invalidate();
                bar->playingBox = box;
            }
    }
}
