// The controller lane editor: its bindings to a track, a phrase, a note or a curve, the tools it hands its
// curves, its commands with their history entries, and the menus it builds (with pictures of the menus).
#include "CurveLaneFixture.h"

#include "model/curves/MIDICCCurveList.h"
#include "model/curves/MIDICCNames.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Track.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIWindowBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Drives a controller lane by direct calls and checks which curve it hands to its curve editor,
// which points and history entries its commands leave, and what its menus offer. A test binds the
// lane to a local curve, to the fixture's track or to a phrase, runs a command and reads the
// outcome from the curve and from lane.editor. Labels and Items turn a menu into strings, so that
// order, marks and greyed entries can be compared at once. The clipboard and the default density
// are static state of MIDICCCurve, so the tests that change them reset them before they end.
struct LaneEditor : ::testing::Test
{
    void SetUp() override { PFontManager::Get()->LoadEmbeddedFonts(); }
    CurveLane lane{PRect(0, 0, 256, 64)};
    Track track{Track::kTypeMIDI, 1, nullptr, nullptr, false};
    TESKEditor main{nullptr, nullptr, nullptr, nullptr};

    // A child that is no button is listed as "-", so the positions in the result match the menu's
    // children.
    std::vector<std::string> Labels(UIElement* menu)
    {
        std::vector<std::string> labels;
        for (int i = 0; i < menu->CountChildren(); ++i)
        {
            auto* button = dynamic_cast<UIButton*>(menu->ChildAt(i));
            labels.push_back(button != nullptr ? button->Label().String() : "-");
        }
        return labels;
    }
    // A marked item gets a leading "*" and a disabled one "~", in that order, so an item that is
    // both reads "*~Name". A separator is a bare "-".
    static std::vector<std::string> Items(UIPopUp* popUp)
    {
        std::vector<std::string> items;
        for (int i = 0; i < popUp->CountItems(); ++i)
        {
            UIMenuItem* item = popUp->ItemAt(i);
            items.push_back(item->IsSeparator()
                                ? "-"
                                : std::string(item->IsMarked() ? "*" : "") + (item->IsEnabled() ? "" : "~") +
                                      item->Label().String());
        }
        return items;
    }
};
} // namespace

TEST_F(LaneEditor, ANewLaneEditsVelocityWithTheArrowAndFixedCurvesNarrowTheTools)
{
    EXPECT_EQ(lane.lane->controller, midicc::kNoteOnVelocity);
    EXPECT_EQ(lane.lane->tool, curve_tool::kArrow);
    const struct
    {
        CurveTool from;
        CurveTool to;
    } cases[] = {{curve_tool::kEraser, curve_tool::kArrow},
                 {curve_tool::kPaintLineInsert, curve_tool::kPaintLineSet},
                 {curve_tool::kPaintClickInsertMove, curve_tool::kPaintFreehandSet},
                 {curve_tool::kPaintFreehandInsert, curve_tool::kPaintFreehandSet},
                 {curve_tool::kPaintLineSet, curve_tool::kPaintLineSet},
                 {curve_tool::kArrow, curve_tool::kArrow}};
    for (const auto& c : cases)
    {
        // Velocity is the lane's controller already, so each round also shows that selecting the
        // same controller again still leaves a tool that suits it.
        lane.lane->SetTool(c.from);
        lane.lane->SelectController(midicc::kNoteOnVelocity);
        EXPECT_EQ(lane.lane->tool, c.to) << int(c.from);
    }
    lane.lane->SelectController(midicc::kNone);
    EXPECT_EQ(lane.editor->curve, nullptr);
}

TEST_F(LaneEditor, ATrackGainsAListOnlyForARealController)
{
    // Binding the track alone must not create a curve list; the list appears with the first
    // controller that stores data of its own.
    lane.lane->SetTrack(&track);
    EXPECT_FALSE(track.ccCurves); // velocity is built from the notes
    lane.lane->SelectController(midicc::kVolume);
    ASSERT_TRUE(track.ccCurves);
    ASSERT_EQ(track.ccCurves->CountCurves(), 1);
    EXPECT_EQ(lane.editor->curve, track.ccCurves->CurveAt(0));
    // The lock belongs to the list that holds the curve, so the editor has to receive both
    // together.
    EXPECT_EQ(lane.editor->curveLock, &track.ccCurves->Lock());
    // The tool reaches the curve the lane hands over.
    lane.lane->SetTool(curve_tool::kPaintLineSet);
    EXPECT_EQ(track.ccCurves->CurveAt(0)->Tool(), curve_tool::kPaintLineSet);
}

