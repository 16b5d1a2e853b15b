#include "TrackTestSupport.h"

#include "framework/PBuffer.h"
#include "framework/PRandom.h"
#include "model/song/CompositionHistory.h"
#include "tests/model/song/SavedSongBody.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A composition of one part with two lines of 4 bars of 4/4 (4096 ticks each), and a track whose idea
// pool holds plain phrases named "A", "B", ... of one quarter each unless a test says otherwise.
class TrackGenerationTest : public TrackTest
{
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        savedRandom = GetGlobalRandomState();
        SongFragment* root = song.rootFragment;
        auto* part = new SongFragment;
        root->AddChild(part);
        for (int l = 0; l < 2; ++l)
        {
            auto* line = new SongFragment;
            part->AddChild(line);
            for (int bar = 0; bar < 4; ++bar)
            {
                auto* slot = new SongFragment;
                slot->length = 1024;
                line->AddChild(slot);
            }
            lines.push_back(line);
        }
        song.SetStructureChanged(false);
        song.UpdateStructure();
        track = AddTrack();
        track->ideaRandomPhrases = 0;
        track->ideaVariationCount = 0;
        track->ideaRhythmCount = 0;
    }
    void TearDown() override
    {
        SetGlobalRandomState(savedRandom);
        TrackTest::TearDown();
    }

    void Pool(int count, int32_t length = 256)
    {
        for (int i = 0; i < count; ++i)
        {
            const std::string name(1, static_cast<char>('A' + i));
            track->ideaPhrases.AddItem(MakePhrase(name.c_str(), length).release());
        }
        track->ideaPhraseCount = count;
    }
    void Variations(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            auto v = std::make_unique<PhraseController>();
            v->name = ("V" + std::to_string(i + 1)).c_str();
            track->ideaVariations.AddItem(v.release());
        }
    }

    // The phrases of [from, to) as "name@start": ghosts as "name^start-of-source", a length other than the
    // phrase's own in brackets and the variations after a slash.
    std::vector<std::string> Placed(int32_t from, int32_t to, int32_t ownLength = 256) const
    {
        std::vector<std::string> out;
        for (PhraseInstance* p : track->phrases)
        {
            if (p->start < from || p->start >= to) continue;
            std::string text = p->definition.name.String();
            text += (p->source != nullptr ? "^" + std::to_string(p->source->start) + "@" : "@") +
                    std::to_string(p->start);
            if (p->GetLength() != ownLength) text += "[" + std::to_string(p->GetLength()) + "]";
            if (p->GetVariationCount() > 0)
            {
                text += "/";
                for (int v = 0; v < p->GetVariationCount(); ++v)
                    text += p->GetVariation(v)->name.String();
            }
            out.push_back(text);
        }
        return out;
    }
    // Only the letters, in order.
    std::string Letters(int32_t from, int32_t to) const
    {
        std::string letters;
        for (PhraseInstance* p : track->phrases)
            if (p->start >= from && p->start < to) letters += p->definition.name.String();
        return letters;
    }

    RandomState savedRandom;
    std::vector<SongFragment*> lines;
    Track* track = nullptr;
};
} // namespace

// Every preset of every phrase count, repeated along a line of 16 quarters.
TEST_F(TrackGenerationTest, PresetsRepeatAlongEachLine)
{
    for (int32_t count = 1; count <= 8; ++count)
    {
        const std::vector<const char*> presets = Track::PresetArrangements(count);
        ASSERT_FALSE(presets.empty()) << count;
        for (size_t index = 0; index < presets.size(); ++index)
        {
            SCOPED_TRACE(std::to_string(count) + " phrases, preset " + presets[index]);
            track->ideaPhrases.MakeEmpty();
            track->phrases.MakeEmpty();
            Pool(count);
            track->ideaArrangement = static_cast<int32_t>(index);
            PString status;
            track->Generate(song.rootFragment, &status);
            EXPECT_TRUE(status.IsEmpty()) << status.String();

            std::string expected;
            while (expected.size() < 16)
                expected += presets[index];
            expected.resize(16);
            EXPECT_EQ(Letters(0, 4096), expected);
            EXPECT_EQ(Letters(4096, 8192), expected);
        }
    }
    EXPECT_EQ(Track::PresetArrangements(0), Track::PresetArrangements(1));
    EXPECT_TRUE(Track::PresetArrangements(9).empty());
    EXPECT_EQ(Track::PresetArrangements(2).size(), 10u);
    EXPECT_EQ(Track::PresetArrangements(4).size(), 11u);
}

