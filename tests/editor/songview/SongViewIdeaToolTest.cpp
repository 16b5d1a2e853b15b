// The Idea Tool column of the song view: its cells, and the settings panels they hold, driven through their
// controls as a click drives them.
#include "SongViewFixture.h"
#include "SongViewMouseFixture.h"

#include "editor/chords/UIScaleController2.h"
#include "editor/inspectors/UIInspector.h"
#include "editor/songview/IdeaToolColumn.h"
#include "editor/songview/IdeaToolEditing.h"
#include "editor/songview/IdeaToolPanels.h"
#include "editor/songview/SongViewTheme.h"
#include "editor/timeline/UISignatureController.h"
#include "editor/timeline/UITempoController2.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/TrackIdeaFile.h"
#include "platform/os/OsThread.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/PixelTable.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/UISliderControl.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIBorder.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UITextListItems.h"
#include "ui/toolkit/UIToolkitMarkupServices.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/window/UIWindowBase.h"

#include <string>
#include <vector>

namespace song_view_idea_tool_test
{

using namespace segment_kind;

namespace
{
// Width given to the Idea Tool column. The clip edge, the hint scans and the reference pictures
// depend on it, so another value needs new pictures too.
constexpr float kColumn = 820;

// Pictures are drawn with the embedded fonts and the built-in "Dark V5" theme. Regenerate after a deliberate
// change with VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_songview_tests
// --gtest_filter='IdeaTool*'
class IdeaTool : public SongViewTest
{
public:
    void SetUp() override
    {
        // The base fixture comes first and the theme after it. TearDown undoes them in reverse, so
        // the base fixture is taken down while the test's theme is still in force.
        SongViewTest::SetUp();
        // The theme goes back to what it was when the test ends, so that no later test sees it.
        theme = std::make_unique<ThemeScope>("Dark V5");
    }
    void TearDown() override
    {
        SongViewTest::TearDown();
        theme.reset();
    }
    // Held by pointer so that SetUp and TearDown decide how long the theme lasts, not the
    // fixture's constructor and destructor.
    std::unique_ptr<ThemeScope> theme;
    // The master track's height before the Idea Tool made it its panel's.
    int32_t normal_master_height = 0;

    // Makes a new view and puts it into the Idea Tool. The panels are built from the song's and
    // tracks' settings during the rebuild, so a test sets the fields it wants shown before calling
    // this, and calls it again after changing them directly.
    SongView& IdeaView()
    {
        SongView& v = MakeView();
        // Must be read before RebuildLayout, which replaces master_track_height with the panel's
        // height. Tests that leave the mode write this value back.
        normal_master_height = v.master_track_height;
        // Mode 4 and a column width above zero go together; leaving the mode sets both back to 0
        // before the layout is rebuilt.
        v.editing_mode = 4;
        v.idea_column_width = kColumn;
        v.RebuildLayout();
        return v;
    }

    // The view as the window draws it: the view, then its children (the panels) over it.
    PDrawSurface Paint(SongView& v, int width, int height, bool children = true)
    {
        // Opaque black, so a place the view leaves unpainted stays black in the picture and does
        // not hold leftover pixels.
        PDrawSurface surface = MakeSurface(width, height, 0xFF000000);
        // The frame is set before Draw because drawing also places the panels and sets their
        // clips; tests that read a panel's frame or clip call Paint first.
        v.SetFrame(PRect{0, 0, static_cast<float>(width), static_cast<float>(height)});
        v.Draw(&surface);
        // Without the children the panels are left out, so pixels read back from a cell come from
        // the view's own drawing: its hints, fill and separator lines.
        if (children)
            for (int i = 0; i < v.CountChildren(); ++i)
                UIWindowBase::DrawDetached(v.ChildAt(i), surface.Bounds(), &surface);
        return surface;
    }

    // Searches the fixture's current view, which is the one made last. The reference points into
    // view->segments, so take it again after the layout has been rebuilt.
    const segmentinfo& Band(int32_t kind) const
    {
        for (const segmentinfo& band : view->segments)
            if (band.kind == kind) return band;
        ADD_FAILURE() << "no band of kind " << kind;
        // A reference has to refer to something, so after the recorded failure the first band is
        // returned and the test runs on. This needs a view with at least one band.
        return view->segments.front();
    }

    // Looks an element up by name below root and casts it. A null root, an unknown name and a
    // wrong type all end as a recorded failure and a null return, which does not stop the test;
    // callers that go on to use the pointer either assert it or rely on the name being there.
    // Names such as "add" and "remove" occur in more than one column, so pass the column as root
    // to reach a particular one.
    template <typename T> T* Named(UIElement* root, const char* name)
    {
        // Elements may have no name. The null check must come before the std::string is built,
        // since building one from a null pointer is undefined.
        UIElement* found =
            root != nullptr
                ? root->FindIf([&](UIElement* e)
                               { return e->GetName() != nullptr && std::string(e->GetName()) == name; })
                : nullptr;
        auto* typed = dynamic_cast<T*>(found);
        EXPECT_NE(typed, nullptr) << name;
        return typed;
    }

    // Public and static because the window test at the end, whose fixture is not derived from this
    // one, calls it as IdeaTool::Labels.
    static std::vector<std::string> Labels(const UIUniversalController& control)
    {
        std::vector<std::string> out;
        for (int i = 0; i < control.CountChoices(); ++i)
            out.emplace_back(control.ChoiceAt(i)->label.String());
        return out;
    }
    // Gives the values in the same order as Labels gives the texts, so equal positions in the two
    // results belong to one choice.
    static std::vector<int32_t> Values(const UIUniversalController& control)
    {
        std::vector<int32_t> out;
        for (int i = 0; i < control.CountChoices(); ++i)
            out.push_back(control.ChoiceAt(i)->value);
        return out;
    }

    // A pool of plain phrases "A", "B", ... of one quarter each.
    void Pool(Track* track, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            auto* phrase = new PhraseInstance();
            // The names run on from 'A': a count of 5 gives A, B, C, D and E. Being one letter
            // long, they can be joined into a string that shows the order of placed phrases.
            phrase->definition.name.SetTo(std::string(1, static_cast<char>('A' + i)).c_str());
            // The definition and the instance each have a length of their own; both get 256, one
            // quarter, so that they agree.
            phrase->definition.length = 256;
            phrase->length = 256;
            track->ideaPhrases.AddItem(phrase);
        }
        // With random phrases, variations and rhythms at zero, the pooled phrases are what
        // Generate has to place, and the tests can predict its result letter by letter. A test
        // that wants another count sets it after this call.
        track->ideaRandomPhrases = 0;
        track->ideaVariationCount = 0;
        track->ideaRhythmCount = 0;
    }

    // Looks at one pixel row from left up to, but not including, right, and stops at the first
    // pixel of another colour. An empty range gives false.
    static bool RowHasColourOtherThan(const PDrawSurface& s, int left, int right, int y, uint32_t colour)
    {
        for (int x = left; x < right; ++x)
            if (s.PixelAt(x, y) != colour) return true;
        return false;
    }
};
} // namespace

// ---- the column's cells
// ------------------------------------------------------------------------------------

TEST_F(IdeaTool, ColumnOfTheTimelineTheMasterTrackAndTwoTracksMatchesItsPicture)
{
    Pool(instrument, 2);
    // Set after Pool, which would put it back to zero.
    instrument->ideaVariationCount = 1;
    instrument->ideaArrangement = idea_tool::kCustomOrder;
    // The formula names a C that the pool of two does not hold. That does no harm here, as nothing
    // is generated and the picture shows only the settings.
    instrument->ideaCustomOrder.SetTo("A B A' C");
    instrument->ideaLock = 1;
    SongView& v = IdeaView();
    PDrawSurface picture = Paint(v, 1400, 420);
    EXPECT_TRUE(MatchesGolden(picture, "songview_idea_column"));
}

TEST_F(IdeaTool, HarmonizationPanelMatchesItsPicture)
{
    // Workflow 1 with this track as the melody track gives its cell the harmonization panel in
    // place of the usual track panel.
    song.generatorSettings.workflow = 1;
    song.generatorSettings.melodyTrackId = instrument->id;
    instrument->laneHeight = 150;
    SongView& v = IdeaView();
    PDrawSurface picture = Paint(v, 1400, 260);
    EXPECT_TRUE(MatchesGolden(picture, "songview_idea_harmonization"));
}

TEST_F(IdeaTool, TracksThatTakeNoPartShowWhyAndFoldersPointAtTheirButton)
{
    guitar->ideaEnabled = 1;     // a guitar tab track never takes part
    childMuted->ideaEnabled = 0; // an instrument track switched off
    folder->ideaEnabled = 0;     // a folder's hint whatever its switch
    SongView& v = IdeaView();
    // Drawn without the panels, so that a cell with a panel shows plain fill where an excluded one
    // shows the text of its hint.
    PDrawSurface surface = Paint(v, 1400, 900, false);
    const uint32_t fill = song_theme::Colour(song_theme::kTrackHeader);
    // Starts 8 pixels inside the column, past the header's edge, so that an edge line is not taken
    // for text.
    const int left = v.header_width + 8;
    const int right = left + 500;
    // Pairs each track with whether it should show a hint. The instrument, the percussion and
    // childSoloed have a panel; the other five have none and show text in its place.
    struct row
    {
        const Track* track;
        bool hint;
    } rows[] = {{instrument, false}, {percussion, false}, {guitar, true},     {rhythm, true},
                {audio, true},       {folder, true},      {childMuted, true}, {childSoloed, false}};
    for (const row& r : rows)
    {
        const segmentinfo* band = BandOf(r.track);
        ASSERT_NE(band, nullptr);
        // Panel and hint exclude each other: a track has a panel exactly when no hint is expected.
        EXPECT_EQ(band->idea_panel != nullptr, !r.hint) << r.track->name.String();
        // A band that starts this low lies outside the 900 pixel high picture, so its pixels
        // cannot be read. For it the check of the panel above has to do.
        if (band->y + 12 >= 900) continue;
        // Nine pixel rows are scanned, from 3 to 11 below the band's top, because a single row
        // could pass between the strokes of the text.
        bool drawn = false;
        for (int y = band->y + 3; y < band->y + 12 && !drawn; ++y)
            drawn = RowHasColourOtherThan(surface, left, right, y, fill);
        EXPECT_EQ(drawn, r.hint) << r.track->name.String();
    }
    // The folder's hint is the longer one: it reaches further right than "Track excluded ...".
    auto reach = [&](const Track* track)
    {
        // Gives the furthest x at which the hint has a pixel, or 0 if there is none. The scan ends
        // 808 pixels into the column (8 + 800), short of its 820, so the column's right edge is
        // not counted.
        const segmentinfo* band = BandOf(track);
        int last = 0;
        for (int y = band->y + 3; y < band->y + 12; ++y)
            for (int x = left; x < left + 800; ++x)
                if (surface.PixelAt(x, y) != fill) last = std::max(last, x);
        return last;
    };
    // A margin of 50 pixels shows that the texts themselves differ, which a difference of a pixel
    // or two in the glyphs would not.
    EXPECT_GT(reach(folder), reach(guitar) + 50);
}

