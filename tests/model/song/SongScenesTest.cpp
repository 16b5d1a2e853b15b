// The live scenes: what a scene keeps of the song under the settings mask, what a recall gives back (tracks
// deleted or added since, solo left alone, the mask applied again), and the stored block read back, damaged
// and hostile blocks included.
#include "model/song/SongScenes.h"

#include "framework/PBuffer.h"
#include "model/controller/PhraseController.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
Track* SceneTrack(Song& song, int32_t id, float volume)
{
    auto* track = new Track(Track::kTypeMIDI, id, nullptr, &song, false, 0);
    track->volume = volume;
    auto expression = std::make_unique<PhraseController>();
    expression->name = "Expression";
    expression->AddParameter().value = 0.25f;
    track->InsertProcessor(expression.release(), -1);
    song.AddTrack(track);
    return track;
}

std::vector<uint8_t> Written(const SongScenes& scenes)
{
    PBuffer out;
    scenes.Write(&out);
    return {out.Data(), out.Data() + out.Length()};
}

class SongScenesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        song.rootFragment->tempo = 100;
        piano = SceneTrack(song, 11, 0.8f);
        bass = SceneTrack(song, 12, 0.5f);
    }

    Song song;
    Track* piano = nullptr;
    Track* bass = nullptr;
    SongScenes scenes;
};

TEST_F(SongScenesTest, EightEmptyScenesTake38BytesAndReadBack)
{
    const std::vector<uint8_t> bytes = Written(scenes);
    ASSERT_EQ(bytes.size(), 38u);
    EXPECT_EQ(std::memcmp(bytes.data(), "ncs8", 4), 0);
    SongScenes read;
    PBuffer in = PBuffer::Borrow(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_TRUE(read.Read(&in));
    EXPECT_EQ(in.Length(), 38);
    for (int i = 0; i < SongScenes::kSceneCount; ++i)
        EXPECT_TRUE(read.IsEmpty(i));
}

TEST_F(SongScenesTest, RecallBringsBackWhatWasStored)
{
    scenes.Store(2, song, scene_setting::kAll, 120);
    EXPECT_FALSE(scenes.IsEmpty(2));
    piano->SetVolume(0.1f);
    piano->GetProcessor(0)->SetParamValue(0, 0.9f);
    piano->timingOffset = -7;
    song.rootFragment->tempo = 90;

    const SongScenes::recalled result = scenes.Recall(2, song, scene_setting::kAll);
    EXPECT_TRUE(result.tempo);
    EXPECT_TRUE(result.scale);
    EXPECT_FLOAT_EQ(piano->volume, 0.8f);
    EXPECT_FLOAT_EQ(piano->GetProcessor(0)->GetParamValue(0), 0.25f);
    EXPECT_EQ(piano->timingOffset, 0);
    EXPECT_FLOAT_EQ(song.rootFragment->tempo, 100);

    // The mask applies at recall too: without "Composition tempo" the tempo stays.
    song.rootFragment->tempo = 90;
    piano->SetVolume(0.1f);
    EXPECT_FALSE(scenes.Recall(2, song, scene_setting::kAll & ~scene_setting::kCompositionTempo).tempo);
    EXPECT_FLOAT_EQ(song.rootFragment->tempo, 90);
    EXPECT_FLOAT_EQ(piano->volume, 0.8f);
}

// The transposition of a track is that of its first "Transpose" processor, wherever it stands in the chain;
// a track without one keeps nothing.
TEST_F(SongScenesTest, TheTrackTranspositionIsItsFirstTransposeProcessors)
{
    for (int n = 0; n < 2; ++n)
    {
        auto transpose = std::make_unique<PhraseController>();
        transpose->name = "Transpose";
        for (int k = 0; k < 3; ++k)
            transpose->AddParameter().value = static_cast<float>(n * 10 + k + 1);
        piano->InsertProcessor(transpose.release(), -1);
    }
    PhraseController* first = piano->GetProcessor(1);
    PhraseController* second = piano->GetProcessor(2);
    scenes.Store(0, song, scene_setting::kTrackTranspose, 120);
    for (int k = 0; k < 3; ++k)
    {
        first->SetParamValue(k, -5);
        second->SetParamValue(k, -5);
    }
    scenes.Recall(0, song, scene_setting::kTrackTranspose);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_FLOAT_EQ(first->GetParamValue(k), static_cast<float>(k + 1)) << k;
        EXPECT_FLOAT_EQ(second->GetParamValue(k), -5) << k;
    }
    EXPECT_FLOAT_EQ(bass->GetProcessor(0)->GetParamValue(0), 0.25f) << "no Transpose: the Expression stays";
}

