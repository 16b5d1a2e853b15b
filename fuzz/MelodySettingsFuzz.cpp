// Any bytes as the "Melo" chunk of a motive melody (with its nested "NLst", "RhyO" and "MelO" chunks), and as
// lone "MelO" and "RhyO" chunks. What a reader accepted must write and read back to the same bytes; accepted
// settings are rendered, and every motive walks its stored options and formula text again.
#include "fuzz/FuzzBuffer.h"

#include "framework/PBuffer.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "generate/generators/MelodyFormula.h"
#include "generate/generators/MelodyRendering.h"
#include "generate/generators/MotiveOptions.h"
#include "model/melody/NoteList.h"
#include "model/phrase/PhraseNoteList.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
template <typename T> void RoundTrip(const uint8_t* data, size_t size)
{
    PBuffer in = PBuffer::Borrow(data, static_cast<int32_t>(size));
    T first;
    if (first.Unflatten(&in) != 0) return;
    if (in.Length() > static_cast<int32_t>(size)) std::abort();
    PBuffer written;
    first.Flatten(&written);
    PBuffer again = written.ReadingView();
    T second;
    if (second.Unflatten(&again) != 0) std::abort();
    PBuffer rewritten;
    second.Flatten(&rewritten);
    if (fuzz_buffer::Bytes(written) != fuzz_buffer::Bytes(rewritten)) std::abort();
}

void RenderAndWalk(const uint8_t* data, size_t size)
{
    PBuffer in = PBuffer::Borrow(data, static_cast<int32_t>(size));
    MelodyEditorSettings settings;
    if (settings.Unflatten(&in) != 0) return;
    PhraseNoteList out(PhraseNoteList::kEmpty);
    RenderMelody(settings, out, settings.segments.empty() ? -1 : 0);
    for (const auto& motive : settings.motives)
    {
        NoteList notes = *motive->notes;
        MelodyOptions options = motive->melody;
        GenerateMelodyNotes(notes, options, 0);
        ApplyMelodyFormula(motive->melody.formula, notes, options, 0);
    }
}

void CheckTagged(const char* tag, int32_t version, const uint8_t* data, size_t size,
                 void (*check)(const uint8_t*, size_t))
{
    std::vector<uint8_t> tagged(8 + size);
    std::memcpy(tagged.data(), tag, 4);
    std::memcpy(tagged.data() + 4, &version, 4);
    if (size > 0) std::memcpy(tagged.data() + 8, data, size);
    check(tagged.data(), tagged.size());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    RoundTrip<MelodyEditorSettings>(data, size);
    RoundTrip<MelodyOptions>(data, size);
    RoundTrip<RhythmOptions>(data, size);
    // Behind valid tags and versions, so the fuzzer reaches the fields at once.
    const int32_t version = size > 0 ? 1 + data[0] % 6 : 6;
    CheckTagged("oleM", version, data, size, &RoundTrip<MelodyEditorSettings>);
    CheckTagged("oleM", version, data, size, &RenderAndWalk);
    CheckTagged("OleM", 1 + version % 2, data, size, &RoundTrip<MelodyOptions>);
    CheckTagged("OyhR", 1 + version % 2, data, size, &RoundTrip<RhythmOptions>);
    return 0;
}