TEST_F(TrackGenerationTest, RepeatsAreLinkedToTheFirstOfTheirLetterInTheSameLine)
{
    Pool(2, 1024);
    track->ideaArrangement = 2; // AABA
    track->Generate(song.rootFragment, nullptr);
    EXPECT_EQ(Placed(0, 8192, 1024),
              (std::vector<std::string>{"A@0", "A^0@1024", "B@2048", "A^0@3072", "A@4096", "A^4096@5120",
                                        "B@6144", "A^4096@7168"}));
}

TEST_F(TrackGenerationTest, APhraseReachingPastItsLineIsKeptAndCutWhenTheNextLineIsFilled)
{
    Pool(1, 1536);
    track->ideaArrangement = 0;
    track->Generate(song.rootFragment, nullptr);
    // 0 and 1536 fit; the third starts inside and reaches 512 ticks into the second line, which cuts it
    // where the second line starts. Positions advance by the definition's length.
    EXPECT_EQ(Placed(0, 8192, 1536), (std::vector<std::string>{"A@0", "A^0@1536", "A@3072[1024]", "A@4096",
                                                               "A^4096@5632", "A^4096@7168"}));
}

TEST_F(TrackGenerationTest, RandomPresetsAndRandomOrder)
{
    Pool(3);
    track->ideaArrangement = -1;
    const std::vector<const char*> presets = Track::PresetArrangements(3);
    const auto presetOf = [&](int32_t from, int32_t to)
    {
        const std::string letters = Letters(from, to);
        for (const char* preset : presets)
        {
            std::string repeated;
            while (repeated.size() < letters.size())
                repeated += preset;
            if (letters.size() == 16 && repeated.substr(0, 16) == letters) return std::string(preset);
        }
        return "not a preset: " + letters;
    };
    // Every line follows one preset, and each line draws its own: some states give the lines different ones.
    bool differed = false;
    for (uint64_t seed = 1; seed <= 8; ++seed)
    {
        SetGlobalRandomState({seed, seed * 7919});
        track->Generate(song.rootFragment, nullptr);
        const std::string first = presetOf(0, 4096);
        const std::string second = presetOf(4096, 8192);
        EXPECT_EQ(first.find("not"), std::string::npos) << first;
        EXPECT_EQ(second.find("not"), std::string::npos) << second;
        differed = differed || first != second;
    }
    EXPECT_TRUE(differed);

    track->ideaArrangement = -2;
    track->Generate(song.rootFragment, nullptr);
    std::map<char, int> counts;
    for (char c : Letters(0, 8192))
        ++counts[c];
    EXPECT_EQ(counts.size(), 3u); // 32 independent picks of three
}

// One generation from a fixed random state: picks, presets and variations as placed.
TEST_F(TrackGenerationTest, FixedSeedGeneration)
{
    Pool(4, 512);
    Variations(3);
    track->ideaRandomPhrases = 1;
    track->ideaPhraseCount = 2;
    track->ideaArrangement = -1;
    track->ideaVariationCount = 2;
    track->ideaVariationsPerPhrase = 0.5f;
    track->ideaBindVariations = 0;
    const auto run = [&]
    {
        SetGlobalRandomState({0x2001DEC171800ABCull, 0x1969FEB24FEB6030ull});
        track->Generate(song.rootFragment, nullptr);
        return Placed(0, 8192, 512);
    };
    const std::vector<std::string> first = run();
    EXPECT_EQ(run(), first);
    // Two of the four picked, a random preset per line (ABBB, then ABAABAAB), every second phrase varied
    // with the two picked variations in pool order, in turn.
    const std::vector<std::string> expected = {
        "A@0/V1",         "B@512",       "B^512@1024/V3",  "B^512@1536", "A^0@2048/V1",    "B^512@2560",
        "B^512@3072/V3",  "B^512@3584",  "A@4096/V1",      "B@4608",     "A^4096@5120/V3", "A^4096@5632",
        "B^4608@6144/V1", "A^4096@6656", "A^4096@7168/V3", "B^4608@7680"};
    EXPECT_EQ(first, expected);
}

