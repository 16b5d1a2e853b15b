/*
 * Checks the colour manager by feeding it built-in themes, raw colour blocks, theme files and
 * settings messages, then reading the result back. Pairs gives the stored id and value of the
 * entries, links included, while GetColor gives the resolved colour, and the tests choose between
 * them by what they want to prove. One table holds the whole of "Dark V5" and also supplies the id
 * order and value kinds that other themes are held to; a smaller one holds the values that differ
 * between themes. Tests work on managers of their own, except the last, which takes and releases
 * the process-wide one and must leave its count at zero.
 */
#include "ui/toolkit/UIColorManager.h"

#include "framework/PMessage.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/ScratchFolder.h"
#include "ui/toolkit/UIBuiltinThemes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ui_theme_test
{

namespace
{

// One stored entry, with its value as kept and not as resolved. A value is a literal colour, a
// link or a plain number. In a link the top byte is zero, the next byte names the target entry,
// and the low two bytes hold an operation and its amount: 0xF1024E is entry F1, operation 02
// (darken), amount 0x4E = 78. Operation 01 lightens and 03 sets the opacity.
struct pair_row
{
    // Low 16 bits of 0xFFFF mark an entry whose value is a number, such as a radius or a width.
    uint32_t id;
    uint32_t value;
};

// "Dark V5" as the design lists it, in block order.
constexpr pair_row kDarkV5[] = {
    {0xF00000, 0xFF2F2F2F}, {0xF10000, 0xFF089EFD}, {0xF20000, 0xFF999999},
    {0xF30000, 0xFFFFFFFF}, {0xF40000, 0xFFFFFFFF}, {0xF50000, 0xFFAAAAAA},
    {0xF60000, 0xF00000}, // link F0
    {0xF70000, 0xF1024E}, // link F1 darkened 78
    {0xF80000, 0xF20000}, // link F2
    {0xF90000, 0xF30000}, // link F3
    {0xFA0000, 0xF40000}, // link F4
    {0xFB0000, 0xF50000}, // link F5
    {0xFC0000, 0xF10000}, // link F1
    {0xFD0000, 0xFF104372}, {0xFE0000, 0xFFFFFFFF}, {0xFF0000, 0xFFCCCCCC},
    {0xE40000, 0xFF404040}, {0xE50000, 0xFF0070C0}, {0xE60000, 0xF30000}, // link F3
    {0xE70000, 0xFFC8C8C8}, {0x87FFFF, 5},          {0x880000, 0x20FFFFFF},
    {0xE00000, 0xF0024E}, // link F0 darkened 78
    {0xE10000, 0xF10000}, // link F1
    {0xE20000, 0xFFE6E6E6}, {0xE30000, 0xFF000000}, {0xEEFFFF, 1},
    {0xEFFFFF, 3},          {0xE80000, 0xF00000}, // link F0
    {0xE90000, 0xFFFFFFFF}, {0xEA0000, 0xF30000}, // link F3
    {0xEB0000, 0xFF000000}, {0xEC0000, 0xF00134}, // link F0 lightened 52
    {0xED0000, 0xF10000},                         // link F1
    {0xB00000, 0xFF606060}, {0xB10000, 0x30FFFFFF}, {0xB20000, 0xFFFFFFFF},
    {0xB40000, 0xFF747474}, {0xB5FFFF, 0},          {0xB3FFFF, 4},
    {0xB6FFFF, 0},          {0xA00000, 0xFFFFFFFF}, {0xA10000, 0xF10000}, // link F1
    {0xA30000, 0xF00134},                                                 // link F0 lightened 52
    {0xAE0000, 0xFFED4B4B}, {0xAF0000, 0xFF0070D3}, {0xBB0000, 0xF00000}, // link F0
    {0xBC0000, 0xB20000},                                                 // link B2
    {0xBD0000, 0xF10000},                                                 // link F1
    {0xBE0000, 0xBC0000},                                                 // link BC
    {0xBF0000, 0xB2024E},                                                 // link B2 darkened 78
    {0xC00000, 0xF10000},                                                 // link F1
    {0xC20000, 0xF40000},                                                 // link F4
    {0xC40000, 0xFF808080}, {0xC5FFFF, 0},          {0xC3FFFF, 4},
    {0xC6FFFF, 1},          {0x800000, 0xF0011A},                         // link F0 lightened 26
    {0x810000, 0x80014E},                                                 // link 80 lightened 78
    {0x820000, 0x810000},                                                 // link 81
    {0x830000, 0x800182},                                                 // link 80 lightened 130
    {0x84FFFF, 0},          {0x85FFFF, 2},          {0x860000, 0x800268}, // link 80 darkened 104
    {0x200000, 0xF00000},                                                 // link F0
    {0x210000, 0x28FFFFFF}, {0x220000, 0x40FFFFFF}, {0x230000, 0x20010D}, // link 20 lightened 13
    {0x240000, 0x2F0000},                                                 // link 2F
    {0x250000, 0xFF506150}, {0x260000, 0x25010D},                         // link 25 lightened 13
    {0x270000, 0x250000},                                                 // link 25
    {0x280000, 0x260000},                                                 // link 26
    {0x290000, 0x35A0E8BE}, {0x4C0000, 0xFFFFD000}, {0x4D0000, 0xFF3A7C51},
    {0x1A0000, 0x40089EFD}, {0x1B0000, 0xFF089EFD}, {0x0A0000, 0x72089EFD},
    {0x0B0000, 0xA45C97BC}, {0x0C0000, 0x36A7B0FF}, {0x0D0000, 0xFF2C465A},
    {0x0E0000, 0xFFC8C8C8}, {0x0F0000, 0xFFFFFFFF}, {0x2E0000, 0xFF000000},
    {0x2F0000, 0xFFFFFFFF}, {0x2A0000, 0xFFF1AD63}, {0x2B0000, 0xFF46AA64},
    {0x2C0000, 0xFF63AAF1}, {0x2D0000, 0xFFF16363}, {0x020000, 0x200000}, // link 20
    {0x030000, 0xFF6FB4E0}, {0x040000, 0xFF4F7F9E}, {0x050000, 0xFFFFFFFF},
    {0x060000, 0xFF000000}, {0x070000, 0xFFAAAAAA}, {0x080000, 0xFF333333},
    {0x090000, 0xFFAAAAAA}, {0x1C0000, 0x030000}, // link 03
    {0x1D0000, 0x090000},                         // link 09
    {0x400000, 0xFFFFFFFF}, {0x4A0000, 0xFF000000}, {0x410000, 0xFFFF2020},
    {0x420000, 0xFF91A6FF}, {0x430000, 0xFFAAAAAA}, {0x440000, 0xFFFFFFFF},
    {0x450000, 0xFFAAAAAA}, {0x460000, 0x100000},                         // link 10
    {0x470000, 0x030000},                                                 // link 03
    {0x480000, 0x040000},                                                 // link 04
    {0x490000, 0xFFFF8080}, {0x4B0000, 0x4FFFFFFF}, {0x100000, 0x200000}, // link 20
    {0x110000, 0x100134},                                                 // link 10 lightened 52
    {0x120000, 0x110000},                                                 // link 11
    {0x130000, 0xFFB5B5B5}, {0x140000, 0xFFFFFFFF}, {0x150000, 0xFFFFFFFF},
    {0x160000, 0xFF000000}, {0x170000, 0xFFAAAAAA}, {0x180000, 0xFF000000},
    {0x190000, 0xFF339CDD}, {0x1E0000, 0x160000},                         // link 16
    {0x1F0000, 0xE50000},                                                 // link E5
    {0x370000, 0xFFEEEEEE}, {0x380000, 0xFF606060}, {0x300000, 0xF0010D}, // link F0 lightened 13
    {0x310000, 0x300000},                                                 // link 30
    {0x320000, 0xF10134},                                                 // link F1 lightened 52
    {0x330000, 0x310168},                                                 // link 31 lightened 104
    {0x340000, 0xFF8EDFFF}, {0x3A0000, 0xA0BEBEBE}, {0x39FFFF, 8},
    {0x3B0000, 0xFF089EFD}, {0x3CFFFF, 2},          {0x3DFFFF, 8},
    {0x570000, 0xFFFFFFFF}, {0x5FFFFF, 0},          {0x600000, 0xFFFFFFFF},
    {0x610000, 0xFFFFFFFF}, {0x640000, 0xFFFFFFFF}, {0x650000, 0xFF00AAFF},
    {0x660000, 0xFF0094FF}, {0x670000, 0xFF00DD94}, {0x680000, 0xFFFF7E7E},
    {0x690000, 0xFF7EBBFF}, {0x6A0000, 0xFF6DC663}, {0x6B0000, 0xFFEACF00},
    {0x6C0000, 0xFFB87EFF}, {0x6D0000, 0xFFFF7EE5}, {0x6E0000, 0xFF2A8DA8},
    {0x6F0000, 0xFF67D3AC}, {0x360000, 0xF10382}, // link F1 opacity 130
    {0x4E0000, 0xFF29B000}, {0x4F0000, 0xFF8D8D8D}, {0x3E0000, 0xFF089EFD},
    {0x350000, 0x15FFFFFF}, {0x970000, 0xFFFFC459},
};
// Other checks rely on this count: the saved file size is worked out from 158 entries, and the id
// list for the other themes is these rows less six.
static_assert(std::size(kDarkV5) == 158);

// Lists the entries in the manager's own order with links left unresolved, so a theme that stored
// the right colour as a literal instead of a link would still be noticed.
std::vector<pair_row> Pairs(const UIColorManager& manager)
{
    std::vector<pair_row> pairs;
    for (int i = 0; i < manager.CountEntries(); ++i)
    {
        color_entry entry;
        manager.EntryAt(i, &entry);
        pairs.push_back({entry.id, entry.value});
    }
    return pairs;
}

// Writes the words low byte first whatever the byte order of the machine, as the block format
// wants: 0xF00000 becomes the bytes 00 00 F0 00.
std::vector<uint8_t> Block(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes;
    for (uint32_t word : words)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(word >> shift));
    return bytes;
}

// Truncating lets a loop reuse one path for all its cases without bytes of a longer earlier file
// staying behind. Binary mode keeps the bytes from being changed as line ends.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(BuiltinThemes, DarkV5HoldsTheDesignsPairsInOrder)
{
    UIColorManager manager;
    manager.ApplyBuiltinTheme("Dark V5", false);
    const std::vector<pair_row> pairs = Pairs(manager);
    // Fatal on purpose: with more pairs than rows, the loop below would read past the end of the
    // table.
    ASSERT_EQ(pairs.size(), std::size(kDarkV5));
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        EXPECT_EQ(pairs[i].id, kDarkV5[i].id) << "row " << i;
        EXPECT_EQ(pairs[i].value, kDarkV5[i].value) << "row " << i << std::hex << " id " << kDarkV5[i].id;
    }
}

