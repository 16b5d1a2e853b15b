#pragma once

// What the tiny VST2 instrument saw, read by the tests through its exported VQTestVST2Log.
#include <cstdint>

struct TestVST2Log
{
    int32_t events = 0;
    uint8_t lastStatus[256][3] = {};
    int32_t lastDelta[256] = {};
    int32_t setChunks = 0;
    int32_t closes = 0;
    int32_t mains = -1;
    float sampleRate = 0;
    int32_t blockSize = 0;
    double hostTempo = 0;
    int32_t hostFlags = 0;
    char programName[64] = {};
    // Its editor (mode "editor"): the parent window it was opened in, and the idle and close calls.
    uintptr_t editorParent = 0;
    int32_t editorOpens = 0;
    int32_t editorIdles = 0;
    int32_t editorCloses = 0;
    int32_t lastNoteLength[256] = {}; // of each event, beside lastDelta
};

// Asks the host, as the loaded editor would, for a client area of width x height: the host's answer.
using TestVST2AskSizeFunction = intptr_t (*)(int32_t width, int32_t height);
// Switches the loaded plug-in to the program as its own editor would, telling the host: the host's answer.
using TestVST2PickProgramFunction = intptr_t (*)(int32_t program);
