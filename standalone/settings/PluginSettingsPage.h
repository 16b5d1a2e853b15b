#pragma once

#include "framework/FourCC.h"
#include "library/InstrumentManager.h"
#include "ui/toolkit/UIBackground.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class EditorPreferences;
class UIButton;
class UIList;
class UIPopUp;
class UIScrollGroup;

// What the "Plug-ins" page posts to the editor window.
namespace plugin_command
{
inline constexpr uint32_t kAdd = FourCC("VSAd");
inline constexpr uint32_t kScanVST = FourCC("VSSc");
inline constexpr uint32_t kScanVST3 = FourCC("V3Sc");
} // namespace plugin_command

// The scan options the page's menu shows and changes. The page only borrows them: the scans own them and
// may refuse while one runs (false from Access).
class PluginScanOptions
{
public:
    virtual ~PluginScanOptions() = default;
    struct state
    {
        bool skipFound = true;
        bool skipBlacklisted = true;
        std::vector<std::string> blacklist;
    };
    // A copy of the options; false while a scan is running.
    virtual bool Read(state* out) = 0;
    virtual void SetSkipFound(bool on) = 0;
    virtual void SetSkipBlacklisted(bool on) = 0;
    virtual void ClearBlacklist() = 0;
};

// The "Plug-ins" page of the standalone's settings: the VST2 and VST3 plug-ins the instrument manager knows,
// filtered by format and kind through four toggles whose states are preferences, the buttons that add a
// plug-in file and start the folder scans (posted to the editor window, whose handlers run them), the
// removal of the selected plug-ins, and the scan options menu.
class PluginSettingsPage : public UIBackground
{
public:
    static constexpr const char* kName = "Plug-ins";
    static constexpr const char* kScrollerName = "vstscroller";

    // What a removal does beyond the list: the instrument browsers refreshed, the preferences and the
    // settings file stored. Either may be empty.
    struct Hooks
    {
        std::function<void()> refreshBrowsers;
        std::function<void()> storeSettings;
    };

    PluginSettingsPage(EditorPreferences& preferences, PluginScanOptions* scanOptions, Hooks hooks);
    ~PluginSettingsPage() override;

    // The page of the settings window that is open, or null.
    static PluginSettingsPage* Current();

    // Rebuilds the list from the instrument manager's available list and the filters: VST3 rows first, then
    // VST2 rows, each in the manager's order. Leaves the list as it is when the window's lock is refused.
    void UpdateVSTiList();
    // Every selected plug-in leaves the instrument database (its presets) and the available list (with its
    // definition file); the list is rebuilt and "Remove" disabled.
    void RemoveSelected();
    // The scan options menu as the "Scan options" button opens it; the caller owns it.
    UIPopUp* BuildScanOptionsMenu();

    // The text of one row (UI markup) with the secondary text colour as six hexadecimal digits.
    static std::string RowText(const InstrumentManager::AvailablePluginInfo& info, const char* colour);
    // The secondary text colour of the rows, from the current colour scheme.
    static std::string SecondaryColourDigits();

    // The path of the plug-in a row stands for; empty outside the list.
    std::string PathAt(int index) const;

    UIButton* VSTButton() const { return fVST; }
    UIButton* VST3Button() const { return fVST3; }
    UIButton* InstrumentsButton() const { return fInstruments; }
    UIButton* EffectsButton() const { return fEffects; }
    UIList* List() const { return fList; }
    UIButton* AddButton() const { return fAdd; }
    UIButton* RemoveButton() const { return fRemove; }
    UIButton* ScanVSTButton() const { return fScanVST; }
    UIButton* ScanVST3Button() const { return fScanVST3; }
    UIButton* OptionsButton() const { return fOptions; }

private:
    static void ListNotified(UIList* list, int code, int index);
    UIButton* NewFilterToggle(const char* label, const char* help, int8_t* filter);
    void OpenScanOptions();

    EditorPreferences& fPreferences;
    PluginScanOptions* fScanOptions;
    Hooks fHooks;
    UIButton* fVST = nullptr;
    UIButton* fVST3 = nullptr;
    UIButton* fInstruments = nullptr;
    UIButton* fEffects = nullptr;
    UIList* fList = nullptr;
    UIScrollGroup* fScroller = nullptr;
    UIButton* fAdd = nullptr;
    UIButton* fRemove = nullptr;
    UIButton* fScanVST = nullptr;
    UIButton* fScanVST3 = nullptr;
    UIButton* fOptions = nullptr;
    // The path of each row, in row order.
    std::vector<std::string> fRowPaths;
};
