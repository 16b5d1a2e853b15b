#include "editor/settings/SoundFontsSettingsPage.h"

#include "editor/EditorSoundFontDrop.h"
#include "editor/TESKEditor.h"
#include "editor/settings/SettingsListPage.h"
#include "editor/settings/SettingsWindow.h"
#include "framework/Context.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "library/DatabaseBrowserModel.h"
#include "library/InstrumentDB.h"
#include "playback/SF2Roster.h"
#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIFilePanel.h"
#include "ui/toolkit/UIFlowRow.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListFilterer.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/toolkit/UITextListItems.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <tuple>

namespace
{
constexpr uint32_t kSoundFontsGround = 0xF00000;
constexpr uint32_t kSoundFontsIconFill = 0xA30000;
constexpr float kSoundFontsMargin = 16;
constexpr float kSoundFontsLargest = 64000;
constexpr float kInfoColumn = 260;
constexpr const char* kScanSoundFontsHelp =
    "Scan directories for soundfonts.\nThe search depth is 3.\nThe scanning may take minutes as all\n"
    "soundfonts are loaded and presets imported\nduring generating the instrument file\n(only if it does not "
    "exist yet).";
constexpr const char* kScanSfzHelp =
    "Scan directories for SFZ files.\nThe search depth is 3.\nThe scanning may "
    "take minutes as all\nSFZ files are loaded.";

// The last four characters against the extension, ASCII case ignored.
bool HasSoundFontExtension(std::string_view path, std::string_view extension)
{
    if (path.size() < 4) return false;
    const std::string_view tail = path.substr(path.size() - 4);
    for (size_t i = 0; i < 4; ++i)
    {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != extension[i]) return false;
    }
    return true;
}

void RefreshInstrumentBrowser()
{
    if (InstrumentDB* instruments = GetInstrumentDB()) instruments->TellBrowsers(BrowserRefresh::Change);
}

// Presets read from instrument files or removed with their font come and go without a notice: the instrument
// menus (the controllers of the tracks, the metronome and the preview slots) are told here. A removal makes
// the controllers that borrow a preset let go of it, as it may have been one of those removed.
void RefreshInstrumentMenus(int32_t change)
{
    if (InstrumentDB* instruments = GetInstrumentDB()) instruments->NotifyHandlers(change);
}
} // namespace

float SoundFontsSettingsPage::GainFromDecibels(float decibels)
{
    return decibels > kGainFloorDecibels ? std::pow(10.0f, decibels / 20.0f) : 0.0f;
}

float SoundFontsSettingsPage::DecibelsFromGain(float gain)
{
    if (!(gain > 0.0f) || !std::isfinite(gain)) return kGainFloorDecibels;
    return std::max(kGainFloorDecibels, 20.0f * std::log10(gain));
}

