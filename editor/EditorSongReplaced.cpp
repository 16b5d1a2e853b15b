#include "editor/TESKEditor.h"

#include "framework/Context.h"
#include "model/song/Song.h"
#include "playback/SF2Roster.h"
#include "ui/window/UIWindowBase.h"

void TESKEditor::ForgetOldSong(Song* song)
{
    // A fragment of the old song is no selection in the new one (an undo step finds its own again).
    fSelectedFragment = nullptr;
    if (fSongReplacedHook) fSongReplacedHook(song);
    // The inspectors keep fragments, phrases and tracks of the song they show: they take the new one now,
    // before the old one is deleted, not at the fuller refresh that follows once the caller is done.
    if (fBusContext != nullptr) fBusContext->Broadcast("SongChanged", nullptr, song, 0, nullptr, false);
}

void TESKEditor::RefreshAfterSongReplaced()
{
    UIWindowBase* window = GetWindow();
    if (window == nullptr || !window->LockWindow()) return;
    window->RedrawAll();
    Song* song = GetSong();
    if (fSongReplacedHook) fSongReplacedHook(song);
    if (fBusContext != nullptr)
    {
        fBusContext->Broadcast("SongChanged", nullptr, song, 0, nullptr, false);
        fBusContext->Broadcast("SongStructureChanged", nullptr, nullptr, 1, nullptr, false);
        Track* selected = song != nullptr ? song->GetSelectedTrack(0) : nullptr;
        fBusContext->Broadcast("TrackSelectionChanged", nullptr, selected, 0, nullptr, false);
    }
    window->RequestLayout(nullptr, 0, 0);
    window->RedrawAll();
    // No note the old song queued may sound after the switch.
    if (SF2Roster* roster = SF2Roster::Instance()) roster->ClearQueue();
    window->UnlockWindow();
}
