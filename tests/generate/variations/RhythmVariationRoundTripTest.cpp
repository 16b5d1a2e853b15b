/*
 * Checks that five rhythm variations survive being stored and read back, once as a bare controller
 * chunk and once inside a saved composition. Vary moves a fresh controller away from its defaults,
 * and the copy read back must then flatten to the same bytes and produce the same notes.
 * RunOnNotes makes runs comparable by using fixed notes and a fixed global random state, which the
 * fixture puts back afterwards. Bytes are compared before the copy's first run, since a first run
 * may itself change the stored states.
 */
#include "framework/PBuffer.h"
#include "framework/PRandom.h"
#include "generate/PhraseBuiltIns.h"
#include "generate/variations/VariationTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace rhythm_variation_round_trip_test
{

namespace
{
// The note-selection, joining and velocity-shaping variations, each with values that change the notes below
// (by key; the other parameters move away from their defaults).
struct VariedVariation
{
    const char* name;
    std::vector<std::pair<const char*, float>> values;
};
const VariedVariation kVariations[] = {
    {"Remove Note", {{"selection", 7}, {"parameter", 3}}}, // three random notes
    {"Double Note", {{"selection", 10}, {"parameter", 16}}},
    {"Remove Short Notes", {{"length", 64}, {"removesh", 1}}},
    {"Join Notes", {{"inhibit", 0}, {"inhchrd", 0}, {"tolerance", 60}}},
    {"Velocity Generator", {{"function", 1}, {"p1", 0.5f}, {"linearity", 0.2f}, {"rnd", 0.3f}}},
};

std::vector<uint8_t> Bytes(const PhraseController& controller)
{
    // Flattened bytes cover the controller's stored state as a whole, so a field that is lost or
    // altered on reading shows up without a getter for it.
    PBuffer out;
    controller.Flatten(&out);
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Length());
}

std::vector<uint8_t> FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every parameter away from its default with a random state of its own, then the values of the case, and the
// last parameter read through an envelope that starts at its value.
void Vary(PhraseController& controller, const VariedVariation& variation, uint64_t salt)
{
    for (int i = 0; i < controller.CountParameters(); ++i)
    {
        // Bounds are sorted first because a parameter may have its min above its max.
        PhraseParameter& parameter = *controller.ParameterAt(i);
        const float lo = std::min(parameter.min, parameter.max);
        const float hi = std::max(parameter.min, parameter.max);
        // A range of 0 to 127 gives floor(76.2) = 76. A 0 to 1 switch gives floor(0.6) = 0, so one
        // whose default is already 0 takes the upper bound 1 from the next line instead.
        float value = std::floor(lo + (hi - lo) * 0.6f);
        if (value == parameter.value) value = hi;
        parameter.value = value;
        // The index makes the first word differ between parameters, and the salt makes states
        // differ between controllers, so states swapped or shared on reading would not compare
        // equal.
        parameter.random_state = {0x9E3779B97F4A7C15ull * (salt + 1) + i,
                                  0x2545F4914F6CDD1Dull ^ (salt << 8)};
    }
    for (const auto& [key, value] : variation.values)
    {
        // A fatal assertion returns from this function only, and the calling test carries on. It
        // also requires the function to return void.
        ASSERT_GE(controller.FindParameter(key), 0) << key;
        // Runs after the loop above so that the values of the case win over the general ones.
        controller.SetParamValueByKey(key, value);
    }
    if (controller.CountParameters() > 0)
    {
        // Taken after the case values are set: if the case names the last parameter, its envelope
        // starts from that value. The second point lies at 2048, the length of the phrase from
        // FillNotes.
        PhraseParameter& last = *controller.ParameterAt(controller.CountParameters() - 1);
        last.flags &= ~PhraseParameter::kSingleValue;
        last.curve.AddPoint(0, last.value);
        last.curve.AddPoint(2048, std::max(last.min, last.max));
    }
}

// The file holds the time it was written, to the second: both saves must fall within one second to compare
// byte for byte, so a pair that straddles a second boundary is written again.
std::unique_ptr<Song> SaveLoadSave(Song& song, const std::filesystem::path& first,
                                   const std::filesystem::path& second)
{
    // At most five attempts are made; the fifth result is returned even if its saves straddled a
    // second, and the byte comparison in the test then decides.
    for (int attempt = 0;; ++attempt)
    {
        const std::time_t before = std::time(nullptr);
        EXPECT_EQ(song.Save(first.c_str()), 0) << song.fileError.String();
        auto loaded = std::make_unique<Song>();
        EXPECT_EQ(loaded->Load(first.c_str()), 0) << loaded->fileError.String();
        EXPECT_EQ(loaded->Save(second.c_str()), 0) << loaded->fileError.String();
        if (std::time(nullptr) == before || attempt == 4) return loaded;
    }
}

// Notes of several lengths and pitches, some of them close repeats for joining.
void FillNotes(PhraseInstance& instance)
{
    instance.length = 2048;
    instance.rendered_notes.Clear(2048);
    // Columns are start, length and pitch, in order of start. The pitch 60 at 0 lasts until 200
    // and overlaps its repeat at 192; the pitch 64 at 1024 ends at 1536, past its repeat at 1530.
    // Two notes, 32 and 20 ticks long, are shorter than the 64 set for Remove Short Notes. The
    // last note ends exactly at 2048.
    const int notes[][3] = {{0, 200, 60},    {192, 64, 60},  {256, 32, 64},   {300, 300, 67},
                            {768, 128, 60},  {900, 20, 62},  {1024, 512, 64}, {1530, 400, 64},
                            {1600, 100, 72}, {1800, 248, 60}};
    for (const auto& note : notes)
        instance.rendered_notes.AddEvent(PhraseNoteEvent(note[0], note[1], note[2], 90));
}

using NoteRow = std::tuple<int, int, int, int, float>;

// The variation's result on the same notes from the same global random state.
std::vector<NoteRow> RunOnNotes(PhraseController& controller)
{
    PhraseInstance instance;
    FillNotes(instance);
    RenderContext context;
    context.Reset();
    // Set anew for every run, so that draws made by earlier runs cannot shift the result of this
    // one.
    SetGlobalRandomState(RandomState{0x0123456789ABCDEFull, 0x7654321076543210ull});
    controller.Run(&instance, context);
    std::vector<NoteRow> rows;
    for (const PhraseNoteEvent& note : instance.rendered_notes.events)
        rows.emplace_back(note.start, note.length, note.note_rendered, note.level, note.expr);
    return rows;
}

// The same rows as RunOnNotes without a run, as the baseline that shows whether a variation did
// something.
std::vector<NoteRow> Unchanged()
{
    PhraseInstance instance;
    FillNotes(instance);
    std::vector<NoteRow> rows;
    for (const PhraseNoteEvent& note : instance.rendered_notes.events)
        rows.emplace_back(note.start, note.length, note.note_rendered, note.level, note.expr);
    return rows;
}

// Saves the global random state before a test and restores it after, because RunOnNotes overwrites
// it. TearDown also runs after a fatal assertion, so temporary files do not pile up.
class RhythmVariationRoundTrip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterPhraseBuiltIns();
        saved = GetGlobalRandomState();
    }
    void TearDown() override
    {
        SetGlobalRandomState(saved);
        for (const std::filesystem::path& path : written)
            std::filesystem::remove(path);
    }
    std::filesystem::path TempFile(const char* name)
    {
        // The process id keeps test processes running at the same time from writing to each
        // other's files. The path is recorded before the file exists; removing one that was never
        // written is not an error.
        written.push_back(std::filesystem::temp_directory_path() /
                          (std::string("vq_variation_round_trip_") + std::to_string(getpid()) + "_" + name));
        return written.back();
    }

    RandomState saved{};
    std::vector<std::filesystem::path> written;
};
} // namespace

