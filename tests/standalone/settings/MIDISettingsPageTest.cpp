// The "MIDI" settings page over the in-memory MIDI system: the device menus, the switches that depend on
// devices, what the controls post, the Mackie Control switches and rescanning.
#include "SettingsPageWindow.h"
#include "tests/standalone/midi/MIDIDeviceRig.h"

#include "editor/EditorOptionValues.h"
#include "editor/EditorPreferences.h"
#include "editor/EditorTransport.h"
#include "editor/EditorVariableRegistry.h"
#include "standalone/MIDIDeviceChoices.h"
#include "standalone/settings/MIDISettingsPage.h"
#include "ui/toolkit/UICheckBox.h"

#include <memory>

namespace
{

// The rig exists only after Open, so stored devices and switches are set in the options and
// preferences first, and the fake system is scripted afterwards.
class MIDISettingsPageTest : public SettingsPageWindow
{
protected:
    MIDISettingsPage* Open(std::vector<std::string> outputs = {"Synth A", "Synth B"},
                           std::vector<std::string> inputs = {"Keys", "Control Surface"})
    {
        // Assigning a new rig destroys the previous one together with the manager that an earlier
        // page was given. A test that calls Open twice therefore deletes its page first.
        rig = std::make_unique<midi_rig::MIDIDeviceRig>(std::move(outputs), std::move(inputs));
        auto* midi = new MIDISettingsPage(*rig->manager, options, preferences, variables);
        Place(midi);
        return midi;
    }
    // Finds a switch by its exact label anywhere in the page. The callers use the result
    // unchecked, so a label has to match the page's text to the letter.
    UICheckBox* Box(const char* label)
    {
        // The static cast holds because the predicate accepts an element only after its dynamic
        // cast to UICheckBox has succeeded.
        return static_cast<UICheckBox*>(page->FindIf(
            [label](UIElement* element)
            {
                auto* box = dynamic_cast<UICheckBox*>(element);
                return box != nullptr && std::string(box->Label().String()) == label;
            }));
    }
    // Works like Box, but for push buttons; a check box with the same label is passed over unless
    // it is a UIButton too.
    UIButton* ButtonNamed(const char* label)
    {
        return static_cast<UIButton*>(page->FindIf(
            [label](UIElement* element)
            {
                auto* button = dynamic_cast<UIButton*>(element);
                return button != nullptr && std::string(button->Label().String()) == label;
            }));
    }

