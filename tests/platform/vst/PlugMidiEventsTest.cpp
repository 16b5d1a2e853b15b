// How short MIDI messages become VST3 events and back, and how the hidden controller parameters map.
#include "platform/vst/PlugMidiEvents.h"
#include "platform/vst/PlugByteChunk.h"
#include "platform/vst/PlugConfig.h"
#include "platform/vst/PlugHostIdentifier.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using namespace Steinberg::Vst;

TEST(PlugMidiEvents, OutgoingMessagesBecomeTheEventsHostsRead)
{
    struct row
    {
        const char* label;
        IMidiMsg message;
        uint16_t type;
        int32_t channel;
        int32_t data; // pitch or controller number
        float value;  // velocity, pressure or the controller's value
        int32_t bus;
    };
    const row rows[] = {
        {"note on, last bus and channel", {10, 0x9F, 60, 127, 15}, Event::kNoteOnEvent, 15, 60, 1.0f, 15},
        {"note on of velocity 0 is a note-off", {0, 0x93, 61, 0, 2}, Event::kNoteOffEvent, 3, 61, 0.0f, 2},
        {"note off keeps its velocity", {0, 0x80, 62, 127, 0}, Event::kNoteOffEvent, 0, 62, 1.0f, 0},
        {"polyphonic pressure", {0, 0xA1, 63, 127, 1}, Event::kPolyPressureEvent, 1, 63, 1.0f, 1},
        {"controller", {0, 0xB2, 7, 100, 0}, Event::kLegacyMIDICCOutEvent, 2, 7, 100, 0},
        {"channel pressure", {0, 0xD4, 90, 0, 0}, Event::kLegacyMIDICCOutEvent, 4, kAfterTouch, 90, 0},
        {"pitch bend", {0, 0xE5, 0x11, 0x40, 0}, Event::kLegacyMIDICCOutEvent, 5, kPitchBend, 0x11, 0},
        {"program change", {0, 0xC6, 12, 0, 0}, Event::kLegacyMIDICCOutEvent, 6, kCtrlProgramChange, 12, 0},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.label);
        const std::optional<Event> event = MidiMsgToEvent(r.message, 512);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->type, r.type);
        EXPECT_EQ(event->busIndex, r.bus);
        EXPECT_EQ(event->sampleOffset, r.message.offset);
        switch (event->type)
        {
        case Event::kNoteOnEvent:
            EXPECT_EQ(event->noteOn.channel, r.channel);
            EXPECT_EQ(event->noteOn.pitch, r.data);
            EXPECT_FLOAT_EQ(event->noteOn.velocity, r.value);
            break;
        case Event::kNoteOffEvent:
            EXPECT_EQ(event->noteOff.channel, r.channel);
            EXPECT_EQ(event->noteOff.pitch, r.data);
            EXPECT_FLOAT_EQ(event->noteOff.velocity, r.value);
            break;
        case Event::kPolyPressureEvent:
            EXPECT_EQ(event->polyPressure.channel, r.channel);
            EXPECT_EQ(event->polyPressure.pitch, r.data);
            EXPECT_FLOAT_EQ(event->polyPressure.pressure, r.value);
            break;
        default:
            EXPECT_EQ(event->midiCCOut.channel, r.channel);
            EXPECT_EQ(event->midiCCOut.controlNumber, r.data);
            EXPECT_EQ(event->midiCCOut.value, static_cast<int8_t>(r.value));
        }
    }
    // The pitch bend's second byte travels as value2.
    EXPECT_EQ(MidiMsgToEvent({0, 0xE0, 1, 0x7F, 0}, 8)->midiCCOut.value2, 0x7F);
}

TEST(PlugMidiEvents, WhatIsNotSentAndWhereOffsetsLand)
{
    struct row
    {
        const char* label;
        IMidiMsg message;
        int32_t frames;
    };
    const row dropped[] = {
        {"empty record", {0, 0x00, 60, 100, 0}, 64},
        {"system message", {0, 0xF8, 0, 0, 0}, 64},
        {"system exclusive", {0, 0xF0, 1, 2, 0}, 64},
        {"port past the last bus", {0, 0x90, 60, 100, 16}, 64},
        {"a block without frames", {0, 0x90, 60, 100, 0}, 0},
    };
    for (const row& r : dropped)
        EXPECT_FALSE(MidiMsgToEvent(r.message, r.frames)) << r.label;
    EXPECT_EQ(MidiMsgToEvent({-5, 0x90, 60, 100, 0}, 64)->sampleOffset, 0);
    EXPECT_EQ(MidiMsgToEvent({64, 0x90, 60, 100, 0}, 64)->sampleOffset, 63);
    EXPECT_EQ(MidiMsgToEvent({900, 0x90, 60, 100, 0}, 64)->sampleOffset, 63);
}

