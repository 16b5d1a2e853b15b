#include "model/song/Song.h"

#include "framework/PBuffer.h"
#include "tests/support/BufferView.h"
#include "tests/support/WrittenBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
void Put32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void Put64(std::vector<uint8_t>& bytes, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void Append(std::vector<uint8_t>& bytes, std::initializer_list<uint8_t> more)
{
    bytes.insert(bytes.end(), more);
}

// The chunk of a new song, field by field from the stored layout.
std::vector<uint8_t> DefaultChunk()
{
    std::vector<uint8_t> b;
    Append(b, {'i', 'g', 'n', 's', 1}); // 'sngi' as a little-endian integer, version 1
    Put32(b, 0);                        // workflow
    Put32(b, 0);                        // melody track id
    Put32(b, 4);                        // length in bars
    Append(b, {4, 4, 0, 1});            // 4/4 with its marker byte
    Put32(b, 0);                        // target
    Put32(b, 1);                        // master track generation
    Put32(b, 0);                        // progression source
    Put32(b, 0);                        // options
    Put32(b, 0x42F00000);               // tempo 120.0
    Append(b, {0});                     // chord rules name ""
    Put32(b, 4);                        // chord count
    Put32(b, 0x42480000);               // diversity 50.0
    Put32(b, 0);                        // keep harmonic rhythm
    Put32(b, 1);                        // allow returning
    Put64(b, 0x1998DEC3ABCDEF02ull);    // generator states
    Put64(b, 0x19690206C001DA7Eull);
    Put32(b, 0); // repeat count
    // The empty scale: 'scal', version 1, name "", valid 1, root 0, no intervals, naming-notes flag, none.
    Append(b, {'l', 'a', 'c', 's', 1, 0, 1, 0, 0});
    Put32(b, 0);
    Append(b, {1, 0});
    Put32(b, 0);
    Put32(b, 0);       // progression count
    Append(b, {0, 0}); // end mark
    return b;
}

// Offsets into DefaultChunk.
constexpr size_t kSignatureAt = 5 + 12;
constexpr size_t kRulesNameAt = 5 + 36;

void ExpectDefaults(const CompositionGeneratorSettings& g)
{
    EXPECT_EQ(g.workflow, 0);
    EXPECT_EQ(g.lengthInBars, 4);
    EXPECT_EQ(g.signature, TimeSignature::FourFour());
    EXPECT_EQ(g.masterTrackGeneration, 1);
    EXPECT_EQ(g.tempo, 120.0f);
    EXPECT_EQ(g.chordCount, 4);
    EXPECT_EQ(g.diversity, 50.0f);
    EXPECT_EQ(g.allowReturning, 1);
    EXPECT_EQ(g.state1, 0x1998DEC3ABCDEF02ull);
    EXPECT_EQ(g.state2, 0x19690206C001DA7Eull);
    EXPECT_EQ(g.progressions.CountItems(), 0);
}
} // namespace

TEST(SongGeneratorSettings, DefaultSettingsWriteTheGoldenChunkAndReadItBack)
{
    Song song;
    ExpectDefaults(song.generatorSettings);
    PBuffer out;
    EXPECT_EQ(song.FlattenGeneratorSettings(out), 0);
    const std::vector<uint8_t> golden = DefaultChunk();
    EXPECT_EQ(WrittenBytes(out), golden);

    Song other;
    other.generatorSettings.workflow = 2;
    other.generatorSettings.state1 = 7;
    PBuffer in = View(golden);
    ASSERT_EQ(other.UnflattenGeneratorSettings(in), 0);
    EXPECT_TRUE(in.AtEnd());
    ExpectDefaults(other.generatorSettings);
}

TEST(SongGeneratorSettings, EditedSettingsWithProgressionsRoundTrip)
{
    Song song;
    CompositionGeneratorSettings& g = song.generatorSettings;
    g.workflow = 1;
    g.melodyTrackId = 7;
    g.lengthInBars = 16;
    g.signature = TimeSignature(6, 8);
    g.target = 3;
    g.repeatCount = 2;
    g.masterTrackGeneration = 0;
    g.progressionSource = 4;
    g.options = 3;
    g.scale = Scale(1);
    g.tempo = 97.5f;
    g.chordRulesName = "Default Major Scale Rules";
    g.chordCount = 6;
    g.diversity = 12.25f;
    g.keepHarmonicRhythm = 1;
    g.allowReturning = 0;
    g.state1 = 1;
    g.state2 = 0xFFFFFFFFFFFFFFFFull;
    g.progressions.AddItem(new ChordProgression(PString("C Am F G")));
    g.progressions.AddItem(new ChordProgression(PString("Dm7 G7")));

    PBuffer out;
    song.FlattenGeneratorSettings(out);
    PBuffer in = out.ReadingView();
    Song back;
    ASSERT_EQ(back.UnflattenGeneratorSettings(in), 0);
    EXPECT_TRUE(in.AtEnd());
    const CompositionGeneratorSettings& r = back.generatorSettings;
    EXPECT_EQ(r.workflow, 1);
    EXPECT_EQ(r.melodyTrackId, 7);
    EXPECT_EQ(r.lengthInBars, 16);
    EXPECT_EQ(r.signature, TimeSignature(6, 8));
    EXPECT_EQ(r.target, 3);
    EXPECT_EQ(r.repeatCount, 2);
    EXPECT_EQ(r.masterTrackGeneration, 0);
    EXPECT_EQ(r.progressionSource, 4);
    EXPECT_EQ(r.options, 3);
    EXPECT_TRUE(r.scale.IsSameAs(&g.scale));
    EXPECT_EQ(r.tempo, 97.5f);
    EXPECT_EQ(r.chordRulesName, PString("Default Major Scale Rules"));
    EXPECT_EQ(r.chordCount, 6);
    EXPECT_EQ(r.diversity, 12.25f);
    EXPECT_EQ(r.keepHarmonicRhythm, 1);
    EXPECT_EQ(r.allowReturning, 0);
    EXPECT_EQ(r.state1, 1u);
    EXPECT_EQ(r.state2, 0xFFFFFFFFFFFFFFFFull);
    ASSERT_EQ(r.progressions.CountItems(), 2);
    EXPECT_TRUE(r.progressions.ItemAt(0)->IsEqual(*g.progressions.ItemAt(0)));
    EXPECT_TRUE(r.progressions.ItemAt(1)->IsEqual(*g.progressions.ItemAt(1)));

    PBuffer again;
    back.FlattenGeneratorSettings(again);
    EXPECT_EQ(WrittenBytes(again), WrittenBytes(out));
}

