#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongView.h"
#include "model/song/Track.h"

#include <algorithm>
#include <array>

namespace
{
constexpr std::array<const char*, 22> kLaneEditLabels = {
    "Notes created",
    "Notes moved",
    "Notes resized",
    "Notes deleted",
    "Note parameter changed",
    "Chord changed",
    "Line drawn",
    "Freehand drawn",
    "Line edited",
    "Freehand edited",
    "Magnet edited",
    "Notes divided",
    "Notes joined",
    "Phrase replaced",
    "Mute edited",
    "Lock edited",
    "Envelope point removed",
    "Envelope point moved",
    "MIDI dropped",
    "Phrase split",
    "Phrases joined",
    "Phrase auto-generation option changed",
};
constexpr int kLineDrawn = 6;
constexpr int kLineEdited = 8;
} // namespace

const char* SongView::LaneEditLabel(int reason)
{
    // A reason outside the table is clamped to its ends before it picks a label.
    const int clamped = std::clamp(reason, 0, static_cast<int>(kLaneEditLabels.size()) - 1);
    return kLaneEditLabels[static_cast<size_t>(clamped)];
}

void SongView::RecordLaneEdit(int reason)
{
    UpdateLayout(true);
    // Straight lines are drawn into curves only; the tracks' notes stay as they were.
    if (reason != kLineDrawn && reason != kLineEdited) BroadcastChange("TrackContentsChanged", nullptr);
    RecordUndo("%s", LaneEditLabel(reason));
}

void SongView::InstallLaneCallbacks(PhraseEditorElement2* lane)
{
    if (lane == nullptr) return;
    PhraseEditorCallbacks& callbacks = lane->callbacks;
    callbacks.editDone = [this](int reason) { RecordLaneEdit(reason); };
    callbacks.noteSelectionChanged = [this, lane](PhraseInstance* instance, int index)
    {
        SetNoteInspectorTarget(lane, instance, index);
        ClearActiveInstanceExcept(lane);
    };
    // A lane asks the others to let go of their selection: all of it, or all but its own track's notes.
    callbacks.laneSelection = [this](bool all, Track* track, PhraseEditorElement2*)
    { return all || track == nullptr ? DeselectAllNotes() : DeselectNotesOfOtherTracks(track); };
    callbacks.playPositionSet = [this](int tick, PhraseEditorElement2*)
    { SetTimelinePosition(std::max(tick, 0), false, false); };
}