SoundFontsSettingsPage::SoundFontsSettingsPage(TESKEditor& editor)
    : UIBackground(kSoundFontsGround, 0), fEditor(editor), fAlive(std::make_shared<bool>(true))
{
    SetName(kSoundFontsPageName);
    SetGroupKind(VERTICAL);
    SetMargins(kSoundFontsMargin, kSoundFontsMargin, kSoundFontsMargin, kSoundFontsMargin);
    SetFlags(Flags() | UI_REQUIRES_MOUSE_DOWN_EVENTS);
    roster = SF2Roster::Instance();
    onWindow = [this](std::function<void()> work)
    {
        UIWindowBase* window = fEditor.GetWindow();
        if (window == nullptr) return;
        window->PostLambda(
            [work = std::move(work)](PMessage*, void*)
            {
                work();
                return true;
            });
    };
    scanProgress = [this](const std::string& text, int32_t done, int32_t total)
    {
        // The window's feedback entries take updates from any thread.
        UIWindowBase* window = fEditor.GetWindow();
        if (window == nullptr || fScanEntry == nullptr) return;
        const float fraction = total > 0 ? static_cast<float>(done) / static_cast<float>(total) : 0.0f;
        window->UpdateFeedbackEntry(static_cast<UIWindowBase::FeedbackEntry*>(fScanEntry), text.c_str(),
                                    fraction);
    };
    feedback = [this](const std::string& text, bool error)
    {
        UIWindowBase* window = fEditor.GetWindow();
        if (error)
            UIWindowBase::ShowErrorFeedback(window, text.c_str());
        else
            UIWindowBase::ShowInfoFeedback(window, text.c_str(), nullptr, true);
    };

    // Several rows may be selected for "Remove".
    fList = new UIList(UIL_CLICK_EMPTY_DESELECTS | UIL_REPORT_DESELECTION);
    fList->SetSizeLimits(400, kSoundFontsLargest, 140, kSoundFontsLargest, 1, 1);

    EditorPreferences& preferences = editor.Preferences();
    auto* top = new UIElement(HORIZONTAL, "sf2bar", 0, 0.5f);
    fShowSoundFonts = NewToggle("SF2", "Display soundfonts", &preferences.show_sf2);
    fShowSfz = NewToggle("SFZ", "Display SFZ files", &preferences.show_sfz);
    top->AddChild(fShowSoundFonts);
    top->AddChild(fShowSfz);
    top->AddChild(new UIElement(PRect(0, 0, 1, 1), "sf2spacer", 0, 1, kSoundFontsLargest, 1, 1, 1, 0));
    fFilterer = new UIListFilterer(fList);
    // The search field shares the bar's width with the spacer in front of it.
    fFilterer->SetSizeLimits(240, kSoundFontsLargest, 1, kSoundFontsLargest, 1, 0);
    top->AddChild(fFilterer);
    AddChild(top);

    auto* scroller = new UIScrollGroup(0, "vstscroller", 0, 2, fList);
    scroller->SetSizeLimits(400, kSoundFontsLargest, 140, kSoundFontsLargest, 0, 1);
    AddChild(scroller);

    // Where the page's width runs out (a large UI font) the buttons and the gain break into further lines
    // rather than being squeezed under their labels.
    auto* bottom = new UIFlowRow("sf2buttons", -1, 0);
    bottom->AddChild(
        NewBarButton("Add", FourCC("add+"), kAdd, "Add a soundfont or SFZ to the available instruments."));
    fRemove = NewBarButton("Remove", FourCC("dele"), kRemove, "Remove selection");
    fRemove->SetEnabled(false);
    bottom->AddChild(fRemove);
    auto* gap = new UIElement(PRect(0, 0, 16, 1), "sf2spacer", 16, 1, 16, 1, 1, 1, 0);
    bottom->AddChild(gap);
    bottom->GiveUpWidthFirst(gap);
    // The scan buttons are no narrower than their labels, and grow at most to what 300 pixels are at the
    // default font size.
    const float scanWidest = PFontManager::ScaleSize(25.0f);
    for (auto [label, what, help] : {std::tuple{"Scan soundfonts...", kScanSoundFonts, kScanSoundFontsHelp},
                                     std::tuple{"Scan SFZ...", kScanSfz, kScanSfzHelp}})
    {
        UIButton* scan = NewBarButton(label, 0, what, help);
        scan->CalculateLimits();
        const float narrowest = scan->MinWidth();
        scan->SetSizeLimits(narrowest, std::max(narrowest, scanWidest), 1, kSoundFontsLargest, 0, 0);
        bottom->AddChild(scan);
    }
    auto* spacer = new UIElement(PRect(0, 0, 1, 1), "sf2spacer", 0, 1, kSoundFontsLargest, 1, 1, 1, 0);
    bottom->AddChild(spacer);
    bottom->GiveUpWidthFirst(spacer);
    fGain = new UISliderControl(SettingsTextWidth("XXXXX Soundfont/SFZ Gain: 100X db XXXXX"),
                                "Soundfont/SFZ gain", "%+.1f dB", kSliderMinimum, kSliderMaximum, "-36 dB",
                                "+12 dB", nullptr, 0);
    fGain->SetHelpText("Gain used in the soundfonts and SFZ engine.");
    // A gain below the slider's range shows at its lowest position.
    fGain->SetValue(std::clamp(DecibelsFromGain(editor.Options().sf2Gain), kSliderMinimum, kSliderMaximum),
                    3);
    fGain->changeCallback = [this](UISliderControl* slider, ui_action)
    { SetGainDecibels(slider->GetValue()); };
    // The gain keeps its whole width wherever a line has room for it; alone on a line of a page narrower than
    // it (a large UI font in a small window) it gives up some of it rather than widen the page.
    fGain->SetSizeLimits(-1, -1, -1, -1, PROPORTIONAL_RESIZE, -1);
    fGain->AddLayoutRule(UI_SET_MINW, PFontManager::ScaleSize(14.0f));
    bottom->AddChild(fGain);
    bottom->ShrinkOnlyAlone(fGain);
    AddChild(bottom);

    fList->Subscribe(this, list_mask::kSelected | list_mask::kDeselected | list_mask::kEmptyClick,
                     [this](Publisher*, uint32_t bits, void*, int32_t) { ListSelectionChanged(bits); });
    UpdateSF2List();

    std::weak_ptr<bool> alive = fAlive;
    SetSoundFontDropHandler(editor, this,
                            [this, alive](const char* file)
                            {
                                if (alive.expired()) return;
                                fEditor.SelectMainTab(kSettingsWindowName);
                                if (auto* tabs = dynamic_cast<UITabGroup*>(Parent()))
                                {
                                    const int tab = tabs->FindTab(kSoundFontsPageName);
                                    if (tab >= 0) tabs->SelectTab(tab, true);
                                }
                                AddFile(file);
                            });
}

