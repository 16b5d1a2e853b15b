#pragma once

#include "framework/PString.h"
#include "ui/toolkit/UIElement.h"

#include <cstdint>

class UIList;

// Bits of a row's drag flags.
namespace list_drag
{
constexpr uint8_t kNotDraggable = 0x1;
constexpr uint8_t kUnderParent = 0x2;
constexpr uint8_t kGroupConstraint = 0x4;
} // namespace list_drag

// One row of a UIList: its place in the tree (parent, level, child count), its marks (selected, expanded,
// visible), its selection mode and drag flags, the caller's data and the text the list's filter searches.
// A row may carry a content element that the list shows instead of the row itself. The base draws only the
// row decorations (expander and insertion line), which subclasses call from their Draw.
class UIListItem : public UIElement
{
public:
    UIListItem(UIList* list, UIElement* content);
    ~UIListItem() override;

    bool IsSelected() const { return selected; }
    void* GetData() const { return data; }
    void SetNotSelectable() { selectable = false; }
    // Select and deselect without a callback; rows that cannot be selected stay as they are.
    void Activate();
    void Deactivate();
    // True when the filter does not occur in the search text (ASCII case ignored).
    bool IsFilteredOut(const char* filter) const;
    // Repaints the part of the row inside its list.
    void Repaint();

    void MouseDown(PPoint where, int buttons, int clicks, int modifiers) override;
    void MouseWheel(PPoint where, float delta, int modifiers) override;
    void Trackpad(PPoint where, float dx, float dy, int modifiers) override;

    // Draws the expander (moving rowRect's left edge to the indented one) and, for the first row or in
    // lists without row gaps, the insertion line.
    virtual void DrawRowDecorations(PDrawSurface* renderer, PRect* rowRect);
    virtual bool MakeDragImage(PDrawSurface* image, bool* ownsPixels, PPoint* hotSpot, PPoint* where);
    virtual void DrawDropTargetFrame(PDrawSurface* renderer);

    // The element the list holds as its child for this row.
    UIElement* RowElement() { return content != nullptr ? content : this; }

    UIElement* accessory = nullptr;
    float accessoryOffsetX = 0, accessoryOffsetY = 0;
    int32_t* expandedVariable = nullptr;
    UIElement* content;
    UIListItem* parent = nullptr;
    UIList* list;
    int16_t level = 0;
    int16_t childCount = 0;
    bool selected = false;
    bool expanded = true;
    bool visible = true;
    bool shownReported = false;
    bool keepOnClear = false;
    bool selectable = true;
    uint8_t dragFlags = 0;
    int8_t selectionMode = 0;
    bool expandable = false;
    bool striped = false;
    bool ownsText = false;
    PString searchText;
    void* data = nullptr;
    char* text = nullptr;
    float expanderBox[4] = {0, 0, 0, 0};
    int32_t groupId = 0;
};
