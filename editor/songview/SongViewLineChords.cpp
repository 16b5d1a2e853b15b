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

class LineChordsScope
{
public:
    explicit LineChordsScope(SongView* view) : fView(view) { ++fView->structure_handler_depth; }
    ~LineChordsScope() { --fView->structure_handler_depth; }
    LineChordsScope(const LineChordsScope&) = delete;
    LineChordsScope& operator=(const LineChordsScope&) = delete;

private:
    SongView* fView;
};

void RestructureAfterChords(Song* owner)
{
    owner->SetStructureChanged(false);
    owner->currentFragment = nullptr;
    owner->InvalidateTracks(0, kLineChordsWholeSong, true);
    owner->UpdateStructure();
    owner->RenderPhrases2(false);
}
} // namespace

UIChordsBar* SongView::PrepareChordsBarForLine(SongFragment* line)
{
    auto* bar = new UIChordsBar(line, *StructureViewSettings().chordsBar, SnapTicks());
    bar->zoom = fitted_pixels_per_beat;
    chords_bar_handlers& on = bar->handlers;
    on.chordChanged = [this](SongFragment* slot)
    {
        LineChordsScope scope(this);
        if (slot == nullptr || song == nullptr) return;
        song->InvalidateTracks(0, kLineChordsWholeSong, true);
        song->RenderPhrases2(false);
        if (Window() != nullptr) Window()->RedrawAll();
        if (chord_context != nullptr)
            chord_context->NotifyAsync("FragmentDataChanged/SongViewChordChanged", slot, true);
        BasicChord named(slot->chord);
        RecordUndo("Chord changed to '%s'", named.GetName(15, slot->GetScale()).String());
    };
    on.chordsRearranged = [this, line]
    {
        LineChordsScope scope(this);
        Song* owner = line->song != nullptr ? line->song : song;
        if (owner == nullptr) return;
        RestructureAfterChords(owner);
        if (Window() != nullptr) Window()->RedrawAll();
        RegenerateSongView();
    };
    on.lineResized = [this](SongFragment* resized, int32_t change)
    {
        LineChordsScope scope(this);
        ChangeLineLength(resized, change);
    };
    on.chordRightClicked = [this](SongFragment* slot, UIChordsBarBox* box)
    {
        LineChordsScope scope(this);
        OpenChordToolForClick(slot, box, CurrentModifiers());
    };
    on.chordDoubleClicked = [this](SongFragment* slot, UIChordsBarBox*)
    {
        LineChordsScope scope(this);
        if (slot == nullptr) return;
        const int32_t start = slot->start;
        const int32_t end = slot->start + slot->length;
        SetEditingMode(0);
        ZoomTimelineToRange(false, start, end);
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
        if (editor == nullptr || slot == nullptr) return;
        std::weak_ptr<bool> alive = fAlive;
        editor->PlaySongSection(slot->start, slot->start + slot->length, 1, toEnd,
                                [this, alive]
                                {
                                    if (!alive.expired()) HighlightPlayingChordBoxes(-1);
                                });
    };
    on.chordClicked = [this](SongFragment* slot)
    {
        LineChordsScope scope(this);
        if (slot == nullptr || *StructureViewSettings().previewClick != 1) return;
        ++structure_chord_previews;
        // The clicked chord sounds with its own voicing, as on the voicing track.
        if (editor != nullptr) PreviewChordWithVoicing(slot->GetChord(), slot->GetScale(), editor);
    };
    return bar;
}

void SongView::RefuseLineLengthChange()
{
    last_structure_refusal = "The composition is busy: the line keeps its length.";
    last_feedback = last_structure_refusal;
    if (auto* host = dynamic_cast<UIWindowBase*>(Window()))
        UIWindowBase::ShowErrorFeedback(host, last_structure_refusal);
}

