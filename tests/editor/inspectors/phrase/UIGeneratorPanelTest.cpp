// The parameter panels of generated phrases: which control each parameter gets and what a change writes,
// the rhythm length link, and the Generator page working on its copy of the inspected phrase.
#include "editor/inspectors/phrase/UIGeneratorPanel.h"
#include "editor/inspectors/phrase/GeneratorMarkovContour.h"
#include "editor/inspectors/phrase/ManualRhythmEditor.h"
#include "editor/inspectors/phrase/UIPhraseInspector.h"
#include "editor/inspectors/phrase/UIPhraseLengthSelector.h"

#include "tests/editor/EditorFilesFixture.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/support/FluidSynthPeak.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"

#include "editor/DragSources.h"
#include "editor/EditorExports.h"
#include "editor/browsers/UIPhraseDB.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "generate/generators/GeneratorRegistry.h"
#include "generate/generators/GeneratorSetups.h"
#include "generate/generators/MarkovGenerators.h"
#include "generate/generators/MarkovState.h"
#include "generate/generators/UtilityControllers.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/phrase/AllowedNotes.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/RhythmDB.h"
#include "model/song/CompositionHistory.h"
#include "ui/controls/UISlider3Control.h"
#include "ui/controls/UISliderControl.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIDropTarget.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/widgets/UIAllowedNotesController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
PhraseParameter& AddGenPanelParameter(PhraseController& controller, int32_t kind, const char* label,
                                      uint32_t flags = 0x1, float value = 0, float min = 0, float max = 10)
{
    PhraseParameter& parameter = controller.AddParameter();
    parameter.kind = kind;
    parameter.label = label;
    parameter.flags = flags;
    parameter.value = value;
    parameter.min = min;
    parameter.max = max;
    parameter.format = "%.0f";
    return parameter;
}

// Every element of the tree, depth first.
void CollectGenPanelElements(UIElement* element, std::vector<UIElement*>& out)
{
    if (element == nullptr) return;
    out.push_back(element);
    for (int i = 0; i < element->CountChildren(); ++i)
        CollectGenPanelElements(element->ChildAt(i), out);
}

template <typename T> std::vector<T*> GenPanelControls(UIElement* root)
{
    std::vector<UIElement*> all;
    CollectGenPanelElements(root, all);
    std::vector<T*> found;
    for (UIElement* element : all)
        if (auto* typed = dynamic_cast<T*>(element)) found.push_back(typed);
    return found;
}

struct gen_panel_item
{
    std::string text;
    float val = -1;
    bool enabled = true;
    bool marked = false;
    bool separator = false;
};

std::vector<gen_panel_item> GenPanelItems(UIMenuField* field)
{
    std::vector<gen_panel_item> items;
    for (UIMenuItem* item : field->GetPopUp()->Items())
    {
        gen_panel_item entry;
        entry.separator = item->IsSeparator();
        entry.text = item->Label().String();
        entry.enabled = item->IsEnabled();
        entry.marked = item->IsMarked();
        if (item->Message() != nullptr) entry.val = item->Message()->GetFloat("val", -1);
        items.push_back(entry);
    }
    return items;
}

struct gen_panel_report
{
    int32_t index;
    int32_t reason;
};
} // namespace

TEST(GeneratorLabelTest, TitlesChoicesSeparatorsAndDisabledChoicesKeepTheirNumbers)
{
    struct label_case
    {
        const char* label;
        bool bits;
        const char* title;
        std::vector<std::string> texts; // "-" separator, "~x" disabled, "#x" left out
    };
    const std::vector<label_case> cases = {
        {"Level|Low|-|High", false, "Level", {"Low", "-", "High"}},
        {"Mode|A|-|B|-C", false, "Mode", {"A", "-", "B", "~C"}},
        {"Caption only", false, "Caption only", {}},
        {"Options|A|#hidden|B", true, "Options", {"A", "#hidden", "B"}},
        {"Options|A|#hidden|B", false, "Options", {"A", "#hidden", "B"}},
        {"|", false, "", {""}},
    };
    for (const label_case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const generator_label parsed = ParseGeneratorLabel(PString(c.label), c.bits);
        EXPECT_EQ(std::string(parsed.title.String()), c.title);
        ASSERT_EQ(parsed.choices.size(), c.texts.size());
        for (size_t i = 0; i < c.texts.size(); ++i)
        {
            const generator_choice& choice = parsed.choices[i];
            EXPECT_EQ(choice.number, static_cast<int32_t>(i));
            const std::string& want = c.texts[i];
            EXPECT_EQ(choice.separator, want == "-");
            EXPECT_EQ(choice.disabled, !want.empty() && want[0] == '~');
            EXPECT_EQ(choice.leftOut, c.bits && !want.empty() && want[0] == '#');
            if (want != "-")
            {
                EXPECT_EQ(std::string(choice.text.String()), want[0] == '~' ? want.substr(1) : want);
            }
        }
    }
    // A runaway label keeps what its kind can number: a bit menu 31 bits, the others a bounded list.
    std::string runaway = "Bits";
    for (int i = 0; i < 5000; ++i)
        runaway += "|x";
    EXPECT_EQ(ParseGeneratorLabel(PString(runaway.c_str()), true).choices.size(), 31u);
    EXPECT_EQ(ParseGeneratorLabel(PString(runaway.c_str()), false).choices.size(),
              static_cast<size_t>(kGeneratorChoiceLimit));
}

TEST(GeneratorLabelTest, SliderAndIntegerValuesStayInRange)
{
    PhraseParameter parameter;
    parameter.min = 10;
    parameter.max = 0;
    parameter.value = 25;
    EXPECT_FLOAT_EQ(GeneratorSliderValue(parameter), 10);
    parameter.value = -3;
    EXPECT_FLOAT_EQ(GeneratorSliderValue(parameter), 0);
    parameter.value = NAN;
    EXPECT_FLOAT_EQ(GeneratorSliderValue(parameter), 0);
    EXPECT_EQ(GeneratorIntValue(NAN), 0);
    EXPECT_EQ(GeneratorIntValue(1e20f), 2147483520);
    EXPECT_EQ(GeneratorIntValue(-1e20f), INT32_MIN);
    EXPECT_EQ(GeneratorIntValue(5.7f), 5);
}

// One control per shown parameter; the reports name the full-list index and why.
TEST(GenerateUITest, DescriptorsBuildTheirControlsAndReportTheirFullIndex)
{
    PhraseController controller;
    AddGenPanelParameter(controller, 0, "Hidden", 0x40, 3);
    AddGenPanelParameter(controller, 0, "Density", 0x1, 25); // out of range
    AddGenPanelParameter(controller, 3, "Level|Low|-|High", 0x1, 2);
    AddGenPanelParameter(controller, 6, "Bits|A|#B|C", 0x0, 5);
    AddGenPanelParameter(controller, 2, "Swing", 0x1, 0.5f);
    AddGenPanelParameter(controller, 7, "Function", 0x1); // no control
    AddGenPanelParameter(controller, 11, "Phrases", 0x1); // no control
    AddGenPanelParameter(controller, 15, "Feel|Straight|Swung", 0x1, 1);
    AddGenPanelParameter(controller, 4, "Split", 0x1, 30, 0, 100).value2 = 20;
    AddGenPanelParameter(controller, 3, "Empty|Only", 0x1, 7); // one choice, value not a choice
    // The list is complete: the panel's controls keep the parameters' places from here on.
    PhraseParameter& density = controller.parameters[1];
    PhraseParameter& box = controller.parameters[4];
    PhraseParameter& choice = controller.parameters[7];
    PhraseParameter& three = controller.parameters[8];

    std::vector<gen_panel_report> reports;
    std::unique_ptr<UIElement> panel(GenerateUI(&controller, 0,
                                                [&](PhraseController* c, int32_t index, int32_t reason)
                                                {
                                                    EXPECT_EQ(c, &controller);
                                                    reports.push_back({index, reason});
                                                }));
    ASSERT_EQ(panel->CountChildren(), 7);

    auto sliders = GenPanelControls<UISliderControl>(panel.get());
    auto* densitySlider = dynamic_cast<UISliderControl*>(panel->ChildAt(0));
    ASSERT_NE(densitySlider, nullptr);
    EXPECT_FLOAT_EQ(densitySlider->RawValue(), 10); // clamped into 0..10 without a report
    EXPECT_FLOAT_EQ(densitySlider->Position1(), 1);
    EXPECT_TRUE(reports.empty());
    densitySlider->changeCallback(densitySlider, UI_ACTION_CHANGED);
    densitySlider->changeCallback(densitySlider, UI_ACTION_CHANGING);
    densitySlider->changeCallback(densitySlider, UI_ACTION_FINISHED);
    EXPECT_FLOAT_EQ(density.value, 10);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].index, 1); // the hidden parameter before it still counts
    EXPECT_EQ(reports[0].reason, edit_reason::kPressed);
    EXPECT_EQ(reports[1].reason, edit_reason::kChanging);
    EXPECT_EQ(reports[2].reason, edit_reason::kSet);

    auto* levelMenu = dynamic_cast<UIMenuField*>(panel->ChildAt(1));
    ASSERT_NE(levelMenu, nullptr);
    EXPECT_TRUE(levelMenu->IsEnabled());
    EXPECT_EQ(std::string(levelMenu->Label().String()), "High");
    const auto levelItems = GenPanelItems(levelMenu);
    ASSERT_EQ(levelItems.size(), 3u);
    EXPECT_EQ(levelItems[0].text, "Low");
    EXPECT_FLOAT_EQ(levelItems[0].val, 0);
    EXPECT_TRUE(levelItems[1].separator);
    EXPECT_FLOAT_EQ(levelItems[2].val, 2);
    EXPECT_TRUE(levelItems[2].marked);

    auto* bitsMenu = dynamic_cast<UIMenuField*>(panel->ChildAt(2));
    ASSERT_NE(bitsMenu, nullptr);
    EXPECT_FALSE(bitsMenu->IsEnabled()); // flag 0x1 clear
    const auto bitItems = GenPanelItems(bitsMenu);
    ASSERT_EQ(bitItems.size(), 2u);
    EXPECT_FLOAT_EQ(bitItems[0].val, 1);
    EXPECT_FLOAT_EQ(bitItems[1].val, 4);
    EXPECT_TRUE(bitItems[0].marked && bitItems[1].marked);

    auto* swing = dynamic_cast<UICheckBox*>(panel->ChildAt(3));
    ASSERT_NE(swing, nullptr);
    EXPECT_EQ(swing->GetState(), 1);
    swing->Invoke(1);
    EXPECT_FLOAT_EQ(box.value, 0);
    EXPECT_EQ(reports.back().index, 4);
    EXPECT_EQ(reports.back().reason, edit_reason::kSet);

    auto* feel = dynamic_cast<UIUniversalController*>(panel->ChildAt(4));
    ASSERT_NE(feel, nullptr);
    EXPECT_EQ(feel->CountChoices(), 2);
    EXPECT_EQ(feel->GetValue(), 1);
    feel->fAction(feel, 0);
    EXPECT_FLOAT_EQ(choice.value, 0);
    EXPECT_EQ(reports.back().index, 7);

    auto* split = dynamic_cast<UISlider3Control*>(panel->ChildAt(5));
    ASSERT_NE(split, nullptr);
    split->changeCallback(split, UI_ACTION_FINISHED);
    EXPECT_FLOAT_EQ(three.value, 30);
    EXPECT_FLOAT_EQ(three.value2, 20);
    EXPECT_FLOAT_EQ(three.value3, 50);
    EXPECT_EQ(reports.back().index, 8);

    auto* empty = dynamic_cast<UIMenuField*>(panel->ChildAt(6));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(std::string(empty->Label().String()), "Select");
    EXPECT_EQ(sliders.size(), 2u); // the density slider and the three-part slider's bar
}