TEST_F(IdeaTool, AnExcludedMasterTrackHidesItsPanelAndSaysWhetherHarmonizationIsSkipped)
{
    song.generatorSettings.masterTrackGeneration = 0;
    // The width of the hint for each workflow, indexed by the workflow's number from 0 to 2.
    int width[3] = {0, 0, 0};
    for (int workflow : {0, 1, 2})
    {
        song.generatorSettings.workflow = workflow;
        song.generatorSettings.melodyTrackId = instrument->id;
        SongView& v = IdeaView();
        PDrawSurface surface = Paint(v, 1600, 300, false);
        const segmentinfo& master = Band(SEG_MASTER_TRACK);
        ASSERT_NE(master.idea_panel, nullptr);
        // Unlike a track that takes no part, the master track keeps its panel when excluded; the
        // panel is placed far above the view.
        EXPECT_EQ(master.idea_panel->GetFrame().top, -1000) << "moved out of sight";
        const uint32_t fill = song_theme::Colour(song_theme::kTrackHeader);
        const int left = v.header_width + 8;
        // Records how far right of the starting point the text reaches. The scan ends at 8 + 810 =
        // 818 pixels, just inside the column of 820.
        for (int y = master.y + 2; y < master.y + 12; ++y)
            for (int x = left; x < left + static_cast<int>(kColumn) - 10; ++x)
                if (surface.PixelAt(x, y) != fill) width[workflow] = std::max(width[workflow], x - left);
    }
    EXPECT_GT(width[0], 50);
    EXPECT_GT(width[1], width[0] + 100) << "the longer hint";
    // Workflows 1 and 2 both harmonize a melody and so share the longer hint, while workflow 0
    // shows the short one.
    EXPECT_EQ(width[1], width[2]);
}

TEST_F(IdeaTool, LeavingTheModeRemovesTheColumnAndItsPanels)
{
    SongView& v = IdeaView();
    EXPECT_GT(v.CountChildren(), 0);
    // Mode, column width and master height are all put back before the rebuild, because the new
    // layout is computed from them.
    v.editing_mode = 0;
    v.idea_column_width = 0;
    v.master_track_height = normal_master_height; // as leaving the mode gives it back
    v.RebuildLayout();
    for (const segmentinfo& band : v.segments)
        EXPECT_EQ(band.idea_panel, nullptr);
    EXPECT_EQ(v.idea_tool->CountShown(), 0);
    // The lanes start right after the header again: the picture is that of a view never in the mode.
    const PDrawSurface left = Paint(v, 1000, 400);
    // The first picture is already finished here, so the new view that MakeView gives cannot
    // influence it.
    SongView& fresh = MakeView();
    const PDrawSurface never = Paint(fresh, 1000, 400);
    // Differences are counted and compared once, so a failure reports one number and not up to
    // 400,000 messages.
    int differing = 0;
    for (int i = 0; i < 1000 * 400; ++i)
        differing += left.Pixels()[i] != never.Pixels()[i] ? 1 : 0;
    EXPECT_EQ(differing, 0);
}

TEST_F(IdeaTool, SeparatorLinesOfTheCellsFollowTheThemesThickness)
{
    UIColorManager* colours = UIColorManager::Get();
    // The key has the colour's id in the upper 16 bits and 0xFFFF in the lower ones; the shift
    // binds tighter than the bitwise or, so no parentheses are needed.
    const uint32_t entry = song_theme::kTrackSeparatorHeight << 16 | 0xFFFF;
    const uint32_t line = song_theme::Colour(song_theme::kTrackSeparatorLine);
    // The thickness is kept between 1 and 15 rows: a theme value of 0 still draws one row, and 20
    // draws 15.
    for (const auto& [value, rows] : {std::pair{0u, 1}, std::pair{20u, 15}})
    {
        ASSERT_TRUE(colours->SetValue(entry, value));
        // The view is made after the theme value was changed, so its layout and drawing both see
        // the new thickness.
        SongView& v = IdeaView();
        PDrawSurface surface = Paint(v, 1400, 900, false);
        // The guitar's cell has no panel, just a hint near its top, so its lower rows hold the
        // fill and the separator.
        const segmentinfo* band = BandOf(guitar);
        const int x = v.header_width + 300;
        int counted = 0;
        // Counts upwards from the band's last row until the colour changes. The lower bound on y
        // keeps the loop inside the band even if the whole column of pixels had the line's colour.
        for (int y = band->y + band->height - 1; y > band->y && surface.PixelAt(x, y) == line; --y)
            ++counted;
        EXPECT_EQ(counted, rows) << value;
    }
}

TEST_F(IdeaTool, ATrackPanelScrolledUnderThePinnedRowsIsCutAtTheirBottom)
{
    SongView& v = IdeaView();
    v.SetFrame(PRect{0, 0, 1400, 400});
    // Scrolls by 60 so that the instrument's band, which starts right below the pinned rows,
    // slides partly under them.
    v.SetContentScroll(PPoint{0, 60}, false);
    Paint(v, 1400, 400, false);
    const segmentinfo* band = BandOf(instrument);
    ASSERT_NE(band->idea_panel, nullptr);
    // The timeline and the master track do not scroll; their heights together give the line below
    // which track panels may show.
    const float pinned = static_cast<float>(v.master_track_height + v.timeline_height);
    const PRect clip = band->idea_panel->ClipRect();
    EXPECT_EQ(clip.top, pinned);
    EXPECT_EQ(clip.left, static_cast<float>(v.header_width));
    // The clip reaches 6 pixels beyond the column: 820 + 6 to the right of the header.
    EXPECT_EQ(clip.right, static_cast<float>(v.header_width) + kColumn + 6);
    // The frame follows the scrolling and may start above the clip: the band's y less the 60
    // scrolled, plus 4 pixels of inset. It is the clip that cuts the panel, while its frame keeps
    // its full size.
    EXPECT_EQ(band->idea_panel->GetFrame().top, static_cast<float>(band->y - 60 + 4));
}

// ---- a track's panel
// ---------------------------------------------------------------------------------------

TEST_F(IdeaTool, ArrangementPresetsFollowThePhraseCount)
{
    // A control of its own, without view or panel, is enough here: the presets depend on nothing
    // but the phrase count passed in.
    UIUniversalController control(1, UIUniversalController::kMenu);
    // Zero phrases are offered the same choices as one. Three phrases give 11 presets and the
    // three fixed entries, 14 in all; eight give 4 presets and the same three. From nine on there
    // is a single entry and no custom order.
    const struct
    {
        int32_t phrases;
        std::vector<std::string> labels;
    } rows[] = {
        {0, {"A...", "Random Preset", "Random Order", "Custom Order..."}},
        {1, {"A...", "Random Preset", "Random Order", "Custom Order..."}},
        {3,
         {"ABCA...", "ABCB...", "ABCC...", "ABAC...", "ABBC...", "AABC...", "ABC...", "AABACA...",
          "ABACAB...", "ABCCBA...", "ABCBAB...", "Random Preset", "Random Order", "Custom Order..."}},
        {8,
         {"ABCDEFGH...", "ABACADAEAFAGAH...", "ABACDCEFEGHG...", "ABCDEFGHGFEDCBA...", "Random Preset",
          "Random Order", "Custom Order..."}},
        {9, {"(No Arrangement)"}},
    };
    for (const auto& r : rows)
    {
        PrepareArrangementPresets(control, r.phrases);
        EXPECT_EQ(Labels(control), r.labels) << r.phrases;
        if (r.phrases <= 8)
        {
            const std::vector<int32_t> values = Values(control);
            // The fixed entries have negative values so that they cannot collide with the presets,
            // which count up from 0. With 14 entries this one is at position 11, "Random Preset".
            EXPECT_EQ(values[values.size() - 3], -1);
            EXPECT_EQ(values.back(), -3);
            EXPECT_EQ(values.front(), 0);
        }
        else
            EXPECT_EQ(Values(control), std::vector<int32_t>{0});
    }
}

TEST_F(IdeaTool, ChoosingThreePhrasesRefillsTheArrangementAndRecordsOneStep)
{
    // Stored before the view is made, so the control starts on preset 4 and the later fall to 0
    // can be seen.
    instrument->ideaArrangement = 4;
    SongView& v = IdeaView();
    UIElement* panel = BandOf(instrument)->idea_panel;
    auto* use = Named<UIUniversalController>(panel, "phrasesuse");
    auto* arrangement = Named<UIUniversalController>(panel, "arrangement");
    ASSERT_TRUE(use && arrangement);
    EXPECT_EQ(arrangement->GetValue(), 4);
    const int32_t steps = v.recorded_undo_steps;
    // The preset numbers are positions in a list that depends on the phrase count, so 4 would mean
    // another pattern after this change. Choosing a count therefore refills the list and puts the
    // arrangement back to 0.
    use->ChooseValue(3);
    EXPECT_EQ(instrument->ideaPhraseCount, 3);
    EXPECT_EQ(instrument->ideaArrangement, 0);
    EXPECT_EQ(arrangement->GetValue(), 0);
    EXPECT_EQ(Labels(*arrangement).front(), "ABCA...");
    EXPECT_EQ(arrangement->CountChoices(), 14);
    // Two fields changed, yet one undo step is recorded, so a single undo takes back both.
    EXPECT_EQ(v.recorded_undo_steps, steps + 1);
    EXPECT_STREQ(v.last_undo_label.String(), idea_tool::kSettingChanged);

    // Presets count from 0, so 6 is the seventh label of the three-phrase list.
    arrangement->ChooseValue(6);
    EXPECT_EQ(instrument->ideaArrangement, 6) << "ABC...";
}

