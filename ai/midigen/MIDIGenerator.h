#pragma once

#include "ai/midigen/MIDITokenizer.h"

#include <onnxruntime_cxx_api.h>

#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <vector>

// One generation on the loaded models: continues a prompt of token rows event by event.
class MIDIGenerator
{
public:
    // Receives each new row and the batch size (1); returns whether to go on.
    using EventCallback = std::function<bool(const std::vector<int64_t>& row, int32_t batch)>;

    // A fixed ceiling on the events of one call; the callback is the real limit.
    static constexpr int64_t kMaxEvents = 1280000;

    MIDIGenerator(Ort::Session& base, Ort::Session& token, const Ort::MemoryInfo& memory,
                  const MIDITokenizer& tokenizer);

    // Runs until the model ends the sequence, the callback says stop or the ceiling is reached. Throws
    // std::invalid_argument for a temperature of 0 or below, std::runtime_error for a prompt row that is not
    // max_token_seq long, and Ort::Exception for what ONNX Runtime refuses.
    void Generate(const std::vector<std::vector<int64_t>>& prompt, float temperature, float topP,
                  int32_t topK, const std::set<int32_t>& forbiddenChannels, std::mt19937& rng,
                  const EventCallback& onEvent);

private:
    // The allowed ids of one token position.
    void BuildMask(std::vector<float>& mask, bool ended, size_t position,
                   const std::vector<std::string>* parameters,
                   const std::set<int32_t>& forbiddenChannels) const;

    Ort::Session& fBase;
    Ort::Session& fToken;
    const Ort::MemoryInfo& fMemory;
    const MIDITokenizer& fTokenizer;
};