TEST(BuiltinThemes, DarkV5OverDefaults)
{
    UIColorManager manager;
    manager.RegisterDefaultColors();
    manager.ApplyBuiltinTheme("Dark V5", false);
    // The theme has 158 pairs and the list ends at 158 entries, so the theme covers all 67
    // defaults and appends the other 91.
    EXPECT_EQ(manager.CountEntries(), 67 + 91);
    // The stored value is 0xF1024E, so F1 = 0xFF089EFD is scaled down by 78: 0x08 becomes 0x05,
    // 0x9E becomes 0x6D and 0xFD becomes 0xAF, with the alpha kept. The opacity link in the next
    // check, 0xF10382, keeps the colour and replaces the alpha with 130 = 0x82.
    EXPECT_EQ(manager.GetColor(0xF70000), 0xFF056DAFu) << "list selection: F1 darkened 78";
    EXPECT_EQ(manager.GetColor(0x360000), 0x82089EFDu);
    EXPECT_EQ(manager.GetColor(0x39FFFF), 8u);
    char name[64];
    manager.GetEntryName(0, name, nullptr);
    EXPECT_STREQ(name, "Window background") << "themes never change names";
}

// Values of the rows that tell the themes apart; kAbsent where a theme leaves the entry alone.
constexpr uint32_t kAbsent = 0xDEADBEEF;
// The order here is the column order of kTelling, since the test uses one index for both. A theme
// added or moved here needs its values added or moved in each row there.
constexpr const char* kThemes[] = {"Dark V5",    "Dark",           "Dark With Orange",
                                   "Desert",     "Ondrel Dark",    "Windy 10",
                                   "OS Y Light", "Tavrel.Default", "Lirra.Default"};
