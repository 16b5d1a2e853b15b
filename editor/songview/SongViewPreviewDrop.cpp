// A dragged progression dropped while the master track shows its picture lands as the picture showed it,
// whatever the drop point: the release never lands the chords a step beside what the user saw, nor nowhere
// when it falls just outside the view.
#include "editor/songview/SongView.h"

#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "theory/ChordProgression.h"
#include "ui/window/UIWindowBase.h"

bool SongView::DropIntoPreview(PMessage* message)
{
    if (message == nullptr || message->what != FourCC("DRpr") || !IsMasterTrackDragActive()) return false;
    last_drop_error = "";
    void* dropped = nullptr;
    if (message->FindPointer("chordprogression", &dropped) == 0 && dropped != nullptr)
        fMasterChordDrops.midi_drag_state.drag_progression = static_cast<ChordProgression*>(dropped);
    PString why;
    if (!fMasterChordDrops.DropChordsOnMasterTrack(message->GetBool("allow_swap"), why))
    {
        last_drop_error = why;
        if (auto* window = dynamic_cast<UIWindowBase*>(Window()))
            UIWindowBase::ShowErrorFeedback(window, why.String());
    }
    return true;
}
