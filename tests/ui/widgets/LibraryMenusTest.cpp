// The libraries' menus on the toolkit's pop-up, headless: each menu as its item tree (labels, sub-menus,
// marks, disabled items, separators) and what a chosen item carries.
#include "ui/widgets/LibraryMenus.h"

#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "framework/PValue.h"
#include "library/ArticulationDB.h"
#include "library/DrumMapDB.h"
#include "model/song/TrackTemplateDB.h"
#include "tests/support/ScratchFolder.h"
#include "theory/ChordDB.h"
#include "theory/ChordVoicingDB.h"
#include "theory/ScaleDB.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// The menu as lines: sub-menus end in '/', their items are indented by two; '*' after a marked label, "
// (off)" after a disabled one; a separator is "-".
void Describe(const UIPopUp& menu, const std::string& indent, std::vector<std::string>* out)
{
    for (const UIMenuItem* item : menu.Items())
    {
        // A separator is written without looking at its label or state, and the rest of the loop
        // is skipped.
        if (item->IsSeparator())
        {
            out->push_back(indent + "-");
            continue;
        }
        std::string line = indent + std::string(item->Label().View());
        // The suffixes are added in a fixed order, which the expected lines must follow: a marked
        // and disabled item reads "None found* (off)".
        if (item->SubMenu() != nullptr) line += "/";
        if (item->IsMarked()) line += "*";
        if (!item->IsEnabled()) line += " (off)";
        out->push_back(line);
        // Comes after the item's own line is pushed, so a sub-menu's items stand directly below
        // it, two spaces further in.
        if (item->SubMenu() != nullptr) Describe(*item->SubMenu(), indent + "  ", out);
    }
}

std::vector<std::string> Tree(const UIPopUp& menu)
{
    std::vector<std::string> lines;
    Describe(menu, "", &lines);
    return lines;
}

// Searches depth first and tests an item's own label before going into its sub-menu. With repeated
// labels the first in menu order wins, and a sub-menu's item is found by its label like any other.
// Returns null if nothing matches.
UIMenuItem* ItemLabelled(const UIPopUp& menu, const char* label)
{
    for (UIMenuItem* item : menu.Items())
    {
        if (item->Label() == label) return item;
        if (item->SubMenu() != nullptr)
            if (UIMenuItem* inner = ItemLabelled(*item->SubMenu(), label)) return inner;
    }
    return nullptr;
}

// The folder is created before its path is returned, so files can be written into it at once.
std::string Folder(const ScratchFolder& scratch, const char* name)
{
    const std::string path = scratch / name;
    std::filesystem::create_directories(path);
    return path;
}

// The header becomes the first line, and each line, the last one included, ends in CR LF.
void WriteLibrary(const std::string& path, const char* header, const std::vector<std::string>& lines)
{
    std::string text = std::string(header) + "\r\n";
    for (const std::string& line : lines)
        text += line + "\r\n";
    WriteTextFile(path, text);
}

// The 'LONG' fields of an articulation item's message, in the order the articulation menus set them.
std::vector<int32_t> Fields(const UIMenuItem* item)
{
    std::vector<int32_t> values;
    const PMessage* message = item->Message();
    if (message == nullptr) return values;
    // A field that is not set is left out instead of being counted as 0, so the length of the
    // result tells how many the message has: a controller set's item gives one value, an
    // articulation's item four.
    for (const char* name : {"controllerset", "articulationset", "articulation", "artihash"})
    {
        int32_t value = 0;
        if (message->FindInt32(name, &value) == 0) values.push_back(value);
    }
    return values;
}

