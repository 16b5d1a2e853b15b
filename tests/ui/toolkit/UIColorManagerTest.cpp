#include "ui/toolkit/UIColorManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{

// A manager holding only the toolkit's registered defaults (no theme applied).
struct DefaultsOnly : ::testing::Test
{
    DefaultsOnly() { manager.RegisterDefaultColors(); }
    UIColorManager manager;
};

struct token_case
{
    const char* label;
    uint32_t token;
    uint32_t expected;
};

constexpr token_case kDefaultTokens[] = {
    {"zero is transparent black", 0, 0},
    {"below 0x100 is literal", 0x80, 0x80},
    {"alpha byte makes it literal", 0xFF123456, 0xFF123456},
    {"window background", 0xF00000, 0xFF1F1F1F},
    {"list background follows the window", 0xF60000, 0xFF1F1F1F},
    {"text field border: window lightened 52", 0xEC0000, 0xFF4C4C4C},
    {"tab unselected: window darkened 78", 0xE00000, 0xFF151515},
    {"modifier on the request applies after the chain", 0xF00134, 0xFF4C4C4C},
    {"numeric entry", 0xB30000, 4},
    {"numeric entry ignores the modifier", 0xB3004E, 4},
    {"unregistered entry number resolves to itself", 0x120000, 0x120000},
    {"entry number 0 resolves to itself", 0x00F123, 0x00F123},
    {"opacity on a registered colour", 0xF10382, 0x82089EFD},
    {"link of a link: menu item selected text", 0xBE0000, 0xFFECECEC},
    {"menu item disabled text: button text darkened 78", 0xBF0000, 0xFFA4A4A4},
};

TEST_F(DefaultsOnly, ResolvesTokens)
{
    for (const token_case& c : kDefaultTokens)
        EXPECT_EQ(manager.GetColor(c.token), c.expected) << c.label;
    EXPECT_EQ(manager.CountEntries(), 67);
}

struct modifier_case
{
    const char* label;
    uint32_t value;
    uint32_t modifier;
    uint32_t expected;
};

constexpr modifier_case kModifiers[] = {
    {"lighten keeps alpha", 0x801F1F1F, 0x134, 0x804C4C4C},
    {"darken", 0xFF1F1F1F, 0x24E, 0xFF151515},
    {"darken by 0 changes nothing", 0xFF808080, 0x200, 0xFF808080},
    {"set opacity", 0xFF089EFD, 0x382, 0x82089EFD},
    {"saturate caps at 255", 0xFF806060, 0x4FF, 0xFF800000},
    {"desaturate below zero gives grey", 0xFF804040, 0x5FF, 0xFF808080},
    {"set saturation 0", 0xFF089EFD, 0x600, 0xFFFDFDFD},
    {"limit saturation keeps a grey", 0xFF777777, 0x710, 0xFF777777},
    {"auto black or white: Y 123 is not above 123", 0xFF089EFD, 0x87B, 0xFFFFFFFF},
    {"auto black or white: Y 123 above 122", 0xFF089EFD, 0x87A, 0xFF000000},
    {"grey for a bright background", 0xFFFFFFFF, 0x9A3, 0xFF333333},
    {"grey for a dark background", 0xFF000000, 0x9A3, 0xFFAAAAAA},
    {"hue change wraps", 0xFFFF0000, 0xB55, 0xFF00FF00},
    {"black on bright", 0xFFFFFFFF, 0xC00, 0xFF000000},
    {"white on Y = 140 (counts as dark)", 0xFF8C8C8C, 0xC00, 0xFFFFFFFF},
    {"translucent black on bright", 0xFFFFFFFF, 0xD28, 0x28000000},
    {"translucent white on dark", 0xFF1F1F1F, 0xD28, 0x28FFFFFF},
    {"0xA00 is no operation", 0xFF123456, 0xA42, 0xFF123456},
    {"0xE00 is no operation", 0xFF123456, 0xE42, 0xFF123456},
    {"0xF00 is no operation", 0xFF123456, 0xF42, 0xFF123456},
};

TEST(UIColorModifier, EveryOperation)
{
    for (const modifier_case& c : kModifiers)
    {
        EXPECT_EQ(ApplyColorModifier(c.value, c.modifier), c.expected) << c.label;
        color_entry entry{0x010000, c.value, {}};
        EXPECT_EQ(ApplyColorModifier(&entry, c.modifier), c.expected) << c.label;
    }
}

TEST_F(DefaultsOnly, RegisteringAnExistingIdOnlyRenamesIt)
{
    manager.ApplyColorData(nullptr, 0, false);
    const uint8_t block[] = {0x56, 0x34, 0x63, 0x73, 0x00, 0x00, 0x12, 0x00, 0x44, 0x33, 0x22, 0xFF};
    manager.ApplyColorData(block, sizeof block, false);
    EXPECT_EQ(manager.GetColor(0x120000), 0xFF223344u);
    manager.RegisterColor(0x120000, 0xFF000000, "Workspace grid");
    EXPECT_EQ(manager.GetColor(0x120000), 0xFF223344u);
    char name[64];
    uint32_t id = 0;
    manager.GetEntryName(manager.CountEntries() - 1, name, &id);
    EXPECT_STREQ(name, "Workspace grid");
    EXPECT_EQ(id, 0x120000u);

    manager.GetEntryName(1000, name, &id);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(id, 0u);
}

