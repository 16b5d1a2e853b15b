#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/FourCC.h"
#include "framework/PString.h"
#include "model/song/Track.h"
#include "ui/controls/CreateUIElementT.h"
#include "ui/controls/UIspec.h"
#include "ui/toolkit/UIButton.h"

#include <algorithm>
#include <array>
#include <memory>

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
    if (pending_phrase_editor != nullptr && FinishPhraseAdd(true))
    {
        BroadcastChange("TrackContentsChanged", nullptr);
        return;
    }
    UpdateLayout(true);
    // Straight lines are drawn into curves only; the tracks' notes stay as they were.
    if (reason != kLineDrawn && reason != kLineEdited) BroadcastChange("TrackContentsChanged", nullptr);
    RecordUndo("%s", LaneEditLabel(reason));
}

void SongView::InstallLaneCallbacks(PhraseEditorElement2* lane)
{
    if (lane == nullptr) return;
    lane->noteInspector = note_inspector;
    PhraseEditorCallbacks& callbacks = lane->callbacks;
    callbacks.editDone = [this](int reason) { RecordLaneEdit(reason); };
    // The lane's own edits (its buttons, history arrows, cuts and glues) are reported by the same codes.
    callbacks.notification = [this](int code) { RecordLaneEdit(code); };
    callbacks.phraseSelected = [this](PhraseInstance* instance, PhraseEditorElement2* from)
    { PostPhraseSelectionChanged(OwningContext(), instance, from); };
    callbacks.noteSelectionChanged = [this, lane](PhraseInstance* instance, int index)
    {
        SetNoteInspectorTarget(lane, instance, index);
        ClearActiveInstanceExcept(lane);
        // In note editing the composite lane's tracks follow the note selection, whichever lane made it.
        SelectTracksOfSelectedNotes();
    };
    // A lane asks the others to let go of their selection: all of it, or all but its own track's notes.
    callbacks.laneSelection = [this](bool all, Track* track, PhraseEditorElement2*)
    { return all || track == nullptr ? DeselectAllNotes() : DeselectNotesOfOtherTracks(track); };
    callbacks.playPositionSet = [this](int tick, PhraseEditorElement2*)
    { SetTimelinePosition(std::max(tick, 0), false, false); };
    callbacks.spreadMIDIFile =
        [this](signed char code, PPoint, Song* imported, int keep, PhraseEditorElement2* from)
    { fLaneDrops.SpreadLaneDrag(code, imported, keep, from); };
    callbacks.fileDropFinished = [this](bool kept, PhraseEditorElement2* from)
    { fLaneDrops.LaneFileDropFinished(kept, from); };
    callbacks.phraseAdded = [this](PhraseEditorElement2* from) { pending_phrase_editor = from; };
    callbacks.dragPreviewChanged = [this](int32_t from, int32_t to, bool whole, PhraseEditorElement2* lane)
    { return fLaneDrops.RepaintLaneDragPreview(from, to, whole, lane); };
    callbacks.allTracksChosen = [this](Song* imported, PhraseEditorElement2* from)
    { fLaneDrops.LaneChoseAllTracks(imported, from); };
    callbacks.sharedDropSilence = [this](const PhraseInstance& shown, PhraseEditorElement2* from)
    { return fLaneDrops.SharedDropSilence(shown, from); };
}

namespace
{
struct live_row
{
    const char* label;
    uint32_t icon;
    const char* help;
    const char* descriptor;
};
constexpr std::array<live_row, 3> kLiveRows = {{
    {"Offset", FourCC("arlr"), "Timing offset",
     "[{-1/2=-3}][{-1/4=-2}][{-1/8=-1}][{+0=0}][{+1/8=1}][{+1/4=2}][{+1/2=3}](MODERN)('Timing offset applied "
     "on "
     "track phrases')"},
    {"Tempo", FourCC("metr"), "Change playback tempo",
     "[{25%=-4}][{50%=-2}][{100%=0}][{200%=2}][{400%=4}](MODERN)('Playback tempo of track phrases')"},
    {"Velocity", FourCC("Velo"), "Velocity setting",
     "[{Pattern=0}][{Key=1}][{Blend=2}](MODERN)('Playback velocity of track phrases\n\n[b]Pattern[/b]: use "
     "original velocity\n[b]Key[/b]: use the MIDI key velocity\n[b]Blend[/b]: combine the original pattern "
     "and "
     "the MIDI key velocities')"},
}};
} // namespace

live_mode_values& SongView::LiveValuesOf(Track* track)
{
    std::unique_ptr<live_mode_values>& slot = live_values[track];
    if (!slot) slot = std::make_unique<live_mode_values>();
    // Shown clamped; the track keeps what it had until a control writes.
    slot->offset = static_cast<int8_t>(std::clamp<int>(track->timingOffset, -3, 3));
    slot->tempo = static_cast<int8_t>(std::clamp<int>(track->playbackTempo, -4, 4));
    slot->velocity = static_cast<uint8_t>(std::min<int>(track->velocitySource, 2));
    return *slot;
}

UIElement* SongView::GenerateLiveModeTrackUI(Track* track)
{
    if (track == nullptr) return nullptr;
    live_mode_values& values = LiveValuesOf(track);
    auto* column = new UIElement(VERTICAL, "live controls", 0, 0);
    column->SetSpacing(0);
    for (size_t i = 0; i < kLiveRows.size(); ++i)
    {
        const live_row& row = kLiveRows[i];
        const UIspec spec(row.descriptor, 0);
        UIElement* control = nullptr;
        // The control writes the shown value; the track takes it then, and only then. The typed factory
        // reads the rows' "MODERN": compact fields that fit the header column, where rows of seven buttons
        // would be cut off.
        if (i == 0)
            control = CreateUIElementT(values.offset, spec,
                                       [track, &values](UIElement*) { track->timingOffset = values.offset; });
        else if (i == 1)
            control = CreateUIElementT(values.tempo, spec,
                                       [track, &values](UIElement*) { track->playbackTempo = values.tempo; });
        else
            control =
                CreateUIElementT(values.velocity, spec,
                                 [track, &values](UIElement*) { track->velocitySource = values.velocity; });
        PString name(row.label);
        name += " value";
        control->SetName(name.String());
        auto* label = new UIButton(row.label, std::function<void(UIButton*)>{});
        label->SetupAsIconButton(row.icon, row.icon, true, row.help, 0, 0.8f, 0xA00000, 0xA10000);
        label->SetName(row.label);
        label->SetEnabled(false);
        auto* line = new UIElement(HORIZONTAL, row.label, 0, 0);
        line->AddChildren(label, control);
        column->AddChild(line);
    }
    return column;
}