TEST(LibraryMenus, FindOrAddSubmenuReusesSubMenusOfTheSameLabelOnly)
{
    UIPopUp menu;
    menu.AddItem(new UIMenuItem("Keys", nullptr, 0, 0)); // a plain item of that label is no sub-menu
    UIPopUp* leads = FindOrAddSubmenu("Synths\\Leads", &menu);
    EXPECT_EQ(FindOrAddSubmenu("\\Synths\\\\Leads", &menu), leads) << "leading and doubled '\\' count as one";
    UIPopUp* pads = FindOrAddSubmenu("Synths\\Pads", &menu);
    EXPECT_NE(pads, leads);
    // The plain "Keys" item from the start is passed over and a new sub-menu is added at the end,
    // which is why "Keys" and "Keys/" both stand in the tree.
    UIPopUp* keys = FindOrAddSubmenu("Keys", &menu);
    // An empty or null path names no sub-menu, so the menu itself comes back.
    EXPECT_EQ(FindOrAddSubmenu("", &menu), &menu);
    EXPECT_EQ(FindOrAddSubmenu(nullptr, &menu), &menu);
    EXPECT_EQ(keys->Parent(), &menu);
    EXPECT_EQ(Tree(menu), (std::vector<std::string>{"Keys", "Synths/", "  Leads/", "  Pads/", "Keys/"}));
}

TEST(LibraryMenus, TrackTemplatesGoIntoTheSubMenusOfTheirGroupsAndCarryTheirRecords)
{
    TrackTemplateDB templates;
    // The groups are mixed on purpose of the check: "Saw" must join the "Leads" that "Lead"
    // created although "Drums" lies between, and "Warm" must reuse "Synths" but get its own
    // "Pads".
    const struct
    {
        const char* name;
        const char* group;
    } records[] = {{"Lead", "Synths\\Leads"},
                   {"Drums", ""},
                   {"Saw", "Synths\\Leads"},
                   {"Warm", "Synths\\Pads"},
                   {"Upright", "Bass"}};
    std::vector<DatabaseRecord*> made;
    for (const auto& r : records)
    {
        auto* record = new DatabaseRecord;
        record->name.SetTo(r.name);
        // A record outside any group has the index -1; for the others the group is looked up or
        // added by its path.
        record->group = *r.group != '\0' ? templates.FindOrAddGroup(r.group) : -1;
        templates.AddToTable(record);
        made.push_back(record);
    }
    UIPopUp menu;
    menu.AddItem(new UIMenuItem("stale", nullptr, 0, 0));
    BuildTrackTemplateMenu(&menu, &templates);
    // The stale item is gone, so the menu is emptied first. A sub-menu stands where the first
    // record of its group put it: "Synths/" from "Lead", then the loose "Drums", then "Bass/".
    EXPECT_EQ(Tree(menu), (std::vector<std::string>{"Synths/", "  Leads/", "    Lead", "    Saw", "  Pads/",
                                                    "    Warm", "Drums", "Bass/", "  Upright"}));
    for (size_t i = 0; i < made.size(); ++i)
    {
        UIMenuItem* item = ItemLabelled(menu, records[i].name);
        ASSERT_NE(item, nullptr) << records[i].name;
        // Compares the pointer itself, so the item must carry the very record in the table and not
        // a copy of it.
        EXPECT_EQ(item->GetData()->GetPointer(), made[i]) << records[i].name;
    }
}

class LibraryMenusOnFiles : public ::testing::Test
{
protected:
    ScratchFolder scratch;
};

