// Any bytes as a sample instrument: read as a ".snth" content directly (first byte even) or packed into an
// instrument file and read through the file loader (odd). What reads writes back to a content that reads
// to the same bytes again, the counts never exceed what the bytes could hold, and the reports are made.
#include "framework/PBuffer.h"
#include "standalone/sampling/LirraInstrument.h"

#include "FuzzFiles.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 18)) return 0;
    LirraInstrument instrument;
    int32_t result = 0;
    if ((data[0] & 1) == 0)
    {
        PBuffer in = PBuffer::Borrow(data + 1, static_cast<int32_t>(size - 1));
        result = instrument.Read(in);
    }
    else
    {
        PBuffer raw;
        raw.AddBytes(data + 1, static_cast<int32_t>(size - 1));
        PBuffer block;
        if (raw.CompressMasked(&block) != 0) std::abort();
        const std::string path = fuzz_files::PathOf("input.snth");
        fuzz_files::WriteFile(path, block.Data(), static_cast<size_t>(block.Length()));
        result = instrument.ReadFile(path.c_str());
    }
    if (result != 0 && result != -1) std::abort();
    if (result != 0)
    {
        if (!instrument.notes.IsEmpty() || !instrument.name.IsEmpty()) std::abort(); // left unchanged
        return 0;
    }
    int frames = 0, peaks = 0;
    instrument.CountFramesAndPeaks(frames, peaks);
    // Every record past the first that the cut falls into takes bytes of its own.
    if (static_cast<size_t>(instrument.notes.CountItems()) > size ||
        static_cast<size_t>(frames) > 2 * size + 2 || static_cast<size_t>(peaks) > 2 * size + 2)
        std::abort();
    (void)instrument.Summary().Length();
    (void)instrument.Report().Length();
    (void)instrument.TimeReport().Length();

    PBuffer written;
    instrument.Write(written);
    LirraInstrument again;
    PBuffer view = written.ReadingView();
    if (again.Read(view) != 0) std::abort();
    PBuffer rewritten;
    again.Write(rewritten);
    if (rewritten.Length() != written.Length() ||
        std::memcmp(rewritten.Data(), written.Data(), static_cast<size_t>(written.Length())) != 0)
        std::abort();
    return 0;
}
