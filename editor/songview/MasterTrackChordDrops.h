#pragma once

#include "editor/songview/MasterDragState.h"
#include "editor/songview/SongViewSegment.h"
#include "framework/PPoint.h"
#include "framework/PString.h"
#include "framework/TList.h"
#include "framework/TObjectList.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIElementFlags.h"

#include <cstdint>

class ChordProgression;
class PMessage;
class SongFragment;
class SongView;
class UIElement;

// What the song view does with chords brought to its master track from elsewhere: dropped files and
// progressions written into the chord slots, and the floating picture that shows where a dragged
// progression or file would land. Kept apart from the view because the drag's state and the swap slots are
// touched by nothing else; the view hands it the drops and drag moves that reach the master track.
class MasterTrackChordDrops
{
public:
    explicit MasterTrackChordDrops(SongView& view);
    ~MasterTrackChordDrops();
    MasterTrackChordDrops(const MasterTrackChordDrops&) = delete;
    MasterTrackChordDrops& operator=(const MasterTrackChordDrops&) = delete;

    // ---- chords dropped on the master track (MasterTrackChordDrops.cpp)
    // The chords read from a MIDI or MusicXML file dropped at the window point on the master track's row.
    // With Ctrl held they take the chord slots from the one under the point, one chord a slot, keeping the
    // slots' places and lengths; otherwise they come in as new slots of their own lengths from the tick under
    // the point. One undo step. False, the song as it was, with the reason in error for chords none of which
    // is set, a busy song, or a place no chord can go.
    bool DropChordFileOnMasterTrack(const segmentinfo& row, PPoint point, const dropped_chords& read,
                                    PString& error);
    // A progression that is to keep the master track's harmonic rhythm (Ctrl held, or the drag asks for it):
    // its chords one a slot from the slot under the point, as above.
    bool DropProgressionOnMasterTrack(const segmentinfo& row, PPoint point, ChordProgression& progression,
                                      PString& error);
    // With swap, the chords the dropped ones replace first go to the slots of chord_list_3 (a chord dragged
    // along the master track with Alt changes places with the ones it lands on).
    bool WriteChordsOnMasterTrack(const TList<BasicChord*>& chords, int32_t tick, bool keepRhythm, bool swap,
                                  PString& error);
    // Before a swapping drop writes: the chords it replaces go to chord_list_3's slots (keeping the rhythm,
    // one a slot from the one under the tick; free, what the chords will cover, where the first of them
    // stood). Under the song's lock.
    void SwapOutReplacedChords(const TList<BasicChord*>& chords, int32_t tick, bool keepRhythm);
    // The tick under a window x on the master track's row; never before the song's start.
    int32_t MasterTrackTickAt(const segmentinfo& row, float x) const;

    // ---- chords dragged over the master track (MasterTrackChordDrag.cpp)
    // While a progression or a MIDI or MusicXML file is dragged over the master track, a floating picture
    // of its chords stands where they would land: at the pointer with their own lengths, or with Ctrl held
    // (or a drag that asks for it) on the chord slots from the one under the pointer, in their lengths.
    // Called for every move of such a drag over the master track at the tick under the pointer; a null
    // message ends the picture (the drag left).
    void StartMasterTrackMIDIDrag(int32_t tick, PMessage* message);
    // The drop of the dragged chords at the last tick shown, as one undo step; allowSwap (the drag's
    // "allow_swap") lets Alt swap the replaced chords into chord_list_3's slots. The picture goes in every
    // case. False, the song as it was, with the reason in error.
    bool DropChordsOnMasterTrack(bool allowSwap, PString& error);
    void EndMasterTrackDrag();
    // The ground of a picture that follows a drag: rounded, in the colour, with a light edge, its blocks
    // side by side (HORIZONTAL) or one above the other (VERTICAL). The caller owns it.
    static UIElement* NewDragPictureGround(uint32_t colour, int32_t groupKind);
    // The picture of the chords: one block a chord, as wide as its length, named in the naming style and
    // scale given. The caller owns it.
    UIElement* BuildChordDragImage(const TList<BasicChord*>& chords, int32_t naming,
                                   const Scale& scale) const;
    // Hands a move of a drag over the view to the master track's picture: on the master track's chords a
    // progression or file drag shows there; anywhere else the picture goes.
    void TrackMasterTrackDrag(PPoint point, UITransitMode mode, PMessage* message);
    // The chord slot a drop at the tick fills first (the tick held inside the song); null without one.
    SongFragment* MasterDragTargetSlot(int32_t tick) const;
    // The chord slot that starts where slot ends; null after the last.
    SongFragment* MasterSlotAfter(const SongFragment* slot) const;
    // Whether any of the chords is set (an import's slots may hold none).
    static bool HoldsChords(const TList<BasicChord*>& chords);
    // The window point of a tick on the master track's row.
    PPoint MasterDragPoint(int32_t tick) const;
    // The dragged chords as copies; with keepRhythm they take the lengths of the slots from slot on.
    void MasterDragChords(TObjectList<BasicChord*>& out, SongFragment* slot, bool keepRhythm) const;
    // Builds the picture anew at the tick (at its slot's start when keeping the rhythm) in place of the one
    // shown; naming -1 takes the naming style and scale of the slot under the tick.
    void ShowMasterDragImage(int32_t tick, bool keepRhythm, int32_t naming, const Scale* scale,
                             float opacity);
    // The "Hold down Ctrl" hint, once for the view's context.
    void ShowMasterDragHint();
    master_drag_state midi_drag_state;
    // The master track's chords (their slots' places) that a chord drag along the master track took: with
    // Alt its drop swaps the chords it replaces into them.
    TObjectList<BasicChord*> chord_list_3;
    uint32_t drag_hint_layer = 0;

private:
    SongView& fView;
};
