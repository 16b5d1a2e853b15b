#include "editor/inspectors/UIInstrumentController.h"

#include "editor/MenuUsage.h"
#include "editor/inspectors/InstrumentMenus.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "library/SoundFontRoster.h"
#include "platform/os/PlatformAlert.h"
#include "playback/SF2Roster.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIProgressBar.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace
{
constexpr uint32_t kInstrumentLabelColour = 0xFF0000;
constexpr uint32_t kAcceptDropOutline = 0xFF00D000;
constexpr uint32_t kRefuseDropOutline = 0xFFD00000;

// The item of the target's group, or of the hosted instance the target plays (the instance number's low byte
// is not part of its identity).
bool MatchesTarget(const UIMenuItem* item, const PString& group, const Instrument& target)
{
    const PMessage* message = item != nullptr ? item->Message() : nullptr;
    if (message == nullptr) return false;
    if (message->what == instrument_menu_code::kInstance || message->what == instrument_menu_code::kInstance3)
    {
        int32_t id = 0;
        return target.pluginInstance != 0 && message->FindInt32("id", &id) == 0 &&
               (static_cast<uint32_t>(id) & ~0xFFu) == (target.pluginInstance & ~0xFFu);
    }
    if (message->what != instrument_menu_code::kGroup) return false;
    const char* name = nullptr;
    return message->FindString("group", &name) == 0 && name != nullptr && group == name;
}

bool IsHostedItem(uint32_t what)
{
    return what == instrument_menu_code::kInstance || what == instrument_menu_code::kInstance3 ||
           what == instrument_menu_code::kNewInstance || what == instrument_menu_code::kNewInstance3;
}

UIInstrumentController::hosting_hooks& ControllerHostingHooks()
{
    static UIInstrumentController::hosting_hooks hooks;
    return hooks;
}

// The live controllers, for the rebuild after a plug-in scan.
std::mutex& LiveControllersMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::vector<UIInstrumentController*>& LiveControllers()
{
    static std::vector<UIInstrumentController*> live;
    return live;
}
} // namespace

void UIInstrumentController::SetHostingHooks(hosting_hooks hooks)
{
    ControllerHostingHooks() = std::move(hooks);
}

void UIInstrumentController::RebuildEveryInstrumentMenu()
{
    std::vector<UIInstrumentController*> live;
    {
        std::lock_guard hold(LiveControllersMutex());
        live = LiveControllers();
    }
    for (UIInstrumentController* controller : live)
    {
        // A rebuild may end with a controller gone (its owner rebuilds a page on the change).
        {
            std::lock_guard hold(LiveControllersMutex());
            const auto& now = LiveControllers();
            if (std::find(now.begin(), now.end(), controller) == now.end()) continue;
        }
        controller->RebuildInstrumentMenu();
    }
}

PString UIInstrumentController::GroupName(const Instrument* preset)
{
    PString name;
    InstrumentDB* database = GetInstrumentDB();
    if (preset == nullptr || preset->record == nullptr || database == nullptr ||
        !database->HoldsRecord(preset->record))
        return name;
    GetRecordFileName(*database, &name, preset->record);
    return name;
}

