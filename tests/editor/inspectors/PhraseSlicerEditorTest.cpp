// The "Slice Phrase" variation's editor in its row: what each control writes into the controller (settings,
// requests for a new formula, the formula's entries and signature), when it announces a change, and how the
// slice buttons show the stored formula.
#include "editor/inspectors/PhraseSlicerEditor.h"

#include "editor/inspectors/VariationListRows.h"
#include "generate/variations/PhraseOperationVariations.h"
#include "generate/variations/VariationDB.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIButtonGroup.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/UIURLString.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace slice = slice_phrase_param;
constexpr uint32_t kSlicerLocked = 0x40000000u;
constexpr uint32_t kSlicerMuted = 0x80000000u;

class PhraseSlicerEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controller = variations.FindVariation("Slice Phrase");
        ASSERT_NE(controller, nullptr);
        panel = std::make_unique<UIElement>(VERTICAL, "panel", 0, 0);
        tree = panel.get();
    }

    PhraseParameter& Parameter(int32_t index) { return controller->parameters[static_cast<size_t>(index)]; }
    PhraseParameter& Formula() { return Parameter(slice::kFormula); }

    void SetFormula(std::initializer_list<uint32_t> entries)
    {
        Formula().curve.RemoveAllPoints();
        int32_t position = 0;
        for (uint32_t entry : entries)
        {
            Formula().curve.AppendPoint(MIDICCPoint{});
            Formula().curve.MutablePointAt(position++)->tick = static_cast<int32_t>(entry);
        }
    }
    std::vector<uint32_t> Entries()
    {
        std::vector<uint32_t> entries;
        for (const MIDICCPoint& point : Formula().curve.Points())
            entries.push_back(static_cast<uint32_t>(point.tick));
        return entries;
    }

    // The editor with a change callback that stands in for the variation's run: it counts the calls and, when
    // run is set, takes the request as a run would.
    void Build(bool withCallback = true)
    {
        std::function<void()> changed;
        if (withCallback)
            changed = [this]
            {
                ++announced;
                requestsSeen.push_back(Formula().random_state.s1);
                if (run) Formula().random_state.s1 = 0;
            };
        CreatePhraseSlicerEditor(tree, controller.get(), changed);
    }

    template <typename T> T* Find(const char* name) { return dynamic_cast<T*>(tree->FindChild(name)); }
    UIElement* Slices() { return tree->FindChild("slices"); }
    UIButton* SliceButton(int position) { return dynamic_cast<UIButton*>(Slices()->ChildAt(position)); }
    std::vector<std::string> Labels()
    {
        std::vector<std::string> labels;
        for (int i = 0; i < Slices()->CountChildren(); ++i)
            labels.emplace_back(SliceButton(i)->Label().String());
        return labels;
    }
    static void Click(UIButton* button, int buttons, int modifiers)
    {
        button->MouseDown(PPoint(1, 1), buttons, 1, modifiers);
        button->MouseUp(PPoint(1, 1));
    }

    ThemeScope theme{"Dark V5"};
    VariationDB variations{nullptr};
    std::unique_ptr<PhraseController> controller;
    std::unique_ptr<UIElement> panel;
    // Where the editor was built; the window owns it once it is the window's root.
    UIElement* tree = nullptr;
    int announced = 0;
    std::vector<uint64_t> requestsSeen;
    bool run = true;
};

TEST_F(PhraseSlicerEditorTest, BuildsItsControlsAndShowsTheStoredFormula)
{
    SetFormula({2, 0 | kSlicerLocked, 1 | kSlicerMuted});
    Build();
    // Boundary, notes, the two slider groups, the caption row, the slice buttons.
    ASSERT_EQ(panel->CountChildren(), 6);
    EXPECT_EQ(panel->ChildAt(5), Slices());
    EXPECT_EQ(Labels(), (std::vector<std::string>{"3", "1", "-"}));
    EXPECT_EQ(SliceButton(0)->GetState(), 0);
    EXPECT_EQ(SliceButton(1)->GetState(), 1);
    EXPECT_STREQ(SliceButton(1)->HelpText().String(),
                 "Slice number 1 (Locked)\nClick to edit, Ctrl-click to mute/unmute.\nRight-click toggles "
                 "locked/unlocked state.");
    // 1/16 and 3/16 are not offered.
    auto* boundary = Find<UIUniversalController>("boundary");
    ASSERT_NE(boundary, nullptr);
    EXPECT_EQ(boundary->CountChoices(), 8);
    EXPECT_EQ(boundary->GetValue(), 4);
    // The sliders are the parameters' controls; the formula's is the button group.
    EXPECT_EQ(Parameter(slice::kCount).control, Find<UISliderControl2>("count"));
    EXPECT_EQ(Parameter(slice::kSilence).control, Find<UISliderControl2>("rest"));
    EXPECT_EQ(Formula().control, Slices());
    EXPECT_EQ(announced, 0);
}

