/*
 * Builds a settings page of device menus and check boxes and keeps the menus in step with the MIDI
 * devices present. The constructor lays out the rows from top to bottom, collects the elements
 * that depend on an input or an output device in two lists, and then calls RescanDevices, which
 * fills the four menus and enables or disables those lists. Menu choices and the switches made by
 * AddSwitch leave as messages, while the two MCU switches run on the page: they write the
 * preference, refresh their port menu and post the stored port. Stored device names are only read
 * here.
 */
#include "standalone/settings/MIDISettingsPage.h"

#include "editor/EditorOptionValues.h"
#include "editor/EditorPreferences.h"
#include "editor/EditorVariableRegistry.h"
#include "framework/PDrawSurface.h"
#include "framework/PMessage.h"
#include "standalone/midi/MIDIDevice.h"
#include "standalone/midi/MIDIDeviceManager.h"
#include "standalone/settings/SettingsPageRows.h"
#include "ui/controls/DescriptorEntryPoints.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"

#include <atomic>
#include <cstring>

namespace
{
// Set at the end of the constructor and cleared by the destructor. The release store pairs with
// the acquire load in Current, so a thread that sees the pointer also sees the finished page. The
// pointer does not keep the page alive.
std::atomic<MIDISettingsPage*> gCurrentMIDIPage{nullptr};

constexpr uint32_t kSetInt32 = FourCC("!i32");
constexpr uint32_t kSetMIDIClock = FourCC("MClk");
// A 1 in the highest of four bytes, 0x01 00 00 00, which the song start menu offers as
// 01:00:00:00.
constexpr int32_t kHourTimecode = 0x1000000;
constexpr float kTextGap = 20;

const char* const kHints =
    "A separate MIDI device can be used for each track.\nA newly created track will use the 'Default MIDI "
    "Output' device.\n\nUsage of a software synthesizer port (FLUID Synth,\nTiMidity) is not recommended "
    "with "
    "audio/VSTi/SF2\ntracks as it has a significant delay that cannot be\ncontrolled by Velquor.\n";

// Gives the whole list one state, so it suits only elements with no other condition. The MCU port
// menus also depend on their switch and are therefore in neither list.
void SetMIDIRowsEnabled(const TList<UIElement*>& elements, bool enabled)
{
    for (int i = 0; i < elements.CountItems(); ++i)
        elements.ItemAt(i)->SetEnabled(enabled);
}

int32_t EnumerateMIDIPageInputs(MIDIDeviceManager& devices, TObjectList<MIDIDevice*>& list)
{
    return devices.EnumerateMIDIInputs(list);
}

int32_t EnumerateMIDIPageOutputs(MIDIDeviceManager& devices, TObjectList<MIDIDevice*>& list)
{
    return devices.EnumerateMIDIOutputs(list);
}
} // namespace

MIDISettingsPage* MIDISettingsPage::Current()
{
    return gCurrentMIDIPage.load(std::memory_order_acquire);
}

