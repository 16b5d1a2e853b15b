// The instrument menus' use counts and the menus built from them: how picks weigh and fade, the stored block
// read back (hostile blocks included), and the group, preset and program menus over a small library.
#include "editor/inspectors/InstrumentMenus.h"
#include "editor/MenuUsage.h"

#include "framework/PMessage.h"
#include "library/InstrumentDB.h"
#include "tests/support/ScratchFolder.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Looks a name up in the list kept for one kind and gives -1 when it is not there, which no kept
// entry weighs here, since Read drops a negative weight. The list pointer is dereferenced
// unchecked, so the kind must be one that has a list.
float UsageWeightOf(const MenuUsage& usage, int32_t kind, const char* name)
{
    for (const InstrumentUsageEntry& item : *usage.Items(kind))
        if (item.name == name) return item.weight;
    return -1.0f;
}

std::vector<std::string> UsageNamesInOrder(MenuUsage& usage, int32_t kind)
{
    // GetMostUsedItems fills the list with strings the caller owns, so they are copied out and
    // deleted in the same loop.
    TList<PString*> names;
    usage.GetMostUsedItems(kind, &names);
    std::vector<std::string> out;
    for (PString* name : names)
    {
        out.emplace_back(name->String());
        delete name;
    }
    return out;
}

// The labels of a menu, a sub-menu as "[label: item, item]", a disabled caption as "(label)".
std::string MenuOutline(const UIPopUp& menu)
{
    std::string out;
    for (UIMenuItem* item : menu.Items())
    {
        if (!out.empty()) out += " | ";
        // The sub-menu test comes first, so an item that opens one is written with its contents
        // whether it is enabled or not.
        if (item->SubMenu() != nullptr)
            out += "[" + std::string(item->Label().String()) + ": " + MenuOutline(*item->SubMenu()) + "]";
        else if (!item->IsSeparator() && !item->IsEnabled())
            out += "(" + std::string(item->Label().String()) + ")";
        else
            out += item->Label().String();
    }
    return out;
}
} // namespace

TEST(MenuUsageTest, PicksWeighAndFadeWithinTheirKindOnly)
{
    MenuUsage usage;
    // Neither 3 nor 5 is a kind the usage keeps, so both picks must be ignored.
    usage.AddUse("A", 3);
    usage.AddUse("A", 5);
    EXPECT_FALSE(usage.HasItems(3));
    for (float counter : usage.Record().values)
        EXPECT_EQ(counter, 0.0f) << "an unknown kind changes not even the counters";

    usage.AddUse("A", InstrumentKind::kSoundFont);
    usage.AddUse("A", InstrumentKind::kSoundFont);
    // The first pick weighs 1.0; the second takes 0.025 off what is there and adds 1.0, giving
    // 1.975.
    EXPECT_FLOAT_EQ(UsageWeightOf(usage, InstrumentKind::kSoundFont, "A"), 1.975f);
    EXPECT_FALSE(usage.HasItems(InstrumentKind::kMIDI));
    // The counter of a kind goes up by 1 a pick and does not fade through picks of its own kind,
    // hence exactly 2.0.
    EXPECT_FLOAT_EQ(usage.Record().values[2], 2.0f);

    // The counters of the other kinds shrink but never below 0.
    usage.AddUse("M", InstrumentKind::kMIDI);
    // One pick of another kind takes 0.05 off: 2.0 becomes 1.95. The counter at index 0 had
    // nothing to lose and stays at 0.
    EXPECT_FLOAT_EQ(usage.Record().values[2], 1.95f);
    EXPECT_EQ(usage.Record().values[0], 0.0f);

    // A null name is the empty name.
    usage.AddUse(nullptr, InstrumentKind::kMIDI);
    usage.AddUse("", InstrumentKind::kMIDI);
    // 1.975 is the weight of two picks of one name, so the null and the empty name must have
    // landed in the same entry.
    EXPECT_FLOAT_EQ(UsageWeightOf(usage, InstrumentKind::kMIDI, ""), 1.975f);
}

TEST(MenuUsageTest, ANameNotPickedFor41PicksDropsOutAndComesBackAtTheEnd)
{
    MenuUsage usage;
    usage.AddUse("Old", InstrumentKind::kSoundFont);
    for (int i = 0; i < 40; ++i)
        usage.AddUse("New", InstrumentKind::kSoundFont);
    ASSERT_GT(UsageWeightOf(usage, InstrumentKind::kSoundFont, "Old"), 0.0f);
    // Forty fades of 0.025 use up about the whole starting weight of 1.0. Repeated float
    // subtraction need not land on an exact value, so the check accepts a remainder above 0 and up
    // to one step.
    EXPECT_LE(UsageWeightOf(usage, InstrumentKind::kSoundFont, "Old"), 0.025f + 1e-6f);
    usage.AddUse("New", InstrumentKind::kSoundFont);
    EXPECT_EQ(UsageWeightOf(usage, InstrumentKind::kSoundFont, "Old"), -1.0f) << "removed by the 41st";

    usage.AddUse("Old", InstrumentKind::kSoundFont);
    const auto& items = *usage.Items(InstrumentKind::kSoundFont);
    ASSERT_EQ(items.size(), 2u);
    // The returning name is appended with a fresh weight of 1.0; nothing of its former entry is
    // remembered.
    EXPECT_TRUE(items.back().name == "Old");
    EXPECT_EQ(items.back().weight, 1.0f);
    // The stored order is New, Old, but the result is sorted by weight: Old has one pick since its
    // return, while New has 41 behind it.
    EXPECT_EQ(UsageNamesInOrder(usage, InstrumentKind::kSoundFont), (std::vector<std::string>{"Old", "New"}))
        << "the least used first";
    EXPECT_TRUE(UsageNamesInOrder(usage, InstrumentKind::kVST3Instrument).empty());
}

