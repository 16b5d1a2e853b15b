// The "Motive Generator" phrase: a new one holds four bars of a melody over C major; it renders what its
// melody settings hold, the same notes every time and through a stored copy, and an edit shows at once.
#include "generate/generators/MotiveGenerator.h"

#include "framework/PBuffer.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "model/phrase/PhraseDef.h"
#include "tests/generate/PitchGeneratorFixture.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace motive_generator_phrase_test
{

namespace
{
using namespace pitch_generator_test;

// Reduces a rendering to (start, length, note_index) tuples in event order, so two renderings
// compare with one ==. Flags and the other event fields stay out of the comparison.
std::vector<std::tuple<int, int, int>> DegreesOf(const PhraseNoteList& list)
{
    std::vector<std::tuple<int, int, int>> out;
    for (const PhraseNoteEvent& event : list.events)
        out.emplace_back(event.start, event.length, event.note_index);
    return out;
}

class MotiveGeneratorPhrase : public PitchGeneratorFixture
{
protected:
    // The length is read from def only after FindGenerator has run on it, so the instance gets the
    // length the generator's new phrase has. A failed lookup is recorded by EXPECT and does not
    // stop the calling test.
    std::unique_ptr<PhraseInstance> NewPhrase(PhraseDef& def)
    {
        EXPECT_EQ(phrases->FindGenerator("Motive Generator", &def), 0);
        auto phrase = std::make_unique<PhraseInstance>(&def);
        phrase->SetLengthOnly(def.length);
        return phrase;
    }
};
} // namespace

TEST_F(MotiveGeneratorPhrase, NewPhraseHoldsAMelodyOverCMajor)
{
    PhraseDef def;
    std::unique_ptr<PhraseInstance> phrase = NewPhrase(def);
    // A beat is 256 ticks here, so a 4/4 bar is 1024 and four bars are 4096.
    EXPECT_EQ(def.length, 4096);
    MelodyEditorSettings* settings = MelodySettingsOf(*phrase->definition.note_generator);
    // ASSERT rather than EXPECT, because the lines below dereference the pointer.
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->signature_numerator, 4);
    EXPECT_EQ(settings->signature_denominator, 4);
    EXPECT_EQ(settings->scale_size, 7);
    EXPECT_EQ(settings->GetMelodyLength(), 4096);
    EXPECT_EQ(settings->motives.size(), 2u);

    const PhraseNoteList notes = Generate(*phrase, CMajorSong());
    // An empty rendering has to end the test here; otherwise the loops below would pass without
    // checking a note.
    ASSERT_GT(notes.CountEvents(), 0);
    EXPECT_EQ(notes.length, 4096);
    for (int i = 0; i < notes.CountEvents(); ++i)
    {
        const PhraseNoteEvent& e = notes.EventAt(i);
        // The kind is only some bits of flags, hence the mask. Generated notes must be stored as
        // scale degrees, not fixed pitches, so that the chord and scale decide the final pitch.
        EXPECT_EQ(e.flags & PhraseNoteEvent::kKindMask, PhraseNoteEvent::kScaleDegree);
        if (i > 0)
        {
            // Equal starts are allowed; only a step backwards in time fails.
            EXPECT_GE(e.start, notes.EventAt(i - 1).start) << "in start order";
        }
    }
    // The resolved pitches are notes of C major.
    for (const int pitch : Pitches(phrase->rendered_notes))
    {
        // Folding the pitch to 0..11 checks every octave with one test: 60 and 72 both give 0,
        // which is C. A black key such as 61 gives 1 and fails.
        const int pc = PitchClass(pitch);
        EXPECT_TRUE(pc == 0 || pc == 2 || pc == 4 || pc == 5 || pc == 7 || pc == 9 || pc == 11) << pitch;
    }
}

