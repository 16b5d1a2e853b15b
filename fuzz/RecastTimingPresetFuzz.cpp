// Any bytes as a ".vqTIME" timing preset of the recaster (a "Tmng" chunk, as the preset store hands the
// file over). A timing it read must write and read back to the same bytes; one the timing editor would take
// (well formed) must keep every tick in its own bar both ways, and re-time a phrase without a note leaving
// it or running backwards.
#include "fuzz/FuzzBuffer.h"

#include "framework/PBuffer.h"
#include "generate/recast/RecastEngine.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/TimingMap.h"
#include "model/song/TimeSignature.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void CheckTimingPreset(const uint8_t* data, size_t size)
{
    PBuffer in = PBuffer::Borrow(data, static_cast<int32_t>(size));
    TimingMap map;
    if (map.Unflatten(in) != 0) return;

    PBuffer first;
    map.Flatten(first);
    PBuffer again = first.ReadingView();
    TimingMap copy;
    if (copy.Unflatten(again) != 0) std::abort();
    PBuffer second;
    copy.Flatten(second);
    if (fuzz_buffer::Bytes(first) != fuzz_buffer::Bytes(second)) std::abort();

    // The editor refuses the rest; what it takes is used below.
    if (!map.IsWellFormed()) return;
    const int32_t bar = TimeSignature(map.Numerator(), map.Denominator()).TicksPerBar();
    for (int32_t tick = -bar; tick <= 2 * bar; tick += 7)
    {
        const int64_t start = tick >= 0 ? tick / bar * int64_t{bar} : -int64_t{bar};
        const int32_t mapped = map.MapTime(tick);
        const int32_t unmapped = map.UnmapTime(tick);
        if (mapped < start || mapped > start + bar) std::abort();
        if (unmapped < start || unmapped > start + bar) std::abort();
    }

    PhraseNoteList notes(PhraseNoteList::kEmpty);
    notes.length = 4 * bar;
    for (int32_t k = 0; k < 8; ++k)
        notes.AddEvent(PhraseNoteEvent(k * bar / 2, bar / 3 + 1, 60 + k, 100));
    notes.SortEvents();
    RecastEngine engine;
    engine.LoadFromNoteList(notes);
    engine.SelectAlgorithm(recast_algorithm::kBeatTiming, true, true);
    TimingMap straight;
    straight.SetSignature(TimeSignature(map.Numerator(), map.Denominator()).Packed());
    engine.RetimeNotes(straight, map);
    for (int i = 0; i < engine.GetNotes().CountEvents(); ++i)
    {
        const PhraseNoteEvent& e = engine.GetNotes().EventAt(i);
        if (e.start < 0 || e.length < 0 || int64_t{e.start} + e.length > notes.length) std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    CheckTimingPreset(data, size);
    // Behind a valid tag and version, so the fuzzer reaches the signature and positions at once.
    std::vector<uint8_t> tagged(6 + size);
    PBuffer head;
    TimingMap().Flatten(head);
    std::memcpy(tagged.data(), head.Data(), 6);
    if (size > 0) std::memcpy(tagged.data() + 6, data, size);
    CheckTimingPreset(tagged.data(), tagged.size());
    return 0;
}