TEST_F(SongScenesTest, MutesAreTheHeardStateAndRecallLeavesSoloAlone)
{
    piano->SetSolo(true, nullptr);
    scenes.Store(0, song, scene_setting::kTrackMuted, 120);
    piano->SetSolo(false, nullptr);
    ASSERT_EQ(bass->GetMute(), 0);
    piano->SetSolo(true, nullptr);
    scenes.Recall(0, song, scene_setting::kAll);
    EXPECT_EQ(bass->GetMute(), 1);
    EXPECT_EQ(piano->GetMute(), 0);
    EXPECT_EQ(piano->GetSolo(), 1);
}

TEST_F(SongScenesTest, TempoFallsBackToTheDefaultAndTracksMayComeAndGo)
{
    song.rootFragment->tempo = -2;
    scenes.Store(1, song, scene_setting::kCompositionTempo | scene_setting::kTrackAudioGain, 133);
    song.rootFragment->tempo = 60;
    // Bass goes, a new track comes; the recall skips the one and leaves the other as it is.
    song.DeleteTrack(bass->id);
    Track* organ = SceneTrack(song, 13, 0.3f);
    piano->SetVolume(1.0f);
    scenes.Recall(1, song, scene_setting::kAll);
    EXPECT_FLOAT_EQ(song.rootFragment->tempo, 133);
    EXPECT_FLOAT_EQ(piano->volume, 0.8f);
    EXPECT_FLOAT_EQ(organ->volume, 0.3f);

    // A default not above 1 gives 120.
    song.rootFragment->tempo = -2;
    scenes.Store(1, song, scene_setting::kCompositionTempo, 0);
    song.rootFragment->tempo = 60;
    scenes.Recall(1, song, scene_setting::kAll);
    EXPECT_FLOAT_EQ(song.rootFragment->tempo, 120);

    // Mask 0 keeps an empty scene.
    scenes.Store(3, song, 0, 120);
    EXPECT_TRUE(scenes.IsEmpty(3));
}