    EditorOptionValues options;
    EditorPreferences preferences;
    // Built from the two members above, so it must stay declared after them: members are
    // initialised in the order of their declaration.
    EditorVariableRegistry variables = MakePreferenceVariables(preferences, options);
    std::unique_ptr<midi_rig::MIDIDeviceRig> rig;
};

// The switches that need an input device. Reception of Machine Control is left out on purpose, as
// it stays enabled without one.
const char* const kInputSwitches[] = {"Receive MIDI Start/Stop/Continue",
                                      "Receive MIDI Song Position Pointer"};
// The switches that need an output device; the table test expects all of them to go on and off
// together.
const char* const kOutputSwitches[] = {"Send MIDI Machine Control (MMC)", "Send MIDI Start/Stop/Continue",
                                       "Send MIDI Song Position Pointer", "Send MIDI Clock",
                                       "Send MIDI Reset All Controllers", "Send MIDI Reset Pan",
                                       "Send MIDI Reset Volume"};

TEST_F(MIDISettingsPageTest, LooksAsStored)
{
    // Devices are stored by name, not by number, so the page has to find each name in the list
    // that the system reports.
    options.midiIn.SetTo("Control Surface");
    options.midiOut.SetTo("Synth B");
    options.receiveMMC = 1;
    MIDISettingsPage* midi = Open();
    EXPECT_EQ(Labels(midi->InputMenu()), (std::vector<std::string>{"None", "Keys", "Control Surface"}));
    EXPECT_EQ(Marked(midi->InputMenu()), "Control Surface");
    EXPECT_EQ(Marked(midi->OutputMenu()), "Synth B");
    // The Mackie Control ports wait for their switches.
    EXPECT_FALSE(midi->MCUInputMenu()->IsEnabled());
    EXPECT_FALSE(midi->MCUOutputMenu()->IsEnabled());
    EXPECT_EQ(Box("Receive MIDI Machine Control (MMC)")->GetState(), 1);
    // Resets are on by default.
    EXPECT_EQ(Box("Send MIDI Reset Pan")->GetState(), 1);
    EXPECT_EQ(Box("Send MIDI Clock")->GetState(), 0);
    EXPECT_TRUE(MatchesGolden(Draw(), "midi_settings_page"));

    // The same page made in the light theme.
    delete page;
    page = nullptr;
    // Set up before Open so that the new page is made under it. The options are kept from above,
    // so both pictures show the same stored values.
    ThemeScope light("OS Y Light");
    Open();
    EXPECT_TRUE(MatchesGolden(Draw(), "midi_settings_page_os_y_light"));
}

// Which rows a missing device of each direction turns off.
TEST_F(MIDISettingsPageTest, MissingDevicesDisableTheirMenusAndSwitches)
{
    struct Case
    {
        std::vector<std::string> outputs, inputs;
    };
    // The four rows are all the combinations of having and lacking each direction, so a switch
    // tied to the wrong direction fails in one of the first two.
    const Case cases[] = {{{"Synth A"}, {}}, {{}, {"Keys"}}, {{}, {}}, {{"Synth A"}, {"Keys"}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.outputs.size() << " outputs, " << c.inputs.size() << " inputs");
        delete page;
        page = nullptr;
        // The name stays stored even in the rows without inputs. There the menu has to mark "None"
        // and not a device that is missing.
        options.midiIn.SetTo("Keys");
        MIDISettingsPage* midi = Open(c.outputs, c.inputs);
        const bool inputs = !c.inputs.empty();
        const bool outputs = !c.outputs.empty();
        EXPECT_EQ(midi->InputMenu()->IsEnabled(), inputs);
        EXPECT_EQ(midi->OutputMenu()->IsEnabled(), outputs);
        if (!inputs)
        {
            EXPECT_EQ(Labels(midi->InputMenu()), std::vector<std::string>{"None"});
            EXPECT_EQ(Marked(midi->InputMenu()), "None");
        }
        for (const char* label : kInputSwitches)
            EXPECT_EQ(Box(label)->IsEnabled(), inputs) << label;
        for (const char* label : kOutputSwitches)
            EXPECT_EQ(Box(label)->IsEnabled(), outputs) << label;
        // Machine Control reception does not need an input to be chosen.
        EXPECT_TRUE(Box("Receive MIDI Machine Control (MMC)")->IsEnabled());
    }
}

TEST_F(MIDISettingsPageTest, DeviceMenusPostTheChoiceAndOpenNothing)
{
    MIDISettingsPage* midi = Open();
    struct Case
    {
        UIMenuField* field;
        const char* label;
        uint32_t what;
        int32_t id;
    };
    rig->fake->ClearSent();
    // The IDs count devices from 0 and leave out the "None" entry, which has -1. "Control Surface"
    // is the third line of its menu but has ID 1. The table holds the menu pointers, so it can
    // only be made once the page is open.
    const Case cases[] = {{midi->InputMenu(), "Control Surface", midi_command::kInput, 1},
                          {midi->InputMenu(), "None", midi_command::kInput, -1},
                          {midi->OutputMenu(), "Synth B", midi_command::kOutput, 1}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(Choose(c.field, c.label)) << c.label;
        std::vector<PMessage> posted = TakePosted();
        ASSERT_EQ(posted.size(), 1u) << c.label;
        EXPECT_EQ(posted[0].what, c.what) << c.label;
        // The fallback -9 differs from every expected ID, -1 included, so a message without the
        // field fails.
        EXPECT_EQ(posted[0].GetInt32("ID", -9), c.id) << c.label;
        EXPECT_STREQ(posted[0].GetString("Name"), c.label);
        // The menu marks the choice by itself; nobody has handled the message at this point.
        EXPECT_EQ(Marked(c.field), c.label);
    }
    // The counts of both devices in each direction stay at 0: choosing only posts, and opening is
    // left to the handler of the message.
    EXPECT_EQ(rig->fake->InputOpens(0) + rig->fake->InputOpens(1), 0);
    EXPECT_EQ(rig->fake->OutputOpens(0) + rig->fake->OutputOpens(1), 0);
}

// Each switch posts the command that stores it, naming the variable of its preference.
TEST_F(MIDISettingsPageTest, SwitchesPostTheirVariables)
{
    Open();
    // A click turns a switch over, so the posted state is the opposite of the default: 1 for those
    // that start off and 0 for the volume reset, which starts on. The clock has a command of its
    // own, while the others share one.
    const struct
    {
        const char* label;
        const char* key;
        uint32_t what;
        int32_t state;
    } rows[] = {
        {"Receive MIDI Machine Control (MMC)", "recv_mmc", FourCC("!i32"), 1},
        {"Receive MIDI Start/Stop/Continue", "rec_midistart", FourCC("!i32"), 1},
        {"Send MIDI Clock", "send_midiclk", FourCC("MClk"), 1},
        {"Send MIDI Reset Volume", "send_midi_reset_volume", FourCC("!i32"), 0},
    };
    for (const auto& r : rows)
    {
        Click(Box(r.label));
        std::vector<PMessage> posted = TakePosted();
        ASSERT_EQ(posted.size(), 1u) << r.label;
        EXPECT_EQ(posted[0].what, r.what) << r.label;
        EXPECT_EQ(posted[0].GetInt32("variable", 0), variables.Find(r.key)) << r.label;
        // The key has to be registered, or the comparison above would say nothing about the
        // preference.
        EXPECT_NE(variables.Find(r.key), EditorVariableRegistry::kNoVariable) << r.key;
        EXPECT_EQ(posted[0].GetInt32("state", -1), r.state) << r.label;
    }

    // The song start pop-up stores its value through the same command.
    auto* start = static_cast<UIMenuField*>(page->FindChild("SongStart"));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(Marked(start), "00:00:00:00");
    ASSERT_TRUE(Choose(start, "01:00:00:00"));
    std::vector<PMessage> posted = TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].GetInt32("variable", 0), variables.Find("song_start_timecode"));
    // The hour sits in the top byte of the packed time: 1 << 24 = 0x1000000.
    EXPECT_EQ(posted[0].GetInt32("value", 0), 0x1000000);

    // So does the frame rate: the editor hands it on to the sequencer's thread as it stores it.
    UIElement* rate = page->FindChild("FrameRate");
    ASSERT_NE(rate, nullptr);
    // The named element may be the menu itself or a container around it, so the cast is tried
    // first and the elements below are searched after that.
    auto* rateMenu = dynamic_cast<UIMenuField*>(rate);
    if (rateMenu == nullptr)
        rateMenu = static_cast<UIMenuField*>(
            rate->FindIf([](UIElement* element) { return dynamic_cast<UIMenuField*>(element) != nullptr; }));
    ASSERT_NE(rateMenu, nullptr);
    ASSERT_TRUE(Choose(rateMenu, "25 fps"));
    posted = TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].what, FourCC("!i32"));
    EXPECT_EQ(posted[0].GetInt32("variable", 0), variables.Find("midi_smpte_format"));
    EXPECT_EQ(posted[0].GetInt32("value", 0), 25);
    EXPECT_EQ(preferences.midi_smpte_format, 24) << "only the editor's command stores it";
}

