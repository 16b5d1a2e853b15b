#pragma once

#include "ai/midigen/AIMIDIEvent.h"
#include "framework/PString.h"
#include "framework/TArray.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class PBuffer;

// One request to the local generator, filled by the composition and phrase generators. The options and the
// seed are kept in a composition as the "OMIM" chunk so that reopening it restores them.
struct MIDIGenParameters
{
    int32_t length = 0;  // ticks (256 per quarter note) from the start of the prompt
    int32_t lead_in = 0; // result: ticks cut from the start of the generated music
    uint8_t key = 0;
    uint8_t minor = 0;
    uint8_t numerator = 4;
    uint8_t denominator_exp = 2;
    int16_t tempo = 120;
    uint8_t reuse_seed = 0;
    int32_t seed = 0; // result: the seed used
    float temperature = 1.0f;
    float top_p = 0.98f;
    int32_t top_k = 10;
    // Continuing: a generated list that no prompt track carries becomes a new track instead of going.
    uint8_t add_unmatched = 0;
    uint8_t ignore_prompt = 0;
    PString base_model_path;
    PString token_model_path;
    TArray<AIMIDIEvent> prompt; // notes in time order
    TArray<uint8_t> programs;   // General MIDI programs in track order; bit 7 set: a drum kit
    std::function<void(const PString& text, float fraction)> progress;

    // Not stored. Set from another thread to stop the generation after the current event.
    const std::atomic<bool>* cancel = nullptr;
    // The editor's "unload_model_after_each_generation".
    bool unloadAfter = false;
    // Result: why the request ended without its music (models that cannot load or run, a refused prompt,
    // a cancel); empty on success.
    std::string error;

    // Appends the "OMIM" chunk.
    void Write(PBuffer& out) const;
    // Reads the chunk at in's cursor: 0, or -1 (the record unchanged) when there is none or it is of another
    // version or broken.
    int32_t Read(PBuffer& in);
};

// The seed of the last generation (0 before any); reopening a composition restores it from its chunk.
int32_t LastMIDIGenSeed();
void SetLastMIDIGenSeed(int32_t seed);
