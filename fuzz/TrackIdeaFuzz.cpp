// Any bytes as a track idea file (one "trki" chunk), read the way a load or a paste reads it. A refused file
// must leave the track exactly as it was; an accepted one must write and read back to the same bytes.
#include "framework/PBuffer.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstanceCompanion.h"
#include "model/song/Track.h"
#include "model/song/TrackIdeaFile.h"
#include "model/song/TrackIdeaSettings.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
std::vector<uint8_t> IdeaBytesOf(const Track& track)
{
    PBuffer out;
    FlattenIdeaSettings(track, out);
    return {out.Data(), out.Data() + out.Length()};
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

    Track track(Track::kTypeMIDI, 0, nullptr, nullptr, false);
    track.ideaCustomOrder = "A B A C";
    track.ideaPhraseCount = 3;
    const std::vector<uint8_t> before = IdeaBytesOf(track);
    const track_idea::ApplyResult applied = track_idea::Apply(track, data, static_cast<int32_t>(size));
    if (!applied.Ok())
    {
        if (IdeaBytesOf(track) != before) std::abort();
        return 0;
    }

    std::vector<uint8_t> written = IdeaBytesOf(track);
    std::vector<uint8_t> previous;
    for (int round = 0; round < 2; ++round)
    {
        Track reread(Track::kTypeMIDI, 0, nullptr, nullptr, false);
        if (!track_idea::Apply(reread, written.data(), static_cast<int32_t>(written.size())).Ok())
            std::abort();
        previous = written;
        written = IdeaBytesOf(reread);
    }
    if (written != previous) std::abort();
    return 0;
}