// Sliders flagged 0x100 ... 0x200 stand in one row; other kinds met meanwhile stand above it; a row the list
// leaves open is still shown.
// The controls' width is kept with the font manager's sizes, not for the process: an editor that set a large
// font (a large screen, or the user's size) and put the sizes back at its end leaves the next editor's
// controls as wide as a fresh process makes them.
TEST(GenerateUITest, TheControlWidthIsMeasuredAgainOnceAnEditorsFontSizesGoBack)
{
    PFontManager* fonts = PFontManager::Get();
    fonts->LoadEmbeddedFonts();
    const PFontManager::SizeState before = fonts->Sizes();
    fonts->ResetSizes();
    fonts->SetUserSizeOffset(12);
    const float large = GeneratorControlWidth();
    fonts->ResetSizes();
    const float again = GeneratorControlWidth();
    int32_t width = 0, height = 0;
    fonts->StringWidth("Note Repetition Probab", &width, &height, nullptr);
    fonts->RestoreSizes(before);
    EXPECT_GT(large, again);
    EXPECT_FLOAT_EQ(again, 2.0f * static_cast<float>(width)) << "as at the base size";
}

TEST(GenerateUITest, SliderRowsCloseWhereTheListSaysOrAtTheEnd)
{
    PhraseController controller;
    AddGenPanelParameter(controller, 0, "A", 0x101);
    AddGenPanelParameter(controller, 2, "Box", 0x1);
    AddGenPanelParameter(controller, 21, "B", 0x1);
    AddGenPanelParameter(controller, 0, "C", 0x201);
    AddGenPanelParameter(controller, 0, "Open", 0x101);
    std::unique_ptr<UIElement> panel(GenerateUI(&controller, 0, [](PhraseController*, int32_t, int32_t) {}));
    ASSERT_EQ(panel->CountChildren(), 3);
    EXPECT_NE(dynamic_cast<UICheckBox*>(panel->ChildAt(0)), nullptr);
    UIElement* row = panel->ChildAt(1);
    ASSERT_EQ(row->CountChildren(), 3);
    for (int i = 0; i < 3; ++i)
    {
        auto* slider = dynamic_cast<UISliderControl*>(row->ChildAt(i));
        ASSERT_NE(slider, nullptr);
        EXPECT_FLOAT_EQ(slider->MinWidth(), 80);
        EXPECT_FLOAT_EQ(slider->MaxWidth(), 130);
    }
    EXPECT_EQ(dynamic_cast<UISliderControl*>(row->ChildAt(1))->trackColor, 0xFF009050u);
    EXPECT_EQ(panel->ChildAt(2)->CountChildren(), 1);

    std::unique_ptr<UIElement> none(GenerateUI(&controller, 0, GenerateCallback()));
    EXPECT_EQ(none->CountChildren(), 0);
}

TEST(RhythmLengthTextTest, LengthsReadAsTheRhythmMenusWriteThem)
{
    const std::vector<std::pair<int32_t, std::string>> cases = {
        {1024, "4/4"},       {384, "3/8"},         {320, "5/16"},
        {1120, "4/4+3/32"},  {1027, "4/4+3/1024"}, {1040, "4/4+1/64"},
        {1032, "4/4+1/128"}, {1028, "4/4+1/256"},  {1026, "4/4+1/512"},
    };
    for (const auto& [ticks, text] : cases)
        EXPECT_EQ(std::string(RhythmLengthText(ticks).String()), text) << ticks;

    PhraseController controller;
    const std::vector<std::tuple<int32_t, int32_t, std::string>> links = {
        {-3, 0, "3 bars"},         {-1, 0, "1 bar"},   {0, 0, "Phrase"},
        {0, 2048, "Phrase (8/4)"}, {384, 2048, "3/8"}, {INT32_MIN, 0, "2147483647 bars"},
    };
    for (const auto& [length, phrase, text] : links)
    {
        controller.rhythm_length = length;
        UIPhraseLengthSelector selector(&controller, phrase, true, nullptr);
        EXPECT_EQ(std::string(selector.GetLengthText().String()), text) << length;
        EXPECT_EQ(std::string(selector.GetText().String()), text);
    }
}

// The layer writes at once and tells the owner once, when it closes.
TEST(RhythmLengthEditorTest, OperationsOrderAndLengthAreWrittenIntoTheController)
{
    PhraseController controller;
    controller.rhythm_length = 0;
    controller.repeat_variations = 0x0C0C0C0C | 0x01010101;
    controller.repeat_variation_amount = 7; // not an offered order
    int changes = 0;
    UIPhraseLengthSelector selector(&controller, 4096, true, [&](PhraseController*) { ++changes; });
    std::unique_ptr<UIElement> layer(selector.PrepareEditorLayer());
    auto boxes = GenPanelControls<UICheckBox>(layer.get());
    auto labelled = [&](const char* label) -> UICheckBox*
    {
        for (UICheckBox* box : boxes)
            if (std::string(box->Label().String()) == label) return box;
        return nullptr;
    };
    ASSERT_NE(labelled("Insert"), nullptr);
    EXPECT_EQ(labelled("Insert")->GetState(), 1);
    EXPECT_EQ(labelled("Change")->GetState(), 1);
    EXPECT_EQ(labelled("Shift")->GetState(), 0);
    labelled("Insert")->Invoke(1);
    EXPECT_EQ(static_cast<uint32_t>(controller.repeat_variations), 0x01010101u);
    labelled("Insert")->Invoke(1);
    EXPECT_EQ(static_cast<uint32_t>(controller.repeat_variations), 0x05050505u);

    auto menus = GenPanelControls<UIMenuField>(layer.get());
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(std::string(menus[0]->Label().String()), "Select");

    EXPECT_EQ(labelled("Same as phrase length")->GetState(), 1);
    // The length radio (no text, the first of the two) takes the length control's 1024 ticks.
    std::vector<UICheckBox*> unnamed;
    for (UICheckBox* box : boxes)
        if (box->Label().IsEmpty()) unnamed.push_back(box);
    ASSERT_EQ(unnamed.size(), 2u);
    unnamed[0]->Invoke(1);
    EXPECT_EQ(controller.rhythm_length, 1024);
    unnamed[1]->Invoke(1);
    EXPECT_EQ(controller.rhythm_length, -1);
    labelled("Scale to phrase length")->Invoke(1);
    EXPECT_EQ(controller.stretch_to_length, 1);
    EXPECT_FALSE(labelled("Remove")->IsEnabled());
    EXPECT_EQ(changes, 0);
    selector.EditorClosed();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(std::string(selector.GetText().String()), "1 bar");
}

namespace
{
Song* MakeGenPanelSong()
{
    auto* song = new Song;
    SongFragment* root = song->rootFragment;
    root->tempo = 120.0f;
    root->signature = TimeSignature::FourFour();
    auto* part = new SongFragment;
    root->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    for (int i = 0; i < 4; ++i)
    {
        auto* slot = new SongFragment;
        slot->length = 1024;
        line->AddChild(slot);
    }
    song->SetStructureChanged(false);
    song->UpdateStructure();
    song->AddInstrumentTrack(nullptr, 0);
    return song;
}

class GeneratorPageTest : public EditorFilesTest
{
protected:
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        OnWindow(
            [&]
            {
                editor->ReplaceSong(MakeGenPanelSong(), false, nullptr);
                inspector = new UIPhraseInspector(editor->GetBusContext(), editor.get(), false);
                tabbed = inspector->CreateTabbedPhraseView();
                auto placed = std::make_unique<PhraseInstance>();
                placed->definition.name = "Generated";
                placed->definition.flags |= PhraseDef::kGenerated;
                auto generator = std::make_unique<PhraseController>();
                generator->name = "Dummy";
                AddGenPanelParameter(*generator, 0, "Density", 0x1, 4);
                AddGenPanelParameter(*generator, 3, "Mode|A|-|B|-C", 0x1, 2);
                AddGenPanelParameter(*generator, 0, "Hidden", 0x40, 1);
                AddGenPanelParameter(*generator, 6, "Options|A|#hidden|B", 0x1, 5).key = "veloequal";
                placed->definition.note_generator = std::move(generator);
                placed->definition.length = 1024;
                placed->length = 1024;
                placed->selected = 1;
                target = Current()->GetTrack(0)->AddNewPhrase(std::move(placed), 1024);
                inspector->SetSelection(target, 0, nullptr);
            });
    }
    // The tabbed view is in no window: the test lets it go after the inspector that fills its pages.
    void TearDown() override
    {
        OnWindow(
            [&]
            {
                delete inspector;
                inspector = nullptr;
                delete tabbed;
                tabbed = nullptr;
            });
        EditorFilesTest::TearDown();
    }
    bool Send(PMessage message)
    {
        bool handled = false;
        OnWindow([&] { handled = inspector->MessageReceived(&message); });
        return handled;
    }
    // The phrase opened in the inspector afresh, as a click on it opens it: the copy is made again.
    void OpenGenPanelPhrase()
    {
        PMessage open(FourCC("open"));
        open.AddPointer("phrase", target);
        inspector->MessageReceived(&open);
    }

    UIPhraseInspector* inspector = nullptr;
    UIElement* tabbed = nullptr;
    PhraseInstance* target = nullptr;
};
} // namespace

// The page shows the generator's controls above the preview of the edited copy; a change reaches the copy
// only, and the song's phrase takes it when applied.
TEST_F(GeneratorPageTest, ControlsEditTheCopyAndApplyingTakesItIntoTheComposition)
{
    UIElement* page = inspector->GeneratorPage();
    ASSERT_NE(page, nullptr);
    PhraseInstance* edited = nullptr;
    std::vector<UISliderControl*> sliders;
    std::vector<UIMenuField*> menus;
    OnWindow(
        [&]
        {
            edited = inspector->EditedPhrase();
            sliders = GenPanelControls<UISliderControl>(page);
            menus = GenPanelControls<UIMenuField>(page);
        });
    ASSERT_NE(edited, nullptr);
    EXPECT_NE(edited, target);
    ASSERT_EQ(sliders.size(), 1u);
    ASSERT_EQ(menus.size(), 2u);
    const PMessage* slider = sliders[0]->Message();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->what, FourCC("ge!!"));
    EXPECT_EQ(const_cast<PMessage*>(slider)->GetInt32("cont", -1), 0);

    const auto modeItems = GenPanelItems(menus[0]);
    ASSERT_EQ(modeItems.size(), 4u);
    EXPECT_FLOAT_EQ(modeItems[0].val, 0);
    EXPECT_TRUE(modeItems[1].separator);
    EXPECT_FLOAT_EQ(modeItems[2].val, 2);
    EXPECT_TRUE(modeItems[2].marked);
    EXPECT_EQ(modeItems[3].text, "C");
    EXPECT_FLOAT_EQ(modeItems[3].val, 3);
    EXPECT_FALSE(modeItems[3].enabled);
    const auto optionItems = GenPanelItems(menus[1]);
    ASSERT_EQ(optionItems.size(), 2u);
    EXPECT_FLOAT_EQ(optionItems[1].val, 4);
    EXPECT_TRUE(optionItems[0].marked && optionItems[1].marked);
    EXPECT_EQ(menus[1]->GetPopUp()->ItemAt(0)->Message()->GetInt32("cont", -1), 3);

    bool warned = false;
    OnWindow(
        [&]
        {
            for (UIString* text : GenPanelControls<UIString>(page))
                warned = warned ||
                         std::string(text->GetText().String()).find("absolute notes") != std::string::npos;
        });
    EXPECT_TRUE(warned);

    // A drag's press and a menu choice change the copy, never the song's phrase.
    PMessage press(*slider);
    press.SetFloat("value", 7);
    press.SetInt32("event", 1);
    EXPECT_TRUE(Send(press));
    PMessage toggle(*menus[1]->GetPopUp()->ItemAt(1)->Message());
    EXPECT_TRUE(Send(toggle));
    OnWindow(
        [&]
        {
            ASSERT_EQ(inspector->EditedPhrase(), edited);
            EXPECT_FLOAT_EQ(edited->definition.note_generator->parameters[0].value, 7);
            EXPECT_FLOAT_EQ(edited->definition.note_generator->parameters[3].value, 1);
            EXPECT_FLOAT_EQ(target->definition.note_generator->parameters[0].value, 4);
        });

    EXPECT_TRUE(Send(PMessage(FourCC("AplP"))));
    OnWindow(
        [&]
        {
            EXPECT_FLOAT_EQ(target->definition.note_generator->parameters[0].value, 7);
            EXPECT_FLOAT_EQ(target->definition.note_generator->parameters[3].value, 1);
        });
}