// Each settings control: the value it writes, the request it leaves for the run, and that it announces.
TEST_F(PhraseSlicerEditorTest, SettingsWriteTheirValueAndRequest)
{
    Parameter(slice::kBoundary).value = 0;
    Build();
    auto* notes = Find<UIUniversalController>("nonoteslicing");
    auto* boundary = Find<UIUniversalController>("boundary");
    ASSERT_NE(notes, nullptr);
    // Slicing by notes leaves nothing for the Slice Notes choice to do.
    EXPECT_FALSE(notes->IsEnabled());
    boundary->ChooseValue(4);
    EXPECT_TRUE(notes->IsEnabled());
    EXPECT_EQ(Parameter(slice::kBoundary).value, 4);
    boundary->ChooseValue(0);
    EXPECT_FALSE(notes->IsEnabled());

    requestsSeen.clear();
    notes->ChooseValue(1);
    notes->ChooseValue(2);
    EXPECT_EQ(Parameter(slice::kNoteSlicing).value, 2);
    // "Split" asks for nothing of its own: the request stays as the run left it.
    EXPECT_EQ(requestsSeen, (std::vector<uint64_t>{slice_edit_mark::kChanged, slice_edit_mark::kDone}));

    struct slider_case
    {
        const char* name;
        int32_t index;
        uint64_t request;
    };
    for (const slider_case& c : {slider_case{"perm", slice::kPermutationSteps, slice_edit_mark::kRedraw},
                                 slider_case{"repeat", slice::kRepeat, slice_edit_mark::kRedraw},
                                 slider_case{"rest", slice::kSilence, slice_edit_mark::kRedraw}})
    {
        SCOPED_TRACE(c.name);
        auto* slider = Find<UISliderControl2>(c.name);
        ASSERT_NE(slider, nullptr);
        requestsSeen.clear();
        slider->SetValue(12.4f);
        // Every event counts, a drag move too; "%.0f" values are whole.
        slider->changeCallback(slider, UI_ACTION_CHANGING);
        EXPECT_EQ(Parameter(c.index).value, 12);
        EXPECT_EQ(requestsSeen, std::vector<uint64_t>{c.request});
    }
}

TEST_F(PhraseSlicerEditorTest, SliceCountSlicesOnPressAndReleaseOnly)
{
    Build();
    auto* count = Find<UISliderControl2>("count");
    ASSERT_NE(count, nullptr);
    count->SetValue(5);
    count->changeCallback(count, UI_ACTION_CHANGING);
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(Parameter(slice::kCount).value, 8);
    count->changeCallback(count, UI_ACTION_CHANGED);
    count->SetValue(6);
    count->changeCallback(count, UI_ACTION_CHANGING);
    count->changeCallback(count, UI_ACTION_FINISHED);
    EXPECT_EQ(requestsSeen, (std::vector<uint64_t>{slice_edit_mark::kChanged, slice_edit_mark::kChanged}));
    EXPECT_EQ(Parameter(slice::kCount).value, 6);
}

// The run lowers the count's maximum to what the boundary allows: the rebuild after it narrows the slider.
TEST_F(PhraseSlicerEditorTest, RebuildFollowsTheRunsFormulaAndCountLimit)
{
    CreatePhraseSlicerEditor(panel.get(), controller.get(),
                             [this]
                             {
                                 SetFormula({1, 0, 2, 3});
                                 Parameter(slice::kCount).max = 4;
                                 Parameter(slice::kCount).value = 4;
                                 Formula().random_state.s1 = 0;
                             });
    auto* count = Find<UISliderControl2>("count");
    auto* perm = Find<UISliderControl2>("perm");
    perm->SetValue(3);
    perm->changeCallback(perm, UI_ACTION_FINISHED);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"2", "1", "3", "4"}));
    EXPECT_EQ(count->Maximum(), 4);
    EXPECT_STREQ(count->RightCaption().String(), "4");
    EXPECT_EQ(count->GetValue(), 4);
}

