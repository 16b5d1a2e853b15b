#include "standalone/StandaloneInstrumentMenus.h"

#include "editor/inspectors/InstrumentMenus.h"
#include "editor/inspectors/UIInstrumentController.h"
#include "framework/PMessage.h"
#include "framework/PString.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "library/InstrumentManager.h"
#include "standalone/HostedStateSaveDialog.h"
#include "standalone/hosting/HostedInstruments.h"
#include "standalone/hosting/VST2Roster.h"
#include "standalone/hosting/VST3Roster.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
bool IsPreviewRole(int64_t role)
{
    return role >= instrument_target::kFirstPlayer && role <= instrument_target::kLastPlayer;
}

bool IsVST3Path(const std::string& path)
{
    return path.size() >= 5 && path.compare(path.size() - 5, 5, ".vst3") == 0;
}

// The library preset of a plug-in file: the first preset of the definition file the scan wrote for it.
const Instrument* PresetOfPlugin(const std::string& path)
{
    InstrumentDB* database = GetInstrumentDB();
    if (database == nullptr || path.empty()) return nullptr;
    const int32_t groups = database->CountInstrumentFiles();
    for (int32_t i = 0; i < groups; ++i)
    {
        const char* group = GetInstrumentFileName(i);
        if (group == nullptr) continue;
        const Instrument* preset = database->FindInstrument(group, nullptr);
        if (preset != nullptr &&
            (preset->kind == InstrumentKind::kVST3Instrument ||
             preset->kind == InstrumentKind::kVSTInstrument) &&
            path == preset->file.String())
            return preset;
    }
    return nullptr;
}

void AddLoadedInstances(UIPopUp* menu)
{
    HostedInstruments* hosted = HostedInstruments::Get();
    const std::vector<instrument_id> ids = hosted->PlayingInstruments();
    if (ids.empty()) return;
    std::vector<instrument_section_item> items;
    for (instrument_id id : ids)
    {
        const std::string path = hosted->GetPath(id);
        const std::string name = hosted->GetDisplayName(id);
        PMessage message(IsVST3Path(path) ? instrument_menu_code::kInstance3
                                          : instrument_menu_code::kInstance);
        message.AddInt32("id", static_cast<int32_t>(id));
        // The number the headers of the tracks playing on it show: among the instances of the plug-in in
        // the instance's composition, none while it is the only one there.
        const int32_t number = InstrumentManager::Get()->InstanceNumberFor(id, hosted->GetContext(id));
        const PString label = number > 0 ? PString::Format("%s Instance %d", name.c_str(), number)
                                         : PString::Format("%s Instance", name.c_str());
        items.push_back({PString(name.c_str()), new UIMenuItem(label.String(), &message, 0, 0)});
    }
    // A pick of an instance is recorded under the kind of the instrument it plays.
    AddInstrumentSection(menu, "Loaded instances:",
                         {InstrumentKind::kVST3Instrument, InstrumentKind::kVSTInstrument}, std::move(items));
}

// The instruments of the plug-in list of one kind, sorted by name (case-insensitive).
void AddAvailable(UIPopUp* menu, int32_t availableKind, int32_t instrumentKind, uint32_t code,
                  const char* header)
{
    InstrumentManager* manager = InstrumentManager::Get();
    std::vector<InstrumentManager::AvailablePluginInfo> found;
    const int32_t count = manager->CountAvailable();
    for (int32_t i = 0; i < count; ++i)
    {
        InstrumentManager::AvailablePluginInfo info;
        if (manager->AvailableAt(i, &info) && info.kind == availableKind && info.isInstrument)
            found.push_back(std::move(info));
    }
    if (found.empty()) return;
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b)
                     { return CompareNoCase(a.name.String(), b.name.String()) < 0; });
    std::vector<instrument_section_item> items;
    for (const InstrumentManager::AvailablePluginInfo& info : found)
    {
        PMessage message(code);
        message.AddString("dllname", info.path.String());
        items.push_back({info.name, new UIMenuItem(info.name.String(), &message, 0, 0)});
    }
    AddInstrumentSection(menu, header, {instrumentKind}, std::move(items));
}

void AddHostedSections(UIPopUp* menu)
{
    AddLoadedInstances(menu);
    AddAvailable(menu, available_kind::kVST3, InstrumentKind::kVST3Instrument,
                 instrument_menu_code::kNewInstance3, "VST3 instruments:");
    AddAvailable(menu, available_kind::kVST2, InstrumentKind::kVSTInstrument,
                 instrument_menu_code::kNewInstance, "VST instruments:");
}

