// The DAW view's rubber band as drawn over the lanes, with the phrases it selected.
#include "SongViewFixture.h"

#include "model/phrase/PhraseInstance.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/PixelTable.h"

namespace song_view_rubber_band_draw_test
{
namespace
{
class SongViewRubberBandDraw : public SongViewTest
{
public:
    void SetUp() override
    {
        SongViewTest::SetUp();
        // The golden picture depends on the theme's colours, so one built-in theme is fixed for it
        // after the base set-up.
        UIColorManager::Get()->ApplyBuiltinTheme("Dark V5", false);
    }

    // Fills the phrase with one 256-tick note after another, cycling through four pitches: a
    // length of 1024 gives 60, 64, 67 and 72, a length of 512 only 60 and 64. The lowest and
    // highest pitch are set to 60 and 72 by hand in either case, so short and long phrases share
    // one pitch range.
    PhraseInstance* AddPhrase(Track* track, int32_t start, int32_t length, const char* name)
    {
        auto* instance = new PhraseInstance();
        instance->length = length;
        instance->definition.length = length;
        instance->definition.name = name;
        PhraseNoteList list(PhraseNoteList::kEmpty);
        list.length = length;
        const int pitches[] = {60, 64, 67, 72};
        for (int32_t at = 0, i = 0; at < length; at += 256, ++i)
            list.AddEvent(PhraseNoteEvent(at, 256, pitches[i % 4], 100));
        // The definition, the edited and the rendered notes all get the same list, so they agree
        // whichever of them is drawn.
        instance->definition.notes = list;
        instance->edit_notes = list;
        instance->rendered_notes = list;
        instance->edit_lowest = instance->rendered_lowest = 60;
        instance->edit_highest = instance->rendered_highest = 72;
        track->AddPhrase(instance, start);
        return instance;
    }
};
} // namespace

TEST_F(SongViewRubberBandDraw, TheBandCoversTheLanesItSelectedIn)
{
    // The band will span ticks 512 to 3072. "A" (1024 to 2048) and "B" (1024 to 1536) lie inside
    // it, "Late" begins at 6144, beyond its end.
    AddPhrase(instrument, 1024, 1024, "A");
    AddPhrase(instrument, 6144, 1024, "Late");
    AddPhrase(childMuted, 1024, 512, "B");
    AddPhrase(childSoloed, 1024, 512, "C");
    song.dawView = 1;
    SongView& v = MakeView();
    v.pixels_per_beat = 32;
    v.SetFrame(PRect{0, 0, 1280, 720});
    v.UpdateLayout(false);
    const PhraseEditorElement2* piano = nullptr;
    const PhraseEditorElement2* strings = nullptr;
    for (const segmentinfo& band : v.segments)
    {
        if (band.kind == segment_kind::SEG_TRACK && band.track == instrument) piano = band.piano_roll;
        if (band.kind == segment_kind::SEG_TRACK && band.track == childMuted) strings = band.piano_roll;
    }
    ASSERT_NE(piano, nullptr);
    ASSERT_NE(strings, nullptr);
    // Drawn from the Strings lane up and left into the Piano lane.
    const float left = piano->XForTick(512);
    const float right = piano->XForTick(3072);
    const float top = (piano->GetFrame().top + piano->GetFrame().bottom) / 2;
    const float bottom = (strings->GetFrame().top + strings->GetFrame().bottom) / 2;
    // Start point first, then end point: the start has the larger x and y, so this is a band drawn
    // backwards. The fields hold the band for drawing, while the call below selects the phrases
    // from the same four values; the picture needs both.
    v.rubber_band[0] = right;
    v.rubber_band[1] = bottom;
    v.rubber_band[2] = left;
    v.rubber_band[3] = top;
    v.SelectPhrasesInRubberBand(right, bottom, left, top);
    PDrawSurface surface = MakeSurface(1280, 720, 0xFF000000);
    v.Draw(&surface);
    v.DrawAfterChildren(&surface);
    EXPECT_TRUE(MatchesGolden(surface, "songview_daw_rubber_band"));
}
} // namespace song_view_rubber_band_draw_test