// The same phrase again keeps the copy's edits; a phrase that is no generator shows why on both pages.
TEST_F(GeneratorPageTest, RebuildsKeepTheCopyAndOtherPhrasesSayWhyNothingShows)
{
    OnWindow(
        [&]
        {
            PhraseInstance* edited = inspector->EditedPhrase();
            ASSERT_NE(edited, nullptr);
            edited->definition.note_generator->parameters[0].value = 9;
            inspector->SetSelection(target, 0, nullptr);
            EXPECT_EQ(inspector->EditedPhrase(), edited);
            EXPECT_FLOAT_EQ(inspector->EditedPhrase()->definition.note_generator->parameters[0].value, 9);
            EXPECT_NE(inspector->ApplyButton(), nullptr);

            target->definition.flags &= ~PhraseDef::kGenerated;
            inspector->SetSelection(target, 0, nullptr);
            EXPECT_EQ(inspector->EditedPhrase(), nullptr);
            for (UIElement* page : {inspector->GeneratorPage(), inspector->RhythmPage()})
            {
                auto texts = GenPanelControls<UIString>(page);
                ASSERT_FALSE(texts.empty());
                EXPECT_EQ(
                    std::string(texts[0]->GetText().String()),
                    "Selected phrase is not a generator.\nSelect a phrase generator to edit its properties.");
            }
        });
}

// Auto-apply takes the copy into the composition at once and leaves nothing to press.
TEST_F(GeneratorPageTest, AutoApplyAppliesAtOnceAndDisablesApply)
{
    OnWindow(
        [&]
        {
            inspector->EditedPhrase()->definition.note_generator->parameters[0].value = 2;
            UICheckBox* autoApply = nullptr;
            for (UICheckBox* box : GenPanelControls<UICheckBox>(inspector->GeneratorPage()))
                if (std::string(box->Label().String()) == "Auto-Apply") autoApply = box;
            ASSERT_NE(autoApply, nullptr);
            autoApply->SetState(1);
            autoApply->Invoke(1);
            EXPECT_TRUE(inspector->AutoApply());
            EXPECT_FALSE(inspector->ApplyButton()->IsEnabled());
            EXPECT_FLOAT_EQ(target->definition.note_generator->parameters[0].value, 2);
        });
}

namespace
{
// The kinds the panels build a control for; the generator page's kind 22 only with its hook.
bool GenPanelBuildsKind(int32_t kind, bool generatorPage)
{
    switch (kind)
    {
    case 0:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 15:
    case 16:
    case 17:
    case 18:
    case 21:
        return true;
    case 8:
    case 11:
    case 13:
    case 14:
    // The percussion, piano chord pattern and strum pattern generators' own panels.
    case 23:
    case 24:
    case 25:
    // The Markov walk's contour pictures, "Restore original phrase", "Edit in 'Melody Editor'" and the
    // allowed notes.
    case 20:
    case 28:
    case 30:
    case 32:
    // The Markov generators' phrase and MIDI file drops.
    case 33:
    case 34:
    case 36:
    case 100:
        return generatorPage;
    case 9:
    case 35:
        return !generatorPage;
    default:
        return false;
    }
}

} // namespace

// Every built-in generator's parameter list builds its panel, one control for each shown parameter of a
// kind the panel knows, and the rhythm generators' lists the generic panel.
TEST(GenerateUITest, EveryBuiltInGeneratorBuildsOneControlPerShownParameter)
{
    for (const BuiltInGenerator& generator : BuiltInGenerators())
    {
        SCOPED_TRACE(generator.name);
        std::unique_ptr<PhraseDef> def = BuildGeneratorDef(generator);
        ASSERT_NE(def, nullptr);
        PhraseController* controller = def->note_generator.get();
        if (controller == nullptr) continue;
        int32_t expected = 0;
        for (const PhraseParameter& parameter : controller->parameters)
            if ((parameter.flags & PhraseParameter::kHidden) == 0 &&
                GenPanelBuildsKind(parameter.kind, false))
                ++expected;
        if (!generator.rhythm) continue;
        std::unique_ptr<UIElement> panel(
            GenerateUI(controller, 0, [](PhraseController*, int32_t, int32_t) {}));
        int32_t built = 0;
        for (int i = 0; i < panel->CountChildren(); ++i)
        {
            UIElement* child = panel->ChildAt(i);
            built += std::strcmp(child->GetName() != nullptr ? child->GetName() : "", "generator_row") == 0
                         ? child->CountChildren()
                         : 1;
        }
        EXPECT_EQ(built, expected);
    }
}

// Each built-in phrase generator on the Generator page: every shown parameter of a kind the page knows has
// its control (and a kind-22 button only with its hook); the copy is what the controls point into.
TEST_F(GeneratorPageTest, EveryBuiltInPhraseGeneratorShowsItsParameters)
{
    RegisterBuiltInGenerators(nullptr);
    for (const BuiltInGenerator& generator : BuiltInGenerators())
    {
        if (generator.rhythm) continue;
        SCOPED_TRACE(generator.name);
        std::unique_ptr<PhraseDef> def = BuildGeneratorDef(generator);
        ASSERT_NE(def, nullptr);
        OnWindow(
            [&]
            {
                target->definition.CopyFrom(*def, true);
                target->definition.flags |= PhraseDef::kGenerated;
                if (target->definition.length <= 0) target->definition.length = 1024;
                OpenGenPanelPhrase();
                PhraseInstance* edited = inspector->EditedPhrase();
                ASSERT_NE(edited, nullptr);
                PhraseController* controller = edited->definition.note_generator.get();
                if (controller == nullptr) return;
                std::vector<UIElement*> shown;
                CollectGenPanelElements(inspector->GeneratorPage(), shown);
                for (const PhraseParameter& parameter : controller->parameters)
                {
                    if ((parameter.flags & PhraseParameter::kHidden) != 0) continue;
                    const bool markovButton = std::strcmp(generator.name, "Markov Melody Generator") == 0 &&
                                              (parameter.key == "rndprst" || parameter.key == "reset");
                    const bool known = GenPanelBuildsKind(parameter.kind, true) ||
                                       (parameter.kind == 22 && (parameter.edit_hook || markovButton));
                    SCOPED_TRACE(parameter.label.String());
                    EXPECT_EQ(parameter.control != nullptr, known) << parameter.kind;
                    if (parameter.control != nullptr)
                    {
                        EXPECT_NE(
                            std::find(shown.begin(), shown.end(), static_cast<UIElement*>(parameter.control)),
                            shown.end());
                    }
                }
            });
    }
}

namespace
{
// The page laid out at a fixed size and drawn as the window draws it.
PDrawSurface DrawGenPanelPage(UIElement* page, float width, float height)
{
    page->CalculateGroupLimits();
    page->SetFrame(PRect(0, 0, width, height));
    page->RecalculateLayout(width, height);
    PDrawSurface surface = WindowCanvas(static_cast<int>(width), static_cast<int>(height));
    DrawElementTree(&surface, page, surface.Bounds());
    return surface;
}
} // namespace

