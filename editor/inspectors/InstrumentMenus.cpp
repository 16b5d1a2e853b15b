/*
 * Fills pop-up menus with instrument groups, presets and General MIDI programs.
 * BuildInstrumentGroupMenuSmart makes a menu item for each usable library group, sorts them, and
 * moves them into the menu section by section, partly through AddInstrumentSection. An item
 * pointer is set to null as soon as the item is handed on, so a pointer left at the end marks an
 * unplaced item, which is deleted. Whether a function was installed with
 * SetHostedInstrumentSections decides if the MIDI groups are listed plainly or as a section.
 * BuildPresetMenu nests its items through a SubMenuCache that lives for one build.
 */
#include "editor/inspectors/InstrumentMenus.h"

#include "editor/MenuUsage.h"
#include "framework/PMessage.h"
#include "framework/TList.h"
#include "library/GeneralMIDI.h"
#include "library/InstrumentDB.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
// One library group while the menu is being built. fileName is both the sort key and the name
// looked up in the usage lists; item is null once a menu or section has taken it.
struct group_choice
{
    const Instrument* instrument = nullptr;
    PString fileName;
    UIMenuItem* item = nullptr;
};

// VST, then sound fonts, then MIDI; the plug-in kinds of the standalone come before all of them.
int32_t GroupKindRank(int32_t kind)
{
    switch (kind)
    {
    case InstrumentKind::kVSTInstrument:
        return 0;
    case InstrumentKind::kSoundFont:
        return 1;
    case InstrumentKind::kMIDI:
        return 2;
    default:
        return 3;
    }
}

void AddDisabledCaption(UIPopUp* menu, const char* text)
{
    menu->AddItem(new UIMenuItem(text, nullptr, 0, 0))->SetEnabled(false);
}

// Built on first use, so it can be set at any point of start-up. An empty function means that no
// hosted sections are installed.
std::function<void(UIPopUp*)>& HostedSections()
{
    static std::function<void(UIPopUp*)> sections;
    return sections;
}
} // namespace

void SetHostedInstrumentSections(std::function<void(UIPopUp* menu)> sections)
{
    HostedSections() = std::move(sections);
}

void AddInstrumentSection(UIPopUp* menu, const char* header, const std::vector<int32_t>& kinds,
                          std::vector<instrument_section_item> items)
{
    // The items were handed over by the caller, so without a menu they have to be freed here.
    if (menu == nullptr)
    {
        for (instrument_section_item& entry : items)
            delete entry.item;
        return;
    }
    TList<PString*> used;
    for (int32_t kind : kinds)
        MenuUsage::Process().GetMostUsedItems(kind, &used);
    // This looks at the usage list itself, not at matches: names that fit no item still bring the
    // header first and the word "other" into the sub-menu's label.
    const bool hasUsage = !used.IsEmpty();
    if (hasUsage)
    {
        AddDisabledCaption(menu, header);
        for (PString* name : used)
        {
            auto found = std::find_if(items.begin(), items.end(),
                                      [&](const instrument_section_item& entry)
                                      { return entry.item != nullptr && entry.name == *name; });
            if (found == items.end()) continue;
            menu->AddItem(found->item);
            // The empty slot keeps a name that two usage lists share from adding the item twice,
            // and keeps the item out of the sub-menu below.
            found->item = nullptr;
        }
    }
    for (PString* name : used)
        delete name;

    auto others = std::make_unique<UIPopUp>();
    int32_t otherCount = 0;
    for (instrument_section_item& entry : items)
        if (entry.item != nullptr)
        {
            others->AddItem(entry.item);
            entry.item = nullptr;
            ++otherCount;
        }
    // Without usage names and without items nothing is added, not even the header. Three items
    // left over give "3 instruments", or "3 other instruments" after a usage list.
    if (otherCount > 0)
    {
        if (!hasUsage) AddDisabledCaption(menu, header);
        char label[64];
        std::snprintf(label, sizeof(label), hasUsage ? "%d other instrument%s" : "%d instrument%s",
                      otherCount, otherCount == 1 ? "" : "s");
        menu->AddSubMenu(label, others.release());
        menu->AddSeparator();
    }
    else if (hasUsage)
        menu->AddSeparator();
}

