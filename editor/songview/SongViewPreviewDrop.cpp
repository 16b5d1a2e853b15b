// A dragged phrase or progression dropped while the view shows where it would land lands as it was shown:
// the lane's preview becomes the phrase (its tick and the pitch it followed), the master track's picture
// becomes the chords. The drop point is not read again, so the release never lands a step beside what the
// user saw, and the phrase is not made a second time.
#include "editor/songview/SongView.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "theory/ChordProgression.h"
#include "ui/window/UIWindowBase.h"

#include <string_view>

namespace
{
constexpr const char* kPreviewSongBusyText = "The song is busy: nothing was changed.";
constexpr const char* kPhraseContainerName = "Phrase Container";
} // namespace

bool SongView::HasPhraseDropPreview() const
{
    PhraseEditorElement2* lane = drag_preview_lane;
    if (lane == nullptr || !piano_rolls.HasItem(lane) || !lane->DragPreviewActive()) return false;
    const PhraseInstance* shown = lane->ShownDragPreview();
    return shown != nullptr && shown->track != nullptr && shown->track->ContainsPhrase(shown);
}

bool SongView::CloseInPlaceEditor(bool apply)
{
    if (!apply || !HasPhraseDropPreview())
    {
        EndLaneDragPreviews();
        return false;
    }
    PhraseEditorElement2* lane = drag_preview_lane;
    Track* track = lane->ShownDragPreview()->track;
    auto* window = dynamic_cast<UIWindowBase*>(Window());
    // Kept under the song's lock; a song a render or a save holds is not waited for: the preview goes (as
    // every preview leaves, once the song is free) and the song keeps what it had.
    if (song == nullptr || !song->trackLock.TryLock())
    {
        last_drop_error = kPreviewSongBusyText;
        if (window != nullptr) UIWindowBase::ShowErrorFeedback(window, kPreviewSongBusyText);
        EndLaneDragPreviews();
        return false;
    }
    // Taken out of the view's hands first: ending the other previews must not end this one.
    drag_preview_lane = nullptr;
    PhraseInstance* kept = lane->FinishDragPreview(true);
    // What a drop gives a phrase beyond what its preview showed: an empty container's beat on a drum track.
    if (kept != nullptr && track->type == Track::kTypePercussion &&
        std::string_view(kept->definition.name.String()) == kPhraseContainerName)
    {
        GiveContainerDefaultBeat(*kept);
        track->MarkAllDirty(true);
        track->Update();
    }
    song->trackLock.Unlock();
    EndLaneDragPreviews();
    if (kept == nullptr) return false;
    const PhraseController* generator = kept->definition.note_generator.get();
    if (generator != nullptr && std::string_view(generator->name.String()) == "Melody Generator")
        if (ContextRef phraseContext = Context::FindByName("Phrase"))
            phraseContext->SendMessage(FourCC("msg0"), false, 0);
    RecordUndo("Phrase '%s' added to track '%s' @%.2f", kept->definition.name.String(),
               track->GetDisplayName().String(), static_cast<double>(kept->start) / 256.0);
    PostTrackContentsChanged(OwningContext(), track, lane);
    Invalidate();
    return true;
}

bool SongView::DropIntoPreview(PMessage* message)
{
    if (message == nullptr) return false;
    const uint32_t what = message->what;
    if (what == FourCC("DRpr") && IsMasterTrackDragActive())
    {
        last_drop_error = "";
        void* dropped = nullptr;
        if (message->FindPointer("chordprogression", &dropped) == 0 && dropped != nullptr)
            midi_drag_state.drag_progression = static_cast<ChordProgression*>(dropped);
        PString why;
        if (!DropChordsOnMasterTrack(message->GetBool("allow_swap"), why))
        {
            last_drop_error = why;
            if (auto* window = dynamic_cast<UIWindowBase*>(Window()))
                UIWindowBase::ShowErrorFeedback(window, why.String());
        }
        return true;
    }
    if ((what != FourCC("DRph") && what != FourCC("DRpr")) || !HasPhraseDropPreview()) return false;
    last_drop_error = "";
    CloseInPlaceEditor(true);
    return true;
}
