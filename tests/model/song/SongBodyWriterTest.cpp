// The song writers size their buffer as they go: a large composition (200 bars, 16 tracks of one phrase per
// bar) must flatten to the same bytes however the buffer grows, and to the bytes it was written with before
// the writers learnt to grow their buffer in proportion to what they hold.
#include "tests/model/song/LargeSong.h"
#include "tests/model/song/SavedSongBody.h"

#include "framework/PBuffer.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseInstanceCompanion.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace song_body_writer_test
{

namespace
{

void BuildLargeSong(Song& song)
{
    song.songId = 0x1234567890ABCDEFull;
    // The envelope's random state is drawn afresh for every song.
    song.globalEnvelope.random_state = RandomState{};
    song.globalEnvelope.random_state2 = RandomState{};
    large_song::Build(song);
}

uint64_t Fnv1a64(const std::string& bytes)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    for (unsigned char c : bytes)
    {
        hash ^= c;
        hash *= 0x100000001B3ull;
    }
    return hash;
}
} // namespace

TEST(SongBodyWriter, LargeSongFlattensToTheSameBytesWhateverTheBufferHeldBefore)
{
    InstallPhraseDefCompanion();
    InstallPhraseInstanceCompanion();
    Song song;
    BuildLargeSong(song);
    const std::string body = SavedSongBody(song);
    EXPECT_EQ(body.size(), 2527935u);
    EXPECT_EQ(Fnv1a64(body), 0x7d54bcd9b7811ca0ull);

    // Behind bytes already in the buffer, and into a buffer with room for everything from the start.
    for (int32_t room : {0, 8 << 20})
    {
        SCOPED_TRACE(room);
        PBuffer out;
        out.Reserve(room, 0);
        out.AddBytes("head", 4);
        ASSERT_EQ(song.FlattenBinary(&out), 0);
        ASSERT_EQ(out.Length(), static_cast<int32_t>(body.size()) + 4);
        const std::string written(reinterpret_cast<const char*>(out.Data()) + 4, body.size());
        // Only the save date may differ.
        EXPECT_EQ(written.substr(0, 24), body.substr(0, 24));
        EXPECT_TRUE(written.substr(60) == body.substr(60));
    }
}
} // namespace song_body_writer_test
