/*
 * Checks note painting and grid lines by drawing into small in-memory surfaces and comparing
 * single pixels, and checks the colours and rectangles that an element or a shading function
 * returns. The grid tests turn a row of pixels into a string of letters and compare it with a
 * generated one. The colour tests build an element with given flags and an editing mode, choose a
 * colouring scheme, then change the state of one phrase or note between calls. That phrase is
 * shared by the calls of a test, so the order of these changes matters. The grid helper also
 * changes colours that belong to the whole process and has to put them back.
 */
#include "PhraseEditorFixture.h"

#include "editor/phraseeditor/BeatGrid.h"
#include "editor/phraseeditor/NoteShapes.h"
#include "editor/phraseeditor/PhraseEditorTheme.h"
#include "framework/ColorConversion.h"
#include "tests/support/PixelTable.h"
#include "ui/toolkit/UIColorManager.h"

#include <gtest/gtest.h>

namespace phrase_editor_painting_test
{

using namespace editing_flags;

namespace
{
constexpr uint32_t kGround = 0xFF000000;
constexpr uint32_t kGridColour = 0xFF00FF00;
constexpr uint32_t kBeatColour = 0xFFFF0000;

// The grid and beat columns of the first row: 'b' beat, 'g' grid, '.' untouched.
std::string GridColumns(float left, float width, float pixelsPerQuarter, int division)
{
    UIColorManager* colours = UIColorManager::Get();
    phrase_theme::Colour(phrase_theme::kGrid); // registers the entries before they are set
    // The theme is the process's: the entries get their values back, so that later pictures see the theme.
    auto stored = [&](uint32_t token)
    { return colours->GetLink(token) != 0 ? colours->GetLink(token) : colours->GetColor(token); };
    const uint32_t grid = stored(phrase_theme::kGrid << 16);
    const uint32_t beat = stored(phrase_theme::kGridBeat << 16);
    colours->SetValue(phrase_theme::kGrid << 16, kGridColour);
    colours->SetValue(phrase_theme::kGridBeat << 16, kBeatColour);
    // One column more than the area is wide, so that a line on the right edge shows too: width 40
    // gives 41 columns, and the line at x = 40 is the last of them.
    PDrawSurface surface = MakeSurface(static_cast<int>(width) + 1, 2, kGround);
    DrawGridLines(&surface, PRect{left, 0, left + width, 2}, pixelsPerQuarter, division);
    colours->SetValue(phrase_theme::kGrid << 16, grid);
    colours->SetValue(phrase_theme::kGridBeat << 16, beat);
    std::string columns;
    for (int x = 0; x < surface.Width(); ++x)
    {
        // Blending an opaque colour may round a channel by one.
        const uint32_t pixel = surface.PixelAt(x, 0);
        // An exact match with the ground means untouched; otherwise the stronger of red and green
        // decides, which tolerates rounding. A beat pixel of 0xFFFE0000 has red 254 over green 0
        // and still reads as 'b'.
        columns += pixel == kGround ? '.' : ((pixel >> 16) & 0xFF) > ((pixel >> 8) & 0xFF) ? 'b' : 'g';
    }
    return columns;
}

// Builds the expected row: a letter at each multiple of step below count, taken from the pattern
// in turn, and dots between. Every(16, 65, "bggg") has 'b' at 0, 'g' at 16, 32 and 48, and 'b'
// again at 64. The step must be positive, or the loop doesn't end, and the pattern must not be
// empty, because its size is a divisor.
std::string Every(int step, int count, const std::string& pattern)
{
    std::string out(static_cast<size_t>(count), '.');
    for (int i = 0, n = 0; i < count; i += step, ++n)
        out[static_cast<size_t>(i)] = pattern[static_cast<size_t>(n) % pattern.size()];
    return out;
}
} // namespace

// Divisions are in ticks, 256 to a quarter, so lines lie pixelsPerQuarter * division / 256 apart
// before thinning. Division 64 at 1 pixel a quarter gives 0.25, which takes five doublings to
// reach 8; at 64 pixels a quarter it gives 16 and stays as it is.
TEST(PhraseEditorPainting, GridLinesThinOutToEightPixels)
{
    // 1 pixel a quarter with sixteenths: spacing doubles from 0.25 to 8, every line a beat line.
    EXPECT_EQ(GridColumns(0, 40, 1, 64), Every(8, 41, "b"));
    // Half-note triplets at 6 pixels a quarter: one line every 12 pixels, each a beat.
    EXPECT_EQ(GridColumns(0, 48, 6, 170), Every(12, 49, "b"));
    // Sixteenths at 64 pixels a quarter: a beat every fourth line.
    EXPECT_EQ(GridColumns(0, 64, 64, 64), Every(16, 65, "bggg"));
    // Eighth triplets: three lines a beat.
    EXPECT_EQ(GridColumns(0, 48, 48, 85), Every(16, 49, "bgg"));
    // The dotted-quarter beats of 6/8 and the 3/4 bar at 32 pixels a quarter: every line a beat line.
    EXPECT_EQ(GridColumns(0, 96, 32, 384), Every(48, 97, "b"));
    EXPECT_EQ(GridColumns(0, 192, 32, 768), Every(96, 193, "b"));
    // A quarter grid at 32 pixels a quarter, area starting at -100: the first line group starts at h = 96.
    PDrawSurface surface = MakeSurface(64, 1, kGround);
    // Lines lie 32 pixels apart counted from the left edge, so the fifth falls on -100 + 4 * 32 =
    // 28. That is also the right edge of the area: a line exactly there is still drawn, and its
    // neighbours stay clear.
    DrawGridLines(&surface, PRect{-100, 0, 28, 1}, 32, 256);
    EXPECT_NE(surface.PixelAt(28, 0), kGround);
    EXPECT_EQ(surface.PixelAt(27, 0), kGround);
    EXPECT_EQ(surface.PixelAt(29, 0), kGround);
    // No division, no lines.
    EXPECT_EQ(GridColumns(0, 20, 64, 0), std::string(21, '.'));
}

TEST(PhraseEditorPainting, NoteAreaAndPositionMarker)
{
    PhraseEditorElement2 element(nullptr, EF_MARGIN | EF_LEFT_INSET, EM_EDIT_NOTES);
    element.SetFrame(PRect{10, 20, 410, 220});
    element.keyboardWidth = 30;
    // The two flags together take 7 pixels from the left side and 1 from each of the others: 10 +
    // 7 = 17 and 410 - 1 = 409.
    EXPECT_EQ(element.GetNoteAreaRect(), (PRect{17, 21, 409, 219})); // no keyboard flag: no strip
    element.flags |= EF_KEYBOARD;
    // The keyboard's 30 pixels move only the left edge, 17 + 30 = 47, which leaves a span of 409 -
    // 47 = 362.
    EXPECT_EQ(element.GetNoteAreaRect(), (PRect{47, 21, 409, 219}));
    float left, width;
    element.GetNoteAreaSpan(&left, &width);
    EXPECT_EQ(left, 47);
    EXPECT_EQ(width, 362);

    // Without its flag the marker is an empty rectangle, with right and bottom before left and
    // top.
    EXPECT_EQ(element.GetPositionMarkerRect(), (PRect{0, 0, -1, -1}));
    element.flags |= EF_POSITION_MARKER;
    element.SetHorizontalZoom(64);
    element.positionMarkerTick = 512;
    element.rowHeight = 4;
    element.topVisiblePitch = 60;
    element.bottomVisiblePitch = 55; // fewer rows than minRows: 12 rows count
    // Tick 512 is two quarters, so 128 pixels from the note area's left edge, and the marker
    // reaches one pixel to either side. Pitches 55 to 60 are only 6 rows; the minimum of 12 at 4
    // pixels each gives the height of 48.
    EXPECT_EQ(element.GetPositionMarkerRect(), (PRect{47 + 128 - 1, 21, 47 + 128 + 1, 21 + 48}));
    // A height set explicitly takes over from the minimum of twelve rows, and the marker grows
    // from 48 to 148 pixels.
    element.SetNoteAreaHeight(150);
    EXPECT_EQ(element.GetPositionMarkerRect().bottom, 21 + 148);
}

TEST(PhraseEditorPainting, VelocityShadingHitsTheAnchors)
{
    uint8_t h = 0, s = 0, v = 0;
    const uint32_t blue = 0xFF3366CC;
    // Only the hue of the base colour enters the expected values; its own saturation and
    // brightness are replaced by those of the velocity.
    RGBToHSV(0x33, 0x66, 0xCC, &h, &s, &v);
    struct Case
    {
        float x;
        uint8_t saturation;
        uint8_t brightness;
    };
    // The anchors are at 0, 0.5 and 1, with straight lines between them. At 0.75 the saturation is
    // (64 + 255) / 2 = 159.5, cut down to 159, and the brightness (200 + 230) / 2 = 215.
    const Case cases[] = {
        {0.0f, 128, 90}, {0.5f, 64, 200}, {1.0f, 255, 230}, {0.25f, 96, 145}, {0.75f, 159, 215}};
    for (const Case& c : cases)
    {
        uint8_t r = 0, g = 0, b = 0;
        HSVToRGB(h, c.saturation, c.brightness, &r, &g, &b);
        // The colour goes in without its alpha byte and must still come out opaque.
        EXPECT_EQ(ShadeColorByVelocity(blue & 0x00FFFFFF, c.x), 0xFF000000u | r << 16 | g << 8 | b) << c.x;
    }
}

TEST(PhraseEditorPainting, ChordTonesTakeTheirTableColour)
{
    struct Case
    {
        int degree;
        int alteration;
        uint32_t colour;
    };
    // Raised and lowered ninths share a colour, and degrees 1, 5 and 12 share another.
    const Case cases[] = {
        {9, 1, 0xFFEB4840},  {9, -1, 0xFFEB4840}, {7, -1, 0xFFFF9700}, {6, 0, 0xFFFFC700},
        {13, 0, 0xFFC900DB}, {11, 1, 0xFFD8007E}, {2, -1, 0xFFF9F100}, {1, 0, 0xFF55CC79},
        {12, 0, 0xFF55CC79}, {5, 0, 0xFF55CC79},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetChordToneColor(c.degree, c.alteration), c.colour) << c.degree << " " << c.alteration;
}

TEST(PhraseEditorPainting, PhraseColoursFollowTrackLinkAndRhythm)
{
    auto instance = MakeInstance(0, 1024, {});
    PhraseEditorElement2 plain(nullptr, 0, EM_DISPLAY);
    plain.rowHeight = 8;
    EXPECT_EQ(plain.GetPhraseBaseColor(instance.get()), 0xFF78C2FFu);
    plain.flags |= EF_LINKED_TRACK_COLOUR;
    EXPECT_EQ(plain.GetPhraseBaseColor(instance.get()), 0xFF0055AAu);
    plain.rowHeight = 2; // thin rows dim the colour
    // Each channel falls to about three eighths: 0x55 becomes 0x1F and 0xAA becomes 0x3F.
    EXPECT_EQ(plain.GetPhraseBaseColor(instance.get()), 0xFF001F3Fu);

    PhraseEditorElement2 rhythm(nullptr, 0x881280A3, EM_EDIT_RHYTHM_LENGTH);
    rhythm.rowHeight = 8;
    EXPECT_EQ(rhythm.GetPhraseBaseColor(instance.get()), 0xFF305530u);
    PhraseEditorElement2 selector(nullptr, 0xC81080A2, EM_EDIT_RHYTHM); // bit 30 set too
    selector.rowHeight = 8;
    EXPECT_EQ(selector.GetPhraseBaseColor(instance.get()), 0xFF78C2FFu);
}

TEST(PhraseEditorPainting, SelectionAndMutingOverrideEveryScheme)
{
    auto instance = MakeInstance(0, 1024, {{0, 256, 60}});
    PhraseNoteEvent& note = instance->rendered_notes.EventAt(0);
    // Adding 128 to a scheme adds its accents, so 139, 140 and 141 are 11, 12 and 13 with accents.
    for (int scheme : {11, 139, 12, 140, 13, 141, 14, 15, 3})
    {
        SCOPED_TRACE(scheme);
        PhraseEditorElement2 element(nullptr, 0x5B0B, EM_DISPLAY);
        element.SetNoteColouring(scheme);
        // This fill is opaque, so it replaces the scheme's colour exactly; a translucent one would
        // be blended with it.
        element.selectionFill = 0xFF2C465A;
        element.selectionOutline = 0xFFABCDEF;
        uint32_t outline = 0;
        instance->selected = 1;
        EXPECT_EQ(element.GetNoteColor(0xFF78C2FF, instance.get(), &note, &outline), 0xFF2C465Au);
        EXPECT_EQ(outline, 0xFFABCDEFu);

        // One state is set at a time and cleared before the next, so that each result has a single
        // cause. The phrase is shared by all the schemes, so a state left set would leak into the
        // next round.
        instance->selected = 0;
        instance->muted = 1;
        EXPECT_EQ(element.GetNoteColor(0xFF78C2FF, instance.get(), &note, &outline), 0xFF808080u);
        instance->muted = 0;
        note.flags |= PhraseNoteEvent::kForwarded;
        EXPECT_EQ(element.GetNoteColor(0xFF78C2FF, instance.get(), &note, &outline), 0xFF808080u);
        note.flags &= ~PhraseNoteEvent::kForwarded;
    }
}

TEST(PhraseEditorPainting, NoteColoursOfTheSchemes)
{
    auto instance = MakeInstance(0, 1024, {{0, 256, 60}});
    PhraseNoteEvent& note = instance->edit_notes.EventAt(0);
    PhraseEditorElement2 element(nullptr, 0x30074393, EM_EDIT_NOTES);
    element.selectionFill = 0x80FFFFFF; // translucent: blended rather than replacing
    element.selectionOutline = 0xFF112233;
    // Starts at a value that is not expected, so that the 0 checked below proves the call wrote
    // the outline for an unselected note.
    uint32_t outline = 1;

    element.SetNoteColouring(12);
    note.flags = PhraseNoteEvent::kAbsoluteNote;
    EXPECT_EQ(element.GetNoteColor(0xFF78C2FF, instance.get(), &note, &outline),
              phrase_theme::Colour(phrase_theme::kAbsoluteNote));
    EXPECT_EQ(outline, 0u);
    note.flags = PhraseNoteEvent::kChordTone;
    EXPECT_EQ(element.GetNoteColor(0xFF78C2FF, instance.get(), &note, &outline),
              phrase_theme::Colour(phrase_theme::kChordToneNote));
    // Here the note's own flag selects it, while the phrase stays unselected. The scale flag still
    // picks the colour underneath.
    note.flags = PhraseNoteEvent::kScaleDegree | PhraseNoteEvent::kSelected;
    const uint32_t selected = element.GetNoteColor(0xFF78C2FF, instance.get(), &note, &outline);
    EXPECT_NE(selected, phrase_theme::Colour(phrase_theme::kScaleNote)); // the selection is blended over it
    EXPECT_EQ(outline, 0xFF112233u);

    element.SetNoteColouring(140); // with accents: a weak accent is darker than a strong one
    note.flags = PhraseNoteEvent::kChordTone;
    note.level = PhraseNoteEvent::kStrongAccent;
    const uint32_t strong = element.GetNoteColor(0xFF78C2FF, instance.get(), &note, &outline);
    note.level = PhraseNoteEvent::kWeakAccent;
    const uint32_t weak = element.GetNoteColor(0xFF78C2FF, instance.get(), &note, &outline);
    EXPECT_EQ(strong, ShadeColorByVelocity(phrase_theme::Colour(phrase_theme::kChordToneNote), 1.0f));
    // A weak accent counts as 0.6, a strong one as 1. By the anchors tested above that means a
    // brightness of 200 + 0.2 * 30 = 206 against 230.
    EXPECT_EQ(weak, ShadeColorByVelocity(phrase_theme::Colour(phrase_theme::kChordToneNote), 0.6f));

    element.SetNoteColouring(15);
    // The cast keeps the bits of the colour, whose value is too large for a signed 32-bit integer.
    // The region holds for a note starting at tick 0; one tick later the base colour passed in
    // comes back.
    element.AddColourRegion(0, 0, nullptr, static_cast<int32_t>(0xFF102030));
    note.start = 0;
    EXPECT_EQ(element.GetNoteColor(0xFF78C2FF, instance.get(), &note, &outline), 0xFF102030u);
    note.start = 1;
    EXPECT_EQ(element.GetNoteColor(0xFF78C2FF, instance.get(), &note, &outline), 0xFF78C2FFu);

    // Generated notes drawn grey.
    PhraseEditorElement2 greying(nullptr, EF_GREY_GENERATED_NOTES, EM_DISPLAY);
    greying.SetNoteColouring(11);
    note.flags = PhraseNoteEvent::kGenerated;
    EXPECT_EQ(greying.GetNoteColor(0xFF78C2FF, instance.get(), &note, &outline), 0xFFBEBEBEu);
}

TEST(PhraseEditorPainting, RectangleNotesHaveALitTopAndRightAndAShadow)
{
    const uint32_t f = 0xFF8080C0;
    // Each channel keeps 176/256 of its value: 0x80 becomes 128 * 176 / 256 = 88, which is 0x58,
    // and 0xC0 becomes 132, which is 0x84.
    const uint32_t d = 0xFF585884; // 80/256 darker
    PDrawSurface surface = MakeSurface(6, 5, 0);
    // With the outline equal to the fill, the left column and bottom row take the darker shade and
    // the corners stay empty.
    DrawNoteRectangle(&surface, 0, 0, 4, 4, f, f);
    EXPECT_TRUE(PixelsAre(surface, {
                                       0, f, f, f, 0, 0, //
                                       d, f, f, f, f, 0, //
                                       d, f, f, f, f, 0, //
                                       0, d, d, d, 0, 0, //
                                       0, 0, 0, 0, 0, 0, //
                                   }));
    const uint32_t o = 0xFF000000;
    PDrawSurface outlined = MakeSurface(6, 5, 0x11111111);
    // The last two coordinates are edges, not sizes: a note from 1 to 4 has its right outline at x
    // = 4, where a width of 4 would put it at 5.
    DrawNoteRectangle(&outlined, 1, 1, 4, 4, f, o);
    EXPECT_EQ(outlined.PixelAt(4, 2), o); // one pixel beyond the body
    EXPECT_EQ(outlined.PixelAt(1, 2), o);
    EXPECT_EQ(outlined.PixelAt(2, 2), f);
}

TEST(PhraseEditorPainting, CutEndShapesNarrowToTheirRightEnd)
{
    const uint32_t f = 0xFF8080C0;
    const uint32_t o = 0xFF000000;
    for (int shape : {note_shape::kNarrowingEnd, note_shape::kNotchedEnd, note_shape::kNotchedTop})
    {
        SCOPED_TRACE(shape);
        PDrawSurface surface = MakeSurface(24, 12, 0);
        DrawNoteShape(shape, &surface, 0, 0, 20, 10, f, o);
        // The body is filled in the middle and the right end is cut at the top corner.
        EXPECT_EQ(surface.PixelAt(5, 5), f);
        EXPECT_EQ(surface.PixelAt(19, 0), 0u);
        EXPECT_EQ(surface.PixelAt(0, 5), o);
        // Unlike the plain rectangle, these shapes leave the column at their right coordinate
        // untouched. The two rows below the note are checked as well.
        for (int y = 0; y < 12; ++y)
            EXPECT_EQ(surface.PixelAt(20, y), 0u) << "nothing right of the note, row " << y;
    }
    // The narrowing end reaches the right edge only around the middle row.
    PDrawSurface arrow = MakeSurface(24, 12, 0);
    // Near the tip, at x = 18, only the middle row is painted; rows 1 and 8 are already outside
    // the point.
    DrawNoteNarrowingEnd(&arrow, 0, 0, 20, 10, f, o);
    EXPECT_NE(arrow.PixelAt(18, 5), 0u);
    EXPECT_EQ(arrow.PixelAt(18, 8), 0u);
    EXPECT_EQ(arrow.PixelAt(18, 1), 0u);
    // The notched top keeps its full length at the bottom.
    PDrawSurface notched = MakeSurface(24, 12, 0);
    DrawNoteNotchedTop(&notched, 0, 0, 20, 10, f, o);
    EXPECT_NE(notched.PixelAt(19, 8), 0u);
}

TEST(PhraseEditorPainting, DrumMarksAreDiamonds)
{
    const uint32_t f = 0xFFFFFFFF;
    const uint32_t o = 0xFF000000;
    PDrawSurface surface = MakeSurface(7, 6, 0x12345678);
    // Left and right are both 3, so the width comes from the mark itself: it spreads up to two
    // pixels to each side of column 3. With six rows there is no single middle one, so rows 2 and
    // 3 are equally wide. The odd ground colour shows that pixels outside the diamond are left
    // alone.
    DrawNoteMark(&surface, 3, 0, 3, 4, f, o); // at least 5 pixels tall: rows 0 to 5
    const uint32_t g = 0x12345678;
    EXPECT_TRUE(PixelsAre(surface, {
                                       g, g, g, o, g, g, g, //
                                       g, g, o, f, o, g, g, //
                                       g, o, f, f, f, o, g, //
                                       g, o, f, f, f, o, g, //
                                       g, g, o, f, o, g, g, //
                                       g, g, g, o, g, g, g, //
                                   }));
}
} // namespace phrase_editor_painting_test
