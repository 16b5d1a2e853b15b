#pragma once

// The VST2 plug-in interface as our host uses it: only the structures, opcodes and flags the host calls or
// answers, declared here under our own names. The layouts are the ones every VST2 plug-in was built with on
// 64-bit Linux; the static_asserts below hold them there.
#include <cstddef>
#include <cstdint>

namespace vst2
{
struct Effect;

using HostCallback = intptr_t (*)(Effect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float opt);
using DispatcherFunction = intptr_t (*)(Effect* effect, int32_t opcode, int32_t index, intptr_t value,
                                        void* ptr, float opt);
using ProcessFunction = void (*)(Effect* effect, float** inputs, float** outputs, int32_t frames);
using ProcessDoubleFunction = void (*)(Effect* effect, double** inputs, double** outputs, int32_t frames);
using SetParameterFunction = void (*)(Effect* effect, int32_t index, float value);
using GetParameterFunction = float (*)(Effect* effect, int32_t index);
// The library's entry point ("VSTPluginMain", or "main" in older Linux plug-ins).
using EntryFunction = Effect* (*)(HostCallback host);

// The plug-in's side of the interface (the SDK's AEffect).
struct Effect
{
    int32_t magic;
    DispatcherFunction dispatcher;
    ProcessFunction process; // the old accumulating call, never used
    SetParameterFunction setParameter;
    GetParameterFunction getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t reserved1;
    intptr_t reserved2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version;
    ProcessFunction processReplacing;
    ProcessDoubleFunction processDoubleReplacing;
    char future[56];
};
static_assert(sizeof(Effect) == 192);
static_assert(offsetof(Effect, numPrograms) == 40);
static_assert(offsetof(Effect, object) == 96);
static_assert(offsetof(Effect, processReplacing) == 120);

inline constexpr int32_t kMagic = 0x56737450; // 'VstP'

// The transport as the plug-in asks for it (the SDK's VstTimeInfo).
struct TimeInfo
{
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    int32_t flags;
};
static_assert(sizeof(TimeInfo) == 88);

// One MIDI message (the SDK's VstMidiEvent).
struct MidiEvent
{
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t noteLength;
    int32_t noteOffset;
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};
static_assert(sizeof(MidiEvent) == 32);

inline constexpr int32_t kMidiType = 1;
inline constexpr int32_t kMidiEventIsRealtime = 1;

// The event list handed over with effProcessEvents (the SDK's VstEvents), with room for Capacity events.
template <int Capacity> struct Events
{
    int32_t numEvents;
    intptr_t reserved;
    void* events[Capacity];
};
static_assert(offsetof(Events<2>, events) == 16);

// The editor's rectangle (the SDK's ERect).
struct Rect
{
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// One program of a plug-in's MIDI program list (the SDK's MidiProgramName).
struct MidiProgramName
{
    int32_t thisProgramIndex;
    char name[64];
    int8_t midiProgram;
    int8_t midiBankMsb;
    int8_t midiBankLsb;
    int8_t reserved;
    int32_t parentCategoryIndex;
    int32_t flags;
};
static_assert(sizeof(MidiProgramName) == 80);

struct MidiProgramCategory
{
    int32_t thisCategoryIndex;
    char name[64];
    int32_t parentCategoryIndex;
    int32_t flags;
};
static_assert(sizeof(MidiProgramCategory) == 76);

// Effect flags.
namespace flag
{
inline constexpr int32_t kHasEditor = 1 << 0;
inline constexpr int32_t kCanReplacing = 1 << 4;
inline constexpr int32_t kProgramChunks = 1 << 5;
inline constexpr int32_t kIsSynth = 1 << 8;
} // namespace flag

// Host to plug-in.
namespace op
{
inline constexpr int32_t kOpen = 0;
inline constexpr int32_t kClose = 1;
inline constexpr int32_t kSetProgram = 2;
inline constexpr int32_t kGetProgram = 3;
inline constexpr int32_t kSetProgramName = 4;
inline constexpr int32_t kGetProgramName = 5;
inline constexpr int32_t kGetParamLabel = 6;
inline constexpr int32_t kGetParamDisplay = 7;
inline constexpr int32_t kGetParamName = 8;
inline constexpr int32_t kSetSampleRate = 10;
inline constexpr int32_t kSetBlockSize = 11;
inline constexpr int32_t kMainsChanged = 12;
inline constexpr int32_t kEditGetRect = 13;
inline constexpr int32_t kEditOpen = 14;
inline constexpr int32_t kEditClose = 15;
inline constexpr int32_t kEditIdle = 19;
inline constexpr int32_t kGetChunk = 23;
inline constexpr int32_t kSetChunk = 24;
inline constexpr int32_t kProcessEvents = 25;
inline constexpr int32_t kGetProgramNameIndexed = 29;
inline constexpr int32_t kGetEffectName = 45;
inline constexpr int32_t kGetVendorString = 47;
inline constexpr int32_t kGetProductString = 48;
inline constexpr int32_t kCanDo = 51;
inline constexpr int32_t kIdle = 53;
inline constexpr int32_t kGetParameterProperties = 56;
inline constexpr int32_t kGetVstVersion = 58;
inline constexpr int32_t kGetMidiProgramName = 62;
inline constexpr int32_t kGetMidiProgramCategory = 64;
} // namespace op

// Plug-in to host.
namespace host_op
{
inline constexpr int32_t kAutomate = 0;
inline constexpr int32_t kVersion = 1;
inline constexpr int32_t kCurrentId = 2;
inline constexpr int32_t kIdle = 3;
inline constexpr int32_t kPinConnected = 4;
inline constexpr int32_t kGetTime = 7;
inline constexpr int32_t kNeedIdle = 14;
inline constexpr int32_t kSizeWindow = 15;
inline constexpr int32_t kGetSampleRate = 16;
inline constexpr int32_t kGetBlockSize = 17;
inline constexpr int32_t kGetVendorString = 32;
inline constexpr int32_t kGetProductString = 33;
inline constexpr int32_t kGetVendorVersion = 34;
inline constexpr int32_t kCanDo = 37;
inline constexpr int32_t kGetLanguage = 38;
inline constexpr int32_t kUpdateDisplay = 42;
inline constexpr int32_t kBeginEdit = 43;
inline constexpr int32_t kEndEdit = 44;
} // namespace host_op

// TimeInfo flags.
namespace time_flag
{
inline constexpr int32_t kTransportChanged = 1 << 0;
inline constexpr int32_t kTransportPlaying = 1 << 1;
inline constexpr int32_t kTransportCycleActive = 1 << 2;
inline constexpr int32_t kTransportRecording = 1 << 3;
inline constexpr int32_t kNanosValid = 1 << 8;
inline constexpr int32_t kPpqPosValid = 1 << 9;
inline constexpr int32_t kTempoValid = 1 << 10;
inline constexpr int32_t kBarsValid = 1 << 11;
inline constexpr int32_t kCyclePosValid = 1 << 12;
inline constexpr int32_t kTimeSigValid = 1 << 13;
} // namespace time_flag
} // namespace vst2