// Nothing is written back to the stored setting. If the stored device is unplugged, "None" is
// marked but the name stays stored, so a later scan that finds the device marks it again.
int32_t MIDISettingsPage::FillDeviceMenu(UIMenuField* field, const TObjectList<MIDIDevice*>& devices,
                                         const char* stored, uint32_t what)
{
    UIPopUp* popUp = field->GetPopUp();
    popUp->RemoveAllItems();
    // Every item carries the caller's command with an "ID" and a "Name". Choosing "None" thus
    // posts ID -1 and the name "None", not an empty name.
    auto add = [&](int32_t id, const char* name)
    {
        PMessage message(what);
        message.AddInt32("ID", id);
        message.AddString("Name", name);
        return popUp->AddItem(new UIMenuItem(name, &message, 0, 0));
    };
    UIMenuItem* none = add(-1, kNone);
    UIMenuItem* marked = nullptr;
    // strcmp must not be given a null pointer, so a missing name is compared as an empty one.
    const char* wanted = stored != nullptr ? stored : "";
    for (int i = 0; i < devices.CountItems(); ++i)
    {
        const MIDIDevice* device = devices.ItemAt(i);
        UIMenuItem* item = add(device->id, device->name.String());
        // The match is exact, case included, and the first one wins: with devices "Port A", "Port
        // B", "Port B" and "Port B" stored, the third item of the menu is marked, counting "None"
        // as the first.
        if (marked == nullptr && std::strcmp(device->name.String(), wanted) == 0) marked = item;
    }
    (marked != nullptr ? marked : none)->SetMarked(true);
    // Comes after the marking, because the label is to show the marked item.
    field->UpdateLabel();
    const auto count = static_cast<int32_t>(devices.CountItems());
    // This overrides any earlier state of the field, so a caller with a further condition has to
    // apply it after the call, as FillMCUInput and FillMCUOutput do.
    field->SetEnabled(count > 0);
    return count;
}

