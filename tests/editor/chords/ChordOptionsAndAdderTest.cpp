// The chord options button (its menu, what each entry changes, its legends) and the chord adder.
#include "ChordWidgetFixture.h"

#include "editor/chords/UIChordAdder.h"
#include "editor/chords/UIChordOptionsMenu.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "tests/support/GoldenImage.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIMenuLayout.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"

#include <string>
#include <vector>

namespace
{

// Exercises the chord options button and the chord adder by calling their methods directly,
// without opening a window. The options tests build a menu, bind it to the fixture's settings, and
// then compare the entries as text, the settings as numbers, and the drawn menu and legends with
// golden pictures. Choices are made by four-character codes, which the helper here packs from
// table strings at run time. The adder test needs no fixture: it sends mouse events to a lone
// adder and records what its callbacks report.
uint32_t Code(const char* text)
{
    // The first character goes into the highest byte: "col1" becomes 0x636F6C31. Going through
    // uint8_t keeps a character above 127 from spreading its sign into the higher bytes. The text
    // needs at least four characters.
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 | static_cast<uint8_t>(text[3]);
}

std::vector<std::string> Entries(UIPopUp* menu)
{
    // Flattens the menu into one string per entry, in menu order, with "-" for a separator and "*
    // " before a marked entry, so that a single comparison covers labels, order and marks.
    std::vector<std::string> out;
    for (int i = 0; i < menu->CountItems(); ++i)
    {
        UIMenuItem* item = menu->ItemAt(i);
        if (item->IsSeparator())
            out.emplace_back("-");
        else
            out.emplace_back(std::string(item->IsMarked() ? "* " : "") + std::string(item->Label().View()));
    }
    return out;
}

TEST_F(ChordWidgetTest, TheOptionsMenuOffersItsGroupsMarkedFromTheSettings)
{
    // Only the colour and preview groups are asked for, so the expected list has no MIDI or name
    // entries.
    UIChordOptionsMenu options(CMF_COLOR | CMF_COLOR_COMMON_NOTES | CMF_PREVIEW);
    EXPECT_FALSE(options.IsEnabled());
    UIPopUp menu;
    options.BuildMenu(&menu);
    // Binding the settings enables the button and marks the entries of the menu passed in. The
    // colour mode is 2, and counting from "None" as 0 that is "By Tonality".
    options.SetSettings(&settings, &menu);
    EXPECT_TRUE(options.IsEnabled());
    EXPECT_EQ(Entries(&menu),
              (std::vector<std::string>{
                  "Color: None", "Color: By Consonance", "* Color: By Tonality",
                  "Color: By Distance From Tonal Center", "Color: By Common Notes", "-", "Preview Off",
                  "* Preview Using Chord Preview Instrument", "Preview Using Active Track Instrument", "-",
                  "Preview: Chord", "* Preview: Chord+Bass", "Preview: Phrase In Phrase Editor",
                  "Preview: Selected Phrase In Composition", "Preview: Phrase Browser Selection", "-",
                  "Preview: Play Root Position"}));
    options.UpdateHelpText(PPoint(0, 0));
    EXPECT_EQ(std::string(options.HelpText().View()), "Chord display/preview options.");

    UIChordOptionsMenu all(0x3F);
    all.UpdateHelpText(PPoint(0, 0));
    EXPECT_EQ(std::string(all.HelpText().View()), "Chord display/preview/MIDI input options.");
    UIPopUp full;
    all.BuildMenu(&full);
    // Both values are set before the menu is bound, because the marks are expected to follow the
    // settings at that moment.
    settings.SetMidiInEnabled(1);
    settings.SetSelectNextForMidiIn(1);
    all.SetSettings(&settings, &full);
    const std::vector<std::string> entries = Entries(&full);
    EXPECT_EQ(entries[entries.size() - 4], "* Enable MIDI In");
    EXPECT_EQ(entries[entries.size() - 3], "* Select Next Chord After MIDI Input");
    // Puts the setting back. The entries were already copied into strings, so the check below is
    // not affected.
    settings.SetSelectNextForMidiIn(0);
    EXPECT_EQ(entries.back(), "* Allow Entering Chord Name By Double-click");
    // Without settings the button is off and a choice changes nothing.
    UIChordOptionsMenu loose(0x3F);
    // This button was never given settings, so mode 2 has to survive a choice that would otherwise
    // make it 0.
    loose.Choose(FourCC("col0"));
    EXPECT_EQ(settings.ColorMode(), 2);
}

TEST_F(ChordWidgetTest, OptionChoicesChangeTheirBitsOnly)
{
    UIChordOptionsMenu options(0x3F);
    options.SetSettings(&settings, nullptr);
    struct row
    {
        int32_t before;
        const char* code;
        int32_t after;
    };
    // In each row the bits outside the chosen group must survive. "pBro" turns 9 (8 + 1) into
    // 0x41: 0x40 replaces the 8 and the 1 stays. "pAct" turns the 1 into 2 and keeps the 8, giving
    // 0xA. "pRoo" flips 0x8000 alone, so it appears in both directions, and "pPre" on 0x41 changes
    // nothing because its bit is already set.
    const row rows[] = {
        {9, "pBro", 0x41},   {9, "pOff", 8},      {9, "pAct", 0xA},     {0x8009, "pCho", 0x8005},
        {9, "pRoo", 0x8009}, {0x8009, "pRoo", 9}, {0x41, "pPre", 0x41}, {0x42, "pSel", 0x22},
    };
    for (const row& r : rows)
    {
        settings.SetPreviewOptions(r.before);
        options.Choose(Code(r.code));
        EXPECT_EQ(settings.PreviewOptions(), r.after) << r.code << " on " << r.before;
    }
    // Starts from 1 so that the choice has to clear it, which shows that the entry toggles.
    settings.SetAllowNameEntry(1);
    options.Choose(FourCC("allw"));
    EXPECT_EQ(settings.AllowNameEntry(), 0);
    options.Choose(FourCC("midi"));
    EXPECT_EQ(settings.MidiInEnabled(), 1);
    options.Choose(FourCC("mids"));
    EXPECT_EQ(settings.SelectNextForMidiIn(), 1);

    // A colour mode recolours every registered button at once.
    UIChordButton* button = Add("C", CB_SELECTABLE);
    // The settings reach the buttons through registered lists, so without this line the choice
    // below would have no button to recolour.
    settings.RegisterButtonList(chord_list_code::kQuick, &group.buttons);
    group.currentChord = ChordNamed("C");
    options.Choose(FourCC("col3"));
    EXPECT_EQ(settings.ColorMode(), 3);
    // Compared with the button's own ComputeColor and not with a fixed number, so the check does
    // not depend on particular colours.
    EXPECT_EQ(button->InnerButton()->FillToken(), button->ComputeColor());
    options.Choose(FourCC("col0"));
    EXPECT_EQ(button->InnerButton()->FillToken(), 0xFFFFFFFFu);
}

// Regenerate with VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_chords_tests
TEST_F(ChordWidgetTest, TheOptionsMenuItsLegendsAndTheAdderMatchTheirPictures)
{
    UIChordOptionsMenu options(0x3F);
    UIPopUp menu;
    options.BuildMenu(&menu);
    options.SetSettings(&settings, &menu);
    // The layout is measured from the native menu's entries, so the native menu is built first,
    // and after SetSettings so that the marks are in it.
    menu.BuildNative();
    menu.SetBuilt(true);
    const std::vector<kit_menu_entry> entries = kit_menus::Entries(menu.NativeMenu());
    const menu_layout layout = UIMenuLayout::Measure(entries);
    PDrawSurface canvas = WindowCanvas(static_cast<int>(layout.width), static_cast<int>(layout.height));
    UIMenuLayout::Draw(&canvas, layout, entries, -1);
    EXPECT_TRUE(MatchesGolden(canvas, "chord_options_menu"));

    for (const char* code : {"col1", "col2", "col3", "col4", "col5"})
    {
        const std::vector<std::string> lines = UIChordOptionsMenu::LegendLines(Code(code));
        ASSERT_FALSE(lines.empty()) << code;
        UIElement legend(VERTICAL, "legend", 0, 0);
        for (const std::string& line : lines)
            legend.AddChild(new UIString(line.c_str(), nullptr, 0xF30000, false));
        // The preferred width and height come from this calculation, and the frame, the layout and
        // the canvas below all take their size from them.
        legend.CalculateGroupLimits();
        legend.SetFrame(PRect(0, 0, legend.PreferredWidth(), legend.PreferredHeight()));
        legend.RecalculateLayout(legend.PreferredWidth(), legend.PreferredHeight());
        PDrawSurface surface = WindowCanvas(static_cast<int>(legend.PreferredWidth()),
                                            static_cast<int>(legend.PreferredHeight()));
        DrawElementTree(&surface, &legend, surface.Bounds());
        // Each code has its own golden, for example chord_options_legend_col1.
        EXPECT_TRUE(MatchesGolden(surface, (std::string("chord_options_legend_") + code).c_str())) << code;
    }
    EXPECT_TRUE(UIChordOptionsMenu::LegendLines(FourCC("col0")).empty());

    // Adders idle and lit, beside the options button.
    row->AddChild(&options);
    auto* idle = new UIChordAdder(0);
    auto* lit = new UIChordAdder(UIChordAdder::kStartHovered);
    row->AddChild(idle);
    row->AddChild(lit);
    const PRect frame = Layout();
    PDrawSurface surface = WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
    DrawElementTree(&surface, row.get(), surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "chord_adder_and_options"));
    row->DetachChild(&options);
}