struct telling_row
{
    uint32_t id;
    uint32_t values[9];
};
// The values are compared as stored, so a link and an equal literal count as different: 0xB00000
// is the literal 0xFF606060 in "Dark V5" but a link to F0 in "Dark". Ids listed here are left out
// of the comparison of kinds, because some of them change kind from theme to theme.
constexpr telling_row kTelling[] = {
    {0xF00000,
     {0xFF2F2F2F, 0xFF3A3A3A, 0xFF3A3A3A, 0xFFE7E4D8, 0xFF2E3032, 0xFFF0F0F0, 0xFFEBEBEB, 0xFF2F2F2F,
      0xFF2F2F2F}},
    {0xF10000,
     {0xFF089EFD, 0xFF089EFD, 0xFFFF8E00, 0xFF0B95FF, 0xFF3CBE27, 0xFF0B95FF, 0xFF1181FF, 0xFF089EFD,
      0xFF089EFD}},
    {0xF30000,
     {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF,
      0xFFFFFFFF}},
    {0xB00000,
     {0xFF606060, 0xF00000, 0xF00000, 0xFFF9F9F9, 0xFF636566, 0xFFE1E1E1, 0xFFFFFFFF, 0xFF606060,
      0xFF606060}},
    {0xB20000,
     {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF,
      0xFFFFFFFF}},
    {0xA00000,
     {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF,
      0xFFFFFFFF}},
    {0xE50000,
     {0xFF0070C0, 0xFF0070C0, 0xF10000, 0xF1014E, 0xF10000, 0xF1014E, 0xF10182, 0xFF0070C0, 0xFF0070C0}},
    {0xFD0000,
     {0xFF104372, 0xFF076AFF, 0xFF076AFF, 0xFF91CCEA, 0xFF076AFF, 0xFF91CCEA, 0xFF91CCEA, 0xFF104372,
      0xFF104372}},
    {0xB5FFFF, {0, 1, 1, 1, 1, 1, 1, 0, 0}},
    {0xB3FFFF, {4, 4, 4, 4, 4, 0, 5, 4, 4}},
    {0xB6FFFF, {0, 1, 1, 1, 0, 0, 0, 0, 0}},
    {0x200000,
     {0xF00000, 0xF00000, 0xF00000, 0xFFFFFDF8, 0xF00000, 0xFFFFFFFF, 0xFFFFFFFF, 0xF00000, 0x100000}},
    {0x300000, {0xF0010D, 0xF0011A, 0xF0011A, 0xF00000, 0xF0011A, 0xF00000, 0xF00000, 0xFF7FC5FF, kAbsent}},
};

