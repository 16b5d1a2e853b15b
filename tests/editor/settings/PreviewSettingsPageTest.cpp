#include "editor/settings/PreviewSettingsPage.h"

#include "editor/MenuUsage.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/inspectors/UIInstrumentController.h"
#include "editor/settings/SettingsWindow.h"
#include "library/InstrumentDB.h"
#include "model/song/Track.h"
#include "tests/editor/settings/SettingsPageFixture.h"
#include "tests/support/ScratchFolder.h"
#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/toolkit/UIUniversalController.h"

#include <filesystem>
#include <fstream>
#include <memory>

namespace
{
// The chord palette's settings are the process's: each test starts from the palette's default word.
class PreviewPageTest : public SettingsPageFixture
{
protected:
    void SetUp() override
    {
        SettingsPageFixture::SetUp();
        saved = ChordPaletteSettings()->PreviewOptions();
        ChordPaletteSettings()->SetPreviewOptions(9);
    }
    void TearDown() override
    {
        ChordPaletteSettings()->SetPreviewOptions(saved);
        SettingsPageFixture::TearDown();
    }
    int32_t saved = 0;
};
} // namespace

// What the three chord option controls show of a word, and what a choice writes: only its own bits change.
TEST(PreviewChordOptions, ChoicesReadAndWriteOnlyTheirBits)
{
    struct Shown
    {
        int32_t word, instrument, phrase;
    };
    for (const Shown c : {Shown{9, 1, 1}, Shown{0x1, 1, 0}, Shown{0x3, 1, 0}, Shown{0x2 | 0x40, 2, 4},
                          Shown{0x10 | 0x20, 0, 2}, Shown{0x8000, 0, 0}})
    {
        EXPECT_EQ(PreviewSettingsPage::InstrumentChoiceOf(c.word), c.instrument) << c.word;
        EXPECT_EQ(PreviewSettingsPage::PhraseChoiceOf(c.word), c.phrase) << c.word;
    }
    int32_t word = 0x8000 | 0x100 | 9;
    word = PreviewSettingsPage::WithPhraseChoice(word, 4);
    EXPECT_EQ(word, 0x8000 | 0x100 | 0x1 | 0x40);
    word = PreviewSettingsPage::WithPhraseChoice(word, 0);
    EXPECT_EQ(word, 0x8000 | 0x100 | 0x1 | 0x4);
    EXPECT_EQ(PreviewSettingsPage::WithInstrumentChoice(word, 2), 0x8000 | 0x100 | 0x2 | 0x4);
    EXPECT_EQ(PreviewSettingsPage::WithInstrumentChoice(word, 0), 0x8000 | 0x100 | 0x4);
    EXPECT_EQ(PreviewSettingsPage::WithRootPosition(word, false), 0x100 | 0x1 | 0x4);
    EXPECT_EQ(PreviewSettingsPage::WithRootPosition(0x4, true), 0x8004);
}

TEST_F(PreviewPageTest, ShowsTheDefaultsInTwoThemes)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    auto* preview = GeneratePreviewSettingsPanel(*editor, SettingsDeliverable::Plugin);
    Place(preview, 1000, 900);
    EXPECT_EQ(preview->InstrumentChoice()->GetValue(), 1);
    EXPECT_EQ(preview->PhraseChoice()->GetValue(), 1);
    EXPECT_EQ(preview->RootPositionChoice()->GetValue(), 0);
    EXPECT_EQ(preview->BassRangeChoice()->GetValue(), 36);
    EXPECT_FLOAT_EQ(preview->VelocitySlider()->GetValue(), 100.0f);
    EXPECT_EQ(Marked(preview->DeviceMenu(PreviewRole::Chord)), "<none>");
    {
        ThemeScope dark("Dark V5");
        EXPECT_TRUE(MatchesGolden(Draw(), "preview_page_dark_v5"));
    }
    {
        ThemeScope light("OS Y Light");
        EXPECT_TRUE(MatchesGolden(Draw(), "preview_page_os_y_light"));
    }
}