TEST(PlugMidiEvents, IncomingEventsBecomeShortMessages)
{
    Event on{};
    on.type = Event::kNoteOnEvent;
    on.sampleOffset = 7;
    on.noteOn.channel = 9;
    on.noteOn.pitch = 36;
    on.noteOn.velocity = 0.001f; // still a note-on
    const std::optional<IMidiMsg> message = EventToMidiMsg(on);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->offset, 7);
    EXPECT_EQ(message->status, 0x99);
    EXPECT_EQ(message->data1, 36);
    EXPECT_EQ(message->data2, 1);
    EXPECT_EQ(message->port, 0);

    Event bend{};
    bend.type = Event::kLegacyMIDICCOutEvent;
    bend.midiCCOut.controlNumber = kPitchBend;
    bend.midiCCOut.channel = 1;
    bend.midiCCOut.value = 0x10;
    bend.midiCCOut.value2 = 0x40;
    EXPECT_EQ(EventToMidiMsg(bend)->status, 0xE1);
    EXPECT_EQ(EventToMidiMsg(bend)->data2, 0x40);

    Event expression{};
    expression.type = Event::kNoteExpressionValueEvent;
    EXPECT_FALSE(EventToMidiMsg(expression));
}

TEST(PlugMidiEvents, MappedParametersCoverEveryChannelControllerOnceAndTurnBackIntoMessages)
{
    std::set<ParamID> ids;
    for (int32_t channel = 0; channel < 16; ++channel)
        for (int32_t controller = 0; controller < 130; ++controller)
            ids.insert(*MappedParamId(channel, controller));
    EXPECT_EQ(ids.size(), 16u * 130u);
    EXPECT_FALSE(MappedParamId(16, 0));
    EXPECT_FALSE(MappedParamId(0, kCtrlProgramChange));
    EXPECT_FALSE(MappedParamToMidiMsg(0, 1.0, 0));

    struct row
    {
        int32_t channel;
        int32_t controller;
        double value;
        IMidiMsg expected;
    };
    const row rows[] = {
        {0, 7, 1.0, {3, 0xB0, 7, 127, 0}},
        {15, 64, 0.5, {3, 0xBF, 64, 64, 0}},
        {2, kAfterTouch, 0.0, {3, 0xD2, 0, 0, 0}},
        {3, kPitchBend, 0.5, {3, 0xE3, 0x00, 0x40, 0}},
        {3, kPitchBend, 1.0, {3, 0xE3, 0x7F, 0x7F, 0}},
        {1, 1, 7.0, {3, 0xB1, 1, 127, 0}}, // a host value past 1 is 1
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.controller);
        const std::optional<IMidiMsg> message =
            MappedParamToMidiMsg(*MappedParamId(r.channel, r.controller), r.value, 3);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->offset, r.expected.offset);
        EXPECT_EQ(message->status, r.expected.status);
        EXPECT_EQ(message->data1, r.expected.data1);
        EXPECT_EQ(message->data2, r.expected.data2);
    }
}

TEST(PlugShellPieces, HostNamesChannelTextsAndChunkReads)
{
    EXPECT_EQ(LookUpHostIdentifier("Cubase Pro 13"), plug_host::kCubase);
    EXPECT_EQ(LookUpHostIdentifier("NUENDO"), plug_host::kNuendo);
    EXPECT_EQ(LookUpHostIdentifier("sfvstisynth"), plug_host::kSfVstiSynth);
    EXPECT_EQ(LookUpHostIdentifier("Ardour"), plug_host::kUnknown);
    EXPECT_EQ(LookUpHostIdentifier(""), plug_host::kUnknown);

    EXPECT_EQ(ParseChannelIO("0-2").outputs, 2);
    EXPECT_EQ(ParseChannelIO("1-1").inputs, 1);
    for (const char* bad : {"", "2", "-2", "0-", "a-b", "0-2x"})
        EXPECT_EQ(ParseChannelIO(bad).outputs, 0) << bad;

    IByteChunk chunk;
    chunk.Put<int32_t>(7);
    int32_t value = 0;
    EXPECT_EQ(chunk.Get(&value, 0), 4);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(chunk.Get(&value, 1), -1);
    EXPECT_EQ(chunk.Get(&value, -1), -1);
    EXPECT_EQ(chunk.GetBytes(&value, -4, 0), -1);
}

} // namespace