enum class value_kind
{
    Colour,
    Link,
    Number
};

// The id has to be tested first. A number such as the radius 4 has a zero top byte, just as a link
// has, so the value alone cannot tell the two apart.
value_kind KindOf(uint32_t id, uint32_t value)
{
    if ((id & 0xFFFF) == 0xFFFF) return value_kind::Number;
    return color_token::IsLiteral(value) ? value_kind::Colour : value_kind::Link;
}

TEST(BuiltinThemes, EveryThemeAppliesWithItsPairsAndTellingRows)
{
    // The ids the other themes must hold, in "Dark V5" order: its 158 rows without the six named
    // here leave 152. The two ".Default" themes have their own set and are checked by counts
    // instead.
    std::vector<uint32_t> darkIds;
    for (const pair_row& row : kDarkV5)
        if (row.id != 0xB10000 && row.id != 0xAE0000 && row.id != 0xAF0000 && row.id != 0x240000 &&
            row.id != 0x350000 && row.id != 0x970000)
            darkIds.push_back(row.id);
    ASSERT_EQ(darkIds.size(), 152u);

    for (size_t t = 0; t < std::size(kThemes); ++t)
    {
        SCOPED_TRACE(kThemes[t]);
        // No defaults are registered, so the manager holds just what the theme itself brings and
        // the sizes below are those of the theme.
        UIColorManager manager;
        manager.ApplyBuiltinTheme(kThemes[t], false);
        const std::vector<pair_row> pairs = Pairs(manager);
        const std::string name = kThemes[t];

        // These two are measured by their overlap with the default list. Of the 106 pairs of
        // "Tavrel.Default", 65 match one of the 67 default ids; for "Lirra.Default" it is 62 of
        // 103. Both must also carry 0x010000, an id that "Dark V5" does not have.
        if (name == "Tavrel.Default" || name == "Lirra.Default")
        {
            EXPECT_EQ(pairs.size(), name == "Tavrel.Default" ? 106u : 103u);
            UIColorManager toolkit;
            toolkit.RegisterDefaultColors();
            int toolkitCovered = 0;
            for (const pair_row& pair : pairs)
                for (int i = 0; i < toolkit.CountEntries(); ++i)
                {
                    color_entry entry;
                    toolkit.EntryAt(i, &entry);
                    // The comparison adds 1 for a match and 0 otherwise.
                    toolkitCovered += entry.id == pair.id;
                }
            EXPECT_EQ(toolkitCovered, name == "Tavrel.Default" ? 65 : 62);
            bool hasExtra = false;
            for (const pair_row& pair : pairs)
                hasExtra |= pair.id == 0x010000;
            EXPECT_TRUE(hasExtra);
        }
        else if (name != "Dark V5")
        {
            // Fatal because the loop below indexes darkIds by the theme's own row number. A
            // failure here ends the whole test, so the themes after this one are not looked at.
            ASSERT_EQ(pairs.size(), 152u);
            for (size_t i = 0; i < pairs.size(); ++i)
                EXPECT_EQ(pairs[i].id, darkIds[i]) << "row " << i;
        }

        // Every covered entry keeps the kind it has in "Dark V5", except where a telling row says otherwise.
        for (const pair_row& pair : pairs)
        {
            const bool told = std::any_of(std::begin(kTelling), std::end(kTelling),
                                          [&](const telling_row& row) { return row.id == pair.id; });
            for (const pair_row& v5 : kDarkV5)
            {
                // An id that is missing from "Dark V5", such as 0x010000, matches no row and so
                // passes without a check.
                if (v5.id != pair.id || told) continue;
                EXPECT_EQ(KindOf(pair.id, pair.value), KindOf(v5.id, v5.value)) << std::hex << pair.id;
            }
        }

        for (const telling_row& row : kTelling)
        {
            bool found = false;
            for (const pair_row& pair : pairs)
                if (pair.id == row.id)
                {
                    EXPECT_EQ(pair.value, row.values[t]) << std::hex << row.id;
                    found = true;
                }
            // Works both ways: a listed value must be present, and an entry marked kAbsent must
            // really be missing, as 0x300000 is in "Lirra.Default".
            EXPECT_EQ(found, row.values[t] != kAbsent) << std::hex << row.id;
        }
    }
}

