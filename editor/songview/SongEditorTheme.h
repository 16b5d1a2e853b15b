#pragma once

#include <cstdint>

class UIColorManager;

// The theme entries of the Composition page and of everything it holds (workspace, phrases, notes, timeline,
// master track, track headers, inspectors and browsers, pop-ups, transport and toolbar buttons, controller
// lanes), registered when the page's context is made so that the colour page lists them under their names.
namespace song_editor_theme
{
constexpr uint32_t kGenerateButton = 0x570000;

// Registers every entry in its fixed order. An entry the manager already has keeps its value (a loaded theme
// wins) and takes the name; "GENERATE button color" alone starts from its default every time.
void RegisterEntries(UIColorManager& manager);
} // namespace song_editor_theme
