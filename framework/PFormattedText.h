#pragma once

#include "framework/PPoint.h"
#include "framework/PString.h"

#include <cstdint>
#include <vector>

class PDrawSurface;
class PFont;
class PFontManager;
class UIElement;

// One piece of laid-out text or one inline object.
struct text_run
{
    enum Kind : uint8_t
    {
        Text = 0,
        TabStop = 1, // sets a tab stop to the current x
        Tab = 2,     // moves x right to a tab stop
        Icon = 3,
        Bitmap = 4,
        Element = 5,
    };

    int32_t x = 0; // left edge in the block
    int32_t y = 0; // top of the run's line in the block
    int32_t width = 0;
    int32_t height = 0;
    int32_t start = 0; // byte range in the block's text
    int32_t length = 0;
    uint32_t colour = 0;  // 0 = the block's colour
    float sizeFactor = 1; // 1 = the block's size; > 0 a multiple of it; < 0 an absolute size of -factor
    uint8_t style = 0;    // text_style bits
    Kind kind = Text;
    bool startsLine = false; // follows a line break
    bool spaceAfter = false; // a word boundary follows (wrapping only)
    int32_t tabStop = 0;     // the two tab kinds: the stop's number
    uint32_t iconCode = 0;
    float iconScale = 1;
    PDrawSurface* bitmap = nullptr; // not owned; a registered live object
    UIElement* element = nullptr;   // not owned; a registered live object
    float elementAlignment = -1;    // -1 = bottom on the text's bottom, 0.5 = centred on the text
    PString63 fontName;             // empty = the block's font name
    PFont* font = nullptr;          // one reference held by the block
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t lineGap = 0;
    int32_t lineAscent = 0; // the largest ascent of the run's line
};

// A block of text with a font and a colour that measures and draws itself. A text holding both '[' and ']'
// is marked up (see TextMarkup.h) and, like any text with a wrap width, is laid out into runs and lines;
// other text is plain: split into lines at line breaks and drawn line by line.
class PFormattedText
{
public:
    // A null text is empty; a null font means the font manager's system font. The block holds one reference
    // to its font.
    PFormattedText(const char* text, PFont* font, uint32_t colour);
    PFormattedText(const PString& text, PFont* font, uint32_t colour);
    ~PFormattedText();
    PFormattedText(const PFormattedText&) = delete;
    PFormattedText& operator=(const PFormattedText&) = delete;

    // Nothing happens when the text is the current one.
    void SetText(const char* text);
    void SetText(const PString& text);
    const PString& Text() const { return fText; }
    // Takes a reference to the new font (null: the system font) and gives the old one back.
    void SetFont(PFont* font);
    PFont* Font() const { return fFont; }
    uint32_t Colour() const { return fColour; }
    void SetColour(uint32_t colour) { fColour = colour; }
    // 0 = no wrapping.
    void SetWrapWidth(int16_t width);
    int16_t WrapWidth() const { return fWrapWidth; }
    bool HasMarkup() const { return fHasMarkup; }

    // Lays out or measures as needed. For a plain text in a font rotated by 90 or 270 degrees width and
    // height are swapped. Either pointer may be null.
    void GetSize(int32_t* width, int32_t* height);
    // Without the swap.
    int32_t GetWidth();
    int32_t GetHeight();

    // Runs and lines of a marked-up or wrapped text.
    void Layout();
    // Layout for a marked-up or wrapped text, else the plain measure.
    void Measure();
    // Draws the block with its top-left corner at origin (null: (0, 0)), holding the font manager's lock;
    // false when the lock was refused or there is nothing to draw into.
    bool Draw(PDrawSurface* surface, const PPoint* origin);
    // Shortens a text wider than maxWidth with "..." at the end or, with atStart, at the start. Cuts fall
    // on character boundaries. A marked-up text cut at its end keeps its tags up to the cut and its dots
    // take the look of the character before them; cut at its start it becomes the plain text it showed.
    void Truncate(int32_t maxWidth, bool atStart);
    // Grows or shrinks the block's font until its layout just fits the box; returns that font with one new
    // reference.
    PFont* FitToBox(int32_t maxWidth, int32_t maxHeight);

    // The runs of the last layout or measure.
    const std::vector<text_run>& Runs() const { return fRuns; }

private:
    void Invalidate();
    void CheckFontSize();
    void ReleaseRuns();
    void MeasurePlain();
    void AssignRunFonts(PFontManager& manager);
    void MeasureRuns(PFontManager& manager);
    void BreakLines();
    void TruncateMarkup(PFontManager& manager, int32_t maxWidth);
    PFontManager* Manager() const;
    void ChangeFont(PFont* font); // takes over one reference

    PString63 fText;
    uint32_t fColour;
    int16_t fWrapWidth = 0;
    PFont* fFont = nullptr;
    float fRecordedFontSize = 0;
    bool fHasMarkup = false;
    bool fLaidOut = false;
    bool fMeasured = false;
    std::vector<text_run> fRuns;
    int32_t fCachedWidth = -1;
    int32_t fCachedHeight = -1;
    int32_t fWidth = 0;
    int32_t fHeight = 0;
};