TEST_F(SongScenesTest, StoredScenesReadBackEqual)
{
    scenes.Store(0, song, scene_setting::kAll, 120);
    scenes.Store(5, song, scene_setting::kTrackMuted | scene_setting::kCompositionTempo, 120);
    const std::vector<uint8_t> bytes = Written(scenes);
    SongScenes read;
    PBuffer in = PBuffer::Borrow(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_TRUE(read.Read(&in));
    EXPECT_EQ(Written(read), bytes);
    for (int i = 0; i < SongScenes::kSceneCount; ++i)
        EXPECT_EQ(read.SceneAt(i), scenes.SceneAt(i));
}

TEST_F(SongScenesTest, DamagedBlocksStayInsideAndKeepEightScenes)
{
    scenes.Store(0, song, scene_setting::kAll, 120);
    scenes.Store(1, song, scene_setting::kTrackAudioGain, 120);
    const std::vector<uint8_t> good = Written(scenes);

    auto withCount = [&](int16_t count)
    {
        std::vector<uint8_t> copy = good;
        std::memcpy(copy.data() + 4, &count, 2);
        return copy;
    };
    struct damaged_case
    {
        const char* name;
        std::vector<uint8_t> data;
        bool read;
        int firstEmpty; // scenes from here on are empty
    };
    std::vector<uint8_t> wrongTag = good;
    wrongTag[0] = 'x';
    const damaged_case cases[] = {
        {"wrong tag", wrongTag, false, -1},
        {"tag only", std::vector<uint8_t>(good.begin(), good.begin() + 4), true, 0},
        {"one scene counted", withCount(1), true, 1},
        {"more scenes than eight", withCount(300), true, 2},
        {"negative count", withCount(-4), true, 0},
        {"cut in the second scene", std::vector<uint8_t>(good.begin(), good.end() - 40), true, 1},
    };
    for (const damaged_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SongScenes read;
        read.Store(7, song, scene_setting::kTrackMuted, 120);
        PBuffer in = PBuffer::Borrow(c.data.data(), static_cast<int32_t>(c.data.size()));
        EXPECT_EQ(read.Read(&in), c.read);
        EXPECT_LE(in.Length(), static_cast<int32_t>(c.data.size()));
        if (!c.read)
        {
            EXPECT_FALSE(read.IsEmpty(7));
            continue;
        }
        for (int i = 0; i < SongScenes::kSceneCount; ++i)
            EXPECT_EQ(read.IsEmpty(i), i >= c.firstEmpty || i > 1) << i;
    }

    // A list that claims more records than its block holds is applied up to its end only.
    SongScenes::Scene scene;
    std::vector<uint8_t> list;
    const int32_t count = 5, id = piano->id;
    const float gain = 0.6f;
    list.insert(list.end(), reinterpret_cast<const uint8_t*>(&count),
                reinterpret_cast<const uint8_t*>(&count) + 4);
    list.insert(list.end(), reinterpret_cast<const uint8_t*>(&id), reinterpret_cast<const uint8_t*>(&id) + 4);
    list.insert(list.end(), reinterpret_cast<const uint8_t*>(&gain),
                reinterpret_cast<const uint8_t*>(&gain) + 4);
    PBuffer block;
    block.AddUInt32(SongScenes::kTag);
    block.AddInt16(8);
    block.AddInt32(1);
    block.AddString("track_audio_gain");
    block.AddUInt8(7);
    block.AddInt32(static_cast<int32_t>(list.size()));
    block.AddBytes(list.data(), static_cast<int32_t>(list.size()));
    SongScenes read;
    PBuffer in = block.ReadingView();
    ASSERT_TRUE(read.Read(&in));
    read.Recall(0, song, scene_setting::kAll);
    EXPECT_FLOAT_EQ(piano->volume, 0.6f);
}

// A scene's live values are numbers of a file: beyond a byte, or not numbers at all, they land on the nearest
// byte value (and 0 for NaN) instead of an undefined conversion.
TEST_F(SongScenesTest, LiveValuesBeyondTheirBytesLandOnTheNearestByte)
{
    const struct
    {
        float stored;
        int offset;   // signed byte
        int velocity; // unsigned byte
    } rows[] = {
        {2.9f, 2, 2},
        {-3.5f, -3, 0},
        {1e9f, 127, 255},
        {-1e9f, -128, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0},
        {std::numeric_limits<float>::infinity(), 127, 255},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.stored);
        PBuffer block;
        block.AddUInt32(SongScenes::kTag);
        block.AddInt16(8);
        block.AddInt32(2);
        for (const char* key : {"track_live_offset", "track_live_velocity"})
        {
            std::vector<uint8_t> list;
            const int32_t count = 1, id = piano->id;
            for (const void* field : {static_cast<const void*>(&count), static_cast<const void*>(&id),
                                      static_cast<const void*>(&r.stored)})
                list.insert(list.end(), static_cast<const uint8_t*>(field),
                            static_cast<const uint8_t*>(field) + 4);
            block.AddString(key);
            block.AddUInt8(7);
            block.AddInt32(static_cast<int32_t>(list.size()));
            block.AddBytes(list.data(), static_cast<int32_t>(list.size()));
        }
        SongScenes read;
        PBuffer in = block.ReadingView();
        ASSERT_TRUE(read.Read(&in));
        read.Recall(0, song, scene_setting::kAll);
        EXPECT_EQ(piano->timingOffset, r.offset);
        EXPECT_EQ(piano->velocitySource, r.velocity);
    }
}
} // namespace