TEST_F(IdeaTool, EveryControlOfTheTrackPanelWritesItsField)
{
    SongView& v = IdeaView();
    // The percussion track is used so that the untouched instrument can show, at the end, that the
    // panels do not write into each other's track.
    UIElement* panel = BandOf(percussion)->idea_panel;
    ASSERT_NE(panel, nullptr);
    const int32_t steps = v.recorded_undo_steps;
    Named<UIUniversalController>(panel, "rhythmsuse")->ChooseValue(3);
    Named<UIUniversalController>(panel, "variationsuse")->ChooseValue(0);
    Named<UIUniversalController>(panel, "magnet")->ChooseValue(129);
    UIButton* lock = Named<UIButton>(panel, "lock");
    // A click first changes the button's state and then runs its action, so the test keeps that
    // order; Invoke alone would act on the old state.
    lock->SetState(1);
    lock->Invoke(1);
    auto* perPhrase = Named<UISliderControl>(panel, "variationsperphrase");
    // SetValue moves the slider without telling the panel. The callback on the next line is what
    // writes the track's field, as at the end of a drag.
    perPhrase->SetValue(2.5f, 1);
    perPhrase->changeCallback(perPhrase, ui_action{});
    EXPECT_EQ(percussion->ideaRhythmCount, 3);
    EXPECT_EQ(percussion->ideaVariationCount, 0);
    EXPECT_EQ(percussion->ideaMagnet, 129);
    EXPECT_EQ(percussion->ideaLock, 1);
    EXPECT_FLOAT_EQ(percussion->ideaVariationsPerPhrase, 2.5f);
    // Five controls were used, and each records one undo step of its own.
    EXPECT_EQ(v.recorded_undo_steps, steps + 5);
    EXPECT_EQ(instrument->ideaMagnet, 0) << "the other track's panel is its own";
}

TEST_F(IdeaTool, AControlWhoseLockIsRefusedChangesNothing)
{
    SongView& v = IdeaView();
    UIElement* panel = BandOf(instrument)->idea_panel;
    auto* magnet = Named<UIUniversalController>(panel, "magnet");
    // Taken just before the attempt: a refused change must leave the count as it is, so that undo
    // has no empty step.
    const int32_t steps = v.recorded_undo_steps;
    // Another thread is recorded as blocking the song: the lock is refused at once.
    song.trackLock.SetBlockingThread(vq::os::OsThread::CurrentThreadId() + 1);
    magnet->ChooseValue(1);
    // The block is lifted before the checks, so that nothing run later, the teardown included,
    // finds the song still locked.
    song.trackLock.SetBlockingThread(0);
    EXPECT_EQ(instrument->ideaMagnet, 0);
    EXPECT_EQ(v.recorded_undo_steps, steps);
    EXPECT_STREQ(v.last_feedback.String(), idea_tool::kBusy);
}

TEST_F(IdeaTool, AStoredCustomOrderShowsItsFormulaAfterARebuild)
{
    instrument->ideaArrangement = idea_tool::kCustomOrder;
    instrument->ideaCustomOrder.SetTo("A B A C");
    instrument->ideaPhraseCount = 9; // stored, not choosable: only "(No Arrangement)"
    percussion->ideaArrangement = idea_tool::kCustomOrder;
    percussion->ideaCustomOrder.SetTo("AB'");
    // The returned view is not needed, as BandOf looks in the fixture's view, which this call has
    // just made.
    IdeaView();
    auto* nine = Named<UIUniversalController>(BandOf(instrument)->idea_panel, "arrangement");
    // With nine phrases the stored arrangement cannot be offered, so the formula is not shown even
    // though the track still holds it.
    EXPECT_EQ(Labels(*nine), std::vector<std::string>{"(No Arrangement)"});
    auto* custom = Named<UIUniversalController>(BandOf(percussion)->idea_panel, "arrangement");
    // The formula takes the place of the "Custom Order..." label in the last entry. The entry's
    // value stays the same, so the control still finds it as the chosen one.
    EXPECT_EQ(Labels(*custom).back(), "AB'");
    EXPECT_EQ(custom->GetValue(), idea_tool::kCustomOrder);
}

TEST_F(IdeaTool, ConfirmingTheCustomOrderDialog)
{
    // Switched off before the view is made, so that "for all tracks" has an instrument track it
    // must pass over.
    childMuted->ideaEnabled = 0;
    SongView& v = IdeaView();
    // An empty formula falls back to the first preset.
    instrument->ideaArrangement = idea_tool::kCustomOrder;
    // The function returns the text to show the user, and an empty text means success. On a
    // formula it rejects it also stores preset 0 in the track, so the track is not left on a
    // custom order without a formula.
    EXPECT_STREQ(idea_tool::ConfirmCustomOrder(v, instrument->id, PString(), false), "Invalid order!");
    EXPECT_EQ(instrument->ideaArrangement, 0);
    EXPECT_TRUE(instrument->ideaCustomOrder.IsEmpty());
    // The control is updated along with the track, without a rebuild of the panel.
    EXPECT_EQ(v.idea_tool->ArrangementControl(instrument->id)->GetValue(), 0);

    // For all tracks: the instrument and percussion tracks that take part, never the others.
    EXPECT_STREQ(idea_tool::ConfirmCustomOrder(v, instrument->id, PString("A4BCD R2"), true), "");
    for (const Track* track : {instrument, percussion, childSoloed})
    {
        EXPECT_EQ(track->ideaArrangement, idea_tool::kCustomOrder) << track->name.String();
        EXPECT_STREQ(track->ideaCustomOrder.String(), "A4BCD R2") << track->name.String();
        UIUniversalController* control = v.idea_tool->ArrangementControl(track->id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->GetValue(), idea_tool::kCustomOrder);
        // Each panel's last entry now carries the new formula, also on tracks whose dialog was not
        // the one confirmed.
        EXPECT_EQ(Labels(*control).back(), "A4BCD R2");
    }
    // Four of these take no part because of their kind, childMuted because it was switched off
    // above.
    for (const Track* track : {guitar, rhythm, audio, folder, childMuted})
        EXPECT_TRUE(track->ideaCustomOrder.IsEmpty()) << track->name.String();

    // Without "Apply For All Tracks" only the dialog's own track.
    EXPECT_STREQ(idea_tool::ConfirmCustomOrder(v, percussion->id, PString("AAB"), false), "");
    EXPECT_STREQ(percussion->ideaCustomOrder.String(), "AAB");
    // Still the formula of the confirmation for all tracks, which shows that this one stayed with
    // the percussion.
    EXPECT_STREQ(instrument->ideaCustomOrder.String(), "A4BCD R2");
}

// A change made in the panel is what Generate uses.
TEST_F(IdeaTool, APanelChangeIsWhatGenerateFollows)
{
    Pool(instrument, 2);
    instrument->ideaPhraseCount = 2;
    SongView& v = IdeaView();
    auto* arrangement = Named<UIUniversalController>(BandOf(instrument)->idea_panel, "arrangement");
    // Joins the names of the placed phrases in list order. Starts below 2048 are eight quarters of
    // 256, so a full line gives eight letters.
    auto letters = [&]
    {
        std::string out;
        for (PhraseInstance* p : instrument->phrases)
            if (p->start < 2048) out += p->definition.name.String(); // the verse's first line
        return out;
    };
    // The first pattern repeats AAAB, the second ABBA; each is four quarters long and fits twice
    // into the eight.
    const struct
    {
        int32_t value;
        const char* expected;
    } rows[] = {{1, "AAABAAAB"}, {5, "ABBAABBA"}};
    for (const auto& r : rows)
    {
        arrangement->ChooseValue(r.value);
        // Clears what the previous round placed, so that the letters read below come from this
        // arrangement alone.
        instrument->phrases.MakeEmpty();
        // Generate reports trouble through this text; empty means that it had nothing to complain
        // about.
        PString status;
        instrument->Generate(song.rootFragment->ChildAt(0), &status);
        EXPECT_TRUE(status.IsEmpty()) << status.String();
        EXPECT_EQ(letters(), r.expected) << r.value;
    }
    (void)v;
}