TEST_F(LaneEditor, PasteReplacesTheSpanAtTheCurrentTimeAndDropsPointsPastTheRange)
{
    MIDICCCurve source(midicc::kVolume);
    for (int32_t tick : {0, 256, 512})
        source.AddPoint(tick, 0.9f);
    source.SelectIndexRange(0, 2);
    // The clipboard is shared by all curves, which lets a copy from this one be pasted into
    // another.
    source.CopySelection();

    MIDICCCurve curve(midicc::kVolume);
    // Three events over 512 ticks pasted at 1000 cover 1000 to 1512 with both ends included. The
    // old points at 1000, 1200 and 1512 give way, while 900 and 1600 lie outside and stay.
    for (int32_t tick : {900, 1000, 1200, 1512, 1600})
        curve.AddPoint(tick, 0.1f);
    lane.lane->SetCurve(&curve);
    lane.editor->SetTickRange(0, 1700);
    lane.lane->currentTime = [] { return 1000; };
    lane.lane->PasteAtCurrentTime();
    // Values are compared in thousandths, so 0.9 reads 900.
    EXPECT_EQ(PointsOf(curve), (std::vector<std::pair<int32_t, int>>{
                                   {900, 100}, {1000, 900}, {1256, 900}, {1512, 900}, {1600, 100}}));
    EXPECT_STREQ(lane.editor->history->LabelAt(lane.editor->history->position), "Events pasted");
    // With the range ending at 1300, the pasted event at 1512 is left out and the curve's own
    // point at 1600 goes too, which makes 1256 the last tick.
    lane.editor->SetTickRange(0, 1300);
    lane.lane->PasteAtCurrentTime();
    EXPECT_EQ(curve.GetLastTick(), 1256);
    // Static state: without this the copied events would still be there for later tests.
    MIDICCCurve::ClearClipboard();
}

TEST_F(LaneEditor, EventPlacementSwitchesBetweenCurvesAndEvents)
{
    MIDICCCurve curve(midicc::kVolume);
    // 16 is the density behind the "Automatic (low-density)" entry, which is why that one is
    // marked below.
    curve.SetDensity(16);
    curve.AddPoint(0, 0.0f);
    curve.AddPoint(1024, 1.0f);
    lane.lane->SetCurve(&curve);
    std::unique_ptr<UIPopUp> menu(lane.lane->PrepareEventPlacementMenu(&curve));
    EXPECT_EQ(
        Items(menu.get()),
        (std::vector<std::string>{"*Curves - Automatic (low-density)", "Curves - Automatic (medium-density)",
                                  "Curves - Automatic (high-density)", "-", "Curves - 1/1024",
                                  "Curves - 1/512", "Curves - 1/256", "Curves - 1/128", "Curves - 1/64",
                                  "Curves - 1/32", "-", "Individual events"}));
    // 128 places individual events: the slope between the two points is rendered into many points,
    // each with tension 0.
    lane.lane->SwitchEventPlacement(&curve, 128);
    EXPECT_EQ(curve.Density(), 128);
    EXPECT_GT(curve.CountPoints(), 2); // one point per rendered event
    EXPECT_EQ(curve.PointAt(0).tension, 0.0f);
    // Going back to a curve density gives the points tension 1 again, and the density chosen here
    // also becomes the default.
    lane.lane->SwitchEventPlacement(&curve, 4);
    EXPECT_EQ(curve.Density(), 4);
    EXPECT_EQ(curve.PointAt(0).tension, 1.0f);
    EXPECT_EQ(MIDICCCurve::DefaultDensity(), 4);
    EXPECT_STREQ(lane.editor->history->LabelAt(lane.editor->history->position), "Switch event/curve mode");
    // The switch above changed the default for the whole process, so it is put back for the tests
    // that follow.
    MIDICCCurve::SetDefaultDensity(16);

    // The velocity curve keeps its events: every density but "Individual events" is greyed.
    MIDICCCurve velocity(midicc::kNoteOnVelocity);
    velocity.SetDensity(192);
    std::unique_ptr<UIPopUp> fixed(lane.lane->PrepareEventPlacementMenu(&velocity));
    EXPECT_EQ(Items(fixed.get()).front(), "~Curves - Automatic (low-density)");
    EXPECT_EQ(Items(fixed.get()).back(), "*Individual events");
}

