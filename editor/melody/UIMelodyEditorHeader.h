#pragma once

#include "framework/PRect.h"
#include "framework/PString.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <string>
#include <vector>

class MelodyEditorContext;
class MelodyEditorSettings;
class PFont;

// What a press or the pointer meets in the section grid.
struct melody_header_hit
{
    enum class Part
    {
        None,
        Caption,
        Append,
        Action,    // index: 0 delete, 1 rest, 2 new motive, 3 clone
        Letter,    // index: the letter, 1 to 8
        Cell,      // a cell of the row outside its icons or letters
        Variation, // index: a melody_variation_cell
    };
    Part part = Part::None;
    int32_t row = -1;     // 0 actions, 1 motive, 2 rhythm, 3 variation, 4 rest/hold
    int32_t section = -1; // index into the settings' sections
    int32_t index = -1;
    bool resizeZone = false;
};

// A drag in the "REST/HOLD:" row: which part of the caesura arrow the press took.
struct caesura_drag
{
    enum class Grip
    {
        None,
        Start, // the left head
        End,   // the right head
        Move,  // the shaft: both ends move
        New,   // outside the arrow: a new one from the press
    };
    Grip grip = Grip::None;
    int32_t section = -1;
    float pressX = 0;
    float xs = 0;
    float xe = 0;
};

// The six cells of the "VARIATION:" row, left to right.
enum melody_variation_cell : int32_t
{
    kVariationList = 0,
    kVariationOffset,
    kVariationTranspose,
    kVariationMirrorH,
    kVariationMirrorV,
    kVariationContour,
    kVariationCells,
};

// A drag of the offset, transpose or contour cell: the value and pointer at the press.
struct variation_drag
{
    int32_t section = -1;
    int32_t cell = -1;
    PPoint press;
    float startValue = 0;
    bool ctrl = false;
};

// What decides the list icon's colour.
struct melody_list_state
{
    bool anyEnabled = false;
    bool applied = true;
};

// The section grid above the melody editor's piano roll: a caption column and one column per section with
// five rows ("ACTIONS:", "MOTIVE:", "RHYTHM:", "VARIATION:", "REST/HOLD:"), then the "+seg" cell that appends
// a one-bar section. Section columns are as wide as their sections play in the piano roll under the grid, so
// a section's edge lies over its last note's end; dragging the right edge of a cell resizes the section.
class UIMelodyEditorHeader : public UIElement
{
public:
    static constexpr int32_t kRows = 5;
    static constexpr float kResizeZone = 8.0f;
    static constexpr float kLeftMargin = 4.0f;

    UIMelodyEditorHeader(MelodyEditorContext* context, float captionWidth);
    ~UIMelodyEditorHeader() override;

    // Rebuilds the columns from the current settings.
    void Regenerate();

    void CalculateLimits() override;
    void Draw(PDrawSurface* surface) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseMoved(PPoint point, UITransitMode transit, PMessage* dragged) override;
    void MouseWheel(PPoint point, float delta, int modifiers) override;
    void UpdateHelpText(PPoint point) override;

    // The grid's geometry for the current frame and melody (also refreshes the piano roll's horizontal
    // scale so that both show the same span).
    void Layout();
    // The scale (pixels per quarter) at which the whole melody fits the grid's width.
    float FitScale() const;
    float RowHeight() const { return fRowHeight; }
    float CaptionWidth() const { return fCaptionWidth; }
    float PixelsPerQuarter() const { return fPixelsPerQuarter; }
    // The pixel span of a section's column; empty for an index outside the sections.
    PRect SectionRect(int32_t section) const;
    // The section's context menu, opened at a window point.
    void OpenSectionMenu(int32_t section, PPoint where);
    PRect CellRect(int32_t section, int32_t row) const;
    PRect IconRect(int32_t section, int32_t row, int32_t index) const;
    PRect AppendRect() const;
    melody_header_hit HitTest(PPoint point) const;
    // The help text at a point, as the pointer shows it.
    std::string HelpTextAt(PPoint point) const;

    // ---- the caesura arrows of the "REST/HOLD:" row (MelodyCaesuraArrow.cpp). A press with the primary
    // button clicks or drags, any other removes the arrow; rest sections ignore both.
    void CaesuraPress(int32_t section, PPoint point, int buttons);
    // A click at x: past the arrow's end moves the end there, inside it the kind steps inactive, rest, held;
    // elsewhere the start goes there.
    void CaesuraClick(int32_t section, float x);
    void CaesuraRemove(int32_t section);
    // A drag's press, its moves and its release (then the ends are put in order and the change reported).
    void CaesuraBeginDrag(int32_t section, float x);
    void CaesuraDragTo(float x);
    void CaesuraEndDrag();
    // The window x of a melody tick, and the snapped tick inside the section at a window x.
    float CaesuraTickX(int64_t tick) const;
    int32_t CaesuraTickAt(int32_t section, float x) const;
    // The arrow's ends (the section's end for an open end); false when the section shows none.
    bool CaesuraSpan(int32_t section, float* xs, float* xe) const;
    // The pointer over the caesura row: the caesura cursor near a head, the resize cursor over the shaft,
    // else the arrow (also outside the row).
    CursorShape CaesuraCursorAt(const melody_header_hit& hit, float x) const;

