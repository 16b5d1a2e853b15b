#pragma once

#include "framework/OnnxRuntime.h"
#include "framework/PString.h"

#include <onnxruntime_cxx_api.h>

#include <cstdint>
#include <functional>
#include <memory>

// The two transformer models of the local generator, loaded once and kept between generations. The process
// holds one instance at a time; a generation holds it too while it runs (HoldMIDIGenModels), so an unload
// meanwhile frees it when that generation ends. The instance is ended (EndMIDIGenModels) by the program's
// shutdown and the plug-in module's end, never by a static destructor: those run after ONNX Runtime's own
// statics may be gone, and in a host after or during its teardown.
struct MIDIGenModels
{
    MIDIGenModels();
    ~MIDIGenModels();
    MIDIGenModels(const MIDIGenModels&) = delete;
    MIDIGenModels& operator=(const MIDIGenModels&) = delete;

    OnnxRuntimeRequired runtime;
    Ort::Env env{ORT_LOGGING_LEVEL_WARNING, "music-gen"};
    Ort::SessionOptions options;
    // For tensors that wrap the generator's own buffers.
    Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    Ort::Session base{nullptr};  // "model1.ort": token rows in, one hidden vector per event out
    Ort::Session token{nullptr}; // "model2.ort": the next token's logits
};

using MIDIGenProgress = std::function<void(const PString& text, float fraction)>;

// Loads both models and checks that they have the tensors the generator binds (names, element types, fixed
// hidden size and cache dimensions). Throws Ort::Exception or std::runtime_error with the reason; the loaded
// instance is then left as it was. A loaded instance is replaced. After EndMIDIGenModels it throws
// std::runtime_error (kMIDIGenModelsEnded) and loads nothing.
MIDIGenModels* LoadMIDIGenModels(const PString& basePath, const PString& tokenPath,
                                 const MIDIGenProgress& progress);

// Lets go of the loaded models; nothing happens when none are loaded. A generation still holding them frees
// them when it ends.
void UnloadMIDIGenModels();

// The loaded models, or null. Valid until the next load or unload.
MIDIGenModels* LoadedMIDIGenModels();

// The loaded models, or null, kept alive for as long as the caller holds them (a generation on a worker).
std::shared_ptr<MIDIGenModels> HoldMIDIGenModels();

// The end of the local generator for this program or plug-in module: stops the generations on the loaded
// models at their next event, waits until every instance (a load in progress too) is gone, its sessions
// released before its environment, and refuses every later load. Safe to call more than once.
void EndMIDIGenModels();

// Loads are allowed again: a plug-in module started again in a process that kept its static objects.
void ReopenMIDIGenModels();

// True from the end to a reopening: a generation stops at its next event.
bool MIDIGenModelsEnded();

// How many model instances exist (loaded, held by a generation or being loaded).
int32_t LiveMIDIGenModels();

// The reason a load gives after the end.
inline constexpr const char* kMIDIGenModelsEnded =
    "The local generator is shutting down: its models can no longer be loaded.";

// The checks of LoadMIDIGenModels for one session: empty when the session is usable as the base model
// (isBase) or the token model, else the reason.
std::string CheckMIDIGenModel(const Ort::Session& session, bool isBase);
