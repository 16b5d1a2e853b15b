#pragma once

#include <functional>

class GenericPresetDB;
class PBuffer;
class UIElement;

// Called with the chosen preset's group and name; true when the owner took the preset (the pop-up closes).
using PresetLoadCallback = std::function<bool(const char* group, const char* name)>;
// Fills the buffer with the owner's current state, to be saved as a preset of that group.
using PresetSaveCallback = std::function<void(const char* group, PBuffer* data)>;

// The pop-up panel of a preset store: its title, a row per preset of the group (a remove button and a link
// that loads it; in a scrolling list from GenericPresetDB::kFirstScrollingCount presets on), a rule, and a
// "Save as" button beside the name field. The caller shows the panel in a pop-up layer, which owns it; the
// store must outlive that layer.
//
// Names of the parts, for those that look into the panel: "presetpanel" (the panel), "title", "presetrow"
// (each row, its link "load" and its button "remove"), "scroller" and "list" (the scrolling list), "save"
// and "presetname".
UIElement* BuildPresetMenu(GenericPresetDB& store, const char* group, const char* title,
                           PresetLoadCallback load, PresetSaveCallback save);