TEST_F(LibraryMenusOnFiles, ChordMenuListsLooseChordsThenFoldersWithTheirSubFoldersFirst)
{
    const std::string file = scratch / "Chords.vqCHRD";
    // Loose chords and folders are mixed, and "Augmented" lies in a folder inside "Triads". The
    // texts are raw strings, so the '\' in the group reaches the file as it stands.
    WriteLibrary(file, "#Chord Database",
                 {R"(name="Major"; shortname="M"; notes=0,4,7; group2="Triads"; )",
                  R"(name="Power"; shortname="5"; notes=0,7; )",
                  R"(name="Augmented"; shortname="+"; notes=0,4,8; group2="Triads\Altered"; )",
                  R"(name="Minor"; shortname="m"; notes=0,3,7; group2="Triads"; )",
                  R"(name="Dominant 7th"; shortname="7"; notes=0,4,7,10; group2="Sevenths"; )",
                  R"(name="Octave"; shortname="8"; notes=0,12; )"});
    ChordDB chords;
    ASSERT_EQ(chords.LoadListFile(nullptr, file.c_str(), 0), 0);
    UIPopUp menu;
    PrepareChordMenu(&menu, &chords);
    // "Octave" is last in the file but moves up beside "Power", as loose chords come first. Within
    // "Triads" the folder "Altered" precedes "Major", although its only chord comes later in the
    // file; otherwise the order of the file is kept.
    EXPECT_EQ(Tree(menu),
              (std::vector<std::string>{"Power", "Octave", "Triads/", "  Altered/", "    Augmented",
                                        "  Major", "  Minor", "Sevenths/", "  Dominant 7th"}));

    UIMenuItem* minor = ItemLabelled(menu, "Minor");
    ASSERT_NE(minor, nullptr);
    const PMessage* message = minor->Message();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->what, kChordMenuCode);
    const char* name = nullptr;
    ASSERT_EQ(message->FindString("name", &name), 0);
    EXPECT_STREQ(name, "Minor");
    void* record = nullptr;
    void* chord = nullptr;
    ASSERT_EQ(message->FindPointer("record", &record), 0);
    ASSERT_EQ(message->FindPointer("object", &chord), 0);
    EXPECT_EQ(static_cast<DatabaseRecord*>(record)->name, "Minor");
    // The item carries both the record and the chord, and the two must belong together.
    EXPECT_EQ(chord, GetChordOfRecord(static_cast<DatabaseRecord*>(record)));
    EXPECT_EQ(message->CountEntries(), 3) << "each item replaces the template's fields, not adds to them";

    // One folder on its own: its sub-folders, then its chords.
    UIPopUp triads;
    PMessage templ(kChordMenuCode);
    AddGroupMenus(&triads, "Triads", &templ, &chords);
    EXPECT_EQ(Tree(triads), (std::vector<std::string>{"Altered/", "  Augmented", "Major", "Minor"}));
}

TEST_F(LibraryMenusOnFiles, ScaleChooserMarksTheCurrentScaleWhereverItIs)
{
    const std::string file = scratch / "Scales.vqSCAL";
    WriteLibrary(file, "#Scale Database",
                 {R"(name="Major"; notes=0,2,4,5,7,9,11; )",
                  R"(name="Dorian"; notes=0,2,3,5,7,9,10; group2="Modes"; )",
                  R"(name="Minor"; notes=0,2,3,5,7,8,10; )",
                  R"(name="Lydian"; notes=0,2,4,6,7,9,11; group2="Modes"; )"});
    ScaleDB scales;
    ASSERT_EQ(scales.LoadListFile(nullptr, file.c_str(), 0), 0);
    // The current scale is matched by its exact name: "Lydian" is marked inside its sub-menu,
    // while "minor" marks nothing because only the case differs. Null leaves the menu without a
    // mark, and the order of the items does not depend on the choice.
    const struct
    {
        const char* current;
        std::vector<std::string> tree;
    } cases[] = {
        {"Lydian", {"Major", "Minor", "Modes/", "  Dorian", "  Lydian*"}},
        {"Minor", {"Major", "Minor*", "Modes/", "  Dorian", "  Lydian"}},
        {"minor", {"Major", "Minor", "Modes/", "  Dorian", "  Lydian"}},
        {nullptr, {"Major", "Minor", "Modes/", "  Dorian", "  Lydian"}},
    };
    for (const auto& c : cases)
    {
        UIPopUp menu;
        BuildScaleMenu(&menu, c.current, &scales);
        EXPECT_EQ(Tree(menu), c.tree) << (c.current != nullptr ? c.current : "null");
    }
    UIPopUp menu;
    BuildScaleMenu(&menu, nullptr, &scales);
    const UIMenuItem* dorian = ItemLabelled(menu, "Dorian");
    ASSERT_NE(dorian, nullptr);
    ASSERT_NE(dorian->Message(), nullptr);
    EXPECT_EQ(dorian->Message()->what, kScaleMenuCode);
    void* scale = nullptr;
    void* record = nullptr;
    ASSERT_EQ(dorian->Message()->FindPointer("object", &scale), 0);
    ASSERT_EQ(dorian->Message()->FindPointer("record", &record), 0);
    EXPECT_EQ(scale, GetScaleOfRecord(static_cast<DatabaseRecord*>(record)));
}