SoundFontsSettingsPage::~SoundFontsSettingsPage()
{
    SetSoundFontDropHandler(fEditor, this, nullptr);
    *fAlive = false;
    fAlive.reset();
    fStopScan.store(true);
    WaitForWorker();
    EndScanEntry();
    if (fList != nullptr) fList->Unsubscribe(this);
}

UIButton* SoundFontsSettingsPage::NewToggle(const char* label, const char* help, int8_t* shown)
{
    auto* button = new UIButton(label,
                                [this, shown](UIButton* toggle)
                                {
                                    *shown = toggle->GetState() != 0 ? 1 : 0;
                                    UpdateSF2List();
                                });
    button->SetName(label);
    button->SetBehaviour(button->Behaviour() | UIB_TOGGLE);
    button->SetState(*shown != 0 ? 1 : 0);
    button->SetHelpText(help);
    return button;
}

UIButton* SoundFontsSettingsPage::NewBarButton(const char* label, uint32_t icon, uint32_t what,
                                               const char* help)
{
    auto* button = new UIButton(label,
                                [this, what](UIButton*)
                                {
                                    PMessage message(what);
                                    HandleMessage(this, &message);
                                });
    button->SetName(label);
    if (icon != 0)
    {
        const char code[5] = {char(icon >> 24), char(icon >> 16), char(icon >> 8), char(icon), 0};
        button->SetLabel(PString::Format("['%s'] %s", code, label));
        button->SetRounded(kSoundFontsIconFill, -1, false);
    }
    button->SetHelpText(help);
    return button;
}

void SoundFontsSettingsPage::UpdateSF2List()
{
    // Waited for, as every press of the window's thread waits for it: its other holders (the level meters'
    // thread, a painting) keep it for a moment only, and a toggle or a change of the roster refused meanwhile
    // would leave the list showing what was. Only a window that is going away refuses it.
    UIElementWindow* window = Window();
    if (window != nullptr && !window->LockWindow()) return;
    fList->RemoveAllItems();
    fRowPaths.clear();
    if (roster != nullptr)
    {
        const EditorPreferences& preferences = fEditor.Preferences();
        const std::vector<std::string> paths = roster->Paths();
        const std::vector<std::string> names = roster->Names();
        const std::vector<std::string> infos = roster->Infos();
        // The rows point at their paths: the vector must not move while they live.
        fRowPaths.reserve(paths.size());
        for (size_t i = 0; i < paths.size() && i < names.size() && i < infos.size(); ++i)
        {
            const std::string& path = paths[i];
            if (preferences.show_sf2 == 0 &&
                (preferences.show_sfz == 0 || HasSoundFontExtension(path, ".sf2")))
                continue;
            if (preferences.show_sfz == 0 && HasSoundFontExtension(path, ".sfz")) continue;
            fRowPaths.push_back(path);
            auto* row = new UIStringItem(names[i].c_str(), nullptr);
            row->SetSecondText(infos[i].c_str());
            row->secondTextX = kInfoColumn;
            row->secondTextColor = 0xF80000;
            row->data = &fRowPaths.back();
            row->searchText = (names[i] + path + infos[i]).c_str();
            fList->AddItem(row, nullptr);
        }
    }
    // A refill leaves nothing selected.
    fRemove->SetEnabled(false);
    fList->LayoutItems(true);
    RequestRelayout();
    if (window != nullptr) window->UnlockWindow();
}

void SoundFontsSettingsPage::ListSelectionChanged(uint32_t bits)
{
    if (bits & (list_mask::kDeselected | list_mask::kEmptyClick))
        fRemove->SetEnabled(false);
    else if (bits & list_mask::kSelected)
        fRemove->SetEnabled(fList->SelectedIndex(0) >= 0);
}

