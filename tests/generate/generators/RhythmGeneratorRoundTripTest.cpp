/*
 * Checks that rhythm generators survive being stored, first as a single controller chunk and then
 * inside a saved composition. Each generator in the list is created by name, given unusual
 * settings by Vary and run once, so that state built on the first run is stored too. After reading
 * back, the bytes must match and both controllers must produce the same events. Byte equality
 * covers what is stored, while the second run covers what the stored data means. Temporary files
 * are recorded by the fixture and removed after each test.
 */
#include "framework/PBuffer.h"
#include "generate/generators/GeneratorRegistry.h"
#include "generate/generators/PhraseDB.h"
#include "generate/generators/UtilityControllers.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/support/NoteListFields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace rhythm_generator_round_trip_test
{

namespace
{
// The flattened chunk serves as the measure of equality, so two controllers count as the same when
// they would be stored the same.
std::vector<uint8_t> Bytes(const PhraseController& controller)
{
    PBuffer out;
    controller.Flatten(&out);
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Length());
}

std::vector<uint8_t> FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every parameter away from its default, every random state set, the first parameter read through an
// envelope and the length setting at two bars.
void Vary(PhraseController& controller, uint64_t salt)
{
    for (int i = 0; i < controller.CountParameters(); ++i)
    {
        PhraseParameter& parameter = *controller.ParameterAt(i);
        // A parameter may have its min above its max, so the bounds are put in order before a
        // value is derived from them. A range of 0 to 10 gives floor(7.0) = 7, or 0 if the
        // parameter already stood at 7.
        const float lo = std::min(parameter.min, parameter.max);
        const float hi = std::max(parameter.min, parameter.max);
        float value = std::floor(lo + (hi - lo) * 0.7f);
        if (value == parameter.value) value = lo;
        parameter.value = value;
        parameter.int_value = 7;
        // The salt separates one generator from the next and the index separates the parameters,
        // so a state stored in the wrong place shows up in the byte comparison.
        parameter.random_state = {0x9E3779B97F4A7C15ull * (salt + 1) + i,
                                  0x2545F4914F6CDD1Dull ^ (salt << 8)};
    }
    if (controller.CountParameters() > 0)
    {
        PhraseParameter& first = *controller.ParameterAt(0);
        first.flags &= ~PhraseParameter::kSingleValue;
        // The envelope climbs from the lowest to the highest value and ends at tick 3072. Runs at
        // 0 and at 4096 therefore read its two extremes.
        first.curve.AddPoint(0, std::min(first.min, first.max));
        first.curve.AddPoint(3072, std::max(first.min, first.max));
    }
    controller.rhythm_length = -2;
}

// The file holds the time it was written, to the second: both saves must fall within one second to compare
// byte for byte, so a pair that straddles a second boundary is written again.
std::unique_ptr<Song> SaveLoadSave(Song& song, const std::filesystem::path& first,
                                   const std::filesystem::path& second)
{
    // The loop ends only through the return below, after five attempts at the latest, so a machine
    // too slow to save twice within a second cannot hang the test.
    for (int attempt = 0;; ++attempt)
    {
        const std::time_t before = std::time(nullptr);
        EXPECT_EQ(song.Save(first.c_str()), 0);
        // Every attempt loads into a new Song, so nothing from an earlier load can reach the
        // second file. The song returned is the one that wrote that file.
        auto loaded = std::make_unique<Song>();
        EXPECT_EQ(loaded->Load(first.c_str()), 0) << loaded->fileError.String();
        EXPECT_EQ(loaded->Save(second.c_str()), 0);
        if (std::time(nullptr) == before || attempt == 4) return loaded;
    }
}

// Runs the controller itself and not a copy, so state it sets up during the run stays in it. The
// start tick decides where the envelope is read. The length of four and a half bars is
// deliberately longer than the two-bar pattern set by Vary.
PhraseNoteList Regenerate(PhraseController& controller, int32_t start)
{
    PhraseInstance instance;
    instance.start = start;
    instance.length = 4096 + 512;
    RenderContext context;
    controller.Run(&instance, context);
    return instance.definition.rhythm;
}

class RhythmGeneratorRoundTrip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        database = std::make_unique<PhraseDB>();
        for (int32_t i = 0; i < CountGeneratorList(); ++i)
            names.emplace_back(GeneratorListAt(i)->name.String());
    }
    void TearDown() override
    {
        // This also runs after a failed assertion. Removing a path that was never written does no
        // harm, because remove just reports that nothing was there.
        for (const std::filesystem::path& path : written)
            std::filesystem::remove(path);
    }
    std::filesystem::path TempFile(const char* name)
    {
        // The path is recorded before anything is written to it, so a test that stops early is
        // still cleaned up. The process id keeps test runs going on at the same time from sharing
        // a file.
        written.push_back(std::filesystem::temp_directory_path() /
                          (std::string("vq_rhythm_round_trip_") + std::to_string(getpid()) + "_" + name));
        return written.back();
    }

    std::unique_ptr<PhraseDB> database;
    std::vector<std::string> names;
    std::vector<std::filesystem::path> written;
};
} // namespace

