// Any bytes as a MusicXML file through the harmony reader. A refused file leaves the progression exactly as
// it was; a read one holds chords whose lengths lead from each start to the next.
#include "FuzzFiles.h"

#include "fileio/MusicXMLHarmony.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    const std::string path = fuzz_files::PathOf("score.musicxml");
    fuzz_files::WriteFile(path, data, size);

    ChordProgression progression;
    BasicChord sentinel("tmp");
    sentinel.start = 11;
    sentinel.length = 13;
    progression.InsertChord(sentinel, -1);

    if (!ReadMusicXMLHarmony(path.c_str(), &progression))
    {
        if (progression.CountChords() != 1 || progression.GetChord(0)->start != 11 ||
            progression.GetChord(0)->length != 13)
            std::abort();
        return 0;
    }
    for (int i = 0; i + 1 < progression.CountChords(); ++i)
    {
        const BasicChord* chord = progression.GetChord(i);
        if (int64_t(chord->start) + chord->length != progression.GetChord(i + 1)->start) std::abort();
    }
    return 0;
}
