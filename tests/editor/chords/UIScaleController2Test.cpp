/*
 * Drives the scale controller with hand-made mouse events and checks its scale, its label
 * rectangles, its pop-ups, its help element and its pictures. The fixture loads the scale list
 * before a test body runs, so scales can be fetched by name and the controller's selectors have a
 * library to work on. Controllers added to the headless window open real pop-up layers, which the
 * tests count to see them open and close. Where just the content of a pop-up matters, a test
 * builds it with PrepareNoteSelector or PrepareScaleSelector, lends it to a TestWindow and
 * detaches it again before it is destroyed. A shared counter, raised by the change handler, tells
 * whether an action was reported.
 */
#include "editor/chords/UIScaleController2.h"
#include "editor/chords/UIKeyboard.h"

#include "framework/PFontManager.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/ScaleDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace
{

// An unset or empty VQ_SOURCE_DIR falls back to the place of this source file. The four
// parent_path calls strip the file name, then chords, editor and tests, which leaves the source
// root, so moving this file to another depth means changing their number.
std::string ShippedScales()
{
    const char* source = std::getenv("VQ_SOURCE_DIR");
    const std::filesystem::path root =
        source != nullptr && *source != 0
            ? std::filesystem::path(source)
            : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
    return (root / "data/Scales/DefaultScales.vqSCAL").string();
}

// Roots count semitones from C, so 3 is D sharp or E flat and 11 is B. The degree table is rebuilt
// after the root is replaced, since it would otherwise still describe the scale as the library
// returned it. A failed lookup is recorded with EXPECT because ASSERT cannot be used in a function
// that returns a value, and the default scale is then returned.
Scale ScaleOn(const char* name, int root)
{
    Scale scale;
    EXPECT_TRUE(GetScaleLibrary() != nullptr && GetScaleLibrary()->FindScale(name, &scale)) << name;
    scale.root = static_cast<int16_t>(root);
    scale.UpdateDegreeTable();
    return scale;
}

// The label must match exactly. Without a match the result is null, and the callers invoke the
// button at once, so they may ask just for labels the pop-up does hold.
UIButton* ScaleButtonLabelled(UIElement* in, const char* label)
{
    return dynamic_cast<UIButton*>(in->FindIf(
        [label](UIElement* e)
        {
            auto* button = dynamic_cast<UIButton*>(e);
            return button != nullptr && button->Label() == label;
        }));
}

// Collects labels in child order, which lets the tests compare order as well as content. It looks
// at direct children alone and passes over those that are not buttons; the row must not be null.
std::vector<std::string> ScaleLabels(UIElement* row)
{
    std::vector<std::string> out;
    for (int i = 0; i < row->CountChildren(); ++i)
        if (auto* button = dynamic_cast<UIButton*>(row->ChildAt(i)))
            out.emplace_back(button->Label().String());
    return out;
}

// The shipped scale library, a window of the headless platform whose modal layers the pop-ups open in, and
// the dark theme.
class ScaleSelector : public ::testing::Test
{
protected:
    // A failed load ends SetUp before the window exists, and GoogleTest then skips the test body
    // but still runs TearDown, which is why TearDown checks the window for null.
    void SetUp() override
    {
        ASSERT_EQ(scales.LoadListFile(nullptr, ShippedScales().c_str(), 0), 0);
        window = new UIKitWindow(&platform, PRect(0, 0, 600, 400), "scale", "Scale");
        root = new UIElement(0, "root", 0, 0);
        window->SetRootElement(root, nullptr, true, false);
    }
    void TearDown() override
    {
        if (window != nullptr) window->Quit();
    }
    // The order matters: the scale is set before the handler is attached, so this first scale
    // cannot raise the counter, and the limits are calculated before the frame is built from the
    // preferred size. The label rectangles the tests aim at depend on that frame. Its corner is
    // (20, 20) for each controller, so a test that draws several must move them apart.
    UIScaleController2* Add(int rootOnly, int readOnly, const Scale& scale)
    {
        auto* controller = new UIScaleController2(rootOnly, readOnly);
        controller->SetScale(scale);
        controller->SetChangeHandler([this](UIScaleController2*) { ++changes; });
        root->AddChild(controller);
        controller->CalculateLimits();
        controller->SetFrame(
            PRect(20, 20, 20 + controller->PreferredWidth(), 20 + controller->PreferredHeight()));
        return controller;
    }
    // Centred across the rectangle but just 4 units below its top: a label from x = 20 to 60 with
    // its top at 20 gives the point (40, 24).
    static PPoint Middle(const PRect& rect) { return PPoint((rect.left + rect.right) / 2, rect.top + 4); }
    // Gives the element of the layer opened last, or null when no layer is open.
    UIElement* TopLayer()
    {
        const int count = window->CountLayers();
        return count > 0 ? window->LayerAt(count - 1)->element : nullptr;
    }

    // Members are built in this order and destroyed in reverse, so the theme is in place before
    // the scale library and the platform and goes after them. TearDown runs before that
    // destruction, so the window quits while its platform still exists.
    ThemeScope theme{"Dark V5"};
    ScaleDB scales;
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    UIElement* root = nullptr;
    // GoogleTest creates a new fixture per test, so this starts at 0; tests that make several
    // checks set it back to 0 between them.
    int changes = 0;
};

TEST_F(ScaleSelector, SetScaleShowsTheTwoWordsAndTellsOnlyOfChanges)
{
    UIScaleController2* controller = Add(0, 0, ScaleOn("Harmonic Minor", 3));
    EXPECT_STREQ(UIScaleController2::RootName(3), "D\u266F/E\u266D");
    EXPECT_EQ(controller->GetScale().name, "Harmonic Minor");
    changes = 0;
    // The second argument asks for the handler to be told. Even so, an equal scale must not be
    // reported, and neither must the null pointer passed next, which also leaves the shown scale
    // in place.
    controller->SetScale(ScaleOn("Harmonic Minor", 3), true);
    EXPECT_EQ(changes, 0) << "the scale already shown";
    controller->SetScale(nullptr, true);
    EXPECT_EQ(changes, 0);
    const float before = controller->PreferredWidth();
    // Both words get shorter, from the double name of root 3 to E and from Harmonic Minor to
    // Major, so a width that did not drop would mean the old measurements were kept.
    controller->SetScale(ScaleOn("Major", 4), true);
    EXPECT_EQ(changes, 1);
    EXPECT_LT(controller->PreferredWidth(), before) << "the labels are measured again";
    EXPECT_EQ(controller->RootLabelRect().left, controller->GetFrame().left);
    EXPECT_GT(controller->ScaleLabelRect().left, controller->RootLabelRect().right) << "a space between";
    EXPECT_EQ(controller->PreferredHeight(), PFontManager::Get()->GetLineHeight());
}

TEST_F(ScaleSelector, TheWheelStepsTheRootOrFlipsMajorAndMinor)
{
    // The flag overRoot picks the label the wheel event is aimed at; calls is the number of
    // handler calls expected from that single event.
    struct row
    {
        const char* scale;
        int root;
        bool overRoot;
        float delta;
        const char* name; // expected
        int expectedRoot;
        int calls;
    };
    // Over the scale name the direction does not count: a delta of 1 turns Harmonic Minor into
    // Harmonic Major and also Major into Minor. Dorian has no counterpart, so it stays and nothing
    // is reported. Over the root the value wraps within 0 to 11, so 0 steps down to 11 and 11
    // steps up to 0, while a delta of 0 counts as a step up, from 5 to 6.
    const row rows[] = {
        {"Harmonic Minor", 4, false, 1, "Harmonic Major", 4, 1},
        {"Harmonic Major", 4, false, -1, "Harmonic Minor", 4, 1},
        {"Major", 9, false, 1, "Minor", 9, 1},
        {"Melodic Minor", 2, false, 1, "Melodic Major", 2, 1},
        {"Dorian", 2, false, 1, "Dorian", 2, 0},
        {"Major", 0, true, -1, "Major", 11, 1},
        {"Major", 11, true, 1, "Major", 0, 1},
        {"Minor", 5, true, 0, "Minor", 6, 1},
    };
    for (const row& r : rows)
    {
        UIScaleController2* controller = Add(0, 0, ScaleOn(r.scale, r.root));
        changes = 0;
        const PRect area = r.overRoot ? controller->RootLabelRect() : controller->ScaleLabelRect();
        controller->MouseWheel(Middle(area), r.delta, 0);
        EXPECT_EQ(controller->GetScale().name, r.name) << r.scale << " " << r.root;
        EXPECT_EQ(controller->GetScale().root, r.expectedRoot) << r.scale << " " << r.root;
        EXPECT_EQ(changes, r.calls) << r.scale << " " << r.root;
        // Taken out again so that the next row's controller, which gets the same corner, does not
        // share the root element with this one.
        root->RemoveChild(controller);
    }
    // The second constructor argument makes the controller read-only. The events are aimed at the
    // root label, where an editable controller would step, show hover and open a pop-up.
    UIScaleController2* fixed = Add(0, 1, ScaleOn("Major", 0));
    changes = 0;
    fixed->MouseWheel(Middle(fixed->RootLabelRect()), 1, 0);
    fixed->MouseMoved(Middle(fixed->RootLabelRect()), UI_TRANSIT_ENTERED, nullptr);
    fixed->MouseDown(Middle(fixed->RootLabelRect()), 1, 1, 0);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(fixed->GetScale().root, 0);
    EXPECT_FALSE(fixed->RootHovered()) << "a read-only controller shows no hover";
    EXPECT_EQ(window->CountLayers(), 0) << "and opens nothing";
}

TEST_F(ScaleSelector, PressesOpenTheTwoPopUpsAndAPickAppliesAndClosesThem)
{
    UIScaleController2* controller = Add(0, 0, ScaleOn("Minor", 4));
    controller->MouseMoved(Middle(controller->ScaleLabelRect()), UI_TRANSIT_ENTERED, nullptr);
    EXPECT_TRUE(controller->ScaleHovered());
    EXPECT_FALSE(controller->RootHovered());
    controller->MouseMoved(Middle(controller->ScaleLabelRect()), UI_TRANSIT_EXITED, nullptr);
    EXPECT_FALSE(controller->ScaleHovered());

    controller->MouseDown(Middle(controller->RootLabelRect()), 1, 1, 0);
    ASSERT_EQ(window->CountLayers(), 1);
    UIElement* notes = TopLayer()->FindChild("noteselector");
    ASSERT_NE(notes, nullptr);
    // The buttons run in semitones from C, so a button's position is the root it sets: G stands at
    // index 7, the value expected after the pick below.
    EXPECT_EQ(
        ScaleLabels(notes->FindChild("notes")),
        (std::vector<std::string>{"C", "C\u266F/D\u266D", "D", "D\u266F/E\u266D", "E", "F", "F\u266F/G\u266D",
                                  "G", "G\u266F/A\u266D", "A", "A\u266F/B\u266D", "B"}));
    EXPECT_EQ(notes->FindChild("follow"), nullptr) << "no check box without a bound option";
    changes = 0;
    // Invoke takes the place of a click on the button. The pick closes the layer, so the pointers
    // into this pop-up must not be used afterwards; the next press fetches its content anew.
    ScaleButtonLabelled(notes, "G")->Invoke(1);
    EXPECT_EQ(controller->GetScale().root, 7);
    EXPECT_EQ(controller->GetScale().name, "Minor");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(window->CountLayers(), 0) << "the pick closes the pop-up";

    controller->MouseDown(Middle(controller->ScaleLabelRect()), 1, 1, 0);
    ASSERT_EQ(window->CountLayers(), 1);
    UIElement* kinds = TopLayer()->FindChild("scaleselector");
    ASSERT_NE(kinds, nullptr);
    EXPECT_EQ(ScaleLabels(kinds->FindChild("major")),
              (std::vector<std::string>{"Natural Major", "Harmonic Major", "Melodic Major"}));
    EXPECT_EQ(ScaleLabels(kinds->FindChild("minor")),
              (std::vector<std::string>{"Natural Minor", "Harmonic Minor", "Melodic Minor"}));
    EXPECT_EQ(ScaleLabels(kinds->FindChild("modes")),
              (std::vector<std::string>{"Ionian", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Aeolian",
                                        "Locrian"}));
    EXPECT_EQ(ScaleLabels(kinds->FindChild("sets")),
              (std::vector<std::string>{"Major Set", "Minor Set", "Major+Minor Set"}));
    // The button's label is not the library's name for the scale: Natural Major selects the entry
    // called Major.
    ScaleButtonLabelled(kinds, "Natural Major")->Invoke(1);
    EXPECT_EQ(controller->GetScale().name, "Major");
    EXPECT_EQ(controller->GetScale().root, 7) << "the root stays";
    EXPECT_EQ(window->CountLayers(), 0);

    // A name the library lacks changes nothing, and the pop-up still closes.
    changes = 0;
    controller->MouseDown(Middle(controller->ScaleLabelRect()), 1, 1, 0);
    ASSERT_EQ(window->CountLayers(), 1);
    ScaleButtonLabelled(TopLayer(), "Major Set")->Invoke(1);
    EXPECT_EQ(controller->GetScale().name, "Major");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(window->CountLayers(), 0);

    // Root only: the scale name is neither shown nor pressed.
    UIScaleController2* rootOnly = Add(1, 0, ScaleOn("Dorian", 2));
    EXPECT_FALSE(rootOnly->ScaleLabelRect().IsValid());
    // The point lies 2 units right of the root label, where the name would begin if it were shown,
    // and 4 units below the frame's top at 20. It must open nothing, while the press on the root
    // label that follows opens the note pop-up.
    rootOnly->MouseDown(PPoint(rootOnly->RootLabelRect().right + 2, 24), 1, 1, 0);
    EXPECT_EQ(window->CountLayers(), 0);
    rootOnly->MouseDown(Middle(rootOnly->RootLabelRect()), 1, 1, 0);
    EXPECT_EQ(window->CountLayers(), 1);
}

TEST_F(ScaleSelector, TheLibraryMenuHoldsTheScaleLibrarysFoldersAndAPickApplies)
{
    // The folders as the library file gives them: the scales without a group at the top, one sub-menu per
    // group in order of first appearance.
    std::vector<std::string> top;
    // The map sorts its keys, so the order of first appearance has to be kept in a list of its
    // own.
    std::vector<std::string> groups;
    std::map<std::string, std::vector<std::string>> members;
    std::ifstream file(ShippedScales());
    const std::regex nameField("name=\"([^\"]*)\""), groupField("group2=\"([^\"]*)\"");
    for (std::string line; std::getline(file, line);)
    {
        std::smatch name, group;
        // Blank lines, comment lines and lines without a name field are passed over; what remains
        // counts as one scale per line.
        if (line.empty() || line[0] == '#' || !std::regex_search(line, name, nameField)) continue;
        if (!std::regex_search(line, group, groupField))
        {
            top.push_back(name[1]);
            continue;
        }
        // The lookup must come before the subscript below, because the subscript creates the entry
        // and the group would then look as if it had been seen already.
        if (members.find(group[1]) == members.end()) groups.push_back(group[1]);
        members[group[1]].push_back(name[1]);
    }
    // An unreadable file would leave the expected lists empty; stopping here keeps the comparisons
    // below from resting on nothing.
    ASSERT_FALSE(groups.empty());

    TestWindow testWindow;
    UIScaleController2 controller(0, 0);
    controller.SetScale(ScaleOn("Harmonic Minor", 4));
    controller.SetChangeHandler([this](UIScaleController2*) { ++changes; });
    // The test owns the content and the window merely borrows it through the raw pointer, hence
    // the detaching at the end. Locals are destroyed in reverse order, so the content goes before
    // the controller that built it.
    std::unique_ptr<UIElement> content(controller.PrepareScaleSelector());
    testWindow.Adopt(content.get());
    auto* field = dynamic_cast<UIMenuField*>(content->FindChild("other"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->Label(), "Select Other...");
    EXPECT_EQ(field->HelpText(), "Select a scale from the menu");
    UIPopUp* menu = field->GetPopUp();
    std::vector<std::string> shownTop, shownGroups;
    std::map<std::string, std::vector<std::string>> shownMembers;
    for (int i = 0; i < menu->CountItems(); ++i)
    {
        UIMenuItem* item = menu->ItemAt(i);
        // An item without a sub-menu is a scale at the top level; one with a sub-menu is a group,
        // whose label becomes the key for its members.
        if (item->SubMenu() == nullptr)
        {
            shownTop.emplace_back(item->Label().String());
            continue;
        }
        shownGroups.emplace_back(item->Label().String());
        for (int j = 0; j < item->SubMenu()->CountItems(); ++j)
        {
            UIMenuItem* member = item->SubMenu()->ItemAt(j);
            shownMembers[item->Label().String()].emplace_back(member->Label().String());
            // The mark must sit on the current scale and on no other member of the groups.
            EXPECT_EQ(member->IsMarked(), member->Label() == "Harmonic Minor") << member->Label().String();
        }
    }
    EXPECT_EQ(shownTop, top);
    EXPECT_EQ(shownGroups, groups);
    EXPECT_EQ(shownMembers, members);

    // Picking "Lydian" from the modes applies it on the shown root.
    testWindow.popUpAnswer = [](PPoint, UIPopUp* popUp) -> UIMenuItem*
    {
        for (int i = 0; i < popUp->CountItems(); ++i)
            if (UIPopUp* sub = popUp->ItemAt(i)->SubMenu())
                for (int j = 0; j < sub->CountItems(); ++j)
                    if (sub->ItemAt(j)->Label() == "Lydian") return sub->ItemAt(j);
        return nullptr;
    };
    const PRect frame = field->GetFrame();
    field->MouseDown(PPoint(frame.left + 2, frame.top + 2), 1, 1, 0);
    EXPECT_EQ(controller.GetScale().name, "Lydian");
    EXPECT_EQ(controller.GetScale().root, 4);
    // The handler was attached after the first SetScale, so the single call counted here comes
    // from the pick.
    EXPECT_EQ(changes, 1);
    UIElement::SetWindow(content.get(), nullptr);
}

TEST_F(ScaleSelector, TheChordsFollowBoxWritesTheOwnersIntAndTheHelpShowsTheScale)
{
    int32_t follow = 0;
    UIScaleController2 controller(0, 0);
    controller.SetScale(ScaleOn("Harmonic Minor", 4));
    controller.BindChordsFollow(&follow);
    // Both pop-ups write the same integer. The note pop-up finds 0 and its click makes it 1; the
    // scale pop-up must then show 1, and its click brings it back to 0.
    for (bool scalePopUp : {false, true})
    {
        TestWindow testWindow;
        std::unique_ptr<UIElement> content(scalePopUp ? controller.PrepareScaleSelector()
                                                      : controller.PrepareNoteSelector());
        testWindow.Adopt(content.get());
        // Limits come first, then the frame made from them, then the layout that places the
        // children; the click below needs the box's final frame to find its centre.
        content->CalculateGroupLimits();
        content->SetFrame(PRect(0, 0, content->PreferredWidth(), content->PreferredHeight()));
        content->RecalculateLayout(content->PreferredWidth(), content->PreferredHeight());
        auto* box = dynamic_cast<UIButton*>(content->FindChild("follow"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Label(), "Chords follow scale changes");
        EXPECT_EQ(box->GetState(), follow);
        const PPoint centre((box->GetFrame().left + box->GetFrame().right) / 2,
                            (box->GetFrame().top + box->GetFrame().bottom) / 2);
        // The press goes straight to the box and not through the window, so the window's record of
        // the pressed element is set by hand before the press and release.
        testWindow.fPressedElement = box;
        box->MouseDown(centre, 1, 1, 0);
        box->MouseUp(centre);
        EXPECT_EQ(follow, scalePopUp ? 0 : 1);
        UIElement::SetWindow(content.get(), nullptr);
    }

    struct row
    {
        int rootOnly, readOnly;
        std::string text;
    };
    // Root 4 is written as E. The root-only flag swaps the heading and leaves out the scale name,
    // and the read-only flag drops the blank line and the hint about clicking.
    const row rows[] = {
        {0, 0, "[b]Scale[/b] is E Harmonic Minor\n\nClick on the root note or scale name to set them"},
        {0, 1, "[b]Scale[/b] is E Harmonic Minor"},
        {1, 0, "[b]Root note[/b] is E\n\nClick on the root note set it, or use the mouse wheel"},
        {1, 1, "[b]Root note[/b] is E"},
    };
    for (const row& r : rows)
    {
        UIScaleController2 each(r.rootOnly, r.readOnly);
        each.SetScale(ScaleOn("Harmonic Minor", 4));
        std::unique_ptr<UIElement> help(each.BuildHelpElement());
        auto* text = dynamic_cast<UIString*>(help->ChildAt(0));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text->GetText().String()), r.text);
        auto* keyboard = dynamic_cast<UIKeyboard*>(help->FindChild("scalekb"));
        ASSERT_NE(keyboard, nullptr);
        EXPECT_FALSE(keyboard->selectable);
        EXPECT_EQ(keyboard->highlightNote1, 4);
        // E F# G A B C D#
        EXPECT_EQ(keyboard->GetSelectionMask(),
                  (1 << 4) | (1 << 6) | (1 << 7) | (1 << 9) | (1 << 11) | 1 | (1 << 3));
        EXPECT_EQ(keyboard->whiteSelectionToken, 0xFF0094FFu);
    }

    // The window asks for the help when it shows it: the element replaces the plain text.
    UIScaleController2 asked(0, 0);
    asked.SetScale(ScaleOn("Dorian", 2));
    asked.SetHelpText("old");
    asked.UpdateHelpText(PPoint(1, 1));
    EXPECT_EQ(asked.HelpText(), "");
    // The unique_ptr takes over the element and deletes it before the controller is destroyed, so
    // the last line of the test makes the controller let go of its pointer first.
    std::unique_ptr<UIElement> shown(asked.HelpElement());
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown->FindChild("scalekb"), nullptr);
    asked.SetHelpElement(nullptr);
}