// The target becomes the plug-in's preset playing on instance (the preset's own instance, none, is not kept).
void PlayOn(Instrument& target, const Instrument& preset, int64_t role, instrument_id instance)
{
    // A track's copy would load an instance of its own: the copy is made for no target, and the instance set.
    target.CopyFrom(&preset, IsPreviewRole(role) ? role : instrument_target::kNone);
    target.pluginInstance = instance;
}

// A preview slot or a track holds one reference to the instance it plays: the one it leaves is let go
// (deleted when no one else plays on it). A composition's history keeps its instances' records, so an undo
// to the track's earlier instrument loads the instance again.
void LeavePreviousInstance(HostedInstruments& hosted, instrument_id previous, instrument_id now)
{
    if (previous != 0 && previous != now) hosted.ReleaseInstance(previous);
}

bool Apply(Instrument& target, int64_t role, const PMessage& item, PString* error, PString* useName)
{
    HostedInstruments* hosted = HostedInstruments::Get();
    const bool hostedBefore =
        target.kind == InstrumentKind::kVSTInstrument || target.kind == InstrumentKind::kVST3Instrument;
    const instrument_id previous = hostedBefore ? target.pluginInstance : 0;
    if (item.what == instrument_menu_code::kInstance || item.what == instrument_menu_code::kInstance3)
    {
        int32_t value = 0;
        if (item.FindInt32("id", &value) != 0) return false;
        const auto id = static_cast<instrument_id>(value);
        const std::string path = hosted->GetPath(id);
        const Instrument* preset = PresetOfPlugin(path);
        if (path.empty() || preset == nullptr)
        {
            error->SetTo("The plug-in instance is no longer loaded.");
            return false;
        }
        if (target.pluginInstance != id) hosted->AddReference(id);
        PlayOn(target, *preset, role, id);
        useName->SetTo(hosted->GetDisplayName(id).c_str());
        LeavePreviousInstance(*hosted, previous, id);
        return true;
    }
    const char* file = nullptr;
    if (item.FindString("dllname", &file) != 0 || file == nullptr) return false;
    const std::string path(file);
    const Instrument* preset = PresetOfPlugin(path);
    if (preset == nullptr)
    {
        *error = PString::Format("The plug-in \"%s\" has no instrument in the instrument library.", file);
        return false;
    }
    instrument_id id = 0;
    if (IsPreviewRole(role))
    {
        id = hosted->LoadPreviewInstance(file, role, nullptr, 0, 1.0f);
        if (id == 0) *error = PString::Format("The plug-in \"%s\" could not be loaded.", file);
    }
    else
        id = InstrumentManager::Get()->LoadInstanceFor(*preset, role, 0, error);
    if (id == 0) return false;
    PlayOn(target, *preset, role, id);
    LeavePreviousInstance(*hosted, previous, id);
    return true;
}
} // namespace

void InstallStandaloneInstrumentMenus()
{
    SetHostedInstrumentSections(&AddHostedSections);
    UIInstrumentController::hosting_hooks hooks;
    hooks.apply = &Apply;
    hooks.openEditor = [](const Instrument& target, void* cookie)
    {
        if (target.pluginInstance != 0) HostedInstruments::Get()->OpenEditor(target.pluginInstance, cookie);
    };
    hooks.programName = [](const Instrument& target, const void* instance, PString* name)
    {
        std::string text;
        if (!HostedInstruments::Get()->GetProgramName(target.pluginInstance, instance, &text)) return false;
        name->SetTo(text.c_str());
        return true;
    };
    // A program a plug-in switches to itself (in its own editor) reaches every selector playing on it.
    VST2Roster::Get()->SetProgramListener([](VST2Plugin* plugin, void*)
                                          { UIInstrumentController::PostProgramChanged(plugin); });
    VST3Roster::Get()->SetProgramListener([](VST3Plugin* plugin)
                                          { UIInstrumentController::PostProgramChanged(plugin); });
    hooks.saveState = [](UIInstrumentController& controller, UIWindowBase* window)
    {
        const Instrument* target = controller.instrument;
        if (target == nullptr) return;
        const int32_t channel = target->Channel();
        AskToSaveHostedState(window, target->kind, target->pluginInstance,
                             channel >= 0 && channel < 16 ? channel : 0);
    };
    UIInstrumentController::SetHostingHooks(std::move(hooks));
}
