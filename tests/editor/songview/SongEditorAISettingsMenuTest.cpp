// The song editor's AI settings menu: its rows, what each choice writes, the scale it sticks to, the chat
// client's parameters, and its picture. The model list against our chat test server is in
// SongEditorAIModelListTest.cpp.
#include "SongViewFixture.h"

#include "ai/AIHelper.h"
#include "ai/AIOptionLists.h"
#include "editor/EditorPreferences.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/timeline/UILengthController.h"
#include "tests/support/GoldenImage.h"
#include "tests/theory/TheoryTestSupport.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UITextControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Checks the menu in both directions: stored values must show in its controls, and what is set
// there must reach the place that keeps it, be it the editor's preferences, the AI scale or the
// chat client. A test stores its values, calls Build() to create the menu and lay it out in a test
// window, and finds the controls by name. It works them with Choose() or by setting a value and
// running the control's callback by hand. A further Build() destroys the previous menu along with
// its controls. The deleter here lets a unique_ptr give up the context through Release().
struct settings_context_release
{
    void operator()(Context* context) const { context->Release(); }
};

// A null tree gives null, so a search before the first Build() fails in the caller's check and
// does not crash. Unnamed elements are passed over before strcmp sees their name.
UIElement* NamedIn(UIElement* tree, const char* name)
{
    return tree == nullptr
               ? nullptr
               : tree->FindIf([name](UIElement* e)
                              { return e->GetName() != nullptr && !std::strcmp(e->GetName(), name); });
}

// "(none)" keeps a field without a mark apart from one that marks "Unspecified"; the two mean
// different things in the mood and note kind tests.
std::string MarkedIn(UIMenuField* field)
{
    UIMenuItem* marked = field->GetPopUp()->FindMarkedItem();
    return marked != nullptr ? marked->Label().String() : "(none)";
}

// The labels are copied into strings of their own, in the pop-up's order, so one comparison checks
// both the texts and their sequence.
std::vector<std::string> LabelsOf(UIPopUp* popUp)
{
    std::vector<std::string> labels;
    for (UIMenuItem* item : popUp->Items())
        labels.emplace_back(item->Label().String());
    return labels;
}

// Lends the editor a song and a chat client that the fixture owns, so that a test can read the
// client's fields directly after working a control.
class AISettingsMenu : public SongViewTest
{
public:
    void SetUp() override
    {
        SongViewTest::SetUp();
        // A fixed theme, since the picture test compares the drawn colours and must not depend on
        // a theme set earlier.
        UIColorManager::Get()->ApplyBuiltinTheme("Dark V5", false);
        editor.SetSong(&song);
        editor.AI().SetAIHelper(&client);
        // No service chosen: the model list asks nobody.
        editor.Preferences().enable_ai_functions = 0;
        // Created last, when the song, the client and the preferences it works with are in place.
        context.reset(new SongEditorContext(&editor, editor.GetBusContext(), &host));
    }
    void TearDown() override
    {
        // Taken down in reverse order: the menu leaves the window and is destroyed, then the
        // context that made it goes, and the song is withdrawn from the editor after both.
        if (menu) UIElement::SetWindow(menu.get(), nullptr);
        menu.reset();
        context.reset();
        // The fixture owns the song.
        editor.SetSong(nullptr);
        SongViewTest::TearDown();
    }

    // Returns a pointer the fixture keeps owning. Pointers from Named() are good until the next
    // call, which destroys the menu they point into, so a test that builds again has to look its
    // controls up again.
    UIElement* Build()
    {
        // The window outlives the old menu, so the menu is detached before reset() deletes it.
        if (menu) UIElement::SetWindow(menu.get(), nullptr);
        menu.reset(context->CreateAISettingsMenu());
        window.Adopt(menu.get());
        // Laid out at its preferred size, as its layer shows it.
        menu->CalculateGroupLimits();
        // A floor of one unit keeps the frame from being empty should a preferred size be 0.
        const float width = std::max(menu->PreferredWidth(), 1.0f);
        const float height = std::max(menu->PreferredHeight(), 1.0f);
        menu->SetFrame(PRect(0, 0, width, height));
        menu->RecalculateLayout(width, height);
        return menu.get();
    }
    template <typename T> T* Named(const char* name) { return dynamic_cast<T*>(NamedIn(menu.get(), name)); }

