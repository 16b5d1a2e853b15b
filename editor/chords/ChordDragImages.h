#pragma once

#include <cstdint>

class BasicChord;
class DatabaseRecord;
class PDrawSurface;
class Scale;
struct PPoint;

// The pictures the chord and scale browsers show under the pointer while an item is dragged: a keyboard with
// the item's notes marked, drawn (never shown) at the size its key width gives. On the thread of the window
// the drag started in. False, the image untouched, for a missing item.

// The chord's notes on a keyboard that starts at the pitch class of its lowest note; the white keys are 48
// wide for chords within three octaves, 36 within four, 24 within six, 20 beyond. Hot spot (4, 4).
bool ChordDragImage(const BasicChord& chord, PDrawSurface* image, PPoint* hotSpot);
bool ChordDragImage(DatabaseRecord* record, PDrawSurface* image, PPoint* hotSpot);
// One octave from C with every pitch class of the scale marked. Hot spot (4, 4).
bool ScaleDragImage(const Scale& scale, PDrawSurface* image, PPoint* hotSpot);
bool ScaleDragImage(DatabaseRecord* record, PDrawSurface* image, PPoint* hotSpot);
// The key that shows a scale's root on a one-octave keyboard from C: its pitch class while the scale leaves
// it out (a selected key shows the scale's notes); kNoHighlight otherwise.
uint8_t ScaleRootKey(const Scale& scale);
// The key that shows a slash chord's bass on a keyboard whose root key is rootKey: the bass's pitch class at
// or above the root (root and bass given as scale degrees, when not resolved yet, are read in C major);
// kNoHighlight without a bass.
uint8_t ChordBassKey(const BasicChord& chord, int rootKey);
// The white-key width the chord's picture uses for the octaves it spans.
int ChordDragKeyWidth(int octaves);