TEST_F(TrackGenerationTest, CustomOrders)
{
    struct Case
    {
        const char* order;
        int phrases;
        int32_t length; // of every pool phrase
        int variations;
        bool bind;
        std::vector<std::string> firstLine;
        int32_t ownLength = 0; // lengths other than this are shown; 0: the pool's
    };
    const Case cases[] = {
        {"AAB", 2, 1024, 0, false, {"A@0", "A^0@1024", "B@2048", "A^0@3072"}},
        {"AABA",
         2,
         512,
         0,
         false,
         {"A@0", "A^0@512", "B@1024", "A^0@1536", "A^0@2048", "A^0@2560", "B^1024@3072", "A^0@3584"}},
        // Fixed length: four quarters each, no links.
        {"A4BCD", 4, 512, 0, false, {"A@0", "B@1024", "C@2048", "D@3072"}, 1024},
        {"A2 R2", 1, 1024, 0, false, {"A@0", "A@1024", "A@2048", "A@3072"}, 512},
        // The rest's number is the length of every later unit: A and B take the four quarters a line starts
        // with, then one quarter.
        {"ABR1",
         2,
         512,
         0,
         false,
         {"A@0[1024]", "B@1024[1024]", "A@2304", "B@2560", "A@3072", "B@3328", "A@3840"},
         256},
        // 0 alone is no length: A keeps its own and repeats linked.
        {"A0", 1, 2048, 0, false, {"A@0", "A^0@2048"}},
        {"", 1, 2048, 0, false, {"A@0", "A^0@2048"}},
        {"R0", 1, 1024, 0, false, {}},
        {"--", 1, 1024, 0, false, {}},
        {"RR0", 1, 1024, 0, false, {}},
        // A letter past the chosen phrases plays the last one.
        {"AZ", 2, 2048, 0, false, {"A@0", "B@2048"}},
        {"a'b''", 2, 2048, 3, false, {"A@0/V1", "B@2048/V1V2"}},
        // With binding the set of a letter holds at most the variations there are.
        {"A''''", 1, 4096, 3, true, {"A@0/V1V2V3"}},
        {"A''''", 1, 4096, 3, false, {"A@0/V1V2V3V3"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("\"") + c.order + "\"");
        track->ideaPhrases.MakeEmpty();
        track->ideaVariations.MakeEmpty();
        track->phrases.MakeEmpty();
        Pool(c.phrases, c.length);
        Variations(c.variations);
        track->ideaVariationCount = c.variations;
        track->ideaBindVariations = c.bind ? 1 : 0;
        track->ideaArrangement = -3;
        track->ideaCustomOrder = c.order;
        track->Generate(song.rootFragment, nullptr);
        EXPECT_EQ(Placed(0, 4096, c.ownLength != 0 ? c.ownLength : c.length), c.firstLine);
        // Every line reads the text from its start again.
        std::vector<std::string> second = Placed(4096, 8192, c.ownLength != 0 ? c.ownLength : c.length);
        std::vector<std::string> shifted;
        for (const std::string& text : c.firstLine)
        {
            // Move every tick by the line's start.
            std::string moved;
            size_t at = 0;
            while (at < text.size())
            {
                if (std::isdigit(static_cast<unsigned char>(text[at])) && at > 0 &&
                    (text[at - 1] == '@' || text[at - 1] == '^'))
                {
                    size_t end = at;
                    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
                        ++end;
                    moved += std::to_string(std::stoi(text.substr(at, end - at)) + 4096);
                    at = end;
                }
                else
                {
                    moved += text[at++];
                }
            }
            shifted.push_back(moved);
        }
        EXPECT_EQ(second, shifted);
    }
    EXPECT_STREQ(track->ideaCustomOrder.String(), "A''''");
    track->ideaCustomOrder = "";
    track->Generate(song.rootFragment, nullptr);
    EXPECT_STREQ(track->ideaCustomOrder.String(), "A"); // an empty order is stored as "A"
}

TEST_F(TrackGenerationTest, RefusedGenerationsSayWhyAndChangeNothing)
{
    track->SetName("Bass");
    track->ideaPhraseCount = 2;
    Put(track, "Kept", 0, 1024);
    PString status;
    track->Generate(song.rootFragment, &status);
    EXPECT_STREQ(status.String(), "Track 'Bass' cannot be generated due to lack of phrases!\n");

    Pool(2);
    SongFragment* slot = lines[0]->ChildAt(0);
    status = "";
    track->Generate(slot, &status);
    EXPECT_STREQ(status.String(), "Internal Error! Part has no line!\n");
    EXPECT_EQ(Letters(0, 8192), "Kept");
}

TEST_F(TrackGenerationTest, TooFewCandidatesAreFilledWithCopiesOfTheGeneratedOnes)
{
    track->ideaPhrases.AddItem(MakePhrase("Plain", 1024).release());
    track->ideaPhrases.AddItem(MakePhrase("Made", 1024, PhraseDef::kGenerated).release());
    track->ideaPhraseCount = 4;
    track->ideaArrangement = 0; // ABCD
    track->ideaRemoveUsed = 1;
    track->ideaVariationsPerPhrase = 0.05f;
    track->Generate(lines[0]->parent, nullptr); // the part: its first line only
    EXPECT_EQ(Placed(0, 8192, 1024),
              (std::vector<std::string>{"Plain@0", "Made@1024", "Made@2048", "Made@3072"}));
    EXPECT_TRUE(track->ideaPhrases.IsEmpty()); // both were used
    EXPECT_FLOAT_EQ(track->ideaVariationsPerPhrase, 0.1f);

    // Without a generated candidate fewer phrases are used, without a message.
    track->phrases.MakeEmpty();
    track->ideaRemoveUsed = 0;
    track->ideaPhrases.AddItem(MakePhrase("One", 1024).release());
    PString status;
    track->Generate(lines[0]->parent, &status);
    EXPECT_TRUE(status.IsEmpty());
    EXPECT_EQ(Letters(0, 4096), "OneOneOneOne");
}

TEST_F(TrackGenerationTest, VariationsComeFromThePicksInPoolOrder)
{
    Pool(1, 512);
    Variations(4);
    track->ideaVariationCount = 2;
    track->ideaVariationsPerPhrase = 1.0f;
    track->ideaBindVariations = 0;
    track->ideaArrangement = 0;
    SetGlobalRandomState({0xABCDEF, 0x123456});
    track->Generate(song.rootFragment, nullptr);
    std::vector<std::string> names;
    for (PhraseInstance* p : track->phrases)
    {
        ASSERT_EQ(p->GetVariationCount(), 1);
        names.emplace_back(p->GetVariation(0)->name.String());
    }
    ASSERT_EQ(names.size(), 16u);
    // Two distinct variations, taken in turn, the one earlier in the pool first on every line.
    EXPECT_LT(names[0], names[1]);
    for (size_t i = 2; i < names.size(); ++i)
        EXPECT_EQ(names[i], names[i % 2]) << i;
}

TEST_F(TrackGenerationTest, ExistingPhrasesKeepTheirPlacesAndGetNewVariations)
{
    PhraseInstance* first = Put(track, "Old", 0, 2048);
    PhraseInstance* second = Put(track, "Older", 2048, 2048);
    PhraseInstance* outside = Put(track, "Later", 4096, 2048);
    auto stale = std::make_unique<PhraseController>();
    stale->name = "Stale";
    first->AddVariation(*stale, -1);
    outside->AddVariation(*stale, -1);
    first->magnet_mode = PhraseInstance::kMagnetNearest;
    first->magnet_transpose = 4;
    first->transpose_amount = 9;
    Variations(1);
    track->ideaPhraseCount = 0;
    track->ideaVariationCount = 1;
    track->ideaVariationsPerPhrase = 1.0f;
    track->ideaLock = 2;
    track->dirty = 0;

    track->Generate(lines[0]->parent, nullptr); // the first line only
    EXPECT_EQ(Placed(0, 8192, 2048),
              (std::vector<std::string>{"Old@0/V1", "Older@2048/V1", "Later@4096/Stale"}));
    EXPECT_EQ(first->magnet_mode, PhraseInstance::kMagnetOff);
    EXPECT_EQ(first->transpose_amount, 4); // back to where the magnet started
    EXPECT_EQ(second->lock_to_scale, 2);
    EXPECT_EQ(outside->lock_to_scale, 0);
    EXPECT_TRUE(track->dirty);
    EXPECT_EQ(track->dirtyStart, 0);
    EXPECT_EQ(track->dirtyEnd, Track::kWholeTrackEnd);
}

// Generations as the editor records them: each one history state, undone to the very bytes before it.
TEST_F(TrackGenerationTest, EveryGenerationUndoesToTheSameBytes)
{
    Pool(3, 512);
    Variations(2);
    track->ideaVariationCount = 2;
    Put(track, "Before", 0, 1024);
    const auto body = [](Song& s) { return SavedSongBody(s); };
    const std::pair<const char*, std::function<void()>> edits[] = {
        {"preset", [&] { track->ideaArrangement = 3; }},
        {"random preset", [&] { track->ideaArrangement = -1; }},
        {"random order", [&] { track->ideaArrangement = -2; }},
        {"custom order",
         [&]
         {
             track->ideaArrangement = -3;
             track->ideaCustomOrder = "AB'C''R2";
         }},
        {"existing phrases", [&] { track->ideaPhraseCount = 0; }},
    };
    CompositionHistory history;
    history.Open(nullptr, true);
    history.AddSong("Opened", song);
    for (const auto& [label, setUp] : edits)
    {
        const std::string before = body(song);
        setUp();
        track->Generate(song.rootFragment, nullptr);
        history.AddSong(label, song);
        ASSERT_NE(body(song), before) << label;
        Song undone;
        ASSERT_EQ(history.Undo(undone), 0) << label;
        EXPECT_EQ(body(undone), before) << label;
        Song redone;
        ASSERT_EQ(history.Redo(redone), 0) << label;
    }
}
