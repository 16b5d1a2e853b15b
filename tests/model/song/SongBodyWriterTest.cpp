// The song writers size their buffer as they go: a large composition (200 bars, 16 tracks of one phrase per
// bar) must flatten to the same bytes however the buffer grows, and to the bytes it was written with before
// the writers learnt to grow their buffer in proportion to what they hold.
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

namespace
{
constexpr int kBars = 200;
constexpr int kTracks = 16;
constexpr int32_t kBar = 1024;

void BuildLargeSong(Song& song)
{
    song.songId = 0x1234567890ABCDEFull;
    // The envelope's random state is drawn afresh for every song.
    song.globalEnvelope.random_state = RandomState{};
    song.globalEnvelope.random_state2 = RandomState{};
    SongFragment* root = song.rootFragment;
    root->tempo = 120.0f;
    for (int p = 0; p < kBars / 8; ++p)
    {
        auto* part = new SongFragment;
        root->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        for (int b = 0; b < 8; ++b)
        {
            auto* slot = new SongFragment;
            slot->length = kBar;
            slot->chord.SetTriad((b * 7) % 12, b % 3 == 1);
            line->AddChild(slot);
        }
    }
    song.SetStructureChanged(false);
    song.UpdateStructure();
    for (int t = 0; t < kTracks; ++t)
    {
        auto* track =
            new Track(t % 4 == 3 ? Track::kTypePercussion : Track::kTypeMIDI, 0, nullptr, &song, false);
        track->SetName(("Track " + std::to_string(t + 1)).c_str());
        song.AddTrack(track);
        PhraseInstance* source = nullptr;
        for (int bar = 0; bar < kBars; ++bar)
        {
            PhraseDef def;
            def.name = "Phrase";
            def.length = kBar;
            def.notes.length = kBar;
            for (int n = 0; n < 8; ++n)
            {
                PhraseNoteEvent& note = def.notes.AddEvent();
                note.start = n * 128;
                note.length = 120;
                note.note_index = static_cast<int8_t>(n % 3);
                note.flags = 0x1;
            }
            auto phrase = std::make_unique<PhraseInstance>(&def);
            phrase->start = bar * kBar;
            phrase->track = track;
            phrase->id = song.nextPhraseId++;
            if (bar % 4 == 0)
                source = phrase.get();
            else if (bar % 4 == 3)
                phrase->source = source;
            track->phrases.AddItem(phrase.release());
        }
    }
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
