#include "ui/widgets/LibraryMenus.h"

#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "framework/PValue.h"
#include "generate/generators/GeneratorRegistry.h"
#include "generate/generators/RhythmLabPresets.h"
#include "library/ArticulationDB.h"
#include "library/DrumMapDB.h"
#include "model/phrase/PhraseDef.h"
#include "model/song/TrackTemplateDB.h"
#include "theory/ChordDB.h"
#include "theory/ChordVoicingDB.h"
#include "theory/PitchClass.h"
#include "theory/ScaleDB.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// The components of a group path: "\Triads\Major", "Triads\Major" and "Triads\\Major" are the same two.
std::vector<std::string_view> GroupComponents(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start < path.size())
    {
        size_t stop = path.find('\\', start);
        if (stop == std::string_view::npos) stop = path.size();
        if (stop > start) parts.push_back(path.substr(start, stop - start));
        start = stop + 1;
    }
    return parts;
}

// The group path in one spelling (components joined by one '\', no leading one), so that paths compare.
std::string CanonicalGroup(std::string_view path)
{
    std::string joined;
    for (std::string_view part : GroupComponents(path))
    {
        if (!joined.empty()) joined += '\\';
        joined += part;
    }
    return joined;
}

std::string RecordGroup(const Database2& database, const DatabaseRecord* record)
{
    const char* group = database.GetRecordGroup(record);
    return CanonicalGroup(group != nullptr ? group : "");
}

// The folders one level below group, in order of first appearance among the records.
std::vector<std::string> ChildGroups(const Database2& database, const std::string& group)
{
    std::vector<std::string> children;
    for (const DatabaseRecord* record : database.Records())
    {
        const std::string path = RecordGroup(database, record);
        std::string child;
        if (group.empty())
            child = path.substr(0, path.find('\\'));
        else if (path.size() > group.size() && path.compare(0, group.size(), group) == 0 &&
                 path[group.size()] == '\\')
            child = path.substr(0, path.find('\\', group.size() + 1));
        if (child.empty()) continue;
        bool known = false;
        for (const std::string& seen : children)
            known = known || seen == child;
        if (!known) children.push_back(std::move(child));
    }
    return children;
}

std::string LastComponent(const std::string& path)
{
    const size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One item of a library record with a chord or a scale: the template with the record's name and pointers.
UIMenuItem* RecordItem(UIPopUp* menu, PMessage* message, DatabaseRecord* record, void* object)
{
    message->RemoveName("name");
    message->RemoveName("object");
    message->RemoveName("record");
    message->AddString("name", record->name.String());
    message->AddPointer("object", object);
    message->AddPointer("record", record);
    return menu->AddItem(new UIMenuItem(record->name.String(), message, 0, 0));
}

using PayloadOf = std::function<void*(DatabaseRecord*)>;

// The folder step shared by the chord and scale menus: the sub-menus of group's folders, then (below the
// top) group's own records. Each record item is handed to mark.
void AddFolderMenus(UIPopUp* menu, const Database2& database, const std::string& group, PMessage* message,
                    const PayloadOf& payload, const std::function<void(UIMenuItem*)>& mark)
{
    for (const std::string& child : ChildGroups(database, group))
    {
        auto* sub = new UIPopUp();
        AddFolderMenus(sub, database, child, message, payload, mark);
        menu->AddSubMenu(LastComponent(child).c_str(), sub);
    }
    if (group.empty()) return;
    for (DatabaseRecord* record : database.Records())
        if (RecordGroup(database, record) == group) mark(RecordItem(menu, message, record, payload(record)));
}

void AddTopLevelRecords(UIPopUp* menu, const Database2& database, PMessage* message, const PayloadOf& payload,
                        const std::function<void(UIMenuItem*)>& mark)
{
    for (DatabaseRecord* record : database.Records())
        if (RecordGroup(database, record).empty()) mark(RecordItem(menu, message, record, payload(record)));
}

void* ChordPayload(DatabaseRecord* record)
{
    return GetChordOfRecord(record);
}

void* ScalePayload(DatabaseRecord* record)
{
    return GetScaleOfRecord(record);
}

void MarkNothing(UIMenuItem*) {}

void AddArticulationItems(UIPopUp* menu, const std::vector<ArticulationMenuItem>& items,
                          const std::function<void()>& reload)
{
    for (const ArticulationMenuItem& entry : items)
    {
        if (entry.separator)
        {
            menu->AddSeparator();
            continue;
        }
        UIMenuItem* item = nullptr;
        if (entry.reload)
            // Filling the menu again deletes this item and its callback: the refill runs from a copy.
            item = new UIMenuItem(
                entry.label.String(),
                [reload](UIMenuItem*)
                {
                    const std::function<void()> again = reload;
                    again();
                },
                false);
        else
            item = new UIMenuItem(entry.label.String(), &entry.message, 0, 0);
        item->SetEnabled(entry.enabled);
        item->SetMarked(entry.marked);
        menu->AddItem(item);
    }
}

} // namespace

