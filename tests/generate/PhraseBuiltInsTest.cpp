/*
 * Exercises the built-in generators, rhythm generators and variations through the code that
 * creates, stores and finds them. Each test first registers the built-ins, since templates are
 * then asked for by name. The tests cover a phrase written to a buffer and read back, lookup by
 * older names, and the time signature that reaches the rhythm of a chord-filled track.
 */
#include "generate/PhraseBuiltIns.h"

#include "framework/PBuffer.h"
#include "generate/generators/RhythmLabModel.h"
#include "generate/variations/VariationTemplates.h"
#include "model/controller/ControllerTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/ChordTrackFill.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"
#include "tests/support/WrittenBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace
{
} // namespace

// A generated phrase with a rhythm generator and two variations, as a composition stores it, reads back whole
// through the real registries: every controller finds its built-in template and the bytes come back the same.
TEST(PhraseBuiltIns, GeneratedPhraseWithVariationsRoundTrips)
{
    RegisterPhraseBuiltIns();
    RegisterPhraseBuiltIns(); // twice is harmless

    PhraseDef def;
    def.name.SetTo("Bass Generator");
    def.length = 2048;
    def.notes.length = 2048; // a stored list of length 0 would read back with the phrase's length
    def.flags = PhraseDef::kGenerated | PhraseDef::kRhythmGenerated;
    def.note_generator = controller_templates::Create(TemplateKind::Generator, "Bass Generator");
    def.rhythm_generator = controller_templates::Create(TemplateKind::RhythmGenerator, "Rhythm Lab");
    // These checks are fatal because the generator is dereferenced right below, and its first
    // parameter is read by index.
    ASSERT_NE(def.note_generator, nullptr);
    ASSERT_NE(def.rhythm_generator, nullptr);
    ASSERT_GT(def.note_generator->CountParameters(), 0);
    // Setting a parameter by its key gives the stored phrase an explicit value to carry through
    // the round trip.
    def.note_generator->SetParamValueByKey(def.note_generator->ParameterAt(0)->key.String(), 1.0f);

    PhraseInstance instance(&def);
    const auto expression = BuildVariation("Expression");
    const auto swing = BuildVariation("Swing");
    ASSERT_NE(expression, nullptr);
    ASSERT_NE(swing, nullptr);
    // Position -1 appends, so Expression is expected at index 0 and Swing at index 1 after
    // reading.
    instance.AddVariation(*expression, -1);
    instance.AddVariation(*swing, -1);

    PBuffer written;
    instance.Flatten(&written);

    // Reading goes through a separate view because the written buffer is needed again for the
    // comparisons below.
    PBuffer in = written.ReadingView();
    PhraseInstance read;
    ASSERT_EQ(read.Unflatten(&in), 0);
    EXPECT_EQ(in.Length(), written.Length());

    ASSERT_NE(read.definition.note_generator, nullptr);
    ASSERT_NE(read.definition.rhythm_generator, nullptr);
    EXPECT_STREQ(read.definition.note_generator->name.String(), "Bass Generator");
    EXPECT_FALSE(read.definition.note_generator->IsMissing());
    EXPECT_STREQ(read.definition.rhythm_generator->name.String(), "Rhythm Lab");
    EXPECT_FALSE(read.definition.rhythm_generator->IsMissing());
    ASSERT_EQ(read.GetVariationCount(), 2);
    EXPECT_STREQ(read.GetVariation(0)->name.String(), "Expression");
    EXPECT_STREQ(read.GetVariation(1)->name.String(), "Swing");
    EXPECT_FALSE(read.GetVariation(0)->IsMissing());
    EXPECT_FALSE(read.GetVariation(1)->IsMissing());

    // Writing the phrase that was read back also covers fields without a check of their own: a
    // stored value that is lost or altered on reading shows up as a different byte.
    PBuffer again;
    read.Flatten(&again);
    const auto a = WrittenBytes(again), w = WrittenBytes(written);
    // Finds the first differing byte for the failure message, since two long byte vectors are hard
    // to compare by eye. If one is a prefix of the other, the loop stops at the shorter length.
    size_t at = 0;
    while (at < a.size() && at < w.size() && a[at] == w[at])
        ++at;
    EXPECT_EQ(a, w) << "first difference at " << at << " of " << w.size() << "/" << a.size();
}

