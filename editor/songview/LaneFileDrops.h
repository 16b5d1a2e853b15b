#pragma once

#include "editor/songview/SongViewSegment.h"
#include "framework/PPoint.h"
#include "framework/PString.h"

#include <array>
#include <cstdint>
#include <vector>

class PMessage;
class PhraseEditorElement2;
class PhraseInstance;
class Song;
class SongView;
class Track;
class UIElement;

// The song view's drops on its track lanes and the previews of drags over them: a MIDI file handed to a
// lane's own import, the tracks a file of several tracks spreads over the lanes below, the new tracks made
// for what found no lane, and the picture of those while the drag lasts. A class of its own because a drop's
// records live from the drag's first move to its lane's last word on the file; the view hands it the drops
// and moves that reach the lanes.
class LaneFileDrops
{
public:
    explicit LaneFileDrops(SongView& view);
    ~LaneFileDrops();
    LaneFileDrops(const LaneFileDrops&) = delete;
    LaneFileDrops& operator=(const LaneFileDrops&) = delete;

    // A MIDI file for a track goes through its lane's own import, whether it was dropped on the lane (at the
    // point), on the track's header or below the tracks (fromStart: the file comes in from the lane's first
    // tick in place of all the track's phrases, its further tracks not spread over the lanes below). The lane
    // reads it, asks its import options when the file needs them, and once it keeps the phrase deletes the
    // phrases it replaces and asks the window for the undo step; a drop that keeps nothing changes nothing.
    // False with the reason in error when the lane does not take the file; the song is as it was then.
    bool DropMIDIFileOnLane(segmentinfo& row, PPoint point, bool fromStart, const PMessage& message,
                            PString& error);
    // The import options of a file of several tracks dropped below the tracks chose all its tracks: the
    // track made for the drop (and its lane) goes, and a new track for each of the file's tracks with notes
    // holds that track's notes from the view's first tick, all as one undo step.
    void LaneChoseAllTracks(Song* imported, PhraseEditorElement2* lane);
    // A new track below the tracks for each of those tracks of a dropped file's import, holding its notes
    // (the options' last choices of controllers and key switches applied) from the tick: with keepStarts
    // from where the file has them after it, less the silence they all begin with when the options trim
    // it; else as the spread of a lane's drop at the tick places them (SpreadTickOf), less what each loses
    // of the spread's silence. The caller holds the song's lock. The end of the last phrase placed (0 when
    // none).
    int32_t AddTracksOfDroppedFile(Song& imported, const std::vector<int>& indices, int32_t tick,
                                   bool keepStarts);
    // Ends the preview of a lane below the one a drag spreads over: a kept track of a file (file) with the
    // import options' controllers, controller lanes and key switches, less the silence the spread's tracks
    // share when the options trim it (so that the tracks keep their places beside each other).
    void FinishSpreadLane(PhraseEditorElement2& lane, bool file, bool keep);
    // The options of the lane's dropped file trim its silence: the silence its preview (shown) shares with
    // the file's tracks spread over the lanes below and those waiting for new tracks, from the preview's
    // start, which all of them lose when kept; -1 when the lane's drop spreads nothing.
    int32_t SharedDropSilence(const PhraseInstance& shown, PhraseEditorElement2* from);
    // A lane's dropped file is in, or was given up: a track made below the tracks for a drop that kept
    // nothing goes again.
    void LaneFileDropFinished(bool kept, PhraseEditorElement2* lane);
    // The lanes that a rebuild took away (or the view's own, as it goes) end the drops they showed: open
    // options close without keeping, and a lane whose track left the song lets go of the preview that went
    // with it.
    void EndDropsOfGoneLanes(const std::vector<PhraseEditorElement2*>& gone);
    // The track made below the tracks for a file whose lane's drop has not ended; 0 when none.
    int32_t drop_made_track_id = 0;
    // That track, when the lanes a rebuild took away gave its drop up: it goes once they are all ended.
    int32_t gone_drop_track_id = 0;
    // While a lane takes a file handed to it (under the song's lock), a given-up drop is only noted.
    bool handing_drop_to_lane = false;
    bool lane_drop_given_up = false;
    bool ending_gone_lane_drops = false;
    // Takes away the preview of the lane a drag hovers and of the lanes its file spreads over (a drop comes
    // next, which places what was dropped itself).
    void EndLaneDragPreviews();
    // Repaints what a lane's drag preview changed, the ticks from..to (or the whole lane), in every band and
    // note display that shows the lane's track. False when the lane is neither one of the view's bands nor
    // one of the line-by-line view's note displays.
    bool RepaintLaneDragPreview(int32_t from, int32_t to, bool wholeLane, const PhraseEditorElement2* lane);
    // A lane's file preview in the DAW view: code 0 shows the file's further tracks on the following lanes,
    // 1 ends them (keeping them when keep is 1). Each keeps its distance from the lane's own track, and the
    // lane's preview moves later where one of them would begin before the song's start. The tracks that
    // found no lane below are kept on new tracks below the tracks, in the drop's undo step.
    void SpreadLaneDrag(int code, Song* imported, int keep, PhraseEditorElement2* from);
    // The lane the drag hovers; null when none.
    PhraseEditorElement2* drag_preview_lane = nullptr;
    // The last move over the view carried a file drag.
    bool file_drag_over = false;
    // The kinds of notes each track a preview repainted held at its last repaint (its header shows them):
    // a file spread over the DAW view's lanes repaints several tracks a step.
    struct shown_note_kinds
    {
        const Track* track;
        std::array<uint8_t, 4> kinds;
    };
    std::vector<shown_note_kinds> drag_preview_kinds;
    bool spreading_lane_drag = false;
    // What the last spread of a file left without a lane: its import, the indices of those tracks in it and
    // the tick the previews stand at.
    Song* lane_spread_import = nullptr;
    std::vector<int> lane_spread_rest;
    int32_t lane_spread_tick = 0;
    // Where the phrase of the track under the pointer begins in the file: the others keep their distance
    // from it.
    int32_t lane_spread_lead_start = 0;
    // The tick a phrase of the spread's file that begins at start in it lands at, beside the lane's preview
    // at tick (never before the song's start).
    int32_t SpreadTickOf(int32_t start, int32_t tick) const;
    // The silence the spread's tracks lose when they are kept (SharedDropSilence), and the tick it is
    // counted from.
    int32_t lane_spread_silence = 0;
    int32_t lane_spread_silence_from = 0;
    // What a phrase of the spread at the tick loses of that silence.
    int32_t SpreadSilenceAt(int32_t tick) const;
    // Set when a kept spread added tracks, until the view is rebuilt for them.
    bool lane_spread_added_tracks = false;
    // While a spread leaves tracks without a lane, a picture of them below the last lane: one block a track,
    // as long as its phrase and named after it, starting where the previews do. The window's layer id (0:
    // none) and the tracks it shows.
    uint32_t lane_spread_rest_layer = 0;
    std::vector<int> lane_spread_rest_shown;
    void ShowLaneSpreadRest(PhraseEditorElement2* from);
    void EndLaneSpreadRest();
    // The picture's blocks for those tracks of the import (null when none has a phrase).
    UIElement* BuildLaneSpreadRestImage(Song& imported, const std::vector<int>& indices) const;
    // How far before the previews the picture starts: as far as the earliest of those tracks begins before
    // them (0 when none does).
    int32_t SpreadRestLeadIn(Song& imported, const std::vector<int>& indices) const;

private:
    SongView& fView;
};