// A request that no run takes is left pending after the waits; without a callback nothing waits at all.
TEST_F(PhraseSlicerEditorTest, UntakenRequestStaysPending)
{
    run = false;
    Build();
    auto* notes = Find<UIUniversalController>("nonoteslicing");
    notes->ChooseValue(1);
    EXPECT_EQ(Formula().random_state.s1, slice_edit_mark::kChanged);
    EXPECT_EQ(announced, 1);
}

TEST_F(PhraseSlicerEditorTest, CtrlClickMutesAndRightClickLocksWithoutRegenerating)
{
    SetFormula({0, 1, 3, 2});
    Parameter(slice::kCount).value = 4;
    Build();
    Formula().int_value = 0;
    Click(SliceButton(3), 1, 0x2);
    EXPECT_STREQ(SliceButton(3)->Label().String(), "-");
    EXPECT_EQ(Entries()[3], 2 | kSlicerMuted);
    EXPECT_EQ(announced, 1);
    // The hand-made formula carries the settings it was made for, so the next run keeps it.
    EXPECT_EQ(Formula().int_value, SliceSignature(4, 4, 0, 4));
    ASSERT_TRUE(RegeneratePhraseSlicer(Formula()));
    EXPECT_STREQ(SliceButton(3)->HelpText().String(),
                 "Slice number 3 (Muted)\nClick to edit, Ctrl-click to mute/unmute.\nRight-click toggles "
                 "locked/unlocked state.");

    announced = 0;
    Click(SliceButton(1), 2, 0);
    EXPECT_EQ(Entries()[1], 1 | kSlicerLocked);
    EXPECT_EQ(SliceButton(1)->GetState(), 1);
    EXPECT_STREQ(SliceButton(1)->Label().String(), "2");
    Click(SliceButton(1), 2, 0);
    EXPECT_EQ(Entries()[1], 1u);
    EXPECT_EQ(SliceButton(1)->GetState(), 0);
    EXPECT_EQ(announced, 0);
}