std::string SoundFontsSettingsPage::PathOf(const UIListItem* row) const
{
    const auto* path = row != nullptr ? static_cast<const std::string*>(row->GetData()) : nullptr;
    return path != nullptr ? *path : std::string();
}

std::vector<std::string> SoundFontsSettingsPage::ShownPaths() const
{
    std::vector<std::string> shown;
    for (int i = 0; i < fList->CountItems(); ++i)
        shown.push_back(PathOf(fList->ItemAt(i)));
    return shown;
}

std::vector<std::string> SoundFontsSettingsPage::SelectedPaths() const
{
    std::vector<std::string> selected;
    for (int i = 0; i < fList->CountItems(); ++i)
        if (fList->ItemAt(i)->IsSelected()) selected.push_back(PathOf(fList->ItemAt(i)));
    return selected;
}

void SoundFontsSettingsPage::SelectPaths(const std::vector<std::string>& paths)
{
    fList->DeselectAll();
    UIListItem* first = nullptr;
    for (int i = 0; i < fList->CountItems(); ++i)
    {
        UIListItem* row = fList->ItemAt(i);
        if (std::find(paths.begin(), paths.end(), PathOf(row)) == paths.end()) continue;
        fList->SelectItem(row, true, false, true);
        if (first == nullptr) first = row;
    }
    fRemove->SetEnabled(first != nullptr);
    if (first != nullptr) fList->ScrollToItem(first);
}

bool SoundFontsSettingsPage::HandleMessage(void* data, PMessage* message)
{
    auto* page = static_cast<SoundFontsSettingsPage*>(data);
    if (page == nullptr || message == nullptr) return true;
    switch (message->what)
    {
    case kAdd:
        page->ChooseFile();
        break;
    case kRemove:
        page->RemoveSelected();
        break;
    case kScanSoundFonts:
        page->ChooseFolder(false);
        break;
    case kScanSfz:
        page->ChooseFolder(true);
        break;
    default:
        break;
    }
    return true;
}

void SoundFontsSettingsPage::ChooseFile()
{
    std::weak_ptr<bool> alive = fAlive;
    // The panel lives until its answer: the callback runs once, on the window's looper, and frees it.
    auto* panel =
        new UIFilePanel(file_panel_mode::kOpenFile, nullptr, nullptr, "Select a soundfont or SFZ file",
                        [this, alive](UIFilePanel* chosen)
                        {
                            if (!alive.expired() && chosen->GetResult() == 0)
                                AddFile(chosen->GetPath().String());
                            delete chosen;
                        });
    if (panel->Show(fEditor.GetWindow()) != 0) delete panel;
}

void SoundFontsSettingsPage::ChooseFolder(bool sfz)
{
    std::weak_ptr<bool> alive = fAlive;
    auto* panel =
        new UIFilePanel(file_panel_mode::kPickFolder, nullptr, nullptr, "Select a directory to scan",
                        [this, alive, sfz](UIFilePanel* chosen)
                        {
                            if (!alive.expired() && chosen->GetResult() == 0)
                                ScanFolder(chosen->GetPath().String(), sfz);
                            delete chosen;
                        });
    if (panel->Show(fEditor.GetWindow()) != 0) delete panel;
}

void SoundFontsSettingsPage::RunOnWorker(std::function<void(std::vector<std::string>* added)> job,
                                         std::function<void(const std::vector<std::string>& added)> done)
{
    if (fBusy.load())
    {
        if (feedback) feedback("Please wait until the soundfonts are loaded.", false);
        return;
    }
    WaitForWorker();
    fBusy.store(true);
    std::weak_ptr<bool> alive = fAlive;
    // The scan works for the editor whose settings started it.
    fWorker = std::thread(
        [this, alive, job = std::move(job), done = std::move(done), bus = Context::CurrentBus()]
        {
            Context::BusScope onBus(bus);
            auto added = std::make_shared<std::vector<std::string>>();
            job(added.get());
            // The result goes to the window's looper, to a page that is still there.
            onWindow(
                [alive, added, done]
                {
                    if (alive.expired()) return;
                    done(*added);
                });
            fBusy.store(false);
        });
}

void SoundFontsSettingsPage::WaitForWorker()
{
    if (fWorker.joinable()) fWorker.join();
}