    // The user opens the field and picks the entry with that label.
    void Choose(UIMenuField* field, const std::string& label)
    {
        // The answer stays in the window after this method returns, so the lambda holds its own
        // copy of the label. A label that is not in the pop-up gives null, and no entry is picked.
        window.popUpAnswer = [label](PPoint, UIPopUp* popUp) -> UIMenuItem*
        {
            for (UIMenuItem* item : popUp->Items())
                if (item->Label().String() == label) return item;
            return nullptr;
        };
        // The middle of the press area, which has a position because Build() has laid the menu
        // out.
        const PRect area = UIMenuField::PressArea(field);
        field->MouseDown(PPoint((area.left + area.right) / 2, (area.top + area.bottom) / 2), 1, 1, 0);
    }

    // The church modes by name.
    TestScaleLibrary scales;
    AIHelper client;
    TestWindow window;
    std::unique_ptr<SongEditorContext, settings_context_release> context;
    std::unique_ptr<UIElement> menu;
};

// Top to bottom: genre, mood, complexity, the scale to stick to, a line, the model, temperature, reply
// limit and the token parameter's name; beside them the phrase settings and the phrase requests. Opening the
// menu clears the right-click hint.
TEST_F(AISettingsMenu, HoldsItsRowsInOrderAndClearsTheRightClickHint)
{
    // Set to 1 first, so that the 0 read afterwards has to come from building the menu.
    editor.Preferences().ai_must_display_right_click_message = 1;
    UIElement* built = Build();
    EXPECT_EQ(editor.Preferences().ai_must_display_right_click_message, 0);
    // The names are listed in the order of the rows. A nullptr stands for a row whose name is not
    // checked, the dividing line; it still counts, so the first column must have 9 children and
    // the second 7.
    const struct
    {
        const char* column;
        std::vector<const char*> rows;
    } columns[] = {
        {"ai_settings_column",
         {"genrecolumn", "ai_mood", "ai_complexity", "ai_use_scale", nullptr, "ai_models", "ai_temperature",
          "ai_max_reply_tokens", "ai_use_max_completion_tokens"}},
        {"ai_phrase_column",
         {"ai_phrase_type", "ai_phrase_length", "ai_phrase_note_kind", "ai_phrase_additional_input",
          "ai_explain_phrase", nullptr, "ai_phrase_row"}},
    };
    ASSERT_EQ(built->CountChildren(), 3);
    for (int32_t c = 0; c < 2; ++c)
    {
        // The columns are the first and the third child; the one between them is counted above but
        // not looked at.
        UIElement* column = built->ChildAt(c == 0 ? 0 : 2);
        ASSERT_STREQ(column->GetName(), columns[c].column);
        const std::vector<const char*>& rows = columns[c].rows;
        // An ASSERT, because the loop below asks for a child at each index of the list and must
        // not run past the column's end.
        ASSERT_EQ(column->CountChildren(), static_cast<int32_t>(rows.size())) << columns[c].column;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i] != nullptr)
            {
                // The name is searched for within the row at this index, so a control in the wrong
                // row fails even though it is somewhere in the column.
                EXPECT_NE(NamedIn(column->ChildAt(static_cast<int32_t>(i)), rows[i]), nullptr) << rows[i];
            }
    }
    auto* models = Named<UIMenuField>("ai_models");
    ASSERT_NE(models, nullptr);
    EXPECT_EQ(std::string(models->Label().String()), "Select from available models");
    // With the AI functions switched off in SetUp(), the pop-up holds one entry, a hint on how to
    // set them up, in place of models.
    EXPECT_EQ(LabelsOf(models->GetPopUp()),
              (std::vector<std::string>{"Navigate to Settings / Miscellaneous / AI Functions, select an API "
                                        "first, then enter your API key"}));
}