// The custom order confirmed in its dialog places the phrases as written: the exported MIDI file, as mido
// reads it, plays A B A C, a quarter each, over and over along the verse's first line.
TEST_F(IdeaTool, TheCustomOrderABACIsWhatTheExportedMIDIFilePlays)
{
    REQUIRE_MIDO_FOR_EXPORT();
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    // A MIDI file does not carry the phrase names, so each phrase gets a pitch of its own, by
    // which its letter is found again: 60 is A, 62 is B, 64 is C.
    const int pitches[] = {60, 62, 64};
    for (int i = 0; i < 3; ++i)
    {
        auto* phrase = new PhraseInstance();
        phrase->definition.name.SetTo(std::string(1, static_cast<char>('A' + i)).c_str());
        phrase->definition.length = 256;
        phrase->length = 256;
        PhraseNoteList notes(PhraseNoteList::kEmpty);
        notes.length = 256;
        notes.AddEvent(PhraseNoteEvent(0, 192, pitches[i], 100));
        // The definition, the editable notes and the rendered notes get the same content, so the
        // pitch is the same whichever of them generation or rendering starts from.
        phrase->definition.notes = notes;
        phrase->edit_notes = notes;
        phrase->rendered_notes = notes;
        instrument->ideaPhrases.AddItem(phrase);
    }
    // As in Pool: with the other sources at zero, the three phrases above are all there is to
    // place.
    instrument->ideaRandomPhrases = 0;
    instrument->ideaVariationCount = 0;
    instrument->ideaRhythmCount = 0;
    instrument->ideaPhraseCount = 3;
    SongView& v = IdeaView();
    // Goes through the dialog's confirmation and not straight to the track's field, so the path
    // from the user's input to the file is covered whole. Asserted, because the rest means nothing
    // without a stored order.
    ASSERT_STREQ(idea_tool::ConfirmCustomOrder(v, instrument->id, PString("A B A C"), false), "");
    ASSERT_EQ(instrument->ideaArrangement, idea_tool::kCustomOrder);
    PString status;
    instrument->Generate(song.rootFragment->ChildAt(0), &status);
    ASSERT_TRUE(status.IsEmpty()) << status.String();
    // Rendering comes between generating and exporting. All tracks are marked as changed first, so
    // that none keeps notes rendered earlier.
    for (Track* track : song.tracks)
    {
        track->MarkAllDirty(true);
        track->RenderPhrases(true);
    }
    const std::string path = scratch / "custom order.mid";
    // The export returns 0 on success.
    ASSERT_EQ(song.ExportMIDI(path.c_str(), 0, 0, true), 0);

    int32_t ticksPerBeat = 0;
    std::vector<std::pair<int32_t, char>> played; // start in file ticks, letter
    for (const std::string& line : mido_support::Dump(path, scratch.Path()))
    {
        // Takes the second value of the "file" line. In "file 1 480" the search from position 5
        // finds the space after the 1, and the rest reads as 480.
        if (line.rfind("file ", 0) == 0) ticksPerBeat = std::stoi(line.substr(line.find(' ', 5) + 1));
        if (line.rfind("note ", 0) != 0) continue;
        int start = 0, length = 0, pitch = 0;
        // Asserted because a line that was read in part would leave zeros, which would look like a
        // real note at the start of the file.
        ASSERT_EQ(std::sscanf(line.c_str(), "note %d %d %d", &start, &length, &pitch), 3) << line;
        // Notes of other pitches belong to none of the three phrases and are dropped here.
        for (int i = 0; i < 3; ++i)
            if (pitch == pitches[i]) played.emplace_back(start, static_cast<char>('A' + i));
    }
    // The checks below divide by this number, so a dump without a "file" line has to end the test
    // here.
    ASSERT_GT(ticksPerBeat, 0);
    // Orders by start, whatever order the dump had; the loop below depends on it, as it expects
    // the notes beat by beat.
    std::sort(played.begin(), played.end());
    // The verse's first line: eight quarters.
    std::string firstLine;
    // The letters found so far give the beat the next note must start on. At 480 ticks to the
    // beat, the third note must start at 960, as 960 / 480 = 2; a gap, or two notes on one beat,
    // breaks this.
    for (const auto& [start, letter] : played)
        if (start < 8 * ticksPerBeat)
        {
            EXPECT_EQ(start % ticksPerBeat, 0) << letter << " starts between the beats";
            EXPECT_EQ(start / ticksPerBeat, static_cast<int32_t>(firstLine.size()))
                << "a quarter is left empty";
            firstLine += letter;
        }
    EXPECT_EQ(firstLine, "ABACABAC");
}

// What the controls write is what the track's idea file and the copy buffer carry.
TEST_F(IdeaTool, SettingsMadeThroughTheControlsTravelInTheIdeaFileAndTheCopyBuffer)
{
    // Workflow 2 shows the track's panel and the harmonization together for the melody track, so
    // one panel holds all the controls used below.
    song.generatorSettings.workflow = 2;
    song.generatorSettings.melodyTrackId = instrument->id;
    // The panel of algorithm 1 has the "allow67" and "expectedness" controls; the other two
    // algorithms leave out "allow67". It must be set before the view is made.
    instrument->algo = 1;
    SongView& v = IdeaView();
    UIElement* panel = BandOf(instrument)->idea_panel;
    // The phrase count has to come before the arrangement: choosing it puts the arrangement back
    // to 0, and the 3 chosen next would be lost.
    Named<UIUniversalController>(panel, "phrasesuse")->ChooseValue(4);
    Named<UIUniversalController>(panel, "arrangement")->ChooseValue(3);
    Named<UIUniversalController>(panel, "rhythmsuse")->ChooseValue(2);
    Named<UIUniversalController>(panel, "variationsuse")->ChooseValue(4);
    Named<UIUniversalController>(panel, "magnet")->ChooseValue(2);
    UIButton* lock = Named<UIButton>(panel, "lock");
    lock->SetState(1);
    lock->Invoke(1);
    auto* perPhrase = Named<UISliderControl>(panel, "variationsperphrase");
    perPhrase->SetValue(1.5f, 1);
    perPhrase->changeCallback(perPhrase, ui_action{});
    Named<UIUniversalController>(panel, "chordchange")->ChooseValue(3);
    Named<UIUniversalController>(panel, "allow67")->ChooseValue(1);
    Named<UIUniversalController>(panel, "expectedness")->ChooseValue(4);
    Named<UIUniversalController>(panel, "startwith")->ChooseValue(4);
    Named<UIUniversalController>(panel, "endwith")->ChooseValue(1024);
    // Turns the settings into one list of doubles, so that a single comparison covers them and a
    // failure prints them all. The integers and the 1.5 are represented exactly, so comparing with
    // equality is fine.
    auto fields = [](const Track& t)
    {
        return std::vector<double>{double(t.ideaPhraseCount),
                                   double(t.ideaArrangement),
                                   double(t.ideaRhythmCount),
                                   double(t.ideaVariationCount),
                                   double(t.ideaMagnet),
                                   double(t.ideaLock),
                                   double(t.ideaVariationsPerPhrase),
                                   double(t.algo),
                                   double(t.chrdpos),
                                   double(t.allow6th7th),
                                   double(t.expectedness),
                                   double(t.startwith),
                                   double(t.endwith)};
    };
    const std::vector<double> set = fields(*instrument);
    // Checked before anything is saved. Without this, a control that wrote nothing could go
    // unnoticed, as default values would travel just as well.
    EXPECT_EQ(set, (std::vector<double>{4, 3, 2, 4, 2, 1, 1.5, 1, 3, 1, 4, 4, 1024}));

    // This name hides the fixture's folder track until the end of the test.
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    std::string error;
    // Save returns the path it wrote to, and that is the one read back, not the name passed in.
    const std::string path = track_idea::Save(*instrument, folder / "Mine", &error);
    ASSERT_TRUE(error.empty()) << error;
    PBuffer bytes;
    ASSERT_TRUE(track_idea::ReadFile(path, bytes, &error)) << error;
    // childSoloed was not touched by the controls, so the values it has afterwards come from the
    // file.
    EXPECT_TRUE(track_idea::Apply(*childSoloed, bytes.Data(), bytes.Capacity()).Ok());
    EXPECT_EQ(fields(*childSoloed), set) << "from the file";

    // The copy buffer does not belong to the song or the view. It is emptied before use and again
    // at the end, so that nothing passes between this test and others.
    track_idea::ClearClipboard();
    track_idea::Copy(*instrument);
    EXPECT_TRUE(track_idea::Paste(*percussion).Ok());
    EXPECT_EQ(fields(*percussion), set) << "from the copy buffer";
    track_idea::ClearClipboard();
    (void)v;
}

// What the timeline's, the master track's and a track's controls write is what a saved composition reads
// back, field for field.
TEST_F(IdeaTool, SettingsMadeThroughTheControlsTravelInTheComposition)
{
    // Source 2 gives the master panel its rule-based controls, such as the chord count slider,
    // that are used further down.
    song.generatorSettings.progressionSource = 2;
    SongView& v = IdeaView();
    UIElement* row = Band(SEG_TIMELINE).idea_panel;
    // Mode 1 is "Add New Part", the one in which length, signature and repeat are enabled, so it
    // is chosen before they are used.
    Named<UIUniversalController>(row, "mode")->ChooseValue(1);
    Named<UISignatureController>(row, "signature")->SetSignature(TimeSignature(3, 4), true);
    // The selectors take a notch of the wheel, as the user turns them; the painter has placed them.
    Paint(v, 1400, 420);
    // Each selector starts one below the expected result: one notch takes 11 bars to 12 and 4
    // repeats to 5.
    for (const auto& [name, before] : {std::pair{"bars", 11}, std::pair{"repeat", 4}})
    {
        auto* selector = Named<UIValueSelector<int32_t>>(row, name);
        // Setting the value this way does not reach the song. The wheel below both changes the
        // number and reports it.
        selector->SetValue(before);
        const PRect frame = selector->GetFrame();
        // The pointer is put in the middle of the selector, which needs the frame that Paint has
        // given it.
        selector->MouseWheel(PPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2), 1, 0);
    }

    UIElement* master = Band(SEG_MASTER_TRACK).idea_panel;
    // Looks for each of the three switches in both menus, as they are spread over the two. A label
    // stands in one of them only, so each switch is toggled once; toggled twice, it would end up
    // where it began.
    for (const char* label :
         {"Use universal notation for chords", "Keep harmonic rhythm", "Allow returning to previous chord"})
        for (const char* field : {"progressionmode", "chordrules"})
            for (UIMenuItem* item : Named<UIMenuField>(master, field)->GetPopUp()->Items())
                if (std::string(item->Label().String()) == label) item->Callback()(item);
    // The chord count is stored as a whole number, so 7.5 becomes 7; the diversity keeps its
    // fraction.
    for (const auto& [name, value] : {std::pair{"chordcount", 7.5f}, std::pair{"diversity", 80.0f}})
    {
        auto* slider = Named<UISliderControl>(master, name);
        slider->SetValue(value, 1);
        slider->changeCallback(slider, ui_action{});
    }
    auto* tempo = Named<UITempoController2>(master, "tempo");
    // As with the sliders, setting the number leaves the song alone, and the call to onChange
    // writes it there.
    tempo->SetTempo(96.5f);
    tempo->onChange(tempo);

    UIElement* panel = BandOf(instrument)->idea_panel;
    Named<UIUniversalController>(panel, "phrasesuse")->ChooseValue(3);
    Named<UIUniversalController>(panel, "arrangement")->ChooseValue(2);
    Named<UIUniversalController>(panel, "magnet")->ChooseValue(129);

    // A reference to the live settings. The asserts below make sure that the controls really
    // changed them, since a comparison of defaults with defaults would prove nothing.
    const CompositionGeneratorSettings& set = song.generatorSettings;
    ASSERT_EQ(set.target, 1);
    ASSERT_EQ(set.lengthInBars, 12);
    ASSERT_EQ(set.signature.numerator, 3);
    ASSERT_EQ(set.repeatCount, 5);
    ASSERT_EQ(set.options, 1);
    ASSERT_EQ(set.keepHarmonicRhythm, 1);
    ASSERT_EQ(set.allowReturning, 0);
    ASSERT_EQ(set.chordCount, 7);
    ASSERT_FLOAT_EQ(set.diversity, 80.0f);
    ASSERT_FLOAT_EQ(set.tempo, 96.5f);

    PBuffer out;
    ASSERT_EQ(song.FlattenBinary(&out), 0);
    // A fresh song, so whatever equals the original's settings afterwards was read from the bytes.
    Song stored;
    PBuffer in = out.ReadingView();
    ASSERT_EQ(stored.Unflatten(&in), 0) << stored.fileError.String();
    const CompositionGeneratorSettings& back = stored.generatorSettings;
    EXPECT_EQ(back.target, set.target);
    EXPECT_EQ(back.lengthInBars, set.lengthInBars);
    EXPECT_EQ(back.signature.numerator, set.signature.numerator);
    EXPECT_EQ(back.signature.denominator, set.signature.denominator);
    EXPECT_EQ(back.repeatCount, set.repeatCount);
    EXPECT_EQ(back.progressionSource, set.progressionSource);
    EXPECT_EQ(back.options, set.options);
    EXPECT_STREQ(back.chordRulesName.String(), set.chordRulesName.String());
    EXPECT_EQ(back.chordCount, set.chordCount);
    EXPECT_FLOAT_EQ(back.diversity, set.diversity);
    EXPECT_EQ(back.keepHarmonicRhythm, set.keepHarmonicRhythm);
    EXPECT_EQ(back.allowReturning, set.allowReturning);
    EXPECT_FLOAT_EQ(back.tempo, set.tempo);
    EXPECT_STREQ(back.scale.name.String(), set.scale.name.String());
    // The track is looked up by its id, because the stored song has track objects of its own; the
    // fixture's pointer belongs to the original.
    const Track* piano = stored.GetTrackByID(instrument->id);
    ASSERT_NE(piano, nullptr);
    EXPECT_EQ(piano->ideaPhraseCount, 3);
    EXPECT_EQ(piano->ideaArrangement, 2);
    EXPECT_EQ(piano->ideaMagnet, 129);
    (void)v;
}

