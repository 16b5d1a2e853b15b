// The MIDI devices at start-up, over the in-memory MIDI system: which device each stored name opens, what
// the start-up log says, when it pauses, and the names the editor keeps afterwards.
#include "standalone/StartupMIDIDevices.h"
#include "platform/midi/FakeMidiBackend.h"
#include "standalone/midi/MIDIDeviceManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

struct StartupMIDICase
{
    const char* name;
    StartupMIDIDeviceNames stored;
    std::vector<std::string> outputs;
    std::vector<std::string> inputs;
    std::vector<int32_t> refusedOutputs;
    std::vector<int32_t> refusedInputs;
    std::vector<std::string> log;
    StartupMIDIDeviceNames kept;
    int32_t pauses;
    // Device ids open afterwards (-1 none).
    int32_t defaultOutput;
    int32_t midiInput;
    int32_t mcuInput;
    int32_t mcuOutput;
};

// The MCU switches are on unless a row turns them off.
StartupMIDIDeviceNames Names(const char* output, const char* input, const char* mcuInput,
                             const char* mcuOutput, bool receiveMCU = true, bool sendMCU = true)
{
    return {PString(output), PString(input), PString(mcuInput), PString(mcuOutput), receiveMCU, sendMCU};
}

const std::vector<std::string> kOutputs = {"Synth A", "Synth B"};
const std::vector<std::string> kInputs = {"Keys", "Surface"};

const StartupMIDICase kStartupMIDICases[] = {
    {"EverythingOpensByName",
     Names("Synth B", "Keys", "Surface", "Synth A"),
     kOutputs,
     kInputs,
     {},
     {},
     {"Setting MIDI output to \"Synth B\"...|", "-|Done", "Setting MIDI input to \"Keys\"...|", "-|Done",
      "Setting MCU MIDI input to \"Surface\"...|", "-|Done", "Setting MCU MIDI output to \"Synth A\"...|",
      "-|Done"},
     Names("Synth B", "Keys", "Surface", "Synth A"),
     0,
     1,
     0,
     1,
     0},
    {"FirstStartOpensTheDefaultOutputAndSkipsEmptyNames",
     Names("", "", "", ""),
     kOutputs,
     kInputs,
     {},
     {},
     {"Setting MIDI output to \"\"...|", "-|Done"},
     Names("Synth A", "", "", ""),
     0,
     0,
     -1,
     -1,
     -1},
    {"VanishedDevicesFallBackToTheDefaults",
     Names("Old Synth", "Old Keys", "", ""),
     kOutputs,
     kInputs,
     {},
     {},
     {"Setting MIDI output to \"Old Synth\"...|", "-|Done", "Setting MIDI input to \"Old Keys\"...|",
      "-|Done"},
     Names("Synth A", "Keys", "", ""),
     0,
     0,
     0,
     -1,
     -1},
    // No default to try again with: no second failure to report and no pause.
    {"NoDevicesAtAllLeaveTheOutputNoneWithoutAPauseAndTheInputClosed",
     Names("Old Synth", "Old Keys", "", ""),
     {},
     {},
     {},
     {},
     {"Setting MIDI output to \"Old Synth\"...|", "Setting MIDI input to \"Old Keys\"...|", "-|Done"},
     Names("None", "", "", ""),
     0,
     -1,
     -1,
     -1,
     -1},
    {"FirstStartWithoutMIDIOutputsStartsWithoutAPause",
     Names("", "", "", ""),
     {},
     {},
     {},
     {},
     {"Setting MIDI output to \"\"...|"},
     Names("None", "", "", ""),
     0,
     -1,
     -1,
     -1,
     -1},
    {"ADefaultThatRefusesToOpenIsReportedAndTheInputIsNone",
     Names("Old Synth", "Old Keys", "", ""),
     kOutputs,
     kInputs,
     {0},
     {0},
     {"Setting MIDI output to \"Old Synth\"...|", "Error: could not set MIDI output device: Synth A|",
      "Setting MIDI input to \"Old Keys\"...|", "Error: could not set MIDI input device: Keys|"},
     Names("Synth A", "<None>", "", ""),
     2,
     -1,
     -1,
     -1,
     -1},
    {"NamesOfNoDeviceOpenNothingAndSayDone",
     Names("None", "<None>", "None", "<None>"),
     kOutputs,
     kInputs,
     {},
     {},
     {"Setting MIDI output to \"None\"...|", "-|Done", "Setting MIDI input to \"<None>\"...|", "-|Done",
      "Setting MCU MIDI input to \"None\"...|", "-|Done", "Setting MCU MIDI output to \"<None>\"...|",
      "-|Done"},
     Names("None", "<None>", "None", "<None>"),
     0,
     -1,
     -1,
     -1,
     -1},
    {"MCUPortsAreNotRetriedAndFallToNone",
     Names("Synth A", "", "Old Surface", "Old Synth"),
     kOutputs,
     kInputs,
     {},
     {},
     {"Setting MIDI output to \"Synth A\"...|", "-|Done", "Setting MCU MIDI input to \"Old Surface\"...|",
      "Error: could not set MCU MIDI input device: Old Surface|",
      "Setting MCU MIDI output to \"Old Synth\"...|",
      "Error: could not set MCU MIDI output device: Old Synth|"},
     Names("Synth A", "", "<None>", "<None>"),
     2,
     0,
     -1,
     -1,
     -1},
    {"MCUPortsWhoseSwitchIsOffStayClosedAndKeepTheirNames",
     Names("Synth A", "", "Surface", "Synth B", false, false),
     kOutputs,
     kInputs,
     {},
     {},
     {"Setting MIDI output to \"Synth A\"...|", "-|Done"},
     Names("Synth A", "", "Surface", "Synth B"),
     0,
     0,
     -1,
     -1,
     -1},
    {"OnlyTheMCUPortSwitchedOnOpens",
     Names("Synth A", "", "Surface", "Synth B", false, true),
     kOutputs,
     kInputs,
     {},
     {},
     {"Setting MIDI output to \"Synth A\"...|", "-|Done", "Setting MCU MIDI output to \"Synth B\"...|",
      "-|Done"},
     Names("Synth A", "", "Surface", "Synth B"),
     0,
     0,
     -1,
     -1,
     1},
    {"AnMCUPortThatRefusesToOpenFallsToNone",
     Names("Synth A", "", "Surface", "Synth B"),
     kOutputs,
     kInputs,
     {1},
     {1},
     {"Setting MIDI output to \"Synth A\"...|", "-|Done", "Setting MCU MIDI input to \"Surface\"...|",
      "Error: could not set MCU MIDI input device: Surface|", "Setting MCU MIDI output to \"Synth B\"...|",
      "Error: could not set MCU MIDI output device: Synth B|"},
     Names("Synth A", "", "<None>", "<None>"),
     2,
     0,
     -1,
     -1,
     -1},
};

