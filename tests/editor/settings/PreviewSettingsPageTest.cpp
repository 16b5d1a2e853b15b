#include "editor/settings/PreviewSettingsPage.h"

#include "editor/MenuUsage.h"
#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/inspectors/UIInstrumentController.h"
#include "editor/settings/SettingsWindow.h"
#include "framework/Context.h"
#include "library/Database2.h"
#include "library/InstrumentDB.h"
#include "model/song/Track.h"
#include "platform/os/PlatformAlert.h"
#include "playback/RTMidiEventHandler.h"
#include "tests/editor/settings/SettingsPageFixture.h"
#include "tests/support/ScratchFolder.h"
#include "ui/controls/UISliderControl.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/toolkit/UIUniversalController.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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
    // The strum choice is the program's guitar preview descriptor, bound to its setting.
    auto* strum = dynamic_cast<UIUniversalControllerT<signed char>*>(preview->StrumChoice());
    ASSERT_NE(strum, nullptr);
    strum->SetValueFromUser(2);
    EXPECT_EQ(editor->Preferences().guitar_preview_phrase, 2) << "\"Slow+fast strum\"";
    strum->SetValueFromUser(0);
    EXPECT_EQ(editor->Preferences().guitar_preview_phrase, 0) << "\"Slow strum\"";

    // A channel choice reaches the slot through the editor's window commands.
    ASSERT_TRUE(Choose(preview->ChannelMenu(PreviewRole::Scale), "5"));
    Deliver(*editor);
    EXPECT_EQ(editor->Options().previews[size_t(PreviewRole::Scale)].channel, 4) << "counted from 0";
    // The slot that plays through the host shows its channel but no device.
    EXPECT_TRUE(preview->DeviceMenu(PreviewRole::Bass)->IsHidden());
    EXPECT_FALSE(preview->ChannelMenu(PreviewRole::Bass)->IsHidden());
    EXPECT_FALSE(preview->DeviceMenu(PreviewRole::Chord)->IsHidden());
}

// With the editor's Chord Selector made, the chord options the page writes are the editor's chord-button
// preview preference, which the settings store.
TEST_F(PreviewPageTest, TheChordOptionsAreTheChordButtonsPreviewPreference)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    Context root(nullptr, "previewpagepalette");
    auto palette = std::make_unique<ChordPaletteContext>(&root, editor.get());
    auto* preview = GeneratePreviewSettingsPanel(*editor, SettingsDeliverable::Standalone);
    Place(preview, 1000, 900);

    preview->InstrumentChoice()->ChooseValue(0);
    EXPECT_EQ(editor->Preferences().midi_chord_buttons_preview_option, 0x8) << "off, the chord and bass kept";
    preview->InstrumentChoice()->ChooseValue(2);
    preview->PhraseChoice()->ChooseValue(4);
    EXPECT_EQ(editor->Preferences().midi_chord_buttons_preview_option, 0x2 | 0x40);
    editor->StoreEditorPreferences();
    EXPECT_EQ(settings().GetInt32("midi_chord_buttons_preview_opti"), 0x2 | 0x40) << "the key as stored, cut";
    palette.reset();
    EXPECT_EQ(ChordPaletteSettings()->PreviewOptions(), 0x2 | 0x40) << "the values stay once the editor goes";
}

