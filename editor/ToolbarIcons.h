#pragma once

#include <cstdint>

class TESKEditor;

// What the pages' toolbars share about their icon buttons: their size and the colours of their icons.

// The side of a toolbar icon button: the system font's default line spacing, with a line height added when
// that spacing is too small to hold an icon.
int ToolbarButtonSize();

// The colour a toolbar icon is drawn in: the button's own theme entry while the editor's "use_color_icons"
// is on and the theme gives that entry a colour, else the plain icon colour. An ARGB colour (alpha set)
// is kept as it is.
uint32_t ToolbarIconColour(TESKEditor* editor, uint32_t themeEntry);

// The icon an Undo or Redo button shows while it is greyed: the disabled text colour, darkened to 160/256.
uint32_t GreyedHistoryIconColour();
