#pragma once

class BasicChord;
class DatabaseRecord;
class PDrawSurface;
class Scale;
struct PPoint;

// The pictures the chord and scale browsers show under the pointer while an item is dragged: a keyboard with
// the item's notes marked, drawn (never shown) at the size its key width gives and fitted into the drag
// cursor. On the thread of the window the drag started in. False, the image untouched, for a missing item.

// The chord's notes on a keyboard that starts at the pitch class of its lowest note; the white keys are 48
// wide for chords within three octaves, 36 within four, 24 within six, 20 beyond. Hot spot (4, 4).
bool ChordDragImage(const BasicChord& chord, PDrawSurface* image, PPoint* hotSpot);
bool ChordDragImage(DatabaseRecord* record, PDrawSurface* image, PPoint* hotSpot);
// One octave from C with every pitch class of the scale marked. Hot spot (4, 4).
bool ScaleDragImage(const Scale& scale, PDrawSurface* image, PPoint* hotSpot);
bool ScaleDragImage(DatabaseRecord* record, PDrawSurface* image, PPoint* hotSpot);
// The white-key width the chord's picture uses for the octaves it spans.
int ChordDragKeyWidth(int octaves);