TEST(BuiltinThemes, DarkV4IsDark)
{
    UIColorManager dark, darkV4;
    dark.ApplyBuiltinTheme("Dark", false);
    darkV4.ApplyBuiltinTheme("Dark V4", false);
    EXPECT_EQ(dark.ColorData(), darkV4.ColorData());
    // Two managers that had both ignored their theme name would also compare equal; the count
    // shows that the theme was really applied.
    EXPECT_EQ(dark.CountEntries(), 152);
}

TEST(BuiltinThemes, UnknownNamesChangeNothing)
{
    // Names must match exactly: a different case, a trailing space or a trailing newline makes a
    // name unknown. The whole block is compared before and after, so a change to a single entry
    // would show.
    for (const char* name :
         {static_cast<const char*>(nullptr), "", "dark", "Dark V6", "Dark V5 ", "Desert\n"})
    {
        UIColorManager manager;
        manager.RegisterDefaultColors();
        const std::vector<uint8_t> before = manager.ColorData();
        manager.ApplyBuiltinTheme(name, false);
        EXPECT_EQ(manager.ColorData(), before) << (name ? name : "null");
    }
    // The reverse check: each name in the public list must have data behind it, or choosing it
    // would silently do nothing.
    for (const char* name : kBuiltinThemeNames)
        EXPECT_FALSE(GetBuiltinThemeData(name).empty()) << name;
}

TEST(BuiltinThemes, ExistingOnlyBeforeTheEditorsRegisteredTouchesOnlyToolkitEntries)
{
    UIColorManager manager;
    manager.RegisterDefaultColors();
    manager.ApplyBuiltinTheme("Desert", true);
    EXPECT_EQ(manager.CountEntries(), 67);
    EXPECT_EQ(manager.GetColor(0xF00000), 0xFFE7E4D8u);
    // The defaults do not register 0x200000 and the flag stops the theme from adding it, although
    // Desert has a colour for it. An id without an entry comes back from GetColor as itself.
    EXPECT_EQ(manager.GetColor(0x200000), 0x200000u);
    EXPECT_EQ(manager.GetColor(0xB10000), 0x20FFFFFFu) << "Desert does not cover the button hover";
}

// Reading blocks
// -----------------------------------------------------------------------------------------------

TEST(ColorData, BlockEdgeCases)
{
    // The cases start from the registered defaults, where F0 is 0xFF1F1F1F and there are 67
    // entries, so those two numbers mean that the block had no effect on either.
    struct block_case
    {
        const char* label;
        std::vector<uint8_t> bytes;
        uint32_t f0; // window background afterwards
        int count;   // entries afterwards
    };
    // With the magic, records are 8 bytes, id and value. An id whose bits 16 to 23 are zero, such
    // as 0x00001234 or 0x0000FFFF, ends the block, and pairs after it are not read. Without the
    // magic, records are 12 bytes with an unused middle word: 24 bytes give two records and 68
    // entries, while 20 bytes give one whole record and leave the count at 67. Bytes too few for a
    // record are dropped in both layouts.
    const block_case cases[] = {
        {"only the magic", Block({kColorDataMagic}), 0xFF1F1F1F, 67},
        {"entry number 0 ends the block", Block({kColorDataMagic, 0x00001234, 1, 0xF00000, 0xFF010203}),
         0xFF1F1F1F, 67},
        {"pairs before the end marker apply",
         Block({kColorDataMagic, 0xF00000, 0xFF010203, 0x0000FFFF, 0, 0xF10000, 0xFF000000}), 0xFF010203, 67},
        {"new ids are appended", Block({kColorDataMagic, 0x120000, 0xFF000000, 0x13FFFF, 5}), 0xFF1F1F1F, 69},
        {"truncated tail record is ignored",
         []
         {
             std::vector<uint8_t> b = Block({kColorDataMagic, 0xF00000, 0xFF010203, 0x120000});
             b.push_back(0xAA);
             return b;
         }(),
         0xFF010203, 67},
        {"three bytes", {0x56, 0x34, 0x63}, 0xFF1F1F1F, 67},
        {"old layout: id, unused, value", Block({0xF00000, 0x11111111, 0xFF0A0B0C, 0x120000, 0, 0xFF000000}),
         0xFF0A0B0C, 68},
        {"old layout with a short tail", Block({0xF00000, 0x11111111, 0xFF0A0B0C, 0x120000, 0}), 0xFF0A0B0C,
         67},
    };
    for (const block_case& c : cases)
    {
        UIColorManager manager;
        manager.RegisterDefaultColors();
        manager.ApplyColorData(c.bytes.data(), int(c.bytes.size()), false);
        EXPECT_EQ(manager.GetColor(0xF00000), c.f0) << c.label;
        EXPECT_EQ(manager.CountEntries(), c.count) << c.label;
    }
}

TEST(ColorData, ExistingOnlySkipsUnknownIds)
{
    UIColorManager manager;
    manager.RegisterDefaultColors();
    // The unknown id comes first on purpose: it must be skipped without ending the read, so that
    // the F0 pair behind it still applies.
    const std::vector<uint8_t> block = Block({kColorDataMagic, 0x120000, 0xFF000000, 0xF00000, 0xFF112233});
    manager.ApplyColorData(block.data(), int(block.size()), true);
    EXPECT_EQ(manager.CountEntries(), 67);
    EXPECT_EQ(manager.GetColor(0xF00000), 0xFF112233u);
}