// Provides a folder with one definitions file. "Orchestra" has two groups, "Strings" and "Brass";
// "General MIDI" has no articulations and does not appear in the expected menus.
class ArticulationMenus : public LibraryMenusOnFiles
{
protected:
    void SetUp() override
    {
        // The current controller set is static, so it outlives a single test; it is cleared so
        // that a choice made earlier cannot change the menus here.
        ArticulationDB::SetCurrentControllerSet("");
        folder = Folder(scratch, "Articulations");
        WriteLibrary(folder + "/A.vqCTRL", "# Controller and articulation definitions",
                     {R"(controllerset="Orchestra"; )",
                      R"(group="Strings"; articulation="Sustain"; keyswitch=24; )",
                      R"(group="Strings"; articulation="Pizzicato"; ctrl=32; ctrlval=5; )",
                      R"(group="Brass"; articulation="Marcato"; keyswitch=C2; keyvelocity=90; )",
                      R"(controllerset="General MIDI"; )"});
    }
    // The menus identify sets, groups and articulations by the hash of their name, in the signed
    // 32-bit form in which message fields are read back.
    static int32_t Hash(const char* name) { return HashString(name); }

    std::string folder;
};

TEST_F(ArticulationMenus, ControllerSetMenuListsTheSetsAndItsReloadItemReadsTheFolderAgain)
{
    ArticulationDB articulations(folder.c_str());
    const uint32_t code = FourCC("TCSe");
    UIPopUp menu;
    menu.AddItem(new UIMenuItem("stale", nullptr, 0, 0));
    PrepareControllerSetMenu(articulations, &menu, code, Hash("Orchestra"));
    // "Orchestra" is marked because its hash was passed as the current choice. The stale item is
    // gone, so the menu is emptied before it is filled.
    EXPECT_EQ(Tree(menu), (std::vector<std::string>{"None", "Orchestra*", "-", "Reload all articulations"}));
    EXPECT_EQ(Fields(ItemLabelled(menu, "Orchestra")), (std::vector<int32_t>{Hash("Orchestra")}));
    EXPECT_EQ(ItemLabelled(menu, "Orchestra")->Message()->what, code);

    // A set added on disk shows after the reload, which fills this same menu with the same choice.
    WriteLibrary(folder + "/B.vqCTRL", "# Controller and articulation definitions",
                 {R"(controllerset="Choir"; )", R"(group="Voices"; articulation="Aah"; keyswitch=30; )"});
    UIMenuItem* reload = ItemLabelled(menu, "Reload all articulations");
    ASSERT_NE(reload, nullptr);
    ASSERT_TRUE(reload->Callback());
    // The callback refills the menu that holds this very item, so the pointer is not used
    // afterwards.
    reload->Callback()(reload);
    // The files are read in the folder's own order.
    std::vector<std::string> reloaded = Tree(menu);
    // Must hold before the next line, which sorts the entries at 1 and 2 and needs them to exist.
    ASSERT_EQ(reloaded.size(), 5u);
    // Sorts just the two sets between "None" and the separator, so the comparison does not depend
    // on which file was read first.
    std::sort(reloaded.begin() + 1, reloaded.begin() + 3);
    EXPECT_EQ(reloaded,
              (std::vector<std::string>{"None", "Choir", "Orchestra*", "-", "Reload all articulations"}));

    ArticulationDB empty;
    // The choice 0 stands for no set and marks "None". With no sets there is also a disabled entry
    // that says so, itself marked, and the reload item remains.
    PrepareControllerSetMenu(empty, &menu, code, 0);
    EXPECT_EQ(Tree(menu),
              (std::vector<std::string>{"None*", "None found* (off)", "-", "Reload all articulations"}));
}

