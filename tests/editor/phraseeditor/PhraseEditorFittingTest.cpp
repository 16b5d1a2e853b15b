/*
 * Builds phrases from note lists and checks how FitNotesToPhrases and SetPhraseLength reconcile
 * them with notes that cross their ends. In lane mode the phrase itself moves or resizes; in note
 * mode the notes are cut, or the phrase grows when extendPhrases is set. Note starts are relative
 * to the phrase, so when its start moves the notes are renumbered to keep their place in the song.
 */
#include "PhraseEditorFixture.h"

#include "model/song/Track.h"

#include <gtest/gtest.h>

namespace phrase_editor_fitting_test
{

using namespace editing_flags;

TEST(PhraseEditorFitting, LanePhrasesMoveAndResizeAroundTheirNotes)
{
    struct Case
    {
        const char* what;
        std::vector<NoteSpec> notes;
        // Expected phrase start and length after fitting, then the first note's expected start
        // relative to the moved phrase.
        int start, length, firstNoteAfter;
    };
    // Ends move in steps of 256 ticks: a last note ending at 1100 gives 1280, one ending at 700
    // gives 768. With a first note at -10 the phrase starts 256 earlier and the note becomes 246;
    // with one at 600 it starts 512 later and the note becomes 88.
    const Case cases[] = {
        {"last note ends at 1100", {{0, 256, 60}, {800, 300, 62}}, 2048, 1280, 0},
        {"last note ends at 700", {{0, 256, 60}, {400, 300, 62}}, 2048, 768, 0},
        {"first note at -10", {{-10, 100, 60}, {300, 714, 62}}, 2048 - 256, 1024 + 256, 246},
        {"first note at 600", {{600, 100, 60}, {800, 100, 62}}, 2048 + 512, 1024 - 512, 88},
        {"notes fill it", {{0, 1024, 60}}, 2048, 1024, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Track track(Track::kTypeMIDI, 1, nullptr, nullptr, false);
        PhraseInstance* phrase = MakeInstance(2048, 1024, c.notes).release();
        phrase->track = &track;
        track.phrases.AddItem(phrase);
        PhraseEditorElement2 element(nullptr, 0x5B0B, EM_LANE_EDIT);
        element.AddTrack(&track);
        // The result is false even for the four cases whose phrase changes, so in lane mode it
        // doesn't tell whether anything moved.
        EXPECT_FALSE(element.FitNotesToPhrases());
        EXPECT_EQ(phrase->start, c.start);
        EXPECT_EQ(phrase->length, c.length);
        EXPECT_EQ(phrase->definition.length, c.length);
        EXPECT_EQ(phrase->edit_notes.EventAt(0).start, c.firstNoteAfter);
    }
}

TEST(PhraseEditorFitting, OwnPhrasesCutTheirNotesOrGrowWithTheExtendSwitch)
{
    // The first note is cut to 0..50 and the third to 500..1024. The second ends at -20 and the
    // fourth starts on the phrase's end, so both go.
    auto phrase =
        MakeInstance(0, 1024, {{-100, 150, 60}, {-100, 80, 62}, {500, 600, 64}, {1024, 10, 65}, {0, 10, 67}});
    PhraseEditorElement2 element(nullptr, 0x30074393, EM_EDIT_NOTES);
    element.AddPhraseInstance(phrase.get());
    element.SetTickRange(0, 1024);
    element.lastFrame = PRect{0, 0, 10, 10};
    EXPECT_TRUE(element.FitNotesToPhrases());
    const PhraseNoteList& notes = phrase->edit_notes;
    ASSERT_EQ(notes.CountEvents(), 3);
    EXPECT_EQ(notes.EventAt(0).start, 0);
    EXPECT_EQ(notes.EventAt(0).length, 50);
    EXPECT_EQ(notes.EventAt(1).start, 500);
    EXPECT_EQ(notes.EventAt(1).length, 524);
    EXPECT_EQ(notes.EventAt(2).note_rendered, 67);
    EXPECT_EQ(element.lastFrame, (PRect{0, 0, 0, 0}));
    // The first call left nothing outside the phrase, so a second one reports no change.
    EXPECT_FALSE(element.FitNotesToPhrases());

    // The note ending at 1153 adds 256 ticks at the end, the one at -300 adds 512 in front, and
    // both notes shift by 512.
    auto growing = MakeInstance(0, 1024, {{900, 253, 60}, {-300, 100, 62}});
    PhraseEditorElement2 extending(nullptr, 0x30074393, EM_EDIT_NOTES);
    extending.extendPhrases = 1;
    extending.AddPhraseInstance(growing.get());
    extending.SetTickRange(0, 1024);
    EXPECT_TRUE(extending.FitNotesToPhrases());
    EXPECT_EQ(growing->length, 1024 + 256 + 512);
    EXPECT_EQ(growing->edit_notes.EventAt(0).start, 900 + 512);
    EXPECT_EQ(growing->edit_notes.EventAt(1).start, 212);
    EXPECT_EQ(extending.viewEndTick, 1024 + 256 + 512);

    PhraseEditorElement2 disabled(nullptr, 0x30074393 | EF_NO_FIT_TO_PHRASES, EM_EDIT_NOTES);
    auto untouched = MakeInstance(0, 1024, {{-100, 150, 60}});
    disabled.AddPhraseInstance(untouched.get());
    EXPECT_FALSE(disabled.FitNotesToPhrases());
    EXPECT_EQ(untouched->edit_notes.EventAt(0).start, -100);
}

TEST(PhraseEditorFitting, SettingThePhraseLengthCutsTheNotesPastIt)
{
    auto phrase = MakeInstance(0, 2048, {{0, 256, 60}, {900, 300, 62}, {1500, 256, 64}});
    PhraseEditorElement2 element(nullptr, 0x30074393, EM_EDIT_NOTES);
    element.extendPhrases = 1;
    element.AddPhraseInstance(phrase.get());
    // The cut happens even with extendPhrases on, and the switch is still on afterwards. The note
    // at 900 keeps 1024 - 900 = 124 ticks.
    element.SetPhraseLength(1024);
    EXPECT_EQ(phrase->length, 1024);
    ASSERT_EQ(phrase->edit_notes.CountEvents(), 2);
    EXPECT_EQ(phrase->edit_notes.EventAt(1).length, 124);
    EXPECT_EQ(element.extendPhrases, 1);
    EXPECT_EQ(element.viewEndTick, 1024);
}
} // namespace phrase_editor_fitting_test