UIInstrumentController::UIInstrumentController(const char* name, const char* text, int32_t flags,
                                               int64_t role, const PMessage* message)
    : UIBackground(0, 1), label(text != nullptr ? text : ""), controllerFlags(flags | 1), roleCode(role),
      messageCode(message != nullptr ? message->what : 0)
{
    label = PString(label.String(), label.Length());
    SetName(name != nullptr ? name : "");
    SetGroupKind(VERTICAL);
    // The drag feedback frame is drawn over the menus.
    AddFlags(UI_REQUIRES_MOUSE_MOVED_EVENTS | UI_DRAW_AFTER_CHILDREN);
    // The window finds a drop's target by the codes it accepts.
    for (int i = 0; i < 4; ++i)
        if (DropType(i) == 0)
        {
            SetDropType(i, kDropCode);
            break;
        }

    presetMenu =
        new UIMenuField("", "Select", 0, new UIPopUp(), UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED | 0x40000,
                        [this](UIMenuField*, UIMenuItem* item) { PresetChosen(item); });
    presetMenu->SetSizeLimits(10, 64000, 10, 64000, -2, 0);
    presetMenu->SetHelpText("Select a preset from the current instrument");
    BuildPresetMenu(presetMenu->GetPopUp(), "GeneralMIDI", nullptr, false);
    presetMenu->UpdateLabel();

    instrumentMenu =
        new UIMenuField("", "Select", 0, new UIPopUp(), UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED | 0x40000,
                        [this](UIMenuField*, UIMenuItem* item) { InstrumentChosen(item); });
    instrumentMenu->SetSizeLimits(10, 64000, 10, 64000, 0, 0);
    instrumentMenu->SetHelpText("Select a VST, SF2 or MIDI instrument.");
    BuildInstrumentGroupMenuSmart(&MenuUsage::Process(), instrumentMenu->GetPopUp(), true);
    instrumentMenu->UpdateLabel();

    caption = new UIString(label.String(), kInstrumentLabelColour, 0, 0, 0);
    presetCaption = new UIString("Preset:", kInstrumentLabelColour, 0, 0, 0);

    PMessage edit(FourCC("VSTi"));
    edit.AddPointer("source", this);
    editButton = new UIButton("Edit", &edit, nullptr);
    editButton->SetClickHandler([this](UIButton*) { OpenPluginEditor(); });
    editButton->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    editButton->SetHelpText("Open plug-in editor window.");
    if ((controllerFlags & kNoSaveButton) == 0)
    {
        PMessage save(FourCC("VSTa"));
        save.AddPointer("source", this);
        saveButton = new UIButton("Save", &save, nullptr);
        saveButton->SetClickHandler([this](UIButton*) { RequestStateSave(); });
        saveButton->SetHelpText(
            "Store current plug-in state as an instrument preset.\nYou can recall this state "
            "anytime by selecting\nthe preset.");
    }

    int32_t width = 0, height = 0;
    PFontManager::Get()->StringWidth("Instrument: ", &width, &height, nullptr);
    labelWidth = float(width) + 8;
    caption->SetSizeLimits(labelWidth, labelWidth, 2, 64000, -2, 0.5f);

    if ((controllerFlags & kOneRow) != 0 && saveButton == nullptr)
    {
        auto* row = new UIElement(HORIZONTAL, "instrument row", 0, 0);
        const float gap = PFontManager::ScaleSize(1.5f);
        row->AddChildren(caption, instrumentMenu, editButton,
                         new UIElement(PRect(0, 0, gap, 1), "gap", 0, gap, gap, 1, 1, -2, 0), presetCaption);
        row->AddChild(presetMenu);
        AddChild(row);
    }
    else
    {
        auto* first = new UIElement(HORIZONTAL, "instrument row", 0, 0);
        first->SetSpacing(0);
        first->AddChildren(caption, instrumentMenu, editButton);
        auto* second = new UIElement(HORIZONTAL, "preset row", 0, 0);
        second->SetSpacing(0);
        presetCaption->SetSizeLimits(labelWidth, labelWidth, 2, 64000, -2, 0.5f);
        second->AddChildren(presetCaption, presetMenu);
        if (saveButton != nullptr) second->AddChild(saveButton);
        AddChildren(first, second);
    }
    SetSizeLimits(1, 64000, 1, 64000, 0, 0);
    SetPreferredSize(240, 64);
    // The plug-in's buttons show only for a loaded plug-in, which the first Refresh decides.
    editButton->Hide();
    editHidden = true;
    if (saveButton != nullptr)
    {
        saveButton->Hide();
        saveHidden = true;
    }
    if (InstrumentDB* database = GetInstrumentDB()) database->AddHandler(&OnInstrumentLibraryChanged, this);
    std::lock_guard hold(LiveControllersMutex());
    LiveControllers().push_back(this);
}

UIInstrumentController::~UIInstrumentController()
{
    {
        std::lock_guard hold(LiveControllersMutex());
        auto& live = LiveControllers();
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
    }
    if (InstrumentDB* database = GetInstrumentDB()) database->RemoveHandler(this);
    if (!borrowed) delete instrument;
    instrument = nullptr;
}