// The page is made when its tab is first selected; selecting the "Preview" tab again reads the chord options
// again, and other tabs leave the page alone.
TEST_F(PreviewPageTest, TheTabReadsTheChordOptionsWhenShown)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    UITabGroup* tabs = GenerateSettingsPanel(*editor, SettingsDeliverable::Plugin, nullptr);
    Place(tabs, 1000, 900);
    const int index = tabs->FindTab(kPreviewPageName);
    ASSERT_GE(index, 0);
    EXPECT_EQ(tabs->TabAt(index)->page, nullptr);
    tabs->SelectTab(index, true);
    auto* preview = dynamic_cast<PreviewSettingsPage*>(tabs->PageAt(index));
    ASSERT_NE(preview, nullptr);
    tabs->SelectTab(tabs->FindTab("Locations"), true);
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
    editor->Previews().InitPreviewInstruments(nullptr);
    auto* preview = GeneratePreviewSettingsPanel(*editor, SettingsDeliverable::Plugin);
    Place(preview, 1000, 900);
    Track* bass = editor->Previews().GetPreviewTrack(PreviewRole::Bass);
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
    EXPECT_EQ(preview->ChannelMenu(PreviewRole::Bass)->GetPopUp()->CountItems(), 256);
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
    EXPECT_EQ(preview->ChannelMenu(PreviewRole::Bass)->GetPopUp()->CountItems(), 56);
    // The other slots kept theirs.
    EXPECT_TRUE(editor->Previews().GetPreviewTrack(PreviewRole::Chord)->instrument.name != "Wood");
    {
        ThemeScope dark("Dark V5");
        EXPECT_TRUE(MatchesGolden(Draw(), "preview_page_instruments_dark_v5"));
    }
    {
        ThemeScope light("OS Y Light");
        EXPECT_TRUE(MatchesGolden(Draw(), "preview_page_instruments_os_y_light"));
    }
}

// The standalone's "Device:" menu lists the outputs the program knows, asked again at every opening, with
// the default output first; a choice opens that port for the slot, and the default gives the slot no port.
// The port a slot leaves, for another device or a preset that plays elsewhere, is released.
TEST_F(PreviewInstrumentsTest, TheStandalonesDeviceMenuListsTheProgramsOutputs)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    midi_output_choices choices{"Synth A", {{3, "Synth A"}, {5, "Synth B"}}};
    editor->Previews().SetMIDIOutputLister([&] { return choices; });
    std::vector<std::string> opened;
    editor->Previews().SetPreviewPortOpener(
        [&](const char* name) -> int32_t
        {
            opened.emplace_back(name);
            for (const auto& [id, output] : choices.outputs)
                if (output == name) return id;
            return -1;
        });
    std::vector<int32_t> closed;
    editor->Previews().SetPreviewPortCloser([&](int32_t port) { closed.push_back(port); });
    editor->Previews().InitPreviewInstruments(nullptr);
    auto* preview = GeneratePreviewSettingsPanel(*editor, SettingsDeliverable::Standalone);
    Place(preview, 1000, 900);
    UIInstrumentController* controller = preview->InstrumentController(PreviewRole::Bass);
    ASSERT_NE(controller, nullptr);
    UIMenuItem* out = GroupItem(controller->instrumentMenu->GetPopUp(), "Out");
    ASSERT_NE(out, nullptr);
    controller->InstrumentChosen(out);
    Deliver(*editor);
    const auto labels = [](UIMenuField* field)
    {
        std::vector<std::string> shown;
        for (UIMenuItem* item : field->GetPopUp()->Items())
            shown.emplace_back(item->Label().String());
        return shown;
    };
    UIMenuField* device = preview->DeviceMenu(PreviewRole::Bass);
    EXPECT_EQ(labels(device), (std::vector<std::string>{"Default (Synth A)", "Synth A", "Synth B"}));
    EXPECT_EQ(Marked(device), "Default (Synth A)");

    // A port plugged in after the page was made shows at the next opening.
    choices.outputs.emplace_back(9, "Synth C");
    ASSERT_TRUE(Choose(device, "Synth C"));
    Deliver(*editor);
    const PreviewInstrumentSetting& setting = editor->Options().previews[size_t(PreviewRole::Bass)];
    EXPECT_EQ(std::string(setting.port.View()), "Synth C");
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), "Synth C");
    EXPECT_EQ(editor->Previews().GetPreviewTrack(PreviewRole::Bass)->midiOutputDevice, 9);
    EXPECT_EQ(Marked(device), "Synth C");
    EXPECT_TRUE(closed.empty()) << "no port was open before";

    ASSERT_TRUE(Choose(device, "Synth B"));
    Deliver(*editor);
    EXPECT_EQ(editor->Previews().GetPreviewTrack(PreviewRole::Bass)->midiOutputDevice, 5);
    EXPECT_EQ(closed, std::vector<int32_t>{9});

    ASSERT_TRUE(Choose(device, "Default (Synth A)"));
    Deliver(*editor);
    EXPECT_TRUE(setting.port.IsEmpty());
    EXPECT_EQ(editor->Previews().GetPreviewTrack(PreviewRole::Bass)->midiOutputDevice, -1);
    EXPECT_EQ(closed, (std::vector<int32_t>{9, 5}));

    // Without any output the menu says so.
    choices.outputs.clear();
    EXPECT_FALSE(Choose(device, "Synth A"));
    EXPECT_EQ(labels(device), (std::vector<std::string>{"<none>"}));

    // A sound-font preset plays on no port: the one the slot had goes.
    choices.outputs.emplace_back(5, "Synth B");
    ASSERT_TRUE(Choose(device, "Synth B"));
    Deliver(*editor);
    UIMenuItem* click = GroupItem(controller->instrumentMenu->GetPopUp(), "VQClick.sf2");
    ASSERT_NE(click, nullptr);
    controller->InstrumentChosen(click);
    Deliver(*editor);
    EXPECT_EQ(closed, (std::vector<int32_t>{9, 5, 5}));
    EXPECT_EQ(editor->Previews().GetPreviewTrack(PreviewRole::Bass)->midiOutputDevice, -1);
}