// What the mood and complexity fields mark for a stored value, and what a choice stores.
TEST_F(AISettingsMenu, MoodAndComplexityMarkTheStoredValueAndStoreTheChoice)
{
    EditorPreferences& p = editor.Preferences();
    const char* basic = "Basic Triads (Simple major and minor chords)";
    // Guards the access to index 2 in the next line.
    ASSERT_GT(GetAIComplexities().CountItems(), 2);
    const std::string secondComplexity = *GetAIComplexities().ItemAt(2);
    struct Case
    {
        const char* mood;
        const char* complexity;
        std::string markedMood;
        std::string markedComplexity;
    };
    // An empty text marks "Unspecified" in both fields. For the complexity, the name alone and the
    // full entry with its bracketed explanation lead to the same mark: "Basic Triads" and the
    // whole text in basic both mark basic.
    const std::vector<Case> cases = {
        {"", "", "Unspecified", "Unspecified"},
        {"Tense", "Basic Triads", "Tense", basic},
        {"Bittersweet", basic, "Bittersweet", basic},
        // A text of no entry: the mood marks nothing, the complexity "Unspecified".
        {"Grumpy", "Twelve-tone serialism", "(none)", "Unspecified"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.mood) + " / " + c.complexity);
        p.ai_mood = c.mood;
        p.ai_complexity = c.complexity;
        Build();
        auto* mood = Named<UIMenuField>("ai_mood");
        auto* complexity = Named<UIMenuField>("ai_complexity");
        ASSERT_NE(mood, nullptr);
        ASSERT_NE(complexity, nullptr);
        // The counts are the same for each case, so a stored text that matches no entry, such as
        // "Grumpy", must not be added to the list.
        EXPECT_EQ(mood->GetPopUp()->CountItems(), 21);
        EXPECT_EQ(complexity->GetPopUp()->CountItems(), 16);
        EXPECT_EQ(MarkedIn(mood), c.markedMood);
        EXPECT_EQ(MarkedIn(complexity), c.markedComplexity);
    }

    struct Choice
    {
        const char* field;
        std::string label;
        // Points at the preference the choice is to change, so one loop can check both settings.
        PString* setting;
        std::string stored;
    };
    // Starting from "Tense", the choice of "Dreamy" has to change the stored mood, and
    // "Unspecified" then has to clear it to an empty text.
    p.ai_mood = "Tense";
    p.ai_complexity = basic;
    const std::vector<Choice> choices = {
        {"ai_mood", "Dreamy", &p.ai_mood, "Dreamy"},
        {"ai_mood", "Unspecified", &p.ai_mood, ""},
        {"ai_complexity", secondComplexity, &p.ai_complexity, secondComplexity},
        {"ai_complexity", "Unspecified", &p.ai_complexity, ""},
    };
    // One menu serves the whole loop, so a choice is made on the field as the previous one left
    // it.
    Build();
    for (const Choice& c : choices)
    {
        SCOPED_TRACE(c.label);
        auto* field = Named<UIMenuField>(c.field);
        ASSERT_NE(field, nullptr);
        Choose(field, c.label);
        EXPECT_EQ(std::string(c.setting->View()), c.stored);
    }
    // The complexity field shows the name alone.
    auto* complexity = Named<UIMenuField>("ai_complexity");
    Choose(complexity, basic);
    // The field's label stops before the bracket and keeps the blank in front of it, while the
    // preference below stores the entry in full. A change to the shortening must leave the stored
    // text alone.
    EXPECT_EQ(std::string(complexity->Label().String()), "Basic Triads ");
    EXPECT_EQ(std::string(p.ai_complexity.View()), basic);
}

// An unset AI scale starts as the composition's; the selector works only while the box is checked, and a
// scale chosen there becomes the AI scale.
TEST_F(AISettingsMenu, StickToScaleStartsFromTheCompositionsScale)
{
    song.rootFragment->scale.SetFromText("D Dorian");
    // A default Scale() counts as unset, which is what lets the menu take over the composition's
    // scale.
    editor.AI().AISuggestionScale() = Scale();
    editor.Preferences().ai_use_scale = 0;
    Build();
    // Building the menu already writes the AI scale itself; the selector checked below shows the
    // same one.
    EXPECT_EQ(std::string(editor.AI().AISuggestionScale().GetName().View()), "D Dorian");
    auto* stick = Named<UICheckBox>("ai_use_scale");
    auto* selector = Named<UIScaleController2>("ai_scale");
    ASSERT_NE(stick, nullptr);
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(std::string(selector->GetScale().GetName().View()), "D Dorian");
    EXPECT_FALSE(selector->IsEnabled());

    // The state is set before Invoke(), so that the action run by it reads the new state, stores
    // it and enables or disables the selector.
    stick->SetState(1);
    stick->Invoke(1);
    EXPECT_EQ(editor.Preferences().ai_use_scale, 1);
    EXPECT_TRUE(selector->IsEnabled());
    selector->ChooseRoot(7);
    EXPECT_EQ(editor.AI().AISuggestionScale().root, 7);
    // Unchecking stores 0 and disables the selector, but leaves the chosen scale in place, as the
    // next Build() shows.
    stick->SetState(0);
    stick->Invoke(1);
    EXPECT_EQ(editor.Preferences().ai_use_scale, 0);
    EXPECT_FALSE(selector->IsEnabled());

    // A scale chosen before stays, whatever the composition's.
    song.rootFragment->scale.SetFromText("A Minor");
    Build();
    // 7 is the root picked in the selector above: the AI scale is no longer unset, so the
    // composition's new scale is not copied over it.
    EXPECT_EQ(editor.AI().AISuggestionScale().root, 7);
}