UIPopUp* FindOrAddSubmenu(const char* groupPath, UIPopUp* menu)
{
    if (menu == nullptr) return nullptr;
    UIPopUp* level = menu;
    for (std::string_view part : GroupComponents(groupPath != nullptr ? groupPath : ""))
    {
        const std::string label(part);
        UIPopUp* found = nullptr;
        for (int i = 0; found == nullptr && i < level->CountItems(); ++i)
        {
            UIMenuItem* item = level->ItemAt(i);
            if (item->SubMenu() != nullptr && item->Label().View() == part) found = item->SubMenu();
        }
        if (found == nullptr)
        {
            found = new UIPopUp();
            level->AddSubMenu(label.c_str(), found);
        }
        level = found;
    }
    return level;
}

void BuildTrackTemplateMenu(UIPopUp* menu, TrackTemplateDB* templates)
{
    if (menu == nullptr) return;
    menu->RemoveAllItems();
    if (templates == nullptr) return;
    PAutoLock lock(templates->GetLock());
    for (DatabaseRecord* record : templates->Records())
    {
        const char* group = templates->GetRecordGroup(record);
        UIPopUp* sub = FindOrAddSubmenu(group != nullptr ? group : "", menu);
        sub->AddItem(new UIMenuItem(record->name.String(), PValue::Pointer(record)));
    }
}

void BuildTrackTemplateMenu(UIPopUp* menu)
{
    BuildTrackTemplateMenu(menu, GetTrackTemplateDB());
}

void PrepareChordMenu(UIPopUp* menu, ChordDB* chords)
{
    if (menu == nullptr || chords == nullptr) return;
    PAutoLock lock(chords->GetLock());
    PMessage message(kChordMenuCode);
    AddTopLevelRecords(menu, *chords, &message, ChordPayload, MarkNothing);
    AddGroupMenus(menu, "", &message, chords);
}

void PrepareChordMenu(UIPopUp* menu)
{
    PrepareChordMenu(menu, GetChordDB());
}

void AddGroupMenus(UIPopUp* menu, const char* group, PMessage* message, ChordDB* chords)
{
    if (menu == nullptr || message == nullptr || chords == nullptr) return;
    PAutoLock lock(chords->GetLock());
    AddFolderMenus(menu, *chords, CanonicalGroup(group != nullptr ? group : ""), message, ChordPayload,
                   MarkNothing);
}

void BuildScaleMenu(UIPopUp* menu, const char* current, ScaleDB* scales)
{
    if (menu == nullptr || scales == nullptr) return;
    PAutoLock lock(scales->GetLock());
    PMessage message(kScaleMenuCode);
    const std::string wanted = current != nullptr ? current : "";
    const bool anyMark = current != nullptr;
    const auto mark = [&](UIMenuItem* item)
    {
        if (anyMark && item->Label().View() == wanted) item->SetMarked(true);
    };
    AddTopLevelRecords(menu, *scales, &message, ScalePayload, mark);
    AddFolderMenus(menu, *scales, "", &message, ScalePayload, mark);
}

void BuildScaleMenu(UIPopUp* menu, const char* current)
{
    BuildScaleMenu(menu, current, GetScaleDB());
}

void PrepareControllerSetMenu(ArticulationDB& articulations, UIPopUp* menu, uint32_t code, int32_t current)
{
    if (menu == nullptr) return;
    menu->RemoveAllItems();
    ArticulationDB* library = &articulations;
    const auto reload = [library, menu, code, current]
    {
        library->ReloadAll();
        PrepareControllerSetMenu(*library, menu, code, current);
    };
    AddArticulationItems(menu, articulations.PrepareControllerSetMenu(code, current), reload);
}

void PrepareArticulationSetMenu(ArticulationDB& articulations, UIPopUp* menu, int32_t controllerSet,
                                int32_t current)
{
    if (menu == nullptr) return;
    menu->RemoveAllItems();
    AddArticulationItems(menu, articulations.PrepareArticulationSetMenu(controllerSet, current), {});
}

void PrepareArticulationMenu(ArticulationDB& articulations, UIPopUp* menu, int32_t controllerSet,
                             int32_t articulationSet, uint32_t code, int32_t current)
{
    if (menu == nullptr) return;
    menu->RemoveAllItems();
    AddArticulationItems(
        menu, articulations.PrepareArticulationMenu(controllerSet, articulationSet, code, current), {});
}

int32_t PrepareVoicingMenu(ChordVoicingDB& voicings, UIPopUp* menu, int32_t chordSize, const char* current)
{
    std::vector<VoicingMenuItem> items;
    const int32_t records = voicings.PrepareVoicingMenu(&items, chordSize, current);
    if (menu == nullptr) return records;
    for (const VoicingMenuItem& entry : items)
        menu->AddItem(new UIMenuItem(entry.label.String(), PValue::String(entry.pattern)))
            ->SetMarked(entry.marked);
    return records;
}