TEST_F(MIDISettingsPageTest, MackieControlSwitchesStoreAndEnableTheirPorts)
{
    preferences.mcu_input_midi_port.SetTo("Control Surface");
    MIDISettingsPage* midi = Open();
    // Unlike the switches above, this one writes its preference itself: the value is checked
    // before any posted message has been taken or handled.
    Click(Box("Receive Mackie Control Universal (MCU)"));
    EXPECT_EQ(preferences.receive_midi_mcu, 1);
    EXPECT_TRUE(midi->MCUInputMenu()->IsEnabled());
    EXPECT_EQ(Marked(midi->MCUInputMenu()), "Control Surface");
    // Taking the messages here also empties the queue, so the next count covers only the choice of
    // "Keys".
    std::vector<PMessage> posted = TakePosted();
    ASSERT_EQ(posted.size(), 1u) << "the switch posts its stored port for the window to open";
    EXPECT_EQ(posted[0].what, midi_command::kMCUInput);
    EXPECT_STREQ(posted[0].GetString("Name"), "Control Surface");
    ASSERT_TRUE(Choose(midi->MCUInputMenu(), "Keys"));
    posted = TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].what, midi_command::kMCUInput);
    // The second click turns the switch off again; the port menu has to go grey with it.
    Click(Box("Receive Mackie Control Universal (MCU)"));
    EXPECT_EQ(preferences.receive_midi_mcu, 0);
    EXPECT_FALSE(midi->MCUInputMenu()->IsEnabled());

    Click(Box("Send Mackie Control Universal (MCU)"));
    EXPECT_EQ(preferences.send_midi_mcu, 1);
    EXPECT_TRUE(midi->MCUOutputMenu()->IsEnabled());
    // No output port was stored, so the menu is enabled but marks "None".
    EXPECT_EQ(Marked(midi->MCUOutputMenu()), "None");
}