TEST_F(ArticulationMenus, SetAndArticulationMenusCarryTheirHashesAndValues)
{
    ArticulationDB articulations(folder.c_str());
    const int32_t orchestra = Hash("Orchestra");
    UIPopUp sets;
    PrepareArticulationSetMenu(articulations, &sets, orchestra, Hash("Brass"));
    EXPECT_EQ(Tree(sets), (std::vector<std::string>{"None", "Strings", "Brass*"}));
    EXPECT_EQ(sets.ItemAt(1)->Message()->what, ArticulationDB::kArticulationSetCode);
    EXPECT_EQ(Fields(sets.ItemAt(1)), (std::vector<int32_t>{orchestra, Hash("Strings")}));
    // A set that is not in the database leaves a single disabled entry without even "None". It
    // fills the same menu as before, so the earlier items must have been removed.
    PrepareArticulationSetMenu(articulations, &sets, Hash("Nowhere"), 0);
    EXPECT_EQ(Tree(sets), (std::vector<std::string>{"N/A* (off)"}));

    const uint32_t code = FourCC("NArt");
    UIPopUp notes;
    PrepareArticulationMenu(articulations, &notes, orchestra, Hash("Strings"), code, Hash("Pizzicato"));
    EXPECT_EQ(Tree(notes), (std::vector<std::string>{"None", "Sustain", "Pizzicato*"}));
    // Key switch 24 with the default velocity 100 and no controller; no key switch and controller 32 = 5.
    EXPECT_EQ(Fields(ItemLabelled(notes, "Sustain")),
              (std::vector<int32_t>{orchestra, Hash("Strings"), static_cast<int32_t>(0x1864FFFFu),
                                    Hash("Sustain")}));
    // The third field packs four bytes, from the top: key switch, velocity, controller, controller
    // value, with 0xFF for a part that is not set. Pizzicato has no key switch, velocity 100
    // (0x64), controller 32 (0x20) and value 5, giving 0xFF642005. Sustain has key switch 24
    // (0x18) and 0x64, then 0xFFFF for no controller. The cast is needed because the message holds
    // signed values.
    EXPECT_EQ(Fields(ItemLabelled(notes, "Pizzicato")),
              (std::vector<int32_t>{orchestra, Hash("Strings"), static_cast<int32_t>(0xFF642005u),
                                    Hash("Pizzicato")}));
    EXPECT_EQ(ItemLabelled(notes, "Sustain")->Message()->what, code);
}

TEST_F(LibraryMenusOnFiles, VoicingMenuFiltersByChordSizeAndCarriesThePattern)
{
    const std::string folder = Folder(scratch, "ChordVoicings");
    // The count of numbers in a pattern is the chord size it fits. "Close" has patterns for three
    // and four notes, the first "Drop 2" for four, "Open" and the second "Drop 2" for three.
    WriteLibrary(folder + "/V.vqVOIC", "#Chord Voicing/Inversion",
                 {R"(name="Close"; inv="0;0;0","0;0;0;0"; )", R"(name="Drop 2"; inv="0;0;-1;0"; )",
                  R"(name="Open"; inv="0;1;0"; )", R"(name="Drop 2"; inv="0;-1;0"; group="Other"; )"});
    ChordVoicingDB voicings(folder.c_str());
    // Size 0 switches the filter off and lists all four voicings. The mark goes by name alone, so
    // both entries called "Drop 2" get it there. No pattern has five notes, so size 5 adds
    // nothing, even with a current name that exists.
    const struct
    {
        int32_t size;
        const char* current;
        std::vector<std::string> tree;
    } cases[] = {
        {4, "Drop 2", {"Close", "Drop 2*"}},
        {3, "Drop 2", {"Close", "Open", "Drop 2*"}},
        {0, "Drop 2", {"Close", "Drop 2*", "Open", "Drop 2*"}},
        {5, "Close", {}},
    };
    for (const auto& c : cases)
    {
        UIPopUp menu;
        // The return value is 4 for every size, even where the menu stays empty, so it cannot be
        // taken as the number of items added.
        EXPECT_EQ(PrepareVoicingMenu(voicings, &menu, c.size, c.current), 4) << c.size;
        EXPECT_EQ(Tree(menu), c.tree) << c.size;
    }
    UIPopUp menu;
    menu.AddItem(new UIMenuItem("kept", nullptr, 0, 0));
    PrepareVoicingMenu(voicings, &menu, 3, nullptr);
    // The item already there plus the three voicings that fit three notes.
    ASSERT_EQ(menu.CountItems(), 4) << "the menu is not emptied first";
    // Index 2 is "Open", after "kept" and "Close". Its data joins the name and the pattern with
    // '@', so a choice brings the pattern along with it.
    EXPECT_EQ(std::string(menu.ItemAt(2)->GetData()->GetString().View()), "Open@0;1;0");
}