// ---- the timeline's row
// ------------------------------------------------------------------------------------

TEST_F(IdeaTool, TheTimelineModeEnablesLengthSignatureAndRepeatOnlyForItsOwnLength)
{
    // Target 2 is "Replace Selection", whose length is given by the selection, so the three
    // controls start disabled.
    song.generatorSettings.target = 2;
    SongView& v = IdeaView();
    UIElement* row = Band(SEG_TIMELINE).idea_panel;
    ASSERT_NE(row, nullptr);
    auto* bars = Named<UIValueSelector<int32_t>>(row, "bars");
    auto* signature = Named<UISignatureController>(row, "signature");
    auto* repeat = Named<UIValueSelector<int32_t>>(row, "repeat");
    auto* mode = Named<UIUniversalController>(row, "mode");
    EXPECT_EQ(Labels(*mode), (std::vector<std::string>{"Replace Composition", "Replace Selection",
                                                       "Replace Current Part", "Add New Part"}));
    // The menu's order is not that of the values: "Add New Part" stands last but has the value 1.
    // Compositions store the value, so entries may be moved but not renumbered.
    EXPECT_EQ(Values(*mode), (std::vector<int32_t>{0, 2, 3, 1}));
    // The list type is spelled out because the three pointers have different types, from which the
    // compiler could not deduce a common one.
    for (UIElement* e : std::initializer_list<UIElement*>{bars, signature, repeat})
        EXPECT_FALSE(e->IsEnabled());
    mode->ChooseValue(1);
    EXPECT_EQ(song.generatorSettings.target, 1);
    for (UIElement* e : std::initializer_list<UIElement*>{bars, signature, repeat})
        EXPECT_TRUE(e->IsEnabled());

    // Taken after the mode was chosen, so the step recorded by that choice is not counted.
    const int32_t steps = v.recorded_undo_steps;
    // The bar count is kept between 1 and 1000: 0 becomes 1, 1200 becomes 1000, and 12 stays as it
    // is.
    for (const auto& [typed, kept] : {std::pair{0, 1}, std::pair{1200, 1000}, std::pair{12, 12}})
    {
        bars->SetValue(typed);
        EXPECT_EQ(bars->GetValue(), kept);
    }
    signature->SetSignature(TimeSignature(3, 4), true);
    EXPECT_EQ(song.generatorSettings.signature.numerator, 3);
    // Repeats may go down to zero, unlike the bars, and end at 100.
    for (const auto& [typed, kept] : {std::pair{-3, 0}, std::pair{150, 100}})
    {
        repeat->SetValue(typed);
        EXPECT_EQ(repeat->GetValue(), kept);
    }
    // The five calls of SetValue on the selectors changed numbers without reporting, so the single
    // new step is that of the signature.
    EXPECT_EQ(v.recorded_undo_steps, steps + 1) << "only the signature's callback ran";
}

// ---- the master track's panel
// ------------------------------------------------------------------------------

TEST_F(IdeaTool, TheChordCountSliderRunsOverTheBeatsOfTheGeneratedLength)
{
    song.generatorSettings.progressionSource = 2;
    // The maximum is beats times bars plus 0.9: 4 x 4 gives 16.9 and 3 x 3 gives 9.9. As the value
    // is truncated when stored, the extra 0.9 gives the last whole number as much room on the
    // slider as the others. A stored 20 in 16 beats is shown at the end, 16.9.
    const struct
    {
        int numerator, bars, stored;
        float maximum, value;
    } rows[] = {{4, 4, 4, 16.9f, 4}, {3, 3, 5, 9.9f, 5}, {4, 4, 20, 16.9f, 16.9f}};
    for (const auto& r : rows)
    {
        song.generatorSettings.signature = TimeSignature(r.numerator, 4);
        song.generatorSettings.lengthInBars = r.bars;
        song.generatorSettings.chordCount = r.stored;
        SongView& v = IdeaView();
        auto* count = Named<UISliderControl>(Band(SEG_MASTER_TRACK).idea_panel, "chordcount");
        ASSERT_NE(count, nullptr);
        EXPECT_FLOAT_EQ(count->Minimum(), 1.0f);
        EXPECT_FLOAT_EQ(count->Maximum(), r.maximum);
        EXPECT_FLOAT_EQ(count->RawValue(), r.value);
        count->SetValue(7.8f, 1);
        count->changeCallback(count, ui_action{});
        EXPECT_EQ(song.generatorSettings.chordCount, 7) << "truncated";
        (void)v;
    }
}

TEST_F(IdeaTool, HarmonizingWorkflowsShowOnlyTheNoticeAndTheTempo)
{
    song.generatorSettings.progressionSource = 2;
    song.generatorSettings.workflow = 1;
    // No track has this id, so the notice has to name a placeholder in place of the melody track.
    song.generatorSettings.melodyTrackId = 9999;
    IdeaView();
    UIElement* panel = Band(SEG_MASTER_TRACK).idea_panel;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->FindChild("chordcount"), nullptr);
    EXPECT_EQ(panel->FindChild("progressionmode"), nullptr);
    // Just the notice and the tempo, in this order, although the progression source alone would
    // ask for the rule-based controls.
    ASSERT_EQ(panel->CountChildren(), 2);
    auto* notice = dynamic_cast<UIString*>(panel->ChildAt(0));
    ASSERT_NE(notice, nullptr);
    EXPECT_NE(std::string(notice->GetText().String()).find("track 'Invalid!'"), std::string::npos);
}

// ---- the candidate lists
// ------------------------------------------------------------------------------------

namespace
{
// A drop message naming a phrase definition directly, as a lane's phrase drag does.
PMessage PhraseDrop(PhraseDef* def)
{
    PMessage message(FourCC("DRph"));
    // The message carries a bare pointer, so the definition must live until the drop has been
    // handled.
    message.AddPointer("phrasedef", def);
    return message;
}

// A row without text gives an empty string and is not skipped, so positions in the result match
// the rows of the list.
std::vector<std::string> RowTexts(UIList* list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->CountItems(); ++i)
    {
        auto* row = dynamic_cast<UIStringItem*>(list->ItemAt(i));
        out.emplace_back(row != nullptr && row->TextBlock() != nullptr ? row->TextBlock()->Text().String()
                                                                       : "");
    }
    return out;
}

// The counterpart of RowTexts on the track's side. The panel works by position, so the two must
// list the same names in the same order.
std::vector<std::string> PhraseNames(const Track* track)
{
    std::vector<std::string> out;
    for (const PhraseInstance* p : track->ideaPhrases)
        out.emplace_back(p->definition.name.String());
    return out;
}
} // namespace

