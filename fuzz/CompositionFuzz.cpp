// Any bytes as a song body, plain or masked. The reader must stay inside the bytes and bound what it
// allocates; a song it accepted must write and read back. Nested readers complete what they read, so the
// bytes are compared from the second write on. How the song view shows what it accepted is fuzzed by
// composition_view_fuzz, composition_view_draw_fuzz and composition_note_editing_fuzz.
#include "framework/PBuffer.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstanceCompanion.h"
#include "model/song/Song.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
std::vector<uint8_t> Written(Song& song)
{
    PBuffer out;
    if (song.FlattenBinary(&out) != 0) std::abort();
    return {out.Data(), out.Data() + out.Length()};
}

// The body without its date of writing (six int32 behind the name and the composer).
std::vector<uint8_t> WithoutDate(std::vector<uint8_t> bytes)
{
    size_t at = 8;
    for (int text = 0; text < 2; ++text)
    {
        while (at < bytes.size() && bytes[at] != 0)
            ++at;
        ++at;
    }
    if (at + 24 <= bytes.size())
        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    bytes.begin() + static_cast<std::ptrdiff_t>(at + 24));
    return bytes;
}

} // namespace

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
    Song song;
    if (song.Unflatten(&in) != 0) return 0;
    if (in.Length() > static_cast<int32_t>(size)) std::abort();

    std::vector<uint8_t> written = Written(song);
    std::vector<uint8_t> previous;
    for (int round = 0; round < 2; ++round)
    {
        PBuffer again = PBuffer::Borrow(written.data(), static_cast<int32_t>(written.size()));
        Song reread;
        if (reread.Unflatten(&again) != 0) std::abort();
        previous = written;
        written = Written(reread);
    }
    if (WithoutDate(written) != WithoutDate(previous)) std::abort();
    return 0;
}
