#include "platform/midi/AlsaSeqNames.h"
#include "platform/midi/AlsaSeqMidiBackend.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace
{

using vq::midi::AlsaSeqEventCodec;
using vq::midi::AlsaSysExAssembler;
using Bytes = std::vector<uint8_t>;

TEST(AlsaSeqNames, DeviceNamesLeaveOutAClientNameThePortAlreadyStartsWith)
{
    const struct
    {
        const char* client;
        const char* port;
        const char* expected;
    } cases[] = {
        {"Midi Through", "Midi Through Port-0", "Midi Through Port-0"},
        {"USB Keystation", "Keystation MIDI 1", "USB Keystation: Keystation MIDI 1"},
        {"FLUID Synth (1234)", "Synth input port (1234:0)", "FLUID Synth (1234): Synth input port (1234:0)"},
        {"Lonely", "", "Lonely"},
        {"", "Port", "Port"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vq::midi::AlsaSeqDeviceName(c.client, c.port), c.expected) << c.client << " / " << c.port;
}

TEST(AlsaSeqNames, OnlySubscribableMIDIPortsOfOtherClientsAreOffered)
{
    constexpr unsigned kWrite = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    constexpr unsigned kRead = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    constexpr unsigned kMIDI = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE;
    const struct
    {
        int32_t client;
        unsigned capability;
        unsigned type;
        bool output;
        bool input;
    } cases[] = {
        {20, kWrite | kRead, kMIDI, true, true},
        {20, kWrite, kMIDI, true, false},
        {20, kRead, SND_SEQ_PORT_TYPE_APPLICATION, false, true},
        {20, SND_SEQ_PORT_CAP_WRITE, kMIDI, false, false}, // not open to subscription
        {20, kWrite | SND_SEQ_PORT_CAP_NO_EXPORT, kMIDI, false, false},
        {0, kWrite | kRead, kMIDI, false, false}, // the system client
        {20, kWrite | kRead, 0, false, false},    // no MIDI type
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "client " << c.client << " caps " << c.capability << " type " << c.type);
        EXPECT_EQ(vq::midi::IsAlsaSeqOutputPort(c.client, c.capability, c.type), c.output);
        EXPECT_EQ(vq::midi::IsAlsaSeqInputPort(c.client, c.capability, c.type), c.input);
    }
}

TEST(AlsaSeqNames, MessagesGoToSequencerEventsAndComeBackByteForByte)
{
    const Bytes messages[] = {
        {0x93, 60, 100},
        {0x80, 60, 64},
        {0xA1, 61, 20},
        {0xBF, 7, 127},
        {0xC5, 10},
        {0xD2, 48},
        {0xE1, 0x01, 0x40},
        {0xE0, 0x7F, 0x7F},
        {0xE0, 0x00, 0x00},
        {0xF2, 0x10, 0x02},
        {0xF3, 5},
        {0xF1, 0x21},
        {0xF8},
        {0xFA},
        {0xFB},
        {0xFC},
        {0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7},
    };
    AlsaSeqEventCodec codec;
    ASSERT_TRUE(codec.Valid());
    for (const Bytes& message : messages)
    {
        snd_seq_event_t event;
        ASSERT_TRUE(codec.Encode(message, event)) << std::hex << int(message[0]);
        EXPECT_EQ(codec.Decode(event), message) << std::hex << int(message[0]);
    }

    snd_seq_event_t event;
    ASSERT_TRUE(codec.Encode(Bytes{0x94, 62, 90}, event));
    EXPECT_EQ(event.type, SND_SEQ_EVENT_NOTEON);
    EXPECT_EQ(event.data.note.channel, 4);
    EXPECT_EQ(event.data.note.note, 62);
    EXPECT_EQ(event.data.note.velocity, 90);
    ASSERT_TRUE(codec.Encode(Bytes{0xE0, 0x00, 0x40}, event));
    EXPECT_EQ(event.type, SND_SEQ_EVENT_PITCHBEND);
    EXPECT_EQ(event.data.control.value, 0); // the centre

    // Not one message: nothing to send.
    EXPECT_FALSE(codec.Encode(Bytes{}, event));
    EXPECT_FALSE(codec.Encode(Bytes{0x3C, 0x64}, event));
    EXPECT_FALSE(codec.Encode(Bytes{0xF0, 0x7F, 0x7F}, event));
    EXPECT_FALSE(codec.Encode(Bytes{0x90, 60}, event));
}

TEST(AlsaSeqNames, SystemExclusiveMessagesArrivingInPartsAreJoined)
{
    AlsaSysExAssembler assembler;
    EXPECT_TRUE(assembler.Add(Bytes{0x90, 60, 100}));
    EXPECT_EQ(assembler.Message(), (Bytes{0x90, 60, 100}));
    EXPECT_FALSE(assembler.Add(Bytes{0xF0, 0x7F, 0x7F}));
    EXPECT_FALSE(assembler.Add(Bytes{0x06}));
    EXPECT_TRUE(assembler.Add(Bytes{0x02, 0xF7}));
    EXPECT_EQ(assembler.Message(), (Bytes{0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7}));
    // A new message before the end drops the unfinished one.
    EXPECT_FALSE(assembler.Add(Bytes{0xF0, 0x01}));
    EXPECT_TRUE(assembler.Add(Bytes{0xF0, 0x02, 0xF7}));
    EXPECT_EQ(assembler.Message(), (Bytes{0xF0, 0x02, 0xF7}));
    EXPECT_FALSE(assembler.Add(Bytes{}));
}

// A backend without the sequencer lists no device and fails every open as unavailable.
void ExpectNothingOffered(vq::midi::AlsaSeqMidiBackend& backend)
{
    EXPECT_FALSE(backend.Available());
    EXPECT_EQ(backend.CountOutputs(), 0);
    EXPECT_EQ(backend.CountInputs(), 0);
    int32_t result = 0;
    EXPECT_EQ(backend.OpenOutput(0, result), nullptr);
    EXPECT_EQ(result, vq::midi::midi_error::kUnavailable);
    EXPECT_EQ(backend.OpenInput(
                  0, [](void*, const vq::midi::MidiInputMessage&) {}, nullptr, result),
              nullptr);
    EXPECT_EQ(result, vq::midi::midi_error::kUnavailable);
}

TEST(AlsaSeqMidiBackend, WithoutTheSequencerDeviceThereAreNoDevicesAndOpensFail)
{
    if (access("/dev/snd/seq", R_OK | W_OK) == 0)
        GTEST_SKIP() << "/dev/snd/seq exists: the sequencer is there";
    vq::midi::AlsaSeqMidiBackend backend;
    ExpectNothingOffered(backend);
}

TEST(AlsaSeqMidiBackend, TheSequencerListsItsThroughPort)
{
    if (access("/dev/snd/seq", R_OK | W_OK) != 0)
        GTEST_SKIP() << "no ALSA sequencer device /dev/snd/seq on this machine";
    vq::midi::AlsaSeqMidiBackend backend;
    ASSERT_TRUE(backend.Available());
    bool through = false;
    const int32_t count = backend.CountOutputs();
    for (int32_t id = 0; id < count; ++id)
    {
        std::string name;
        if (backend.GetOutputName(id, name) && name.find("Midi Through") != std::string::npos) through = true;
    }
    EXPECT_TRUE(through);
}

// The program's end closes the system whether or not the sequencer is there: a closed backend offers
// nothing and never opens the sequencer again.
TEST(AlsaSeqMidiBackend, AClosedBackendOffersNothingAndClosesAgainQuietly)
{
    for (const bool usedFirst : {false, true})
    {
        SCOPED_TRACE(usedFirst ? "used before the close" : "closed unused");
        vq::midi::AlsaSeqMidiBackend backend;
        if (usedFirst) backend.CountOutputs();
        backend.Close();
        ExpectNothingOffered(backend);
        backend.Close();
    }
}

size_t ThreadsOfThisProcess()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// The end stops the input reader, and devices a caller still holds send nothing and close quietly.
TEST(AlsaSeqMidiBackend, TheCloseEndsTheReaderAndLeavesOpenDevicesHarmless)
{
    if (access("/dev/snd/seq", R_OK | W_OK) != 0)
        GTEST_SKIP() << "no ALSA sequencer device /dev/snd/seq on this machine";
    const size_t before = ThreadsOfThisProcess();
    vq::midi::AlsaSeqMidiBackend backend;
    ASSERT_TRUE(backend.Available());
    EXPECT_EQ(ThreadsOfThisProcess(), before + 1);
    auto find = [&](bool outputs)
    {
        const int32_t count = outputs ? backend.CountOutputs() : backend.CountInputs();
        for (int32_t id = 0; id < count; ++id)
        {
            std::string name;
            if ((outputs ? backend.GetOutputName(id, name) : backend.GetInputName(id, name)) &&
                name.find("Midi Through") != std::string::npos)
                return id;
        }
        return -1;
    };
    const int32_t outputId = find(true), inputId = find(false);
    ASSERT_GE(outputId, 0);
    ASSERT_GE(inputId, 0);
    int32_t result = 0;
    auto output = backend.OpenOutput(outputId, result);
    ASSERT_NE(output, nullptr);
    auto input = backend.OpenInput(
        inputId, [](void*, const vq::midi::MidiInputMessage&) {}, nullptr, result);
    ASSERT_NE(input, nullptr);
    ASSERT_EQ(input->Start(), vq::midi::midi_error::kOk);

    backend.Close();
    EXPECT_EQ(ThreadsOfThisProcess(), before);
    EXPECT_EQ(output->SendShort(0x007F3C90), vq::midi::midi_error::kSendFailed);
    input->Stop();
    input.reset();
    output.reset();
    EXPECT_FALSE(backend.Available());
}

} // namespace