TEST_F(DefaultsOnly, RemovingInvalidColorsDropsUnnamedEntries)
{
    const uint8_t block[] = {0x56, 0x34, 0x63, 0x73, 0x00, 0x00, 0x12, 0x00, 0x44, 0x33, 0x22, 0xFF};
    manager.ApplyColorData(block, sizeof block, false);
    manager.RegisterColor(0x01000000, 0xFF000000, "Too high");
    manager.RegisterColor(0x000ABC, 0xFF000000, "Low bits only");
    manager.RegisterColor(0x001000, 0xFF000000, "Bit 12 set");
    ASSERT_EQ(manager.GetColor(0x120000), 0xFF223344u);
    manager.RemoveInvalidColors();
    EXPECT_EQ(manager.GetColor(0x120000), 0x120000u);
    EXPECT_EQ(manager.CountEntries(), 68);
    EXPECT_EQ(manager.GetColor(0xF00000), 0xFF1F1F1Fu);
}

TEST_F(DefaultsOnly, RemovesTheGenerateButtonColorOnce)
{
    manager.RegisterColor(0x570000, 0xFF111111, "GENERATE button color");
    manager.RegisterColor(0x57FFFF, 3, "second entry of the number");
    manager.RemoveGenerateButtonColor();
    EXPECT_EQ(manager.GetLink(0x570000), 0u);
    EXPECT_EQ(manager.CountEntries(), 68);
    manager.RegisterColor(0x570000, 0xFF222222, "GENERATE button color");
    EXPECT_EQ(manager.GetColor(0x570000), 3u) << "the numeric entry is now first of number 0x57";
}

TEST_F(DefaultsOnly, LinksAreReportedOnlyForLinkedColourEntries)
{
    EXPECT_EQ(manager.GetLink(0xF60000), 0xF00000u);
    EXPECT_EQ(manager.GetLink(0xEC0000), 0xF00134u);
    EXPECT_EQ(manager.GetLink(0xEC0012), 0xF00134u) << "the token's modifier plays no part";
    EXPECT_EQ(manager.GetLink(0xF00000), 0u) << "a plain colour";
    EXPECT_EQ(manager.GetLink(0xB3FFFF), 0u) << "numeric entries never match";
    EXPECT_EQ(manager.GetLink(0x990000), 0u);
}

TEST_F(DefaultsOnly, LinkCyclesStopAndResolveToTheToken)
{
    ASSERT_TRUE(manager.SetValue(0xF00000, 0xF60000)); // F6 already follows F0
    EXPECT_EQ(manager.GetColor(0xF00000), 0xF00000u);
    EXPECT_EQ(manager.GetColor(0xEC0000), 0xEC0000u) << "an entry leading into the cycle";
    EXPECT_EQ(manager.GetColor(0xF10000), 0xFF089EFDu) << "others are unaffected";

    ASSERT_TRUE(manager.SetValue(0xF00000, 0xF00100)); // itself, lightened
    EXPECT_EQ(manager.GetColor(0xF00000), 0xF00000u);
}

TEST_F(DefaultsOnly, ChainsUpToTheDepthLimitResolve)
{
    // Entries 0x10.. 0x10 + n each follow the next; the last is a colour.
    UIColorManager chain;
    const int links = UIColorManager::kMaxLinkDepth;
    for (int i = 0; i < links; ++i)
        chain.RegisterColor(uint32_t(0x10 + i) << 16, uint32_t(0x10 + i + 1) << 16, "link");
    chain.RegisterColor(uint32_t(0x10 + links) << 16, 0xFF445566, "end");
    EXPECT_EQ(chain.GetColor(0x100000), 0xFF445566u);
    chain.RegisterColor(0x0F0000, 0x100000, "one more");
    EXPECT_EQ(chain.GetColor(0x0F0000), 0x0F0000u);
}

TEST(UIColorManager, LongNamesAreCutWithoutSplittingACharacter)
{
    UIColorManager manager;
    std::string name(62, 'a');
    name += "\xC3\xA9\xC3\xA9"; // two two-byte characters cross the 63-byte limit
    manager.RegisterColor(0x110000, 0xFF000000, name.c_str());
    char out[64];
    manager.GetEntryName(0, out, nullptr);
    EXPECT_EQ(std::string(out), std::string(62, 'a'));
}

TEST(UIColorManager, FirstEntryOfANumberWins)
{
    UIColorManager manager;
    manager.RegisterColor(0x110000, 0xFF000001, "colour");
    manager.RegisterColor(0x11FFFF, 7, "number");
    EXPECT_EQ(manager.GetColor(0x110000), 0xFF000001u);
    EXPECT_EQ(manager.GetColor(0x11FFFF), 0xFF000001u) << "lookups go by entry number";
}

TEST(UIColorManager, ProcessWideInstanceUsesDark)
{
    UIColorManager* manager = UIColorManager::Get();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(UIColorManager::Current(), manager);
    EXPECT_EQ(UIColorManager::Get(), manager);
    EXPECT_EQ(manager->GetColor(0xF00000), 0xFF3A3A3Au);
}

// Windows resolve colours on their own threads while a theme is applied.
TEST(UIColorManager, LookupsAndChangesFromSeveralThreads)
{
    UIColorManager manager;
    manager.RegisterDefaultColors();
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back(
            [&]
            {
                while (!stop.load())
                {
                    const uint32_t colour = manager.GetColor(0xEC0000);
                    if (colour >> 24 != 0xFF) bad.fetch_add(1);
                }
            });
    for (int i = 0; i < 200; ++i)
    {
        manager.ApplyBuiltinTheme(i % 2 ? "Dark V5" : "Desert", false);
        manager.RegisterColor(uint32_t(0x100 + i) << 8 & 0xFF0000, 0xFF000000, "added");
    }
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(bad.load(), 0);
}

} // namespace
