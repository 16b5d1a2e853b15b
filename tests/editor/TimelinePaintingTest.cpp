// The timeline strips as pixels: the ruler of one signature, the song view's timeline over a signature change
// with its end handle, the selected range and the LIVE sections; and the label and grid rules as tables.
#include "editor/KeyboardFocusHandler.h"
#include "editor/TESKEditor.h"
#include "editor/TimelinePaintRules.h"
#include "editor/TimelineTheme.h"
#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "model/song/LiveTrigger.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "tests/support/GoldenImage.h"
#include "ui/toolkit/UIColorManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace timeline_painting_test
{

namespace
{
// The song's bar (from 0) where the signature section holding tick begins.
int32_t FirstBarOfSection(const Song& song, int32_t tick)
{
    int32_t bar = 0;
    song.GetBarAndBeatAt(song.GetSignatureSectionStart(tick), &bar, nullptr, nullptr, nullptr);
    return bar;
}

using namespace timeline_paint;

constexpr int kBarsBeatsHundredths = 2;
constexpr int kBeatsTicks = 1;

TEST(TimelinePaintRules, BeatSizesOfSignatures)
{
    struct row
    {
        int numerator, denominator, ticks;
        float pixelsAt64;
    };
    const row rows[] = {{4, 4, 256, 64},
                        {6, 8, 128, 32},
                        {3, 2, 512, 128},
                        {5, 16, 64, 16},
                        {1, 1, 1024, 256},
                        // No valid signature: quarter-note beats at the scale itself.
                        {4, 3, 256, 64},
                        {0, 4, 256, 64},
                        {17, 8, 256, 64}};
    for (const row& r : rows)
    {
        SCOPED_TRACE(std::to_string(r.numerator) + "/" + std::to_string(r.denominator));
        EXPECT_EQ(TicksPerBeat(r.numerator, r.denominator), r.ticks);
        EXPECT_FLOAT_EQ(PixelsPerBeat(64, r.numerator, r.denominator), r.pixelsAt64);
    }
}

TEST(TimelinePaintRules, LighteningKeepsAlpha)
{
    EXPECT_EQ(Lighten(0xFF000000, 189, 17085), 0xFF424242u);
    EXPECT_EQ(Lighten(0x80FFFFFF, 189, 17085), 0x80FFFFFFu);
    EXPECT_EQ(Lighten(0xFF6FB4E0, 189, 17085), 0xFF94C7E8u);
    EXPECT_EQ(Lighten(0xFF202020, 192, 16320), 0xFF575757u);
}

TEST(TimelinePaintRules, BarAndBeatLabelsNeedRoom)
{
    // 4/4 at 25 pixels a quarter carries bar.beat labels; at 24 only bar numbers remain. In 6/8 a beat is
    // half a quarter wide, so the scale must pass 48.
    EXPECT_TRUE(ShowsBarAndBeat(kBarsBeatsHundredths, 0, PixelsPerBeat(25, 4, 4)));
    EXPECT_FALSE(ShowsBarAndBeat(kBarsBeatsHundredths, 0, PixelsPerBeat(24, 4, 4)));
    EXPECT_FALSE(ShowsBarAndBeat(kBarsBeatsHundredths, 0, PixelsPerBeat(48, 6, 8)));
    EXPECT_TRUE(ShowsBarAndBeat(kBarsBeatsHundredths, 0, PixelsPerBeat(50, 6, 8)));
    EXPECT_FALSE(ShowsBarAndBeat(kBarsBeatsHundredths, 1, 100));
    EXPECT_FALSE(ShowsBarAndBeat(kBeatsTicks, 0, 100));
    for (int format : {2, 3, 4, 21})
        EXPECT_TRUE(IsBarsFormat(format)) << format;
    for (int format : {0, 1, 5, 13, 20})
        EXPECT_FALSE(IsBarsFormat(format)) << format;

    struct row
    {
        float pixels;
        int stride;
    };
    for (const row& r :
         {row{100, 1}, row{5.5f, 1}, row{5, 2}, row{2.5f, 2}, row{2, 16}, row{1, 16}, row{0.9f, 0}})
        EXPECT_EQ(BarLabelStride(r.pixels), r.stride) << r.pixels;
}

TEST(TimelinePaintRules, BeatLabelsThinOutWithZoom)
{
    struct row
    {
        float pixels;
        int beat;
        bool shown;
    };
    const row rows[] = {
        {23, 101, true}, {20, 98, true}, {20, 99, true},   {20, 100, false}, {20, 101, true},
        {12, 3, false},  {12, 4, true},  {10, 98, true},   {10, 102, false}, {10, 104, true},
        {8, 2, false},   {8, 4, true},   {4, 4, false},    {4, 8, true},     {2, 8, false},
        {2, 40, true},   {1, 20, true},  {0.5f, 0, false},
    };
    for (const row& r : rows)
        EXPECT_EQ(ShowsBeatLabel(r.pixels, r.beat), r.shown) << r.pixels << " px, beat " << r.beat;
}

TEST(TimelinePaintRules, FloorDivisionOfNegativeBeats)
{
    EXPECT_EQ(FloorDiv(-1, 4), -1);
    EXPECT_EQ(FloorMod(-1, 4), 3);
    EXPECT_EQ(FloorDiv(-4, 4), -1);
    EXPECT_EQ(FloorMod(-4, 4), 0);
    EXPECT_EQ(FloorDiv(7, 4), 1);
    EXPECT_EQ(FloorMod(7, 4), 3);
}

struct SlotSpec
{
    int32_t length;
    float tempo;
    TimeSignature signature;
};

// A composition of one part and one line of chord slots.
std::unique_ptr<Song> MakeTimelineSong(const std::vector<SlotSpec>& slots)
{
    auto song = std::make_unique<Song>();
    song->outputSampleRate = 48000;
    SongFragment* root = song->rootFragment;
    root->tempo = 120;
    root->signature = TimeSignature::FourFour();
    auto* part = new SongFragment;
    root->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    for (const SlotSpec& spec : slots)
    {
        auto* slot = new SongFragment;
        slot->length = spec.length;
        slot->tempo = spec.tempo;
        slot->signature = spec.signature;
        line->AddChild(slot);
    }
    song->SetStructureChanged(false);
    song->UpdateStructure();
    return song;
}

class TimelinePainting : public ::testing::Test
{
protected:
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 24;

    // Before the fixture's label block takes its font.
    static void SetUpTestSuite() { PFontManager::Get()->LoadEmbeddedFonts(); }
    void SetUp() override
    {
        surface.Reset(PRect(0, 0, kWidth, kHeight));
        background = timeline_theme::Colour(timeline_theme::kBackground);
        grid = timeline_theme::Colour(timeline_theme::kGrid);
    }

    uint32_t At(int x, int y) const { return surface.PixelAt(x, y); }
    // The ruler in 4/4 over four bars from shownStart at 32 pixels a quarter, shownStart at x 10.
    void Ruler(int format, int barsOnly, bool rangeShown = false, int32_t start = 0, int32_t end = 0,
               int32_t shownStart = 0, int32_t length = 4096)
    {
        editor.Timeline().DrawTimelineRuler(&surface, PRect(0, 0, 400, kHeight), 10, 0, shownStart, length,
                                            32, rangeShown, start, end, &label, format, barsOnly, 4, 4, 0);
    }

    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    PDrawSurface surface;
    PFormattedText label{"1", nullptr, 0xFF000000};
    uint32_t background = 0;
    uint32_t grid = 0;
};

TEST_F(TimelinePainting, RulerGridMarksBarsAndBeats)
{
    Ruler(kBarsBeatsHundredths, 1);
    // Bar starts run from 4 pixels below the top; other beats only through the lowest quarter (rows 18-23).
    for (int x : {10, 138, 266, 394})
    {
        EXPECT_EQ(At(x, 4), grid) << x;
        EXPECT_EQ(At(x, 23), grid) << x;
        EXPECT_NE(At(x, 3), grid) << x;
    }
    for (int x : {42, 74, 106, 170})
    {
        EXPECT_EQ(At(x, 18), grid) << x;
        EXPECT_EQ(At(x, 17), background) << x;
    }
    EXPECT_EQ(At(43, 20), background);
    // Only the 16 beats of the range are drawn: nothing right of the frame.
    EXPECT_EQ(At(410, 20), 0u);
}

TEST_F(TimelinePainting, RulerLabelsFollowTheFormat)
{
    struct row
    {
        const char* what;
        int format;
        int barsOnly;
        const char* lastLabel;
    };
    // The last label drawn over three bars tells which rule labelled the beats.
    const row rows[] = {{"bar.beat on every beat", kBarsBeatsHundredths, 0, "3.4"},
                        {"bar numbers only", kBarsBeatsHundredths, 1, "3"},
                        {"beat numbers", kBeatsTicks, 0, "12"}};
    for (const row& r : rows)
    {
        label.SetText("none");
        Ruler(r.format, r.barsOnly, false, 0, 0, 0, 3072);
        EXPECT_EQ(std::string(label.Text().String()), r.lastLabel) << r.what;
    }
    // Labels sit 3 pixels right of their beat, in the normal text colour outside the range.
    bool lit = false;
    for (int y = 1; y < 17; ++y)
        for (int x = 13; x < 30; ++x)
            lit = lit || At(x, y) != background;
    EXPECT_TRUE(lit);
}

TEST_F(TimelinePainting, SelectedRangeBandAndItsEdges)
{
    const uint32_t inactive = timeline_theme::Colour(timeline_theme::kRangeInactive);
    const uint32_t top = Lighten(inactive, 189, 17085);
    struct row
    {
        const char* what;
        int32_t start, end;
        int left, right; // -1: no band
    };
    // Shown from tick 1024 (at x 10): a range from before it starts at the note area, one past the shown
    // end (5120) runs to the frame's right edge, one wholly outside is not drawn.
    const row rows[] = {{"inside", 1536, 2048, 74, 138},
                        {"starts before the shown start", 0, 2048, 10, 138},
                        {"ends after the shown end", 2048, 9000, 138, 400},
                        {"wholly before", 0, 512, -1, -1},
                        {"wholly after", 5120, 6000, -1, -1}};
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        surface.Reset(PRect(0, 0, kWidth, kHeight));
        Ruler(kBarsBeatsHundredths, 1, true, r.start, r.end, 1024);
        if (r.left < 0)
        {
            for (int x = 0; x < 400; ++x)
                ASSERT_NE(At(x, 0), top) << x;
            continue;
        }
        EXPECT_EQ(At(r.left, 0), top);
        EXPECT_EQ(At(r.right - 1, 0), top);
        EXPECT_NE(At(r.left - 1, 0), top);
        EXPECT_NE(At(r.right, 0), top);
        // The band covers the upper half (rows 0 to 11), darkening towards the range's own colour.
        EXPECT_NE(At(r.left + 1, 11), background);
        EXPECT_NE(At(r.left + 1, 11), top);
        EXPECT_EQ(At(r.left + 1, 12), background);
    }
}

TEST_F(TimelinePainting, BarLinesInsideTheRangeAndTheFocusedColour)
{
    editor.GetFocusHandler()->SetFocusArea(FourCC("time"), 0);
    Ruler(kBarsBeatsHundredths, 1, true, 1024, 2048);
    const uint32_t active = timeline_theme::Colour(timeline_theme::kRangeActive);
    EXPECT_EQ(At(170, 0), Lighten(active, 189, 17085));
    // The bar line at tick 1024 (x 138) lies inside: dark through the band, the grid colour below.
    const uint32_t selectedGrid = timeline_theme::Colour(timeline_theme::kSelectedGrid);
    EXPECT_EQ(At(138, 4), selectedGrid);
    EXPECT_EQ(At(138, 12), selectedGrid);
    EXPECT_EQ(At(138, 13), grid);
    // The bar line at tick 2048 is the range's end, outside it.
    EXPECT_EQ(At(266, 4), grid);
}

TEST_F(TimelinePainting, SongTimelineFollowsTheSignatureChangeAndEndsWithItsHandle)
{
    // Two bars of 4/4, then two bars of 3/4 at a new tempo.
    const auto song = MakeTimelineSong({{2048, 0, {}}, {1536, 90, TimeSignature(3, 4)}});
    // The segment is as wide as the song view makes it: its ticks' pixels and 6 more.
    editor.Timeline().DrawSongTimeline(&surface, PRect(0, 0, 454, kHeight), song.get(), 0, 0, 3584, 32, false,
                                       0, 0, &label, kBarsBeatsHundredths, 0);
    // Bar lines at ticks 0, 1024, 2048 (the change) and 2816, six pixels after the row's left edge.
    for (int x : {6, 134, 262, 358})
        EXPECT_EQ(At(x, 4), grid) << x;
    for (int x : {38, 230, 294, 326, 390})
    {
        EXPECT_EQ(At(x, 4), background) << x;
        EXPECT_EQ(At(x, 20), grid) << x;
    }
    // The last beat is the third of bar 4.
    EXPECT_EQ(std::string(label.Text().String()), "4.3");

    // The handle right of the segment: a black edge, two full columns, then columns narrowing to a point.
    const uint32_t black = 0xFF000000;
    const uint32_t light = Lighten(background, 192, 16320);
    const int n = static_cast<int>(PFontManager::ScaleSize(0.5f));
    EXPECT_EQ(At(454, 0), black);
    EXPECT_EQ(At(454, 23), black);
    for (int x : {455, 456})
    {
        EXPECT_EQ(At(x, 0), black);
        EXPECT_EQ(At(x, 1), light);
        EXPECT_EQ(At(x, 22), light);
        EXPECT_EQ(At(x, 23), black);
    }
    EXPECT_EQ(At(457, 1), black);
    EXPECT_EQ(At(457, 2), light);
    EXPECT_EQ(At(457, 21), light);
    EXPECT_EQ(At(457, 22), black);
    EXPECT_EQ(At(457, 23), 0u);
    EXPECT_EQ(At(457 + n, 1 + n), black);
    EXPECT_EQ(At(457 + n, 22 - n), black);
    EXPECT_EQ(At(457 + n, n), 0u);
    EXPECT_EQ(At(458 + n, 12), 0u);
}

TEST_F(TimelinePainting, SongTimelineSkipsBeatsFarLeftOfTheClip)
{
    const auto song = MakeTimelineSong({{4096, 0, {}}});
    surface.SetClip(PRect(200, 0, 300, kHeight));
    editor.Timeline().DrawSongTimeline(&surface, PRect(0, 0, 420, kHeight), song.get(), 0, 0, 4096, 32, false,
                                       0, 0, &label, kBeatsTicks, 0);
    // Nothing outside the clip, the clip restored, and labels only for the beats around it.
    EXPECT_EQ(At(150, 20), 0u);
    EXPECT_EQ(At(230, 20), grid);
    EXPECT_EQ(surface.Clip().left, 200);
    EXPECT_EQ(std::string(label.Text().String()), "10");
}

TEST_F(TimelinePainting, LiveSectionsByKeyColourAndHeldKeys)
{
    const auto song = MakeTimelineSong({{8192, 0, {}}});
    song->liveKeyMap.MakeEmpty();
    // Shown from tick 1024 at x 6: a section that starts before it is left out although it reaches in.
    for (const LiveTrigger& trigger :
         {LiveTrigger{nullptr, 0, 2048, 63, nullptr}, LiveTrigger{nullptr, 1024, 1024, 62, nullptr},
          LiveTrigger{nullptr, 2048, 1024, 61, nullptr}})
        song->liveKeyMap.Add(trigger);
    editor.GetLiveKeys()[61] = 1;
    surface.FillRect(PRect(0, 0, kWidth, kHeight), pixel_mode::Copy, 0xFF404040);
    editor.Timeline().DrawLiveSections(&surface, PRect(0, 0, 420, kHeight), song.get(), 0, 1024, 4096, 32);

    const int bottom = static_cast<int>(std::floor(0.7f * kHeight)); // 16
    const uint32_t live = timeline_theme::Colour(timeline_theme::kLiveSection) | 0xFF000000;
    // D (white key) over 6..134 in translucent white, C# (black key, held) over 134..262 with the bar.
    // One blend each over 0x404040: 0x40 + (0xFF - 0x40) x 192 / 256 and 0x40 - 0x40 x 128 / 256. A drawn
    // D# section under the D would have darkened it first.
    EXPECT_EQ(At(8, bottom - 1), 0xFFCFCFCFu);
    EXPECT_EQ(At(136, bottom - 1), 0xFF202020u);
    EXPECT_EQ(At(8, bottom), 0xFF404040u);
    EXPECT_EQ(At(136, 0), live);
    EXPECT_EQ(At(136, 2), live);
    EXPECT_NE(At(136, 3), live);
    EXPECT_NE(At(8, 0), live);
    // Nothing left of the first shown section.
    EXPECT_EQ(At(5, 5), 0xFF404040u);
}
} // namespace