void UIInstrumentController::FillPresetMenu()
{
    presetMenu->GetPopUp()->RemoveAllItems();
    const PString group = GroupName(instrument);
    const bool withState = instrument->kind == InstrumentKind::kVSTInstrument &&
                           instrument->GetLoadedPlugin() != nullptr &&
                           (controllerFlags & kOfferPluginState) != 0;
    BuildPresetMenu(presetMenu->GetPopUp(), group.String(), instrument->name.String(), withState);
    presetMenu->UpdateLabel();
}

void UIInstrumentController::Refresh()
{
    if (instrument == nullptr || instrument->record == nullptr) return;
    UIElementWindow* window = Window();
    if (window != nullptr && !window->LockWindow()) return;
    colorToken = 0;
    const PString group = GroupName(instrument);
    UIPopUp* groups = instrumentMenu->GetPopUp();
    groups->UnmarkAll();
    for (UIMenuItem* item : groups->Items())
    {
        if (UIPopUp* sub = item->SubMenu())
        {
            sub->UnmarkAll();
            for (UIMenuItem* inner : sub->Items())
                if (inner->SubMenu() == nullptr && MatchesTarget(inner, group, *instrument))
                {
                    inner->SetMarked(true);
                    break;
                }
            continue;
        }
        if (MatchesTarget(item, group, *instrument))
        {
            item->SetMarked(true);
            break;
        }
    }
    instrumentMenu->UpdateLabel();
    FillPresetMenu();
    // Only a loaded VST plug-in has an editor and a state to store.
    const bool plugin =
        instrument->kind == InstrumentKind::kVSTInstrument && instrument->GetLoadedPlugin() != nullptr;
    if (plugin == editHidden)
    {
        plugin ? editButton->Show() : editButton->Hide();
        editHidden = !plugin;
    }
    if (saveButton != nullptr && plugin == saveHidden)
    {
        plugin ? saveButton->Show() : saveButton->Hide();
        saveHidden = !plugin;
    }
    if (window != nullptr)
    {
        Invalidate();
        window->UnlockWindow();
    }
}

void UIInstrumentController::SetMenusEnabled(bool enabled)
{
    instrumentMenu->SetEnabled(enabled);
    presetMenu->SetEnabled(enabled);
    editButton->SetEnabled(enabled);
}

void UIInstrumentController::SelectInstrument(const Instrument* libraryInstrument)
{
    if (instrument == nullptr) return;
    const int32_t oldKind = instrument->kind;
    // The copy holds its own font reference: the previous sound font stays loaded until it is given back.
    std::optional<Instrument> before;
    if (keepOnFailure) before = *instrument;
    PString error;
    instrument->CopyFrom(libraryInstrument, roleCode, &error);
    if (error.IsEmpty() && loadChosen && !loadChosen(*instrument, &error) && error.IsEmpty())
        error = PString::Format("The plug-in \"%s\" could not be loaded.", instrument->file.String());
    // Only the standalone loads plug-ins; a preset whose plug-in fails falls back to the default.
    if (!error.IsEmpty())
        LoadFailed("Instrument plug-in could not be loaded", error, before ? &*before : nullptr);
    Refresh();
    if (error.IsEmpty() || !keepOnFailure) TellOwner(oldKind, true);
}

void UIInstrumentController::LoadFailed(const char* title, const PString& reason, const Instrument* kept)
{
    if (auto* window = dynamic_cast<UIWindowBase*>(Window()))
        UIWindowBase::ShowErrorFeedback(window, PString::Format("%s\n%s", title, reason.String()));
    else
        vq::os::PlatformAlert(vq::os::AlertKind::Warning, title, reason.String());
    if (kept != nullptr)
        *instrument = *kept;
    else if (InstrumentDB* database = GetInstrumentDB())
        instrument->CopyFrom(database->DefaultTrackPreset(), roleCode);
}

