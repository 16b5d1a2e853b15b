#pragma once

#include "standalone/AudioDeviceCommands.h"

#include <cstdint>
#include <vector>

class PMessage;
class UIButton;
class UICheckBox;
class UIElement;
class UIMenuField;

// The pieces the standalone's settings pages are built from: the page group, rows, menu fields that show a
// list of menu items, check boxes and the "Hints..." button.
namespace settings_rows
{
inline constexpr float kPageInset = 16;
// What a page paints under its rows: the window's ground, so that a page shown in place of another leaves
// nothing of it behind.
inline constexpr uint32_t kPageGround = 0xF00000;
// The label column of the MIDI page's menus, and the indent of the rows below them.
inline constexpr float kMIDILabelColumn = 108;
inline constexpr uint32_t kHintsCode = FourCC("morH");

// A horizontal group of controls, left-aligned.
UIElement* NewRow();
// A row that starts with a fixed gap of indent pixels.
UIElement* NewIndentedRow(float indent);
// A fixed gap in pixels.
UIElement* NewGap(float width, float height);
// A drop-down with a caption in a label column of the given width; it shows "Select" until an item is marked.
UIMenuField* NewMenuField(const char* caption, float captionWidth, const char* help);
// Empties the field's menu and fills it from the items (each posts its command when chosen), then shows the
// marked one and takes the enabled state.
void FillMenu(UIMenuField* field, const std::vector<AudioMenuItem>& items, bool enabled);
// The field shows the single disabled entry text.
void ShowOnly(UIMenuField* field, const char* text);
// The message a menu item of a device or value menu posts.
PMessage ItemMessage(const AudioMenuItem& item);
UICheckBox* NewCheckBox(const char* label, const char* help, const PMessage& message, bool checked);
// The "Hints..." button: posts 'morH' with the button and the text (and "line" when line is not negative).
UIButton* NewHintsButton(const char* text, int32_t line);
} // namespace settings_rows