int32_t BuildInstrumentGroupMenuSmart(MenuUsage*, UIPopUp* menu, bool)
{
    InstrumentDB* database = GetInstrumentDB();
    if (menu == nullptr || database == nullptr) return 0;
    if (const auto& sections = HostedSections()) sections(menu);
    const int32_t groupCount = database->CountInstrumentFiles();
    std::vector<group_choice> choices;
    for (int32_t i = 0; i < groupCount; ++i)
    {
        const char* name = GetInstrumentFileName(i);
        if (name == nullptr) continue;
        const PString group(name);
        // The instrument found for the bare group name stands for the whole group: its kind picks
        // the section and its record gives the file name.
        const Instrument* instrument = database->FindInstrument(group.String(), nullptr);
        if (instrument == nullptr) continue;
        PMessage message(instrument_menu_code::kGroup);
        message.AddString("group", group.String());
        group_choice choice;
        choice.instrument = instrument;
        GetRecordFileName(*database, &choice.fileName, instrument->record);
        choice.item = new UIMenuItem(group.String(), &message, 0, 0);
        choices.push_back(std::move(choice));
    }
    std::stable_sort(choices.begin(), choices.end(),
                     [](const group_choice& a, const group_choice& b)
                     {
                         const int32_t rankA = GroupKindRank(a.instrument->kind);
                         const int32_t rankB = GroupKindRank(b.instrument->kind);
                         if (rankA != rankB) return rankA < rankB;
                         return CompareNoCase(a.fileName.String(), b.fileName.String()) < 0;
                     });

    std::vector<instrument_section_item> fonts;
    for (group_choice& choice : choices)
        if (choice.instrument->kind == InstrumentKind::kSoundFont)
        {
            fonts.push_back({choice.fileName, choice.item});
            choice.item = nullptr;
        }
    AddInstrumentSection(menu, "Soundfonts:", {InstrumentKind::kSoundFont}, std::move(fonts));

    if (HostedSections())
    {
        // The standalone groups its MIDI instruments like the sound fonts; no separator closes the menu.
        std::vector<instrument_section_item> midi;
        for (group_choice& choice : choices)
            if (choice.item != nullptr && choice.instrument->kind == InstrumentKind::kMIDI)
            {
                midi.push_back({choice.fileName, choice.item});
                choice.item = nullptr;
            }
        AddInstrumentSection(menu, "MIDI (no audio, only MIDI events):", {InstrumentKind::kMIDI},
                             std::move(midi));
        // AddInstrumentSection ends a section with a separator, which would otherwise be left as
        // the menu's last line.
        if (menu->CountItems() > 0 && menu->ItemAt(menu->CountItems() - 1)->IsSeparator())
            menu->RemoveItem(menu->ItemAt(menu->CountItems() - 1));
    }
    else
    {
        AddDisabledCaption(menu, "MIDI (no audio, only MIDI events):");
        for (group_choice& choice : choices)
            if (choice.item != nullptr && choice.instrument->kind == InstrumentKind::kMIDI)
            {
                menu->AddItem(choice.item);
                choice.item = nullptr;
            }
        // With no MIDI group, the disabled caption just added is still the last item and is taken
        // out again.
        if (menu->CountItems() > 0)
        {
            UIMenuItem* last = menu->ItemAt(menu->CountItems() - 1);
            if (!last->IsSeparator() && !last->IsEnabled()) menu->RemoveItem(last);
        }
    }
    // Plug-in groups have no place in this menu: the standalone lists them in sections of its own.
    for (group_choice& choice : choices)
        delete choice.item;
    // This is the library's file count, including files skipped above for lack of a name or an
    // instrument.
    return groupCount;
}

// Keys\Piano\Soft is cut at its last separator, and the call for Keys\Piano finds or makes the
// parent first, down to Keys, which hangs from root. The label is the part after the cut.
UIPopUp* SubMenuCache::GetSubMenu(UIPopUp* root, const PString& path)
{
    for (const entry& known : fEntries)
        if (known.path == path) return known.subMenu;
    const char* text = path.String();
    const char* last = std::strrchr(text, '\\');
    UIPopUp* parent = root;
    // A separator at the very start has no parent folder before it, so such a folder goes straight
    // under root.
    if (last != nullptr && last > text) parent = GetSubMenu(root, PString(text, int(last - text)));
    auto* created = new UIPopUp();
    fEntries.push_back({path, created});
    parent->AddSubMenu(last != nullptr ? last + 1 : text, created);
    return created;
}

int32_t BuildPresetMenu(UIPopUp* menu, const char* group, const char* current, bool withPluginStateItem)
{
    if (menu == nullptr) return 0;
    if (withPluginStateItem)
    {
        menu->AddItem(
            new UIMenuItem("Add current plug-in state as new preset", instrument_menu_code::kAddState));
        menu->AddSeparator();
    }
    InstrumentDB* database = GetInstrumentDB();
    SubMenuCache folders;
    bool marked = false;
    int32_t n = 0;
    // A missing database or group leaves n at 0, which brings up the placeholder item below.
    for (; database != nullptr && group != nullptr; ++n)
    {
        DatabaseRecord* record = nullptr;
        if (database->FindInstrumentNext(group, n, &record) == nullptr || record == nullptr) break;
        PMessage message(instrument_menu_code::kPreset);
        message.AddString("preset", record->name.String());
        auto* item = new UIMenuItem(record->name.String(), &message, 0, 0);
        if (!marked && current != nullptr && record->name == current)
        {
            item->SetMarked(true);
            marked = true;
        }
        // A negative group index or an empty path puts the preset directly into the menu.
        const char* folder = record->group >= 0 ? database->GetGroupPath(record->group) : nullptr;
        UIPopUp* target =
            folder != nullptr && folder[0] != 0 ? folders.GetSubMenu(menu, PString(folder)) : menu;
        target->AddItem(item);
    }
    if (n == 0) menu->AddItem(new UIMenuItem("<no instruments found>", nullptr, 0, 0));
    return 0;
}

int32_t BuildGMProgramMenu(UIPopUp* menu, int32_t current)
{
    if (menu == nullptr) return 0;
    menu->AddItem(new UIMenuItem("None", instrument_menu_code::kNoProgram))->SetMarked(current == 0);
    menu->AddSeparator();
    for (int32_t k = 0; k < 128; ++k)
    {
        char label[64];
        std::snprintf(label, sizeof(label), "%03d: %s", k + 1, GetGMProgramName(k));
        PMessage message(instrument_menu_code::kGMProgram);
        message.AddInt32("preset", k);
        // current counts from 1 while the message carries k from 0: current 5 marks the item
        // numbered 005, whose message holds 4.
        menu->AddItem(new UIMenuItem(label, &message, 0, 0))->SetMarked(current != 0 && k + 1 == current);
    }
    return 0;
}
