#pragma once

#include "framework/FourCC.h"
#include "framework/PString.h"

#include <cstdint>
#include <functional>
#include <vector>

class MenuUsage;
class UIMenuItem;
class UIPopUp;

// The instrument choices of the side panels as pop-up menus. The builders only add items; each item's
// message goes to whoever handles the menu, which applies the choice and records the use.
namespace instrument_menu_code
{
inline constexpr uint32_t kGroup = FourCC("TRIn");     // "group": the group name
inline constexpr uint32_t kPreset = FourCC("TRPr");    // "preset": the record's name
inline constexpr uint32_t kAddState = FourCC("VSTa");  // "Add current plug-in state as new preset"
inline constexpr uint32_t kNoProgram = FourCC("GMNo"); // "None" of the program menu
inline constexpr uint32_t kGMProgram = FourCC("GM!!"); // "preset": program 0 to 127
// The standalone's hosted plug-ins: a loaded instance ("id"), a new instance of a plug-in file ("dllname").
inline constexpr uint32_t kInstance = FourCC("Ins!");
inline constexpr uint32_t kInstance3 = FourCC("Ins3");
inline constexpr uint32_t kNewInstance = FourCC("New!");
inline constexpr uint32_t kNewInstance3 = FourCC("New3");
} // namespace instrument_menu_code

// The instrument group menu: the sound fonts used most ("Soundfonts:", the usage list's order), the others
// in a sub-menu, then the MIDI instruments. usage and the flag are not read: the use counts are the
// process's own. The number of groups of the library.
int32_t BuildInstrumentGroupMenuSmart(MenuUsage* usage, UIPopUp* menu, bool unused);
// The sections the standalone program puts ahead of the sound fonts (its loaded plug-in instances, its VST3
// and VST instruments); while they are installed the MIDI instruments are grouped like the sound fonts too.
// The plug-in deliverable has none. Installed once before the editor builds its panels.
void SetHostedInstrumentSections(std::function<void(UIPopUp* menu)> sections);

struct instrument_section_item
{
    PString name; // what the usage list of the section's kind calls it
    UIMenuItem* item = nullptr;
};
// One section of the instrument group menu: the disabled header, the items the usage lists of the kinds name
// (in their order, each item once), the others in the sub-menu "%d other instrument%s" ("%d instrument%s"
// when the usage list is empty; header then first), then a separator. The menu takes the items over.
void AddInstrumentSection(UIPopUp* menu, const char* header, const std::vector<int32_t>& kinds,
                          std::vector<instrument_section_item> items);

// The presets of one group, in folder sub-menus by each record's group path; current is marked. An empty
// group gives "<no instruments found>". Returns 0.
int32_t BuildPresetMenu(UIPopUp* menu, const char* group, const char* current, bool withPluginStateItem);
// "None", then the 128 General MIDI programs as "%03d: %s"; current 1 to 128 marks a program, 0 "None".
int32_t BuildGMProgramMenu(UIPopUp* menu, int32_t current);

// The folder sub-menus of one preset menu build: a folder path ('\' separated) gets its sub-menu the first
// time it is asked for, nested in its parent folder's, at the place of that first request.
class SubMenuCache
{
public:
    UIPopUp* GetSubMenu(UIPopUp* root, const PString& path);

private:
    struct entry
    {
        PString path;
        UIPopUp* subMenu = nullptr;
    };
    std::vector<entry> fEntries;
};
