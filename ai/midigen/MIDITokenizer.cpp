#include "ai/midigen/MIDITokenizer.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace
{

// Events in the order their ids are allocated (the map would sort them by name).
struct EventLayout
{
    const char* name;
    std::vector<std::string> parameters;
};

const std::vector<EventLayout>& EventLayouts()
{
    static const std::vector<EventLayout> kLayouts = {
        {"note", {"time1", "time2", "track", "channel", "pitch", "velocity", "duration"}},
        {"patch_change", {"time1", "time2", "track", "channel", "patch"}},
        {"control_change", {"time1", "time2", "track", "channel", "controller", "value"}},
        {"set_tempo", {"time1", "time2", "track", "bpm"}},
        {"time_signature", {"time1", "time2", "track", "nn", "dd"}},
        {"key_signature", {"time1", "time2", "track", "sf", "mi"}},
    };
    return kLayouts;
}

struct ParameterSize
{
    const char* name;
    int32_t values;
};

constexpr ParameterSize kParameterSizes[] = {
    {"time1", 128}, {"time2", 16},     {"duration", 2048}, {"track", 128},      {"channel", 16},
    {"pitch", 128}, {"velocity", 128}, {"patch", 128},     {"controller", 128}, {"value", 128},
    {"bpm", 384},   {"nn", 16},        {"dd", 4},          {"sf", 15},          {"mi", 2},
};

constexpr int32_t kTicksPerStep = 16;
constexpr int32_t kStepsPerBeat = 16;
constexpr int32_t kTicksPerBeat = kTicksPerStep * kStepsPerBeat;

// The layout's event names by kind (index = kind).
constexpr const char* kEventNameOfKind[] = {nullptr,         "note",      "control_change", "time_signature",
                                            "key_signature", "set_tempo", "patch_change"};

int32_t FloorDiv(int32_t a, int32_t b)
{
    int32_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Sharps (positive) or flats of a key; a minor key has the signature of its relative major.
int32_t KeySignatureOf(int32_t tonic, int32_t minor)
{
    const int32_t u = minor == 1 ? tonic + 3 : tonic;
    int32_t s = (7 * u) % 12;
    if (s > 6 || (minor == 1 && s > 4)) s -= 12;
    return s;
}

} // namespace

MIDITokenizer::MIDITokenizer()
{
    int64_t next = 0;
    auto allocate = [&next](int32_t count)
    {
        std::vector<int64_t> ids;
        for (int32_t i = 0; i < count; ++i)
            ids.push_back(next++);
        return ids;
    };
    pad_id = allocate(1).front();
    bos_id = allocate(1).front();
    eos_id = allocate(1).front();
    size_t longest = 0;
    for (const EventLayout& layout : EventLayouts())
    {
        events[layout.name] = layout.parameters;
        longest = std::max(longest, layout.parameters.size());
    }
    for (const ParameterSize& p : kParameterSizes)
        event_parameters[p.name] = p.values;
    for (const EventLayout& layout : EventLayouts())
        event_id_of[layout.name] = allocate(1).front();
    for (const auto& [name, id] : event_id_of)
        event_name_of[id] = name;
    for (const ParameterSize& p : kParameterSizes)
        parameter_id_blocks[p.name] = allocate(p.values);
    vocab_size = static_cast<int32_t>(next);
    max_token_seq = static_cast<int32_t>(longest) + 1;
}

bool MIDITokenizer::InBlock(const std::string& parameter, int64_t id) const
{
    const std::vector<int64_t>& block = parameter_id_blocks.at(parameter);
    return id >= block.front() && id <= block.back();
}

std::vector<int64_t> MIDITokenizer::EncodeEvent(const AIMIDIEvent& event, int32_t& anchor,
                                                std::string* refusal) const
{
    auto refuse = [refusal](const char* format, long value)
    {
        if (refusal)
        {
            char text[160];
            std::snprintf(text, sizeof text, format, value);
            *refusal = text;
        }
        return std::vector<int64_t>{};
    };
    std::vector<int64_t> row;
    const bool known = event.kind > 0 && event.kind < static_cast<int32_t>(std::size(kEventNameOfKind));
    if (known)
    {
        const std::string name = kEventNameOfKind[event.kind];
        if (event.time < anchor)
            return refuse("event at tick %ld lies before the previous event", event.time);
        const int32_t d = FloorDiv(event.time - anchor, kTicksPerStep);
        const int32_t q = d / kStepsPerBeat;
        const int32_t r = d - kStepsPerBeat * q;
        if (q >= event_parameters.at("time1"))
            return refuse("a gap of %ld beats between events is too long", q);
        if (event.track >= event_parameters.at("track"))
            return refuse("track %ld is out of range", event.track);
        const bool hasChannel = event.kind == midi_event_kind::kNote ||
                                event.kind == midi_event_kind::kControlChange ||
                                event.kind == midi_event_kind::kPatchChange;
        if (hasChannel && event.data1 >= event_parameters.at("channel"))
            return refuse("channel %ld is out of range", event.data1);

        std::vector<int64_t> values; // (parameter value) in row order after track
        switch (event.kind)
        {
        case midi_event_kind::kNote:
            if (event.data2 > 127) return refuse("pitch %ld is out of range", event.data2);
            if (event.data3 > 127) return refuse("velocity %ld is out of range", event.data3);
            if (event.duration < 0 || event.duration / kTicksPerStep >= event_parameters.at("duration"))
                return refuse("note length %ld is out of range", event.duration);
            values = {First("channel") + event.data1, First("pitch") + event.data2,
                      First("velocity") + event.data3, First("duration") + event.duration / kTicksPerStep};
            break;
        case midi_event_kind::kControlChange:
            if (event.data2 > 127) return refuse("controller %ld is out of range", event.data2);
            if (event.data3 > 127) return refuse("controller value %ld is out of range", event.data3);
            values = {First("channel") + event.data1, First("controller") + event.data2,
                      First("value") + event.data3};
            break;
        case midi_event_kind::kTimeSignature:
            if (event.data1 < 1 || event.data1 > event_parameters.at("nn"))
                return refuse("time signature numerator %ld is out of range", event.data1);
            if (event.data2 < 1 || event.data2 > event_parameters.at("dd"))
                return refuse("time signature denominator exponent %ld is out of range", event.data2);
            values = {First("nn") + event.data1 - 1, First("dd") + event.data2 - 1};
            break;
        case midi_event_kind::kKeySignature:
            if (event.data1 > 11) return refuse("key %ld is out of range", event.data1);
            if (event.data2 > 1) return refuse("key mode %ld is out of range", event.data2);
            values = {First("sf") + 7 + KeySignatureOf(event.data1, event.data2), First("mi") + event.data2};
            break;
        case midi_event_kind::kTempo:
            if (event.Tempo() >= event_parameters.at("bpm"))
                return refuse("tempo %ld is out of range", event.Tempo());
            values = {First("bpm") + event.Tempo()};
            break;
        case midi_event_kind::kPatchChange:
            if (event.data2 > 127) return refuse("program %ld is out of range", event.data2);
            values = {First("channel") + event.data1, First("patch") + event.data2};
            break;
        }
        anchor += kTicksPerBeat * q;
        row.push_back(event_id_of.at(name));
        row.push_back(First("time1") + q);
        row.push_back(First("time2") + r);
        row.push_back(First("track") + event.track);
        row.insert(row.end(), values.begin(), values.end());
    }
    row.resize(static_cast<size_t>(max_token_seq), pad_id);
    return row;
}

AIMIDIEvent MIDITokenizer::DecodeEvent(const std::vector<int64_t>& row, uint64_t& beats) const
{
    if (row.empty()) return {};
    auto named = event_name_of.find(row[0]);
    if (named == event_name_of.end()) return {};
    const std::vector<std::string>& parameters = events.at(named->second);
    if (row.size() < parameters.size() + 1) return {};
    for (size_t i = 0; i < parameters.size(); ++i)
        if (!InBlock(parameters[i], row[i + 1])) return {};

    auto value = [&](size_t index, const char* parameter) { return row[index] - First(parameter); };
    AIMIDIEvent event;
    const std::string& name = named->second;
    if (name == "note")
    {
        event.kind = midi_event_kind::kNote;
        event.data1 = static_cast<uint8_t>(value(4, "channel"));
        event.data2 = static_cast<uint8_t>(value(5, "pitch"));
        event.data3 = static_cast<uint8_t>(value(6, "velocity"));
        event.duration = static_cast<int32_t>(value(7, "duration") * kTicksPerStep);
    }
    else if (name == "patch_change")
    {
        event.kind = midi_event_kind::kPatchChange;
        event.data1 = static_cast<uint8_t>(value(4, "channel"));
        event.data2 = static_cast<uint8_t>(value(5, "patch"));
    }
    else if (name == "control_change")
    {
        event.kind = midi_event_kind::kControlChange;
        event.data1 = static_cast<uint8_t>(value(4, "channel"));
        event.data2 = static_cast<uint8_t>(value(5, "controller"));
        event.data3 = static_cast<uint8_t>(value(6, "value"));
    }
    else if (name == "set_tempo")
    {
        event.kind = midi_event_kind::kTempo;
        event.SetTempo(static_cast<uint16_t>(value(4, "bpm")));
    }
    else if (name == "time_signature")
    {
        event.kind = midi_event_kind::kTimeSignature;
        event.data1 = static_cast<uint8_t>(value(4, "nn") + 1);
        event.data2 = static_cast<uint8_t>(value(5, "dd") + 1);
    }
    else if (name == "key_signature")
    {
        event.kind = midi_event_kind::kKeySignature;
        const int64_t s = value(4, "sf") - 7;
        const int64_t m = value(5, "mi");
        int64_t tonic = (m == 0 ? 7 * s : 7 * s + 9) % 12;
        if (tonic < 0) tonic += 12;
        event.data1 = static_cast<uint8_t>(tonic);
        event.data2 = static_cast<uint8_t>(m);
    }
    beats += static_cast<uint64_t>(value(1, "time1"));
    const int64_t steps = BeatTime(static_cast<int64_t>(beats), static_cast<int32_t>(value(2, "time2")));
    // A long generation can count past what a tick time holds; it stays at the largest time.
    event.time = static_cast<int32_t>(std::min<int64_t>(steps * kTicksPerStep, INT32_MAX));
    event.track = static_cast<uint8_t>(value(3, "track"));
    return event;
}

int64_t MIDITokenizer::BeatTime(int64_t beats, int32_t step) const
{
    int64_t range = 16;
    auto found = event_parameters.find("time2");
    if (found == event_parameters.end())
        std::fputs("Warning: 'time2' parameter range not found in event_parameters. Assuming range 16.\n",
                   stderr);
    else if (found->second <= 0)
        std::fprintf(stderr, "Warning: 'time2' parameter range is invalid (%d). Assuming range 16.\n",
                     found->second);
    else
        range = found->second;
    return beats * range + step;
}
