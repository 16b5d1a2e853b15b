// Any bytes as a whole composition file, read by Song::Load as the editor reads it: plain, masked or packed
// in its compressed block. A failed load must leave the song as it was; a song that loaded must save and load
// again.
#include "fuzz/FuzzFiles.h"

#include "framework/FourCC.h"
#include "generate/PhraseBuiltIns.h"
#include "model/song/Song.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = (RegisterPhraseBuiltIns(), true);
    (void)registered;
    if (size > (1u << 20)) return 0;

    static const std::string path = fuzz_files::PathOf("Input.vqCOMP");
    static const std::string saved = fuzz_files::PathOf("Saved.vqCOMP");
    fuzz_files::WriteMaybePacked(path, data, size, FourCC("Sng5"));

    Song song;
    song.name.SetTo("Untouched");
    const int32_t result = song.Load(path.c_str());
    if (result != 0)
    {
        if (std::strcmp(song.name.String(), "Untouched") != 0 || song.fileError.IsEmpty()) std::abort();
        return 0;
    }
    if (song.Save(saved.c_str()) != 0) std::abort();
    Song again;
    if (again.Load(saved.c_str()) != 0) std::abort();
    return 0;
}