TEST_F(ScaleSelector, ThePicturesOfTheSelectorAndItsPopUps)
{
    // Three states share one picture: the scale name under the mouse, an idle controller, and a
    // disabled one that shows the root alone. They stand 30 units apart, at 20, 50 and 80, so that
    // they do not overlap on a canvas 110 high.
    UIScaleController2* controller = Add(0, 0, ScaleOn("Harmonic Minor", 3));
    controller->MouseMoved(Middle(controller->ScaleLabelRect()), UI_TRANSIT_ENTERED, nullptr);
    UIScaleController2* plain = Add(0, 0, ScaleOn("Dorian", 2));
    plain->MoveTo(PPoint(20, 50), false);
    UIScaleController2* disabled = Add(1, 0, ScaleOn("Major", 9));
    disabled->MoveTo(PPoint(20, 80), false);
    disabled->SetEnabled(false);
    PDrawSurface surface = WindowCanvas(200, 110);
    for (UIScaleController2* each : {controller, plain, disabled})
    {
        // Clipping to the controller's own frame keeps its drawing off its neighbours; the full
        // clip is put back before the picture is compared.
        surface.SetClip(each->GetFrame());
        each->Draw(&surface);
    }
    surface.SetClip(surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "scale_selector"));

    int32_t follow = 1;
    // Binding the option makes the check box part of both pop-ups, and the value 1 has it drawn in
    // its switched-on state.
    controller->BindChordsFollow(&follow);
    for (bool scalePopUp : {false, true})
    {
        TestWindow testWindow;
        std::unique_ptr<UIElement> content(scalePopUp ? controller->PrepareScaleSelector()
                                                      : controller->PrepareNoteSelector());
        testWindow.Adopt(content.get());
        content->CalculateGroupLimits();
        const float width = content->PreferredWidth(), height = content->PreferredHeight();
        content->SetFrame(PRect(0, 0, width, height));
        content->RecalculateLayout(width, height);
        // The canvas is exactly as large as the pop-up's preferred size, cut to whole pixels, so a
        // change in the measured size also changes the picture.
        PDrawSurface picture = WindowCanvas(static_cast<int>(width), static_cast<int>(height));
        DrawElementTree(&picture, content.get(), picture.Bounds());
        EXPECT_TRUE(MatchesGolden(picture, scalePopUp ? "scale_selector_scales" : "scale_selector_notes"));
        UIElement::SetWindow(content.get(), nullptr);
    }
}

} // namespace
