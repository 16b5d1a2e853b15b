#pragma once

#include "framework/OnnxRuntime.h"
#include "framework/PString.h"

#include <onnxruntime_cxx_api.h>

#include <functional>

// The two transformer models of the local generator, loaded once and kept between generations. Loading,
// generating and unloading run one at a time (the editor starts them from its message handlers), so the
// process-wide instance has no lock.
struct MIDIGenModels
{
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
// instance is then left as it was. A loaded instance is replaced.
MIDIGenModels* LoadMIDIGenModels(const PString& basePath, const PString& tokenPath,
                                 const MIDIGenProgress& progress);

// Releases the loaded models; nothing happens when none are loaded.
void UnloadMIDIGenModels();

// The loaded models, or null.
MIDIGenModels* LoadedMIDIGenModels();

// The checks of LoadMIDIGenModels for one session: empty when the session is usable as the base model
// (isBase) or the token model, else the reason.
std::string CheckMIDIGenModel(const Ort::Session& session, bool isBase);