// The Arpeggiator's Generator and Rhythm pages and the Harmonize page as they are drawn, as built and after
// an edit on each, in a dark and a light theme.
TEST_F(GeneratorPageTest, TheGeneratorAndRhythmPagesLookAsTheyDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    const BuiltInGenerator* arpeggiator = nullptr;
    for (const BuiltInGenerator& generator : BuiltInGenerators())
        if (std::strcmp(generator.name, "Arpeggiator") == 0) arpeggiator = &generator;
    ASSERT_NE(arpeggiator, nullptr);
    // The rhythm generators the pitch generators take their rhythms from, as the phrase library sets them up.
    RegisterBuiltInGenerators(nullptr);
    std::unique_ptr<PhraseDef> def = BuildGeneratorDef(*arpeggiator);
    const auto pictures = [&](const char* state)
    {
        for (const char* theme : {"Dark V5", "OS Y Light"})
        {
            ThemeScope scope(theme);
            std::string suffix =
                std::string(state) + (std::strcmp(theme, "Dark V5") == 0 ? "_dark_v5" : "_os_y_light");
            OnWindow(
                [&]
                {
                    // Each page as its tab shows it.
                    inspector->PropertiesTabs()->SelectTab(4, true);
                    EXPECT_TRUE(MatchesGolden(DrawGenPanelPage(inspector->GeneratorPage(), 520, 460),
                                              "generator_page" + suffix));
                    inspector->PropertiesTabs()->SelectTab(3, true);
                    EXPECT_TRUE(MatchesGolden(DrawGenPanelPage(inspector->RhythmPage(), 520, 340),
                                              "rhythm_page" + suffix));
                    inspector->PropertiesTabs()->SelectTab(5, true);
                    EXPECT_TRUE(MatchesGolden(DrawGenPanelPage(inspector->HarmonizePage(), 520, 340),
                                              "harmonize_page" + suffix));
                });
        }
    };
    OnWindow(
        [&]
        {
            target->definition.CopyFrom(*def, true);
            target->definition.flags |= PhraseDef::kGenerated;
            OpenGenPanelPhrase();
        });
    pictures("");

    // The first slider moved and the first menu's next choice taken, as the controls post them.
    OnWindow(
        [&]
        {
            PhraseController* controller = inspector->EditedPhrase()->definition.note_generator.get();
            for (int32_t i = 0; i < controller->CountParameters(); ++i)
            {
                PhraseParameter& parameter = controller->parameters[static_cast<size_t>(i)];
                if (parameter.control == nullptr) continue;
                if (auto* slider = dynamic_cast<UISliderControl*>(static_cast<UIElement*>(parameter.control)))
                {
                    PMessage step(*slider->Message());
                    step.SetFloat("value", parameter.max);
                    step.SetInt32("event", 1);
                    inspector->MessageReceived(&step);
                    break;
                }
            }
            PMessage basic(FourCC("HrmA"));
            basic.AddInt32("algo", 0);
            inspector->MessageReceived(&basic);
            inspector->SetSelection(target, 0, nullptr);
        });
    pictures("_edited");

    // While a Rule Based search runs, its Cancel button stands in for "Auto-Harmonize".
    ThemeScope scope("Dark V5");
    OnWindow(
        [&]
        {
            PMessage rules(FourCC("HrmA"));
            rules.AddInt32("algo", 1);
            inspector->MessageReceived(&rules);
            PMessage run(FourCC("Har!"));
            inspector->MessageReceived(&run);
            ASSERT_TRUE(inspector->HarmonizeRunning());
            inspector->PropertiesTabs()->SelectTab(5, true);
            EXPECT_TRUE(MatchesGolden(DrawGenPanelPage(inspector->HarmonizePage(), 520, 340),
                                      "harmonize_page_searching_dark_v5"));
            PMessage stop(FourCC("HarC"));
            inspector->MessageReceived(&stop);
        });
    // The search's state belongs to the window thread: it is read there.
    const auto searching = [&]
    {
        bool running = false;
        OnWindow([&] { running = inspector->HarmonizeRunning(); });
        return running;
    };
    for (int i = 0; i < 200 && searching(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Drain();
    }
    EXPECT_FALSE(searching());
}

namespace
{
// The control a Markov setting is shown with, unwrapped from its label group.
template <typename T> T* GenPanelDescriptorControl(PhraseController* controller, const char* key)
{
    for (PhraseParameter& parameter : controller->parameters)
        if (std::strcmp(parameter.key.String(), key) == 0)
        {
            auto* control = static_cast<UIElement*>(parameter.control);
            std::vector<T*> found = GenPanelControls<T>(control);
            if (auto* typed = dynamic_cast<T*>(control)) return typed;
            return found.empty() ? nullptr : found[0];
        }
    return nullptr;
}

float GenPanelParameterValue(PhraseController* controller, const char* key, bool second = false)
{
    for (const PhraseParameter& parameter : controller->parameters)
        if (std::strcmp(parameter.key.String(), key) == 0) return second ? parameter.value2 : parameter.value;
    return -1;
}

PPoint GenPanelCentre(UIElement* element)
{
    // A menu field answers presses on its text only.
    const auto* field = dynamic_cast<UIMenuField*>(element);
    const PRect frame = field != nullptr ? UIMenuField::PressArea(field) : element->GetFrame();
    return PPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
}
} // namespace

// DUVO Duvazozuriz's settings are the program's Markov descriptors: each is built by the descriptor factory,
// and a change lands in the parameter and in the generator's Markov model (the bit menu as bits, the note
// range as both ends, the structure as its formula), without an undo step. The page is pictured as built.
TEST_F(GeneratorPageTest, TheMarkovSettingsAreBuiltFromTheirDescriptorsAndReachTheModel)
{
    const BuiltInGenerator* duvo = nullptr;
    for (const BuiltInGenerator& generator : BuiltInGenerators())
        if (std::strcmp(generator.name, "DUVO Duvazozuriz") == 0) duvo = &generator;
    ASSERT_NE(duvo, nullptr);
    std::unique_ptr<PhraseDef> def = BuildGeneratorDef(*duvo);
    OnWindow(
        [&]
        {
            target->definition.CopyFrom(*def, true);
            target->definition.flags |= PhraseDef::kGenerated;
            OpenGenPanelPhrase();
            inspector->PropertiesTabs()->SelectTab(4, true);
        });
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    {
        ThemeScope theme("Dark V5");
        OnWindow(
            [&]
            {
                EXPECT_TRUE(MatchesGolden(DrawGenPanelPage(inspector->GeneratorPage(), 520, 620),
                                          "generator_page_duvo"));
            });
    }
#endif
    OnWindow(
        [&]
        {
            PhraseController* controller = inspector->EditedPhrase()->definition.note_generator.get();
            ASSERT_NE(controller, nullptr);
            MarkovState* state = ControllerMarkovState(*controller);
            ASSERT_NE(state, nullptr);
            UIElement* page = inspector->GeneratorPage();
            TestWindow scripted;
            scripted.Adopt(page);
            page->CalculateGroupLimits();
            page->SetFrame(PRect(0, 0, 520, 620));
            page->RecalculateLayout(520, 620);
            const int32_t undoSteps = CompositionHistory::Get().GetCurrentId();

            auto* chain = GenPanelDescriptorControl<UIValueSelector<int>>(controller, "longestchain");
            ASSERT_NE(chain, nullptr);
            for (int i = 0; i < 30; ++i)
                chain->MouseWheel(GenPanelCentre(chain), 1, 0);
            EXPECT_FLOAT_EQ(GenPanelParameterValue(controller, "longestchain"), 20);
            EXPECT_EQ(state->longestChain, 20);
            EXPECT_EQ(std::string(chain->Label().String()), "20");

            auto* expectedness = GenPanelDescriptorControl<UISliderControl2>(controller, "expectedness");
            ASSERT_NE(expectedness, nullptr);
            for (int i = 0; i < 400; ++i)
                expectedness->MouseWheel(GenPanelCentre(expectedness), -1, 0);
            EXPECT_FLOAT_EQ(GenPanelParameterValue(controller, "expectedness"), 0);
            EXPECT_FLOAT_EQ(state->expectedness, 0);

            auto* repetitions = GenPanelDescriptorControl<UIMenuField>(controller, "allowrep");
            ASSERT_NE(repetitions, nullptr);
            for (int item : {0, 2})
            {
                scripted.popUpAnswer = [item](PPoint, UIPopUp* popUp) { return popUp->ItemAt(item); };
                repetitions->MouseDown(GenPanelCentre(repetitions), 1, 1, 0);
            }
            EXPECT_FLOAT_EQ(GenPanelParameterValue(controller, "allowrep"), 5) << "A > A and ABA > B";
            EXPECT_EQ(state->allowedRepetitions, 5);

            auto* scaleOption = GenPanelDescriptorControl<UIMenuField>(controller, "scaleopt");
            ASSERT_NE(scaleOption, nullptr);
            scripted.popUpAnswer = [](PPoint, UIPopUp* popUp) { return popUp->ItemAt(1); };
            scaleOption->MouseDown(GenPanelCentre(scaleOption), 1, 1, 0);
            EXPECT_FLOAT_EQ(GenPanelParameterValue(controller, "scaleopt"), 1);
            EXPECT_EQ(state->scaleOption, 1);

            std::vector<UIValueSelector<short>*> range;
            for (PhraseParameter& parameter : controller->parameters)
                if (std::strcmp(parameter.key.String(), "noterange") == 0)
                    range =
                        GenPanelControls<UIValueSelector<short>>(static_cast<UIElement*>(parameter.control));
            ASSERT_EQ(range.size(), 2u);
            for (int i = 0; i < 200; ++i)
            {
                range[0]->MouseWheel(GenPanelCentre(range[0]), -1, 0);
                range[1]->MouseWheel(GenPanelCentre(range[1]), 1, 0);
            }
            EXPECT_FLOAT_EQ(GenPanelParameterValue(controller, "noterange"), 0);
            EXPECT_FLOAT_EQ(GenPanelParameterValue(controller, "noterange", true), 127);
            EXPECT_EQ(state->noteRangeLow, 0);
            EXPECT_EQ(state->noteRangeHigh, 127);

            auto* structure = GenPanelDescriptorControl<UIMenuField>(controller, "structure");
            ASSERT_NE(structure, nullptr);
            scripted.popUpAnswer = [](PPoint, UIPopUp* popUp) { return popUp->ItemAt(4); };
            structure->MouseDown(GenPanelCentre(structure), 1, 1, 0);
            EXPECT_EQ(std::string(state->structure.String()), "A:4/4 A:4/4 B:4/4 B:4/4");

            EXPECT_EQ(CompositionHistory::Get().GetCurrentId(), undoSteps)
                << "descriptor controls write no undo step";
            EXPECT_FLOAT_EQ(target->definition.note_generator->parameters[1].value, 0.8f)
                << "the composition's phrase keeps its settings until applied";
            UIElement::SetWindow(page, nullptr);
        });
}

namespace
{
// The captions of the Harmonize page's menus and the labels marked in each.
std::vector<std::pair<std::string, std::vector<std::string>>> GenPanelHarmonizeMenus(UIElement* page)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> menus;
    for (UIMenuField* field : GenPanelControls<UIMenuField>(page))
    {
        if (dynamic_cast<UIUniversalController*>(field->Parent()) != nullptr) continue;
        std::vector<std::string> marked;
        for (UIMenuItem* item : field->GetPopUp()->Items())
            if (item->IsMarked()) marked.emplace_back(item->Label().String());
        menus.emplace_back(field->SecondLabel().String(), marked);
    }
    return menus;
}

std::vector<std::string> GenPanelHarmonizeCaptions(UIElement* page)
{
    std::vector<std::string> captions;
    for (const auto& menu : GenPanelHarmonizeMenus(page))
        captions.push_back(menu.first);
    return captions;
}
} // namespace

// Each algorithm shows its own options; a key never stored shows its default, and the start and end choices
// are bit sets.
TEST_F(GeneratorPageTest, TheHarmonizePageShowsTheOptionsOfItsAlgorithm)
{
    OnWindow(
        [&]
        {
            UIElement* page = inspector->HarmonizePage();
            ASSERT_NE(page, nullptr);
            const std::vector<std::string> adaptive = {"Chord Change:", "Chord Inversions:"};
            EXPECT_EQ(GenPanelHarmonizeCaptions(page), adaptive);
            EXPECT_NE(page->FindIf(
                          [](UIElement* e)
                          {
                              auto* b = dynamic_cast<UIButton*>(e);
                              return b != nullptr && b->Label() == "Auto-Harmonize";
                          }),
                      nullptr);
        });
    PMessage basic(FourCC("HrmA"));
    basic.AddInt32("algo", 0);
    EXPECT_TRUE(Send(basic));
    OnWindow(
        [&]
        {
            const auto menus = GenPanelHarmonizeMenus(inspector->HarmonizePage());
            const std::vector<std::string> captions = {
                "Chord Change:", "Allow II, III, VI:", "Allow Dominant 7th:",
                "Start With:",   "End With:",          "Chord Inversions:"};
            EXPECT_EQ(GenPanelHarmonizeCaptions(inspector->HarmonizePage()), captions);
            EXPECT_EQ(menus[3].second, std::vector<std::string>{"I"});
            EXPECT_EQ(menus[4].second, std::vector<std::string>{"I"});
            EXPECT_EQ(menus[1].second, std::vector<std::string>{"Often (75%)"});
        });
    PMessage start(FourCC("StrW"));
    start.AddInt32("opt", 5);
    EXPECT_TRUE(Send(start));
    PMessage rules(FourCC("HrmA"));
    rules.AddInt32("algo", 1);
    EXPECT_TRUE(Send(rules));
    OnWindow(
        [&]
        {
            EXPECT_EQ(inspector->HarmonizeOption("startwith"), 5);
            const auto menus = GenPanelHarmonizeMenus(inspector->HarmonizePage());
            const std::vector<std::string> captions = {
                "Rule Set:",   "Chord Change:", "Expectedness:",    "Allow 6th and 7th:",
                "Start With:", "End With:",     "Chord Inversions:"};
            EXPECT_EQ(GenPanelHarmonizeCaptions(inspector->HarmonizePage()), captions);
            const std::vector<std::string> both = {"I", "I or V"};
            EXPECT_EQ(menus[4].second, both);
        });
    OnWindow(
        [&]
        {
            Current()->GetTrack(0)->SetType(1);
            inspector->SetSelection(target, 0, nullptr);
            auto texts = GenPanelControls<UIString>(inspector->HarmonizePage());
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(std::string(texts[0]->GetText().String()),
                      "Cannot auto-harmonize in a percussion track");
            EXPECT_TRUE(GenPanelHarmonizeCaptions(inspector->HarmonizePage()).empty());
        });
}

