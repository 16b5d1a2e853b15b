// Any bytes as the live scenes block. The reader must stay inside the bytes and keep eight scenes, and what
// it read must write and read back to the same bytes; a recall of each scene onto a small song must not
// crash.
#include "framework/PBuffer.h"
#include "model/song/Song.h"
#include "model/song/SongScenes.h"
#include "model/song/Track.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
std::vector<uint8_t> SceneBytes(const SongScenes& scenes)
{
    PBuffer out;
    scenes.Write(&out);
    return {out.Data(), out.Data() + out.Length()};
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PBuffer in = PBuffer::Borrow(data, static_cast<int32_t>(size));
    SongScenes scenes;
    if (!scenes.Read(&in)) return 0;
    if (in.Length() > static_cast<int32_t>(size)) std::abort();
    const std::vector<uint8_t> first = SceneBytes(scenes);
    PBuffer again = PBuffer::Borrow(first.data(), static_cast<int32_t>(first.size()));
    SongScenes back;
    if (!back.Read(&again) || SceneBytes(back) != first) std::abort();
    Song song;
    song.AddTrack(new Track(Track::kTypeMIDI, 1, nullptr, &song, false, 0));
    for (int32_t i = 0; i < SongScenes::kSceneCount; ++i)
        scenes.Recall(i, song, scene_setting::kAll);
    return 0;
}