namespace
{
// The instruments library with a plug-in preset as well, read as the program that hosts plug-ins reads it;
// the slots' plug-in instances come from a loader the test installs.
class PreviewPluginChoiceTest : public PreviewInstrumentsTest
{
protected:
    void SetUp() override
    {
        InstrumentDB::SetReadsHostedPresets(true);
        PreviewInstrumentsTest::SetUp();
        const std::string path = folder / "Instruments";
        const std::string plugins = path + "/Pads.vqINST";
        std::ofstream(plugins) << "name=\"Pad\"; kind=\"VST3\"; file=\"" << (folder / "Pads.vst3")
                               << "\"; \r\n";
        ASSERT_EQ(instruments->LoadListFile(path.c_str(), plugins.c_str(), 0), 0);
        ASSERT_NE(instruments->FindInstrument(nullptr, "Pad"), nullptr);
        vq::os::SetAlertHandler([this](vq::os::AlertKind, std::string_view caption, std::string_view text)
                                { alerts.push_back(std::string(caption) + ": " + std::string(text)); });
    }
    void TearDown() override
    {
        vq::os::SetAlertHandler(nullptr);
        PreviewInstrumentsTest::TearDown();
        InstrumentDB::SetReadsHostedPresets(false);
    }
    std::vector<std::string> alerts;
};
} // namespace

// A plug-in preset chosen on the page gets its slot's instance at once; one whose plug-in cannot be loaded is
// told, and the slot keeps its instrument, its channel and its settings.
TEST_F(PreviewPluginChoiceTest, APlugInChoiceIsLoadedOrTheSlotKeepsItsInstrument)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    bool loads = false;
    std::vector<int64_t> asked;
    editor->Previews().SetPreviewInstanceLoader(
        [&](const Instrument& preset, int64_t slot, const std::vector<uint8_t>& state, float) -> uint32_t
        {
            EXPECT_TRUE(state.empty()) << "a new choice starts from its preset's own state";
            EXPECT_TRUE(preset.name == "Pad");
            asked.push_back(slot);
            return loads ? 0x3100 : 0;
        });
    PreviewInstrumentSetting& setting = editor->Options().previews[size_t(PreviewRole::Chord)];
    setting.group = "VQClick.sf2";
    setting.instrument = "Wood";
    editor->Previews().InitPreviewInstruments(nullptr);
    setting.state = {1, 2, 3};
    auto* preview = GeneratePreviewSettingsPanel(*editor, SettingsDeliverable::Standalone);
    Place(preview, 1000, 900);
    Track* chord = editor->Previews().GetPreviewTrack(PreviewRole::Chord);
    const int32_t font = chord->instrument.fontId;
    ASSERT_GE(font, -1);
    UIInstrumentController* controller = preview->InstrumentController(PreviewRole::Chord);
    ASSERT_NE(controller, nullptr);

    controller->SelectInstrument(instruments->FindInstrument(nullptr, "Pad"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], -61439);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("Pads.vst3\" could not be loaded"), std::string::npos) << alerts[0];
    EXPECT_TRUE(chord->instrument.name == "Wood");
    EXPECT_EQ(chord->instrument.kind, InstrumentKind::kSoundFont);
    EXPECT_EQ(chord->instrument.fontId, font);
    EXPECT_EQ(chord->instrument.Channel(), chord->channel);
    EXPECT_EQ(std::string(controller->presetMenu->Label().String()), "Wood");
    Deliver(*editor);
    EXPECT_EQ(std::string(setting.instrument.View()), "Wood");
    EXPECT_EQ(setting.state, (std::vector<uint8_t>{1, 2, 3})) << "the slot's settings are unchanged";

    loads = true;
    controller->SelectInstrument(instruments->FindInstrument(nullptr, "Pad"));
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(chord->instrument.pluginInstance, 0x3100u);
    EXPECT_EQ(chord->instrument.kind, InstrumentKind::kVST3Instrument);
    Deliver(*editor);
    EXPECT_EQ(std::string(setting.instrument.View()), "Pad");
    EXPECT_TRUE(setting.hosted);
    EXPECT_TRUE(setting.state.empty());
}

