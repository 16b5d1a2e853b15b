#include "ai/midigen/GenerateMIDI.h"

#include "ai/midigen/MIDIGenModels.h"
#include "ai/midigen/MIDIGenerator.h"
#include "ai/midigen/MIDITokenizer.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <stdexcept>

namespace
{

constexpr uint8_t kGeneratedDrumChannel = 9;
constexpr int32_t kLeadInBeatTicks = 256;

bool IsChannelEvent(const AIMIDIEvent& e)
{
    return e.kind == midi_event_kind::kNote || e.kind == midi_event_kind::kControlChange ||
           e.kind == midi_event_kind::kPatchChange;
}

int32_t NewSeed()
{
    std::random_device device;
    int32_t seed = 0;
    // 0 means "no seed yet"; never hand it out.
    while (seed == 0)
        seed = static_cast<int32_t>(device());
    return seed;
}

// The event cap of one request: room for dense music over the requested length, never above the generator's
// own ceiling.
int64_t EventCap(int32_t length)
{
    const int64_t ticks = std::max<int64_t>(length, 0);
    return std::min<int64_t>(MIDIGenerator::kMaxEvents, 4096 + ticks / 2);
}

} // namespace

void LeadInSearch::See(const AIMIDIEvent& e)
{
    if (fFound || e.kind != midi_event_kind::kNote) return;
    if (e.data1 == kGeneratedDrumChannel && fDrumPitch < 0)
        fDrumPitch = e.data2;
    else if (e.data1 != kGeneratedDrumChannel || e.data2 != fDrumPitch)
    {
        fLeadIn = e.time;
        fFound = true;
    }
}

int32_t TrimGeneratedLeadIn(TArray<TArray<AIMIDIEvent>>& lists, int32_t leadIn)
{
    const int32_t cut = leadIn >= 3 * kLeadInBeatTicks ? leadIn / kLeadInBeatTicks * kLeadInBeatTicks : 0;
    if (cut == 0) return 0;
    for (int l = 0; l < lists.CountItems(); ++l)
    {
        TArray<AIMIDIEvent>& list = *lists.ItemAt(l);
        TArray<AIMIDIEvent> kept;
        bool reached = false;
        for (int i = 0; i < list.CountItems(); ++i)
        {
            AIMIDIEvent e = *list.ItemAt(i);
            if (!reached && e.time >= cut) reached = true;
            if (!reached && e.kind == midi_event_kind::kNote) continue;
            e.time = std::max(0, e.time - cut);
            kept.Add(e);
        }
        list = std::move(kept);
    }
    return cut;
}

std::vector<std::vector<int64_t>> BuildMIDIGenPrompt(const MIDIGenParameters& p,
                                                     const MIDITokenizer& tokenizer, int32_t& anchor)
{
    anchor = 0;
    std::vector<std::vector<int64_t>> rows;
    if (p.ignore_prompt != 0) return rows;
    std::vector<AIMIDIEvent> events;
    events.push_back({midi_event_kind::kTimeSignature, 0, 0, p.numerator, p.denominator_exp, 0, 0});
    events.push_back({midi_event_kind::kKeySignature, 0, 0, p.key, p.minor, 0, 0});
    AIMIDIEvent tempo{midi_event_kind::kTempo, 0, 0, 0, 0, 0, 0};
    tempo.SetTempo(static_cast<uint16_t>(p.tempo));
    events.push_back(tempo);
    for (int i = 0; i < p.programs.CountItems(); ++i)
    {
        const uint8_t program = *p.programs.ItemAt(i);
        const bool drums = (program & 0x80) != 0;
        events.push_back({midi_event_kind::kPatchChange, 0, static_cast<uint8_t>(i + 1),
                          static_cast<uint8_t>(drums ? kGeneratedDrumChannel : i),
                          static_cast<uint8_t>(program & 0x7F), 0, 0});
    }
    for (int i = 0; i < p.prompt.CountItems(); ++i)
        events.push_back(*p.prompt.ItemAt(i));
    for (const AIMIDIEvent& e : events)
    {
        std::string refusal;
        std::vector<int64_t> row = tokenizer.EncodeEvent(e, anchor, &refusal);
        if (row.empty()) throw std::runtime_error("The prompt cannot be given to the generator: " + refusal);
        rows.push_back(std::move(row));
    }
    return rows;
}