TEST_F(IdeaTool, DroppedPhrasesAreNamedUniquelyAndAGeneratedOneWithoutLengthGetsABarOfTheSignature)
{
    // Set before the drop, as the length of a generated phrase without one is worked out from the
    // song's signature.
    song.rootFragment->signature = TimeSignature(3, 4);
    SongView& v = IdeaView();
    UIElement* panel = BandOf(instrument)->idea_panel;
    auto* list = Named<UIList>(panel, "phraselist");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->onDrop);
    const int32_t steps = v.recorded_undo_steps;

    // Lives on the test's stack and is dropped several times; the track's entries are instances of
    // their own.
    PhraseDef generated;
    generated.name.SetTo("Walk");
    generated.flags |= PhraseDef::kGenerated;
    // A length of 0 on a generated phrase is filled in when it is dropped: 3 quarters of 256 make
    // 768.
    generated.length = 0;
    PMessage drop = PhraseDrop(&generated);
    list->onDrop(list, &drop, nullptr);
    ASSERT_EQ(instrument->ideaPhrases.CountItems(), 1);
    EXPECT_EQ(instrument->ideaPhrases.ItemAt(0)->definition.length, 768) << "one bar of 3/4";
    EXPECT_EQ(instrument->ideaPhrases.ItemAt(0)->length, 768);
    EXPECT_EQ(v.recorded_undo_steps, steps + 1);

    // The number follows the last entry of that name: "Walk", "Walk #2" give #3 and #4; a plain name
    // last gives #2 again.
    list->onDrop(list, &drop, nullptr);
    list->onDrop(list, &drop, nullptr);
    list->onDrop(list, &drop, nullptr);
    EXPECT_EQ(PhraseNames(instrument), (std::vector<std::string>{"Walk", "Walk #2", "Walk #3", "Walk #4"}));
    auto* plain = new PhraseInstance(&generated);
    instrument->ideaPhrases.AddItem(plain);
    // The phrase was added to the track behind the list's back, so the row is added by hand to
    // keep rows and entries equal in number.
    list->AddString("Walk", nullptr);
    list->onDrop(list, &drop, nullptr);
    // The last entry called "Walk" now has no number, so counting starts over at #2, even though
    // an earlier entry already has that name.
    EXPECT_EQ(PhraseNames(instrument).back(), "Walk #2");
    EXPECT_EQ(RowTexts(list).back(), "Walk #2");
    EXPECT_EQ(list->SelectedIndex(0), list->CountItems() - 1) << "the new row is the selected one";
    EXPECT_TRUE(Named<UIButton>(panel, "remove")->IsEnabled());

    PhraseDef between;
    between.name.SetTo("Vidude Zazavev");
    // This drop is turned down: the list stays as it was, and the feedback tells the user why.
    PMessage refused = PhraseDrop(&between);
    const int before = instrument->ideaPhrases.CountItems();
    list->onDrop(list, &refused, nullptr);
    EXPECT_EQ(instrument->ideaPhrases.CountItems(), before);
    EXPECT_NE(std::string(v.last_feedback.String()).find("cannot be used here"), std::string::npos);

    PMessage empty(FourCC("DRph"));
    list->onDrop(list, &empty, nullptr);
    EXPECT_EQ(instrument->ideaPhrases.CountItems(), before) << "a drop without a phrase is ignored";
}

TEST_F(IdeaTool, RemovingPhrasesKeepsRowsAndEntriesAlignedAndSelectsTheRowThatTookTheirPlace)
{
    Pool(instrument, 5);
    SongView& v = IdeaView();
    UIElement* panel = BandOf(instrument)->idea_panel;
    auto* list = Named<UIList>(panel, "phraselist");
    auto* remove = Named<UIButton>(panel, "remove");
    ASSERT_NE(list, nullptr);
    // A row for each pooled phrase, made while the panel was built. The removal works by position,
    // so it depends on this.
    ASSERT_EQ(list->CountItems(), 5);
    EXPECT_FALSE(remove->IsEnabled()) << "nothing selected yet";
    // Picks B and C, two neighbours in the middle, so that entries on both sides have to survive.
    list->ItemAt(1)->Activate();
    list->ItemAt(2)->Activate();
    const int32_t steps = v.recorded_undo_steps;
    remove->Invoke(1);
    EXPECT_EQ(PhraseNames(instrument), (std::vector<std::string>{"A", "D", "E"}));
    EXPECT_EQ(RowTexts(list), (std::vector<std::string>{"A", "D", "E"}));
    // D has moved up to position 1, where the first removed row stood, and is selected; pressing
    // Remove again would take D.
    EXPECT_EQ(list->SelectedIndex(0), 1) << "the new row 2";
    EXPECT_EQ(list->SelectedIndex(1), -1);
    EXPECT_TRUE(remove->IsEnabled());
    EXPECT_EQ(v.recorded_undo_steps, steps + 1);

    // Removing everything leaves Remove disabled.
    for (int i = 0; i < list->CountItems(); ++i)
        list->ItemAt(i)->Activate();
    remove->Invoke(1);
    EXPECT_EQ(instrument->ideaPhrases.CountItems(), 0);
    EXPECT_EQ(list->CountItems(), 0);
    // With no rows left, none can take over the selection, so the button has nothing to act on.
    EXPECT_FALSE(remove->IsEnabled());
}

TEST_F(IdeaTool, AddWithoutABrowserSelectionSaysWhereToSelect)
{
    SongView& v = IdeaView();
    UIElement* panel = BandOf(instrument)->idea_panel;
    const struct
    {
        const char* column;
        const char* feedback;
    } rows[] = {{"phrases", "Please make a selection in the phrase browser first"},
                {"rhythms", "Please make a selection in the rhythm browser first"}};
    for (const auto& r : rows)
    {
        // Both columns have a button called "add", so it is looked up inside its column and not in
        // the whole panel.
        UIElement* column = Named<UIElement>(panel, r.column);
        ASSERT_NE(column, nullptr);
        const int32_t steps = v.recorded_undo_steps;
        Named<UIButton>(column, "add")->Invoke(1);
        EXPECT_STREQ(v.last_feedback.String(), r.feedback);
        // Nothing was added, so no undo step may be recorded either.
        EXPECT_EQ(v.recorded_undo_steps, steps) << r.column;
    }
    EXPECT_EQ(instrument->ideaPhrases.CountItems(), 0);
    EXPECT_EQ(instrument->ideaRhythms.CountItems(), 0);
}

TEST_F(IdeaTool, DroppedRhythmsAndVariationsAreCopiedIntoTheirLists)
{
    SongView& v = IdeaView();
    UIElement* panel = BandOf(instrument)->idea_panel;
    auto* rhythms = Named<UIList>(panel, "rhythmlist");
    auto* variations = Named<UIList>(panel, "variationlist");
    ASSERT_NE(rhythms, nullptr);
    ASSERT_NE(variations, nullptr);

    PhraseDef beat;
    beat.name.SetTo("Offbeat");
    // The row shows the length in quarters after the name: 1024 / 256 gives the "(4)" checked
    // below.
    beat.length = 1024;
    PMessage drop = PhraseDrop(&beat);
    rhythms->onDrop(rhythms, &drop, nullptr);
    ASSERT_EQ(instrument->ideaRhythms.CountItems(), 1);
    // The dropped object lives on the test's stack, so a list that kept its pointer would be left
    // with a dead one.
    EXPECT_NE(instrument->ideaRhythms.ItemAt(0), &beat) << "a copy";
    EXPECT_EQ(RowTexts(rhythms), std::vector<std::string>{"Offbeat (4)"});

    PhraseController variation;
    variation.name.SetTo("Humanize");
    PMessage modified(FourCC("DRmo"));
    // A variation travels under a message code and a field name of its own, which differ from
    // those of a phrase.
    modified.AddPointer("modificator", &variation);
    variations->onDrop(variations, &modified, nullptr);
    ASSERT_EQ(instrument->ideaVariations.CountItems(), 1);
    EXPECT_NE(instrument->ideaVariations.ItemAt(0), &variation);
    EXPECT_STREQ(instrument->ideaVariations.ItemAt(0)->name.String(), "Humanize");
    EXPECT_EQ(RowTexts(variations), std::vector<std::string>{"Humanize"});

    // Remove takes the selected variation and then disables itself.
    UIElement* column = Named<UIElement>(panel, "variations");
    variations->ItemAt(0)->Activate();
    Named<UIButton>(column, "remove")->Invoke(1);
    EXPECT_EQ(instrument->ideaVariations.CountItems(), 0);
    EXPECT_FALSE(Named<UIButton>(column, "remove")->IsEnabled());
    (void)v;
}

namespace
{
// Stands for the idea phrase inspector: remembers the phrase of every 'open' it is sent.
class IdeaInspectorProbe : public UIInspector
{
public:
    // Registers under the name by which the panel reaches the real inspector, on the bus passed
    // in; it must be the bus of the editor that the view belongs to.
    explicit IdeaInspectorProbe(Context* bus) : UIInspector(bus, "IdeaPhraseGen", 0) {}
    // Answers 'open' itself and leaves other messages to the base class. If a message has no
    // phrase, a null pointer is recorded, so the count of openings still comes out right.
    bool MessageReceived(PMessage* message) override
    {
        if (message->what != FourCC("open")) return UIInspector::MessageReceived(message);
        void* phrase = nullptr;
        message->FindPointer("phrase", &phrase);
        opened.push_back(phrase);
        return true;
    }
    // Raw pointers in the order of arrival. They are compared and not followed, so it does not
    // matter if a phrase is gone by then.
    std::vector<void*> opened;
};
} // namespace

TEST_F(IdeaTool, ClickingACandidatePhraseShowsItInTheIdeaPhraseInspector)
{
    Pool(instrument, 3);
    auto* inspector = new IdeaInspectorProbe(editor.GetBusContext());
    IdeaView();
    auto* list = Named<UIList>(BandOf(instrument)->idea_panel, "phraselist");
    ASSERT_NE(list, nullptr);
    // A closed inspector is not opened by a selection, only by a click or double click on a row.
    list->ItemAt(1)->Activate();
    // Notifies the list's listeners by hand of a selection of row 1, which must not open the
    // inspector.
    list->Publisher::Notify(list_mask::kSelected, 1);
    EXPECT_TRUE(inspector->opened.empty());
    list->Publisher::Notify(list_mask::kDoubleClick, 2);
    ASSERT_EQ(inspector->opened.size(), 1u);
    // The row number in the notification picks the track's phrase at the same position, here the
    // third of A, B and C.
    EXPECT_EQ(inspector->opened[0], instrument->ideaPhrases.ItemAt(2));
    list->Publisher::Notify(list_mask::kSecondaryClick, 0);
    ASSERT_EQ(inspector->opened.size(), 2u);
    EXPECT_EQ(inspector->opened[1], instrument->ideaPhrases.ItemAt(0));
    // The inspector is given up with Release and not deleted, so others that still hold it are not
    // left with a dead pointer.
    inspector->Release();
}