TEST_F(LaneEditor, TheAddMenuTogglesControllersAndSelectsTheNextOne)
{
    lane.lane->SetTrack(&track);
    // The list is assigned to the track directly, with volume before modulation; that order
    // decides which curve moves up when volume is removed.
    track.ccCurves = std::make_unique<MIDICCCurveList>();
    track.ccCurves->AddCurve(midicc::kVolume, 0);
    track.ccCurves->AddCurve(midicc::kModulation, 0);
    std::unique_ptr<UIPopUp> menu(lane.lane->PrepareAddRemoveCCMenu(track.ccCurves.get(), nullptr));
    const std::vector<std::string> items = Items(menu.get());
    // Three entries, a separator and 94 controllers; the first controller after the separator is
    // number 1, marked because the track has a curve for it.
    ASSERT_EQ(items.size(), 3u + 1u + 94u);
    EXPECT_EQ(items[0], "Pitch Bend (14-bit)");
    EXPECT_EQ(items[3], "-");
    EXPECT_EQ(items[4], std::string("*") + GetMIDICCName(1) + " (14-bit)");
    // Choosing a marked controller removes its curve at once and selects the one that took its place.
    lane.lane->ToggleController(track.ccCurves.get(), nullptr, midicc::kVolume);
    EXPECT_EQ(track.ccCurves->CountCurves(), 1);
    EXPECT_EQ(lane.lane->controller, midicc::kModulation);
    // This was the last curve, so no neighbour can take its place and the lane falls back to
    // note-on velocity.
    lane.lane->ToggleController(track.ccCurves.get(), nullptr, midicc::kModulation);
    EXPECT_EQ(lane.lane->controller, midicc::kNoteOnVelocity);
    // The track has no curve for 64, so the toggle works the other way and leaves the lane on that
    // controller.
    lane.lane->ToggleController(track.ccCurves.get(), nullptr, 64);
    EXPECT_EQ(lane.lane->controller, 64);
}

TEST_F(LaneEditor, ShortLabelsAndTheRemovalQuestion)
{
    // The leading space belongs to the label and is compared with it.
    EXPECT_STREQ(ShortControllerLabel(midicc::kVolume).String(), " Volume");
    EXPECT_STREQ(ShortControllerLabel(3).String(), "CC 3");
    EXPECT_STREQ(ShortControllerLabel(midicc::kNoteOnVelocity).String(), "Note On Velocity");

    lane.lane->SetTrack(&track);
    lane.lane->SelectController(midicc::kVolume);
    std::string caption;
    bool answer = false;
    // Stands in for the dialog, so no window is needed. It reads answer by reference, so one
    // handler says No to the first question and Yes to the second.
    lane.lane->confirm = [&](const char* asked, const char*)
    {
        caption = asked;
        return answer;
    };
    lane.lane->AskToRemoveController(track.ccCurves.get(), nullptr);
    EXPECT_EQ(caption, "Remove MIDI CC data from track?");
    EXPECT_EQ(std::string(lane.lane->lastQuestion.String()),
              std::string("Are you sure you want to remove all data for '") + GetMIDICCName(7) +
                  "' for this track? All controller data will be lost.");
    // The refused question leaves the curve on the track.
    EXPECT_EQ(track.ccCurves->CountCurves(), 1);
    answer = true;
    lane.lane->AskToRemoveController(track.ccCurves.get(), nullptr);
    EXPECT_EQ(track.ccCurves->CountCurves(), 0);
    EXPECT_EQ(lane.lane->controller, midicc::kNoteOnVelocity);
}