// Values a damaged library record may hold: every shown slider stays within its range, menus and options
// take whole numbers that cannot overflow, and an open row at the end of the list still shows.
TEST_F(GeneratorPageTest, DamagedParameterValuesBuildAPageWithinTheRanges)
{
    OnWindow(
        [&]
        {
            PhraseController* generator = target->definition.note_generator.get();
            const float hostile[] = {NAN, 1e30f, -1e30f, INFINITY};
            for (size_t i = 0; i < generator->parameters.size(); ++i)
            {
                PhraseParameter& parameter = generator->parameters[i];
                parameter.value = hostile[i % 4];
                parameter.value2 = hostile[(i + 1) % 4];
            }
            generator->parameters[0].min = 50; // range given the wrong way round
            generator->parameters[0].max = -50;
            AddGenPanelParameter(*generator, 0, "Unclosed", 0x101, 3);
            AddGenPanelParameter(*generator, 6, std::string("Many").append(400, '|').c_str(), 0x1, 1e30f);
            OpenGenPanelPhrase();
            std::vector<UISliderControl*> sliders =
                GenPanelControls<UISliderControl>(inspector->GeneratorPage());
            ASSERT_EQ(sliders.size(), 2u);
            for (UISliderControl* slider : sliders)
            {
                const float low = std::min(slider->Minimum(), slider->Maximum());
                const float high = std::max(slider->Minimum(), slider->Maximum());
                EXPECT_GE(slider->RawValue(), low);
                EXPECT_LE(slider->RawValue(), high);
            }
            EXPECT_FLOAT_EQ(sliders[0]->RawValue(), -50);
            const auto menus = GenPanelControls<UIMenuField>(inspector->GeneratorPage());
            ASSERT_EQ(menus.size(), 3u);
            EXPECT_EQ(menus[2]->GetPopUp()->CountItems(), kGeneratorBitChoiceLimit);
        });
}

namespace
{
const BuiltInGenerator* GenPanelBuiltIn(const char* name)
{
    for (const BuiltInGenerator& generator : BuiltInGenerators())
        if (std::strcmp(generator.name, name) == 0) return &generator;
    return nullptr;
}
} // namespace

// The phrase container's count buttons and arrangement menu: "3" makes the count 2 and the arrangement the
// first, and each count offers its own arrangements with "Random" last.
TEST_F(GeneratorPageTest, ThePhraseContainersCountChoosesTheArrangementsOffered)
{
    const BuiltInGenerator* container = GenPanelBuiltIn("Phrase Container");
    ASSERT_NE(container, nullptr);
    std::unique_ptr<PhraseDef> def = BuildGeneratorDef(*container);
    int32_t count = -1;
    OnWindow(
        [&]
        {
            target->definition.CopyFrom(*def, true);
            target->definition.flags |= PhraseDef::kGenerated;
            OpenGenPanelPhrase();
            PhraseController* controller = inspector->EditedPhrase()->definition.note_generator.get();
            for (int32_t i = 0; i < controller->CountParameters(); ++i)
                if (controller->parameters[static_cast<size_t>(i)].kind == parameter_kind::kPhraseCount)
                    count = i;
            ASSERT_GE(count, 0);
            ASSERT_EQ(controller->parameters[static_cast<size_t>(count + 1)].kind,
                      parameter_kind::kArrangement);
            controller->SetParamValue(count + 1, 5);
            auto* buttons =
                static_cast<UIElement*>(controller->parameters[static_cast<size_t>(count)].control);
            ASSERT_NE(buttons, nullptr);
            ASSERT_EQ(buttons->CountChildren(), 4);
            dynamic_cast<UIButton*>(buttons->ChildAt(2))->Invoke(1);
            EXPECT_FLOAT_EQ(controller->GetParamValue(count), 2);
            EXPECT_FLOAT_EQ(controller->GetParamValue(count + 1), 0);
        });
    const std::vector<std::pair<int, float>> randoms = {{1, 10}, {2, 7}, {3, 9}};
    for (const auto& [phrases, random] : randoms)
        OnWindow(
            [&, phrases = phrases, random = random]
            {
                target->definition.note_generator->SetParamValue(count, static_cast<float>(phrases));
                OpenGenPanelPhrase();
                PhraseController* controller = inspector->EditedPhrase()->definition.note_generator.get();
                auto* menu = dynamic_cast<UIMenuField*>(
                    static_cast<UIElement*>(controller->parameters[static_cast<size_t>(count + 1)].control));
                ASSERT_NE(menu, nullptr);
                const auto items = GenPanelItems(menu);
                ASSERT_FALSE(items.empty());
                EXPECT_EQ(items.back().text, "Random");
                EXPECT_FLOAT_EQ(items.back().val, random);
                EXPECT_EQ(static_cast<int>(items.size()), phrases == 1 ? 11 : phrases == 2 ? 12 : 9);
            });
}

namespace
{
// The Generator page's fixture with the export commands, so that a composition can be written as MIDI and
// read back with mido.
class GeneratorPageHeardTest : public GeneratorPageTest
{
protected:
    void SetUp() override
    {
        GeneratorPageTest::SetUp();
        AddExportCommands(table);
    }
    // The pitches of the notes the composition's file holds, in file order.
    std::vector<int> ExportedPitches(const std::string& name)
    {
        const std::string path = scratch / name;
        PostWithFile(export_command::kSongMIDIChosen, path);
        std::vector<int> pitches;
        for (const std::string& line : mido_support::Dump(path, scratch.Path()))
        {
            if (line.rfind("note ", 0) != 0) continue;
            int start = 0, length = 0, pitch = 0;
            if (std::sscanf(line.c_str(), "note %d %d %d", &start, &length, &pitch) == 3)
                pitches.push_back(pitch);
        }
        return pitches;
    }
};
} // namespace

// One slider gesture on the Arpeggiator's "Key Range" regenerates the copy; once applied, the composition's
// file holds the wider arpeggio.
TEST_F(GeneratorPageHeardTest, AKeyRangeChangeIsHeardInTheExportedComposition)
{
    if (!mido_support::Available()) GTEST_SKIP() << "python3-mido is missing";
    RegisterBuiltInGenerators(nullptr);
    const BuiltInGenerator* arpeggiator = GenPanelBuiltIn("Arpeggiator");
    ASSERT_NE(arpeggiator, nullptr);
    std::unique_ptr<PhraseDef> def = BuildGeneratorDef(*arpeggiator);
    int32_t keyRange = -1;
    OnWindow(
        [&]
        {
            target->definition.CopyFrom(*def, true);
            target->definition.flags |= PhraseDef::kGenerated;
            OpenGenPanelPhrase();
            keyRange = inspector->EditedPhrase()->definition.note_generator->FindParameter("keyrange");
        });
    ASSERT_GE(keyRange, 0);
    EXPECT_TRUE(Send(PMessage(FourCC("AplP"))));
    const std::vector<int> before = ExportedPitches("before.mid");
    ASSERT_FALSE(before.empty());

    PMessage press;
    float widest = 0;
    OnWindow(
        [&]
        {
            PhraseParameter& parameter =
                inspector->EditedPhrase()
                    ->definition.note_generator->parameters[static_cast<size_t>(keyRange)];
            auto* slider = dynamic_cast<UISliderControl*>(static_cast<UIElement*>(parameter.control));
            ASSERT_NE(slider, nullptr);
            press = *slider->Message();
            widest = parameter.max;
        });
    press.SetFloat("value", widest);
    press.SetInt32("event", 1);
    EXPECT_TRUE(Send(press));
    EXPECT_TRUE(Send(PMessage(FourCC("AplP"))));
    const std::vector<int> after = ExportedPitches("after.mid");
    ASSERT_FALSE(after.empty());
    EXPECT_GT(*std::max_element(after.begin(), after.end()) - *std::min_element(after.begin(), after.end()),
              *std::max_element(before.begin(), before.end()) -
                  *std::min_element(before.begin(), before.end()));

    // The wider arpeggio rendered through FluidSynth sounds.
    if (!test_support::FluidSynthAvailable())
        GTEST_SKIP() << "fluidsynth or its General MIDI font is missing";
    EXPECT_GT(test_support::FluidSynthPeak(scratch / "after.mid", scratch / "after.wav"), 1000);
}

// The rhythm generator's controls post to the inspector with their full-list index; the interleaved pulse
// durations and phases stand as two rows of three; a change regenerates the copy and its rhythm preview.
TEST_F(GeneratorPageTest, TheRhythmPageShowsTheRhythmGeneratorsControlsAndItsRhythm)
{
    RegisterBuiltInGenerators(nullptr);
    const BuiltInGenerator* arpeggiator = GenPanelBuiltIn("Arpeggiator");
    ASSERT_NE(arpeggiator, nullptr);
    std::unique_ptr<PhraseDef> def = BuildGeneratorDef(*arpeggiator);
    OnWindow(
        [&]
        {
            target->definition.CopyFrom(*def, true);
            target->definition.flags |= PhraseDef::kGenerated;
            auto interference = std::make_unique<PhraseController>();
            InitializeSchillingersInterference(*interference);
            target->definition.rhythm_generator = std::move(interference);
            OpenGenPanelPhrase();
            UIElement* page = inspector->RhythmPage();
            ASSERT_NE(page->FindChild("durations"), nullptr);
            ASSERT_NE(page->FindChild("phases"), nullptr);
            EXPECT_EQ(page->FindChild("durations")->CountChildren(), 3);
            EXPECT_EQ(page->FindChild("phases")->CountChildren(), 3);
            PhraseController* rhythm = inspector->EditedPhrase()->definition.rhythm_generator.get();
            const int32_t phase2 = rhythm->FindParameter("phase2");
            ASSERT_GE(phase2, 0);
            auto* bar = dynamic_cast<UISliderControl*>(
                static_cast<UIElement*>(rhythm->parameters[static_cast<size_t>(phase2)].control));
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->Message()->what, FourCC("Ge!!"));
            EXPECT_EQ(const_cast<PMessage*>(bar->Message())->GetInt32("cont", -1), phase2);
            ASSERT_NE(inspector->RhythmPreview(), nullptr);
        });
    // The first duration set to its longest: the rhythm changes, and the preview shows the new one.
    std::vector<int32_t> before, after;
    const auto previewStarts = [&](std::vector<int32_t>& starts)
    {
        OnWindow(
            [&]
            {
                PhraseInstance* shown = inspector->RhythmPreview()->instances.ItemAt(0);
                for (int32_t n = 0; n < shown->rendered_notes.CountEvents(); ++n)
                    starts.push_back(shown->rendered_notes.EventAt(n).start);
            });
    };
    previewStarts(before);
    PMessage press;
    OnWindow(
        [&]
        {
            PhraseController* rhythm = inspector->EditedPhrase()->definition.rhythm_generator.get();
            PhraseParameter& duration =
                rhythm->parameters[static_cast<size_t>(rhythm->FindParameter("duration1"))];
            press = *static_cast<UISliderControl*>(static_cast<UIElement*>(duration.control))->Message();
            press.SetFloat("value", duration.min == 1 ? 2 : duration.min + 1);
            press.SetInt32("event", 1);
        });
    EXPECT_TRUE(Send(press));
    previewStarts(after);
    EXPECT_FALSE(after.empty());
    EXPECT_NE(before, after);
}

