#include "MIDIDeviceRig.h"

#include "playback/RTSequencer.h"

#include <gtest/gtest.h>

namespace
{

using midi_rig::Bytes;
using midi_rig::Messages;
using midi_rig::MIDIDeviceRig;
using midi_rig::TakeRequests;

SequencerSlot Event(MIDIDeviceManager& manager, int32_t port, uint8_t status, uint8_t channel, uint8_t data1,
                    uint8_t data2)
{
    SequencerSlot slot;
    slot.callback = &MIDIDeviceManager::SendEventCallback;
    slot.user = static_cast<MIDIDeviceSink*>(&manager);
    slot.device = port;
    slot.status = status;
    slot.channel = channel;
    slot.data1 = data1;
    slot.data2 = data2;
    return slot;
}

void Send(MIDIDeviceManager& manager, int32_t port, uint8_t status, uint8_t channel, uint8_t data1,
          uint8_t data2)
{
    MIDIDeviceManager::SendEventCallback(Event(manager, port, status, channel, data1, data2));
}

// ---------------------------------------------------------------------------------------------------------
// Devices

TEST(MIDIDeviceManager, EnumerationsListEveryReadableDeviceAfresh)
{
    MIDIDeviceRig rig;
    rig.fake->SetUnreadableOutput(1);
    TObjectList<MIDIDevice*> outputs;
    EXPECT_EQ(rig.manager->EnumerateMIDIOutputs(outputs), 2);
    ASSERT_EQ(outputs.CountItems(), 2);
    EXPECT_EQ(outputs.ItemAt(0)->id, 0);
    EXPECT_EQ(outputs.ItemAt(1)->id, 2);
    EXPECT_EQ(outputs.ItemAt(1)->name, "Synth C");
    // Each entry keeps its own name, not the text of the last one read.
    EXPECT_EQ(outputs.ItemAt(0)->name, "Synth A");

    rig.fake->SetInputs({"Keys", "Pads", "Surface"});
    TObjectList<MIDIDevice*> inputs;
    EXPECT_EQ(rig.manager->EnumerateMIDIInputs(inputs), 3);
    EXPECT_EQ(inputs.ItemAt(2)->name, "Surface");
    EXPECT_EQ(inputs.ItemAt(0)->name, "Keys");
    EXPECT_EQ(inputs.ItemAt(1)->name, "Pads");
}

struct DefaultNameCase
{
    std::vector<std::string> outputs;
    int32_t unreadable; // -1: none
    const char* expected;
};

TEST(MIDIDeviceManager, DefaultOutputNameAvoidsTheSoftwareSynthesizer)
{
    const DefaultNameCase cases[] = {
        {{"Synth A", "Synth B"}, -1, "Synth A"},
        {{"Midi Through:Midi Through Port-0", "Synth B"}, -1, "Synth B"},
        {{"Midi Through:Midi Through Port-0", "FLUID Synth (4211):Synth input port (4211:0)", "Synth C"},
         -1,
         "Synth C"},
        {{"TiMidity:TiMidity port 0", "fluidsynth:midi_00"}, -1, "None"},
        {{"Midi Through:Midi Through Port-0"}, -1, "None"},
        {{"Midi Through:Midi Through Port-0", "Synth B"}, 1, "None"},
        {{"Synth A", "Midi Through:Midi Through Port-0"}, -1, "Synth A"},
        {{"Synth A", "Synth B"}, 0, "None"},
        {{}, -1, "None"},
    };
    for (const DefaultNameCase& c : cases)
    {
        MIDIDeviceRig rig(c.outputs);
        if (c.unreadable >= 0) rig.fake->SetUnreadableOutput(c.unreadable);
        PString name("stale");
        rig.manager->DefaultMIDIOutputName(name);
        EXPECT_EQ(name, c.expected) << c.outputs.size() << " devices, unreadable " << c.unreadable;
    }

    MIDIDeviceRig rig;
    PString input("stale");
    rig.manager->DefaultMIDIInputName(input);
    EXPECT_EQ(input, "Keys");
    rig.fake->SetUnreadableInput(0);
    rig.manager->DefaultMIDIInputName(input);
    EXPECT_EQ(input, "");
}

TEST(MIDIDeviceManager, OpeningByNameReopensNothingAndAFailedOpenLeavesTheDeviceClosed)
{
    MIDIDeviceRig rig;
    MIDIDeviceManager& manager = *rig.manager;
    EXPECT_EQ(manager.SetDefaultOutput("Synth B"), 0);
    EXPECT_EQ(manager.DefaultOutputId(), 1);
    // The device already open: success, no second open.
    EXPECT_EQ(manager.SetDefaultOutput("Synth B"), 0);
    EXPECT_EQ(rig.fake->OutputOpens(1), 1);
    EXPECT_EQ(rig.fake->OpenOutputCount(1), 1);
    // Names match byte for byte: an unknown name changes nothing.
    EXPECT_EQ(manager.SetDefaultOutput("synth b"), -1);
    EXPECT_EQ(manager.DefaultOutputId(), 1);
    EXPECT_TRUE(manager.IsDefaultOutputOpen());
    // Another device closes the old one first.
    EXPECT_EQ(manager.SetDefaultOutput("Synth A"), 0);
    EXPECT_EQ(rig.fake->OpenOutputCount(1), 0);
    EXPECT_EQ(rig.fake->OpenOutputCount(0), 1);
    // A device that refuses: the previous one stays closed.
    rig.fake->SetRefusedOutput(2);
    EXPECT_EQ(manager.SetDefaultOutput("Synth C"), -1);
    EXPECT_FALSE(manager.IsDefaultOutputOpen());
    EXPECT_EQ(manager.DefaultOutputId(), -1);
    EXPECT_EQ(rig.fake->OpenOutputCount(0), 0);

    // Inputs close on "" as well as "None"; outputs only on "None".
    EXPECT_EQ(manager.SetMIDIInput("Keys"), 0);
    EXPECT_TRUE(rig.fake->InputRunning(0));
    EXPECT_EQ(manager.SetMIDIInput(""), 0);
    EXPECT_FALSE(manager.IsMIDIInputOpen());
    EXPECT_FALSE(rig.fake->InputRunning(0));
    EXPECT_EQ(manager.SetMCUOutput("Synth C"), -1);
    EXPECT_EQ(manager.SetMCUOutput("Synth A"), 0);
    EXPECT_EQ(manager.SetMCUOutput(""), -1);
    EXPECT_TRUE(manager.IsMCUOutputOpen());
    EXPECT_EQ(manager.SetMCUOutput("None"), 0);
    EXPECT_EQ(manager.MCUOutputId(), -1);

    // The shutdown closes the inputs and leaves the outputs.
    ASSERT_EQ(manager.SetMIDIInput("Keys"), 0);
    ASSERT_EQ(manager.SetDefaultOutput("Synth B"), 0);
    manager.Shutdown();
    EXPECT_FALSE(manager.IsMIDIInputOpen());
    EXPECT_FALSE(manager.IsMCUInputOpen());
    EXPECT_FALSE(rig.fake->InjectShort(0, 0x7F3C90));
    EXPECT_TRUE(manager.IsDefaultOutputOpen());
}

TEST(MIDIDeviceManager, ChoosingNoneForTheDefaultOutputSilencesLaterEventsOnIt)
{
    MIDIDeviceRig rig;
    ASSERT_EQ(rig.manager->SetDefaultOutput("Synth A"), 0);
    Send(*rig.manager, -1, 0x90, 0, 60, 100);
    EXPECT_EQ(rig.Messages(0), (Messages{{0x90, 60, 100}}));
    EXPECT_EQ(rig.manager->SetDefaultOutput("None"), 0);
    rig.fake->ClearSent();
    Send(*rig.manager, -1, 0x90, 0, 62, 100);
    Send(*rig.manager, 0, 0x90, 0, 62, 100);
    rig.manager->NoteOn(0, 64, 100, -1);
    EXPECT_TRUE(rig.fake->Sent().empty());
}

TEST(MIDIDeviceManager, TracksOpeningOnePortNameShareItUntilTheLastRelease)
{
    MIDIDeviceRig rig;
    MIDIDeviceManager& manager = *rig.manager;
    EXPECT_EQ(manager.OpenPort("Synth C"), 2);
    EXPECT_EQ(manager.OpenPort("Synth C"), 2);
    EXPECT_EQ(manager.OpenPortCount(), 1);
    EXPECT_EQ(manager.PortUseCount(2), 2);
    EXPECT_EQ(rig.fake->OutputOpens(2), 1);

    manager.ClosePort(2);
    EXPECT_EQ(rig.fake->OpenOutputCount(2), 1);
    manager.NoteOn(3, 70, 90, 2);
    EXPECT_EQ(rig.Messages(2), (Messages{{0x93, 70, 90}}));
    manager.ClosePort(2);
    EXPECT_EQ(rig.fake->OpenOutputCount(2), 0);
    EXPECT_EQ(manager.OpenPortCount(), 0);
    rig.fake->ClearSent();
    manager.NoteOn(3, 70, 90, 2);
    EXPECT_TRUE(rig.fake->Sent().empty());

    // The default output serves a track that names it: nothing more is opened, and sends reach it.
    ASSERT_EQ(manager.SetDefaultOutput("Synth A"), 0);
    EXPECT_EQ(manager.OpenPort("Synth A"), 0);
    EXPECT_EQ(manager.OpenPortCount(), 0);
    EXPECT_EQ(rig.fake->OutputOpens(0), 1);
    EXPECT_EQ(manager.OpenPort(""), -1);
    EXPECT_EQ(manager.OpenPort("Nowhere"), -1);
    rig.fake->SetRefusedOutput(1);
    EXPECT_EQ(manager.OpenPort("Synth B"), -1);
    EXPECT_EQ(manager.OpenPortCount(), 0);
}

// ---------------------------------------------------------------------------------------------------------
// Sends

struct SendCase
{
    const char* what;
    std::function<void(MIDIDeviceManager&)> send;
    Messages expected;
};

TEST(MIDIDeviceManager, ImmediateSendsBuildTheirMessages)
{
    const SendCase cases[] = {
        {"note on", [](MIDIDeviceManager& m) { m.NoteOn(2, 60, 100, 1); }, {{0x92, 60, 100}}},
        {"note off", [](MIDIDeviceManager& m) { m.NoteOff(2, 60, 64, 1); }, {{0x82, 60, 64}}},
        {"control", [](MIDIDeviceManager& m) { m.ControlChange(15, 7, 90, 1); }, {{0xBF, 7, 90}}},
        {"pitch bend", [](MIDIDeviceManager& m) { m.PitchBend(1, 0x3FFF, 1); }, {{0xE1, 0x7F, 0x7F}}},
        {"pitch bend masked",
         [](MIDIDeviceManager& m) { m.PitchBend(1, 0x4000 | 0x2001, 1); },
         {{0xE1, 0x01, 0x40}}},
        {"pressure masked", [](MIDIDeviceManager& m) { m.ChannelPressure(4, 0x85, 1); }, {{0xD4, 0x05}}},
        {"program with banks",
         [](MIDIDeviceManager& m) { m.SendProgramChange(9, 5, 1, 2, 1); },
         {{0xB9, 0, 1}, {0xB9, 32, 2}, {0xC9, 5}}},
        {"program, no banks",
         [](MIDIDeviceManager& m) { m.SendProgramChange(9, 5, -1, 128, 1); },
         {{0xC9, 5}}},
        {"banks, no program",
         [](MIDIDeviceManager& m) { m.SendProgramChange(0, -1, 3, -1, 1); },
         {{0xB0, 0, 3}}},
        {"stop", [](MIDIDeviceManager& m) { m.SendStop(1); }, {{0xFC}}},
        {"to no open port", [](MIDIDeviceManager& m) { m.NoteOn(0, 60, 100, 2); }, {}},
    };
    for (const SendCase& c : cases)
    {
        MIDIDeviceRig rig;
        ASSERT_EQ(rig.manager->OpenPort("Synth B"), 1);
        c.send(*rig.manager);
        EXPECT_EQ(rig.Messages(1), c.expected) << c.what;
    }
}

TEST(MIDIDeviceManager, MCUSendsGoToTheSurfaceOutputOnly)
{
    MIDIDeviceRig rig;
    ASSERT_EQ(rig.manager->SetDefaultOutput("Synth A"), 0);
    rig.manager->MCUNoteOn(0, 0x5E, 127); // nothing open yet
    ASSERT_EQ(rig.manager->SetMCUOutput("Synth C"), 0);
    rig.manager->MCUNoteOn(0, 0x5E, 127);
    rig.manager->MCUNoteOff(0, 0x5E, 0);
    EXPECT_EQ(rig.Messages(2), (Messages{{0x90, 0x5E, 127}, {0x80, 0x5E, 0}}));
    EXPECT_TRUE(rig.Messages(0).empty());
}

// The note bitmaps: what sounds on which channel of which port, and the explicit note-offs an all-notes-off
// becomes.
TEST(MIDIDeviceManager, AllNotesOffBecomesNoteOffsForTheNotesSoundingOnThatChannelAndPort)
{
    MIDIDeviceRig rig;
    MIDIDeviceManager& manager = *rig.manager;
    ASSERT_EQ(manager.SetDefaultOutput("Synth A"), 0);
    ASSERT_EQ(manager.OpenPort("Synth B"), 1);
    Send(manager, -1, 0x90, 0, 60, 100);
    Send(manager, -1, 0x90, 0, 64, 100);
    Send(manager, -1, 0x90, 1, 60, 100);
    Send(manager, 0, 0x90, 0, 67, 100); // the default output's own id
    Send(manager, 1, 0x90, 0, 72, 100);
    Send(manager, -1, 0x80, 0, 64, 0);
    EXPECT_EQ(manager.NoteBits(-1, 60), 0b11);
    EXPECT_EQ(manager.NoteBits(0, 64), 0);
    EXPECT_EQ(manager.NoteBits(-1, 67), 0b01);
    EXPECT_EQ(manager.NoteBits(1, 72), 0b01);

    rig.fake->ClearSent();
    Send(manager, -1, 0xB0, 0, 123, 0);
    // The controller itself is not sent; channel 1's note and the other port's stay.
    EXPECT_EQ(rig.Messages(0), (Messages{{0x80, 60, 0}, {0x80, 67, 0}}));
    EXPECT_TRUE(rig.Messages(1).empty());
    EXPECT_EQ(manager.NoteBits(-1, 60), 0b10);
    EXPECT_EQ(manager.NoteBits(-1, 67), 0);
    EXPECT_EQ(manager.NoteBits(1, 72), 0b01);

    // A second all-notes-off finds nothing left to release.
    rig.fake->ClearSent();
    Send(manager, -1, 0xB0, 0, 123, 0);
    EXPECT_TRUE(rig.fake->Sent().empty());

    // The immediate form sends sustain off first, then the same note-offs.
    manager.NoteOn(5, 40, 90, 1);
    manager.NoteOn(5, 41, 90, 1);
    rig.fake->ClearSent();
    manager.ChannelNotesOff(1, 5);
    EXPECT_EQ(rig.Messages(1), (Messages{{0xB5, 64, 0}, {0x85, 40, 0}, {0x85, 41, 0}}));
    EXPECT_EQ(manager.NoteBits(1, 40), 0);
}

TEST(MIDIDeviceManager, ScheduledEventsOfOtherKindsGoOutAsShortMessagesOrMMC)
{
    MIDIDeviceRig rig;
    ASSERT_EQ(rig.manager->SetDefaultOutput("Synth A"), 0);
    Send(*rig.manager, -1, 0xB0, 3, 7, 100);
    Send(*rig.manager, -1, 0xC0, 3, 12, 0);
    Send(*rig.manager, -1, 0xF2, 0, 0x10, 0x02);
    Send(*rig.manager, -1, 0xFA, 0, 0, 0);
    Send(*rig.manager, -1, 0xF0, 0, 2, 0);
    Send(*rig.manager, -1, 0xF0, 0, 1, 0);
    Send(*rig.manager, 5, 0x90, 0, 60, 100); // no such port: dropped
    EXPECT_EQ(rig.Messages(0), (Messages{{0xB3, 7, 100},
                                         {0xC3, 12},
                                         {0xF2, 0x10, 0x02},
                                         {0xFA},
                                         {0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7},
                                         {0xF0, 0x7F, 0x7F, 0x06, 0x01, 0xF7}}));
}

struct TimecodeCase
{
    int32_t format;
    int32_t start;
    Bytes time; // hh mm ss ff sf
};

// Tick 31493 at the default 120 BPM (no song) is 61.509765625 s: 615,097 units.
TEST(MIDIDeviceManager, PositionMarkersBecomeMMCLocateAndMTCFullFramesAtEveryRate)
{
    const TimecodeCase cases[] = {
        {24, 0, {0x00, 1, 1, 12, 22}}, {25, 0, {0x20, 1, 1, 12, 74}},          {29, 0, {0x40, 1, 1, 15, 26}},
        {30, 0, {0x60, 1, 1, 15, 26}}, {25, 0x01000000, {0x21, 1, 1, 12, 74}},
    };
    constexpr int32_t kTick = 31493; // 0x007B05
    for (const TimecodeCase& c : cases)
    {
        MIDIDeviceRig rig;
        rig.smpteFormat = c.format;
        rig.songStart = c.start;
        ASSERT_EQ(rig.manager->SetDefaultOutput("Synth A"), 0);
        Send(*rig.manager, -1, 0xF9, kTick & 0xFF, (kTick >> 8) & 0xFF, (kTick >> 16) & 0xFF);
        Send(*rig.manager, -1, 0xFD, kTick & 0xFF, (kTick >> 8) & 0xFF, (kTick >> 16) & 0xFF);
        const Bytes locate{0xF0,      0x7F,      0x7F,      0x06,      0x44,      0x06, 0x01,
                           c.time[0], c.time[1], c.time[2], c.time[3], c.time[4], 0xF7};
        const Bytes fullFrame{0xF0, 0x7F, 0x7F, 0x01, 0x01, c.time[0], c.time[1], c.time[2], c.time[3], 0xF7};
        EXPECT_EQ(rig.Messages(0), (Messages{locate, fullFrame})) << c.format << " fps, start " << c.start;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Input

TEST(MIDIDeviceManager, InputReachesTheHubWithNoteOnVelocityZeroAsNoteOff)
{
    MIDIDeviceRig rig;
    ASSERT_EQ(rig.manager->SetMIDIInput("Keys"), 0);
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x7F3C91, 0x7F3C91}, // note-on
        {0x003C91, 0x003C81}, // velocity 0: note-off on the same channel
        {0x403C8F, 0x403C8F}, // note-off
        {0x0040B0, 0x0040B0}, // control change
        {0x000AC5, 0x000AC5}, // program change
    };
    for (const auto& [sent, heard] : cases)
    {
        rig.heard.clear();
        ASSERT_TRUE(rig.fake->InjectShort(0, sent));
        EXPECT_EQ(rig.Heard(), std::vector<uint32_t>{heard}) << std::hex << sent;
    }
    // A note-on with velocity 0 releases the held note.
    EXPECT_EQ(rig.hub.HeldCount(), 0);
}

TEST(MIDIDeviceManager, OnlyTransportSystemMessagesReachTheHub)
{
    MIDIDeviceRig rig;
    ASSERT_EQ(rig.manager->SetMIDIInput("Keys"), 0);
    rig.fake->InjectShort(0, 0xFA);     // start
    rig.fake->InjectShort(0, 0xFE);     // active sensing: ignored
    rig.fake->InjectShort(0, 0x01F1);   // quarter frame: ignored
    rig.fake->InjectShort(0, 0xFC);     // stop
    rig.fake->InjectShort(0, 0x0002F2); // song position 2 sixteenths
    EXPECT_EQ(TakeRequests(), (std::vector<int32_t>{2, 0, (2 << 4) | 5}));

    // Before the application object exists nothing is done.
    rig.applicationExists = false;
    rig.fake->InjectShort(0, 0xFA);
    rig.fake->InjectShort(0, 0x7F3C90);
    rig.fake->InjectLong(0, {0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7});
    EXPECT_TRUE(TakeRequests().empty());
    EXPECT_TRUE(rig.Heard().empty());
}

TEST(MIDIDeviceManager, OpeningTheMIDIInputForgetsTheHeldNotes)
{
    MIDIDeviceRig rig;
    rig.hub.ProcessMIDIInput(0x7F3C90);
    ASSERT_EQ(rig.hub.HeldCount(), 1);
    ASSERT_EQ(rig.manager->SetMIDIInput("Keys"), 0);
    EXPECT_EQ(rig.hub.HeldCount(), 0);
}

struct MMCCase
{
    const char* what;
    Bytes bytes;
    std::vector<int32_t> requests;
    uint64_t locate; // the locate position afterwards
};

TEST(MIDIDeviceManager, MMCCommandsBecomeTransportRequests)
{
    const MMCCase cases[] = {
        {"stop", {0xF0, 0x7F, 0x7F, 0x06, 0x01, 0xF7}, {0}, 0},
        {"pause, any device id", {0xF0, 0x7F, 0x10, 0x06, 0x09, 0xF7}, {0}, 0},
        {"play", {0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7}, {2}, 0},
        {"deferred play", {0xF0, 0x7F, 0x7F, 0x06, 0x03, 0xF7}, {2}, 0},
        {"fast forward", {0xF0, 0x7F, 0x7F, 0x06, 0x04, 0xF7}, {8}, 0},
        {"rewind", {0xF0, 0x7F, 0x7F, 0x06, 0x05, 0xF7}, {7}, 0},
        {"record strobe: not ours", {0xF0, 0x7F, 0x7F, 0x06, 0x06, 0xF7}, {}, 0},
        {"too short", {0xF0, 0x7F, 0x7F, 0x06, 0x02}, {}, 0},
        {"not MMC", {0xF0, 0x43, 0x7F, 0x06, 0x02, 0xF7}, {}, 0},
        {"locate 01:00:05:00 at 25 fps",
         {0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x06, 0x01, 0x21, 0, 5, 0, 0, 0xF7},
         {6},
         50000},
        {"locate 00:59:59:10", {0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x06, 0x01, 0x00, 59, 59, 10, 0, 0xF7}, {6}, 0},
        {"locate 00:01:00:12.50 at 24 fps",
         {0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x06, 0x01, 0x00, 1, 0, 12, 50, 0xF7},
         {6},
         605208},
        {"locate without its target", {0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x06, 0x02, 0, 1, 0, 0, 0, 0xF7}, {}, 0},
    };
    for (const MMCCase& c : cases)
    {
        MIDIDeviceRig rig;
        ASSERT_EQ(rig.manager->SetMIDIInput("Keys"), 0);
        ASSERT_TRUE(rig.fake->InjectLong(0, c.bytes));
        EXPECT_EQ(TakeRequests(), c.requests) << c.what;
        EXPECT_EQ(rig.manager->LocatePosition(), c.locate) << c.what;
    }
}

TEST(MIDIDeviceManager, MCUButtonsBecomeTransportRequestsOnChannelOneOnly)
{
    const std::pair<uint32_t, std::vector<int32_t>> cases[] = {
        {0x7F5690, {9}}, {0x7F5B90, {7}},  {0x7F5C90, {8}}, {0x7F5D90, {0}},
        {0x7F5E90, {2}}, {0x7F5F90, {10}}, {0x005E90, {}}, // release
        {0x7F5E91, {}},                                    // channel 2
        {0x7F5E80, {}},                                    // note-off
        {0x7F6090, {}},                                    // another button
    };
    MIDIDeviceRig rig;
    ASSERT_EQ(rig.manager->SetMCUInput("Control Surface"), 0);
    for (const auto& [message, requests] : cases)
    {
        ASSERT_TRUE(rig.fake->InjectShort(1, message));
        EXPECT_EQ(TakeRequests(), requests) << std::hex << message;
    }
    // The surface's transport system messages go to the hub; its notes never reach live input.
    rig.fake->InjectShort(1, 0xFC);
    rig.fake->InjectLong(1, {0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7});
    EXPECT_EQ(TakeRequests(), std::vector<int32_t>{0});
    EXPECT_TRUE(rig.Heard().empty());
}

// The sequencer drives the manager: events scheduled with the manager's callback go out when due.
TEST(MIDIDeviceManager, TheSequencerDeliversScheduledEventsThroughTheCallback)
{
    struct StepClock : SequencerClock
    {
        int64_t now = 0;
        int64_t NowMicros() override { return now; }
    };
    auto clock = std::make_unique<StepClock>();
    StepClock* time = clock.get();
    RTSequencer sequencer(std::move(clock), false);
    MIDIDeviceRig rig;
    ASSERT_EQ(rig.manager->SetDefaultOutput("Synth A"), 0);
    sequencer.ScheduleCallback(0, &MIDIDeviceManager::SendEventCallback,
                               static_cast<MIDIDeviceSink*>(rig.manager.get()), 0x90, 0, 60, 100, -1);
    sequencer.ScheduleCallback(5000, &MIDIDeviceManager::SendEventCallback,
                               static_cast<MIDIDeviceSink*>(rig.manager.get()), 0xB0, 0, 123, 0, -1);
    sequencer.RunTimerPass();
    EXPECT_EQ(rig.Messages(0), (Messages{{0x90, 60, 100}}));
    time->now = 6000;
    sequencer.RunTimerPass();
    EXPECT_EQ(rig.Messages(0), (Messages{{0x90, 60, 100}, {0x80, 60, 0}}));
}

} // namespace