void BuildDrumMapMenu(DrumMapDB& maps, UIPopUp* menu, const char* current)
{
    if (menu == nullptr) return;
    menu->RemoveAllItems();
    for (const DrumMenuItem& entry : maps.BuildDrumMapMenu(current))
    {
        auto* item = new UIMenuItem(entry.label.String(), PValue::Pointer(const_cast<drummap*>(entry.map)));
        item->SetEnabled(entry.enabled);
        item->SetMarked(entry.marked);
        menu->AddItem(item);
    }
}

namespace
{
// The notes are named as everywhere else in the program, by the user's spelling and octave settings.
PString DrumMenuNoteName(int32_t pitch)
{
    return GetNoteName(pitch, true, nullptr, false);
}
} // namespace

void PrepareDrumPresetMenuForPercussionGenerator(UIPopUp* menu, const drummap* map, int32_t* note)
{
    if (menu == nullptr) return;
    menu->RemoveAllItems();
    const int32_t current = note != nullptr ? *note : 0;
    for (const DrumMenuItem& entry :
         DrumMapDB::PrepareDrumPresetMenuForPercussionGenerator(map, current, DrumMenuNoteName))
    {
        if (entry.separator)
        {
            menu->AddSeparator();
            continue;
        }
        const int32_t code = entry.note;
        auto* item = new UIMenuItem(
            entry.label.String(),
            [menu, note, code](UIMenuItem* chosen)
            {
                if (note != nullptr) *note = code;
                if (menu->Callback()) menu->Callback()(chosen);
            },
            false);
        item->SetEnabled(entry.enabled);
        item->SetMarked(entry.marked);
        menu->AddItem(item);
    }
}

PString DrumPresetLabelForPercussionGenerator(const drummap* map, int32_t note)
{
    return DrumMapDB::DrumPresetLabelForPercussionGenerator(map, note, DrumMenuNoteName);
}

bool PrepareRuleSetMenu(UIPopUp* menu, ChordProgressionRuleDB* rules, const PMessage& item,
                        const char* selected, bool clear)
{
    if (menu == nullptr) return false;
    if (clear) menu->RemoveAllItems();
    if (rules == nullptr) return false;
    std::vector<RuleSetMenuItem> items;
    const bool marked = rules->PrepareRuleSetMenu(&items, PString(selected != nullptr ? selected : ""), true);
    for (const RuleSetMenuItem& entry : items)
    {
        PMessage message(item);
        message.RemoveName("ruleix");
        message.RemoveName("rulename");
        message.AddInt32("ruleix", entry.index);
        message.AddString("rulename", entry.name.String());
        menu->AddItem(new UIMenuItem(entry.label.String(), &message, 0, 0))->SetMarked(entry.marked);
    }
    return marked;
}

namespace
{
constexpr const char* kManualEditing = "Manual Editing";
constexpr const char* kFollowTrack = "Follow Track";
constexpr const char* kObsoleteGenerators[] = {"Generic Rhythm", "Probabilistic Rhythm", "Simple Divisions",
                                               "Toggle Divisions"};

UIMenuItem* AddRhythmGeneratorItem(UIPopUp* menu, const char* name, const char* current, PhraseDef* phrase)
{
    PMessage message(kRhythmGeneratorMenuCode);
    message.AddPointer("phrase", phrase);
    message.AddString("name", name);
    UIMenuItem* item = menu->AddItem(new UIMenuItem(name, &message, 0, 0));
    item->SetMarked(current != nullptr && std::string_view(current) == name);
    return item;
}
} // namespace

void PrepareRhythmGeneratorMenu(UIPopUp* menu, const char* current, PhraseDef* phrase)
{
    if (menu == nullptr) return;
    menu->RemoveAllItems();
    AddRhythmGeneratorItem(menu, kManualEditing, current, phrase);
    menu->AddSeparator();
    AddRhythmGeneratorItem(menu, kFollowTrack, current, phrase);
    menu->AddSeparator();
    auto* obsolete = new UIPopUp();
    for (int32_t i = 0; i < CountGeneratorList(); ++i)
    {
        const PhraseDef* generator = GeneratorListAt(i);
        if (generator == nullptr) continue;
        const std::string name(generator->name.View());
        if (name == kFollowTrack) continue;
        bool old = false;
        for (const char* obsoleteName : kObsoleteGenerators)
            old = old || name == obsoleteName;
        AddRhythmGeneratorItem(old ? obsolete : menu, name.c_str(), current, phrase);
    }
    if (obsolete->CountItems() > 0)
        menu->AddItem(new UIMenuItem("Obsolete", obsolete));
    else
        delete obsolete;
}

void PrepareRhythmPresetMenu(UIPopUp* menu)
{
    if (menu == nullptr) return;
    const std::span<const RhythmLabPreset> presets = RhythmLabPresets();
    for (const RhythmLabMenuItem& entry : PrepareRhythmPresetMenu())
    {
        if (entry.index < 0)
        {
            if (menu->CountItems() > 0) menu->AddSeparator();
            continue;
        }
        if (static_cast<size_t>(entry.index) >= presets.size()) continue;
        menu->AddItem(
            new UIMenuItem(std::string(entry.label).c_str(), static_cast<uint32_t>(entry.index + 1)));
    }
}