namespace
{
// The hit starts of a rhythm over the phrase, in quarters of the phrase's four patterns (relative to each).
std::vector<std::vector<int32_t>> RhythmStartsPerPattern(const PhraseNoteList& rhythm, int32_t pattern,
                                                         int32_t patterns)
{
    std::vector<std::vector<int32_t>> parts(static_cast<size_t>(patterns));
    for (const PhraseNoteEvent& hit : rhythm.events)
        if (!hit.IsDeleted() && hit.start >= 0 && hit.start < pattern * patterns)
            parts[static_cast<size_t>(hit.start / pattern)].push_back(hit.start % pattern);
    for (std::vector<int32_t>& part : parts)
        std::sort(part.begin(), part.end());
    return parts;
}
} // namespace

// A rhythm pattern shorter than the phrase is shown as the composition plays it: once per pattern length to
// the phrase's end, each repetition the pattern itself or one of its variants in the order the length
// settings give (without an order or without variations, the pattern itself every time).
TEST_F(GeneratorPageTest, AShortRhythmPatternRepeatsInThePreviewAsTheCompositionPlaysIt)
{
    RegisterBuiltInGenerators(nullptr);
    const BuiltInGenerator* arpeggiator = GenPanelBuiltIn("Arpeggiator");
    ASSERT_NE(arpeggiator, nullptr);
    std::unique_ptr<PhraseDef> def = BuildGeneratorDef(*arpeggiator);
    constexpr int32_t kPattern = 512;
    constexpr uint32_t kVaried =
        rhythm_variation::kChange | rhythm_variation::kInsert | rhythm_variation::kRemove;
    struct repeat_case
    {
        const char* name;
        uint32_t operations;
        uint32_t order;
        std::array<int, 4> parts; // which pattern each repetition plays: 0 the pattern, 1 and 2 variants
    };
    const repeat_case cases[] = {
        {"no variations", 0, 0x21, {0, 0, 0, 0}},  {"variations without an order", kVaried, 0, {0, 0, 0, 0}},
        {"A A1", kVaried, 0x21, {0, 1, 0, 1}},     {"A1 A", kVaried, 0x12, {1, 0, 1, 0}},
        {"A A1 A2", kVaried, 0x321, {0, 1, 2, 0}},
    };
    std::vector<int32_t> pattern;
    for (const repeat_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OnWindow(
            [&]
            {
                target->definition.CopyFrom(*def, true);
                target->definition.flags |= PhraseDef::kGenerated;
                target->SetLength(4 * kPattern, PhraseInstance::kSetGeneratorLength, false);
                auto interference = std::make_unique<PhraseController>();
                InitializeSchillingersInterference(*interference);
                interference->rhythm_length = kPattern;
                interference->repeat_variations = static_cast<int32_t>(c.operations);
                interference->repeat_variation_amount = c.order;
                interference->random_state = RandomState{0x9E3779B97F4A7C15ull, 0xD1B54A32D192ED03ull};
                target->definition.rhythm_generator = std::move(interference);
                OpenGenPanelPhrase();
                ASSERT_NE(inspector->RhythmPreview(), nullptr);
                const PhraseInstance* shown = inspector->RhythmPreview()->instances.ItemAt(0);
                EXPECT_EQ(shown->rendered_notes.length, 4 * kPattern);
                const std::vector<std::vector<int32_t>> parts =
                    RhythmStartsPerPattern(shown->rendered_notes, kPattern, 4);
                if (pattern.empty()) pattern = parts[0];
                ASSERT_FALSE(pattern.empty());
                for (size_t i = 0; i < parts.size(); ++i)
                    for (size_t k = 0; k < i; ++k)
                        EXPECT_EQ(parts[i] == parts[k], c.parts[i] == c.parts[k])
                            << "repetitions " << k << ", " << i;
                for (size_t i = 0; i < parts.size(); ++i)
                    if (c.parts[i] == 0)
                    {
                        EXPECT_EQ(parts[i], pattern) << "repetition " << i;
                    }

                // The phrase regenerated on its own, away from the inspector, plays the same hits.
                PhraseInstance alone(*target, false);
                alone.track = nullptr;
                alone.definition.flags |= PhraseDef::kRegenerate;
                alone.Regenerate(nullptr);
                EXPECT_EQ(RhythmStartsPerPattern(alone.definition.rhythm, kPattern, 4), parts);
            });
    }
}

namespace
{
// A MIDI file written by mido: one track of the given note starts (96 ticks a quarter), or no notes at all.
bool WriteGenPanelMidi(const std::string& path, const std::vector<int>& starts, const std::string& folder)
{
    std::string script =
        "import mido\nf = mido.MidiFile(ticks_per_beat=96)\nt = mido.MidiTrack()\nf.tracks.append(t)\n"
        "t.append(mido.MetaMessage('track_name', name='Rhythm'))\nnow = 0\n";
    for (int start : starts)
        script += "t.append(mido.Message('note_on', note=60, velocity=100, time=" + std::to_string(start) +
                  " - now))\nt.append(mido.Message('note_off', note=60, velocity=0, time=24))\nnow = " +
                  std::to_string(start + 24) + "\n";
    script += "f.save('" + path + "')\n";
    const std::string file = folder + "/write.py";
    std::ofstream(file) << script;
    return std::system(("/usr/bin/python3 " + file + " > /dev/null 2>&1").c_str()) == 0;
}
} // namespace

// The Rhythm page is built after the page regenerated its copy of the phrase: its length link still shows
// the length as the user set it, not the length that regeneration resolved it to.
TEST_F(GeneratorPageTest, TheRhythmLengthLinkShowsTheSettingAfterRegeneration)
{
    RegisterBuiltInGenerators(nullptr);
    const BuiltInGenerator* arpeggiator = GenPanelBuiltIn("Arpeggiator");
    ASSERT_NE(arpeggiator, nullptr);
    std::unique_ptr<PhraseDef> def = BuildGeneratorDef(*arpeggiator);
    const struct
    {
        int32_t setting;
        const char* text;
    } rows[] = {{0, "Phrase (8/4)"}, {-1, "1 bar"}, {768, "3/4"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.text);
        OnWindow(
            [&]
            {
                target->definition.CopyFrom(*def, true);
                target->definition.flags |= PhraseDef::kGenerated;
                target->definition.rhythm_generator->rhythm_length = row.setting;
                target->SetLengthOnly(2048);
                OpenGenPanelPhrase();
                UIElement* rhythmRow = inspector->RhythmPage()->FindChild("rhythm_row");
                ASSERT_NE(rhythmRow, nullptr);
                const UIPhraseLengthSelector* link = nullptr;
                for (int32_t i = 0; i < rhythmRow->CountChildren() && link == nullptr; ++i)
                    link = dynamic_cast<const UIPhraseLengthSelector*>(rhythmRow->ChildAt(i));
                ASSERT_NE(link, nullptr);
                EXPECT_STREQ(link->GetText().String(), row.text);
                const PhraseController& edited = *inspector->EditedPhrase()->definition.rhythm_generator;
                EXPECT_EQ(edited.rhythm_length, row.setting);
            });
    }
}

// A rhythm dropped from the browser or in a MIDI file becomes the copy's hand-edited rhythm, its pattern
// length kept; a file without notes changes nothing.
TEST_F(GeneratorPageTest, DroppedRhythmsBecomeTheEditedPhrasesRhythm)
{
    RegisterBuiltInGenerators(nullptr);
    const BuiltInGenerator* arpeggiator = GenPanelBuiltIn("Arpeggiator");
    ASSERT_NE(arpeggiator, nullptr);
    std::unique_ptr<PhraseDef> def = BuildGeneratorDef(*arpeggiator);
    PhraseDef dropped;
    dropped.length = 1024;
    for (int32_t start : {0, 384, 768})
        dropped.notes.AddEvent(PhraseNoteEvent(start, 128, 60, 100));
    OnWindow(
        [&]
        {
            target->definition.CopyFrom(*def, true);
            target->definition.flags |= PhraseDef::kGenerated;
            target->definition.rhythm_generator->rhythm_length = 512;
            OpenGenPanelPhrase();
            ASSERT_NE(inspector->RhythmPage()->FindChild("rhythm_row"), nullptr);
            PMessage drop(UIDropTarget::kToggleDropCode);
            drop.AddPointer("phrase", &dropped);
            inspector->HandleRhythmDrop(nullptr, &drop);
        });
    OnWindow(
        [&]
        {
            const PhraseController* rhythm = inspector->EditedPhrase()->definition.rhythm_generator.get();
            EXPECT_EQ(std::string(rhythm->name.String()), kManualEditingName);
            EXPECT_EQ(rhythm->rhythm_length, 512);
            ASSERT_NE(rhythm->note_list, nullptr);
            EXPECT_EQ(rhythm->note_list->CountEvents(), 3);
            // Nothing reached the composition.
            EXPECT_STREQ(target->definition.rhythm_generator->name.String(), "Rhythm Lab");
        });

    if (!mido_support::Available()) GTEST_SKIP() << "python3-mido is missing";
    const std::string four = scratch / "four.mid";
    const std::string none = scratch / "none.mid";
    ASSERT_TRUE(WriteGenPanelMidi(four, {0, 96, 192, 288}, scratch.Path()));
    ASSERT_TRUE(WriteGenPanelMidi(none, {}, scratch.Path()));
    PMessage file(FourCC("_DRP"));
    file.AddString("file", four.c_str());
    OnWindow([&] { inspector->HandleRhythmDrop(nullptr, &file); });
    OnWindow(
        [&]
        {
            const PhraseController* rhythm = inspector->EditedPhrase()->definition.rhythm_generator.get();
            ASSERT_NE(rhythm->note_list, nullptr);
            EXPECT_EQ(rhythm->note_list->CountEvents(), 4);
        });
    PMessage empty(FourCC("_DRP"));
    empty.AddString("file", none.c_str());
    OnWindow([&] { inspector->HandleRhythmDrop(nullptr, &empty); });
    OnWindow(
        [&]
        { EXPECT_EQ(inspector->EditedPhrase()->definition.rhythm_generator->note_list->CountEvents(), 4); });
}

namespace
{
bool TakesDropsOf(const UIElement* element, uint32_t code)
{
    for (int slot = 0; slot < 4; ++slot)
        if (element->DropType(slot) == code) return true;
    return false;
}

std::vector<int32_t> PreviewHitStarts(const PhraseEditorElement2* preview)
{
    std::vector<int32_t> starts;
    for (const PhraseNoteEvent& hit : preview->instances.ItemAt(0)->rendered_notes.events)
        if (!hit.IsDeleted()) starts.push_back(hit.start);
    return starts;
}
} // namespace