TEST_F(MotiveGeneratorPhrase, RendersWhatTheSettingsHold)
{
    PhraseDef def;
    std::unique_ptr<PhraseInstance> phrase = NewPhrase(def);
    const auto first = DegreesOf(Generate(*phrase, CMajorSong()));
    // Rendering must not draw new random values: the settings hold the melody and a second pass
    // only reads it.
    EXPECT_EQ(DegreesOf(Generate(*phrase, CMajorSong())), first)
        << "unchanged settings render the same notes";

    // Stored and read back, the copy renders the same notes.
    PBuffer stored;
    // The definition is written before the edit further down, so the stored copy is compared with
    // the unedited notes in first.
    phrase->definition.Flatten(&stored);
    PhraseDef read;
    PBuffer in = stored.ReadingView();
    ASSERT_EQ(read.Unflatten(&in), 0);
    // The melody settings have to survive storing as part of the note generator; without them the
    // copy would have no melody to render from.
    ASSERT_NE(MelodySettingsOf(*read.note_generator), nullptr);
    auto copy = std::make_unique<PhraseInstance>(&read);
    copy->SetLengthOnly(read.length);
    EXPECT_EQ(DegreesOf(Generate(*copy, CMajorSong())), first);

    // An edit of the melody shows in the next rendering.
    MelodySettingsOf(*phrase->definition.note_generator)->segments[0].transpose += 1;
    // No regeneration call or other notification stands between the edit and this rendering, so a
    // cached result would show up here.
    const auto edited = DegreesOf(Generate(*phrase, CMajorSong()));
    ASSERT_EQ(edited.size(), first.size());
    EXPECT_NE(edited, first);
    // Element 2 of the tuple is the note index. Segment 0 opens the melody, so its transpose of
    // one more step raises the first event by exactly one.
    EXPECT_EQ(std::get<2>(edited[0]), std::get<2>(first[0]) + 1);
}

TEST_F(MotiveGeneratorPhrase, WithoutMelodySettingsThePhraseStays)
{
    PhraseDef def;
    std::unique_ptr<PhraseInstance> phrase = NewPhrase(def);
    // With the settings gone the generator has nothing to render, and the note added by hand below
    // must come through instead of being cleared.
    phrase->definition.note_generator->melody_settings.reset();
    phrase->definition.notes.AddEvent(PhraseNoteEvent(0, 256, 60, 90));
    const PhraseNoteList notes = Generate(*phrase, CMajorSong());
    ASSERT_EQ(notes.CountEvents(), 1);
    EXPECT_EQ(notes.EventAt(0).note_fixed, 60);
}

TEST_F(MotiveGeneratorPhrase, RegenerationRequestMakesANewMelody)
{
    PhraseDef def;
    std::unique_ptr<PhraseInstance> phrase = NewPhrase(def);
    MelodyEditorSettings* settings = MelodySettingsOf(*phrase->definition.note_generator);
    ASSERT_NE(settings, nullptr);
    PBuffer before;
    // The settings are flattened before anything is rendered, and the same pointer is used again
    // after the request. The test therefore relies on regeneration refilling this object rather
    // than replacing it.
    settings->Flatten(&before);
    const auto first = DegreesOf(Generate(*phrase, CMajorSong()));

    phrase->definition.RequestRegeneration(true, true, false);
    PBuffer after;
    settings->Flatten(&after);
    // Comparing the stored bytes catches a change anywhere in what Flatten writes, while the
    // rendering check below shows that the change can also be heard.
    EXPECT_NE(std::vector<uint8_t>(before.Data(), before.Data() + before.Length()),
              std::vector<uint8_t>(after.Data(), after.Data() + after.Length()));
    // The new melody fills the same four bars: regeneration changes the content, not the length.
    EXPECT_EQ(settings->GetMelodyLength(), 4096);
    EXPECT_NE(DegreesOf(Generate(*phrase, CMajorSong())), first);

    // With no length there is nothing to generate into: the melody stays.
    phrase->definition.length = 0;
    PBuffer kept;
    settings->Flatten(&kept);
    phrase->definition.RequestRegeneration(true, true, false);
    EXPECT_EQ(settings->GetMelodyLength(), 4096);
}
} // namespace motive_generator_phrase_test
