#pragma once

#include <string>

class SongView;
class Track;
class UIPopUp;

// The Idea Tool "Options" menu of a track: the generation check items, then clearing, saving and loading the
// track's idea settings (".vqIDEA" files in the idea library's folder), then copying and pasting them. The
// pop-up is emptied and filled afresh, so its marks follow the track's fields. Every item holds the view
// and the track's id: a track deleted while a file panel is up is looked up again and not found.
void InitializeIdeasPopup(UIPopUp& popUp, Track& track, SongView& view);

namespace ideas_menu
{
inline constexpr const char* kSaveTitle = "Save track idea settings";
inline constexpr const char* kLoadTitle = "Load track idea settings";
inline constexpr const char* kProposedName = "New Idea";
inline constexpr const char* kFilter = "Track Idea Files (*.vqIDEA):*.vqIDEA:All Files:*.*";

// The steps behind the items, for the file panels' callbacks (and tests): each runs on the window's thread
// and changes the track under the song's lock; the entries the track lost are kept by the song editor until
// its next rebuild, which follows at once ('Rege'). The text shown, empty when all went well.
const char* Clear(SongView& view, int trackId);
const char* Paste(SongView& view, int trackId);
void Copy(SongView& view, int trackId);
// The chosen path of a save or load panel.
std::string Save(SongView& view, int trackId, const char* path);
std::string Load(SongView& view, int trackId, const char* path);
} // namespace ideas_menu
