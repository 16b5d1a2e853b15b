/*
 * Paints PhraseEditorElement2 into off-screen surfaces and checks the pixels, either against a
 * named golden image or against a second painting made in the same test. Each test builds phrases
 * or tracks and gives them to an element. It then sets the tick range and heights, calls
 * ComputeNoteRange and ZoomToFitWidth in that order, and paints through the fixture's Paint.
 * Phrases and tracks are handed over as pointers, so the tests declare them before the element and
 * they outlive it.
 */
#include "PhraseEditorFixture.h"

#include "editor/TESKEditor.h"
#include "framework/PFontManager.h"
#include "model/controller/PhraseController.h"
#include "model/song/Track.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/PixelTable.h"
#include "theory/ChordProgression.h"
#include "ui/toolkit/UIColorManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace phrase_editor_draw_test
{

using namespace editing_flags;

namespace
{
// Every picture is drawn with the embedded fonts and the built-in dark theme, so that it is the same on every
// machine.
class PhraseEditorDraw : public testing::Test
{
protected:
    void SetUp() override
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        UIColorManager::Get();
    }

    // Each call draws on a new surface with the same starting fill and sets the frame to cover it.
    // One element can therefore be painted several times, and a difference between two pictures
    // comes from the element's state, not from earlier pixels.
    PDrawSurface Paint(PhraseEditorElement2& element, int width, int height)
    {
        PDrawSurface surface = MakeSurface(width, height, 0xFF000000);
        element.SetFrame(PRect{0, 0, static_cast<float>(width), static_cast<float>(height)});
        element.Draw(&surface);
        return surface;
    }

    // gtest builds a new fixture for each test, so an option or preference changed on this editor
    // is not carried over in it. Tests that change one do so before they build the element.
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
};

// Intervals are semitones above the root: root 9 with minor set gives 0, 3, 7, which is A, C, E.
// The length is in ticks.
BasicChord TriadOn(int root, bool minor, int length)
{
    // The cast is required: the conditional is an int that is not a constant, and a braced list
    // does not allow it to narrow to short.
    const short intervals[] = {0, static_cast<short>(minor ? 3 : 4), 7};
    BasicChord chord("triad", 3, intervals);
    chord.root = static_cast<int16_t>(root);
    chord.length = length;
    return chord;
}

// C major then A minor under a melody of eight notes at several levels, two of them selected.
std::unique_ptr<PhraseInstance> Melody()
{
    // Each entry is start, length and pitch. The note at 1536 runs to 1920 and so overlaps the
    // last one, at 1792, by 128 ticks. The fifth note starts at 1024, where AddHarmony changes
    // chord.
    auto melody = MakeInstance(0, 2048,
                               {{0, 256, 60},
                                {256, 128, 64},
                                {384, 128, 67},
                                {512, 512, 72},
                                {1024, 256, 69},
                                {1280, 256, 72},
                                {1536, 384, 76},
                                {1792, 256, 64}});
    // One level for each note above, in the same order. The list mixes negative values with plain
    // ones up to 127, the largest an int8_t holds. The loop bound of 8 has to follow if notes are
    // added or removed.
    const int8_t levels[] = {-1, -2, -3, 100, 40, 127, 10, 90};
    for (int i = 0; i < 8; ++i)
        melody->edit_notes.EventAt(i).level = levels[i];
    // Events 3 and 5 are the two notes of pitch 72, with levels 100 and 127. The flag is OR-ed in
    // so that the flags already set stay.
    melody->edit_notes.EventAt(3).flags |= PhraseNoteEvent::kSelected;
    melody->edit_notes.EventAt(5).flags |= PhraseNoteEvent::kSelected;
    return melody;
}

// The two chords last 1024 ticks each and together fill the 2048 ticks that the scale region and
// Melody also cover.
void AddHarmony(PhraseEditorElement2& element)
{
    const Scale major("Major", 0, nullptr);
    ChordProgression progression;
    progression.InsertChord(TriadOn(0, false, 1024), -1);
    progression.InsertChord(TriadOn(9, true, 1024), -1);
    element.AddChordRegions(0, progression, major);
    element.AddHarmonyRegion(0, 2048, &major);
}
} // namespace

