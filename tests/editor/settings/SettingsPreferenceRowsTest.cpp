#include "editor/EditorPreferenceRows.h"
#include "editor/settings/PreferenceRowUI.h"

#include "tests/editor/settings/SettingsPageFixture.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIButtonGroup.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UIUniversalController.h"

#include <cstring>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace
{
using PreferenceRowControls = SettingsPageFixture;

PreferenceCollectionItem* PreferenceRowNamed(TESKEditor& editor, const char* label)
{
    EditorPreferenceRows& rows = editor.PreferenceRows();
    for (int i = 0; i < rows.CountRows(); ++i)
        if (std::strcmp(rows.RowAt(i)->label.String(), label) == 0) return rows.RowAt(i);
    return nullptr;
}

// The row's option controller, laid out wide enough for its row of buttons.
UIUniversalController* PreferenceRowController(UIElement* row)
{
    auto* controller = dynamic_cast<UIUniversalController*>(row);
    if (controller != nullptr) controller->SetupElementsForWidth(2000);
    return controller;
}

// Presses the button of the choice in a button row, as a click does.
void PressPreferenceChoice(UIButtonGroup* buttons, const char* text)
{
    ASSERT_NE(buttons, nullptr);
    for (int i = 0; i < buttons->CountChildren(); ++i)
        if (auto* button = dynamic_cast<UIButton*>(buttons->ChildAt(i)))
            if (std::strcmp(button->Label().String(), text) == 0)
            {
                const PRect frame = button->GetFrame();
                const PPoint inside(frame.left + 2, frame.top + 2);
                button->MouseDown(inside, 1, 1, 0);
                button->MouseUp(inside);
                return;
            }
    FAIL() << "no button " << text;
}
void PressPreferenceChoice(UIUniversalController* controller, const char* text)
{
    PressPreferenceChoice(controller->ButtonRow(), text);
}
} // namespace

// The edge cases of the rows, one per kind that can go wrong.
TEST_F(PreferenceRowControls, EachKindWritesItsVariableTheWayItsChoicesSay)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    EditorPreferences& p = editor.Preferences();

    // Flag set: both bits on by default; un-choosing one clears only its bit, then the other clears all.
    PreferenceCollectionItem* velocity = PreferenceRowNamed(editor, "Edit note velocity:");
    ASSERT_NE(velocity, nullptr);
    ASSERT_EQ(p.rhythm_edit_velocity, 3);
    std::unique_ptr<UIElement> velocityRow(GenerateUI(*velocity, 200));
    UIUniversalController* flags = PreferenceRowController(velocityRow.get());
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags->Kind(), 3);
    PressPreferenceChoice(flags, "When moving note");
    EXPECT_EQ(p.rhythm_edit_velocity, 1);
    PressPreferenceChoice(flags, "When resizing note");
    EXPECT_EQ(p.rhythm_edit_velocity, 0);

    // Inverse values: the first choice "No" stores 1 and is what a first start selects; "Yes" stores 0.
    PreferenceCollectionItem* zoom = PreferenceRowNamed(editor, "Auto-zoom during phrase dragging:");
    ASSERT_NE(zoom, nullptr);
    std::unique_ptr<UIElement> zoomRow(GenerateUI(*zoom, 200));
    UIUniversalController* zoomChoice = PreferenceRowController(zoomRow.get());
    EXPECT_EQ(zoomChoice->GetValue(), 1);
    EXPECT_TRUE(zoomChoice->ChoiceAt(0)->label == "No");
    PressPreferenceChoice(zoomChoice, "Yes");
    EXPECT_EQ(p.disable_auto_layout_during_phrase_dragging, 0);
    PressPreferenceChoice(zoomChoice, "No");
    EXPECT_EQ(p.disable_auto_layout_during_phrase_dragging, 1);

    // Byte choice: one byte, the third value.
    PreferenceCollectionItem* history = PreferenceRowNamed(editor, "['AI!!'] AI LLM keep chat history:");
    ASSERT_NE(history, nullptr);
    std::unique_ptr<UIElement> historyRow(GenerateUI(*history, 200));
    auto* bytes = dynamic_cast<UIUniversalControllerT<signed char>*>(historyRow.get());
    ASSERT_NE(bytes, nullptr);
    static_assert(sizeof(p.ai_restore_last_chat_messages) == 1);
    bytes->SetupElementsForWidth(2000);
    PressPreferenceChoice(bytes->ButtonGroup(), "Yes, store in composition");
    EXPECT_EQ(p.ai_restore_last_chat_messages, 2);

    // A text item: "nolabel" is the bare field, any other label (even an empty one) has a caption column.
    PString text("old");
    PreferenceCollectionItem bare("Test");
    bare.kind = preference_kind::Text;
    bare.label.SetTo("nolabel");
    bare.value = &text;
    std::unique_ptr<UIElement> bareRow(GenerateUI(bare, 200));
    auto* field = dynamic_cast<UITextControl*>(bareRow.get());
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->GetText(), "old");
    PreferenceCollectionItem captioned = bare;
    captioned.label.SetTo("");
    std::unique_ptr<UIElement> captionedRow(GenerateUI(captioned, 200));
    EXPECT_EQ(dynamic_cast<UITextControl*>(captionedRow.get()), nullptr);
    EXPECT_NE(SettingsPageFixture::FindDescendant<UILabelGroup>(captionedRow.get()), nullptr);
    // The text reaches the variable when editing ends with Enter, not when it is cancelled.
    field->SetText("new");
    field->lastEditAccepted = false;
    field->onEnter(field);
    EXPECT_TRUE(text == "old");
    field->lastEditAccepted = true;
    field->onEnter(field);
    EXPECT_TRUE(text == "new");
}

