/*
 * Handles the mute and solo shortcuts for the current track, or for a folder together with its
 * members. Flags change first, then the renderer stops notes on tracks that have fallen silent,
 * and last come the view refresh, the undo step and the broadcast. With Shift, it clears mute and
 * solo across the song instead and returns early.
 */
#include "editor/inspectors/track/UITrackInspector.h"

#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "framework/TList.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"
#include "playback/AudioRenderer.h"

#include <vector>

namespace
{
// Finds direct members only: a track inside a nested folder carries that folder's id and is not
// returned. The folder itself and null slots are left out.
std::vector<Track*> MembersOfFolder(Song& song, const Track& folder)
{
    std::vector<Track*> members;
    for (Track* track : song.tracks)
        if (track != nullptr && track != &folder && track->folderId == folder.id) members.push_back(track);
    return members;
}
} // namespace

void UITrackInspector::MuteOrSoloShortcut(uint32_t code, PMessage* message, Track* track)
{
    Song* song = CurrentSong();
    if (song == nullptr) return;
    AudioRenderer* renderer = fEditor != nullptr ? fEditor->GetAudioRenderer() : nullptr;
    const auto silence = [renderer](Track* quiet)
    {
        if (renderer != nullptr && quiet != nullptr) renderer->TrackAllNotesOff(quiet);
    };
    // With Shift the shortcut is the way out of any mute and solo set-up, whatever track is current.
    if ((message->GetInt32("modi", 0) & static_cast<int32_t>(key_modifier::kShift)) != 0)
    {
        for (Track* each : song->tracks)
            if (each != nullptr && each->id != Track::kPreviewTrackId)
            {
                each->muted = 0;
                each->solo = 0;
            }
        song->muteChanged = 1;
        RefreshSongView(false);
        Record("Mute and solo disabled in all tracks");
        return;
    }
    if (track == nullptr) return;
    const bool folder = track->type == Track::kTypeFolder;
    // While a track is solo, muting one more would change nothing audible: the key solos it instead.
    const bool solo = code == FourCC("Solo") || song->IsAnyTrackSoloed();
    if (!solo)
    {
        track->SetMute(track->muted == 0);
        if (folder)
        {
            // Members take the folder's resulting state rather than toggling their own: with one
            // member muted and one not, muting the folder leaves both muted.
            const bool silenced = track->IsEffectivelyMuted();
            for (Track* member : MembersOfFolder(*song, *track))
            {
                member->SetMute(silenced);
                if (member->solo == 0 && member->IsEffectivelyMuted()) silence(member);
            }
            // The members' changes recompute the folder's flag; the folder's own choice stands.
            track->muted = silenced ? 1 : 0;
        }
        else if (track->IsEffectivelyMuted())
            silence(track);
    }
    else
    {
        const bool on = track->solo == 0;
        TList<Track*> silenced;
        if (folder)
        {
            track->SetSolo(on, nullptr);
            for (Track* member : MembersOfFolder(*song, *track))
                member->SetSolo(on, nullptr);
            track->solo = on ? 1 : 0;
            // Sounding notes are cut only after the folder and its members have their solo flags;
            // checked earlier, a member still waiting for its flag could count as muted and lose
            // its notes.
            for (Track* each : song->tracks)
                if (each != nullptr && each->type != Track::kTypeFolder && each->IsEffectivelyMuted())
                    silence(each);
        }
        else
        {
            track->SetSolo(on, &silenced);
            for (Track* quiet : silenced)
                silence(quiet);
        }
    }
    RefreshSongView(false);
    const char* name = track->GetDisplayName().String();
    // The wording follows the state after the toggle, and a mute key that acted as solo is
    // recorded as solo.
    if (solo)
        Record(track->solo != 0 ? "Track '%s' solo set" : "Track '%s' solo unset", name);
    else
        Record(track->IsEffectivelyMuted() ? "Track '%s' muted" : "Track '%s' unmuted", name);
    BroadcastTrack("TrackPropertiesChanged/MuteSoloChanged", nullptr, track, solo);
}