void SongView::ChangeLineLength(SongFragment* line, int32_t delta)
{
    if (line == nullptr || delta == 0 || song == nullptr) return;
    UIElementWindow* window = Window();
    if (delta > 0)
    {
        song->UpdateStructure();
        SongFragment* root = song->GetRootFragment();
        SongFragment* holder = root != nullptr
                                   ? SongFragment::FindFragmentAt(line->start + line->length - 1, root, -1)
                                   : nullptr;
        song->currentFragment = holder;
        if (holder == nullptr) return;
        const bool windowLocked = window != nullptr && window->TryLockWindow();
        const bool granted = (window == nullptr || windowLocked) && song->trackLock.TryLock();
        if (granted)
        {
            holder->length += delta;
            song->InsertTime(holder->start + holder->length, delta);
            RestructureAfterChords(song);
            TESKEditor::UnlockSong(song);
            RegenerateSongView();
        }
        if (windowLocked) window->UnlockWindow();
        if (!granted)
        {
            RefuseLineLengthChange();
            return;
        }
        if (Context* context = OwningContext())
            context->Broadcast("SongStructureChanged", nullptr, nullptr, 0, nullptr, false);
        RecordUndo("%d beats added to line", delta / 256);
        return;
    }
    const int32_t oldEnd = line->start + line->length;
    int32_t newEnd = oldEnd + delta;
    if (newEnd < 0) newEnd = 0;
    const int32_t removed = oldEnd - newEnd;
    const bool windowLocked = window != nullptr && window->TryLockWindow();
    const bool granted = (window == nullptr || windowLocked) && song->trackLock.TryLock();
    if (granted)
    {
        for (Track* track : song->tracks)
        {
            track->SplitPhrasesAt(newEnd);
            track->SplitPhrasesAt(oldEnd);
        }
        song->RemoveTime(newEnd, removed);
        TESKEditor::UnlockSong(song);
        RegenerateSongView();
    }
    if (windowLocked) window->UnlockWindow();
    if (!granted)
    {
        RefuseLineLengthChange();
        return;
    }
    if (Context* context = OwningContext())
        context->Broadcast("SongStructureChanged", nullptr, nullptr, 1, nullptr, false);
    RecordUndo("%d beats removed from line", removed / 256);
}

void SongView::OpenChordToolForClick(SongFragment* slot, UIChordsBarBox* box, uint32_t modifiers)
{
    if (slot == nullptr) return;
    const structure_view_settings settings = StructureViewSettings();
    const int8_t tool = (modifiers & kShiftKey) != 0  ? *settings.shiftRightClick
                        : (modifiers & kCtrlKey) != 0 ? *settings.ctrlRightClick
                                                      : *settings.rightClick;
    fChordTools.active_chord_tool = 0;
    last_chord_tool_for_click = tool;
    PRect cell{0, 0, 0, 0};
    if (box != nullptr)
    {
        const PRect frame = box->GetFrame();
        const PRect view = GetFrame();
        cell = PRect{frame.left - view.left, frame.top - view.top, frame.right - view.left,
                     frame.bottom - view.top};
    }
    switch (tool)
    {
    case 0:
        fChordTools.OpenChordOptionsTopLayer(slot, cell);
        break;
    case 1:
        fChordTools.OpenChordBuilderLayer(slot, cell);
        break;
    case 2:
        fChordTools.OpenQuickSuggestionLayer(slot, cell);
        break;
    case 3:
        fChordTools.OpenCircleOfFifthLayer(slot, cell);
        break;
    case 4:
        fChordTools.OpenTonnetzLayer(slot, cell);
        break;
    case 5:
        fChordTools.OpenKeyboardLayer(slot, cell);
        break;
    case 6:
        fChordTools.OpenMIDIKeyboardLayer(slot, cell);
        break;
    default:
        break;
    }
}

void SongView::HighlightPlayingChordBoxes(int position)
{
    // The hub whose renderer the cursor follows.
    RTSongRendererHandler* hub = editor != nullptr ? editor->PlaybackHub() : nullptr;
    RTSongRenderer* renderer = hub != nullptr ? hub->GetRenderer(0) : nullptr;
    if (renderer == nullptr || !renderer->IsPlaying()) position = -1;
    for (UIChordsBar* bar : chords_bars)
    {
        UIChordsBarBox* current = bar->playingBox;
        auto covers = [position](const UIChordsBarBox* box)
        {
            const SongFragment* slot = box->Slot();
            return slot != nullptr && slot->start <= position && position < slot->start + slot->length;
        };
        if (position >= 0 && current != nullptr && covers(current)) continue;
        if (current != nullptr)
        {
            current->SetPlaying(false);
            if (current->Window() != nullptr) current->Invalidate();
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