TEST_F(IdeaTool, PhrasesDroppedOnTheListAreWhatGenerateArranges)
{
    // Pool is not used here: the candidates must come from the drops below, while the other
    // sources are zeroed in the same way.
    instrument->ideaRandomPhrases = 0;
    instrument->ideaVariationCount = 0;
    instrument->ideaRhythmCount = 0;
    instrument->ideaPhraseCount = 2;
    IdeaView();
    auto* list = Named<UIList>(BandOf(instrument)->idea_panel, "phraselist");
    ASSERT_NE(list, nullptr);
    for (const char* name : {"X", "Y"})
    {
        // Gone at the end of each round, so what Generate places later has to be the copies made
        // by the drops.
        PhraseDef def;
        def.name.SetTo(name);
        def.length = 256;
        PMessage drop = PhraseDrop(&def);
        list->onDrop(list, &drop, nullptr);
    }
    instrument->phrases.MakeEmpty();
    PString status;
    instrument->Generate(song.rootFragment->ChildAt(0), &status);
    EXPECT_TRUE(status.IsEmpty()) << status.String();
    // Starts below 1024 cover four quarters of 256, so the two phrases fit twice.
    std::string letters;
    for (PhraseInstance* p : instrument->phrases)
        if (p->start < 1024) letters += p->definition.name.String();
    EXPECT_EQ(letters, "XYXY") << "the first preset, AB, over the first bar";
}

// ---- the master track's switches, scale, tempo and progressions
// ------------------------------------------------------------------------------------

TEST_F(IdeaTool, TheChordSwitchesToggleTheirSettingAndTheirMark)
{
    song.generatorSettings.progressionSource = 2;
    // The options are bits: 2 has bit 1 set and bit 0 clear, so one switch starts marked and the
    // other does not.
    song.generatorSettings.options = 2;
    song.generatorSettings.keepHarmonicRhythm = 0;
    song.generatorSettings.allowReturning = 1;
    // A name for which there are no rules. Building the panel replaces it in the settings by the
    // default's name.
    song.generatorSettings.chordRulesName.SetTo("No such rules");
    SongView& v = IdeaView();
    UIElement* panel = Band(SEG_MASTER_TRACK).idea_panel;
    // A marked switch never becomes a field's label.
    EXPECT_STREQ(Named<UIMenuField>(panel, "progressionmode")->Label().String(),
                 "Select scale and generate progression based on rule");
    // The button may read "Select" when there is no entry to show, so both labels are accepted,
    // while the stored name is checked exactly.
    const std::string rules = Named<UIMenuField>(panel, "chordrules")->Label().String();
    EXPECT_TRUE(rules == "Default Major Scale Rules" || rules == "Select") << rules;
    EXPECT_STREQ(song.generatorSettings.chordRulesName.String(), "Default Major Scale Rules");
    // Finds a menu entry by its label. A label that is not there is reported as a failure and
    // gives null, which the assert further down turns into the end of the test.
    auto item = [&](const char* field, const char* label) -> UIMenuItem*
    {
        auto* menu = Named<UIMenuField>(panel, field);
        if (menu == nullptr) return nullptr;
        for (UIMenuItem* each : menu->GetPopUp()->Items())
            if (std::string(each->Label().String()) == label) return each;
        ADD_FAILURE() << label;
        return nullptr;
    };
    const int32_t steps = v.recorded_undo_steps;
    UIMenuItem* universal = item("progressionmode", "Use universal notation for chords");
    UIMenuItem* voiceLeading =
        item("progressionmode", "Automatically transpose and invert chords for optimal voice leading");
    UIMenuItem* keep = item("chordrules", "Keep harmonic rhythm");
    UIMenuItem* allow = item("chordrules", "Allow returning to previous chord");
    ASSERT_TRUE(universal && voiceLeading && keep && allow);
    EXPECT_TRUE(allow->IsMarked());
    EXPECT_FALSE(keep->IsMarked());

    EXPECT_FALSE(universal->IsMarked());
    EXPECT_TRUE(voiceLeading->IsMarked()) << "marked from bit 1";
    // Each click flips one bit and leaves the other alone: 2 becomes 3, then 1, then 0.
    universal->Callback()(universal);
    EXPECT_EQ(song.generatorSettings.options, 3);
    voiceLeading->Callback()(voiceLeading);
    EXPECT_EQ(song.generatorSettings.options, 1);
    universal->Callback()(universal);
    EXPECT_EQ(song.generatorSettings.options, 0);
    EXPECT_FALSE(universal->IsMarked());
    EXPECT_FALSE(voiceLeading->IsMarked());

    keep->Callback()(keep);
    allow->Callback()(allow);
    EXPECT_EQ(song.generatorSettings.keepHarmonicRhythm, 1);
    EXPECT_EQ(song.generatorSettings.allowReturning, 0);
    EXPECT_TRUE(keep->IsMarked());
    EXPECT_FALSE(allow->IsMarked());
    EXPECT_TRUE(Named<UISliderControl>(panel, "chordcount")->IsEnabled()) << "until the next rebuild";
    // Five clicks, three on the options and two on the rule switches, make five steps.
    EXPECT_EQ(v.recorded_undo_steps, steps + 5);
}

TEST_F(IdeaTool, TheMasterPanelShowsTheCompositionScaleAndSetsTheTempo)
{
    // Emptied first, so that the name found below can only have been written while the panel was
    // built.
    song.generatorSettings.scale = Scale();
    SongView& v = IdeaView();
    UIElement* panel = Band(SEG_MASTER_TRACK).idea_panel;
    auto* scale = Named<UIScaleController2>(panel, "scale");
    ASSERT_NE(scale, nullptr);
    EXPECT_FALSE(song.generatorSettings.scale.name.IsEmpty()) << "the composition's scale is stored";
    EXPECT_STREQ(scale->GetScale().name.String(), song.generatorSettings.scale.name.String());
    // Choosing a root in the control is enough to change the stored scale; no callback has to be
    // run by hand here.
    scale->ChooseRoot(2);
    EXPECT_EQ(song.generatorSettings.scale.root, scale->GetScale().root);

    auto* tempo = Named<UITempoController2>(panel, "tempo");
    ASSERT_NE(tempo, nullptr);
    tempo->SetTempo(96.5f);
    tempo->onChange(tempo);
    EXPECT_FLOAT_EQ(song.generatorSettings.tempo, 96.5f);
    (void)v;
}

// The master band takes its panel's height in every mode of the panel, so the progression list of the
// list-based modes is shown whole below the scale; the mode menu, the scale, the list and the tempo stand one
// below the other. Leaving the Idea Tool gives the band its height back.
TEST_F(IdeaTool, TheMasterBandIsAsTallAsItsPanel)
{
    // Runs through the sources because the panel's content, and with it the height, depends on the
    // source.
    for (const int32_t mode : {0, 1, 2, 3, 4})
    {
        SCOPED_TRACE(mode);
        song.generatorSettings.progressionSource = mode;
        SongView& v = IdeaView();
        const segmentinfo& master = Band(SEG_MASTER_TRACK);
        ASSERT_NE(master.idea_panel, nullptr);
        // The fraction of the panel's height is dropped and 12 pixels of margin are added. The
        // minimum height follows the same rule, so the band cannot be made too small for its
        // panel.
        EXPECT_EQ(master.height, static_cast<int32_t>(master.idea_panel->PreferredHeight()) + 12);
        EXPECT_EQ(v.master_track_height, master.height);
        EXPECT_EQ(master.min_height, static_cast<int32_t>(master.idea_panel->MinHeight()) + 12);
        // Rows of their own: every child of the panel starts below the one before it.
        Paint(v, 1400, 600);
        // Starts below zero, so a first child at the very top passes as well. From then on it
        // holds the bottom edge of the child before.
        float bottom = -1;
        for (int i = 0; i < master.idea_panel->CountChildren(); ++i)
        {
            const PRect frame = master.idea_panel->ChildAt(i)->GetFrame();
            EXPECT_GE(frame.top, bottom) << "child " << i;
            bottom = frame.bottom;
        }
        EXPECT_LE(bottom, static_cast<float>(master.y + master.height)) << "the panel reaches below its band";
    }
    // The view made in the last round. The height put back below was saved in that same round,
    // before the panel changed it.
    SongView& v = *view;
    v.editing_mode = 0;
    v.master_track_height = normal_master_height;
    v.RebuildLayout();
    EXPECT_EQ(Band(SEG_MASTER_TRACK).height, normal_master_height);
}

TEST_F(IdeaTool, RemovingSeveralProgressionsKeepsTheRestInOrder)
{
    song.generatorSettings.progressionSource = 1;
    for (const char* name : {"One", "Two", "Three", "Four"})
    {
        auto* progression = new ChordProgression();
        progression->name.SetTo(name);
        song.generatorSettings.progressions.AddItem(progression);
    }
    SongView& v = IdeaView();
    UIElement* panel = Band(SEG_MASTER_TRACK).idea_panel;
    auto* list = Named<UIList>(panel, "progressionlist");
    ASSERT_NE(list, nullptr);
    UIElement* group = Named<UIElement>(panel, "progressions");
    // Takes the first and the third entry. Once "One" is gone, "Three" has moved from position 2
    // to 1, so a removal that kept using the old positions would take "Four" in its place.
    list->ItemAt(0)->Activate();
    list->ItemAt(2)->Activate();
    Named<UIButton>(group, "remove")->Invoke(1);
    std::vector<std::string> names;
    for (ChordProgression* p : song.generatorSettings.progressions)
        names.emplace_back(p->name.String());
    EXPECT_EQ(names, (std::vector<std::string>{"Two", "Four"}));
    EXPECT_EQ(RowTexts(list), names);
    // Unlike the list of phrases, this one selects no row after a removal, so the button is
    // disabled although rows remain.
    EXPECT_FALSE(Named<UIButton>(group, "remove")->IsEnabled());

    Named<UIButton>(group, "add")->Invoke(1);
    EXPECT_STREQ(v.last_feedback.String(), "Please make a selection in the browser first");
    EXPECT_EQ(song.generatorSettings.progressions.CountItems(), 2);
}

// ---- the melody track's harmonization
// ------------------------------------------------------------------------

