// Any bytes as a "phrs" chunk. The reader must stay inside the bytes and bound what it allocates; an
// instance it accepted must write and read back. The nested readers complete what they read (a definition's
// note list takes the definition's length), so the bytes are compared from the second write on.
#include "fuzz/FuzzBuffer.h"

#include "framework/PBuffer.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseInstanceCompanion.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = []
    {
        InstallPhraseDefCompanion();
        InstallPhraseInstanceCompanion();
        return true;
    }();
    (void)installed;
    if (size > (1u << 20)) return 0;

    PBuffer in = PBuffer::Borrow(data, static_cast<int32_t>(size));
    PhraseInstance instance;
    if (instance.Unflatten(&in) != 0) return 0;
    if (in.Length() > static_cast<int32_t>(size)) std::abort();

    std::vector<uint8_t> written;
    {
        PBuffer first;
        instance.Flatten(&first);
        written = fuzz_buffer::Bytes(first);
    }
    std::vector<uint8_t> previous;
    for (int round = 0; round < 2; ++round)
    {
        PBuffer again = PBuffer::Borrow(written.data(), static_cast<int32_t>(written.size()));
        PhraseInstance reread;
        if (reread.Unflatten(&again) != 0) std::abort();
        PBuffer out;
        reread.Flatten(&out);
        previous = written;
        written = fuzz_buffer::Bytes(out);
    }
    if (written != previous) std::abort();
    return 0;
}