// The rhythm preview takes a rhythm dragged from the rhythm browser (which hands its copy over by ticket) or
// a MIDI file as the drop target does: the rhythm is drawn by hand from then on, and the preview shows it
// repeated over the phrase. The drop target takes files too.
TEST_F(GeneratorPageTest, ARhythmDroppedOnThePreviewReplacesTheRhythm)
{
    RegisterBuiltInGenerators(nullptr);
    const BuiltInGenerator* arpeggiator = GenPanelBuiltIn("Arpeggiator");
    ASSERT_NE(arpeggiator, nullptr);
    std::unique_ptr<PhraseDef> def = BuildGeneratorDef(*arpeggiator);
    auto dropped = std::make_unique<PhraseDef>();
    dropped->length = 1024;
    dropped->notes.Clear(1024);
    for (int32_t start : {0, 384, 768})
        dropped->notes.AddEvent(PhraseNoteEvent(start, 128, 60, PhraseNoteEvent::kStrongAccent));
    const int32_t ticket = DraggedPhrases().Put(std::move(dropped));
    PhraseEditorElement2* preview = nullptr;
    OnWindow(
        [&]
        {
            target->definition.CopyFrom(*def, true);
            target->definition.flags |= PhraseDef::kGenerated;
            target->SetLength(2048, PhraseInstance::kSetGeneratorLength, false);
            OpenGenPanelPhrase();
            preview = inspector->RhythmPreview();
            ASSERT_NE(preview, nullptr);
            EXPECT_EQ(
                std::string(preview->HelpText().String()),
                "Rhythm preview (not editable).\nYou can drag this pattern, or drop other rhythm patterns "
                "here to replace the rhythm.");
            EXPECT_TRUE(TakesDropsOf(preview, drag_code::kPhrase));
            EXPECT_TRUE(TakesDropsOf(preview, drag_code::kFiles));
            UIElement* dropTarget = inspector->RhythmPage()->FindChild("rhythm_drop_target");
            ASSERT_NE(dropTarget, nullptr);
            EXPECT_TRUE(TakesDropsOf(dropTarget, drag_code::kPhrase));
            EXPECT_TRUE(TakesDropsOf(dropTarget, drag_code::kFiles));
            PMessage drop(drag_code::kPhrase);
            drop.AddBool("delete_phrase", true);
            drop.AddInt32("phrase", ticket);
            // What the window does with a drop on the element.
            ASSERT_NE(preview->Hooks(), nullptr);
            preview->Hooks()->messageDropped(preview, &drop);
        });
    OnWindow(
        [&]
        {
            EXPECT_EQ(DraggedPhrases().Take(ticket), nullptr) << "the drop took the dragged copy";
            const PhraseController* rhythm = inspector->EditedPhrase()->definition.rhythm_generator.get();
            EXPECT_EQ(std::string(rhythm->name.String()), kManualEditingName);
            preview = inspector->RhythmPreview();
            ASSERT_NE(preview, nullptr);
            EXPECT_EQ(PreviewHitStarts(preview), (std::vector<int32_t>{0, 384, 768, 1024, 1408, 1792}));
        });

    if (!mido_support::Available()) GTEST_SKIP() << "python3-mido is missing";
    const std::string file = scratch / "halves.mid";
    ASSERT_TRUE(WriteGenPanelMidi(file, {0, 192}, scratch.Path()));
    OnWindow(
        [&]
        {
            PMessage drop(drag_code::kFiles);
            drop.AddString("file", file.c_str());
            preview->Hooks()->messageDropped(preview, &drop);
        });
    OnWindow(
        [&]
        {
            preview = inspector->RhythmPreview();
            ASSERT_NE(preview, nullptr);
            EXPECT_EQ(PreviewHitStarts(preview), (std::vector<int32_t>{0, 512, 1024, 1536}));
        });
}

namespace
{
// A window that keeps the message of the drag an element starts.
struct GenPanelDragWindow : TestWindow
{
    std::unique_ptr<PMessage> dragged;
    void StartMessageDrag(PMessage* message, PDrawSurface*, PPoint*, bool) override
    {
        dragged = std::make_unique<PMessage>(*message);
    }
};
} // namespace

// A press on the rhythm preview drags its pattern out: a rhythm whose hits are the ones shown.
TEST_F(GeneratorPageTest, APressOnTheRhythmPreviewDragsItsPatternOut)
{
    RegisterBuiltInGenerators(nullptr);
    const BuiltInGenerator* arpeggiator = GenPanelBuiltIn("Arpeggiator");
    ASSERT_NE(arpeggiator, nullptr);
    std::unique_ptr<PhraseDef> def = BuildGeneratorDef(*arpeggiator);
    GenPanelDragWindow window;
    OnWindow(
        [&]
        {
            target->definition.CopyFrom(*def, true);
            target->definition.flags |= PhraseDef::kGenerated;
            OpenGenPanelPhrase();
            PhraseEditorElement2* preview = inspector->RhythmPreview();
            ASSERT_NE(preview, nullptr);
            DrawGenPanelPage(inspector->RhythmPage(), 520, 340);
            const std::vector<int32_t> shown = PreviewHitStarts(preview);
            ASSERT_FALSE(shown.empty());
            ASSERT_TRUE(UIElement::SetWindow(preview, &window));
            const PRect frame = preview->GetFrame();
            preview->MouseDown(PPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2), 1, 1,
                               0);
            UIElement::SetWindow(preview, nullptr);
            ASSERT_NE(window.dragged, nullptr) << "no drag started";
            EXPECT_EQ(window.dragged->what, drag_code::kPhrase);
            EXPECT_TRUE(window.dragged->GetBool("is_rhythm"));
            const std::unique_ptr<PhraseDef> pattern =
                DraggedPhrases().Take(window.dragged->GetInt32("phrase", 0));
            ASSERT_NE(pattern, nullptr);
            std::vector<int32_t> starts;
            for (const PhraseNoteEvent& hit : pattern->notes.events)
                if (!hit.IsDeleted()) starts.push_back(hit.start);
            EXPECT_EQ(starts, shown);
        });
}

// The arrow of the Rhythm page's drop target is a mark of the rhythm it was switched on for: while it is on,
// a rhythm chosen in the rhythm browser becomes the rhythm and the arrow stays on; it goes into the
// composition with the rhythm when applied and comes back when that phrase is shown again, while another
// phrase's rhythm shows it off and does not follow the browser. Switched off, it stays off.
TEST_F(GeneratorPageTest, TheBrowserArrowIsAMarkOfEachRhythm)
{
    RegisterBuiltInGenerators(nullptr);
    const BuiltInGenerator* arpeggiator = GenPanelBuiltIn("Arpeggiator");
    ASSERT_NE(arpeggiator, nullptr);
    std::unique_ptr<PhraseDef> def = BuildGeneratorDef(*arpeggiator);
    RhythmDB rhythms((scratch / "Rhythms").c_str());
    {
        auto clave = std::make_unique<PhraseDef>();
        clave->name = "Clave";
        clave->length = 1024;
        clave->notes.Clear(1024);
        for (int32_t start : {0, 384, 768})
            clave->notes.AddEvent(PhraseNoteEvent(start, 128, 60, PhraseNoteEvent::kStrongAccent));
        ASSERT_TRUE(rhythms.AddRhythm(std::move(clave), "Latin", false));
    }
    UIRhythmDB* browser = nullptr;
    PhraseInstance* other = nullptr;
    const auto arrow = [&]
    {
        auto* found = dynamic_cast<UIDropTarget*>(inspector->RhythmPage()->FindChild("rhythm_drop_target"));
        EXPECT_NE(found, nullptr);
        return found;
    };
    const auto edited = [&] { return inspector->EditedPhrase()->definition.rhythm_generator.get(); };
    const auto show = [&](PhraseInstance* phrase)
    {
        for (PhraseInstance* each : {target, other})
            each->selected = each == phrase ? 1 : 0;
        PMessage open(FourCC("open"));
        open.AddPointer("phrase", phrase);
        inspector->MessageReceived(&open);
    };
    const auto choose = [&](const char* name)
    {
        UIList* list = browser->ListModel()->List();
        list->DeselectAll();
        list->SelectItem(browser->ListModel()->RowOfRecord(rhythms.FindRecord(name)), false, false, false);
        list->FirePendingCallback();
    };
    OnWindow(
        [&]
        {
            browser = new UIRhythmDB(editor->GetBusContext(), &rhythms, editor.get());
            browser->ListModel()->ExpandAll();
            for (PhraseInstance* phrase : {target, static_cast<PhraseInstance*>(nullptr)})
            {
                auto placed = std::make_unique<PhraseInstance>();
                placed->definition.CopyFrom(*def, true);
                placed->definition.flags |= PhraseDef::kGenerated;
                placed->definition.length = 1024;
                placed->length = 1024;
                if (phrase == nullptr)
                    other = Current()->GetTrack(0)->AddNewPhrase(std::move(placed), 3072);
                else
                {
                    phrase->definition.CopyFrom(placed->definition, true);
                    phrase->SetLength(1024, PhraseInstance::kSetGeneratorLength, false);
                }
            }
            show(target);
            ASSERT_NE(arrow(), nullptr);
            EXPECT_EQ(arrow()->Active(), 0);
            arrow()->SetActive(1);
            EXPECT_NE(edited()->flags & PhraseControllerFlags::kFollowsRhythmBrowser, 0u);
            choose("Clave");
        });
    OnWindow(
        [&]
        {
            EXPECT_EQ(std::string(edited()->name.String()), kManualEditingName) << "the browser's choice";
            ASSERT_NE(edited()->note_list, nullptr);
            EXPECT_EQ(edited()->note_list->CountEvents(), 3);
            EXPECT_NE(edited()->flags & PhraseControllerFlags::kFollowsRhythmBrowser, 0u);
            ASSERT_NE(arrow(), nullptr);
            EXPECT_EQ(arrow()->Active(), 1) << "the rebuilt page follows the browser still";
            PMessage apply(FourCC("AplP"));
            apply.AddPointer("phrase", target);
            apply.AddPointer("renderedphrase", inspector->EditedPhrase());
            inspector->MessageReceived(&apply);
        });
    OnWindow(
        [&]
        {
            ASSERT_NE(target->definition.rhythm_generator, nullptr);
            EXPECT_NE(target->definition.rhythm_generator->flags &
                          PhraseControllerFlags::kFollowsRhythmBrowser,
                      0u);
            show(other);
            ASSERT_NE(arrow(), nullptr);
            EXPECT_EQ(arrow()->Active(), 0);
            const std::string before = edited()->name.String();
            choose("Clave");
            EXPECT_EQ(std::string(edited()->name.String()), before) << "this rhythm does not follow";
            show(target);
            ASSERT_NE(arrow(), nullptr);
            EXPECT_EQ(arrow()->Active(), 1);
            // The hand-drawn rhythm's editor was built while the arrow was on: an edit drawn after switching
            // it off keeps it off.
            ASSERT_NE(inspector->ManualRhythm(), nullptr);
            arrow()->SetActive(0);
            EXPECT_EQ(edited()->flags & PhraseControllerFlags::kFollowsRhythmBrowser, 0u);
            inspector->ManualRhythm()->Commit(true);
            EXPECT_EQ(edited()->flags & PhraseControllerFlags::kFollowsRhythmBrowser, 0u);
            browser->Release();
            rhythms.SetBrowserModel(nullptr);
        });
}