TEST_F(MIDISettingsPageTest, RescanFindsNewDevicesAndKeepsTheStoredChoice)
{
    // Names a device that is not there yet. The page must keep the name while its menu is off, or
    // the rescan could not mark it again.
    options.midiIn.SetTo("Keys");
    MIDISettingsPage* midi = Open({"Synth A"}, {});
    EXPECT_FALSE(midi->InputMenu()->IsEnabled());
    // Changes only what the fake system would report. "Keys" now comes second, so marking it shows
    // that the search goes by name and not by position.
    rig->fake->SetInputs({"Pads", "Keys"});
    Click(ButtonNamed("Rescan MIDI devices"));
    EXPECT_EQ(Labels(midi->InputMenu()), (std::vector<std::string>{"None", "Pads", "Keys"}));
    EXPECT_EQ(Marked(midi->InputMenu()), "Keys");
    EXPECT_TRUE(midi->InputMenu()->IsEnabled());
    for (const char* label : kInputSwitches)
        EXPECT_TRUE(Box(label)->IsEnabled()) << label;
    // Finding the stored device again does not open it; the rescan only refreshes the menus and
    // switches.
    EXPECT_EQ(rig->fake->InputOpens(0) + rig->fake->InputOpens(1), 0);

    Click(ButtonNamed("Hints..."));
    std::vector<PMessage> posted = TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].what, FourCC("morH"));
    // The message carries a pointer to a button along with its code, so whoever handles it has to
    // do so while the page is alive.
    EXPECT_NE(posted[0].GetPointer("button"), nullptr);
}

} // namespace

namespace
{

// A choice posted by the page, handled as the main window handles it: the device opens, the name is kept,
// and a device that does not open is reported with its name and still kept.
TEST_F(MIDISettingsPageTest, ChoicesOpenTheirDevicesAndReportFailures)
{
    MIDISettingsPage* midi = Open();
    // Output 1 is "Synth B", so the first choice of an output succeeds and the second one fails to
    // open.
    rig->fake->SetRefusedOutput(1);
    std::vector<std::string> errors;
    // Makes a choice and then handles everything in the queue, including what an earlier click has
    // posted. Failures are collected in errors and do not stop the test, as a refused device still
    // counts as a handled message.
    auto choose = [&](UIMenuField* field, const char* label)
    {
        ASSERT_TRUE(Choose(field, label)) << label;
        for (const PMessage& message : TakePosted())
            EXPECT_TRUE(HandleMIDIDeviceChoice(message, *rig->manager, options, preferences,
                                               [&](const PString& text)
                                               { errors.emplace_back(text.String()); }));
    };

    choose(midi->InputMenu(), "Control Surface");
    EXPECT_EQ(rig->fake->InputOpens(1), 1);
    EXPECT_STREQ(options.midiIn.String(), "Control Surface");
    // Opening alone is not enough: the input also has to be started before it delivers anything.
    EXPECT_TRUE(rig->fake->InputRunning(1));

    choose(midi->OutputMenu(), "Synth A");
    EXPECT_EQ(rig->fake->OutputOpens(0), 1);
    EXPECT_STREQ(options.midiOut.String(), "Synth A");

    choose(midi->OutputMenu(), "Synth B");
    // The name is stored although the device refused to open, so the choice is not lost when the
    // device is only busy or unplugged.
    EXPECT_STREQ(options.midiOut.String(), "Synth B");
    EXPECT_EQ(errors, std::vector<std::string>{"Could not set MIDI Output Device:\nSynth B"});
    EXPECT_EQ(Marked(midi->OutputMenu()), "Synth B") << "the page keeps showing the chosen name";

    // The switch has to be on before the choice, since a port chosen while it is off is only
    // stored. What the click posted is still queued and is handled by the next call of choose.
    Click(Box("Receive Mackie Control Universal (MCU)"));
    choose(midi->MCUInputMenu(), "Keys");
    EXPECT_STREQ(preferences.mcu_input_midi_port.String(), "Keys");
    EXPECT_EQ(rig->fake->InputOpens(0), 1);

    // Drops the report about "Synth B", so that the check below covers only the closing of the
    // input.
    errors.clear();
    // "None" closes the running input, and having nothing to open is not reported as a failure.
    choose(midi->InputMenu(), "None");
    EXPECT_FALSE(rig->fake->InputRunning(1));
    EXPECT_TRUE(errors.empty());

    PMessage other(FourCC("HAPI"));
    // A message that is no MIDI choice is turned down with false. The error callback may be null
    // here because nothing is opened that could fail.
    EXPECT_FALSE(HandleMIDIDeviceChoice(other, *rig->manager, options, preferences, nullptr));
}

} // namespace

