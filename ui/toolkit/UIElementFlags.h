#pragma once

#include <cstdint>

// The element flags, the group kinds and the layout words of the element tree. Their values are the ones
// widgets and stored layouts use, so they are plain integers rather than enum classes.

constexpr uint32_t UI_FLAGS_NONE = 0;
constexpr uint32_t UI_TEMPORARILY_EXCLUDED_FROM_LAYOUT = 0x1;
constexpr uint32_t UI_REQUIRES_MOUSE_MOVED_EVENTS = 0x2;
constexpr uint32_t UI_RADIO_BUTTON = 0x4;
constexpr uint32_t UI_REQUIRES_MOUSE_DOWN_EVENTS = 0x8;
constexpr uint32_t UI_SHOW_HELP_TEXT = 0x10;
constexpr uint32_t UI_STOP_MOUSE_DOWN_SEARCH_HORIZONTALLY = 0x20;
constexpr uint32_t UI_WILL_DRAW = 0x40;
constexpr uint32_t UI_RESTRICT_CHILDREN_CLIPPING_RECT = 0x80;
constexpr uint32_t UI_RADIO_BUTTON_IN_PARENT = 0x100;
constexpr uint32_t UI_REMOVE_WHEN_SIZED_TO_SMALLER_THAN_MINIMUM = 0x200;
constexpr uint32_t UI_RADIO_BUTTON_CHECK_FIRST_CHILD = 0x400;
constexpr uint32_t UI_USE_PARENTS_DATAPOSITION = 0x800;
constexpr uint32_t UI_CHECK_CHILDREN_FOR_EXCLUDING_FROM_LAYOUT = 0x800; // the same bit, read by groups
constexpr uint32_t UI_ALLOW_H_RESIZE = 0x1000;
constexpr uint32_t UI_ALLOW_V_RESIZE = 0x2000;
constexpr uint32_t UI_SCROLLGROUP_BORDER_SPECIAL_HANDLING = 0x4000;
constexpr uint32_t UI_ASK_BEFORE_MOUSE_DOWN = 0x8000;
constexpr uint32_t UI_ADJUST_MINIMUM_WIDTH = 0x40000;
constexpr uint32_t UI_ADJUST_MINIMUM_HEIGHT = 0x80000;
constexpr uint32_t UI_ADJUST_MAXIMUM_WIDTH = 0x100000;
constexpr uint32_t UI_ADJUST_MAXIMUM_HEIGHT = 0x200000;
constexpr uint32_t UI_DRAW_AFTER_CHILDREN = 0x400000;
constexpr uint32_t UI_RADIO_BUTTON_CHECK_GRANDCHILDREN = 0x800000;
constexpr uint32_t UI_MAXIMUM_WIDTH_IS_MINIMUM_OF_MAXWS = 0x1000000;
constexpr uint32_t UI_MAXIMUM_HEIGHT_IS_MINIMUM_OF_MAXHS = 0x2000000;
constexpr uint32_t UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN = 0x4000000;
constexpr uint32_t UI_STOP_MOUSE_DOWN_SEARCH = 0x8000000;
constexpr uint32_t UI_SET_PREFERRED_WIDTH_TO_MINIMUM = 0x10000000;
constexpr uint32_t UI_FORWARD_MOUSE_MOVED_TO_PARENT = 0x20000000;
constexpr uint32_t UI_DATAPOSITION_CONTENT_MODE = 0x40000000;
constexpr uint32_t UI_FORWARD_MOUSE_WHEEL_TO_PARENT = 0x80000000;

// Group kinds. The layout engine lays out the first three; the others belong to the widgets that override
// the layout operations.
constexpr int32_t HORIZONTAL = 1;
constexpr int32_t VERTICAL = 2;
constexpr int32_t VERTICAL_MATRIX = 3;
namespace ui_group_kind
{
constexpr int32_t kTabulator = 4;
constexpr int32_t kList = 5;
constexpr int32_t kTabGroup = 6;
constexpr int32_t kScrollGroup = 7;
constexpr int32_t kParagraph = 8;
constexpr int32_t kAutoGroup = 102;
constexpr int32_t kBorder = 103;
constexpr int32_t kLabelGroup = 104;
constexpr int32_t kButtonGroup = 106;
constexpr int32_t kWrappingRow = 107;
constexpr int32_t kSelectorGroup = 108;
constexpr int32_t kFlowRow = 109;
constexpr int32_t kWrappingLabel = 110;
// A button that breaks its label into lines where it is narrow: placed as a widget, measured as a group.
constexpr int32_t kWrappingButton = 111;
// A list row whose text breaks into lines where the list is narrower than it: measured as a widget, laid
// out again at each width the list gives it.
constexpr int32_t kWrappingListRow = 112;
} // namespace ui_group_kind

// Weights along the parent group's axis.
constexpr float NO_RESIZE = -2.0f;
constexpr float PROPORTIONAL_RESIZE = 0.0f;
namespace ui_weight
{
constexpr float kTabStop = -3.0f;
}

// Layout rule words: targets (bits 8-13), source (bits 4-7), operation (bits 0-3).
constexpr uint16_t UI_SET_PREFW = 0x100;
constexpr uint16_t UI_SET_PREFH = 0x200;
constexpr uint16_t UI_SET_MINW = 0x400;
constexpr uint16_t UI_SET_MAXW = 0x800;
constexpr uint16_t UI_SET_MINH = 0x1000;
constexpr uint16_t UI_SET_MAXH = 0x2000;
constexpr uint16_t UI_TO_PREFW = 0x10;
constexpr uint16_t UI_TO_PREFH = 0x20;
constexpr uint16_t UI_TO_MINW = 0x30;
constexpr uint16_t UI_TO_MAXW = 0x40;
constexpr uint16_t UI_TO_MINH = 0x50;
constexpr uint16_t UI_TO_MAXH = 0x60;

// The mode of MouseMoved.
enum UITransitMode : int32_t
{
    UI_TRANSIT_INSIDE = 1,
    UI_TRANSIT_ENTERED = 2,
    UI_TRANSIT_EXITED = 3,
};

// Notification codes an element receives through Notify.
namespace ui_notify
{
constexpr uint32_t kHide = 0x48696465;   // 'Hide'
constexpr uint32_t kShow = 0x53686F77;   // 'Show'
constexpr uint32_t kRemove = 0x52656D6F; // 'Remo'
constexpr uint32_t kDrag = 0x44726167;   // 'Drag'
// The window lost the keyboard focus: a press held in it may never see its release.
constexpr uint32_t kFocusLost = 0x426C7572; // 'Blur'
// A note-name setting (octave numbering, sharps or flats, accidental signs) changed: a text made from a note
// name is made again.
constexpr uint32_t kNoteNamesChanged = 0x4E616D65; // 'Name'
} // namespace ui_notify

// The kinds of element search a window runs.
enum class UISearchKind
{
    Drop,
    MouseMoved,
    MouseDown,
    // Every element under the point (the wheel and the help texts ask so).
    Any,
};
