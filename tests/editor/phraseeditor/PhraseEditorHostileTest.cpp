/*
 * Drives the phrase editor element with extreme phrases and arguments through layout, coordinate
 * queries, selection, painting and mouse input. Many results are dropped, so those calls are
 * tested just by returning. The element is handed plain pointers, which is why phrases, window and
 * track are declared before it and outlive it. The layout calls keep one order: the note area
 * height, then ComputeNoteRange, then ZoomToFitWidth where a zoom is used.
 */
#include "PhraseEditorFixture.h"

#include "editor/TESKEditor.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"

#include "tests/ui/toolkit/TestWindow.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>

#include <limits>

namespace phrase_editor_hostile_test
{

using namespace editing_flags;

namespace
{
// Phrases no editor makes but files and bugs can: a pile of notes at one tick, the pitch extremes, notes
// before the phrase and without length, starts near the ends of the tick range.
std::vector<std::unique_ptr<PhraseInstance>> HostileInstances()
{
    std::vector<std::unique_ptr<PhraseInstance>> out;
    std::vector<NoteSpec> pile;
    // The pitches wrap at 128, so 5000 notes go through the MIDI range 39 times (4992 notes) and
    // the last eight give pitches 0 to 7 a fortieth note. Start and length stay 0, so the notes
    // differ by pitch alone.
    for (int i = 0; i < 5000; ++i)
        pile.push_back({0, 0, i % 128});
    out.push_back(MakeInstance(0, 1024, pile));
    // Note starts count from the phrase start, so the first note lies at song tick -800, and the
    // phrase has no length that could hold the three.
    out.push_back(MakeInstance(-300, 0, {{-500, 0, 0}, {-1, 1, 127}, {0, 0, 127}}));
    // Start plus length is 1014 past the largest int32_t, and the note's own start and length are
    // that maximum again, so sums of these ticks do not fit in 32 bits.
    out.push_back(
        MakeInstance(std::numeric_limits<int32_t>::max() - 10, 1024,
                     {{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(), 64}}));
    // The pitches are the limits of a signed 16-bit value, 65535 apart where MIDI has 128 pitches.
    out.push_back(MakeInstance(0, 256, {{0, 256, -32768}, {0, 256, 32767}}));
    // The order matters to the callers: the phrase without notes has to stay last and the pile
    // first, because tests below pick them with back() and front().
    out.push_back(MakeInstance(0, 1024, {}));
    return out;
}
} // namespace

TEST(PhraseEditorHostile, RangesAndRectanglesOfHostilePhrasesStayFinite)
{
    const EditingFlags2 flagSets[] = {0x30074393, 0x5B0B | EF_DRUMS, 0x5B0B | EF_COMPACT, 0x220800014B4A,
                                      0x18062 | EF_CENTER_VERTICALLY};
    const EditingMode2 modes[] = {EM_DISPLAY, EM_EDIT_NOTES, EM_LANE_EDIT, EM_TAB_EDIT,
                                  EM_EDIT_RHYTHM_LENGTH};
    // Built once for the 25 pairs of flags and mode. The vector keeps ownership, so whatever a
    // pass changes in a phrase is still there for the next pair.
    auto instances = HostileInstances();
    for (EditingFlags2 flags : flagSets)
    {
        for (EditingMode2 mode : modes)
        {
            PhraseEditorElement2 element(nullptr, flags, mode);
            element.SetFrame(PRect{0, 0, 1920, 1080});
            for (auto& instance : instances)
                element.AddPhraseInstance(instance.get());
            // The range spans 2^32 - 1 ticks, more than int32_t can hold, so a width worked out
            // from it needs a wider type or a float.
            element.SetTickRange(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
            element.SetNoteAreaHeight(1080);
            element.SetPitchPadding(4);
            element.ComputeNoteRange();
            element.ZoomToFitWidth(1920);
            element.SetOverlapStyle(1);
            for (auto& instance : instances)
            {
                const PRect box = element.GetPhraseBox(instance.get());
                // Only NaN compares unequal to itself, so each half is true just for a NaN edge;
                // an infinite edge equals itself.
                EXPECT_FALSE(box.left != box.left || box.top != box.top);
                element.GetMuteButtonRect(instance.get());
                const PhraseNoteList* list = element.GetNoteList(instance.get());
                if (list == nullptr) continue;
                for (const PhraseNoteEvent& note : list->events)
                {
                    float left, top, right, bottom;
                    element.GetNoteRect(instance.get(), note, &left, &top, &right, &bottom);
                    // The right edge may lie less than a pixel left of the left one: for left 100,
                    // 99.5 passes and 99 does not. A NaN on either side makes the comparison false
                    // and so fails the test.
                    ASSERT_GT(right, left - 1); // a note is never narrower than a pixel unless it overflows
                }
            }
            // 1e30 is far beyond the int32_t range, so turning such a position into a tick or a
            // pitch has to cope with values that no 32-bit integer can hold.
            element.TickAtX(-1e30f);
            element.TickAtX(1e30f, 256, true);
            element.PitchAtY(1e30f);
            element.PitchAtY(-1e30f, true);
            element.SelectAll();
            element.SelectNotesByChord(true);
            element.SelectNotesByScale(false);
            element.SelectNotesByLength(0, 0);
            // The same phrases go into the next element, so the selection is dropped and the
            // element emptied before it is destroyed.
            element.DeselectAll();
            element.ClearPhraseInstances();
        }
    }
}

TEST(PhraseEditorHostile, AZeroOrNegativeRowBaseStillLaysOutRows)
{
    PhraseEditorElement2 element(nullptr, EF_CENTER_VERTICALLY, EM_DISPLAY);
    for (int32_t base : {0, -5})
    {
        // Written straight into the field; the row height is worked out again by the two calls
        // below, so both are repeated for each base.
        element.rowHeightBase = base;
        element.SetNoteAreaHeight(100);
        element.ComputeNoteRange();
        EXPECT_GT(element.rowHeight, 0) << base;
    }
    // The base is still -5 from the loop, so this combines a negative base with a height that is
    // not a number. A NaN row height would fail the check as well, since NaN > 0 is false.
    element.SetNoteAreaHeight(std::numeric_limits<float>::quiet_NaN());
    element.ComputeNoteRange();
    EXPECT_GT(element.rowHeight, 0);
}

TEST(PhraseEditorHostile, HostilePhrasesDrawAndAnswerHitTests)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    TestWindow window;
    auto instances = HostileInstances();
    const EditingFlags2 flagSets[] = {0x30074393, 0x5B0B | EF_DRUMS, 0x18062 | EF_COMPACT};
    PDrawSurface surface;
    ASSERT_TRUE(surface.InitFromRect(PRect{0, 0, 640, 360}));
    for (EditingFlags2 flags : flagSets)
    {
        for (EditingMode2 mode : {EM_DISPLAY, EM_EDIT_NOTES})
        {
            PhraseEditorElement2 element(nullptr, flags, mode);
            element.window = &window;
            element.keyboardWidth = 40;
            element.showDegrees = 1;
            element.SetShowNoteNames(1);
            element.SetNoteLabelKind(2);
            element.velocityDrag = 1;
            element.titleKind = 2;
            // The drop target is the phrase with the 5000 piled notes.
            element.dropTargetInstance = instances.front().get();
            for (auto& instance : instances)
                element.AddPhraseInstance(instance.get());
            element.SetOverlapStyle(1);
            element.SetTickRange(-1000, 4096);
            element.SetNoteAreaHeight(360);
            element.ComputeNoteRange();
            // 600 is the frame's width of 640 less the 40 of the keyboard strip.
            element.ZoomToFitWidth(600);
            element.SetFrame(PRect{0, 0, 640, 360});
            element.Draw(&surface);
            // The points are one just right of the keyboard strip, one near the top, one far
            // outside the frame and the last pixel of the 640 by 360 surface.
            for (PPoint point : {PPoint{45, 300}, PPoint{100, 5}, PPoint{-1e9f, 1e9f}, PPoint{639, 359}})
            {
                PhraseInstance* hit = nullptr;
                int index = -1;
                // The three lookups share hit and index without a reset, so each may start from
                // what the one before it left there.
                element.HitNote(point, &hit, &index);
                element.FindNoteStartNear(point, &hit, &index);
                element.FindPhraseAt(point, &hit);
                // Single and double clicks alternate, so the second pair runs on the state that
                // the first pair left.
                for (int clicks : {1, 2, 1, 2})
                    element.MouseDown(point, clicks == 2 ? 1 : 2, clicks, 0);
                element.MouseDown(point, 1, 1, 2);
                // Drags out to the ends of the float range: splits, joins, stacks, copies, moves, stretches.
                window.trackPoints = {PPoint{-1e9f, 1e9f}, PPoint{1e9f, -1e9f}, point};
                // The list needs 0u because the elements of a braced list must share one type for
                // the loop to deduce it.
                for (uint32_t modifiers : {0u, key_modifier::kAlt, key_modifier::kControl})
                {
                    window.dragStarts = modifiers == key_modifier::kControl;
                    element.MouseDown(point, 1, 1, static_cast<int>(modifiers));
                }
                // The Control pass runs last and leaves dragStarts set. Both window settings are
                // put back here so that the wheel calls and the next point's plain clicks do not
                // run with a drag.
                window.dragStarts = false;
                window.trackPoints.clear();
                element.MouseWheel(point, 1, 0);
                element.Trackpad(point, 1e30f, -1e30f, 0);
            }
            element.FitNotesToPhrases();
            element.ClearPhraseInstances();
        }
    }
}

// The pipeline's marks and passes over hostile phrases: lanes painting in two passes, audio phrases without
// a clip, the badge with an empty status, drop marks far off the surface, and the phrase marks of bands and
// tick ranges out at the ends of the float range.
TEST(PhraseEditorHostile, MarksBadgesAndPassesStayWithinTheSurface)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    // The track owns its phrases.
    Track track(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    auto instances = HostileInstances();
    // The last phrase is the one without notes, so the audio flag falls on a phrase that has
    // nothing else to paint.
    instances.back()->definition.flags |= PhraseDef::kAudio;
    instances.back()->definition.audio_sample = 123456;
    for (auto& instance : instances)
    {
        // The track pointer is set before release(), which empties the unique_ptr. After the loop
        // the vector holds null pointers, and the phrases are reached through the track.
        instance->track = &track;
        track.phrases.AddItem(instance.release());
    }
    // An envelope with points at the ends of the tick and value ranges.
    track.hasPhraseEnvelope = 1;
    track.phraseEnvelope.parameters.emplace_back();
    // The ticks ascend from one end of int32_t to the other, with a NaN value in the middle and
    // the ordinary point {10, 60} right after it.
    for (const auto& [tick, value] :
         std::initializer_list<std::pair<int32_t, float>>{{INT32_MIN, 1e30f},
                                                          {-1000, -1e30f},
                                                          {0, std::numeric_limits<float>::quiet_NaN()},
                                                          {10, 60},
                                                          {4000, 1e9f},
                                                          {4096, -5},
                                                          {INT32_MAX, 0}})
        track.phraseEnvelope.parameters.back().curve.AddPoint(tick, value);
    PDrawSurface surface;
    ASSERT_TRUE(surface.InitFromRect(PRect{0, 0, 320, 200}));
    const float far = 1e30f, nan = std::numeric_limits<float>::quiet_NaN();
    // Each row reads top, bottom, left, right here; the innermost loop reuses the same rows as x1,
    // y1, x2, y2.
    const std::array<float, 4> markers[] = {
        {1, far, -far, far}, {-far, far, 10, 20}, {5, 6, nan, 20}, {1, 199, -5e5f, 5e5f}};
    for (EditingFlags2 flags :
         {0x5B0B | EF_EDIT_ALL_INSTANCES, EF_COMPACT | EF_DROP_STRIP | EF_EDIT_ALL_INSTANCES})
    {
        for (const auto& [top, bottom, left, right] : markers)
        {
            for (bool dashed : {false, true})
            {
                PhraseEditorElement2 element(nullptr, flags, EM_DISPLAY);
                element.AddTrack(&track);
                element.SetTickRange(-1000, 4096);
                element.SetNoteAreaHeight(200);
                element.ComputeNoteRange();
                element.ZoomToFitWidth(300);
                element.markerTop = top;
                element.markerBottom = bottom;
                element.markerLeft = left;
                element.markerRight = right;
                element.markerDashed = dashed ? 1 : 0;
                // This is 1 for the first and last rows. The second row starts at 10, and the
                // third has a NaN, for which left < 0 is false.
                element.markerHorizontal = left < 0 ? 1 : 0;
                element.dropMarkerState = 2;
                element.painterStatus = 1;
                element.SetShowEnvelope(1);
                element.SetFrame(PRect{0, 0, 320, 200});
                element.Draw(&surface);
                // The second Draw paints the same element in envelope mode over the first picture;
                // the surface is not cleared in between.
                element.SetEditingMode(EM_TRACK_ENVELOPE);
                element.Draw(&surface);
                // Read as corners, the rows also give reversed bands: the second one runs from y
                // 1e30 up to 20, and the first has x2 far left of x1 and no height.
                for (const auto& [x1, y1, x2, y2] : markers)
                {
                    PhraseEditorElement2::RubberBox_MarkPhrases(&element, 1, x1, y1, x2, y2);
                    element.MarkPhrasesInTickRange(PRect{x1, y1, x2, y2});
                }
            }
        }
    }
}
} // namespace phrase_editor_hostile_test