// The sliders and the box show the chat client's values and write them into the client.
TEST_F(AISettingsMenu, TheClientsParametersAreShownAndWritten)
{
    // The values are put into the client before the menu is built, so the controls have to read
    // them from there.
    client.fTemperature = 1.25f;
    client.fMaxTokens = 3000;
    client.fUseMaxCompletionTokens = false;
    Build();
    auto* temperature = Named<UISliderControl2>("ai_temperature");
    auto* tokens = Named<UISliderControl2>("ai_max_reply_tokens");
    auto* limitKey = Named<UICheckBox>("ai_use_max_completion_tokens");
    ASSERT_NE(temperature, nullptr);
    ASSERT_NE(tokens, nullptr);
    ASSERT_NE(limitKey, nullptr);
    EXPECT_FLOAT_EQ(temperature->GetValue(), 1.25f);
    EXPECT_FLOAT_EQ(tokens->GetValue(), 3000.0f);
    EXPECT_EQ(limitKey->GetState(), 0);

    temperature->SetValue(0.2f);
    // SetValue() is followed by the callback called by hand, with an empty ui_action because there
    // is no mouse action to describe.
    temperature->changeCallback(temperature, ui_action{});
    EXPECT_FLOAT_EQ(client.fTemperature, 0.2f);
    tokens->SetValue(7500.0f);
    tokens->changeCallback(tokens, ui_action{});
    // The slider works in floats while the client's limit is compared as a whole number: 7500.0f
    // must arrive as 7500.
    EXPECT_EQ(client.fMaxTokens, 7500);
    limitKey->SetState(1);
    limitKey->Invoke(1);
    EXPECT_TRUE(client.fUseMaxCompletionTokens);
}

// The phrase type marks the stored one and stores the choice ("Unspecified": none); the phrase row holds the
// two requests.
TEST_F(AISettingsMenu, ThePhraseTypeIsStoredAndThePhraseRequestsAreOffered)
{
    editor.Preferences().ai_phrase_type = "Bass";
    Build();
    auto* type = Named<UIMenuField>("ai_phrase_type");
    ASSERT_NE(type, nullptr);
    // The expected list is built from GetAIPhraseTypes(), with "Unspecified" in front, so a type
    // added there needs no change here. The order of the entries matters too.
    std::vector<std::string> expected = {"Unspecified"};
    for (const char* text : GetAIPhraseTypes())
        expected.emplace_back(text);
    EXPECT_EQ(LabelsOf(type->GetPopUp()), expected);
    EXPECT_EQ(MarkedIn(type), "Bass");
    // A label with brackets is stored whole, brackets included.
    Choose(type, "Guitar solo (with bends)");
    EXPECT_EQ(std::string(editor.Preferences().ai_phrase_type.View()), "Guitar solo (with bends)");
    Choose(type, "Melody");
    EXPECT_EQ(std::string(editor.Preferences().ai_phrase_type.View()), "Melody");
    Choose(type, "Unspecified");
    // "Unspecified" is a label for the user; what is stored for it is an empty text.
    EXPECT_TRUE(editor.Preferences().ai_phrase_type.IsEmpty());
    // Checks that the buttons exist. What pressing them does is covered in
    // SongEditorAIPhraseMenuTest.cpp.
    EXPECT_NE(Named<UIButton>("ai_suggest_phrase"), nullptr);
    EXPECT_NE(Named<UIButton>("ai_vary_phrase"), nullptr);
}