// Every control writes its setting at once; the chord options go through the palette's word.
TEST_F(PreviewPageTest, ControlsWriteTheirSettings)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    editor->Options().bassLowestNote = 38;
    editor->Options().previews[size_t(PreviewRole::Bass)].port = "Host";
    auto* preview = GeneratePreviewSettingsPanel(*editor, SettingsDeliverable::Standalone);
    Place(preview, 1000, 900);

    preview->PhraseChoice()->ChooseValue(4);
    preview->PhraseChoice()->ChooseValue(0);
    preview->RootPositionChoice()->ChooseValue(1);
    preview->InstrumentChoice()->ChooseValue(2);
    EXPECT_EQ(ChordPaletteSettings()->PreviewOptions(), 0x8000 | 0x2 | 0x4);

    // A bass note none of the nine ranges starts at shows no choice until one is picked.
    EXPECT_EQ(preview->BassRangeChoice()->GetValue(), 38);
    EXPECT_EQ(preview->BassRangeChoice()->MenuField() != nullptr
                  ? Marked(preview->BassRangeChoice()->MenuField())
                  : std::string(),
              "");
    preview->BassRangeChoice()->ChooseValue(43);
    EXPECT_EQ(editor->Options().bassLowestNote, 43);
    preview->OctaveChoice()->ChooseValue(1);
    EXPECT_EQ(editor->Preferences().chord_preview_from_c4, 1);

    preview->VelocitySlider()->SetValue(87.4f, 3);
    preview->VelocitySlider()->changeCallback(preview->VelocitySlider(), ui_action{});
    EXPECT_EQ(editor->Preferences().preview_velocity, 87);
    preview->GuitarVelocitySlider()->SetValue(12, 3);
    preview->GuitarVelocitySlider()->changeCallback(preview->GuitarVelocitySlider(), ui_action{});
    EXPECT_EQ(editor->Preferences().guitar_preview_velocity, 12);

    // A channel choice reaches the slot through the editor's window commands.
    ASSERT_TRUE(Choose(preview->ChannelMenu(PreviewRole::Scale), "5"));
    Deliver(*editor);
    EXPECT_EQ(editor->Options().previews[size_t(PreviewRole::Scale)].channel, 5);
    // The slot that plays through the host shows its channel but no device.
    EXPECT_TRUE(preview->DeviceMenu(PreviewRole::Bass)->IsHidden());
    EXPECT_FALSE(preview->ChannelMenu(PreviewRole::Bass)->IsHidden());
    EXPECT_FALSE(preview->DeviceMenu(PreviewRole::Chord)->IsHidden());
}

// Selecting the "Preview" tab reads the chord options again; other tabs leave the page alone.
TEST_F(PreviewPageTest, TheTabReadsTheChordOptionsWhenShown)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    UITabGroup* tabs = GenerateSettingsPanel(*editor, SettingsDeliverable::Plugin, nullptr);
    Place(tabs, 1000, 900);
    const int index = tabs->FindTab(kPreviewPageName);
    ASSERT_GE(index, 0);
    auto* preview = dynamic_cast<PreviewSettingsPage*>(tabs->TabAt(index)->page);
    ASSERT_NE(preview, nullptr);
    ChordPaletteSettings()->SetPreviewOptions(0x2 | 0x20 | 0x8000);
    tabs->SelectTab(tabs->FindTab("Locations"), true);
    EXPECT_EQ(preview->InstrumentChoice()->GetValue(), 1);
    tabs->SelectTab(index, true);
    EXPECT_EQ(preview->InstrumentChoice()->GetValue(), 2);
    EXPECT_EQ(preview->PhraseChoice()->GetValue(), 3);
    EXPECT_EQ(preview->RootPositionChoice()->GetValue(), 1);
}