TEST(ColorData, AHostileBlockCannotGrowTheListWithoutBound)
{
    std::vector<uint32_t> words = {kColorDataMagic};
    for (uint32_t i = 0; i < 20000; ++i)
    {
        // The fixed 0x10000 keeps bits 16 to 23 from being zero, which would end the block early.
        // For i = 0x1235 the id is 0x350012: the low byte of i goes to bits 16 to 23 and the rest
        // to the bottom.
        words.push_back(0x10000 | (i << 16 & 0xFF0000) | (i >> 8)); // distinct ids with bits 0-15 varying
        words.push_back(0xFF000000);
    }
    // Packed low byte first like Block, which takes an initializer list and so cannot be given a
    // vector built in a loop.
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        for (int s = 0; s < 32; s += 8)
            bytes.push_back(uint8_t(w >> s));
    UIColorManager manager;
    manager.ApplyColorData(bytes.data(), int(bytes.size()), false);
    EXPECT_LE(manager.CountEntries(), UIColorManager::kMaxEntries);
    // Without this lower bound, a manager that refused the whole block would pass too.
    EXPECT_GT(manager.CountEntries(), 0);
}

// Theme files and settings
// ---------------------------------------------------------------------------------------

TEST(ThemeStorage, FileRoundTrip)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    UIColorManager source;
    source.RegisterDefaultColors();
    source.ApplyBuiltinTheme("Dark V5", false);
    // One edited entry makes the file differ from the built-in theme, so a load that merely
    // brought the theme back would be caught.
    source.SetValue(0xF00000, 0xFF123456);
    const std::string path = folder / "Mine.vqTHEME";
    ASSERT_EQ(source.SaveThemeFile(path.c_str()), 0);

    // The file is the bare block: magic and one pair per entry.
    const std::vector<uint8_t> block = source.ColorData();
    // 4 bytes of magic and 8 for each of 158 entries make 1268 bytes.
    EXPECT_EQ(std::filesystem::file_size(path), 4 + 8 * 158u);
    EXPECT_EQ(ReadTextFile(path), std::string(block.begin(), block.end()));

    UIColorManager same;
    same.RegisterDefaultColors();
    same.ApplyBuiltinTheme("Dark V5", false);
    same.SetValue(0xF00000, 0xFF123456);
    const std::vector<uint8_t> before = same.ColorData();
    ASSERT_EQ(same.LoadThemeFile(path.c_str()), 0);
    EXPECT_EQ(same.ColorData(), before) << "loading the saved entries changes nothing";

    // This manager has the 67 defaults only, so loading has to append the other 91. The source
    // list grew in the same way, which is why the two blocks can be equal byte for byte.
    UIColorManager fresh;
    fresh.RegisterDefaultColors();
    ASSERT_EQ(fresh.LoadThemeFile(path.c_str()), 0);
    EXPECT_EQ(fresh.ColorData(), block) << "same ids in the same order: defaults first, then appended ones";
    EXPECT_EQ(fresh.GetColor(0xF00000), 0xFF123456u);
    fresh.RemoveInvalidColors();
    EXPECT_EQ(fresh.CountEntries(), 67) << "the entries the file added have no names";
}

