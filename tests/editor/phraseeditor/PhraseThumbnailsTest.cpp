// The pictures of phrases and rhythms for the browsers and the drags, drawn by a detached piano roll.
#include "PhraseEditorFixture.h"

#include "editor/phraseeditor/PhraseThumbnails.h"
#include "framework/PFontManager.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "tests/support/GoldenImage.h"
#include "ui/toolkit/UIColorManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class PhraseThumbnails : public testing::Test
{
protected:
    void SetUp() override
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        UIColorManager::Get();
    }
};

PhraseDef DefinitionOf(int length, const std::vector<NoteSpec>& notes)
{
    PhraseDef def;
    def.length = length;
    def.notes.length = length;
    for (const NoteSpec& spec : notes)
        def.notes.AddEvent(PhraseNoteEvent(spec.start, spec.length, spec.pitch, 100));
    return def;
}

} // namespace

TEST_F(PhraseThumbnails, AnEmptyDefinitionBecomesOneBarLong)
{
    PhraseDef def = DefinitionOf(0, {});
    std::unique_ptr<PDrawSurface> picture = RenderPhraseThumbnail(def, 160, 40);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(def.length, 1024);
    EXPECT_EQ(picture->Width(), 160);
    EXPECT_EQ(picture->Height(), 40);
}

// A phrase of 300 ticks is shown two beats wide: a note on the second beat starts half way across.
TEST_F(PhraseThumbnails, APhraseIsShownInWholeBeats)
{
    PhraseDef def = DefinitionOf(300, {{256, 40, 64}, {0, 40, 60}});
    std::unique_ptr<PDrawSurface> picture = RenderPhraseThumbnail(def, 160, 40);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->Width(), 160);
    EXPECT_TRUE(MatchesGolden(*picture, "phrase_thumbnail_two_beats"));
}

TEST_F(PhraseThumbnails, AGeneratorWithoutNotesShowsTheStandInAndTheGear)
{
    PhraseDef def;
    def.name = "Vidude Zazavev";
    def.flags |= 0x100;
    def.note_generator = std::make_unique<PhraseController>();
    std::unique_ptr<PDrawSurface> picture = RenderPhraseThumbnail(def, 160, 40);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(MatchesGolden(*picture, "phrase_thumbnail_gear"));
}

TEST_F(PhraseThumbnails, ARhythmIsShownAsItsHits)
{
    PhraseDef rhythm = DefinitionOf(1024, {{0, 64, 60}, {256, 64, 60}, {512, 64, 60}, {768, 64, 60}});
    rhythm.notes.EventAt(0).level = PhraseNoteEvent::kStrongAccent;
    std::unique_ptr<PDrawSurface> picture = RenderRhythmThumbnail(rhythm, 128);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), 128);
    EXPECT_TRUE(MatchesGolden(*picture, "rhythm_thumbnail"));
}