TEST_F(LaneEditor, ToolSelectorEntriesFollowTheCurveAndThePoint)
{
    MIDICCCurve curve(midicc::kVolume);
    curve.SetDensity(16);
    curve.AddPoint(0, 0.5f);
    // Tension 4 and shape 2 make this point bent, so that "Straighten" has something to undo: it
    // must end at tension 1 and shape 0.
    curve.AddPoint(512, 0.5f, 4.0f, 2);
    lane.lane->SetCurve(&curve);
    // -1 means that no point is meant, so the menu stops at the general entries, with "Redo" last.
    std::unique_ptr<UIElement> plain(lane.lane->GenerateToolSelectorMenu(-1));
    std::vector<std::string> labels = Labels(plain.get());
    EXPECT_EQ(labels.front(), "['arrw'] Arrow tool ");
    EXPECT_EQ(labels.back(), "['redo'] Redo");
    std::unique_ptr<UIElement> onPoint(lane.lane->GenerateToolSelectorMenu(1));
    labels = Labels(onPoint.get());
    // Only the tail is compared: the entries for a point come after the general ones, set off by a
    // separator.
    EXPECT_EQ(std::vector<std::string>(labels.end() - 5, labels.end()),
              (std::vector<std::string>{"-", "Remove all envelope points", "Set to 'Exponential'",
                                        "Set to 'Exponential S-Curve'", "Straighten"}));
    // "Straighten" is the last entry, so the last child is its button.
    dynamic_cast<UIButton*>(onPoint->ChildAt(onPoint->CountChildren() - 1))->Invoke(1);
    EXPECT_EQ(curve.PointAt(1).tension, 1.0f);
    EXPECT_EQ(curve.PointAt(1).shape, 0);

    // A velocity curve of fixed events offers no inserting tools, no eraser and no saving.
    MIDICCCurve velocity(midicc::kNoteOnVelocity);
    velocity.SetDensity(192);
    lane.lane->SetCurve(&velocity);
    std::unique_ptr<UIElement> fixed(lane.lane->GenerateToolSelectorMenu(-1));
    labels = Labels(fixed.get());
    // Matching parts of labels catches every tool that inserts, whatever the rest of its label
    // says.
    for (const std::string& label : labels)
    {
        EXPECT_EQ(label.find("insert"), std::string::npos) << label;
        EXPECT_EQ(label.find("Eraser"), std::string::npos) << label;
        EXPECT_EQ(label.find("Save"), std::string::npos) << label;
    }
}

TEST_F(LaneEditor, PicturesOfTheToolSelectorAndTheTopMenu)
{
    // The pictures are compared with stored ones, so the theme must be fixed before anything is
    // drawn.
    ThemeScope theme{"Dark V5"};
    MIDICCCurve curve(midicc::kVolume);
    curve.SetDensity(16);
    curve.AddPoint(0, 0.5f);
    curve.AddPoint(512, 0.5f);
    lane.lane->SetCurve(&curve);
    lane.lane->SetTool(curve_tool::kPaintLineSet);
    std::unique_ptr<UIElement> menu(lane.lane->GenerateToolSelectorMenu(0));
    // The first pass, with no size given, finds the size the menu needs. That size is rounded up
    // to whole pixels and used for the second pass and for the canvas, so nothing is cut off at
    // the edges.
    menu->RecalculateLayout(0, 0);
    const float width = std::ceil(menu->GetFrame().Width());
    const float height = std::ceil(menu->GetFrame().Height());
    menu->RecalculateLayout(width, height);
    PDrawSurface canvas = WindowCanvas(static_cast<int>(width), static_cast<int>(height));
    UIWindowBase::DrawDetached(menu.get(), PRect(0, 0, width, height), &canvas);
    EXPECT_TRUE(MatchesGolden(canvas, "lane_editor_tool_selector"));

    // The phrase editor page's lane, with its top menu, bound to a track with two curves.
    track.ccCurves = std::make_unique<MIDICCCurveList>();
    track.ccCurves->AddCurve(midicc::kVolume, 0);
    track.ccCurves->AddCurve(midicc::kPitchBend, 0);
    UIMIDICCEditor withMenu(true);
    withMenu.SetParent(lane.roll.get());
    // Set before the track is bound, so that binding picks the volume curve instead of the
    // velocity a new lane starts with.
    withMenu.controller = midicc::kVolume;
    withMenu.SetTrack(&track);
    withMenu.topMenu->RecalculateLayout(0, 0);
    const float rowWidth = std::ceil(withMenu.topMenu->GetFrame().Width());
    const float rowHeight = std::ceil(withMenu.topMenu->GetFrame().Height());
    // 40 units more than the row needs, so the picture also shows how it fills spare width.
    withMenu.topMenu->RecalculateLayout(rowWidth + 40, rowHeight);
    PDrawSurface row = WindowCanvas(static_cast<int>(rowWidth + 40), static_cast<int>(rowHeight));
    UIWindowBase::DrawDetached(withMenu.topMenu, PRect(0, 0, rowWidth + 40, rowHeight), &row);
    EXPECT_TRUE(MatchesGolden(row, "lane_editor_top_menu"));
    std::vector<std::string> names;
    for (int i = 0; i < withMenu.topMenu->CountChildren(); ++i)
        if (withMenu.topMenu->ChildAt(i)->GetName() != nullptr)
            names.push_back(withMenu.topMenu->ChildAt(i)->GetName());
    // The children for controllers are named "cc" and the controller's number, so volume is "cc7".
    EXPECT_NE(std::find(names.begin(), names.end(), "cc129"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "cc7"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "cc128"), names.end());
    EXPECT_NE(withMenu.removeButton, nullptr);
    // Volume is one of the track's own curves and can be removed, so the button must be visible.
    EXPECT_FALSE(withMenu.removeButton->IsHidden());
}