// A float row hands its callback the value truncated toward zero; a number outside the range is clamped as
// the row is built and the clamped value written back.
TEST_F(PreferenceRowControls, NumbersAreClampedAtOnceAndFloatsReachTheCallbackTruncated)
{
    float size = 47.9f;
    PreferenceCollectionItem font("Test");
    font.kind = preference_kind::FloatRange;
    font.label.SetTo("Size:");
    font.value = &size;
    font.minimum = 16;
    font.maximum = 120;
    font.format.SetTo("%.0f pt");
    std::vector<int32_t> heard;
    font.changed = [&heard](int32_t value) { heard.push_back(value); };
    std::unique_ptr<UIElement> fontRow(GenerateUI(font, 200));
    auto* selector = SettingsPageFixture::FindDescendant<UIValueSelector<float>>(fontRow.get());
    ASSERT_NE(selector, nullptr);
    EXPECT_FLOAT_EQ(size, 47.9f);
    selector->SetValue(47.9f);
    selector->fOnChange(selector);
    EXPECT_EQ(heard, std::vector<int32_t>{47});

    struct Case
    {
        int32_t kind;
        int32_t stored;
        int32_t shown;
    };
    for (const Case c :
         {Case{preference_kind::IntegerRange, 500, 100}, Case{preference_kind::IntegerRange, -3, 1},
          Case{preference_kind::IntegerRangeCallback, 7, 30}})
    {
        int32_t value = c.stored;
        PreferenceCollectionItem item("Test");
        item.kind = c.kind;
        item.label.SetTo("Value:");
        item.value = &value;
        item.minimum = c.kind == preference_kind::IntegerRange ? 1 : 30;
        item.maximum = 100;
        item.format.SetTo("%d pixels");
        std::unique_ptr<UIElement> row(GenerateUI(item, 200));
        auto* number = SettingsPageFixture::FindDescendant<UIValueSelector<int32_t>>(row.get());
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(value, c.shown) << c.stored;
        EXPECT_EQ(number->GetValue(), c.shown);
    }

    // A kind the settings window does not know makes no row.
    int32_t any = 0;
    PreferenceCollectionItem unknown("Test");
    unknown.kind = 8;
    unknown.value = &any;
    EXPECT_EQ(GenerateUI(unknown, 200), nullptr);
}

// Sections compare exactly, and every item of the editor gets a row whose control writes its variable; two
// rows of one item edit the same variable.
TEST_F(PreferenceRowControls, EveryItemOfTheEditorMakesARowThatChangesItsVariable)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    const PreferenceCollection& items = editor.PreferenceRows().Collection();
    EXPECT_EQ(items.ItemAt(0, "editing"), nullptr);
    ASSERT_NE(items.ItemAt(0, "Editing"), nullptr);
    EXPECT_TRUE(items.ItemAt(0, "Editing")->label == "Auto-zoom during phrase dragging:");

    EditorPreferenceRows& rows = editor.PreferenceRows();
    for (int i = 0; i < rows.CountRows(); ++i)
    {
        PreferenceCollectionItem& item = *rows.RowAt(i);
        SCOPED_TRACE(item.label.String());
        std::unique_ptr<UIElement> row(GenerateUI(item, 200));
        ASSERT_NE(row, nullptr);
        if (auto* variable = std::get_if<int32_t*>(&item.value);
            variable != nullptr &&
            (item.kind == preference_kind::IntegerChoice || item.kind == preference_kind::Switch ||
             item.kind == preference_kind::BitSetChoice))
        {
            UIUniversalController* controller = PreferenceRowController(row.get());
            ASSERT_NE(controller, nullptr);
            // A second row of the same item shows what the first one chose.
            std::unique_ptr<UIElement> twin(GenerateUI(item, 200));
            const int32_t last =
                item.kind == preference_kind::Switch         ? (**variable == 0 ? 1 : 0)
                : item.kind == preference_kind::BitSetChoice ? **variable ^ item.choices.back().value
                : item.choices[item.choices.size() - 1].value == **variable ? item.choices[0].value
                                                                            : item.choices.back().value;
            controller->ChooseValue(last);
            EXPECT_EQ(**variable, last);
            PreferenceRowController(twin.get())->UpdateState();
            EXPECT_EQ(PreferenceRowController(twin.get())->GetValue(), last);
        }
        else if (auto* number = SettingsPageFixture::FindDescendant<UIValueSelector<int32_t>>(row.get()))
        {
            number->SetValue(int32_t(item.maximum) + 10);
            EXPECT_EQ(**std::get_if<int32_t*>(&item.value), int32_t(item.maximum));
        }
        else if (auto* real = SettingsPageFixture::FindDescendant<UIValueSelector<float>>(row.get()))
        {
            real->SetValue(float(item.minimum) - 5);
            EXPECT_FLOAT_EQ(**std::get_if<float*>(&item.value), float(item.minimum));
        }
        else if (auto* bytes = dynamic_cast<UIUniversalControllerT<signed char>*>(row.get()))
        {
            const signed char wanted = static_cast<signed char>(item.choices.back().value);
            bytes->SetValueFromUser(wanted);
            EXPECT_EQ(**std::get_if<int8_t*>(&item.value), wanted);
        }
        else
        {
            auto* field = dynamic_cast<UITextControl*>(row.get());
            if (field == nullptr) field = SettingsPageFixture::FindDescendant<UITextControl>(row.get());
            ASSERT_NE(field, nullptr);
            field->SetText("typed");
            field->lastEditAccepted = true;
            field->onEnter(field);
            EXPECT_TRUE(**std::get_if<PString*>(&item.value) == "typed");
        }
    }
}