void SoundFontsSettingsPage::AddFile(const std::string& path)
{
    if (roster == nullptr || path.empty()) return;
    SF2Roster* fonts = roster;
    const std::vector<std::string> listed = fonts->Paths();
    if (std::find(listed.begin(), listed.end(), path) != listed.end())
    {
        // Listed already: selected, not loaded again.
        SelectPaths({path});
        return;
    }
    RunOnWorker(
        [fonts, path](std::vector<std::string>* added)
        {
            if (fonts->AddNewSoundfont(path.c_str()) > 0) added->push_back(path);
        },
        [this, fonts, path](const std::vector<std::string>& added)
        {
            if (added.empty())
            {
                const std::string reason = fonts->LastError();
                if (feedback)
                    feedback("The soundfont could not be loaded.\n" + (reason.empty() ? path : reason), true);
                return;
            }
            LoadInstrumentFileFor(path.c_str(), true);
            RefreshInstrumentMenus(database_change::kAdded);
            UpdateSF2List();
            SelectPaths(added);
        });
}

void SoundFontsSettingsPage::RemoveSelected()
{
    const std::vector<std::string> selected = SelectedPaths();
    if (selected.empty() || roster == nullptr || IsBusy())
    {
        fRemove->SetEnabled(false);
        return;
    }
    for (const std::string& path : selected)
    {
        RemoveSoundFontInstruments(path.c_str());
        roster->RemoveSoundfont(path.c_str());
    }
    RefreshInstrumentBrowser();
    RefreshInstrumentMenus(database_change::kRemoved);
    UpdateSF2List();
}

void SoundFontsSettingsPage::ScanFolder(const std::string& folder, bool sfz)
{
    if (roster == nullptr || folder.empty()) return;
    SF2Roster* fonts = roster;
    if (IsBusy())
    {
        if (feedback) feedback("Please wait until the soundfonts are loaded.", false);
        return;
    }
    if (feedback)
        feedback(sfz ? "Scanning for SFZ files..." : "Scanning for soundfonts...\nThis may take minutes.",
                 false);
    const char* title = sfz ? "Scanning for SFZ files..." : "Scanning for soundfonts...";
    if (UIWindowBase* window = fEditor.GetWindow(); window != nullptr && fScanEntry == nullptr)
        fScanEntry = window->AddFeedbackEntry(title, true, false, true);
    const auto report = scanProgress;
    const std::atomic<bool>* stop = &fStopScan;
    RunOnWorker(
        [fonts, folder, sfz, report, title, stop](std::vector<std::string>* added)
        {
            // The SF2 scan counts presets, not files: each report after the first is one file more.
            int32_t files = -1;
            const auto progress = [&](int32_t total, int32_t done)
            {
                files = sfz ? done : files + 1;
                if (report)
                    report(std::string(title) + " " + std::to_string(files) + "/" + std::to_string(total),
                           files, total);
            };
            if (sfz)
                fonts->LoadSFZFolder(folder.c_str(), added, progress, stop);
            else
                fonts->LoadSF2Folder(folder.c_str(), added, progress, stop);
        },
        [this, sfz](const std::vector<std::string>& added)
        {
            EndScanEntry();
            for (const std::string& path : added)
                LoadInstrumentFileFor(path.c_str(), false);
            RefreshInstrumentBrowser();
            if (!added.empty()) RefreshInstrumentMenus(database_change::kAdded);
            UpdateSF2List();
            if (sfz) SelectPaths(added);
            if (feedback)
            {
                const size_t count = added.size();
                feedback(count == 0 ? std::string("No new files found.")
                                    : std::to_string(count) + (count == 1 ? " file added." : " files added."),
                         false);
            }
        });
}

void SoundFontsSettingsPage::EndScanEntry()
{
    if (fScanEntry == nullptr) return;
    if (UIWindowBase* window = fEditor.GetWindow())
        window->RemoveFeedbackEntry(static_cast<UIWindowBase::FeedbackEntry*>(fScanEntry));
    fScanEntry = nullptr;
}

void SoundFontsSettingsPage::SetGainDecibels(float decibels)
{
    const float gain = GainFromDecibels(decibels);
    fEditor.Options().sf2Gain = gain;
    if (roster != nullptr) roster->SetGain(gain);
}

SoundFontsSettingsPage* GenerateSF2SettingsPanel(TESKEditor& editor)
{
    return new SoundFontsSettingsPage(editor);
}
