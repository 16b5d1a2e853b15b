#pragma once

// What the test instrument saw, read by the tests through the module's exported VQTestSynthLog.
#include <cstdint>

namespace test_synth
{
struct LoggedEvent
{
    int32_t type = 0; // the SDK's event type
    int32_t bus = 0;
    int32_t channel = 0;
    int32_t pitch = 0;
    float value = 0.0f; // velocity or pressure
    int32_t offset = 0;
};

struct LoggedParameter
{
    uint32_t id = 0;
    double value = 0.0;
    int32_t offset = 0;
};

struct Log
{
    static constexpr int kRoom = 4096;
    LoggedEvent events[kRoom];
    int32_t eventCount = 0;
    LoggedParameter parameters[kRoom];
    int32_t parameterCount = 0;
    // The last block's process context and size.
    uint32_t contextState = 0;
    double tempo = 0.0;
    double sampleRate = 0.0;
    int64_t projectTimeSamples = -1;
    int32_t timeSigNumerator = 0;
    int32_t timeSigDenominator = 0;
    int32_t lastFrames = 0;
    int32_t maxSamplesPerBlock = 0;
    double setupSampleRate = 0.0; // of the last setupProcessing
    int32_t setups = 0;
    int32_t blocks = 0;
    int32_t terminates = 0;
    // The order of state calls: 'c' component getState, 's' component setState, 'e' controller getState,
    // 'k' controller setComponentState, 'E' controller setState.
    char stateCalls[64] = {};
    int32_t stateCallCount = 0;
    // The editor view: what the host did with it and what its run loop called.
    int32_t viewsCreated = 0;
    int32_t viewsDestroyed = 0;
    int32_t attached = 0;
    int32_t removed = 0;
    int32_t framesSet = 0;
    int32_t onSizeCount = 0;
    int32_t lastWidth = 0;
    int32_t lastHeight = 0;
    int32_t reenterResult = -1; // what a resize asked for from inside onSize got
    int32_t runLoopFound = 0;
    int32_t descriptorCalls = 0;
    int32_t timerCalls = 0;
    int32_t callsOffAttachThread = 0;
    long setupThread = 0;        // the system's id of the thread of the last setupProcessing
    int32_t setupHoldMillis = 0; // how long setupProcessing takes, as a plug-in that hangs in it
};

// The mode the next instance takes, from the environment variable VQ_TEST_SYNTH_MODE: "throw" throws from
// initialize, "mono" has a mono output, "six" a six-channel output, "effect" is an effect without event
// input, "refusestate" a stereo instrument that refuses every state it is given; anything else a stereo
// instrument with event inputs "A" and "B".
using LogFunction = Log* (*)();
// Asks the host, through the open view's plug frame, for a client area of width x height: the frame's
// answer, or -1 without an open view. Call it on the host's main thread, as a plug-in would.
using ResizeFunction = int32_t (*)(int32_t width, int32_t height);
// VQTestSynthProgram: the instrument switches programs itself (see the plug-in's source).
using ProgramFunction = bool (*)(int32_t how, int32_t program, const char* name);
} // namespace test_synth
