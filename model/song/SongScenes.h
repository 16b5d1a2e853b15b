#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class PBuffer;
class Song;

// The eight live scenes: snapshots of chosen track and composition settings (mutes, expression, gain,
// transpose, the live timing values, tempo, scale) that one click brings back. Which settings a scene takes
// is one mask for all scenes (the bits of scene_setting). Stored with the composition's editor state as one
// block: 'n''c''s''8', int16 count (8), then each scene as int32 entry count and its entries (key text with
// its NUL, a type byte, the payload).
//
// Window thread only; Store and Recall read and write the song, whose caller holds it.
namespace scene_setting
{
constexpr int32_t kTrackMuted = 1;
constexpr int32_t kTrackExpression = 2;
constexpr int32_t kTrackAudioGain = 4;
constexpr int32_t kTrackTranspose = 8;
constexpr int32_t kTrackLiveOffset = 16;
constexpr int32_t kTrackLiveSpeed = 32;
constexpr int32_t kTrackLiveVelocity = 64;
constexpr int32_t kCompositionTempo = 128;
constexpr int32_t kCompositionScale = 256;
constexpr int32_t kAll = 511;
} // namespace scene_setting

class SongScenes
{
public:
    static constexpr int32_t kSceneCount = 8;
    static constexpr uint32_t kTag = 0x3873636E; // 'n''c''s''8'
    // A scene block names no more entries than this: the scenes hold nine keys.
    static constexpr int32_t kMaxEntries = 64;

    // The values a scene entry can hold, by their stored type byte (0 to 7).
    using Value = std::variant<int32_t, int64_t, float, double, std::string, std::pair<int32_t, int32_t>,
                               std::array<int32_t, 4>, std::vector<uint8_t>>;
    using Scene = std::vector<std::pair<std::string, Value>>;

    // What a recall changed, for the views that show it.
    struct recalled
    {
        bool tempo = false;
        bool scale = false;
    };

    const Scene& SceneAt(int32_t index) const { return fScenes[static_cast<size_t>(Clamp(index))]; }
    bool IsEmpty(int32_t index) const { return SceneAt(index).empty(); }
    // Keeps in scene index what the mask asks for; defaultTempo stands in where the song names none.
    void Store(int32_t index, const Song& song, int32_t mask, float defaultTempo);
    // Applies to the song what scene index holds and the mask still asks for; tracks that are gone are
    // skipped. The caller invalidates and renders the song afterwards.
    recalled Recall(int32_t index, Song& song, int32_t mask) const;

    void Write(PBuffer* out) const;
    // Reads a block at the cursor, never past its end. Without the tag nothing changes (false). At most eight
    // scenes are read; the others are left empty, and a scene whose data is damaged stays empty.
    bool Read(PBuffer* in);

private:
    static int32_t Clamp(int32_t index)
    {
        return index < 0 ? 0 : index >= kSceneCount ? kSceneCount - 1 : index;
    }

    std::array<Scene, kSceneCount> fScenes{};
};