namespace
{
// A library of three instrument groups: a sound font of two presets and two MIDI outputs.
class PreviewInstrumentsTest : public PreviewPageTest
{
protected:
    void SetUp() override
    {
        PreviewPageTest::SetUp();
        ASSERT_TRUE(folder.Ok());
        const std::string path = folder / "Instruments";
        std::filesystem::create_directories(path);
        std::ofstream(path + "/VQClick.sf2.vqINST")
            << "name=\"Click\"; kind=\"SF2\"; file=\"VQClick.sf2\"; _program=0; \r\n"
               "name=\"Wood\"; kind=\"SF2\"; file=\"VQClick.sf2\"; _program=1; \r\n";
        std::ofstream(path + "/Out.vqINST") << "name=\"Out\"; kind=\"MIDI\"; \r\n";
        instruments = std::make_unique<InstrumentDB>(path.c_str());
        for (const auto& entry : std::filesystem::directory_iterator(path))
            ASSERT_EQ(instruments->LoadListFile(path.c_str(), entry.path().c_str(), 0), 0);
        MenuUsage::Process().Clear();
    }
    void TearDown() override
    {
        PreviewPageTest::TearDown();
        MenuUsage::Process().Clear();
        instruments.reset();
    }
    static UIMenuItem* GroupItem(UIPopUp* menu, const char* group)
    {
        for (UIMenuItem* item : menu->Items())
        {
            if (item->SubMenu() != nullptr)
                if (UIMenuItem* inner = GroupItem(item->SubMenu(), group)) return inner;
            const char* name = nullptr;
            if (item->Message() != nullptr && item->Message()->FindString("group", &name) == 0 &&
                std::string(name) == group)
                return item;
        }
        return nullptr;
    }

    ScratchFolder folder;
    std::unique_ptr<InstrumentDB> instruments;
};
} // namespace

// With the preview players made, each slot edits its player's preset: a choice is kept in the settings
// through the editor's window command, starts on the first channel, and a preset without a MIDI output hides
// the device and channel menus.
TEST_F(PreviewInstrumentsTest, ASlotsControllerChangesItsPlayer)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    editor->Options().previews[size_t(PreviewRole::Bass)].channel = 7;
    editor->InitPreviewInstruments(nullptr);
    auto* preview = GeneratePreviewSettingsPanel(*editor, SettingsDeliverable::Plugin);
    Place(preview, 1000, 900);
    Track* bass = editor->GetPreviewTrack(PreviewRole::Bass);
    UIInstrumentController* controller = preview->InstrumentController(PreviewRole::Bass);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->instrument, &bass->instrument);
    EXPECT_EQ(preview->InstrumentText(PreviewRole::Bass), nullptr);

    UIMenuItem* out = GroupItem(controller->instrumentMenu->GetPopUp(), "Out");
    ASSERT_NE(out, nullptr);
    controller->InstrumentChosen(out);
    EXPECT_TRUE(bass->instrument.name == "Out");
    Deliver(*editor);
    const PreviewInstrumentSetting& setting = editor->Options().previews[size_t(PreviewRole::Bass)];
    EXPECT_EQ(std::string(setting.group.View()), "Out");
    EXPECT_EQ(std::string(setting.instrument.View()), "Out");
    EXPECT_EQ(bass->GetChannel(), 0);
    EXPECT_EQ(Marked(preview->ChannelMenu(PreviewRole::Bass)), "1");
    EXPECT_FALSE(preview->DeviceMenu(PreviewRole::Bass)->IsHidden());
    EXPECT_FALSE(preview->ChannelMenu(PreviewRole::Bass)->IsHidden());

    UIMenuItem* click = GroupItem(controller->instrumentMenu->GetPopUp(), "VQClick.sf2");
    ASSERT_NE(click, nullptr);
    controller->InstrumentChosen(click);
    controller->PresetChosen(controller->presetMenu->GetPopUp()->ItemAt(1));
    Deliver(*editor);
    EXPECT_EQ(std::string(setting.group.View()), "VQClick.sf2");
    EXPECT_EQ(std::string(setting.instrument.View()), "Wood");
    EXPECT_TRUE(preview->DeviceMenu(PreviewRole::Bass)->IsHidden());
    EXPECT_TRUE(preview->ChannelMenu(PreviewRole::Bass)->IsHidden());
    // The other slots kept theirs.
    EXPECT_TRUE(editor->GetPreviewTrack(PreviewRole::Chord)->instrument.name != "Wood");
    {
        ThemeScope dark("Dark V5");
        EXPECT_TRUE(MatchesGolden(Draw(), "preview_page_instruments_dark_v5"));
    }
    {
        ThemeScope light("OS Y Light");
        EXPECT_TRUE(MatchesGolden(Draw(), "preview_page_instruments_os_y_light"));
    }
}