class StartupMIDIDevices : public ::testing::TestWithParam<StartupMIDICase>
{
};

TEST_P(StartupMIDIDevices, OpensLogsAndKeepsTheNamesItSettledOn)
{
    const StartupMIDICase& row = GetParam();
    auto backend = std::make_unique<vq::midi::FakeMidiBackend>();
    vq::midi::FakeMidiBackend* fake = backend.get();
    fake->SetOutputs(row.outputs);
    fake->SetInputs(row.inputs);
    for (int32_t id : row.refusedOutputs)
        fake->SetRefusedOutput(id);
    for (int32_t id : row.refusedInputs)
        fake->SetRefusedInput(id);
    MIDIDeviceManager::Environment environment;
    environment.applicationExists = [] { return false; };
    MIDIDeviceManager devices(std::move(backend), std::move(environment));

    std::vector<std::string> log;
    std::vector<int32_t> pauses;
    StartupMIDIDeviceHooks hooks;
    hooks.log = [&log](const char* text, const char* status)
    { log.push_back(std::string(text) + "|" + status); };
    hooks.sleep = [&pauses](int32_t milliseconds) { pauses.push_back(milliseconds); };
    hooks.failurePauseMillis = 2000;
    StartupMIDIDeviceNames names = row.stored;
    OpenStartupMIDIDevices(devices, names, hooks);

    EXPECT_EQ(log, row.log);
    EXPECT_EQ(pauses, std::vector<int32_t>(size_t(row.pauses), 2000));
    EXPECT_STREQ(names.output.String(), row.kept.output.String());
    EXPECT_STREQ(names.input.String(), row.kept.input.String());
    EXPECT_STREQ(names.mcuInput.String(), row.kept.mcuInput.String());
    EXPECT_STREQ(names.mcuOutput.String(), row.kept.mcuOutput.String());

    EXPECT_EQ(devices.IsDefaultOutputOpen() ? devices.DefaultOutputId() : -1, row.defaultOutput);
    EXPECT_EQ(devices.IsMIDIInputOpen() ? devices.MIDIInputId() : -1, row.midiInput);
    EXPECT_EQ(devices.IsMCUInputOpen() ? devices.MCUInputId() : -1, row.mcuInput);
    EXPECT_EQ(devices.IsMCUOutputOpen() ? devices.MCUOutputId() : -1, row.mcuOutput);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupMIDIDevices, ::testing::ValuesIn(kStartupMIDICases),
                         [](const ::testing::TestParamInfo<StartupMIDICase>& info)
                         { return info.param.name; });

} // namespace