TEST(MenuUsageTest, AStoredBlockReadsBackKeepingTheFirstOfARepeatedName)
{
    InstrumentMenuUsage record;
    record.values = {1.0f, 2.0f, 3.0f, 4.0f};
    // Index 2 is the list that reads back as the sound fonts. Its five entries hold two good ones,
    // a repeated name, a negative weight and a NaN.
    record.lists[2] = {{0.5f, PString("A")},
                       {1.5f, PString("B")},
                       {2.5f, PString("A")},
                       {-1.0f, PString("C")},
                       {std::numeric_limits<float>::quiet_NaN(), PString("D")}};
    const std::vector<uint8_t> block = record.Encode();

    MenuUsage usage;
    ASSERT_EQ(usage.Read(block.data(), block.size()), 0);
    const auto& fonts = *usage.Items(InstrumentKind::kSoundFont);
    ASSERT_EQ(fonts.size(), 2u) << "the second A, the spent C and the unreadable D go";
    EXPECT_TRUE(fonts[0].name == "A");
    // The first A keeps its 0.5; the later 2.5 neither replaces it nor is added to it.
    EXPECT_EQ(fonts[0].weight, 0.5f);
    EXPECT_EQ(usage.Record().values[3], 4.0f);
    // Writing encodes the cleaned record, so the dropped entries do not come back with the next
    // save.
    EXPECT_EQ(usage.Write(), (InstrumentMenuUsage{usage.Record()}).Encode());

    // Blocks that are not ours change nothing.
    std::vector<uint8_t> otherVersion = block;
    otherVersion[4] = 2;
    std::vector<uint8_t> otherTag = block;
    otherTag[0] = 'X';
    for (const std::vector<uint8_t>& bad :
         {otherVersion, otherTag, std::vector<uint8_t>(block.begin(), block.begin() + 4)})
    {
        EXPECT_EQ(usage.Read(bad.data(), bad.size()), -1);
        // A refused block must leave the two fonts read earlier in place, so Read may not clear
        // its lists before it has accepted the header.
        EXPECT_EQ(usage.Items(InstrumentKind::kSoundFont)->size(), 2u);
    }
    // A block cut inside its lists keeps what it holds.
    MenuUsage cut;
    // Three bytes missing at the end still give 0, unlike the four-byte block above, which stops
    // short of the byte at index 4 and is refused.
    ASSERT_EQ(cut.Read(block.data(), block.size() - 3), 0);
    EXPECT_TRUE(cut.HasItems(InstrumentKind::kSoundFont));
}

namespace
{
class InstrumentMenusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        folder = scratch / "Instruments";
        std::filesystem::create_directories(folder);
        // The use counts are shared by the whole process, so they are cleared before and after a
        // test to keep picks from leaking between tests.
        MenuUsage::Process().Clear();
    }
    void TearDown() override
    {
        instruments.reset();
        MenuUsage::Process().Clear();
    }
    // Files must be written before Load, which reads the folder as it stands at that moment.
    void AddInstrumentFile(const std::string& name, const std::string& text)
    {
        std::ofstream(folder + "/" + name) << text;
    }
    static std::string FontLine(const std::string& name, const std::string& font)
    {
        return "name=\"" + name + "\"; kind=\"SF2\"; file=\"" + font + "\"; _program=0; \r\n";
    }
    void Load()
    {
        instruments = std::make_unique<InstrumentDB>(folder.c_str());
        // The directory iterator promises no order, so the menu orders expected below cannot lean
        // on the order of loading. A failed assertion here leaves only Load, and the test body
        // goes on.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            ASSERT_EQ(instruments->LoadListFile(folder.c_str(), entry.path().c_str(), 0), 0);
    }

    ScratchFolder scratch;
    std::string folder;
    std::unique_ptr<InstrumentDB> instruments;
};
} // namespace

