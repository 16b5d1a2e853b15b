#include "standalone/FXMenu.h"

#include "framework/PMessage.h"
#include "library/InstrumentManager.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <algorithm>
#include <strings.h>
#include <vector>

namespace
{
UIMenuItem* DisabledFXMenuItem(const char* label)
{
    return (new UIMenuItem(label, static_cast<const PMessage*>(nullptr), 0, 0))->SetEnabled(false);
}

void AddFXMenuGroup(UIPopUp* menu, const char* header,
                    const std::vector<InstrumentManager::AvailablePluginInfo>& group)
{
    menu->AddItem(DisabledFXMenuItem(header));
    for (const InstrumentManager::AvailablePluginInfo& effect : group)
    {
        PMessage choice(kFXMenuChoice);
        choice.AddString("path", effect.path.String());
        menu->AddItem(new UIMenuItem(effect.name.String(), &choice, 0, 0));
    }
}
} // namespace

void BuildFXMenu(UIPopUp* menu, bool)
{
    if (menu == nullptr) return;
    menu->RemoveAllItems();
    std::vector<InstrumentManager::AvailablePluginInfo> vst3;
    std::vector<InstrumentManager::AvailablePluginInfo> vst2;
    InstrumentManager::AvailablePluginInfo info;
    for (int32_t i = 0; InstrumentManager::Get()->AvailableAt(i, &info); ++i)
    {
        if (info.isInstrument) continue;
        if (info.kind == available_kind::kVST3) vst3.push_back(info);
        if (info.kind == available_kind::kVST2) vst2.push_back(info);
    }
    auto byName =
        [](const InstrumentManager::AvailablePluginInfo& a, const InstrumentManager::AvailablePluginInfo& b)
    { return strcasecmp(a.name.String(), b.name.String()) < 0; };
    std::stable_sort(vst3.begin(), vst3.end(), byName);
    std::stable_sort(vst2.begin(), vst2.end(), byName);
    if (vst3.empty() && vst2.empty())
    {
        menu->AddItem(DisabledFXMenuItem("(no VST or VST3 effects added)"));
        return;
    }
    if (!vst3.empty()) AddFXMenuGroup(menu, "VST3 effects", vst3);
    if (!vst2.empty())
    {
        if (!vst3.empty()) menu->AddSeparator();
        AddFXMenuGroup(menu, "VST effects", vst2);
    }
}