namespace
{
// The phrase of the built-in generator in the fixture's place, opened afresh.
void OpenGenPanelBuiltIn(PhraseInstance* target, const char* name)
{
    const BuiltInGenerator* generator = GenPanelBuiltIn(name);
    ASSERT_NE(generator, nullptr) << name;
    std::unique_ptr<PhraseDef> def = BuildGeneratorDef(*generator);
    ASSERT_NE(def, nullptr);
    target->definition.CopyFrom(*def, true);
    target->definition.flags |= PhraseDef::kGenerated;
    if (target->definition.length <= 0) target->definition.length = 1024;
}

// Stands in for the melody editor page, which the inspector reaches by its context's name.
class GenPanelMelodyEditorStandIn : public Context
{
public:
    explicit GenPanelMelodyEditorStandIn(Context* parent) : Context(parent, "melodyeditor") {}
    bool MessageReceived(PMessage* message) override
    {
        if (message->what != FourCC("EdPI")) return Context::MessageReceived(message);
        ++opened;
        message->FindPointer("instance", &instance);
        return true;
    }
    int opened = 0;
    void* instance = nullptr;
};

UIButton* GenPanelButton(UIElement* root, const char* label)
{
    for (UIButton* button : GenPanelControls<UIButton>(root))
        if (std::strcmp(button->Label().String(), label) == 0) return button;
    return nullptr;
}
} // namespace

// The Arpeggiator's "Notes to use:" shows the parameter's list; an edit writes the list back into the copy
// (never the song's phrase) and the copy plays only what is allowed: with the root alone every note is the
// chord's root.
TEST_F(GeneratorPageTest, TheAllowedNotesControlWritesItsListAndTheCopyPlaysIt)
{
    OnWindow(
        [&]
        {
            OpenGenPanelBuiltIn(target, "Arpeggiator");
            OpenGenPanelPhrase();
            PhraseInstance* edited = inspector->EditedPhrase();
            ASSERT_NE(edited, nullptr);
            PhraseParameter& parameter = edited->definition.note_generator->parameters[0];
            ASSERT_EQ(parameter.kind, parameter_kind::kNoteSelection);
            const std::vector<UIAllowedNotesController*> lists =
                GenPanelControls<UIAllowedNotesController>(inspector->GeneratorPage());
            ASSERT_EQ(lists.size(), 1u);
            UIAllowedNotesController* notes = lists[0];
            EXPECT_EQ(std::string(notes->GetText().String()), "#1,#2,#3,#4,#5,#6,#7");
            EXPECT_EQ(notes->fEvents.CountItems(), 7);

            ParseAllowedNotes(notes->fEvents, PString("#1"));
            notes->Apply();
            EXPECT_EQ(std::string(parameter.format.String()), "#1");
            EXPECT_EQ(std::string(target->definition.note_generator->parameters[0].format.String()),
                      "#1,#2,#3,#4,#5,#6,#7");
            ASSERT_GT(edited->rendered_notes.CountEvents(), 1);
            std::vector<int> classes;
            for (int i = 0; i < edited->rendered_notes.CountEvents(); ++i)
                classes.push_back(edited->rendered_notes.EventAt(i).note_rendered % 12);
            EXPECT_TRUE(std::all_of(classes.begin(), classes.end(), [&](int c) { return c == classes[0]; }));
        });
}

// A mapped phrase's "Restore original phrase" brings back the notes and length it was mapped from, played
// by a hand-edited rhythm of their onsets (a chord is one hit); a phrase that kept nothing cannot restore.
TEST_F(GeneratorPageTest, RestoringTheOriginalPhraseBringsBackItsNotesAndRhythm)
{
    OnWindow(
        [&]
        {
            OpenGenPanelBuiltIn(target, "Rhythm Mapper");
            OpenGenPanelPhrase();
            EXPECT_FALSE(GenPanelButton(inspector->GeneratorPage(), "Restore original phrase")->IsEnabled());

            PhraseNoteList original(PhraseNoteList::kEmpty);
            for (const auto& [start, pitch] : std::vector<std::pair<int, int>>{{0, 60}, {4, 64}, {512, 67}})
            {
                PhraseNoteEvent& note = original.AddEvent();
                note.start = start;
                note.length = 256;
                note.note_rendered = static_cast<int16_t>(pitch);
                note.note_fixed = static_cast<int16_t>(pitch);
            }
            original.SortEvents();
            original.length = 768;
            target->rhythm_map = original;
            OpenGenPanelPhrase();
            PhraseInstance* edited = inspector->EditedPhrase();
            ASSERT_NE(edited, nullptr);
            edited->definition.notes.Clear(0);
            UIButton* restore = GenPanelButton(inspector->GeneratorPage(), "Restore original phrase");
            ASSERT_NE(restore, nullptr);
            EXPECT_TRUE(restore->IsEnabled());
            restore->Invoke(1);
        });
    // The pages are rebuilt once the click has been handled.
    OnWindow(
        [&]
        {
            PhraseInstance* edited = inspector->EditedPhrase();
            ASSERT_NE(edited, nullptr);
            EXPECT_EQ(edited->definition.notes.CountEvents(), 3);
            EXPECT_EQ(edited->definition.length, 768);
            PhraseController* rhythm = edited->definition.rhythm_generator.get();
            ASSERT_NE(rhythm, nullptr);
            EXPECT_STREQ(rhythm->name.String(), kManualEditingName);
            ASSERT_NE(rhythm->note_list, nullptr);
            EXPECT_EQ(rhythm->note_list->CountEvents(), 2);
            EXPECT_EQ(target->definition.notes.CountEvents(), 0); // the song's phrase waits for Apply
            EXPECT_NE(GenPanelButton(inspector->GeneratorPage(), "Restore original phrase"), nullptr);
        });
}

// The Motive Generator's "Edit in 'Melody Editor'" opens the inspected phrase (not the page's copy) there.
TEST_F(GeneratorPageTest, EditInMelodyEditorOpensTheInspectedPhrase)
{
    GenPanelMelodyEditorStandIn* melody = nullptr;
    OnWindow(
        [&]
        {
            melody = new GenPanelMelodyEditorStandIn(editor->GetBusContext());
            OpenGenPanelBuiltIn(target, "Motive Generator");
            OpenGenPanelPhrase();
            UIButton* edit = GenPanelButton(inspector->GeneratorPage(), "Edit in 'Melody Editor'");
            ASSERT_NE(edit, nullptr);
            edit->Invoke(1);
            EXPECT_EQ(melody->opened, 1);
            EXPECT_EQ(melody->instance, target);
            melody->Release();
        });
}

// Each Markov category's picture: the heights its three digits name, any other ending three top points; the
// first two points and their line black, the next note red, on the grey-to-white ground.
TEST(MarkovContourTest, EndingsNameThePointsHeightsAndThePictureShowsThem)
{
    using namespace markov_contour;
    const struct
    {
        const char* label;
        std::array<int32_t, 3> levels;
    } cases[] = {
        {"Markov135", {kBottom, kMiddle, kTop}},    {"Markov534", {kTop, kBottom, kMiddle}},
        {"Markov111", {kMiddle, kMiddle, kMiddle}}, {"Markov211", {kTop, kMiddle, kMiddle}},
        {"Markov999", {kTop, kTop, kTop}},          {"Markov1350", {kTop, kTop, kTop}},
        {"Other135", {kTop, kTop, kTop}},           {"", {kTop, kTop, kTop}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(MarkovContourLevels(PString(c.label)), c.levels);
    }

    UIMarkovContourPicture picture(PString("Markov135"), 21);
    EXPECT_EQ(picture.PictureHeight(), 20);
    EXPECT_EQ(picture.PictureWidth(), 32);
    picture.SetFrame(PRect(0, 0, 32, 20));
    PDrawSurface surface = WindowCanvas(32, 20);
    picture.Draw(&surface);
    EXPECT_EQ(surface.PixelAt(4, 16) & 0xFFFFFF, 0x000000u);  // bottom
    EXPECT_EQ(surface.PixelAt(16, 10) & 0xFFFFFF, 0x000000u); // middle
    EXPECT_EQ(surface.PixelAt(28, 4) & 0xFFFFFF, 0xFF0000u);  // top, the next note
    EXPECT_EQ(surface.PixelAt(0, 0) & 0xFFFFFF, 0xAAAAAAu);
    EXPECT_GT(surface.PixelAt(31, 19) & 0xFF, 0xF0u);

#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    // Every category's picture at the system font's height, as the Markov Melody Generator's page shows them.
    const char* endings[] = {"135", "132", "130", "536", "534", "532", "335",
                             "331", "121", "212", "122", "211", "111", "000"};
    std::vector<std::unique_ptr<UIMarkovContourPicture>> pictures;
    for (const char* ending : endings)
        pictures.push_back(std::make_unique<UIMarkovContourPicture>(PString::Format("Markov%s", ending),
                                                                    PFontManager::Get()->GetLineHeight()));
    const int w = pictures[0]->PictureWidth() + 4;
    PDrawSurface strip =
        WindowCanvas(w * static_cast<int>(pictures.size()), pictures[0]->PictureHeight() + 4);
    for (size_t i = 0; i < pictures.size(); ++i)
    {
        const float left = static_cast<float>(w * static_cast<int>(i) + 2);
        pictures[i]->SetFrame(PRect(left, 2, left + static_cast<float>(pictures[i]->PictureWidth()),
                                    2 + static_cast<float>(pictures[i]->PictureHeight())));
        pictures[i]->Draw(&strip);
    }
    EXPECT_TRUE(MatchesGolden(strip, "markov_contour_pictures"));
#endif
}

// "Save" on the Generator page offers the copy as the page shows it (its edits included) to the save dialog.
TEST_F(GeneratorPageTest, SaveOffersTheEditedCopy)
{
    OnWindow(
        [&]
        {
            UIButton* save = GenPanelButton(inspector->GeneratorPage(), "Save");
            ASSERT_NE(save, nullptr);
            ASSERT_NE(save->Message(), nullptr);
            EXPECT_EQ(save->Message()->what, FourCC("SavP"));
            void* offered = nullptr;
            EXPECT_EQ(save->Message()->FindPointer("phrasedef", &offered), 0);
            EXPECT_EQ(offered, &inspector->EditedPhrase()->definition);
            EXPECT_EQ(save->Message()->target, static_cast<Context*>(inspector));
        });
}

// The "Randomize parameters" shortcut presses the generator's own "Randomize!" (the Markov Melody Generator's
// categories take new values); a generator without one is left as it is.
TEST_F(GeneratorPageTest, TheRandomizeShortcutPressesTheGeneratorsRandomizeButton)
{
    const auto values = [&]
    {
        std::vector<float> all;
        for (const PhraseParameter& parameter :
             inspector->EditedPhrase()->definition.note_generator->parameters)
            all.push_back(parameter.value);
        return all;
    };
    std::vector<float> before;
    OnWindow([&] { before = values(); });
    EXPECT_TRUE(Send(PMessage(FourCC("Rnd!"))));
    OnWindow([&] { EXPECT_EQ(values(), before); });

    OnWindow(
        [&]
        {
            OpenGenPanelBuiltIn(target, "Markov Melody Generator");
            OpenGenPanelPhrase();
            before = values();
        });
    bool changed = false;
    for (int attempt = 0; attempt < 5 && !changed; ++attempt)
    {
        EXPECT_TRUE(Send(PMessage(FourCC("Rnd!"))));
        OnWindow([&] { changed = values() != before; });
    }
    EXPECT_TRUE(changed);
}