TEST_F(RhythmVariationRoundTrip, ControllerChunkKeepsEveryByteAndGivesTheSameNotes)
{
    uint64_t salt = 0;
    for (const VariedVariation& variation : kVariations)
    {
        const char* name = variation.name;
        SCOPED_TRACE(name);
        std::unique_ptr<PhraseController> original = BuildVariation(name);
        ASSERT_NE(original, nullptr);
        Vary(*original, variation, ++salt);
        // The Velocity Generator draws its display on its first run only, with random draws of its own (and
        // renews its states): compare the runs after that one.
        RunOnNotes(*original);
        // Taken after the first run, so the chunk holds the renewed states that later runs start
        // from.
        const std::vector<uint8_t> bytes = Bytes(*original);

        std::unique_ptr<PhraseController> read = BuildVariation(name);
        PBuffer in = PBuffer::Borrow(bytes.data(), static_cast<int32_t>(bytes.size()));
        ASSERT_EQ(read->Unflatten(&in), 0);
        EXPECT_EQ(Bytes(*read), bytes);
        // The copy is a new object with a first run of its own, whose result is discarded as well.
        RunOnNotes(*read);
        const std::vector<NoteRow> expected = RunOnNotes(*original);
        // Without this, a variation that did nothing would pass the comparison below.
        EXPECT_NE(expected, Unchanged()) << "the values chosen must change the notes";
        EXPECT_EQ(RunOnNotes(*read), expected);
        // Runs leave the stored states alone.
        EXPECT_EQ(Bytes(*original), bytes);
        // A further run must repeat the result, so the match above does not depend on how often a
        // controller has run.
        EXPECT_EQ(RunOnNotes(*original), expected);
    }
}