void UIInstrumentController::TellOwner(int32_t oldKind, bool withOldKind)
{
    if (onChange)
    {
        onChange(this);
        return;
    }
    UIElementWindow* window = Window();
    if (window == nullptr || messageCode == 0) return;
    if (messageCode == instrument_menu_code::kGroup)
    {
        // The owner rebuilds its page on this message.
        instrumentMenu->SetEnabled(false);
        presetMenu->SetEnabled(false);
    }
    PMessage message(messageCode);
    message.AddPointer("controller", this);
    message.AddPointer("instrument", instrument);
    if (withOldKind) message.AddInt32("old_kind", oldKind);
    message.AddString("group", GroupName(instrument).String());
    message.AddString("preset", instrument->name.String());
    message.target = GetContext();
    window->PostToLooper(message);
}

void UIInstrumentController::ApplyHostedItem(const PMessage& item)
{
    const hosting_hooks& hooks = ControllerHostingHooks();
    if (instrument == nullptr || !hooks.apply) return;
    const int32_t oldKind = instrument->kind;
    std::optional<Instrument> before;
    if (keepOnFailure) before = *instrument;
    PString error;
    PString useName;
    const bool applied = hooks.apply(*instrument, roleCode, item, &error, &useName);
    if (!applied)
        LoadFailed("VST3 plug-in could not be loaded",
                   !error.IsEmpty() ? error : PString("The plug-in could not be loaded."),
                   before ? &*before : nullptr);
    Refresh();
    if (applied || !keepOnFailure) TellOwner(oldKind, false);
    // A new instance counts as no pick: only a loaded instance chosen again orders the menu.
    if (item.what == instrument_menu_code::kInstance || item.what == instrument_menu_code::kInstance3)
        if (!useName.IsEmpty()) MenuUsage::Process().AddUse(useName.String(), instrument->kind);
}

void UIInstrumentController::InstrumentChosen(UIMenuItem* item)
{
    if (item == nullptr || item->Message() == nullptr) return;
    const char* group = nullptr;
    item->Message()->FindString("group", &group);
    const PString groupName(group != nullptr ? group : "");
    if (messageCode == instrument_menu_code::kGroup) SetMenusEnabled(false);
    if (item->Message()->what == instrument_menu_code::kGroup)
    {
        InstrumentDB* database = GetInstrumentDB();
        const Instrument* first =
            database != nullptr ? database->FindInstrument(groupName.String(), nullptr) : nullptr;
        if (presetMenu != nullptr)
        {
            presetMenu->SetLabel("Loading...");
            presetMenu->SetEnabled(false);
        }
        if (first != nullptr)
        {
            const int32_t kind = first->kind;
            SelectWithLoadProgress(first);
            MenuUsage::Process().AddUse(groupName.String(), kind);
        }
        else
            Refresh(); // the group has gone: the preset menu shows the target's again
    }
    else if (IsHostedItem(item->Message()->what))
        ApplyHostedItem(*item->Message());
    if (messageCode != instrument_menu_code::kGroup) SetMenusEnabled(true);
}

void UIInstrumentController::PresetChosen(UIMenuItem* item)
{
    if (instrument == nullptr || item == nullptr || item->Message() == nullptr) return;
    const char* preset = nullptr;
    if (item->Message()->FindString("preset", &preset) == 0 && preset != nullptr)
    {
        InstrumentDB* database = GetInstrumentDB();
        const PString group = GroupName(instrument);
        const Instrument* found =
            database != nullptr ? database->FindInstrument(group.String(), preset) : nullptr;
        if (found == nullptr) return;
        if (messageCode == instrument_menu_code::kGroup) SetMenusEnabled(false);
        SelectInstrument(found);
        return;
    }
    if (item->Message()->what == instrument_menu_code::kAddState)
    {
        // The item is no preset: the mark goes back to the target's.
        MarkPresetOfInstrument();
        RequestStateSave();
    }
}

void UIInstrumentController::RequestStateSave()
{
    UIElementWindow* shown = Window();
    if (const hosting_hooks& hooks = ControllerHostingHooks(); hooks.saveState)
    {
        hooks.saveState(*this, dynamic_cast<UIWindowBase*>(shown));
        return;
    }
    // Without the standalone's hook the owner may still store the state itself.
    if (shown == nullptr) return;
    PMessage message(instrument_menu_code::kAddState);
    message.AddPointer("source", this);
    message.target = GetContext();
    shown->PostToLooper(message);
}

