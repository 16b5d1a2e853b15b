#include "model/song/Song.h"

#include "model/phrase/PhraseInstance.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// Truncation toward zero into 64 bits; NaN (a zero rate over a zero tempo) gives 0 and infinities saturate,
// where a plain cast would be undefined.
int64_t TruncToInt64(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (value <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

int32_t TruncToInt32(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Time units of ticks at a tempo: rate x (ticks x 15) / (tempo x 64), 15 / 64 being 60 seconds over 256
// ticks.
int64_t TicksSpan(int32_t rate, int64_t ticks, float tempo)
{
    const double units = static_cast<double>(rate) * static_cast<double>(ticks) * 15.0;
    const auto perMinute = static_cast<double>(tempo * 64.0f);
    return TruncToInt64(units / perMinute);
}

// Ticks at segment s of a time at or after its start, rounded to the nearest tick.
int32_t TicksInSegment(const TempoSegment& s, int64_t time)
{
    constexpr double kTicksPerSecondAt1Bpm = 256.0 / 60.0;
    const double offset =
        static_cast<double>(time - s.startTime) * (kTicksPerSecondAt1Bpm / s.rate) * s.tempo + 0.5;
    return TruncToInt32(s.start + static_cast<double>(TruncToInt64(offset)));
}

bool Holds(const TempoSegment& s, int32_t tick)
{
    return tick >= s.start && int64_t{tick} < int64_t{s.start} + s.length;
}

bool HoldsTime(const TempoSegment& s, int64_t time)
{
    return time >= s.startTime && time < s.startTime + s.duration;
}

// Bars and beats within a signature; a numerator that cannot count (only an invalid signature has one)
// counts single beats.
int32_t Numerator(TimeSignature signature)
{
    return signature.numerator > 0 ? signature.numerator : 1;
}
} // namespace

int32_t Song::AdjustedRate(int32_t rate) const
{
    const int32_t factor = tempoMapOption;
    if (factor == 1) return rate;
    if (factor >= 2) return rate / factor;
    return rate * -factor;
}

void Song::UpdateTempoMap()
{
    PAutoLock lock(trackLock);
    if (!lock) return;
    SongFragment* root = rootFragment;
    if (root == nullptr) return;

    auto fresh = std::make_unique<TempoMap>();
    std::vector<TempoSegment>& segments = fresh->segments;
    auto tempoOf = [](const SongFragment* fragment, TempoSource* source)
    {
        SongFragment* supplier = nullptr;
        const float tempo = fragment->GetTempo(&supplier);
        *source = supplier == nullptr      ? TempoSource::kHostOrDefault
                  : supplier->tempo > 0.0f ? TempoSource::kOwn
                                           : TempoSource::kHost;
        return tempo;
    };
    auto append = [&](SongFragment* fragment, float tempo, TempoSource source, TimeSignature signature)
    {
        TempoSegment segment;
        segment.start = fragment->start;
        segment.length = fragment->length;
        segment.tempo = tempo;
        segment.tempoSource = source;
        segment.signature = signature;
        segment.fragment = fragment;
        segments.push_back(segment);
    };
    TempoSource rootSource = TempoSource::kOwn;
    const float rootTempo = tempoOf(root, &rootSource);
    append(root, rootTempo, rootSource, root->GetTimeSignature());

    auto visit = [&](SongFragment* fragment)
    {
        TempoSource source = TempoSource::kOwn;
        const float tempo = tempoOf(fragment, &source);
        const TimeSignature signature = fragment->GetTimeSignature();
        const TempoSegment& last = segments.back();
        // A stretch that follows the host is kept apart from one of the same tempo that does not: the host's
        // tempo may change before the next rebuild.
        if (tempo != last.tempo || source != last.tempoSource || signature != last.signature)
            append(fragment, tempo, source, signature);
    };
    for (int p = 0; p < root->CountChildren(); ++p)
    {
        SongFragment* part = root->ChildAt(p);
        visit(part);
        for (int l = 0; l < part->CountChildren(); ++l)
        {
            SongFragment* line = part->ChildAt(l);
            visit(line);
            for (int s = 0; s < line->CountChildren(); ++s)
                visit(line->ChildAt(s));
        }
    }

    // Segments that begin at one tick: the deeper fragment, appended later, wins.
    for (size_t i = 0; i + 1 < segments.size();)
    {
        const int32_t nextStart = segments[i + 1].start;
        if (segments[i].start == nextStart)
        {
            segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        segments[i].length = nextStart - segments[i].start;
        ++i;
    }
    segments.back().length = root->length - segments.back().start;

    UpdateTempoMapTimes(fresh.get(), outputSampleRate);
    tempoMap.Publish(std::move(fresh));
}

void Song::UpdateTempoMapTimes(TempoMap* map, int32_t rate)
{
    if (map == nullptr)
    {
        PAutoLock lock(trackLock);
        if (!lock) return;
        auto copy = std::make_unique<TempoMap>(tempoMap.Copy());
        if (copy->IsEmpty()) return;
        UpdateTempoMapTimes(copy.get(), rate);
        tempoMap.Publish(std::move(copy));
        return;
    }
    if (map->IsEmpty()) return;
    rate = AdjustedRate(rate);
    const TempoSegment& first = map->First();
    int64_t running = TicksSpan(rate, first.start, first.tempo);
    for (TempoSegment& segment : map->segments)
    {
        segment.startTime = running;
        segment.rate = rate;
        segment.duration = TicksSpan(rate, segment.length, segment.tempo);
        // A damaged file can ask for absurd tempos: the running time saturates instead of wrapping.
        if (__builtin_add_overflow(running, segment.duration, &running))
            running = segment.duration > 0 ? INT64_MAX : INT64_MIN;
    }
}

int64_t Song::TicksToTime(int32_t tick) const
{
    const PublishedTempoMap::Reader map = tempoMap.Read();
    if (map->IsEmpty()) return 0;
    for (const TempoSegment& s : map->segments)
        if (Holds(s, tick)) return s.startTime + TicksSpan(s.rate, int64_t{tick} - s.start, s.tempo);
    const TempoSegment& first = map->First();
    if (tick < first.start)
        return first.startTime - TicksSpan(first.rate, int64_t{first.start} - tick, first.tempo);
    const TempoSegment& last = map->Last();
    return last.startTime + last.duration +
           TicksSpan(last.rate, int64_t{tick} - last.start - last.length, last.tempo);
}

int32_t Song::TimeToTicks(int64_t time) const
{
    const PublishedTempoMap::Reader reader = tempoMap.Read();
    const TempoMap& map = *reader;
    const int count = map.Count();
    if (count == 0) return 0;
    // The cursor may come from an older map: it is only a starting point, checked against this one's bounds,
    // and within one map the segments are contiguous in time.
    int cursor = tempoMapCursor.load(std::memory_order_relaxed);
    int searchFrom = -1;
    if (cursor < 0 || cursor >= count)
    {
        searchFrom = 0;
    }
    else if (time < map.At(cursor).startTime)
    {
        cursor -= 1;
        tempoMapCursor.store(cursor, std::memory_order_relaxed);
        if (cursor >= 0 && time >= map.At(cursor).startTime) return TicksInSegment(map.At(cursor), time);
        searchFrom = 0;
    }
    else if (HoldsTime(map.At(cursor), time))
    {
        return TicksInSegment(map.At(cursor), time);
    }
    else
    {
        cursor += 1;
        tempoMapCursor.store(cursor, std::memory_order_relaxed);
        if (cursor < count)
        {
            const TempoSegment& next = map.At(cursor);
            if (time < next.startTime + next.duration) return TicksInSegment(next, time);
        }
        searchFrom = cursor;
    }

    for (int i = searchFrom; i < count; ++i)
        if (HoldsTime(map.At(i), time))
        {
            tempoMapCursor.store(i, std::memory_order_relaxed);
            return TicksInSegment(map.At(i), time);
        }
    const TempoSegment& last = map.Last();
    if (time < last.startTime + last.duration)
    {
        tempoMapCursor.store(-1, std::memory_order_relaxed);
        return 0;
    }
    tempoMapCursor.store(count - 1, std::memory_order_relaxed);
    return TicksInSegment(last, time);
}

int64_t Song::BeatsToTime(double beat) const
{
    const PublishedTempoMap::Reader map = tempoMap.Read();
    if (map->IsEmpty()) return 0;
    double scale = 1.0;
    switch (map->First().signature.denominator)
    {
    case 1:
        scale = 0.25;
        break;
    case 2:
        scale = 0.5;
        break;
    case 8:
        scale = 2.0;
        break;
    case 16:
        scale = 4.0;
        break;
    case 32:
        scale = 8.0;
        break;
    default:
        break;
    }
    const double quarters = beat * scale;
    const double searchTicks = quarters * 256.0;
    const int32_t tick = std::isnan(searchTicks) || searchTicks >= 2147483648.0 || searchTicks < -2147483648.0
                             ? std::numeric_limits<int32_t>::min()
                             : static_cast<int32_t>(searchTicks);
    constexpr double kQuartersPerTick = 0.00390625;
    auto at = [](const TempoSegment& s, double quartersFromStart)
    { return TruncToInt64(quartersFromStart * s.rate * 60.0 / s.tempo); };

    for (const TempoSegment& s : map->segments)
        if (Holds(s, tick)) return s.startTime + at(s, quarters - s.start * kQuartersPerTick);
    const TempoSegment& first = map->First();
    if (tick < first.start) return first.startTime - at(first, first.start * kQuartersPerTick - quarters);
    const TempoSegment& last = map->Last();
    return last.startTime + last.duration +
           at(last, quarters - (int64_t{last.start} + last.length) * kQuartersPerTick);
}

float Song::GetTempoAt(int32_t tick) const
{
    const PublishedTempoMap::Reader map = tempoMap.Read();
    if (map->IsEmpty()) return 0.0f;
    for (const TempoSegment& s : map->segments)
        if (Holds(s, tick)) return s.tempo;
    if (tick < map->First().start) return map->First().tempo;
    return map->Last().tempo;
}

float Song::GetCurrentTempoAt(int32_t tick) const
{
    const PublishedTempoMap::Reader map = tempoMap.Read();
    if (map->IsEmpty()) return 0.0f;
    const TempoSegment* segment = &map->Last();
    if (tick < map->First().start) segment = &map->First();
    for (const TempoSegment& s : map->segments)
        if (Holds(s, tick))
        {
            segment = &s;
            break;
        }
    switch (segment->tempoSource)
    {
    case TempoSource::kHost:
        return external_time::Tempo();
    case TempoSource::kHostOrDefault:
        return external_time::TempoOrDefault();
    case TempoSource::kOwn:
        break;
    }
    return segment->tempo;
}

TimeSignature Song::GetTimeSignatureAt(int32_t tick) const
{
    const PublishedTempoMap::Reader map = tempoMap.Read();
    if (map->IsEmpty()) return TimeSignature::FourFour();
    for (const TempoSegment& s : map->segments)
        if (Holds(s, tick)) return s.signature;
    if (tick < map->First().start) return map->First().signature;
    return map->Last().signature;
}

namespace
{
// The signature section in force at a tick (bars counted before it), walking from the first segment: a
// section that ends inside a bar counts that bar whole.
struct SectionWalk
{
    const TempoSegment* section = nullptr;
    int32_t barsBefore = 0;
};

SectionWalk WalkSections(const TempoMap& map, int32_t tick)
{
    SectionWalk walk;
    const TempoSegment* previous = nullptr;
    for (const TempoSegment& s : map.segments)
    {
        if (previous == nullptr)
        {
            walk.section = &s;
        }
        else if (s.signature != previous->signature)
        {
            const TimeSignature g = walk.section->signature;
            const int32_t beats = (s.start - walk.section->start) / g.TicksPerBeat();
            walk.barsBefore += (beats + Numerator(g) - 1) / Numerator(g);
            walk.section = &s;
        }
        previous = &s;
        if (Holds(s, tick)) break;
    }
    return walk;
}
} // namespace

void Song::GetBarAndBeatAt(int32_t tick, int32_t* bar, int32_t* beat, TimeSignature* signature,
                           int32_t* sectionStart) const
{
    const PublishedTempoMap::Reader map = tempoMap.Read();
    TimeSignature g;
    int32_t barOut = 0;
    int32_t beatOut = 0;
    int32_t startOut = 0;
    if (map->IsEmpty())
    {
        g = rootFragment != nullptr ? rootFragment->GetTimeSignature() : external_time::DefaultSignature();
        const int32_t beats = tick / g.TicksPerBeat();
        barOut = beats / Numerator(g);
        beatOut = beats % Numerator(g);
    }
    else if (tick < map->First().start)
    {
        g = map->First().signature;
        // 100 bars of headroom keep the beat counting up from 0 for ticks shortly before the map.
        const int32_t v = Numerator(g) * 100 + tick / g.TicksPerBeat();
        barOut = v / Numerator(g) - 100;
        beatOut = v % Numerator(g);
    }
    else
    {
        const SectionWalk walk = WalkSections(*map, tick);
        g = walk.section->signature;
        startOut = walk.section->start;
        const int32_t beats = (tick - startOut) / g.TicksPerBeat();
        barOut = walk.barsBefore + beats / Numerator(g);
        beatOut = beats % Numerator(g);
    }
    if (bar != nullptr) *bar = barOut;
    if (beat != nullptr) *beat = beatOut;
    if (signature != nullptr) *signature = g;
    if (sectionStart != nullptr) *sectionStart = startOut;
}

int32_t Song::GetSignatureSectionStart(int32_t tick) const
{
    const PublishedTempoMap::Reader map = tempoMap.Read();
    if (map->IsEmpty() || tick < map->First().start) return 0;
    return WalkSections(*map, tick).section->start;
}

int32_t Song::GetTimeUnitsPerSecond() const
{
    const PublishedTempoMap::Reader map = tempoMap.Read();
    return map->IsEmpty() ? outputSampleRate : map->First().rate;
}