TEST_F(RhythmVariationRoundTrip, CompositionFileKeepsEveryByteAndGivesTheSameNotes)
{
    Song song;
    auto* part = new SongFragment;
    song.rootFragment->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    // Two bars of 1024 ticks per variation: ten bars, 10240 ticks, room for five phrases of 2048.
    for (size_t bar = 0; bar < 2 * std::size(kVariations); ++bar)
    {
        auto* slot = new SongFragment;
        slot->length = 1024;
        line->AddChild(slot);
    }
    song.SetStructureChanged(false);
    song.UpdateStructure();
    auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
    song.AddTrack(track);
    // Starts away from the first test's salts, giving 51 to 55 here against 1 to 5 there.
    uint64_t salt = 50;
    for (size_t i = 0; i < std::size(kVariations); ++i)
    {
        std::unique_ptr<PhraseController> variation = BuildVariation(kVariations[i].name);
        Vary(*variation, kVariations[i], ++salt);
        auto p = std::make_unique<PhraseInstance>();
        FillNotes(*p);
        // The definition gets the same notes as the rendered list, so the phrase holds them in
        // both places when it is saved.
        p->definition.notes = p->rendered_notes;
        p->definition.length = 2048;
        // Phrases lie end to end at 0, 2048, 4096, 6144 and 8192, so their order in the track
        // matches kVariations, which the index-based comparison below relies on.
        p->start = static_cast<int32_t>(i) * 2048;
        p->track = track;
        p->id = song.nextPhraseId++;
        p->AddVariation(*variation, 0);
        track->phrases.AddItem(p.release());
    }

    const std::filesystem::path first = TempFile("first.vqCOMP");
    const std::filesystem::path second = TempFile("second.vqCOMP");
    // Must outlive the references and pointers taken from it below.
    const std::unique_ptr<Song> reloaded = SaveLoadSave(song, first, second);
    Song& loaded = *reloaded;
    EXPECT_EQ(FileBytes(second), FileBytes(first));

    ASSERT_EQ(loaded.tracks.CountItems(), 1);
    Track* back = loaded.tracks.ItemAt(0);
    // Fatal, because the loop below fetches phrases by index.
    ASSERT_EQ(back->phrases.CountItems(), static_cast<int>(std::size(kVariations)));
    for (size_t i = 0; i < std::size(kVariations); ++i)
    {
        SCOPED_TRACE(kVariations[i].name);
        PhraseInstance* before = track->phrases.ItemAt(static_cast<int>(i));
        PhraseInstance* after = back->phrases.ItemAt(static_cast<int>(i));
        ASSERT_EQ(after->GetVariationCount(), 1);
        PhraseController& original = *before->GetVariation(0);
        PhraseController& read = *after->GetVariation(0);
        EXPECT_EQ(read.name.View(), kVariations[i].name);
        // Compared before the runs below, which may renew the states.
        EXPECT_EQ(Bytes(read), Bytes(original));
        // Both first runs are discarded, as in the chunk test, before the results are compared.
        RunOnNotes(read);
        RunOnNotes(original);
        EXPECT_EQ(RunOnNotes(read), RunOnNotes(original));
    }
}
} // namespace rhythm_variation_round_trip_test