TEST_F(LibraryMenusOnFiles, DrumMapChooserCarriesTheMapsAndSaysWhenThereIsNone)
{
    const std::string folder = Folder(scratch, "DrumMaps");
    WriteLibrary(folder + "/GeneralMIDI.vqDRUM", "#Drum map", {R"(name="Kick"; note=36; show=1; )"});
    WriteLibrary(folder + "/Brushes.vqDRUM", "#Drum map", {R"(name="Swish"; note=40; show=1; )"});
    DrumMapDB maps(folder.c_str());
    UIPopUp menu;
    BuildDrumMapMenu(maps, &menu, "GeneralMIDI");
    // The maps are named after their files, and "Brushes" comes first although it was written
    // second.
    EXPECT_EQ(Tree(menu), (std::vector<std::string>{"Brushes", "GeneralMIDI*"}));
    EXPECT_EQ(menu.ItemAt(1)->GetData()->GetPointer(), maps.FindDrumMap("GeneralMIDI"));

    DrumMapDB none;
    BuildDrumMapMenu(none, &menu, "GeneralMIDI");
    // Without maps a single disabled entry remains, and the items of the earlier fill are gone.
    EXPECT_EQ(Tree(menu), (std::vector<std::string>{"None found* (off)"}));
}

TEST(LibraryMenus, DrumSoundMenuSetsTheNoteAndTellsTheMenusCallback)
{
    drummap map;
    map.SetName("Kit");
    map.AddEntry("Kick", 36, 1);
    map.AddEntry("Snare", 38, 1);
    // The menu keeps the address of this variable and its items write the choice into it, so it is
    // declared before the menu and outlives it.
    int32_t note = 38;
    UIPopUp menu;
    std::vector<std::string> told;
    // Set before the menu is filled. Choosing an item runs the item's own callback, which sets the
    // note and then has to reach this one as well.
    menu.SetCallback([&](UIMenuItem* item) { told.emplace_back(item->Label().View()); });
    PrepareDrumPresetMenuForPercussionGenerator(&menu, &map, &note);
    const std::vector<std::string> tree = Tree(menu);
    // Two map entries, a separator, a heading and eleven chord items, 15 lines in all.
    ASSERT_EQ(tree.size(), 2u + 1 + 1 + 11);
    EXPECT_EQ(tree[0], "Note 36/C2 (Kick)");
    EXPECT_EQ(tree[2], "-");
    EXPECT_EQ(tree[3], "Chord Notes (Advanced Use): (off)");
    // The note starts as 38, which is the second entry, "Snare".
    EXPECT_TRUE(menu.ItemAt(1)->IsMarked());
    UIMenuItem* root = ItemLabelled(menu, "Chord Root");
    ASSERT_NE(root, nullptr);
    root->Callback()(root);
    // Chord notes are stored as negative codes in the same variable, outside the range of real
    // notes, and the root is -1.
    EXPECT_EQ(note, -1);
    menu.ItemAt(0)->Callback()(menu.ItemAt(0));
    EXPECT_EQ(note, 36);
    EXPECT_EQ(told, (std::vector<std::string>{"Chord Root", std::string(menu.ItemAt(0)->Label().View())}));

    // Without a map: the hint, the 128 notes, the separator, the heading and the chord items.
    PrepareDrumPresetMenuForPercussionGenerator(&menu, nullptr, &note);
    // The total of 142 also shows that the items of the first fill are gone.
    EXPECT_EQ(menu.CountItems(), 1 + 128 + 1 + 1 + 11);
    EXPECT_FALSE(menu.ItemAt(0)->IsEnabled());
    // The hint takes index 0, so note n stands at 1 + n. The note is 36 from the choice made
    // above, and the mark follows it.
    EXPECT_TRUE(menu.ItemAt(1 + 36)->IsMarked());
}