namespace
{
// Pictures of both strips over one song at three zooms: two bars of 4/4 at 120, then 3/4 at 90 from bar 3.
// The song timeline (top) follows the change; the ruler (bottom) shows a range starting in the 3/4 part,
// with the signature and bar count it finds there, and a selected range across a bar line.
TEST_F(TimelinePainting, StripsAtThreeZoomsMatchTheirPictures)
{
    // Colours of their own, so that the pictures are the same whatever theme earlier tests left.
    timeline_theme::RegisterEntries();
    UIColorManager* colours = UIColorManager::Get();
    for (const auto& [token, value] : {std::pair{timeline_theme::kBackground, 0xFF3C3C3Cu},
                                       std::pair{timeline_theme::kRangeActive, 0xFF6FB4E0u},
                                       std::pair{timeline_theme::kRangeInactive, 0xFF4F7F9Eu},
                                       std::pair{timeline_theme::kNormalText, 0xFFFFFFFFu},
                                       std::pair{timeline_theme::kSelectedText, 0xFF000000u},
                                       std::pair{timeline_theme::kGrid, 0xFFAAAAAAu},
                                       std::pair{timeline_theme::kSelectedGrid, 0xFF333333u}})
        ASSERT_TRUE(colours->SetValue(token, value));
    // The default text size, and a label made at it (earlier tests may leave the size changed).
    PFontManager* fonts = PFontManager::Get();
    const int32_t sizeOffset = fonts->UserSizeOffset();
    fonts->SetUserSizeOffset(0);
    PFormattedText labels("1", nullptr, 0xFF000000);
    const auto song = MakeTimelineSong({{2048, 0, {}}, {768 * 6, 90, TimeSignature(3, 4)}});
    struct zoom
    {
        const char* name;
        float scale;
    };
    for (const zoom& z : {zoom{"timeline_strips_zoom6", 6}, zoom{"timeline_strips_zoom20", 20},
                          zoom{"timeline_strips_zoom48", 48}})
    {
        PDrawSurface picture;
        picture.Reset(PRect(0, 0, 360, 50));
        picture.FillRect(PRect(0, 0, 360, 50), pixel_mode::Copy, 0xFF101010);
        const int32_t length = 2048 + 768 * 6;
        const float width = std::floor(static_cast<float>(length) * z.scale / 256 + 0.5f) + 6;
        editor.Timeline().DrawSongTimeline(&picture, PRect(0, 0, std::min(width, 340.0f), kHeight),
                                           song.get(), 0, 0, length, z.scale, true, 1536, 2816, &labels,
                                           kBarsBeatsHundredths, 0);
        const int32_t shownStart = 2048 + 768;
        const TimeSignature signature = song->GetTimeSignatureAt(shownStart);
        editor.Timeline().DrawTimelineRuler(
            &picture, PRect(0, 26, 360, 50), 10, 0, shownStart, 768 * 5, z.scale, true, 3072, 3840, &labels,
            kBarsBeatsHundredths, 0, static_cast<uint8_t>(signature.numerator), signature.denominator,
            song->GetSignatureSectionStart(shownStart), FirstBarOfSection(*song, shownStart));
        EXPECT_TRUE(MatchesGolden(picture, z.name)) << z.name;
    }
    fonts->SetUserSizeOffset(sizeOffset);
}
} // namespace
} // namespace timeline_painting_test