TEST(ThemeStorage, HostileFilesChangeNothingOrOnlyWhatTheyHold)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    struct file_case
    {
        const char* label;
        std::vector<uint8_t> bytes;
        int result;
        uint32_t f0;
    };
    // The start is a valid pair and only the size is wrong, 8 bytes over the limit. F0 must keep
    // its default, which shows that the file is refused as a whole and not read up to the limit.
    std::vector<uint8_t> huge = Block({kColorDataMagic, 0xF00000, 0xFF010203});
    huge.resize(size_t(UIColorManager::kMaxThemeFileSize) + 8, 0);
    // A file must begin with the magic, but after that a short tail or an unknown id is no error:
    // whole records apply and the result is 0. In the cycle case F0 is made to point at F6, and
    // the lookup must come to an end and give back 0xF00000, the id asked for, instead of a
    // colour.
    const file_case cases[] = {
        {"empty file", {}, -1, 0xFF1F1F1F},
        {"two bytes", {0x56, 0x34}, -1, 0xFF1F1F1F},
        {"no magic (the old layout is not a theme file)", Block({0xF00000, 0, 0xFF010203}), -1, 0xFF1F1F1F},
        {"truncated tail record", Block({kColorDataMagic, 0xF00000, 0xFF010203, 0xF10000}), 0, 0xFF010203},
        {"odd size",
         []
         {
             std::vector<uint8_t> b = Block({kColorDataMagic, 0xF00000, 0xFF010203});
             b.insert(b.end(), {1, 2, 3, 4, 5});
             return b;
         }(),
         0, 0xFF010203},
        {"a link cycle", Block({kColorDataMagic, 0xF00000, 0xF60000}), 0, 0xF00000},
        {"unknown ids", Block({kColorDataMagic, 0x990000, 0xFF000000, 0xAB1234, 7, 0x12345678, 9}), 0,
         0xFF1F1F1F},
        {"a huge file", huge, -1, 0xFF1F1F1F},
    };
    for (const file_case& c : cases)
    {
        const std::string path = folder / "hostile.vqTHEME";
        WriteBytes(path, c.bytes);
        UIColorManager manager;
        manager.RegisterDefaultColors();
        EXPECT_EQ(manager.LoadThemeFile(path.c_str()), c.result) << c.label;
        EXPECT_EQ(manager.GetColor(0xF00000), c.f0) << c.label;
        // Entry EC must come out fully opaque, unless the expected F0 has a zero top byte, as in
        // the cycle case, where there is no colour to start from.
        EXPECT_EQ(manager.GetColor(0xEC0000) >> 24 == 0xFF || c.f0 >> 24 == 0, true) << c.label;
    }

    UIColorManager manager;
    EXPECT_EQ(manager.LoadThemeFile((folder / "missing.vqTHEME").c_str()), -1);
    EXPECT_EQ(manager.LoadThemeFile(folder.Path().c_str()), -1) << "a folder";
    EXPECT_EQ(manager.LoadThemeFile(nullptr), -1);
    // This manager has no defaults, so a count of zero shows that none of the failed loads added
    // an entry.
    EXPECT_EQ(manager.CountEntries(), 0);
}

TEST(ThemeStorage, PipesAndDevicesAreRefusedWithoutBlocking)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    HostileFiles files(folder.Path());
    ASSERT_TRUE(files.Ok());
    for (const HostileFiles::Target& target : files.Targets())
    {
        UIColorManager manager;
        // Starts at 0, the value for success, so the -1 expected below can only come from a load
        // that returned.
        int result = 0;
        EXPECT_TRUE(files.FinishesWithin([&] { result = manager.LoadThemeFile(target.path.c_str()); }))
            << target.name;
        EXPECT_EQ(result, -1) << target.name;
        EXPECT_EQ(manager.CountEntries(), 0) << target.name;
    }
}

TEST(ThemeStorage, AFailedSaveKeepsTheOldFile)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder / "Keep.vqTHEME";
    WriteTextFile(path, "old contents");
    UIColorManager manager;
    manager.RegisterDefaultColors();
    {
        // The 67 defaults take 4 + 8 * 67 = 540 bytes, so a limit of 100 makes the write fail
        // before it is complete. The inner braces lift the limit again before the checks that
        // follow.
        FileSizeLimit limit(100);
        ASSERT_TRUE(limit.Ok());
        EXPECT_EQ(manager.SaveThemeFile(path.c_str()), -1);
    }
    EXPECT_EQ(ReadTextFile(path), "old contents");
    EXPECT_EQ(manager.SaveThemeFile((folder / "no/such/folder.vqTHEME").c_str()), -1);
    // The folder listing must hold Keep.vqTHEME alone. This also shows that saving to a path in
    // missing folders did not create them, since a folder named "no" would be counted.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1)
        << "no temporary left";
}

// Wraps a block the way the settings keep it: raw data named "colormgr" inside a message, which
// callers then add under "theme". The block is not checked here, so tests can pass any bytes they
// like.
PMessage ThemeMessage(const std::vector<uint8_t>& block)
{
    PMessage theme;
    theme.AddData("colormgr", FourCC("DATA"), uint32_t(block.size()), block.data());
    return theme;
}

TEST(ThemeStorage, SettingsRoundTrip)
{
    UIColorManager source;
    source.RegisterDefaultColors();
    source.ApplyBuiltinTheme("Windy 10", false);
    PMessage settings;
    // Two old "theme" entries are put in first, so saving has to replace both and not just add a
    // third or overwrite the first. The unrelated "other" value must survive.
    settings.AddMessage("theme", ThemeMessage(Block({kColorDataMagic, 0xF00000, 0xFF000001})));
    settings.AddMessage("theme", ThemeMessage(Block({kColorDataMagic, 0xF00000, 0xFF000002})));
    settings.AddInt32("other", 5);
    source.SaveToSettings(&settings);
    EXPECT_EQ(settings.IndexOf("theme", message_type::Any, 1), -1) << "exactly one theme entry";
    EXPECT_EQ(settings.GetInt32("other"), 5);

    // Through the flat form, as the settings file keeps it.
    PMessage read;
    const std::vector<uint8_t> flat = settings.Flattened();
    ASSERT_EQ(read.Unflatten(flat.data(), flat.size()), 0);
    UIColorManager target;
    target.RegisterDefaultColors();
    ASSERT_EQ(target.LoadFromSettings(&read), 0);
    EXPECT_EQ(target.ColorData(), source.ColorData());
}