    // ---- the variation cells of the "VARIATION:" row (MelodyVariationCell.cpp). Rest sections draw no
    // cells, but presses, drags and wheel steps over their places still edit the section.
    PRect VariationCellRect(int32_t section, int32_t cell) const;
    // The cell at x in a section's variation row, or -1.
    int32_t VariationCellAt(int32_t section, PPoint point) const;
    // A press on a cell: a plain click drags the value cells and opens the list; any other press resets the
    // value (and disables the variations from the list cell); the mirror cells flip on any press. Ctrl (0x2)
    // copies the change to every section.
    void VariationPress(int32_t section, int32_t cell, PPoint point, int buttons, int clicks, int modifiers);
    void VariationBeginDrag(int32_t section, int32_t cell, PPoint point, bool ctrl);
    void VariationDragTo(PPoint point);
    void VariationEndDrag();
    void VariationWheel(int32_t section, int32_t cell, float delta);
    std::string VariationHelpText(int32_t cell) const;
    // The colour token the list icon takes (hover aside).
    static uint32_t VariationListToken(const melody_list_state& state);

    // The message a refused new-motive or clone press shows; counts the refusal (each icon its own count,
    // kept for the process).
    static const char* RefusalText(bool clone);
    // How many refusals the icon showed so far in this process.
    static int32_t& Refusals(bool clone);

private:
    void DrawCaptions(PDrawSurface* surface);
    void DrawActionBar(PDrawSurface* surface, int32_t section, const PRect& cell);
    void DrawLetterSwitch(PDrawSurface* surface, int32_t section, bool motiveRow, const PRect& cell);
    void DrawSummaryCell(PDrawSurface* surface, int32_t section, int32_t row, const PRect& cell);
    void DrawText(PDrawSurface* surface, const char* text, float x, float y, uint32_t colour, PFont* font);
    void DrawIcon(PDrawSurface* surface, uint32_t code, uint32_t colourToken, const PRect& cell);
    void DragEdge(PPoint press, int32_t section);
    void DrawCaesura(PDrawSurface* surface, int32_t section, const PRect& cell);
    void CaesuraChanged();
    void DrawVariationCells(PDrawSurface* surface, int32_t section, const PRect& cell);
    void VariationChanged(bool record);
    float VariationValueWidth() const;

    MelodyEditorContext* fContext = nullptr;
    float fCaptionWidth = 0;
    float fRowHeight = 16;
    float fIconSize = 16;
    PFont* fFont = nullptr;
    PFont* fCaptionFont = nullptr;
    std::vector<float> fEdges; // x of each section's left edge, then the last right edge
    // The fit of a melody of total ticks, and where its notes start.
    float FitScale(int64_t total, float* noteLeft) const;
    float fPixelsPerQuarter = 1;
    int32_t fRollEnd = -1;
    float fRollScale = 0;
    melody_header_hit fHover;
    caesura_drag fCaesuraDrag;
    variation_drag fVariationDrag;
};

// Sets one transformation in every section: code 0 offset, 1 transpose, 2 the horizontal inversion bit
// (value != 0), 3 the vertical one, 4 contour, 5 disables every variation.
void ApplyTransformToAllSections(MelodyEditorSettings& settings, int32_t code, float value);
// The values a drag of the offset (ticks), transpose or contour cell gives for a pointer moved by (dx, dy)
// from the press, before limiting.
int32_t MelodyOffsetDragValue(int32_t start, float dx);
int32_t MelodyTransposeDragValue(int32_t start, float dy);
float MelodyContourDragValue(float start, float dy);

// One entry of a section's context menu: its label and the command it gives.
struct melody_section_menu_item
{
    std::string label; // empty: a separator
    uint32_t command = 0;
};
// The context menu of a section, in order; commands: 'GenS' its generation settings, 'GenB' both, 'GenM'
// motive, 'GenR' rhythm, 'RstV' reset variations, 'RndV' render with variations, 'RmUn' remove unused
// motives, 'RmSc' remove, 'Mute', 'Clon', 'Dupl' duplicate section, 'DupM' duplicate melody, 'Splt' split at
// the playback position, 'Glue'.
std::vector<melody_section_menu_item> MelodySectionMenu(const MelodyEditorContext& context, int32_t section);
// Runs one command of the section menu.
void RunMelodySectionCommand(MelodyEditorContext& context, int32_t section, uint32_t command);
