/*
 * Shows the known plug-ins as a filtered list and lets the user remove them, start scans and
 * change scan options. The filter toggles write straight into the preferences and rebuild the list
 * through UpdateVSTiList, which also records each row's path in fRowPaths. RemoveSelected turns
 * selected rows back into paths through that record, so the list and fRowPaths must always change
 * together. Adding and scanning are only posted as commands, while removal and the options menu
 * run on the page.
 */
#include "standalone/settings/PluginSettingsPage.h"

#include "editor/EditorPreferences.h"
#include "framework/PDrawSurface.h"
#include "framework/PMessage.h"
#include "library/InstrumentDB.h"
#include "standalone/settings/SettingsPageRows.h"
#include "ui/toolkit/ColorBlending.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIButtonGroup.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UITextListItems.h"

#include <atomic>
#include <cstdio>
#include <memory>

namespace
{
// Names the page built last, or null. The constructor stores it when the page is complete, and the
// destructor takes it back.
std::atomic<PluginSettingsPage*> gCurrentPluginPage{nullptr};

constexpr float kListMinimumWidth = 400;
constexpr float kListMinimumHeight = 340;
constexpr float kLargest = 64000;
constexpr uint32_t kRowTextToken = 0xFF0000;
constexpr uint32_t kRowFillToken = 0xF60000;
constexpr uint32_t kHalfStrength = 0x80000000;

const char* const kScanVSTHelp =
    "Scan folders for VST plugins (search depth is 2).\nThe scanning may take minutes as all plugins are "
    "loaded,\npresets imported and an instrument file (.vqINST) is generated.";
const char* const kScanVST3Help = "Scan folders for VST3 instrument plugins.\nThe scanning may take minutes.";
const char* const kOptionsHelp =
    "Plug-in scan and blacklist options\n\nPlug-ins that crash during scanning are placed in the blacklist "
    "\nso "
    "they are excluded from the scanning next time.\nPlease note that you can add any of the plug-ins "
    "manually\nto the list of available plug-ins under Settings / Plug-ins.";

// With "/opt/vst/Synth.so" this gives "Synth.so" and PluginFolderOf gives "/opt/vst". A path
// without a slash is all file name and has an empty folder.
std::string PluginLeafName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string PluginFolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The vendor: the info text up to its first '(' (a VST2 entry's preset count follows there).
std::string PluginVendorOf(const PString& info)
{
    // The cut is made right at the parenthesis, so a space before it stays: "Vendor (12)" becomes
    // "Vendor ".
    const std::string text(info.View());
    const size_t parenthesis = text.find('(');
    return parenthesis == std::string::npos ? text : text.substr(0, parenthesis);
}

// A VST3 module reports its SDK as "VST 3.7.9"; the row shows what follows the first "VST ".
std::string PluginSDKOf(const PString& sdk)
{
    const std::string text(sdk.View());
    // In "VST 3.7.9" the match is at 0 and the four characters "VST " are skipped, leaving
    // "3.7.9". Text without "VST " is shown unchanged.
    const size_t vst = text.find("VST ");
    return vst == std::string::npos ? text : text.substr(vst + 4);
}

// The button is made without a message or handler, so it does nothing until the caller gives it
// one with SetMessage or SetClickHandler.
UIButton* NewPluginPageIconButton(const char* name, uint32_t icon, const char* help)
{
    auto* button = new UIButton(name, static_cast<const PMessage*>(nullptr), nullptr);
    button->SetName(name);
    button->SetupAsIconButton(icon, icon, true, help, 0, 1, 0, 0);
    button->SetHelpText(help);
    return button;
}

UIButton* NewPluginPageCommandButton(const char* label, uint32_t what, const char* help)
{
    auto* button = new UIButton(label, what, nullptr);
    button->SetName(label);
    button->SetHelpText(help);
    return button;
}
} // namespace

PluginSettingsPage* PluginSettingsPage::Current()
{
    return gCurrentPluginPage.load(std::memory_order_acquire);
}

std::string PluginSettingsPage::SecondaryColourDigits()
{
    // This grey is used when there is no colour manager. Otherwise the fill's top byte is replaced
    // by 0x80, about half of 255, before it is blended over the text colour.
    uint32_t colour = 0x808080;
    // The row fill over the text colour at half strength: the schemes' colours are opaque, and the fill laid
    // fully over the text would hide the second and third lines in the rows they stand on.
    if (UIColorManager* colours = UIColorManager::Current())
        colour = BlendColors(colours->GetColor(kRowTextToken),
                             (colours->GetColor(kRowFillToken) & 0xFFFFFFu) | kHalfStrength);
    // Six digits and the terminator need seven bytes. The mask drops the top byte, without which
    // eight digits could be produced and cut short.
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06X", colour & 0xFFFFFFu);
    return digits;
}

// Makes three lines: the enlarged name, then vendor and type, then file and folder. For a VST2
// instrument at "/p/s.so" with the info "Vendor(3)", the lower two read "Vendor: Vendor   Type:
// VST2 Instrument" and "File: s.so in folder /p". Only VST3 rows add the version and the SDK. The
// colour opened before the second line is not closed, so it covers the third as well.
std::string PluginSettingsPage::RowText(const InstrumentManager::AvailablePluginInfo& info,
                                        const char* colour)
{
    const std::string path(info.path.View());
    std::string text = "[m][*1.3]";
    text += info.name.View();
    if (info.kind == available_kind::kVST3)
    {
        text += "[/*] ";
        text += info.version.View();
        text += "[/m]\n[c:";
        text += colour;
        text += "]Vendor: " + PluginVendorOf(info.info) + "   Type: VST3 ";
        text += info.isInstrument ? "Instrument " : "FX ";
        text += "(SDK " + PluginSDKOf(info.sdkVersion) + ")\n";
    }
    else
    {
        text += "[/*][/m]\n[c:";
        text += colour;
        text += "]Vendor: " + PluginVendorOf(info.info) + "   Type: VST2";
        text += info.isInstrument ? " Instrument" : " FX";
        text += "\n";
    }
    text += "File: " + PluginLeafName(path) + " in folder " + PluginFolderOf(path);
    return text;
}

PluginSettingsPage::PluginSettingsPage(EditorPreferences& preferences, PluginScanOptions* scanOptions,
                                       Hooks hooks)
    : UIBackground(settings_rows::kPageGround, pixel_mode::Copy), fPreferences(preferences),
      fScanOptions(scanOptions), fHooks(std::move(hooks))
{
    using namespace settings_rows;
    SetName(kName);
    SetGroupKind(VERTICAL);
    SetMargins(kPageInset, kPageInset, kPageInset, kPageInset);
    SetSpacing(kPageInset);

    // 1. The filters: format, then kind.
    UIElement* filters = NewRow();
    auto* formats = new UIButtonGroup(UIButtonGroup::kNoWrap, false, false, 0, 0, 0, false, false);
    // The toggles keep pointers to these preference fields, so the preferences object must outlive
    // the page.
    fVST = NewFilterToggle("VST", "Display VST plug-ins", &preferences.show_vst_plugins);
    fVST3 = NewFilterToggle("VST3", "Display VST3 plug-ins", &preferences.show_vst3_plugins);
    formats->AddChild(fVST);
    formats->AddChild(fVST3);
    auto* kinds = new UIButtonGroup(UIButtonGroup::kNoWrap, false, false, 0, 0, 0, false, false);
    fInstruments =
        NewFilterToggle("Instruments", "Display instrument plug-ins", &preferences.show_instrument_plugins);
    fEffects = NewFilterToggle("FX", "Display effect plug-ins", &preferences.show_effect_plugins);
    kinds->AddChild(fInstruments);
    kinds->AddChild(fEffects);
    filters->AddChild(formats);
    filters->AddChild(kinds);
    AddChild(filters);

    // 2. The list, growing with the window.
    fList = new UIList(UIL_REPORT_DESELECTION | UIL_CLICK_EMPTY_DESELECTS | UIL_STRIPES,
                       &PluginSettingsPage::ListNotified);
    fList->SetSizeLimits(kListMinimumWidth, kLargest, kListMinimumHeight, kLargest, 1, 1);
    fScroller = new UIScrollGroup(0, kScrollerName, 0, 2, fList);
    fScroller->SetSizeLimits(kListMinimumWidth, kLargest, kListMinimumHeight, kLargest, 1, 1);
    AddChild(fScroller);

    // 3. The actions.
    UIElement* actions = NewRow();
    fAdd = NewPluginPageIconButton("Add", FourCC("add+"),
                                   "Add a VST or VST3 instrument or effects plug-in to the list.");
    // "Add" posts its command like the scan buttons; "Remove" and the options button call the page
    // directly.
    const PMessage add(plugin_command::kAdd);
    fAdd->SetMessage(&add);
    fRemove =
        NewPluginPageIconButton("Remove", FourCC("dele"), "Remove the selected plug-ins from the list.");
    fRemove->SetClickHandler([this](UIButton*) { RemoveSelected(); });
    // Nothing is selected at first. ListNotified and UpdateVSTiList adjust this later.
    fRemove->SetEnabled(false);
    actions->AddChild(fAdd);
    actions->AddChild(fRemove);
    // An empty element that can stretch up to kLargest; it takes the spare width and so keeps the
    // scan buttons apart from "Add" and "Remove".
    actions->AddChild(new UIElement(PRect(0, 0, 1, 1), nullptr, 0, 1, kLargest, 1, 1, 1, 0));
    fScanVST = NewPluginPageCommandButton("Scan VST plug-ins...", plugin_command::kScanVST, kScanVSTHelp);
    fScanVST3 = NewPluginPageCommandButton("Scan VST3 plug-ins...", plugin_command::kScanVST3, kScanVST3Help);
    fOptions = NewPluginPageIconButton("Scan options", FourCC("menu"), kOptionsHelp);
    fOptions->SetClickHandler([this](UIButton*) { OpenScanOptions(); });
    actions->AddChild(fScanVST);
    actions->AddChild(fScanVST3);
    actions->AddChild(fOptions);
    AddChild(actions);

    // Needs fList and fRemove, so it comes after both are made, and before the page is published.
    UpdateVSTiList();
    gCurrentPluginPage.store(this, std::memory_order_release);
}

PluginSettingsPage::~PluginSettingsPage()
{
    // The exchange needs a variable to compare with. If another page has registered itself
    // meanwhile, the comparison fails and that page stays current.
    PluginSettingsPage* self = this;
    gCurrentPluginPage.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

// A press stores the new state as 0 or 1 through the filter pointer and only then rebuilds the
// list, because the rebuild reads the preferences and not the buttons.
UIButton* PluginSettingsPage::NewFilterToggle(const char* label, const char* help, int8_t* filter)
{
    auto* button = new UIButton(label,
                                [this, filter](UIButton* pressed)
                                {
                                    *filter = pressed->GetState() != 0 ? 1 : 0;
                                    UpdateVSTiList();
                                });
    button->SetName(label);
    button->SetBehaviour(UIB_TOGGLE);
    button->SetHelpText(help);
    button->SetState(*filter != 0 ? 1 : 0);
    return button;
}

// Being static, it has no page at hand and finds one by climbing from the list through its
// parents. A null list, or one that is not inside a page, is ignored.
void PluginSettingsPage::ListNotified(UIList* list, int, int)
{
    // Whatever the notification, "Remove" follows whether a row is selected now.
    for (UIElement* up = list != nullptr ? list->Parent() : nullptr; up != nullptr; up = up->Parent())
        if (auto* page = dynamic_cast<PluginSettingsPage*>(up))
        {
            page->fRemove->SetEnabled(list->SelectedIndex(0) >= 0);
            return;
        }
}

void PluginSettingsPage::UpdateVSTiList()
{
    UIElementWindow* window = Window();
    // The lock is taken only when the page is in a window, and the unlock at the end is under the
    // same condition. The early return comes before anything is cleared, so rows and paths still
    // match.
    if (window != nullptr && !window->LockWindow()) return;
    fList->RemoveAllItems();
    fRowPaths.clear();
    const std::string colour = SecondaryColourDigits();
    InstrumentManager* manager = InstrumentManager::Get();
    // Goes through the manager's whole list for one format until AvailableAt returns false.
    // Running it once per format is what groups the rows: A (VST2), B (VST3), C (VST2) are listed
    // as B, A, C, and fRowPaths[0] is then B's path.
    auto addRows = [&](int32_t kind)
    {
        InstrumentManager::AvailablePluginInfo info;
        for (int32_t i = 0; manager->AvailableAt(i, &info); ++i)
        {
            if (info.kind != kind) continue;
            // The kind filter is chosen per plug-in; the format filter has already decided whether
            // this pass runs at all.
            const int8_t shown =
                info.isInstrument ? fPreferences.show_instrument_plugins : fPreferences.show_effect_plugins;
            if (shown == 0) continue;
            auto* row = new UIStringItem(RowText(info, colour.c_str()).c_str(), nullptr);
            row->searchText = info.name;
            fList->AddItem(row, nullptr);
            // Added right after its row and with no way to skip it in between, so that row n and
            // path n stay the same plug-in.
            fRowPaths.emplace_back(info.path.View());
        }
    };
    if (fPreferences.show_vst3_plugins != 0) addRows(available_kind::kVST3);
    if (fPreferences.show_vst_plugins != 0) addRows(available_kind::kVST2);
    fRemove->SetEnabled(fList->SelectedIndex(0) >= 0);
    fList->RequestRelayout();
    if (window != nullptr) window->UnlockWindow();
}

std::string PluginSettingsPage::PathAt(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= fRowPaths.size()) return {};
    return fRowPaths[static_cast<size_t>(index)];
}

void PluginSettingsPage::RemoveSelected()
{
    // The paths are copied out before anything is removed, because the rebuild below clears
    // fRowPaths and the selection's row numbers would no longer apply.
    std::vector<std::string> paths;
    for (int n = 0; fList->SelectedIndex(n) >= 0; ++n)
        paths.push_back(PathAt(fList->SelectedIndex(n)));
    for (const std::string& path : paths)
    {
        if (path.empty()) continue;
        // The two stores use different keys: the instruments go by file name alone, the available
        // list by the whole path.
        RemovePluginInstruments(PluginLeafName(path).c_str());
        InstrumentManager::Get()->RemoveAvailable(path.c_str(), true);
    }
    UpdateVSTiList();
    // Also covers the case where UpdateVSTiList returned early because the window's lock was
    // refused.
    fRemove->SetEnabled(false);
    // Calling an empty std::function throws, so each hook is tested first. The settings are stored
    // last, when the removal is complete.
    if (fHooks.refreshBrowsers) fHooks.refreshBrowsers();
    if (UIElementWindow* window = Window()) window->RedrawAll();
    if (fHooks.storeSettings) fHooks.storeSettings();
}

UIPopUp* PluginSettingsPage::BuildScanOptionsMenu()
{
    PluginScanOptions::state options;
    // Null means that there is no menu to show, either because the page was given no options or
    // because Read refused. Callers must check for it.
    if (fScanOptions == nullptr || !fScanOptions->Read(&options)) return nullptr;
    auto* menu = new UIPopUp();
    // The items capture this pointer and the states read above, not the page. With skipFound true
    // the item is marked, and choosing it calls SetSkipFound(false).
    PluginScanOptions* scan = fScanOptions;
    // Each marked item shows the state its choice leaves.
    menu->AddItem(new UIMenuItem(
                      "Skip plug-ins already found",
                      [scan, on = options.skipFound](UIMenuItem*) { scan->SetSkipFound(!on); }, true))
        ->SetMarked(options.skipFound);
    menu
        ->AddItem(new UIMenuItem(
            "Skip plug-ins in the blacklist",
            [scan, on = options.skipBlacklisted](UIMenuItem*) { scan->SetSkipBlacklisted(!on); }, true))
        ->SetMarked(options.skipBlacklisted);
    menu->AddSeparator();
    menu->AddItem(new UIMenuItem(
                      "Clear blacklist", [scan](UIMenuItem*) { scan->ClearBlacklist(); }, true))
        ->SetEnabled(!options.blacklist.empty());
    auto* listed = new UIPopUp();
    const auto count = static_cast<int32_t>(options.blacklist.size());
    // A disabled line stands in for the entries so that the submenu is not empty. The paths listed
    // below are disabled too, as they are there to be read and not chosen.
    if (count == 0)
        listed
            ->AddItem(new UIMenuItem("No plug-ins blacklisted", static_cast<const PMessage*>(nullptr), 0, 0))
            ->SetEnabled(false);
    for (const std::string& path : options.blacklist)
        listed->AddItem(new UIMenuItem(path.c_str(), static_cast<const PMessage*>(nullptr), 0, 0))
            ->SetEnabled(false);
    char title[64];
    if (count == 0)
        std::snprintf(title, sizeof title, "Blacklist is empty");
    else
        std::snprintf(title, sizeof title, "%d plug-in%s blacklisted", count, count == 1 ? "" : "s");
    menu->AddSubMenu(title, listed);
    return menu;
}

void PluginSettingsPage::OpenScanOptions()
{
    // The menu belongs to this method and is deleted on return, also when there is no window. Go
    // must therefore have finished with it by the time it returns.
    std::unique_ptr<UIPopUp> menu(BuildScanOptionsMenu());
    UIElementWindow* window = Window();
    if (menu == nullptr || window == nullptr) return;
    // The lower left corner of the button, so that the menu opens beneath it.
    const PRect frame = fOptions->GetFrame();
    menu->Go(PPoint(frame.left, frame.bottom), window, fOptions);
}