TEST(SongGeneratorSettings, ChunkEndingAfterTheTempoZeroesTheRest)
{
    std::vector<uint8_t> bytes = DefaultChunk();
    bytes.resize(kRulesNameAt);
    Song song;
    song.generatorSettings.chordRulesName = "Old";
    song.generatorSettings.signature = TimeSignature(3, 4);
    song.generatorSettings.progressions.AddItem(new ChordProgression(PString("C")));
    PBuffer in = View(bytes);
    ASSERT_EQ(song.UnflattenGeneratorSettings(in), 0);
    const CompositionGeneratorSettings& g = song.generatorSettings;
    EXPECT_EQ(g.tempo, 120.0f);
    EXPECT_EQ(g.signature, TimeSignature::FourFour());
    EXPECT_TRUE(g.chordRulesName.IsEmpty());
    EXPECT_EQ(g.chordCount, 0);
    EXPECT_EQ(g.diversity, 0.0f);
    EXPECT_EQ(g.allowReturning, 0);
    EXPECT_EQ(g.state1, 0u);
    EXPECT_EQ(g.state2, 0u);
    EXPECT_EQ(g.repeatCount, 0);
    EXPECT_EQ(g.progressions.CountItems(), 0);
}

TEST(SongGeneratorSettings, SignatureWithoutItsMarkerKeepsTheOldOne)
{
    std::vector<uint8_t> bytes = DefaultChunk();
    bytes[kSignatureAt] = 7;
    bytes[kSignatureAt + 1] = 8;
    bytes[kSignatureAt + 3] = 0;
    Song song;
    song.generatorSettings.signature = TimeSignature(5, 4);
    PBuffer in = View(bytes);
    ASSERT_EQ(song.UnflattenGeneratorSettings(in), 0);
    EXPECT_EQ(song.generatorSettings.signature, TimeSignature(5, 4));
    EXPECT_EQ(song.generatorSettings.chordCount, 4); // the fields after it are read in step
}

TEST(SongGeneratorSettings, LongRulesNameIsCutAndReadingGoesOnAfterIt)
{
    const std::string longName(200, 'r');
    std::vector<uint8_t> bytes = DefaultChunk();
    bytes.erase(bytes.begin() + kRulesNameAt); // the empty name's zero byte
    bytes.insert(bytes.begin() + kRulesNameAt, longName.begin(), longName.end());
    bytes.insert(bytes.begin() + kRulesNameAt + longName.size(), 0);
    Song song;
    PBuffer in = View(bytes);
    ASSERT_EQ(song.UnflattenGeneratorSettings(in), 0);
    EXPECT_EQ(song.generatorSettings.chordRulesName.View(), std::string(127, 'r'));
    EXPECT_EQ(song.generatorSettings.chordCount, 4);
    EXPECT_EQ(song.generatorSettings.state2, 0x19690206C001DA7Eull);
    EXPECT_TRUE(in.AtEnd());
}

// Each of these is refused, and the song keeps the settings it had.
TEST(SongGeneratorSettings, RefusedChunksLeaveTheSongUnchanged)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"no data", {}});
    std::vector<uint8_t> b = DefaultChunk();
    b[4] = 2;
    cases.push_back({"version 2", b});
    b = DefaultChunk();
    b[0] = 'x';
    cases.push_back({"another tag", b});
    cases.push_back({"the tag alone", {'i', 'g', 'n', 's'}});
    b = DefaultChunk();
    const size_t scaleAt = b.size() - 4 - 2 - 19;
    b[scaleAt] = 'X';
    cases.push_back({"a broken scale chunk", b});
    b = DefaultChunk();
    b[b.size() - 6] = 0xFF;
    b[b.size() - 5] = 0xFF;
    b[b.size() - 4] = 0xFF;
    b[b.size() - 3] = 0x7F;
    cases.push_back({"a huge progression count", b});
    b = DefaultChunk();
    b[b.size() - 6] = 1;
    b.insert(b.end() - 2, {0x10, 0, 0, 0, 'x', 'x', 'x', 'x', 1, 0, 0, 0, 0, 0, 0, 0});
    cases.push_back({"a progression chunk with a wrong tag", b});

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Song song;
        song.generatorSettings.workflow = 2;
        song.generatorSettings.chordRulesName = "Kept";
        song.generatorSettings.progressions.AddItem(new ChordProgression(PString("C G")));
        PBuffer in = View(c.bytes);
        EXPECT_EQ(song.UnflattenGeneratorSettings(in), -1);
        EXPECT_EQ(song.generatorSettings.workflow, 2);
        EXPECT_EQ(song.generatorSettings.chordRulesName, PString("Kept"));
        EXPECT_EQ(song.generatorSettings.progressions.CountItems(), 1);
    }
}