void GeneratedEventSink::Add(const AIMIDIEvent& event)
{
    if (IsChannelEvent(event) && event.data1 == kGeneratedDrumChannel)
    {
        if (fDrumList < 0)
        {
            fLists.Add(TArray<AIMIDIEvent>());
            fDrumList = fLists.CountItems() - 1;
        }
        fLists.ItemAt(fDrumList)->Add(event);
        return;
    }
    for (int i = 0; i < fLists.CountItems(); ++i)
    {
        TArray<AIMIDIEvent>& list = *fLists.ItemAt(i);
        if (!list.IsEmpty() && list.ItemAt(0)->track == event.track)
        {
            list.Add(event);
            return;
        }
    }
    TArray<AIMIDIEvent> list;
    list.Add(event);
    fLists.Add(std::move(list));
}

TArray<TArray<AIMIDIEvent>> GenerateMIDI(MIDIGenParameters& p)
{
    TArray<TArray<AIMIDIEvent>> result;
    p.error.clear();
    try
    {
        // Held for the whole run: an unload from another thread meanwhile frees them when the run ends.
        std::shared_ptr<MIDIGenModels> models = HoldMIDIGenModels();
        if (!models)
        {
            auto progress = p.progress;
            LoadMIDIGenModels(p.base_model_path, p.token_model_path, progress);
            models = HoldMIDIGenModels();
            if (!models) throw std::runtime_error("The model was unloaded before the generation started.");
        }
        const MIDITokenizer tokenizer;

        int32_t seed = LastMIDIGenSeed();
        if (seed == 0 || p.reuse_seed == 0) seed = NewSeed();
        SetLastMIDIGenSeed(seed);
        p.seed = seed;
        p.lead_in = 0;
        std::mt19937 rng(static_cast<uint32_t>(seed));
        if (p.progress) p.progress("Creating notes...", 0.0f);

        if (p.ignore_prompt == 0 && p.programs.IsEmpty() && p.prompt.IsEmpty()) p.programs.Add(0);

        int32_t anchor = 0;
        const std::vector<std::vector<int64_t>> rows = BuildMIDIGenPrompt(p, tokenizer, anchor);
        uint64_t beats = 0;
        for (const std::vector<int64_t>& row : rows)
            tokenizer.DecodeEvent(row, beats);

        GeneratedEventSink sink(result);
        LeadInSearch leadIn;
        const bool searchLeadIn = p.prompt.IsEmpty();
        const int64_t cap = EventCap(p.length);
        int64_t count = 0;
        bool cancelled = false;
        bool ended = false;
        const int32_t progressStart = anchor;

        MIDIGenerator generator(models->base, models->token, models->memory, tokenizer);
        generator.Generate(rows, p.temperature, p.top_p, p.top_k, {}, rng,
                           [&](const std::vector<int64_t>& row, int32_t)
                           {
                               if (MIDIGenModelsEnded())
                               {
                                   ended = true;
                                   return false;
                               }
                               if (p.cancel && p.cancel->load())
                               {
                                   cancelled = true;
                                   return false;
                               }
                               const AIMIDIEvent e = tokenizer.DecodeEvent(row, beats);
                               if (searchLeadIn) leadIn.See(e);
                               if (p.progress && p.length > progressStart)
                                   p.progress("Creating notes...",
                                              static_cast<float>(e.time - progressStart) /
                                                  static_cast<float>(p.length - progressStart));
                               if (e.time >= int64_t{p.length} + leadIn.LeadIn()) return false;
                               if (e.kind != midi_event_kind::kNone) sink.Add(e);
                               return ++count < cap;
                           });
        if (cancelled) p.error = "The generation was cancelled.";
        if (ended) p.error = "The generation was stopped: the local generator is shutting down.";
        if (p.progress) p.progress(PString(), -1.0f);

        p.lead_in = TrimGeneratedLeadIn(result, leadIn.LeadIn());
    }
    catch (const std::exception& e)
    {
        p.error = e.what();
        if (p.progress) p.progress(PString(), -1.0f);
    }
    if (p.unloadAfter) UnloadMIDIGenModels();
    return result;
}