void UIInstrumentController::SetLabelWidth(float x)
{
    if (x <= labelWidth) return;
    const float w = x - Spacing();
    if (w < 0) return;
    caption->SetSizeLimits(w, w, 2, 90, -2, 0.5f);
    if ((controllerFlags & kOneRow) == 0) presetCaption->SetSizeLimits(w, w, 2, 90, -2, 0.5f);
}

void UIInstrumentController::RebuildInstrumentMenu()
{
    instrumentMenu->GetPopUp()->RemoveAllItems();
    BuildInstrumentGroupMenuSmart(&MenuUsage::Process(), instrumentMenu->GetPopUp(), true);
    Refresh();
}

void UIInstrumentController::OpenPluginEditor()
{
    const hosting_hooks& hooks = ControllerHostingHooks();
    if (instrument == nullptr || !hooks.openEditor) return;
    if (instrument->kind != InstrumentKind::kVSTInstrument &&
        instrument->kind != InstrumentKind::kVST3Instrument)
        return;
    // The editor's program changes come back to this controller through its window.
    AttachPluginHandlers();
    hooks.openEditor(*instrument, this);
}

void UIInstrumentController::AttachPluginHandlers()
{
    if ((controllerFlags & 1) == 0) return;
    UIElementWindow* shown = Window();
    if (shown == nullptr && Parent() != nullptr) shown = Parent()->Window();
    auto* looper = dynamic_cast<PLooper*>(shown);
    if (looper == nullptr) return;
    // The looper adds an identical handler only once.
    for (uint32_t code : {kEditCode, kPluginNoticeCode, kProgramChangedCode})
        looper->AddHandler(code, &PluginHandler, this);
}

void UIInstrumentController::PostProgramChanged(void* instance)
{
    if (instance == nullptr) return;
    // Held while posting: no controller can go meanwhile (its destructor takes the lock first). Which of them
    // play on the plug-in is for each to find on its window's thread, where its target is read.
    std::lock_guard hold(LiveControllersMutex());
    for (UIInstrumentController* controller : LiveControllers())
    {
        UIElementWindow* shown = controller->Window();
        if (shown == nullptr) continue;
        controller->AttachPluginHandlers();
        PMessage message(kProgramChangedCode);
        message.AddPointer("vsti", instance);
        message.AddPointer("cookie", controller);
        shown->PostToLooper(message);
    }
}

bool UIInstrumentController::PluginHandler(void* data, PMessage* message)
{
    if (message == nullptr) return false;
    auto* controller = static_cast<UIInstrumentController*>(data);
    {
        // The window keeps its handlers after a controller of it has gone.
        std::lock_guard hold(LiveControllersMutex());
        const auto& live = LiveControllers();
        if (std::find(live.begin(), live.end(), controller) == live.end()) return false;
    }
    switch (message->what)
    {
    case kEditCode:
    {
        void* source = nullptr;
        if (message->FindPointer("source", &source) == 0 && source != nullptr && source != controller)
            return false;
        controller->OpenPluginEditor();
        return true;
    }
    case kPluginNoticeCode:
        return true;
    case kProgramChangedCode:
    {
        // Each selector of the window gets its own notice: one for another is left to that one's handler.
        void* cookie = nullptr;
        if (message->FindPointer("cookie", &cookie) != 0 || cookie != controller) return false;
        void* instance = nullptr;
        const hosting_hooks& hooks = ControllerHostingHooks();
        PString name;
        if (message->FindPointer("vsti", &instance) == 0 && instance != nullptr &&
            controller->instrument != nullptr && hooks.programName &&
            hooks.programName(*controller->instrument, instance, &name))
            controller->ShowProgram(name);
        return true;
    }
    default:
        return false;
    }
}

void UIInstrumentController::ShowProgram(const PString& name)
{
    if (instrument == nullptr) return;
    instrument->name.SetTo(name.String(), std::min(name.Length(), 128));
    MarkPresetOfInstrument();
    Invalidate();
}