TEST(ThemeStorage, SettingsAreSearchedInOrder)
{
    // The two blocks differ only in their F0 value, ending in 1 or 2, so the colour found
    // afterwards tells which place in the settings was read.
    const PMessage newer = ThemeMessage(Block({kColorDataMagic, 0xF00000, 0xFF000001}));
    const PMessage older = ThemeMessage(Block({kColorDataMagic, 0xF00000, 0xFF000002}));
    PMessage colorManager;
    colorManager.AddMessage("theme", older);
    PMessage editor;
    editor.AddMessage("ColorManager", colorManager);

    struct settings_case
    {
        const char* label;
        PMessage settings;
        int result;
        uint32_t f0;
    };
    std::vector<settings_case> cases;
    {
        // ColorManager is added first, so finding the newer value proves that the search goes by
        // name and not by the order of the entries.
        PMessage s;
        s.AddMessage("ColorManager", colorManager);
        s.AddMessage("theme", newer);
        cases.push_back({"theme before ColorManager", s, 0, 0xFF000001});
    }
    {
        PMessage s;
        s.AddMessage("ColorManager", colorManager);
        cases.push_back({"ColorManager/theme", s, 0, 0xFF000002});
    }
    {
        PMessage s;
        s.AddMessage("Editor", editor);
        cases.push_back({"Editor/ColorManager/theme", s, 0, 0xFF000002});
    }
    {
        PMessage s;
        PMessage outer;
        outer.AddMessage("theme", newer);
        s.AddMessage("theme", outer);
        cases.push_back({"theme inside theme", s, 0, 0xFF000001});
    }
    {
        PMessage s;
        // The first ColorManager is empty and the second holds a valid theme. The search stops at
        // the first, so the load fails and the defaults stay.
        s.AddMessage("ColorManager", PMessage());
        s.AddMessage("ColorManager", colorManager);
        cases.push_back({"only the first ColorManager counts", s, -1, 0xFF1F1F1F});
    }
    {
        PMessage s;
        // The layout without the magic is accepted from settings, although LoadThemeFile refuses
        // the same layout in a file.
        std::vector<uint8_t> old = Block({0xF00000, 0, 0xFF000003});
        PMessage theme;
        theme.AddData("colormgr", FourCC("DATA"), uint32_t(old.size()), old.data());
        s.AddMessage("theme", theme);
        cases.push_back({"old 12-byte layout from the settings", s, 0, 0xFF000003});
    }
    {
        PMessage s;
        // An entry with the right name but an integer inside must count as not found.
        s.AddInt32("theme", 3);
        cases.push_back({"theme of another type", s, -1, 0xFF1F1F1F});
    }
    cases.push_back({"empty settings", PMessage(), -1, 0xFF1F1F1F});

    for (settings_case& c : cases)
    {
        UIColorManager manager;
        manager.RegisterDefaultColors();
        EXPECT_EQ(manager.LoadFromSettings(&c.settings), c.result) << c.label;
        EXPECT_EQ(manager.GetColor(0xF00000), c.f0) << c.label;
    }
    UIColorManager manager;
    EXPECT_EQ(manager.LoadFromSettings(nullptr), -1);
}

TEST(ThemeStorage, CountedCreationAppliesDarkV5ThenTheSettings)
{
    // Whether or not an earlier test made the process-wide manager through Get(), the first unit applies
    // its theme and settings to it.
    PMessage settings;
    settings.AddMessage("theme", ThemeMessage(Block({kColorDataMagic, 0xF10000, 0xFF00FF00})));
    // The first unit gets "Dark V5" with the settings on top: F0 is not in the settings and keeps
    // the theme's value, while F1 is overridden. The second Acquire returns the same manager and
    // raises the count to two, so two releases are needed before Current gives null.
    UIColorManager* first = UIColorManager::Acquire(&settings);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetColor(0xF00000), 0xFF2F2F2Fu);
    EXPECT_EQ(first->GetColor(0xF10000), 0xFF00FF00u);
    EXPECT_EQ(UIColorManager::Acquire(nullptr), first);

    first->SetValue(0xF00000, 0xFF445566);
    PMessage saved;
    // Passing a message saves the colours at once, even though another unit still holds the
    // manager. The edit to F0 must therefore already be in this message, because the last release
    // is given none.
    UIColorManager::Release(&saved);
    EXPECT_EQ(UIColorManager::Current(), first) << "one unit still holds it";
    UIColorManager::Release(nullptr);
    EXPECT_EQ(UIColorManager::Current(), nullptr);
    UIColorManager::Release(nullptr); // one release too many changes nothing
    EXPECT_EQ(UIColorManager::Current(), nullptr);

    // Starts with no entries, so the F0 colour it reports can only have come from the saved
    // message.
    UIColorManager reader;
    ASSERT_EQ(reader.LoadFromSettings(&saved), 0);
    EXPECT_EQ(reader.GetColor(0xF00000), 0xFF445566u);
}

} // namespace
} // namespace ui_theme_test
