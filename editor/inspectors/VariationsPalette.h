#pragma once

#include <cstdint>

class Context;
class Track;
class UIButton;
class UIElement;
class VariationDB;

// The extended add-variation palette: the variations of the library by category in two columns, each a
// button that sends 'TCon' with "name" to receiver (posted to its looper when it has one). A click closes the
// palette unless Ctrl is held, so several can be added in a row. For a track (track not null) the variations
// flagged for tracks only are offered too.
//
// Only one palette is open at a time: the process remembers its layer.
void OpenNewVariationsMenu(UIButton* button, Context* receiver, Track* track, const VariationDB* library);

// The palette's content without opening it (what the layer shows).
UIElement* BuildVariationsPalette(Context* receiver, bool forTrack, const VariationDB* library);

// The variations excluded from a palette for a phrase or a track.
uint32_t VariationsPaletteExclusion(bool forTrack);
