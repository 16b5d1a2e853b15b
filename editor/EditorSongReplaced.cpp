#include "editor/TESKEditor.h"

#include "framework/Context.h"
#include "model/song/Song.h"
#include "playback/SF2Roster.h"
#include "ui/window/UIWindowBase.h"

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