TEST_F(LaneEditor, PhraseAndNoteBindingsPickTheirCurves)
{
    PhraseInstance instance;
    instance.start = 2048;
    PhraseDef& definition = instance.definition;
    definition.notes.AddEvent(PhraseNoteEvent(0, 256, 60, 100));
    // A negative velocity is an accent code, not a level: -1 plays as 127, -3 as 76 and -2 as 100.
    definition.notes.AddEvent(PhraseNoteEvent(256, 256, 62, -1));
    definition.notes.AddEvent(PhraseNoteEvent(512, 256, 64, -3));
    definition.notes.AddEvent(PhraseNoteEvent(768, 256, 65, -2));
    // These fields are set directly, so the lane follows them only once RefreshPhrase or
    // LoadNoteCurve is called.
    lane.lane->phraseInstance = &instance;
    lane.lane->phrase = &definition;
    lane.lane->phraseNotes = &definition.notes;
    lane.lane->perNoteVelocity = true;

    // A controller the phrase has no curve of falls back to note-on velocity.
    lane.lane->controller = midicc::kVolume;
    lane.lane->RefreshPhrase();
    EXPECT_EQ(lane.lane->controller, midicc::kNoteOnVelocity);
    definition.curves = std::make_unique<MIDICCCurveList>();
    definition.curves->AddCurve(midicc::kVolume, 0);
    // Set again because the fallback above replaced it with note-on velocity.
    lane.lane->controller = midicc::kVolume;
    lane.lane->RefreshPhrase();
    EXPECT_EQ(lane.lane->controller, midicc::kVolume);
    EXPECT_EQ(lane.editor->curve, definition.curves->CurveAt(0));

    // A bound note's velocity curve holds one point at its velocity; accents stand for 127, 76 and 100.
    lane.lane->SelectController(midicc::kNoteOnVelocity);
    // Each row gives a note's index and the velocity its curve must show. Note 2 holds -3, so its
    // point lies at 76 / 127, about 0.598.
    const struct
    {
        int index;
        int velocity;
    } notes[] = {{0, 100}, {1, 127}, {2, 76}, {3, 100}};
    for (const auto& c : notes)
    {
        lane.lane->note = definition.notes.events.ItemAt(c.index);
        // Has to follow each change of the note: this call rebuilds the curve for the note now
        // bound.
        lane.lane->LoadNoteCurve(true);
        ASSERT_NE(lane.lane->noteCurve, nullptr);
        ASSERT_EQ(lane.lane->noteCurve->CountPoints(), 1);
        EXPECT_FLOAT_EQ(lane.lane->noteCurve->PointAt(0).value, static_cast<float>(c.velocity) / 127.0f)
            << c.index;
        EXPECT_EQ(lane.lane->noteCurve->Density(), 192);
        // The pseudo-curve is the lane editor's: the note gets no curve list, so a copy of it carries no
        // point bound to the original.
        EXPECT_FALSE(definition.notes.events.ItemAt(c.index)->curves) << c.index;
    }
    {
        const PhraseNoteEvent copy(*definition.notes.events.ItemAt(3));
        EXPECT_FALSE(copy.curves);
    }
    // Unbinding the note goes back to the phrase's curve.
    lane.lane->note = nullptr;
    lane.lane->LoadNoteCurve(true);
    EXPECT_EQ(lane.lane->noteCurve, nullptr);
    // Note-on velocity is still selected, so the editor is back on the phrase's curve for it.
    EXPECT_EQ(lane.editor->curve, lane.lane->phraseCurve);
}