TEST_F(PhraseEditorDraw, MelodyOverChordsInEachNoteShape)
{
    auto melody = Melody();
    for (int shape = 0; shape < 4; ++shape)
    {
        SCOPED_TRACE(shape);
        // The shape number also ends the golden's name, so shape 2 is compared with
        // phrase_editor_melody_shape2. A new element is built for each shape, while the melody is
        // shared.
        editor.Options().noteShape = shape;
        PhraseEditorElement2 element(nullptr, 0x30074393, EM_EDIT_NOTES);
        element.keyboardWidth = 36;
        element.AddPhraseInstance(melody.get());
        element.SetTickRange(0, 2048);
        AddHarmony(element);
        element.SetChordShading(1);
        // Shape 3 is painted without scale shading, so one golden shows the chord shading on its
        // own.
        element.SetScaleShading(shape == 3 ? 0 : 1);
        element.SetSnap(64);
        element.SetGrid(64);
        element.SetRowHeight(8);
        element.SetNoteAreaHeight(160);
        element.ComputeNoteRange();
        // The 36 pixel keyboard and 256 pixels of notes take 292 of the 300 pixel width.
        element.ZoomToFitWidth(256);
        EXPECT_TRUE(
            MatchesGolden(Paint(element, 300, 160), "phrase_editor_melody_shape" + std::to_string(shape)));
    }
}

// A roll whose phrase is being worked out says so over its notes; once the text goes, nothing of it stays.
TEST_F(PhraseEditorDraw, AnOverlayTextLiesCentredOverTheRollUntilCleared)
{
    auto melody = Melody();
    PhraseEditorElement2 element(nullptr, 0, EM_DISPLAY);
    element.AddPhraseInstance(melody.get());
    element.SetTickRange(0, 2048);
    element.SetRowHeight(6);
    element.SetNoteAreaHeight(120);
    element.ComputeNoteRange();
    element.ZoomToFitWidth(240);
    // Taken from the same element before any text is set, so the overlay is the only thing that
    // changes between this picture and the cleared one.
    const PDrawSurface plain = Paint(element, 240, 120);
    element.SetOverlayText("Updating...");
    EXPECT_EQ(std::string(element.OverlayText().String()), "Updating...");
    EXPECT_TRUE(MatchesGolden(Paint(element, 240, 120), "phrase_editor_overlay_updating"));
    element.SetOverlayText(nullptr);
    EXPECT_TRUE(element.OverlayText().IsEmpty());
    const PDrawSurface cleared = Paint(element, 240, 120);
    // Comparing one run of 28800 pixels covers the whole picture only while the surface keeps its
    // rows back to back, without padding.
    const size_t count = 240 * 120;
    EXPECT_TRUE(std::equal(plain.Pixels(), plain.Pixels() + count, cleared.Pixels()))
        << "the cleared text left a mark";
}

TEST_F(PhraseEditorDraw, DrumPhraseWithDrumNames)
{
    auto drums = MakeInstance(0, 1024,
                              {{0, 64, 36},
                               {256, 64, 38},
                               {512, 64, 36},
                               {768, 64, 38},
                               {0, 64, 42},
                               {128, 64, 42},
                               {384, 64, 42},
                               {640, 64, 46}});
    PhraseEditorElement2 element(nullptr, EF_KEYBOARD | EF_DRUMS | EF_BEAT_GRID | EF_NOTE_HIT, EM_EDIT_NOTES);
    element.keyboardWidth = 60;
    // All four pitches used by the phrase, 36, 38, 42 and 46, get a name, so a pitch added to the
    // notes needs an entry here to be named as well.
    element.drumMap.AddEntry("Kick", 36, 1);
    element.drumMap.AddEntry("Snare", 38, 1);
    element.drumMap.AddEntry("Closed HH", 42, 1);
    element.drumMap.AddEntry("Open HH", 46, 1);
    element.AddPhraseInstance(drums.get());
    element.SetTickRange(0, 1024);
    element.SetRowHeight(10);
    element.SetNoteAreaHeight(140);
    element.ComputeNoteRange();
    element.ZoomToFitWidth(200);
    EXPECT_TRUE(MatchesGolden(Paint(element, 280, 140), "phrase_editor_drums"));
}

