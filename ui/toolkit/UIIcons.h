#pragma once

#include <cstdint>

class PDrawSurface;

// The built-in icons: SVG templates named by four-character codes ('warn' is 0x7761726E), filled with a
// colour and a size and rasterised once per (code, width, height, colour) into a process-wide cache. The
// bitmaps belong to the cache and live until the process ends: callers keep the pointer and never free it.
// Any thread may ask.

// The icon in the colour of the token at the size; null for a code that no icon has. A height of 0 or less
// is the line height of the default font; a width of 0 or less is the height. 'xxxx' stands for 'dbas'.
PDrawSurface* GetIconBitmap(uint32_t code, uint32_t colourToken, int height, int width);

// A new bitmap from a template whose placeholders follow the argument kind (0: red, green, blue, height,
// width; 1: height, width; 2: width, height; 3: width, height, red, green, blue; 4: width, height and the
// colour twice). The bitmap always exists; it has no pixels when the template does not fit its kind, does not
// parse or cannot be rasterised (a message on standard output says which).
PDrawSurface* RenderSVGTemplate(const char* svgTemplate, int kind, int height, int width, uint32_t colour);

// Table access for tests and the icon browser: the number of rows, and the code and kind of a row (false
// outside the table).
int CountIconTableRows();
// Rows in the icon cache (for tests: the cache only ever grows).
int CountCachedIcons();
bool GetIconTableRow(int index, uint32_t* code, int* kind);