// The phrase settings show what is stored and store what is set: the length (the wheel on its count), the
// note kind, the instructions (their text kept while they are switched off) and the explanation.
TEST_F(AISettingsMenu, ThePhraseSettingsShowAndStoreTheirValues)
{
    EditorPreferences& p = editor.Preferences();
    p.ai_phrase_length = 2048;
    p.ai_phrase_note_kind = 3;
    p.ai_phrase_allow_additional_input = 0;
    p.ai_phrase_additional_input = "Stay low.";
    p.ai_explain_phrase = 1;
    Build();
    auto* length = Named<UILengthController>("ai_phrase_length");
    auto* kind = Named<UIMenuField>("ai_phrase_note_kind");
    auto* allow = Named<UICheckBox>("ai_phrase_allow_additional_input");
    auto* text = Named<UITextControl>("ai_phrase_additional_input");
    auto* explain = Named<UICheckBox>("ai_explain_phrase");
    ASSERT_NE(length, nullptr);
    ASSERT_NE(kind, nullptr);
    ASSERT_NE(allow, nullptr);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(explain, nullptr);
    // The length is stored in ticks, 256 to the quarter note: 2048 / 256 = 8, shown as "8/4".
    EXPECT_EQ(std::string(length->CountText()) + length->UnitText(), "8/4");
    EXPECT_EQ(LabelsOf(kind->GetPopUp()),
              (std::vector<std::string>{"Absolute notes", "Chord-relative notes", "Scale-relative notes"}));
    EXPECT_EQ(MarkedIn(kind), "Chord-relative notes");
    EXPECT_EQ(allow->GetState(), 0);
    // The stored instructions are shown although the field is disabled, because the box that
    // allows them is off.
    EXPECT_FALSE(text->IsEnabled());
    EXPECT_EQ(std::string(text->GetText()), "Stay low.");
    EXPECT_EQ(explain->GetState(), 1);

    const PRect count = length->CountFrame();
    length->MouseWheel(PPoint((count.left + count.right) / 2, (count.top + count.bottom) / 2), 1, 0);
    // One wheel step on the count adds a quarter note: 2048 + 256 = 2304.
    EXPECT_EQ(p.ai_phrase_length, 2304);
    Choose(kind, "Scale-relative notes");
    // The stored number is not the entry's position in the pop-up: "Absolute notes" stores 6,
    // "Chord-relative notes" 3 and "Scale-relative notes" 0, although they are listed in that
    // order.
    EXPECT_EQ(p.ai_phrase_note_kind, 0);
    Choose(kind, "Absolute notes");
    EXPECT_EQ(p.ai_phrase_note_kind, 6);
    allow->SetState(1);
    allow->Invoke(1);
    EXPECT_EQ(p.ai_phrase_allow_additional_input, 1);
    EXPECT_TRUE(text->IsEnabled());
    text->SetText("Use the blues scale.");
    text->onChange(text);
    EXPECT_EQ(std::string(p.ai_phrase_additional_input.View()), "Use the blues scale.");
    // Switching the instructions off again clears the flag and disables the field, but the text in
    // the preferences must survive.
    allow->SetState(0);
    allow->Invoke(1);
    EXPECT_EQ(p.ai_phrase_allow_additional_input, 0);
    EXPECT_FALSE(text->IsEnabled());
    EXPECT_EQ(std::string(p.ai_phrase_additional_input.View()), "Use the blues scale.");
    explain->SetState(0);
    explain->Invoke(1);
    EXPECT_EQ(p.ai_explain_phrase, 0);

    // A stored kind of no entry marks none; a stored length beyond the usual range can still be shortened.
    p.ai_phrase_note_kind = 9;
    // 128 * 1024 = 131072 ticks, or 512 quarter notes.
    p.ai_phrase_length = 128 * 1024;
    Build();
    EXPECT_EQ(MarkedIn(Named<UIMenuField>("ai_phrase_note_kind")), "(none)");
    // Build() has destroyed the control that length pointed to, so it is looked up again, and its
    // count frame is measured anew below.
    length = Named<UILengthController>("ai_phrase_length");
    ASSERT_NE(length, nullptr);
    const PRect longCount = length->CountFrame();
    length->MouseWheel(PPoint((longCount.left + longCount.right) / 2, (longCount.top + longCount.bottom) / 2),
                       -1, 0);
    // One step down must shorten the length and leave it above 0; by how much is left open here.
    EXPECT_LT(p.ai_phrase_length, 128 * 1024);
    EXPECT_GT(p.ai_phrase_length, 0);
}

// Regenerate with VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_songview_tests
TEST_F(AISettingsMenu, MatchesItsPicture)
{
    EditorPreferences& p = editor.Preferences();
    p.ai_genre = "Jazz";
    p.ai_mood = "Dreamy";
    p.ai_complexity = "Extended Chords";
    p.ai_use_scale = 1;
    // Set before Build(), because an unset AI scale would be replaced by the composition's and the
    // picture would show that one.
    editor.AI().AISuggestionScale().SetFromText("F Lydian");
    p.ai_phrase_type = "Bass";
    p.ai_phrase_length = 4096;
    p.ai_phrase_note_kind = 3;
    p.ai_phrase_allow_additional_input = 1;
    p.ai_phrase_additional_input = "Stay within one octave.";
    p.ai_explain_phrase = 1;
    client.fTemperature = 0.5f;
    client.fMaxTokens = 1000;
    UIElement* built = Build();
    const PRect frame = built->GetFrame();
    // The canvas takes its size from the laid-out menu, so a change in the layout also changes the
    // size of the picture compared.
    PDrawSurface surface = WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
    DrawElementTree(&surface, built, surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "ai_settings_menu"));
}
} // namespace