namespace
{

// The Mackie Control switches handled as the main window handles them: a port is open only while its switch
// is on, a choice made while the switch is off is kept for later, and input on a closed port reaches nothing.
TEST_F(MIDISettingsPageTest, MackieControlPortsAreOpenOnlyWhileTheirSwitchIsOn)
{
    // The reception flags belong to the whole program, so they are saved here and put back in the
    // last line. The body uses only EXPECT checks for this reason: an ASSERT would return before
    // the flags are restored.
    const uint32_t reception = transport_reception::Get();
    transport_reception::Set(0);
    preferences.mcu_output_midi_port.SetTo("Synth B");
    Open();
    std::vector<std::string> errors;
    // Every message passed in has to be recognised as a MIDI choice; reports of failures gather in
    // errors, which must still be empty at the end.
    auto handle = [&](const std::vector<PMessage>& messages)
    {
        for (const PMessage& message : messages)
            EXPECT_TRUE(HandleMIDIDeviceChoice(message, *rig->manager, options, preferences,
                                               [&](const PString& text)
                                               { errors.emplace_back(text.String()); }));
    };
    // Sends one short message into input 1, "Control Surface", and returns whether an open port
    // took it.
    const auto surfaceReceives = [this] { return rig->fake->InjectShort(1, 0x7F5E90); };

    // Built by hand with the fields that the page posts, because the port menu is disabled while
    // its switch is off and could not be used for the choice.
    PMessage chosen(midi_command::kMCUInput);
    chosen.AddInt32("ID", 1);
    chosen.AddString("Name", "Control Surface");
    handle({chosen});
    EXPECT_STREQ(preferences.mcu_input_midi_port.String(), "Control Surface");
    EXPECT_EQ(rig->fake->InputOpens(1), 0) << "chosen while the switch is off";
    EXPECT_FALSE(surfaceReceives());

    Click(Box("Receive Mackie Control Universal (MCU)"));
    // The click posts the stored port, and handling that message opens it. Without this step the
    // preference would be on but the port still closed.
    handle(TakePosted());
    EXPECT_TRUE(rig->manager->IsMCUInputOpen());
    EXPECT_EQ(rig->manager->MCUInputId(), 1);
    EXPECT_TRUE(surfaceReceives());
    // Only the bit for Mackie Control is looked at. It was cleared at the start of the test, so it
    // must have been set by opening the port.
    EXPECT_NE(transport_reception::Get() & transport_reception::kMackieControl, 0u);

    Click(Box("Receive Mackie Control Universal (MCU)"));
    handle(TakePosted());
    EXPECT_FALSE(rig->manager->IsMCUInputOpen());
    // The same message that got through before the second click now reaches nothing, and the
    // reception bit is cleared together with the port.
    EXPECT_FALSE(surfaceReceives());
    EXPECT_EQ(transport_reception::Get() & transport_reception::kMackieControl, 0u);
    EXPECT_STREQ(preferences.mcu_input_midi_port.String(), "Control Surface") << "the port is remembered";

    Click(Box("Send Mackie Control Universal (MCU)"));
    handle(TakePosted());
    EXPECT_TRUE(rig->manager->IsMCUOutputOpen());
    // This count is of the outputs open at the moment and falls back to 0 after the switch goes
    // off, whereas InputOpens adds up the openings.
    EXPECT_EQ(rig->fake->OpenOutputCount(1), 1);
    Click(Box("Send Mackie Control Universal (MCU)"));
    handle(TakePosted());
    EXPECT_FALSE(rig->manager->IsMCUOutputOpen());
    EXPECT_EQ(rig->fake->OpenOutputCount(1), 0);

    // Switched on before any port was chosen: nothing to open, nothing to report.
    preferences.mcu_output_midi_port.SetTo("");
    // This click turns the output switch on for the second time, now with an empty port name.
    Click(Box("Send Mackie Control Universal (MCU)"));
    handle(TakePosted());
    EXPECT_FALSE(rig->manager->IsMCUOutputOpen());
    // Covers the whole test: neither the late choice, nor the closing, nor the empty name may be
    // reported as a failure.
    EXPECT_TRUE(errors.empty());
    transport_reception::Set(reception);
}

} // namespace