TEST_F(InstrumentMenusTest, TheMostUsedSoundFontsComeFirstTheOthersInASubMenu)
{
    for (const char* font : {"A.sf2", "B.sf2", "C.sf2", "D.sf2", "E.sf2"})
        AddInstrumentFile(std::string(font) + ".vqINST", FontLine("Preset", font));
    AddInstrumentFile("Out.vqINST", "name=\"Out\"; kind=\"MIDI\"; \r\n");
    Load();
    InstrumentMenuUsage record;
    // Gone.sf2 has the highest weight but no file in the library, so it must not show up in the
    // menu.
    record.lists[2] = {{1.0f, PString("A.sf2")},
                       {2.5f, PString("B.sf2")},
                       {0.7f, PString("C.sf2")},
                       {3.0f, PString("Gone.sf2")}};
    const std::vector<uint8_t> block = record.Encode();
    // The menu builder is handed no usage, so the weights have to go into the process-wide one.
    ASSERT_EQ(MenuUsage::Process().Read(block.data(), block.size()), 0);

    UIPopUp menu;
    // The library always holds the built-in "Plug-in Host" group, a MIDI one.
    EXPECT_EQ(BuildInstrumentGroupMenuSmart(nullptr, &menu, false), 7);
    // The seven counted are the groups: five fonts, Out and Plug-in Host, without captions,
    // separator or the sub-menu's own item. The used fonts run from lightest to heaviest, 0.7, 1.0
    // and 2.5, and the two unused ones go into the sub-menu.
    EXPECT_EQ(MenuOutline(menu),
              "(Soundfonts:) | C.sf2 | A.sf2 | B.sf2 | [2 other instruments: D.sf2 | E.sf2] | - | "
              "(MIDI (no audio, only MIDI events):) | Out | Plug-in Host");
    const char* group = nullptr;
    // Item 0 is the disabled caption, so the first font is item 1.
    ASSERT_EQ(menu.ItemAt(1)->Message()->what, instrument_menu_code::kGroup);
    ASSERT_EQ(menu.ItemAt(1)->Message()->FindString("group", &group), 0);
    EXPECT_STREQ(group, "C.sf2");
}

TEST_F(InstrumentMenusTest, WithoutUsageOneFontGoesIntoTheSubMenuUnderTheHeader)
{
    AddInstrumentFile("Solo.sf2.vqINST", FontLine("Preset", "Solo.sf2"));
    Load();
    UIPopUp menu;
    BuildInstrumentGroupMenuSmart(nullptr, &menu, false);
    EXPECT_EQ(MenuOutline(menu),
              "(Soundfonts:) | [1 instrument: Solo.sf2] | - | (MIDI (no audio, only MIDI events):) | "
              "Plug-in Host");
}

TEST_F(InstrumentMenusTest, PresetsNestInTheirFolderPathsAndTheCurrentIsMarked)
{
    // The slash in "A/B" makes two nested sub-menus, and the two presets with that path share the
    // inner one.
    AddInstrumentFile("Kit.sf2.vqINST",
                      "name=\"Top\"; kind=\"SF2\"; file=\"Kit.sf2\"; _program=0; \r\n"
                      "name=\"Deep\"; group=\"A/B\"; kind=\"SF2\"; file=\"Kit.sf2\"; \r\n"
                      "name=\"Deeper\"; group=\"A/B\"; kind=\"SF2\"; file=\"Kit.sf2\"; \r\n");
    Load();
    UIPopUp menu;
    EXPECT_EQ(BuildPresetMenu(&menu, "Kit.sf2", "Deeper", true), 0);
    EXPECT_EQ(MenuOutline(menu),
              "Add current plug-in state as new preset | - | Top | [A: [B: Deep | Deeper]]");
    // The marked preset lies two sub-menus down, so the search has to descend into them.
    const UIMenuItem* marked = menu.FindMarkedItem();
    ASSERT_NE(marked, nullptr);
    EXPECT_TRUE(marked->Label() == "Deeper");

    UIPopUp empty;
    BuildPresetMenu(&empty, "Nothing.sf2", nullptr, false);
    EXPECT_EQ(MenuOutline(empty), "<no instruments found>");
}

TEST(InstrumentProgramMenuTest, TheProgramMenuMarksOneProgramOrNone)
{
    UIPopUp menu;
    BuildGMProgramMenu(&menu, 1);
    // The 130 items are 128 programs after two leading items, so program 1 is item 2.
    ASSERT_EQ(menu.CountItems(), 130);
    EXPECT_FALSE(menu.ItemAt(0)->IsMarked());
    EXPECT_TRUE(menu.ItemAt(2)->IsMarked());
    EXPECT_TRUE(menu.ItemAt(2)->Label() == "001: Acoustic Piano");
    int32_t program = -1;
    ASSERT_EQ(menu.ItemAt(129)->Message()->FindInt32("preset", &program), 0);
    // The message counts programs from 0 while the labels and the argument count from 1: the last
    // item, 129, carries 127.
    EXPECT_EQ(program, 127);

    UIPopUp none;
    BuildGMProgramMenu(&none, 0);
    EXPECT_TRUE(none.ItemAt(0)->IsMarked());
    // An argument of 0 stands for no program and marks the first item instead of a program.
    EXPECT_EQ(none.FindMarkedItem(), none.ItemAt(0));
}