TEST(ChordAdder, ClicksReportInsertionsAndPermanentPlaces)
{
    UIChordAdder adder(0);
    // Records each report in order; a null entry means that no adder holds the permanent place any
    // more.
    std::vector<UIChordAdder*> permanent;
    int clicks = 0;
    adder.onClick = [&](UIChordAdder*) { ++clicks; };
    adder.onPermanentChange = [&](UIChordAdder* which) { permanent.push_back(which); };

    // Right, then left: permanent on and off, no insertion.
    adder.MouseDown(PPoint(0, 0), 2, 1, 0);
    EXPECT_EQ(std::string(adder.HelpBubbleText()), "Permanent selection is active.\nClick to deselect");
    // While the permanent place is active, a left click only ends it: the callback gets null and
    // the click count stays 0.
    adder.MouseDown(PPoint(0, 0), 1, 1, 0);
    EXPECT_EQ(permanent, (std::vector<UIChordAdder*>{&adder, nullptr}));
    EXPECT_EQ(clicks, 0);
    // Right twice ends it as well.
    adder.MouseDown(PPoint(0, 0), 2, 1, 0);
    adder.MouseDown(PPoint(0, 0), 2, 1, 0);
    EXPECT_EQ(permanent, (std::vector<UIChordAdder*>{&adder, nullptr, &adder, nullptr}));
    EXPECT_EQ(std::string(adder.HelpBubbleText()),
              "Click to insert chord\nRight-click to insert multiple chords");
    // With the permanent state ended, the same left click now counts as an insertion.
    adder.MouseDown(PPoint(0, 0), 1, 1, 0);
    EXPECT_EQ(clicks, 1);

    // The highlight goes when the mouse leaves, unless the adder keeps it.
    adder.SetFrame(PRect(0, 0, 13, 20));
    adder.MouseMoved(PPoint(5, 5), UI_TRANSIT_ENTERED, nullptr);
    EXPECT_EQ(adder.hovered, 1);
    adder.MouseMoved(PPoint(50, 5), UI_TRANSIT_EXITED, nullptr);
    EXPECT_EQ(adder.hovered, 0);
    UIChordAdder keeping(UIChordAdder::kKeepHoverOnExit);
    keeping.SetFrame(PRect(0, 0, 13, 20));
    // Here the mouse is reported as inside without having entered first. That must light the adder
    // too, since the highlight is still expected after the exit.
    keeping.MouseMoved(PPoint(5, 5), UI_TRANSIT_INSIDE, nullptr);
    keeping.MouseMoved(PPoint(50, 5), UI_TRANSIT_EXITED, nullptr);
    EXPECT_EQ(keeping.hovered, 1);
}

} // namespace
