#pragma once

#include "framework/TList.h"

#include <cstdint>
#include <functional>

class Song;
class SongFragment;
class TESKEditor;
class UIStructureInspector;

// The chord-slot commands of the master track as four-character codes: selection moves ('nexC', 'prvC',
// 'extR', 'extL'), inserting a beat or a bar ('MIn1', 'MInM'), delete, cut, copy, paste, paste over,
// duplicate ('MDl!', 'Xmas', 'Cmas', 'Vmas', 'Vma2', '2xma'), glue and swap ('ChGl', 'SwCh'), copies between
// master tracks A and B ('CpMA', 'CpMB', 'CpMO', 'CpMS'), the timeline region ('TimR') and the structure
// set-up ('Stru'). The master track inspector hands its messages here with its own selection; the commands
// reach the song, the views and the undo history only through the hooks, so a test drives them without a
// window. Window thread.
class MasterTrackCommands
{
public:
    struct hooks
    {
        // The song under its lock (null: refused) and its release.
        std::function<Song*()> lockSong;
        std::function<void(Song*)> unlockSong;
        // The editor window's lock; false when refused.
        std::function<bool()> lockWindow;
        std::function<void()> unlockWindow;
        // The song view's playback position, and moving it.
        std::function<int32_t()> playbackPosition;
        std::function<void(int32_t)> setPlaybackPosition;
        // The node the song view shows (the root, or the part or line zoomed into); null: the root.
        std::function<SongFragment*()> displayFragment;
        std::function<void()> redrawSongView;
        std::function<void()> rebuildSongView;
        // A broadcast of the master track inspector, not delivered back to it; fromEditor sends it through
        // the editor's bus context instead.
        std::function<void(const char* name, SongFragment* object, bool fromEditor)> broadcast;
        std::function<void(const char* text)> recordUndo;
        std::function<void(const char* text)> showError;
        std::function<void(int32_t start, int32_t end)> setTimelineRegion;
        std::function<void()> openStructureSetup;
        // The chord options layer, when it is open, follows the newly selected chord.
        std::function<void(SongFragment*)> chordOptionsFollow;
    };

    explicit MasterTrackCommands(hooks hooks) : fHooks(std::move(hooks)) {}

    // Runs the command; false for a code that is not one of these. selection is the inspector's selection
    // list: glue and swap read it, glue drops the chords it removes, and the commands that remove chord slots
    // drop those from it too.
    bool Handle(uint32_t code, TList<SongFragment*>& selection);

    // The hooks for an editor: its song and window, the song editor's view and active view, the timeline
    // inspector's region and the structure inspector's set-up.
    static hooks ForEditor(TESKEditor& editor);

private:
    void MoveSelection(Song& song, bool forward);
    void ExtendSelection(Song& song, bool right);
    void InsertTime(Song& song, bool bar);
    void Delete(Song& song);
    void Cut(Song& song);
    void Paste(Song& song, bool overwrite);
    void Duplicate(Song& song);
    void Glue(TList<SongFragment*>& selection);
    void Swap(TList<SongFragment*>& selection);
    void CopyBetween(uint32_t code);
    void TimelineRegion(Song& song, TList<SongFragment*>& selection);
    void CommonTail(Song& song, const char* label);
    void Broadcast(const char* name, SongFragment* object, bool fromEditor = false);
    void Record(const char* label);
    SongFragment* Display(Song& song);

    hooks fHooks;
};
