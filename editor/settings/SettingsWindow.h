#pragma once

#include "editor/MIDIOutputChoices.h"
#include "editor/settings/MiscellaneousSettingsPage.h"

#include <cstdint>
#include <functional>

class TESKEditor;
class UIMenuField;
class UIElement;
class UITabGroup;

inline constexpr const char* kSettingsWindowName = "Settings";

// What a deliverable adds in front of the shared pages (the standalone's device pages); may be empty.
using LeadingSettingsPages = std::function<void(TESKEditor& editor, UITabGroup* tabs)>;

// The settings window: a tab group whose tabs are the settings pages, the deliverable's own pages first,
// then the pages both deliverables share.
UITabGroup* GenerateSettingsPanel(TESKEditor& editor, SettingsDeliverable deliverable,
                                  const LeadingSettingsPages& leadingPages);

// Where the local model is installed, shown in the settings window under root: its "Miscellaneous" page,
// with the heading of the model's row opened and scrolled to the top of the list. False when root holds no
// settings window or the page has no model row.
bool ShowLocalModelSettings(UIElement* root);

// Fills the editor window's "Settings" slot with the settings window.
void RegisterSettingsWindow(TESKEditor& editor, SettingsDeliverable deliverable,
                            LeadingSettingsPages leadingPages);

// The plug-in's preview device menu: a plug-in has no devices of its own, so the menu ends up with exactly
// one entry, "<none>", selected and ticked, however often it is refilled. A menu in a window whose lock is
// refused is left as it is.
void FillPreviewDeviceMenu(UIMenuField* field);
// The standalone's "Device:" menu of a preview slot: "Default (<default output>)" for the slot without a port
// of its own, then every output the program knows, the stored port ticked (else the first entry); "<none>"
// alone when there is no output. A choice posts code with the output's "ID" (-1 for the default) and "Name"
// (empty for the default).
void FillPreviewDeviceMenu(UIMenuField* field, const midi_output_choices& choices, const char* stored,
                           uint32_t code);
