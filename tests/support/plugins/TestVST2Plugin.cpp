// A tiny VST2 instrument on our own declarations, for the host's tests: it exports only "main", logs the
// events and chunks it gets, names three programs and plays a level of velocity × 0.5 while a note is held,
// from the note event's frame (its deltaFrames) in the block it comes with on.
// VQ_TEST_VST2_MODE: "throw-open" throws from effOpen, "four" has four outputs, "params" keeps two named
// parameters instead of a chunk, "empties" has 128 programs named "empty", "named" three programs named with
// a quote, with dashes and as strings, "none" no programs, "midinames" a MIDI program list of three, "editor"
// has an editor of 240 x 160 that asks for nothing itself, "battery" names itself "VQ Test Battery", "effect"
// is an effect that doubles its stereo input.
#include "standalone/hosting/vst2_decl.h"
#include "tests/support/plugins/TestVST2Log.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace
{
TestVST2Log gVST2Log;

// A note-on's level, or a note-off (level < 0), at its frame of the next block.
struct note_change
{
    int32_t delta;
    float level;
};

struct TestVST2
{
    vst2::Effect effect{};
    vst2::HostCallback host = nullptr;
    int32_t program = 0;
    int32_t held = 0;
    float level = 0;
    // The changes the events before the next block bring, in frame order (those of one frame as they came).
    static constexpr int32_t kChangeRoom = 4096;
    std::array<note_change, kChangeRoom> changes{};
    int32_t changeCount = 0;
    uint8_t chunk[16] = {'T', 'V', 'S', 'T', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::string mode;
    float parameters[2] = {0.25f, 0.75f};
    vst2::Rect editorRect{0, 0, 160, 240};
};

TestVST2* gLoaded = nullptr;

void Change(TestVST2& self, int32_t delta, float level)
{
    if (self.changeCount == TestVST2::kChangeRoom) return;
    int32_t at = self.changeCount++;
    for (; at > 0 && self.changes[static_cast<size_t>(at - 1)].delta > delta; --at)
        self.changes[static_cast<size_t>(at)] = self.changes[static_cast<size_t>(at - 1)];
    self.changes[static_cast<size_t>(at)] = {delta, level};
}

TestVST2* Self(vst2::Effect* effect)
{
    return reinterpret_cast<TestVST2*>(effect->object);
}

intptr_t Dispatcher(vst2::Effect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    TestVST2* self = Self(effect);
    switch (opcode)
    {
    case vst2::op::kOpen:
        if (self->mode == "throw-open") throw std::runtime_error("refuses to open");
        return 0;
    case vst2::op::kClose:
        ++gVST2Log.closes;
        if (gLoaded == self) gLoaded = nullptr;
        delete self;
        return 0;
    case vst2::op::kSetProgram:
        self->program = static_cast<int32_t>(value);
        return 0;
    case vst2::op::kGetProgram:
        return self->program;
    case vst2::op::kGetProgramName:
        std::snprintf(static_cast<char*>(ptr), 24, "Prog %d", self->program);
        return 1;
    case vst2::op::kGetProgramNameIndexed:
        if (index < 0 || index >= effect->numPrograms) return 0;
        if (self->mode == "empties")
            std::strcpy(static_cast<char*>(ptr), "empty");
        else if (self->mode == "named")
        {
            static const char* const kNames[] = {"Grand \"Concert\" Piano", " - -", "Warm Strings"};
            std::strcpy(static_cast<char*>(ptr), kNames[index]);
        }
        else
            std::snprintf(static_cast<char*>(ptr), 24, "Prog %d", index);
        return 1;
    case vst2::op::kCanDo:
        return self->mode == "midinames" &&
                       std::strcmp(static_cast<const char*>(ptr), "midiProgramNames") == 0
                   ? 1
                   : 0;
    case vst2::op::kGetMidiProgramName:
    {
        // Three programs of bank 1/2, the second without a name.
        auto* record = static_cast<vst2::MidiProgramName*>(ptr);
        if (self->mode != "midinames" || record->thisProgramIndex < 0 || record->thisProgramIndex > 2)
            return 0;
        const int32_t at = record->thisProgramIndex;
        std::snprintf(record->name, sizeof record->name, "%s", at == 1 ? "" : at == 0 ? "Bright" : "Dark");
        record->midiProgram = static_cast<int8_t>(10 + at);
        record->midiBankMsb = 1;
        record->midiBankLsb = 2;
        record->parentCategoryIndex = -1;
        return 3;
    }
    case vst2::op::kSetSampleRate:
        gVST2Log.sampleRate = opt;
        return 0;
    case vst2::op::kSetBlockSize:
        gVST2Log.blockSize = static_cast<int32_t>(value);
        return 0;
    case vst2::op::kMainsChanged:
    {
        gVST2Log.mains = static_cast<int32_t>(value);
        // Asks the host for its time as a plug-in does when it starts.
        auto* time = reinterpret_cast<vst2::TimeInfo*>(
            self->host(effect, vst2::host_op::kGetTime, 0, vst2::time_flag::kPpqPosValid, nullptr, 0));
        if (time != nullptr)
        {
            gVST2Log.hostTempo = time->tempo;
            gVST2Log.hostFlags = time->flags;
        }
        return 0;
    }
    case vst2::op::kSetProgramName:
        std::strncpy(gVST2Log.programName, static_cast<const char*>(ptr), sizeof gVST2Log.programName - 1);
        return 0;
    case vst2::op::kGetParamName:
        if (index == 0) std::strcpy(static_cast<char*>(ptr), "Cutoff");
        if (index == 1) std::strcpy(static_cast<char*>(ptr), "Resonance");
        return 0;
    case vst2::op::kGetChunk:
        *static_cast<void**>(ptr) = self->chunk;
        return sizeof self->chunk;
    case vst2::op::kSetChunk:
        ++gVST2Log.setChunks;
        if (value == sizeof self->chunk) std::memcpy(self->chunk, ptr, sizeof self->chunk);
        return 0;
    case vst2::op::kProcessEvents:
    {
        auto* list = static_cast<vst2::Events<1>*>(ptr);
        for (int32_t i = 0; i < list->numEvents; ++i)
        {
            const auto* midi = static_cast<const vst2::MidiEvent*>(list->events[i]);
            const int32_t at = gVST2Log.events % 256;
            for (int k = 0; k < 3; ++k)
                gVST2Log.lastStatus[at][k] = static_cast<uint8_t>(midi->midiData[k]);
            gVST2Log.lastDelta[at] = midi->deltaFrames;
            gVST2Log.lastNoteLength[at] = midi->noteLength;
            ++gVST2Log.events;
            const uint8_t status = static_cast<uint8_t>(midi->midiData[0]) & 0xF0;
            if (status == 0x90 && midi->midiData[2] != 0)
                Change(*self, midi->deltaFrames, static_cast<float>(midi->midiData[2]) / 127.0f * 0.5f);
            else if (status == 0x80 || status == 0x90)
                Change(*self, midi->deltaFrames, -1.0f);
        }
        return 1;
    }
    case vst2::op::kGetEffectName:
        std::strcpy(static_cast<char*>(ptr), self->mode == "battery" ? "VQ Test Battery" : "VQ Test VST2");
        return 1;
    case vst2::op::kGetVendorString:
        std::strcpy(static_cast<char*>(ptr), "Velquor Tests");
        return 1;
    case vst2::op::kGetProductString:
        std::strcpy(static_cast<char*>(ptr), "Test Product");
        return 1;
    case vst2::op::kGetVstVersion:
        return 2400;
    case vst2::op::kEditGetRect:
        if (self->mode != "editor") return 0;
        *static_cast<vst2::Rect**>(ptr) = &self->editorRect;
        return 1;
    case vst2::op::kEditOpen:
        ++gVST2Log.editorOpens;
        gVST2Log.editorParent = reinterpret_cast<uintptr_t>(ptr);
        return 1;
    case vst2::op::kEditIdle:
        ++gVST2Log.editorIdles;
        return 0;
    case vst2::op::kEditClose:
        ++gVST2Log.editorCloses;
        return 0;
    default:
        return 0;
    }
}

void ProcessReplacing(vst2::Effect* effect, float** inputs, float** outputs, int32_t frames)
{
    TestVST2* self = Self(effect);
    if (self->mode == "effect")
    {
        for (int32_t c = 0; c < effect->numOutputs && c < effect->numInputs; ++c)
            for (int32_t i = 0; i < frames; ++i)
                outputs[c][i] = 2.0f * inputs[c][i];
        return;
    }
    const auto fill = [self, effect, outputs](int32_t from, int32_t to)
    {
        const float level = self->held > 0 ? self->level : 0.0f;
        for (int32_t c = 0; c < effect->numOutputs; ++c)
            for (int32_t i = from; i < to; ++i)
                outputs[c][i] = level;
    };
    // Each change from its frame on (one at or past the block's end from the next block's start).
    int32_t done = 0;
    for (int32_t i = 0; i < self->changeCount; ++i)
    {
        const note_change& change = self->changes[static_cast<size_t>(i)];
        const int32_t at = std::clamp(change.delta, done, std::max(done, frames));
        fill(done, at);
        done = at;
        if (change.level >= 0.0f)
            ++self->held, self->level = change.level;
        else if (self->held > 0)
            --self->held;
    }
    self->changeCount = 0;
    fill(done, frames);
}

float GetParameter(vst2::Effect* effect, int32_t index)
{
    return index >= 0 && index < 2 ? Self(effect)->parameters[index] : 0.0f;
}

void SetParameter(vst2::Effect* effect, int32_t index, float value)
{
    if (index >= 0 && index < 2) Self(effect)->parameters[index] = value;
}
} // namespace

extern "C" __attribute__((visibility("default"))) TestVST2Log* VQTestVST2Log()
{
    return &gVST2Log;
}

extern "C" __attribute__((visibility("default"))) intptr_t VQTestVST2AskSize(int32_t width, int32_t height)
{
    if (gLoaded == nullptr) return -1;
    return gLoaded->host(&gLoaded->effect, vst2::host_op::kSizeWindow, width, height, nullptr, 0);
}

// The user picks a program in the loaded plug-in's own editor: the plug-in switches and tells the host its
// display changed, as plug-ins do. The host's answer.
extern "C" __attribute__((visibility("default"))) intptr_t VQTestVST2PickProgram(int32_t program)
{
    if (gLoaded == nullptr) return -1;
    gLoaded->program = program;
    return gLoaded->host(&gLoaded->effect, vst2::host_op::kUpdateDisplay, 0, 0, nullptr, 0);
}

// C++ reserves the name main for programs: the entry point gets it as its symbol name only.
extern "C" __attribute__((visibility("default"))) vst2::Effect*
VQTestVST2Entry(vst2::HostCallback host) __asm__("main");

vst2::Effect* VQTestVST2Entry(vst2::HostCallback host)
{
    if (host == nullptr || host(nullptr, vst2::host_op::kVersion, 0, 0, nullptr, 0) == 0) return nullptr;
    auto* self = new TestVST2;
    self->host = host;
    const char* mode = std::getenv("VQ_TEST_VST2_MODE");
    self->mode = mode != nullptr ? mode : "";
    vst2::Effect& e = self->effect;
    e.magic = vst2::kMagic;
    e.dispatcher = &Dispatcher;
    e.setParameter = &SetParameter;
    e.getParameter = &GetParameter;
    e.numPrograms = self->mode == "empties" ? 128 : self->mode == "none" || self->mode == "midinames" ? 0 : 3;
    e.numParams = self->mode == "params" ? 2 : 0;
    e.numInputs = self->mode == "effect" ? 2 : 0;
    e.numOutputs = self->mode == "four" ? 4 : 2;
    e.flags =
        self->mode == "effect" ? vst2::flag::kCanReplacing : vst2::flag::kIsSynth | vst2::flag::kCanReplacing;
    if (self->mode == "editor") e.flags |= vst2::flag::kHasEditor;
    if (self->mode != "params") e.flags |= vst2::flag::kProgramChunks;
    e.object = self;
    e.uniqueID = 0x56515432; // 'VQT2'
    e.version = 1;
    e.processReplacing = &ProcessReplacing;
    gLoaded = self;
    return &e;
}
