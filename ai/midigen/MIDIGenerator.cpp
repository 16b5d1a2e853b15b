/*
 * Generates music event by event with two models: the base model turns the rows so far into a
 * hidden vector, and the token model expands that vector into the ids of the next event, one at a
 * time. Each id is drawn under a mask that keeps the event well formed, and the finished row is
 * appended to the matrix and fed to the base model on the next pass. The base model's caches last
 * for the whole call, while the token model's are dropped for each event. The tensors wrap local
 * buffers, so a buffer must stay alive and unchanged until the run that reads it is over.
 */
#include "ai/midigen/MIDIGenerator.h"

#include "ai/midigen/MIDIGenIoBinding.h"
#include "ai/midigen/MIDISampling.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

MIDIGenerator::MIDIGenerator(Ort::Session& base, Ort::Session& token, const Ort::MemoryInfo& memory,
                             const MIDITokenizer& tokenizer)
    : fBase(base), fToken(token), fMemory(memory), fTokenizer(tokenizer)
{
}

// Sets 1 for each id that may be sampled at this position and 0 for the rest. Position 0 takes an
// event id or the end id, position p takes a value of parameter p - 1, and whatever lies past the
// event's parameters or after the end takes only padding. With three parameters, positions 1 to 3
// are values and position 4 is padding.
void MIDIGenerator::BuildMask(std::vector<float>& mask, bool ended, size_t position,
                              const std::vector<std::string>* parameters,
                              const std::set<int32_t>& forbiddenChannels) const
{
    std::fill(mask.begin(), mask.end(), 0.0f);
    auto allow = [&mask](int64_t id)
    {
        if (id >= 0 && static_cast<size_t>(id) < mask.size()) mask[static_cast<size_t>(id)] = 1.0f;
    };
    if (ended)
        allow(fTokenizer.pad_id);
    else if (position == 0)
    {
        // Controller events are never generated: the models produce poor ones.
        const int64_t controlChange = fTokenizer.event_id_of.at("control_change");
        for (const auto& [name, id] : fTokenizer.event_id_of)
            if (id != controlChange) allow(id);
        // Without this the model could never end the sequence itself, and only the event limit or
        // the callback would stop it.
        allow(fTokenizer.eos_id);
    }
    else if (!parameters || position > parameters->size())
        allow(fTokenizer.pad_id);
    else
    {
        // Position 0 holds the event id, so the parameter names are offset by one.
        const std::string& parameter = (*parameters)[position - 1];
        const std::vector<int64_t>& block = fTokenizer.parameter_id_blocks.at(parameter);
        // The index in a block is the parameter's value, so a forbidden channel 9 leaves out
        // block[9]. Other parameters are not filtered.
        for (size_t v = 0; v < block.size(); ++v)
            if (parameter != "channel" || !forbiddenChannels.count(static_cast<int32_t>(v))) allow(block[v]);
    }
}