MIDISettingsPage::MIDISettingsPage(MIDIDeviceManager& devices, EditorOptionValues& options,
                                   EditorPreferences& preferences, EditorVariableRegistry& variables)
    : UIBackground(settings_rows::kPageGround, pixel_mode::Copy), fDevices(devices), fOptions(options),
      fPreferences(preferences), fVariables(variables)
{
    using namespace settings_rows;
    SetName(kName);
    SetGroupKind(VERTICAL);
    SetMargins(kPageInset, kPageInset, kPageInset, kPageInset);
    SetSpacing(kPageInset);

    // 1-5: the input and what it receives.
    fInput = NewMenuField("MIDI In:", kMIDILabelColumn, "Select a MIDI input device.");
    fInput->SetName("MIDIIn");
    AddChild(fInput);
    // The returned box is not put in fNeedInput, so this switch stays usable without an input
    // device, unlike the two further down.
    AddSwitch(
        NewIndentedRow(kMIDILabelColumn), "Receive MIDI Machine Control (MMC)",
        "The application receives MIDI Machine Control (MMC)\nPlay/Stop/Pause/Forward/Rewind/Locate\nfrom "
        "external MIDI devices.",
        "recv_mmc", kSetInt32);
    {
        UIElement* row = NewIndentedRow(kMIDILabelColumn);
        fReceiveMCU = new UICheckBox("Receive Mackie Control Universal (MCU)",
                                     static_cast<const PMessage*>(nullptr), nullptr, false);
        fReceiveMCU->SetHelpText(
            "The application receives Mackie Control Universal (MCU)\nPlay/Stop/Forward/"
            "Rewind/Loop/Record\nfrom external MCU MIDI devices on the specified MIDI port.");
        fReceiveMCU->SetState(preferences.receive_midi_mcu != 0 ? 1 : 0);
        // Attached after the state is set, so setting the initial state cannot run SetMCUReception
        // while fMCUInput is still null.
        fReceiveMCU->SetClickHandler([this](UIButton* box) { SetMCUReception(box->GetState() != 0); });
        row->AddChild(fReceiveMCU);
        fMCUInput = NewMenuField("on MIDI port:", 0, "Select a MIDI input device to receive MCU events.");
        fMCUInput->SetName("MCUIn");
        row->AddChild(fMCUInput);
        AddChild(row);
    }
    fNeedInput.AddItem(
        AddSwitch(NewIndentedRow(kMIDILabelColumn), "Receive MIDI Start/Stop/Continue",
                  "If a MIDI Start/Stop/Continue message arrives from the MIDI In,\nit will start "
                  "or stop playback.",
                  "rec_midistart", kSetInt32));
    fNeedInput.AddItem(
        AddSwitch(NewIndentedRow(kMIDILabelColumn), "Receive MIDI Song Position Pointer",
                  "If a MIDI Song Position Pointer message arrives with MIDI Start,\nit will start "
                  "playback from the song position in the message.",
                  "rec_midispp", kSetInt32));

    // 6-14: the default output and what it sends.
    fOutput =
        NewMenuField("Default MIDI Out:", kMIDILabelColumn,
                     "Select a default MIDI output device.\nA separate MIDI device can be chosen for each "
                     "track.\nA newly created track will use this 'Default MIDI Output'.");
    fOutput->SetName("MIDIOut");
    AddChild(fOutput);
    {
        UIElement* row = NewIndentedRow(kMIDILabelColumn);
        // AddSwitch puts this row on the page at once, because it has no parent yet. The elements
        // below join a row that is already placed, which is why the block does not end with
        // AddChild(row) as the MCU rows do.
        fNeedOutput.AddItem(AddSwitch(row, "Send MIDI Machine Control (MMC)",
                                      "The application sends MIDI Machine Control (MMC) Start/Stop/Continue\n"
                                      "messages when the transport state changes.",
                                      "send_mmc", kSetInt32));
        // The menu shows the page's copy; the editor stores the choice through the bound-variable command and
        // hands it to the sequencer's thread, which reads it as it sends the timecode.
        fFrameRate = preferences.midi_smpte_format;
        // Each pair in the descriptor is a label and the integer it stands for. 29.97 fps is held
        // as 29, so choosing it leaves 29 in fFrameRate, and that is the value posted.
        UIElement* rate = CreateUIElementFor(
            fFrameRate, "Use: [{24 fps=24}{25 fps=25}{29.97 fps=29}{30 fps=30}](*,*,*,*,-2,0)",
            [this](UIElement*)
            {
                // Without a window there is nowhere to post; the choice then stays in the page's
                // copy and does not reach the preference from here.
                if (Window() == nullptr) return;
                PMessage message(kSetInt32);
                message.AddInt32("variable", fVariables.Find("midi_smpte_format"));
                message.AddInt32("value", fFrameRate);
                Window()->PostToLooper(message);
            });
        // The page does without the frame rate menu if none could be made; a null entry in
        // fNeedOutput would be dereferenced by SetMIDIRowsEnabled.
        if (rate != nullptr)
        {
            rate->SetName("FrameRate");
            row->AddChild(rate);
            fNeedOutput.AddItem(rate);
        }
        auto* start = new UIString("   Song Start:", false);
        row->AddChild(start);
        auto* startMenu = new UIMenuField(new UIPopUp(), UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED);
        startMenu->SetName("SongStart");
        startMenu->SetHelpText("Set timecode at the beginning of the song.\nSome DAWs (e.g. Logic Pro X) use "
                               "01:00:00:00 as the song start.");
        const EditorVariableRegistry::Id id = variables.Find("song_start_timecode");
        // One item for each of the two start times, each carrying its own value. The mark needs an
        // exact match, so a stored timecode other than 0 or 0x1000000 leaves both unmarked,
        // whereas a device menu falls back to its first item.
        for (const int32_t value : {0, kHourTimecode})
        {
            PMessage message(kSetInt32);
            message.AddInt32("variable", id);
            message.AddInt32("value", value);
            startMenu->GetPopUp()
                ->AddItem(new UIMenuItem(value == 0 ? "00:00:00:00" : "01:00:00:00", &message, 0, 0))
                ->SetMarked(preferences.song_start_timecode == value);
        }
        startMenu->UpdateLabel();
        row->AddChild(startMenu);
        fNeedOutput.AddItem(startMenu);
    }
    {
        UIElement* row = NewIndentedRow(kMIDILabelColumn);
        fSendMCU = new UICheckBox("Send Mackie Control Universal (MCU)",
                                  static_cast<const PMessage*>(nullptr), nullptr, false);
        fSendMCU->SetHelpText(
            "The application communicates with Mackie Control Universal (MCU) controllers on "
            "the specified MIDI port.");
        fSendMCU->SetState(preferences.send_midi_mcu != 0 ? 1 : 0);
        fSendMCU->SetClickHandler([this](UIButton* box) { SetMCUSending(box->GetState() != 0); });
        row->AddChild(fSendMCU);
        fMCUOutput = NewMenuField("on MIDI port:", 0, "Select a MIDI output device to send MCU events.");
        fMCUOutput->SetName("MCUOut");
        row->AddChild(fMCUOutput);
        AddChild(row);
    }
    struct output_switch
    {
        const char* label;
        const char* help;
        const char* key;
        uint32_t what;
    };
    // The order here is the order of the rows. MIDI Clock has a command of its own, while the
    // others share the general one for setting an integer variable.
    const output_switch switches[] = {
        {"Send MIDI Start/Stop/Continue",
         "The application sends MIDI Start/Stop/Continue\nmessage when the transport state changes.",
         "send_midistart", kSetInt32},
        {"Send MIDI Song Position Pointer",
         "The application sends MIDI Song Position Pointer\nmessage when the transport state changes.",
         "send_midi_spp", kSetInt32},
        {"Send MIDI Clock", "The application sends MIDI Clock messages during playback.", "send_midiclk",
         kSetMIDIClock},
        {"Send MIDI Reset All Controllers",
         "The application sends MIDI Reset All Controllers\nbefore playback if enabled.",
         "send_midi_reset_all_controllers", kSetInt32},
        {"Send MIDI Reset Pan", "The application sends MIDI Reset Pan\nbefore playback if enabled.",
         "send_midi_reset_pan", kSetInt32},
        {"Send MIDI Reset Volume", "The application sends MIDI Reset Volume\nbefore playback if enabled.",
         "send_midi_reset_volume", kSetInt32},
    };
    // Each switch gets a new row, which AddSwitch adds to the page, and goes into fNeedOutput so
    // that it is disabled while there is no output device.
    for (const output_switch& entry : switches)
        fNeedOutput.AddItem(
            AddSwitch(NewIndentedRow(kMIDILabelColumn), entry.label, entry.help, entry.key, entry.what));

    // 15-17: the note, a gap, rescanning and hints.
    {
        UIElement* row = NewIndentedRow(kMIDILabelColumn);
        row->AddChild(
            new UIString("['info'] [m]Make sure you use 'MIDI' instruments! 'VST', 'VST3' and 'SF2' "
                         "tracks do not send out MIDI events.[/m]",
                         false));
        AddChild(row);
    }
    AddChild(NewGap(1, kTextGap));
    {
        UIElement* row = NewRow();
        auto* rescan = new UIButton("Rescan MIDI devices", [this](UIButton*) { RescanDevices(); });
        rescan->SetName("Rescan");
        rescan->SetHelpText("Check for newly attached or detached MIDI devices");
        row->AddChild(rescan);
        row->AddChild(NewHintsButton(kHints, -1));
        AddChild(row);
    }

    // Has to follow the layout, since it uses all four menus and both lists. Only then is the page
    // published, so Current does not hand out a half-built one.
    RescanDevices();
    gCurrentMIDIPage.store(this, std::memory_order_release);
}