TEST_F(PhraseEditorDraw, SongLaneWithTwoTracksInBothOverlapStyles)
{
    Track bass(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    Track keys(Track::kTypeMIDI, 2, nullptr, nullptr, false);
    // The notes are chosen to collide across tracks. On pitch 60 bass holds 0 to 512 and keys 256
    // to 768, so they share 256 to 512. On pitch 64 both start at 512, but bass ends at 768 and
    // keys at 1024. Pitches 62 and 67 belong to one track each.
    for (auto [track, notes] :
         {std::pair{&bass, std::vector<NoteSpec>{{0, 512, 60}, {512, 256, 64}, {768, 256, 62}}},
          std::pair{&keys, std::vector<NoteSpec>{{256, 512, 60}, {512, 512, 64}, {0, 256, 67}}}})
    {
        // Without release() the temporary unique_ptr would delete the phrase at the end of this
        // statement, and the track's list would hold a dangling pointer.
        PhraseInstance* phrase = MakeInstance(0, 1024, notes).release();
        phrase->track = track;
        track->phrases.AddItem(phrase);
    }
    for (int style : {1, 2})
    {
        // The mask clears bits from the constant, leaving 0x22080001404A.
        PhraseEditorElement2 element(nullptr, 0x220800014B4A & ~0x2000B00ull, EM_DISPLAY);
        element.AddTrack(&bass);
        element.AddTrack(&keys);
        element.SetOverlapStyle(style);
        element.SetTickRange(0, 1024);
        element.SetRowHeight(16);
        element.SetNoteAreaHeight(100);
        element.ComputeNoteRange();
        element.ZoomToFitWidth(200);
        EXPECT_TRUE(
            MatchesGolden(Paint(element, 200, 100), "phrase_editor_lane_overlap" + std::to_string(style)));
    }
}

TEST_F(PhraseEditorDraw, PhraseBoxWithHeaderAndLaneButtons)
{
    Track track(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    PhraseInstance* phrase =
        MakeInstance(256, 1024, {{0, 256, 62}, {256, 256, 65}, {512, 512, 69}}).release();
    phrase->track = &track;
    phrase->definition.name = "Verse";
    phrase->selected = 1;
    phrase->muted = 1;
    phrase->magnet_mode = 1;
    track.phrases.AddItem(phrase);
    PhraseEditorElement2 element(nullptr, 0x5B0B, EM_DISPLAY);
    element.SetOverlapStyle(2);
    element.AddTrack(&track);
    // The phrase covers 256 to 1280, which leaves 256 free ticks on either side, so both edges of
    // its box are in the picture.
    element.SetTickRange(0, 1536);
    element.SetPitchPadding(4);
    element.SetRowHeight(6);
    element.SetNoteAreaHeight(120);
    element.ComputeNoteRange();
    element.ZoomToFitWidth(240);
    EXPECT_TRUE(MatchesGolden(Paint(element, 240, 120), "phrase_editor_phrase_header"));
}

// A magnet mode with bit 0x80 set shows the magnet a quarter turn clockwise.
TEST_F(PhraseEditorDraw, AMagnetModeWithBit0x80ShowsTheMagnetTurned)
{
    Track track(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    PhraseInstance* phrase = MakeInstance(256, 1024, {{0, 256, 62}, {512, 512, 69}}).release();
    phrase->track = &track;
    phrase->definition.name = "Verse";
    track.phrases.AddItem(phrase);
    PhraseEditorElement2 element(nullptr, 0x5B0B, EM_DISPLAY);
    element.AddTrack(&track);
    element.SetTickRange(0, 1536);
    element.SetRowHeight(6);
    element.SetNoteAreaHeight(120);
    element.ComputeNoteRange();
    element.ZoomToFitWidth(240);
    // Stores the mode in the shared phrase, repaints, and returns the button's pixels as rows. The
    // square's side is the rectangle's width, and its position is cut to whole pixels.
    auto button = [&](int32_t magnet)
    {
        phrase->magnet_mode = magnet;
        const PDrawSurface picture = Paint(element, 240, 120);
        const PRect rect = element.GetMagnetButtonRect(phrase);
        const auto left = static_cast<int32_t>(rect.left), top = static_cast<int32_t>(rect.top);
        const auto side = static_cast<int32_t>(rect.right - rect.left);
        std::vector<std::vector<uint32_t>> rows(static_cast<size_t>(side), std::vector<uint32_t>(side));
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x)
                rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = picture.PixelAt(left + x, top + y);
        return rows;
    };
    const auto upright = button(1);
    // 0x81 is the earlier mode 1 plus bit 0x80, so the turn is the only thing asked to change.
    const auto turned = button(0x81);
    // At least 5 pixels a side guarantee that pixel [1][1] exists and that the loops below, which
    // skip a border of two, visit something.
    ASSERT_GT(upright.size(), 4u);
    EXPECT_NE(upright, turned);
    // The glyph is centred in an odd or even square alike: compare the inside, where the glyph lies, turned
    // back a quarter.
    const size_t n = upright.size();
    int differing = 0, glyph = 0;
    for (size_t y = 2; y + 2 < n; ++y)
        for (size_t x = 2; x + 2 < n; ++x)
        {
            // Pixel [1][1] stands for the button's background; whatever differs from it counts as
            // glyph.
            glyph += upright[y][x] != upright[1][1] ? 1 : 0;
            // A clockwise quarter turn takes row y, column x to row x, column n - 1 - y. With n =
            // 16, row 2, column 5 lands on row 5, column 13.
            differing += upright[y][x] != turned[x][n - 1 - y] ? 1 : 0;
        }
    EXPECT_GT(glyph, 8) << "no glyph drawn";
    // Allows for small drawing differences: with 40 glyph pixels, up to 9 may differ.
    EXPECT_LT(differing, glyph / 4) << "the turned glyph is not the upright one turned";
}

TEST_F(PhraseEditorDraw, RubberBandInProgress)
{
    auto melody = Melody();
    PhraseEditorElement2 element(nullptr, 0x30074393, EM_EDIT_NOTES);
    element.keyboardWidth = 36;
    element.AddPhraseInstance(melody.get());
    element.SetTickRange(0, 2048);
    element.SetRowHeight(8);
    element.SetNoteAreaHeight(160);
    element.ComputeNoteRange();
    element.ZoomToFitWidth(256);
    // The band is set directly in the fields, without a mouse drag. It spans 120 by 80 pixels,
    // right of the keyboard and inside the picture.
    element.rubberAnchorX = 60;
    element.rubberAnchorY = 30;
    element.rubberCornerX = 180;
    element.rubberCornerY = 110;
    EXPECT_TRUE(MatchesGolden(Paint(element, 300, 160), "phrase_editor_rubber_band"));
}

TEST_F(PhraseEditorDraw, AZeroLengthInstanceDrawsNothing)
{
    // The phrase keeps a note of 256 ticks although its length is zero, so there is something that
    // could wrongly be drawn.
    auto empty = MakeInstance(0, 0, {{0, 256, 60}});
    empty->definition.length = 0;
    // Paints with identical settings with or without an instance; null gives the empty roll used
    // as the reference.
    auto paint = [&](PhraseInstance* instance)
    {
        PhraseEditorElement2 element(nullptr, 0x18042, EM_DISPLAY);
        if (instance != nullptr) element.AddPhraseInstance(instance);
        element.SetTickRange(0, 1024);
        element.SetNoteAreaHeight(40);
        element.ComputeNoteRange();
        element.ZoomToFitWidth(100);
        return Paint(element, 100, 40);
    };
    const PDrawSurface with = paint(empty.get());
    const PDrawSurface without = paint(nullptr);
    // ASSERT stops at the first differing pixel and prints its position, instead of reporting up
    // to 4000 failures.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(with.PixelAt(x, y), without.PixelAt(x, y)) << x << ", " << y;
}

// A generated phrase with its history arrows and "1/1" index and the label of its own chord and scale, beside
// a phrase under a dragged phrase, hatched as the drop target.
TEST_F(PhraseEditorDraw, PhraseHeaderWithHistoryOwnHarmonyAndDropTarget)
{
    editor.Preferences().show_history_for_phrases = 1;
    Track track(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    PhraseInstance* generated =
        MakeInstance(0, 1024, {{0, 256, 62}, {256, 256, 65}, {512, 512, 69}}).release();
    generated->track = &track;
    generated->definition.name = "Idea";
    generated->definition.flags |= PhraseDef::kGenerated;
    generated->definition.note_generator = std::make_unique<PhraseController>();
    generated->selected = 1;
    generated->use_own_chord = 1;
    generated->own_chord = TriadOn(9, true, 1024);
    generated->use_own_scale = 1;
    generated->own_scale->SetMajor();
    track.phrases.AddItem(generated);
    PhraseInstance* target = MakeInstance(1280, 768, {{0, 256, 60}, {256, 512, 64}}).release();
    target->track = &track;
    target->definition.name = "Target";
    track.phrases.AddItem(target);
    PhraseEditorElement2 element(nullptr, 0x5B0B, EM_DISPLAY);
    element.dropTargetInstance = target;
    element.AddTrack(&track);
    element.SetTickRange(0, 2048);
    element.SetPitchPadding(4);
    element.SetRowHeight(6);
    element.SetNoteAreaHeight(120);
    element.ComputeNoteRange();
    element.ZoomToFitWidth(320);
    const PDrawSurface picture = Paint(element, 320, 120);
    EXPECT_TRUE(MatchesGolden(picture, "phrase_editor_header_history"));
    // Read after painting. The index operator would add a zero width for a missing phrase, which
    // fails this check; count() below looks up the target without adding it.
    EXPECT_GT(element.historyAreaWidth[generated], 0.0f);
    EXPECT_EQ(element.historyAreaWidth.count(target), 0u) << "only generated phrases have a history";
}

// Compact display: each hit is a diamond by its level, and a selected note's hit the dark one.
TEST_F(PhraseEditorDraw, CompactDisplayHitIcons)
{
    auto hits = MakeInstance(0, 1024, {{0, 64, 60}, {256, 64, 60}, {512, 64, 60}, {768, 64, 60}});
    // The last two hits share level 100, so only the selection set below tells them apart.
    const int8_t levels[] = {-3, -2, 100, 100};
    for (int i = 0; i < 4; ++i)
        hits->edit_notes.EventAt(i).level = levels[i];
    hits->edit_notes.EventAt(3).flags |= PhraseNoteEvent::kSelected;
    PhraseEditorElement2 element(nullptr, EF_COMPACT | EF_NOTE_HIT, EM_EDIT_NOTES);
    element.AddPhraseInstance(hits.get());
    element.SetTickRange(0, 1024);
    element.SetNoteAreaHeight(40);
    element.ComputeNoteRange();
    element.ZoomToFitWidth(160);
    // Valid icon numbers are 0 to 3, and the first number past them must give null.
    for (int which = 0; which < 4; ++which)
        ASSERT_NE(PhraseEditorElement2::HitIcon(which), nullptr) << which;
    EXPECT_EQ(PhraseEditorElement2::HitIcon(4), nullptr);
    EXPECT_TRUE(MatchesGolden(Paint(element, 180, 40), "phrase_editor_compact_hits"));
}
} // namespace phrase_editor_draw_test