// A sound font removed from the library leaves the page's choosers on their slots: they still show and
// change them.
TEST_F(PreviewInstrumentsTest, ChoosersFollowTheirSlotsAfterASoundFontIsRemoved)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    editor->Options().previews[size_t(PreviewRole::Scale)].group = "Out";
    editor->Options().previews[size_t(PreviewRole::Scale)].instrument = "Out";
    editor->Previews().InitPreviewInstruments(nullptr);
    auto* preview = GeneratePreviewSettingsPanel(*editor, SettingsDeliverable::Plugin);
    Place(preview, 1000, 900);
    Track* scale = editor->Previews().GetPreviewTrack(PreviewRole::Scale);
    UIInstrumentController* controller = preview->InstrumentController(PreviewRole::Scale);
    ASSERT_NE(controller, nullptr);

    const std::string font = instruments->FindInstrument("VQClick.sf2", "Click")->file.String();
    // As the sound fonts page removes one: its presets go, then every chooser hears of it.
    RemoveSoundFontInstruments(font.c_str());
    instruments->NotifyHandlers(database_change::kRemoved);
    ASSERT_EQ(instruments->FindInstrument("VQClick.sf2", nullptr), nullptr);
    EXPECT_EQ(controller->instrument, &scale->instrument);
    EXPECT_EQ(std::string(controller->instrumentMenu->Label().String()), "Out");

    // Still the slot's chooser: a choice reaches the slot and its settings.
    const std::string path = folder / "Instruments";
    instruments->LoadListFile(path.c_str(), (path + "/VQClick.sf2.vqINST").c_str(), 0);
    instruments->NotifyHandlers(database_change::kAdded);
    UIMenuItem* click = GroupItem(controller->instrumentMenu->GetPopUp(), "VQClick.sf2");
    ASSERT_NE(click, nullptr);
    controller->InstrumentChosen(click);
    EXPECT_TRUE(scale->instrument.name == "Click");
    Deliver(*editor);
    EXPECT_EQ(std::string(editor->Options().previews[size_t(PreviewRole::Scale)].instrument.View()), "Click");
}

// Opening the page makes the chord preview instrument the target of live MIDI input, on no track; the
// target is let go with the slots.
TEST_F(PreviewInstrumentsTest, OpeningThePageMakesTheChordSlotTheLiveTarget)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    editor->Previews().InitPreviewInstruments(nullptr);
    Track chosen(Track::kTypeMIDI, 3, instruments->FindInstrument("Out", "Out"), nullptr, false);
    editor->InputHub().SetLiveTarget(&chosen, nullptr);
    auto* preview = GeneratePreviewSettingsPanel(*editor, SettingsDeliverable::Plugin);
    Place(preview, 1000, 900);
    uint8_t channel = 9;
    EXPECT_EQ(editor->InputHub().GetLiveTarget(&channel),
              &editor->Previews().GetPreviewTrack(PreviewRole::Chord)->instrument);
    EXPECT_EQ(channel, 0) << "no track is the target";

    Place(new UIElement(VERTICAL, "empty", 0, 0), 100, 100);
    RTMidiEventHandler& hub = editor->InputHub();
    editor.reset();
    EXPECT_EQ(hub.GetLiveTarget(nullptr), nullptr);
}