// Stored data written under the older names reads into today's templates.
TEST(PhraseBuiltIns, OlderNamesFindTheirTemplates)
{
    RegisterPhraseBuiltIns();
    // Find answers with the template's present name, so "Melody Editor" leads to "Motive
    // Generator". Case is ignored, as "bass generator" shows, and an unknown name gives an empty
    // result instead of a near match.
    EXPECT_EQ(controller_templates::Find(TemplateKind::Variation, "Drum Accents 8ths&16ths"),
              "Accents 4ths/8ths/16ths");
    EXPECT_EQ(controller_templates::Find(TemplateKind::Generator, "Melody Editor"), "Motive Generator");
    EXPECT_EQ(controller_templates::Find(TemplateKind::Generator, "bass generator"), "Bass Generator");
    EXPECT_TRUE(controller_templates::Find(TemplateKind::Variation, "No Such Variation").empty());
}

namespace
{
// The starts of a note list's events.
std::vector<int32_t> StartsOf(const PhraseNoteList& list)
{
    std::vector<int32_t> starts;
    for (int i = 0; i < list.CountEvents(); ++i)
        starts.push_back(list.EventAt(i).start);
    return starts;
}
} // namespace

// A track filled with chords over all lines gets the library's "Chord Generator", whose "Rhythm Lab" takes
// the beat of the song's time signature, no preset chosen: the first valid signature of the structure, else
// the default time signature setting, else 4/4.
TEST(PhraseBuiltIns, AChordFillsRhythmLabTakesTheSongsTimeSignature)
{
    RegisterPhraseBuiltIns();
    struct Case
    {
        const char* what;
        TimeSignature root;
        TimeSignature line;
        std::pair<int32_t, int32_t> setting; // the default time signature setting
        // The denominator is in the high byte and the numerator in the low byte: 6/8 is 8 * 256 +
        // 6 = 0x0806.
        uint16_t expected;
    };
    // Each row rules out one more source. A valid 3/4 at the root wins over the line's 6/8; 17/4
    // is refused, so the line's 6/8 counts; with neither set, the 5/4 setting counts; with a
    // numerator of 0 in both line and setting, 4/4 remains.
    const Case cases[] = {
        {"the composition's own", TimeSignature(3, 4), TimeSignature(6, 8), {4, 4}, 0x0403},
        {"an invalid composition value passes to the first line's",
         TimeSignature(17, 4),
         TimeSignature(6, 8),
         {4, 4},
         0x0806},
        {"none in the song: the setting's", TimeSignature(), TimeSignature(), {5, 4}, 0x0405},
        {"an invalid setting: 4/4", TimeSignature(), TimeSignature(0, 3), {0, 4}, 0x0404},
    };
    // The default signature is shared by the whole process, so values set in the loop would reach
    // later tests unless the old ones are put back at the end.
    const int32_t savedNumerator = external_time::Numerator();
    const int32_t savedDenominator = external_time::Denominator();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        external_time::SetSignature(c.setting.first, c.setting.second);
        Song song;
        song.rootFragment->signature = c.root;
        auto* part = new SongFragment;
        song.rootFragment->AddChild(part);
        auto* line = new SongFragment;
        line->signature = c.line;
        part->AddChild(line);
        auto* slot = new SongFragment;
        // Four bars of 4/4 at 256 ticks a quarter, which gives the line a length for the chord
        // phrase to cover.
        slot->length = 4096;
        line->AddChild(slot);
        song.SetStructureChanged(false);
        song.UpdateStructure();
        auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
        song.AddTrack(track);

        FillTrackWithChords(song, *track, false, false);
        // One line gives one phrase; the count must hold before the first item is read.
        ASSERT_EQ(track->phrases.CountItems(), 1);
        const PhraseDef& def = track->phrases.ItemAt(0)->definition;
        ASSERT_NE(def.rhythm_generator, nullptr);
        ASSERT_STREQ(def.rhythm_generator->name.String(), "Rhythm Lab");
        // The cast gives null if the accent model is of another type, which the next check turns
        // into a failure.
        const auto* model = dynamic_cast<const SuperRhythm*>(def.rhythm_generator->accent_model.get());
        ASSERT_NE(model, nullptr);
        // The expected beat is built by the same class instead of being spelled out: a fresh model
        // gets the same length and then the expected signature. Equal note counts, pattern lengths
        // and starts show that the fill chose that signature, so a change to the beat pattern
        // itself does not break this test.
        SuperRhythm beat;
        beat.SetLength(model->length);
        beat.SetSignatureRhythm(c.expected);
        EXPECT_EQ(model->presets[0], nullptr) << "no preset chosen";
        EXPECT_EQ(model->note_count, beat.note_count);
        EXPECT_EQ(model->custom_patterns[0].length, beat.custom_patterns[0].length);
        EXPECT_EQ(StartsOf(model->custom_patterns[0]), StartsOf(beat.custom_patterns[0]));
    }
    external_time::SetSignature(savedNumerator, savedDenominator);
}
