// Any bytes as a melody preset of the melody page (the 'MelX' chunk: header values, the "Melo" settings, the
// scale, the chords track, the playback values and the stored melody), read into a page without a window.
// Whatever was read must leave the page usable: its values within their ranges, also once the melody has
// rendered (the shown length comes from the melody's sections). A
// preset that read whole must write and read back to the same bytes.
#include "fuzz/FuzzBuffer.h"

#include "editor/melody/MelodyEditorContext.h"

#include "framework/Context.h"
#include "framework/PBuffer.h"
#include "generate/generators/MelodyEditorSettings.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
struct melody_preset_page
{
    melody_preset_page()
    {
        root = new Context(nullptr, "melodypresetfuzz");
        page = new MelodyEditorContext(root, nullptr, nullptr);
        page->showFeedback = [](const char*, bool) {};
        page->showAlert = [](const char*, const char*) {};
    }
    Context* root = nullptr;
    MelodyEditorContext* page = nullptr;
};

MelodyEditorContext& FreshPage()
{
    // One page for the process: each input starts from a new melody.
    static melody_preset_page fuzzPage;
    fuzzPage.page->ResetToNewMelody(false);
    return *fuzzPage.page;
}

void CheckPageValues(const MelodyEditorContext& page)
{
    if (page.melodyLength < 1 || page.melodyLength > MelodyEditorContext::kMaxMelodyQuarters) std::abort();
    if (page.motiveCount < 1 || page.motiveCount > 8 || page.rhythmCount < 1 || page.rhythmCount > 8)
        std::abort();
    if (page.rhythmFeel < 0 || page.rhythmFeel > 3) std::abort();
    if (!std::isfinite(page.tempo) || page.tempo < 10.0f || page.tempo > 999.0f) std::abort();
    if (page.chordsVelocity < 1 || page.chordsVelocity > 127 || page.chordsInstrumentIndex < -1) std::abort();
}

void ReadPreset(const uint8_t* data, size_t size)
{
    MelodyEditorContext& page = FreshPage();
    PBuffer in = PBuffer::Borrow(data, static_cast<int32_t>(size));
    const int32_t result = page.UnflattenPreset(in);
    CheckPageValues(page);
    if (page.Settings() == nullptr || page.WorkInstance() == nullptr) std::abort();
    // What the loaded preset gives the page is rendered, as the page does after every load.
    page.Settings()->SetScale(&page.scale);
    page.UpdateMelody(true, false);
    CheckPageValues(page);
    if (result != 0) return;

    PBuffer written;
    page.FlattenPreset(written);
    MelodyEditorContext& again = FreshPage();
    PBuffer reading = written.ReadingView();
    if (again.UnflattenPreset(reading) != 0) std::abort();
    PBuffer rewritten;
    again.FlattenPreset(rewritten);
    if (fuzz_buffer::Bytes(written) != fuzz_buffer::Bytes(rewritten)) std::abort();
}

void ReadTaggedPreset(int32_t version, const uint8_t* data, size_t size)
{
    std::vector<uint8_t> tagged(8 + size);
    const int32_t tag = 0x4D656C58; // 'MelX'
    std::memcpy(tagged.data(), &tag, 4);
    std::memcpy(tagged.data() + 4, &version, 4);
    if (size > 0) std::memcpy(tagged.data() + 8, data, size);
    ReadPreset(tagged.data(), tagged.size());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    ReadPreset(data, size);
    // Behind a valid tag and version, so the fuzzer reaches the fields at once.
    ReadTaggedPreset(size > 0 ? 1 + data[0] % 4 : 4, data, size);
    return 0;
}