void UIInstrumentController::MarkPresetOfInstrument()
{
    UIPopUp* presets = presetMenu->GetPopUp();
    presets->UnmarkAll();
    for (UIMenuItem* entry : presets->Items())
        if (entry->Label() == instrument->name)
        {
            entry->SetMarked(true);
            break;
        }
    presetMenu->UpdateLabel();
}

void UIInstrumentController::OnInstrumentLibraryChanged(Database2*, void* user, int32_t code,
                                                        DatabaseHandler*)
{
    auto* controller = static_cast<UIInstrumentController*>(user);
    // A borrowed target may point into a record that is gone now.
    if ((code == database_change::kRemoved || code == database_change::kChanged) && controller->borrowed)
        controller->instrument = controller->retarget ? controller->retarget() : nullptr;
    controller->RebuildInstrumentMenu();
}

void UIInstrumentController::MessageDropped(PPoint, PMessage* message)
{
    if (message == nullptr || message->what != kDropCode) return;
    void* dropped = nullptr;
    if (message->FindPointer("instrument", &dropped) != 0 || dropped == nullptr) return;
    SelectWithLoadProgress(static_cast<const Instrument*>(dropped));
}

void UIInstrumentController::SelectWithLoadProgress(const Instrument* chosen)
{
    const PString& file = chosen != nullptr ? chosen->file : PString();
    const bool sampleFont = chosen != nullptr && chosen->kind == InstrumentKind::kSoundFont &&
                            file.Length() >= 3 && std::strcmp(file.String() + file.Length() - 3, "sfz") == 0;
    auto* roster = sampleFont ? dynamic_cast<SF2Roster*>(GetSoundFontRoster()) : nullptr;
    UIElement* row = presetMenu != nullptr ? presetMenu->Parent() : nullptr;
    if (roster == nullptr || row == nullptr)
    {
        SelectInstrument(chosen);
        return;
    }
    // A sample-based font loads its samples while the window waits: a bar below the menus follows the load.
    auto* bar = new UIProgressBar();
    bar->barColor = 0xF10000;
    const float height = PFontManager::ScaleSize(10);
    bar->SetSizeLimits(0, 64000, height, height, 0, 0.5f);
    row->AddChild(bar);
    auto* window = dynamic_cast<UIWindowBase*>(Window());
    if (window != nullptr) window->RecalculateLayout2(true);
    roster->SetLoadProgress([window, bar](float value) { OnLoadProgress(window, bar, value); });
    SelectInstrument(chosen);
    roster->SetLoadProgress(nullptr);
    // 'TRIn' owners rebuild their page on the message, which takes the bar with it.
    if (messageCode == instrument_menu_code::kGroup) return;
    row->RemoveChild(bar); // deletes it
}

void UIInstrumentController::OnLoadProgress(UIWindowBase* window, UIProgressBar* bar, float value)
{
    bar->SetProgress(value);
    bar->Invalidate();
    // The window's loop is blocked by the load: the bar is drawn now.
    if (window != nullptr) window->FlushDrawing();
}

void UIInstrumentController::MouseMoved(PPoint point, UITransitMode transit, PMessage* dragMessage)
{
    if (transit == UI_TRANSIT_EXITED)
    {
        colorToken = 0;
        outlineColour = 0;
        Invalidate();
    }
    else if (transit == UI_TRANSIT_ENTERED && dragMessage != nullptr && ChildAt(0) != nullptr &&
             ChildAt(0)->IsEnabled())
    {
        outlineColour = dragMessage->what == kDropCode ? kAcceptDropOutline : kRefuseDropOutline;
        Invalidate();
    }
    UIBackground::MouseMoved(point, transit, dragMessage);
}

void UIInstrumentController::DrawAfterChildren(PDrawSurface* renderer)
{
    UIBackground::DrawAfterChildren(renderer);
    // Green while an instrument hovers over the controller, red for anything it would refuse.
    if (renderer != nullptr && outlineColour != 0)
        renderer->FrameRect(fFrame, pixel_mode::Copy, outlineColour);
}