// A drum row's field shows its note before its menu is filled: the label must be the one the filled menu's
// marked item gives the field, for map entries (a note twice, a note the chord codes also use, a name with a
// Latin-1 sign), the notes without a map, the chord codes, and codes no item has.
TEST(LibraryMenus, DrumSoundLabelIsTheFilledMenusMarkedItem)
{
    drummap kit;
    kit.SetName("Kit");
    kit.AddEntry("Kick", 36, 1);
    kit.AddEntry("Kick 2", 36, 1);
    // The byte 0xAE on its own is Latin-1 and not valid UTF-8, so this entry needs the repair that
    // the comparison below applies.
    kit.AddEntry("Low \xAE", 40, 1);
    // Its note equals the code of a chord item, so for that code the map entry and the chord item
    // both match, and label and menu must agree on which one counts.
    kit.AddEntry("Root", drum_sound_code::kChordRoot, 1);
    // A map without entries is a case apart from no map at all, which is passed as null below.
    drummap empty;
    // Codes outside the run added below, among them the two neighbours of its ends, -14 and 128.
    // The run goes from -13 to 127, which makes 147 notes in all, tried with each of the three
    // maps.
    std::vector<int32_t> notes = {INT16_MIN, INT16_MAX, 128, 255, -100, -14};
    for (int32_t note = -13; note < 128; ++note)
        notes.push_back(note);
    for (const drummap* map : {static_cast<const drummap*>(&kit), static_cast<const drummap*>(&empty),
                               static_cast<const drummap*>(nullptr)})
        for (int32_t note : notes)
        {
            // A copy made for each round, because the menu is given its address; the loop's own
            // note stays as it is for the calls below.
            int32_t chosen = note;
            auto* menu = new UIPopUp();
            PrepareDrumPresetMenuForPercussionGenerator(menu, map, &chosen);
            UIMenuField filled(nullptr, "Select", -1, menu, UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED, nullptr);
            // Takes the label from the marked item. If none is marked, the field shows its
            // "Select" text.
            filled.UpdateLabel();
            const PString label = DrumPresetLabelForPercussionGenerator(map, note);
            // An empty label means that no item has the note, so "Select" is expected. Otherwise
            // the label is repaired first, as the field's own text has been.
            const PString shown = label.IsEmpty() ? PString("Select") : UIMenuField::RepairLatin1(label);
            EXPECT_EQ(std::string(shown.View()), std::string(filled.Label().View()))
                << "note " << note
                << (map == &kit     ? " with the map"
                    : map == &empty ? " empty map"
                                    : " no map");
        }
    // A fixed text and a fixed empty result complete the comparison above, which would also hold
    // if label and menu were wrong in the same way. Note 38 is not in this map.
    EXPECT_EQ(std::string(DrumPresetLabelForPercussionGenerator(&kit, 36).View()), "Note 36/C2 (Kick)");
    EXPECT_TRUE(DrumPresetLabelForPercussionGenerator(&kit, 38).IsEmpty());
}

} // namespace
