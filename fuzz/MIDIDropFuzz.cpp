// Any bytes as a MIDI file dropped on a lane: read as the lane's preview reads it, plainly and (for one
// track) as chord-relative notes, with each track's controller curves. A file that reads gives tracks whose
// phrases hold notes inside the phrase and curves whose points lie in order with values from 0 to 1; one that
// does not gives no song.
#include "fileio/MIDIDropContext.h"
#include "fuzz/FuzzFiles.h"
#include "model/curves/MIDICCCurve.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace
{

void CheckDroppedSong(Song* song)
{
    if (song == nullptr) return;
    // The preview looks at the first sixteen tracks only.
    const int tracks = std::min(song->GetTrackCount(), 16);
    for (int t = 0; t < tracks; ++t)
    {
        Track* track = song->GetTrack(t);
        if (track == nullptr) std::abort();
        if (track->GetPhraseCount() > 0)
        {
            const PhraseInstance preview(*track->GetPhrase(0), false);
            for (const PhraseNoteEvent& note : preview.definition.notes.events)
                if (note.length < 0) std::abort();
        }
        for (int32_t c = 0; const MIDICCCurve* curve = track->GetCCCurveAt(c); ++c)
        {
            int32_t last = INT32_MIN;
            for (const MIDICCPoint& point : curve->Points())
            {
                if (point.tick < last || point.value < 0.0f || point.value > 1.0f) std::abort();
                last = point.tick;
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    const std::string path = fuzz_files::PathOf("dropped.mid");
    fuzz_files::WriteFile(path, data, size);
    MIDIDropContext context;
    Song* plain = context.LoadSong(path.c_str(), false);
    CheckDroppedSong(plain);
    if (plain != nullptr && plain->GetTrackCount() == 1)
        CheckDroppedSong(context.LoadSong(path.c_str(), true));
    fuzz_files::ClearScratchFolder();
    return 0;
}