TEST_F(RhythmGeneratorRoundTrip, ControllerChunkKeepsEveryByteAndRegeneratesTheSameEvents)
{
    // A change in the number of listed generators stops the test here, so the number has to be
    // updated along with the list.
    ASSERT_EQ(names.size(), 17u);
    uint64_t salt = 0;
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        std::unique_ptr<PhraseController> original = CreateRhythmController(name.c_str());
        ASSERT_EQ(original->name.String(), name);
        Vary(*original, ++salt);
        // This run must come before the bytes are taken. Otherwise the later runs would change the
        // model's state and the final comparison with these bytes would fail.
        Regenerate(*original, 0); // seeds what keeps a state of its own (the Rhythm Lab model)
        const std::vector<uint8_t> bytes = Bytes(*original);

        std::unique_ptr<PhraseController> read = CreateRhythmController(name.c_str());
        PBuffer in = PBuffer::Borrow(bytes.data(), static_cast<int32_t>(bytes.size()));
        ASSERT_EQ(read->Unflatten(&in), 0);
        // The controller just read has not been run yet, so its bytes show what reading restored
        // and not what a run made.
        EXPECT_EQ(Bytes(*read), bytes);

        // Once at the start of the envelope and once past its end: the reads differ where the envelope does.
        for (const int32_t start : {0, 4096})
        {
            const PhraseNoteList expected = Regenerate(*original, start);
            const PhraseNoteList made = Regenerate(*read, start);
            EXPECT_EQ(Starts(made), Starts(expected)) << start;
            EXPECT_EQ(Lengths(made), Lengths(expected)) << start;
            EXPECT_EQ(Levels(made), Levels(expected)) << start;
            // The list has the pattern's length, two bars of 1024 ticks, and not the 4608 ticks of
            // the phrase.
            EXPECT_EQ(made.length, 2048) << start;
        }
        // The runs left the stored states alone.
        EXPECT_EQ(Bytes(*original), bytes);
    }
}

TEST_F(RhythmGeneratorRoundTrip, CompositionFileKeepsEveryByteAndRegeneratesTheSameEvents)
{
    Song song;
    // One part holding one line of 4/4 bars, long enough for every phrase.
    auto* part = new SongFragment;
    song.rootFragment->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    // Four bars for each generator: 17 names make 68 bars or 69632 ticks, which is exactly where
    // the last phrase ends, as it starts at 16 * 4096 = 65536.
    for (size_t bar = 0; bar < 4 * names.size(); ++bar)
    {
        auto* slot = new SongFragment;
        slot->length = 1024;
        line->AddChild(slot);
    }
    song.SetStructureChanged(false);
    song.UpdateStructure();
    auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
    song.AddTrack(track);
    uint64_t salt = 100;
    for (size_t i = 0; i < names.size(); ++i)
    {
        PhraseDef def;
        def.name = kDummyName;
        def.length = 4096;
        def.notes.length = 4096;
        def.flags = PhraseDef::kGenerated | PhraseDef::kRhythmGenerated;
        // Only the rhythm side is under test, so the note generator is a dummy.
        def.note_generator = std::make_unique<PhraseController>();
        InitDummy(*def.note_generator);
        def.rhythm_generator = CreateRhythmController(names[i].c_str());
        Vary(*def.rhythm_generator, ++salt);
        // The run has to come before the phrase is built from def, so that the phrase starts out
        // with the state the run set up.
        Regenerate(*def.rhythm_generator, 0);
        auto p = std::make_unique<PhraseInstance>(&def);
        p->start = static_cast<int32_t>(i) * 4096;
        p->track = track;
        p->id = song.nextPhraseId++;
        // After release the pointer in the track's list is the one that remains, and the loops
        // below reach the phrase through it.
        track->phrases.AddItem(p.release());
    }

    const std::filesystem::path first = TempFile("first.vqCOMP");
    const std::filesystem::path second = TempFile("second.vqCOMP");
    const std::unique_ptr<Song> reloaded = SaveLoadSave(song, first, second);
    Song& loaded = *reloaded;
    EXPECT_EQ(FileBytes(second), FileBytes(first));

    ASSERT_EQ(loaded.tracks.CountItems(), song.tracks.CountItems());
    Track* back = loaded.tracks.ItemAt(0);
    ASSERT_EQ(back->phrases.CountItems(), static_cast<int>(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
    {
        SCOPED_TRACE(names[i]);
        PhraseController& before = *track->phrases.ItemAt(static_cast<int>(i))->definition.rhythm_generator;
        // Checked before the next line dereferences it, so a generator lost in the file fails the
        // test instead of crashing it.
        ASSERT_NE(back->phrases.ItemAt(static_cast<int>(i))->definition.rhythm_generator, nullptr);
        PhraseController& after = *back->phrases.ItemAt(static_cast<int>(i))->definition.rhythm_generator;
        EXPECT_EQ(after.name.String(), names[i]);
        EXPECT_EQ(Bytes(after), Bytes(before));
        // Both runs start at 4096, past the end of the envelope, so its last point has to have
        // survived the file as well.
        const PhraseNoteList expected = Regenerate(before, 4096);
        const PhraseNoteList made = Regenerate(after, 4096);
        EXPECT_EQ(Starts(made), Starts(expected));
        EXPECT_EQ(Levels(made), Levels(expected));
    }
}
} // namespace rhythm_generator_round_trip_test
