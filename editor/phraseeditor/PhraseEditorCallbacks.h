#pragma once

#include "framework/PPoint.h"

#include <cstdint>
#include <functional>

class PhraseEditorElement2;
class PhraseInstance;
class PhraseNoteEvent;
class Song;
class Track;

// The events the element reports to its owner; an empty slot is skipped. Owners learn of the element's
// events only here: they never subclass it. The numbers are the slots' numbers in the owners' vocabulary.
struct PhraseEditorCallbacks
{
    std::function<void(PhraseInstance*, PhraseEditorElement2*)> phraseSelected;                 // 0
    std::function<void(int tick, PhraseEditorElement2*)> playPositionSet;                       // 1
    std::function<bool(bool, Track*, PhraseEditorElement2*)> laneSelection;                     // 2
    std::function<void(PPoint, PhraseNoteEvent*)> notePopup;                                    // 3
    std::function<void(int code)> notification;                                                 // 4
    std::function<void(PPoint)> doubleClick;                                                    // 5
    std::function<void(PhraseInstance*, int index)> noteSelectionChanged;                       // 6
    std::function<void(int earliestStart)> notesMoving;                                         // 7
    std::function<void()> dragFinished;                                                         // 8
    std::function<void()> clickEdit;                                                            // 9
    std::function<void(int index)> noteClicked;                                                 // 10
    std::function<void(bool onEmptySpot, PPoint)> rightClick;                                   // 11
    std::function<void(void** preset, int* channel, double* tempo)> auditionSetup;              // 12
    std::function<void(const char* path)> fileDropped;                                          // 13
    std::function<void(PhraseEditorElement2*)> ownPositionSet;                                  // 14
    std::function<void(signed char, PPoint, Song*, int, PhraseEditorElement2*)> spreadMIDIFile; // 15
    // An edit of the notes or curves ended; the reason names it (0 notes created ... 21, as the song view's
    // undo labels count them).
    std::function<void(int reason)> editDone; // 16
    // A dropped file's drop ended: kept, or not (its import options given up, or nothing to keep), when
    // what the owner made for it goes too.
    std::function<void(bool kept, PhraseEditorElement2*)> fileDropFinished; // 17
    // A note drawn outside every phrase made a phrase for it on a track (TakeAddedPhrase hands it over).
    std::function<void(PhraseEditorElement2*)> phraseAdded; // 18
    // The drag preview changed between two ticks of the lane's track (what it covered before and what it
    // covers now), or over the whole lane when its note range is worked out again. An owner that draws the
    // element repaints that and answers true; otherwise the element's window is repainted whole.
    std::function<bool(int32_t fromTick, int32_t toTick, bool wholeLane, PhraseEditorElement2*)>
        dragPreviewChanged;
    // A dropped file's options chose all its tracks (offered when the drop asked for it): the lane's own
    // preview is given up, and the owner brings in every track of the imported song, a track each.
    std::function<void(Song* imported, PhraseEditorElement2*)> allTracksChosen;
    // A dropped file's options trim its silence while the owner shows the file's further tracks beside the
    // lane's preview: the silence they all share from the preview's start, which each of them loses so that
    // they stay together; below 0 when the owner shows none (the preview loses its own).
    std::function<int32_t(const PhraseInstance& shown, PhraseEditorElement2*)> sharedDropSilence;
};