// Starts from one row with the begin id plus the prompt's rows, and repeats base run, token runs
// and append until the end id is sampled, onEvent returns false or kMaxEvents rows are reached.
// The prompt counts towards that limit, so one that already fills it generates nothing.
void MIDIGenerator::Generate(const std::vector<std::vector<int64_t>>& prompt, float temperature, float topP,
                             int32_t topK, const std::set<int32_t>& forbiddenChannels, std::mt19937& rng,
                             const EventCallback& onEvent)
{
    // Written as a negation so that NaN is refused too; 0 would make the inverse below infinite.
    if (!(temperature > 0.0f)) throw std::invalid_argument("The sampling temperature must be above 0.");
    const size_t T = static_cast<size_t>(fTokenizer.max_token_seq);
    const size_t V = static_cast<size_t>(fTokenizer.vocab_size);

    // Rows lie one after another, T ids each; the first is the begin id followed by padding.
    std::vector<int64_t> matrix(T, fTokenizer.pad_id);
    matrix[0] = fTokenizer.bos_id;
    if (!prompt.empty() && !prompt.front().empty())
        for (const std::vector<int64_t>& row : prompt)
        {
            if (row.size() != T) throw std::runtime_error("Inconsistent prompt lengths across batch.");
            matrix.insert(matrix.end(), row.begin(), row.end());
        }
    // Rows present, the begin row included: a prompt of 3 rows gives 4. past counts those the base
    // model's caches already hold.
    int64_t cur = static_cast<int64_t>(matrix.size() / T);
    int64_t past = 0;

    Ort::AllocatorWithDefaultOptions allocator;
    const std::string hiddenName = fBase.GetOutputNameAllocated(0, allocator).get();
    const int64_t E = fBase.GetOutputTypeInfo(0).GetTensorTypeAndShapeInfo().GetShape().at(2);
    // A dimension that is not fixed is reported as -1, which could not size hiddenRow.
    if (E <= 0) throw std::runtime_error("The base model's hidden size is not a fixed number.");

    MIDIGenValueMap baseInputs, baseOutputs, tokenInputs, tokenOutputs;
    std::vector<int64_t> xRows;
    std::vector<float> hiddenRow(static_cast<size_t>(E));
    std::vector<float> logits(V), mask(V);
    int64_t previousId = 0;
    const float inverseTemperature = 1.0f / temperature;
    const Ort::RunOptions runOptions;

    while (cur < kMaxEvents)
    {
        // All rows on the first pass, for example 4 with past at 0, and 1 on each later pass.
        const int64_t fresh = cur - past;
        if (matrix.size() < static_cast<size_t>(cur) * T)
            throw std::logic_error(
                "Model0 input 'x' data slicing out of bounds. Absolute start: " + std::to_string(past * T) +
                ", Tokens to copy: " + std::to_string(fresh * T) + ", Total size: " +
                std::to_string(matrix.size()) + ", Batch: 0, current_num_events: " + std::to_string(cur) +
                ", past_num_events: " + std::to_string(past) +
                ", num_events_this_step: " + std::to_string(fresh));

        // The base model sees only the events that are new since its last run; its caches hold the rest.
        xRows.assign(matrix.begin() + past * static_cast<int64_t>(T),
                     matrix.begin() + cur * static_cast<int64_t>(T));
        const std::array<int64_t, 3> xShape = {1, fresh, static_cast<int64_t>(T)};
        // Made anew on each pass: it wraps xRows without copying, and the assignment above changes
        // the buffer's length and may move it.
        baseInputs.insert_or_assign("x",
                                    Ort::Value::CreateTensor<int64_t>(fMemory, xRows.data(), xRows.size(),
                                                                      xShape.data(), xShape.size()));
        const std::array<int64_t, 3> hiddenShape = {1, fresh, E};
        // ApplyIoBinding creates only the cache outputs, so this one must be in the map
        // beforehand, sized for this pass's rows.
        baseOutputs.insert_or_assign(
            hiddenName, Ort::Value::CreateTensor<float>(allocator, hiddenShape.data(), hiddenShape.size()));
        {
            // The caches go from past to cur positions: 0 to 4 on a first pass with 4 rows, then 4
            // to 5.
            Ort::IoBinding binding = ApplyIoBinding(fBase, baseInputs, baseOutputs, past, cur);
            fBase.Run(runOptions, binding);
        }
        const Ort::Value& hidden = baseOutputs.at(hiddenName);
        const std::vector<int64_t> shape = hidden.GetTensorTypeAndShapeInfo().GetShape();
        if (shape.size() != 3 || shape[1] < 1 || shape[2] != E)
            throw std::runtime_error("The base model returned a hidden state of the wrong shape.");
        // Only the newest row predicts the next event; with 4 rows the first 3 * E floats are
        // skipped.
        const float* last = hidden.GetTensorData<float>() + (shape[1] - 1) * E;
        std::copy(last, last + E, hiddenRow.begin());

        // The token model's cache starts anew for every event.
        std::vector<int64_t> sampled;
        bool ended = false;
        const std::vector<std::string>* parameters = nullptr;
        // Emptying the outputs is what restarts the cache: ApplyIoBinding then finds no "present"
        // tensor and makes empty ones.
        tokenOutputs.clear();
        tokenInputs.clear();
        for (size_t i = 0; i < T; ++i)
        {
            // Taken before sampling, because the position that draws the end id sets ended itself
            // and must still be followed by one more.
            const bool endedBefore = ended;
            BuildMask(mask, ended, i, parameters, forbiddenChannels);
            if (i == 0)
            {
                const std::array<int64_t, 3> oneRow = {1, 1, E};
                tokenInputs.insert_or_assign(
                    "hidden", Ort::Value::CreateTensor<float>(fMemory, hiddenRow.data(), hiddenRow.size(),
                                                              oneRow.data(), oneRow.size()));
                // The first step passes the hidden row and no tokens; the address of previousId
                // merely gives the empty tensor a pointer.
                const std::array<int64_t, 2> noTokens = {1, 0};
                tokenInputs.insert_or_assign("x", Ort::Value::CreateTensor<int64_t>(fMemory, &previousId, 0,
                                                                                    noTokens.data(),
                                                                                    noTokens.size()));
            }
            else
            {
                // The tensor below wraps this variable, which is why it is declared outside the
                // loops and changed only between runs.
                previousId = sampled.back();
                const std::array<int64_t, 2> oneToken = {1, 1};
                tokenInputs.insert_or_assign("x", Ort::Value::CreateTensor<int64_t>(fMemory, &previousId, 1,
                                                                                    oneToken.data(),
                                                                                    oneToken.size()));
                // The hidden row is in the cache after the first step, so later steps pass zero
                // rows. The entry stays in the map, so setting it once is enough.
                if (i == 1)
                {
                    const std::array<int64_t, 3> noRows = {1, 0, E};
                    tokenInputs.insert_or_assign(
                        "hidden", Ort::Value::CreateTensor<float>(fMemory, hiddenRow.data(), 0, noRows.data(),
                                                                  noRows.size()));
                }
            }
            const std::array<int64_t, 3> yShape = {1, 1, static_cast<int64_t>(V)};
            // Wraps logits, so the run writes its result straight into that vector.
            tokenOutputs.insert_or_assign("y", Ort::Value::CreateTensor<float>(fMemory, logits.data(),
                                                                               logits.size(), yShape.data(),
                                                                               yShape.size()));
            {
                // Each step adds one position, first the hidden row and then one token, so step i
                // finds i cached positions and leaves i + 1.
                Ort::IoBinding binding = ApplyIoBinding(fToken, tokenInputs, tokenOutputs,
                                                        static_cast<int64_t>(i), static_cast<int64_t>(i + 1));
                fToken.Run(runOptions, binding);
            }

            std::vector<float> probabilities(logits);
            // Dividing by the temperature before the softmax sets the spread: 0.5 doubles the gaps
            // between logits and sharpens the choice, 2 halves them and flattens it.
            for (float& p : probabilities)
                p *= inverseTemperature;
            MaskedSoftmax(probabilities, mask);
            const int64_t id = SampleToken(probabilities, topP, topK, rng);
            sampled.push_back(id);

            if (i == 0 && !ended)
            {
                // The first id decides the event's parameters, and with them the masks of the
                // following positions. An id that names no event ends the sequence like the end
                // id.
                auto named = fTokenizer.event_name_of.find(id);
                if (id == fTokenizer.eos_id || named == fTokenizer.event_name_of.end())
                    ended = true;
                else
                    parameters = &fTokenizer.events.at(named->second);
            }
            // An ended sequence gets one forced padding position after its end id.
            if (endedBefore) break;
            // An event with 3 parameters stops after i = 3, with 4 ids sampled. One without
            // parameters still gets a padding position, since i must be at least 1.
            if (i >= 1 && parameters && parameters->size() <= i) break;
        }

        // Fills the row up to T ids, as the slicing by cur * T relies on rows of equal length.
        sampled.resize(T, fTokenizer.pad_id);
        matrix.insert(matrix.end(), sampled.begin(), sampled.end());
        // Called before the test for the end, so the callback also receives the row that holds the
        // end id.
        if (onEvent && !onEvent(sampled, 1)) break;
        if (ended) break;
        // past must take the old cur before it grows; the next pass then has exactly the row just
        // appended as new.
        past = cur;
        cur += 1;
    }
}