TEST_F(IdeaTool, TheHarmonizationPanelShowsTheOptionsOfItsAlgorithm)
{
    song.generatorSettings.workflow = 1;
    song.generatorSettings.melodyTrackId = instrument->id;
    // For each algorithm, the names that must be in the panel and those that must not. Both are
    // needed, as a panel that always showed everything would pass the first half.
    const struct
    {
        int32_t algorithm;
        std::vector<const char*> shown, hidden;
    } rows[] = {
        {2, {"harmonization", "chordchange"}, {"rules", "allow67", "allowsecondary", "startwith", "endwith"}},
        {0,
         {"allowsecondary", "allowdominant", "startwith", "endwith"},
         {"rules", "allow67", "expectedness"}},
        {1, {"rules", "allow67", "expectedness", "startwith"}, {"allowsecondary", "allowdominant"}},
    };
    for (const auto& r : rows)
    {
        instrument->algo = r.algorithm;
        IdeaView();
        UIElement* panel = BandOf(instrument)->idea_panel;
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(std::string(panel->GetName()), "ideaharmonization") << "workflow 1: harmonization alone";
        // Named is no use here, because it records a failure for a name that is not found, and
        // that is what the hidden ones should give.
        auto has = [&](const char* name)
        {
            return panel->FindIf([&](UIElement* e)
                                 { return e->GetName() != nullptr && std::string(e->GetName()) == name; }) !=
                   nullptr;
        };
        for (const char* name : r.shown)
            EXPECT_TRUE(has(name)) << r.algorithm << " " << name;
        for (const char* name : r.hidden)
            EXPECT_FALSE(has(name)) << r.algorithm << " " << name;
    }
    auto* endWith = Named<UIUniversalController>(BandOf(instrument)->idea_panel, "endwith");
    // The values are what the track stores, not positions in the menu.
    EXPECT_EQ(Values(*endWith), (std::vector<int32_t>{128, 512, 1024}));
    endWith->ChooseValue(512);
    EXPECT_EQ(instrument->endwith, 512);

    song.generatorSettings.workflow = 2;
    IdeaView();
    UIElement* both = BandOf(instrument)->idea_panel;
    // Workflow 2: the track's panel and the harmonization side by side, a border between them.
    ASSERT_EQ(both->CountChildren(), 3);
    EXPECT_EQ(std::string(both->ChildAt(0)->GetName()), "ideatrack");
    EXPECT_NE(dynamic_cast<UIBorder*>(both->ChildAt(1)), nullptr);
    EXPECT_EQ(std::string(both->ChildAt(2)->GetName()), "ideaharmonization");
    // The percussion is not the melody track, so it keeps its plain panel under workflow 2.
    EXPECT_EQ(std::string(BandOf(percussion)->idea_panel->GetName()), "ideatrack");
}

TEST_F(IdeaTool, ChangingTheAlgorithmRebuildsThePanel)
{
    song.generatorSettings.workflow = 1;
    song.generatorSettings.melodyTrackId = instrument->id;
    instrument->algo = 0;
    SongView& v = IdeaView();
    // Kept just to be compared with the new panel; after the change of algorithm it must no longer
    // be followed.
    UIElement* before = BandOf(instrument)->idea_panel;
    Named<UIUniversalController>(before, "harmonization")->ChooseValue(2);
    EXPECT_EQ(instrument->algo, 2);
    UIElement* after = BandOf(instrument)->idea_panel;
    EXPECT_NE(after, before);
    // Algorithm 2 has no choice of the starting chord, so the new panel was built for it and is
    // not a copy of the old one.
    EXPECT_EQ(after->FindIf([](UIElement* e)
                            { return e->GetName() != nullptr && std::string(e->GetName()) == "startwith"; }),
              nullptr);
    (void)v;
}
// ---- in a window: the "Options" menu and the custom order dialog
// --------------------------------------------

TEST_F(IdeaTool, TheOptionsButtonOpensTheTracksIdeasMenuBelowItself)
{
    Pool(instrument, 2);
    SongView& v = IdeaView();
    TestWindow window;
    window.root = &v;
    // The button needs a window to open its menu in; the other tests in this fixture do without
    // one.
    ASSERT_TRUE(UIElement::SetWindow(&v, &window));
    auto* options = Named<UIButton>(BandOf(instrument)->idea_panel, "options");
    ASSERT_NE(options, nullptr);
    v.SetFrame(PRect{0, 0, 1400, 600});
    // Places the panel and its button, whose frame is compared with the menu's position below.
    Paint(v, 1400, 600, false);
    std::vector<std::string> labels;
    // Stands in for the user: notes the labels of the menu and answers with the entry that clears
    // the track's idea. Without such an entry it returns null, as if nothing had been picked.
    window.popUpAnswer = [&](PPoint, UIPopUp* menu) -> UIMenuItem*
    {
        UIMenuItem* clear = nullptr;
        for (UIMenuItem* item : menu->Items())
        {
            labels.emplace_back(item->Label().String());
            if (labels.back() == "Clear track idea settings") clear = item;
        }
        return clear;
    };
    options->Invoke(1);
    ASSERT_EQ(window.popUpPlaces.size(), 1u);
    EXPECT_EQ(window.popUpPlaces[0].x, options->GetFrame().left);
    EXPECT_EQ(window.popUpPlaces[0].y, options->GetFrame().bottom);
    ASSERT_GE(labels.size(), 8u);
    EXPECT_EQ(labels.front(), "Bind phrases and variations");
    // The item chosen acts on the panel's track: its candidates are cleared and the panel is rebuilt.
    EXPECT_EQ(instrument->ideaPhrases.CountItems(), 0);
    EXPECT_EQ(v.idea_saved_heights[instrument->id], 160) << "the height it gets back when switched off";
    EXPECT_NE(BandOf(instrument)->idea_panel, nullptr);
    // The window is a local of this test and the view belongs to the fixture, so the view is
    // detached before the window is gone.
    UIElement::SetWindow(&v, nullptr);
}

// A fixture with a real window, which the dialog needs: it is opened as a layer over the view.
// Here v and window are members, and the steps of IdeaView are written out in the test.
class IdeaToolWindow : public SongViewMouseTest
{
};

TEST_F(IdeaToolWindow, ChoosingCustomOrderOpensTheDialogWhoseConfirmationStoresTheFormula)
{
    // This fixture does not set a theme, and the picture below depends on one, so the test holds
    // its own until it ends.
    ThemeScope theme{"Dark V5"};
    v->editing_mode = 4;
    v->idea_column_width = kColumn;
    v->RebuildLayout();
    window->RunFrame();
    const segmentinfo* band = nullptr;
    for (const segmentinfo& b : v->segments)
        if (b.track == instrument && b.kind == SEG_TRACK) band = &b;
    ASSERT_TRUE(band != nullptr && band->idea_panel != nullptr);
    auto* arrangement = dynamic_cast<UIUniversalController*>(band->idea_panel->FindIf(
        [](UIElement* e) { return e->GetName() != nullptr && std::string(e->GetName()) == "arrangement"; }));
    ASSERT_NE(arrangement, nullptr);
    const int layers = window->CountLayers();
    arrangement->ChooseValue(idea_tool::kCustomOrder);
    // The arrangement changes at once, before the dialog has been confirmed; the formula follows
    // with the OK button.
    EXPECT_EQ(instrument->ideaArrangement, idea_tool::kCustomOrder);
    ASSERT_EQ(window->CountLayers(), layers + 1);
    // The new layer has to be laid out before its frame is read; size and place of the picture
    // come from it.
    window->RecalculateLayout2(true);
    window->RunFrame();
    UIElement* dialog = window->LayerAt(window->CountLayers() - 1)->element;
    const PRect frame = dialog->GetFrame();
    // Large enough to reach 4 pixels past the dialog's lower right corner, since the dialog draws
    // at its place in the window.
    PDrawSurface surface =
        WindowCanvas(static_cast<int>(frame.right) + 4, static_cast<int>(frame.bottom) + 4);
    DrawElementTree(&surface, dialog, surface.Bounds());
    PDrawSurface cut;
    cut.InitFromRect(PRect{0, 0, frame.Width(), frame.Height()});
    // Copies the dialog's rectangle, moved to the origin, so the reference picture does not depend
    // on where in the window the dialog stands.
    for (int y = 0; y < static_cast<int>(frame.Height()); ++y)
        for (int x = 0; x < static_cast<int>(frame.Width()); ++x)
            cut.Pixels()[y * static_cast<int>(frame.Width()) + x] =
                surface.PixelAt(x + static_cast<int>(frame.left), y + static_cast<int>(frame.top));
    EXPECT_TRUE(MatchesGolden(cut, "songview_idea_custom_order"));

    auto* field = dynamic_cast<UITextControl*>(dialog->FindIf(
        [](UIElement* e) { return e->GetName() != nullptr && std::string(e->GetName()) == "labl"; }));
    ASSERT_NE(field, nullptr);
    EXPECT_FLOAT_EQ(field->GetFrame().Width(), 200) << "the field keeps its width in the wide dialog";
    EXPECT_STREQ(field->idleHint.String(), "Arrangement");
    field->SetText("A B A C");
    // The button is found by its label; the cast comes first because other elements have no such
    // label to ask for.
    auto* ok = dynamic_cast<UIButton*>(dialog->FindIf(
        [](UIElement* e)
        {
            auto* b = dynamic_cast<UIButton*>(e);
            return b != nullptr && b->Label().View() == "OK";
        }));
    ASSERT_NE(ok, nullptr);
    ok->Invoke(1);
    window->RunFrame();
    EXPECT_STREQ(instrument->ideaCustomOrder.String(), "A B A C");
    EXPECT_EQ(instrument->ideaArrangement, idea_tool::kCustomOrder);
    // The panel's control was not rebuilt by the confirmation: the pointer taken before the dialog
    // opened is still the one that shows the result.
    EXPECT_EQ(arrangement->GetValue(), idea_tool::kCustomOrder);
    EXPECT_EQ(IdeaTool::Labels(*arrangement).back(), "A B A C") << "the control shows the formula";
}
} // namespace song_view_idea_tool_test
