#pragma once

class SettingsListPage;
class TESKEditor;

inline constexpr const char* kMiscellaneousPageName = "Miscellaneous";

// Which program the page is built for: a few rows exist only in the standalone program or only in the
// plug-in.
enum class SettingsDeliverable
{
    Standalone,
    Plugin,
};

// The "Miscellaneous" settings page: the program's general options in fifteen collapsible groups, each with
// its fixed rows and then the rows of the editor's preference items of the same section. Every row edits a
// variable the editor already keeps (directly, or through a value-setter command posted to the editor
// window); the groups' open states are the editor's "misc_list_…_state" preferences. The caller owns the
// page.
SettingsListPage* GenerateUISettingsPanel(TESKEditor& editor, SettingsDeliverable deliverable);

// The texts of the bass threshold menu's entries and their notes, in menu order.
inline constexpr int kLowestBassEntryCount = 17;