MIDISettingsPage::~MIDISettingsPage()
{
    // compare_exchange_strong takes its expected value by reference, hence the local copy. The
    // pointer is cleared only if it still names this page; if a newer page was built before this
    // one is destroyed, the newer one stays registered.
    MIDISettingsPage* self = this;
    gCurrentMIDIPage.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

// The message identifies the variable by the registry's number for key, and the box starts from
// that variable's current value. The box is returned so that the caller can add it to a list of
// dependent elements.
UICheckBox* MIDISettingsPage::AddSwitch(UIElement* row, const char* label, const char* help, const char* key,
                                        uint32_t what)
{
    PMessage message(what);
    message.AddInt32("variable", fVariables.Find(key));
    // Starts at 0 so that the box is off if ReadWord leaves it untouched. A nonzero word counts as
    // on.
    uint32_t value = 0;
    fVariables.ReadWord(fVariables.Find(key), &value);
    UICheckBox* box = settings_rows::NewCheckBox(label, help, message, value != 0);
    row->AddChild(box);
    // A row of its own is added to the page; a shared row already is.
    if (row->Parent() == nullptr) AddChild(row);
    return box;
}

// The input and output menus are filled first and their device counts switch the dependent rows.
// The MCU menus then enumerate again for themselves, as they are also refilled alone when their
// switch is turned on.
void MIDISettingsPage::RescanDevices()
{
    TObjectList<MIDIDevice*> inputs;
    EnumerateMIDIPageInputs(fDevices, inputs);
    TObjectList<MIDIDevice*> outputs;
    EnumerateMIDIPageOutputs(fDevices, outputs);
    SetMIDIRowsEnabled(fNeedInput,
                       FillDeviceMenu(fInput, inputs, fOptions.midiIn.String(), midi_command::kInput) > 0);
    SetMIDIRowsEnabled(
        fNeedOutput, FillDeviceMenu(fOutput, outputs, fOptions.midiOut.String(), midi_command::kOutput) > 0);
    FillMCUInput();
    FillMCUOutput();
}

void MIDISettingsPage::FillMCUInput()
{
    TObjectList<MIDIDevice*> inputs;
    EnumerateMIDIPageInputs(fDevices, inputs);
    const int32_t count =
        FillDeviceMenu(fMCUInput, inputs, fPreferences.mcu_input_midi_port.String(), midi_command::kMCUInput);
    // Narrows the state FillDeviceMenu has just set. With two inputs and receive_midi_mcu at 0,
    // that call enables the menu and this line disables it again.
    fMCUInput->SetEnabled(count > 0 && fPreferences.receive_midi_mcu != 0);
}

void MIDISettingsPage::FillMCUOutput()
{
    TObjectList<MIDIDevice*> outputs;
    EnumerateMIDIPageOutputs(fDevices, outputs);
    const int32_t count = FillDeviceMenu(fMCUOutput, outputs, fPreferences.mcu_output_midi_port.String(),
                                         midi_command::kMCUOutput);
    fMCUOutput->SetEnabled(count > 0 && fPreferences.send_midi_mcu != 0);
}

void MIDISettingsPage::SetMCUReception(bool on)
{
    // Written first because FillMCUInput reads it to decide whether the menu is enabled; in the
    // other order, turning the switch on would leave the menu disabled.
    fPreferences.receive_midi_mcu = on ? 1 : 0;
    if (on)
        FillMCUInput();
    else
        fMCUInput->SetEnabled(false);
    // Posted for on and off alike, since turning the switch off has to reach the window too, for
    // the port to be closed.
    PostMCUPort(midi_command::kMCUInput, fPreferences.mcu_input_midi_port.String());
}

// The output counterpart of SetMCUReception, with the same order: preference, menu, message.
// Turning it off keeps the menu's items and its marked port and only disables the field.
void MIDISettingsPage::SetMCUSending(bool on)
{
    fPreferences.send_midi_mcu = on ? 1 : 0;
    if (on)
        FillMCUOutput();
    else
        fMCUOutput->SetEnabled(false);
    PostMCUPort(midi_command::kMCUOutput, fPreferences.mcu_output_midi_port.String());
}

void MIDISettingsPage::PostMCUPort(uint32_t what, const char* name)
{
    // The window's handler opens or closes the port by the switch, as it does for a menu choice, so that a
    // port that will not open is reported in the same words.
    if (Window() == nullptr) return;
    PMessage message(what);
    // The ID is -1 even when a port is named, the same as for "None", so a receiver cannot tell
    // the two apart by ID and has to look at the name.
    message.AddInt32("ID", -1);
    message.AddString("Name", name != nullptr ? name : "");
    Window()->PostToLooper(message);
}