TEST_F(PhraseSlicerEditorTest, ResetOrderClearsLocksAndMutesButKeepsTheSignature)
{
    SetFormula({2 | kSlicerLocked, 0 | kSlicerMuted, 1});
    Formula().int_value = 1234;
    Build();
    Find<UIURLString>("resetorder")->onClick(nullptr);
    EXPECT_EQ(Entries(), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(Labels(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(SliceButton(0)->GetState(), 0);
    EXPECT_EQ(Formula().int_value, 1234);
    EXPECT_EQ(announced, 1);
}

// "RND!" on the slicer's row asks for a new order through the editor, which redraws from the run's result.
TEST_F(PhraseSlicerEditorTest, RandomButtonAsksForANewOrder)
{
    std::vector<int32_t> reported;
    variation_row_callbacks callbacks;
    callbacks.parameterChanged = [this, &reported](PhraseController*, int32_t index)
    {
        reported.push_back(index);
        requestsSeen.push_back(Formula().random_state.s1);
        SetFormula({3, 2, 1, 0});
        Formula().random_state.s1 = 0;
    };
    controller->flags |= PhraseControllerFlags::kRandom;
    UIElement* built = nullptr;
    std::unique_ptr<UIListItem> row(
        PrepareVariationListItemV4(nullptr, &built, controller.get(), true, false, callbacks));
    std::unique_ptr<UIElement> rowPanel(built);
    ASSERT_NE(rowPanel, nullptr);
    panel.reset();
    auto* random = dynamic_cast<UIButton*>(row->FindChild("RANDOMIZEVARIATION"));
    ASSERT_NE(random, nullptr);
    random->Invoke(1);
    EXPECT_EQ(reported, std::vector<int32_t>{slice::kFormula});
    EXPECT_EQ(requestsSeen, std::vector<uint64_t>{slice_edit_mark::kRedraw});
    EXPECT_NE(Formula().flags & PhraseParameter::kChanged, 0u);
    auto* slices = rowPanel->FindChild("slices");
    ASSERT_NE(slices, nullptr);
    ASSERT_EQ(slices->CountChildren(), 4);
    EXPECT_STREQ(dynamic_cast<UIButton*>(slices->ChildAt(0))->Label().String(), "4");
    // Once the row is gone its editor no longer answers for the formula.
    rowPanel.reset();
    EXPECT_FALSE(RegeneratePhraseSlicer(Formula()));
}

TEST_F(PhraseSlicerEditorTest, PanelLooksAsBefore)
{
    SetFormula({2, 0 | kSlicerLocked, 1 | kSlicerMuted, 3, 5, 4, 7, 6});
    UIElement* built = nullptr;
    std::unique_ptr<UIListItem> row(
        PrepareVariationListItemV4(nullptr, &built, controller.get(), true, false, {}));
    std::unique_ptr<UIElement> rowPanel(built);
    ASSERT_NE(rowPanel, nullptr);
    rowPanel->CalculateGroupLimits();
    const float width = 420;
    const float height = std::max(60.0f, rowPanel->PreferredHeight());
    rowPanel->SetFrame(PRect(0, 0, width, height));
    for (int pass = 0; pass < 6 && rowPanel->LayoutChildren(width, height); ++pass)
        rowPanel->CalculateGroupLimits();
    PDrawSurface surface = WindowCanvas(static_cast<int>(width), static_cast<int>(height));
    UIWindowBase::DrawDetached(rowPanel.get(), PRect(0, 0, width, height), &surface);
    EXPECT_TRUE(MatchesGolden(surface, "phrase_slicer_editor"));
}

// The Replace/Mute layer opens only in a window; choosing a slice number replaces the whole entry.
class PhraseSlicerLayerTest : public PhraseSlicerEditorTest
{
protected:
    void SetUp() override
    {
        Platform::SetCurrent(&platform);
        PhraseSlicerEditorTest::SetUp();
    }
    void TearDown() override { Platform::SetCurrent(nullptr); }

    HeadlessPlatform platform;
};

UIButton* ButtonLabelled(UIElement* root, const char* label)
{
    UIElement* found = root->FindIf(
        [label](UIElement* e)
        {
            auto* b = dynamic_cast<UIButton*>(e);
            return b != nullptr && std::string(b->Label().String()) == label;
        });
    return dynamic_cast<UIButton*>(found);
}

TEST_F(PhraseSlicerLayerTest, ReplacingALockedMutedSliceGivesAPlainEntry)
{
    SetFormula({0, 1, 2 | kSlicerLocked | kSlicerMuted, 3, 4, 5});
    Build();
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 600, 400), "slicer", "Slicer");
    window->Run();
    UIElement* root = panel.release();
    ASSERT_TRUE(window->LockWindow());
    window->SetRootElement(root, nullptr, true, false);
    root->SetFrame(PRect(0, 0, 600, 400));
    window->UnlockWindow();
    const int32_t layers = window->CountLayers();

    // Without Ctrl a left click opens the layer; nothing changes yet.
    Click(SliceButton(2), 1, 0);
    ASSERT_EQ(window->CountLayers(), layers + 1);
    EXPECT_EQ(announced, 0);
    UIElement* content = window->LayerAt(window->CountLayers() - 1)->element;
    ASSERT_NE(content, nullptr);
    UIElement* numbers = content->FindChild("slicenumbers");
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(numbers->CountChildren(), 6);
    EXPECT_EQ(dynamic_cast<UIButton*>(numbers->ChildAt(2))->GetState(), 1);
    EXPECT_NE(ButtonLabelled(content, "Unmute Slice"), nullptr);

    // The choice closes the layer, which deletes the pressed button: no release follows.
    dynamic_cast<UIButton*>(numbers->ChildAt(4))->MouseDown(PPoint(1, 1), 1, 1, 0);
    EXPECT_EQ(Entries()[2], 4u);
    EXPECT_STREQ(SliceButton(2)->Label().String(), "5");
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(window->CountLayers(), layers);
    window->Quit();
}
} // namespace
