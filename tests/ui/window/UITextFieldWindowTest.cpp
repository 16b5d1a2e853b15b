// A text field in a real window: the press opens the window's in-place editor over the field's box, and what
// is typed comes back as the field's value and its commit.
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "tests/ui/window/DualPlatformWindow.h"

#include "framework/Context.h"
#include "framework/PFontManager.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitTextEditor.h"
#include "ui/toolkit/RecentItemsHandler.h"
#include "ui/toolkit/UITextControl.h"

#include <gtest/gtest.h>

#include <string>

namespace ui_text_field_window_test
{

namespace
{
using namespace dual_platform;

template <typename Kind> struct FieldInWindow : WindowOn<Kind>
{
    ThemeScope theme{"Dark V5"};
    Context panel{nullptr, "panel"};
    UITextControl* field = nullptr;
    int enters = 0;

    void SetUp() override
    {
        WindowOn<Kind>::SetUp();
        if (this->IsSkipped()) return;
        field = new UITextControl(120, "Name:", -1, 0xE3, nullptr);
        field->SetText("Intro");
        field->SetupRecentItems("pe_recentgroups", &panel, nullptr);
        field->SetEnterHandler([this](UITextControl*) { ++enters; });
        this->root->AddChild(field);
        field->CalculateLimits();
        field->MoveTo(PPoint(10, 10), false);
        field->ResizeTo(field->PreferredWidth(), field->PreferredHeight(), false);
    }
    void PressInBox()
    {
        field->MouseDown(PPoint(field->box.left + 8, field->box.top + 4), 1, 1, 0);
        Kind::Pump(*this->platform);
    }
    void Press(int32_t key) { this->window->OnKeyDown(key, 0, false); }
};
TYPED_TEST_SUITE(FieldInWindow, Kinds, KindNames);

TYPED_TEST(FieldInWindow, TypedTextBecomesTheValueOnEnter)
{
    this->PressInBox();
    std::shared_ptr<KitTextEditor> editor = this->window->KitEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->Bounds(), this->field->box);
    EXPECT_EQ(editor->Text(), "Intro");
    this->Press(key_code::kBackspace);
    this->window->OnTextInput("!");
    EXPECT_STREQ(this->field->GetText(), "Intr!");
    this->Press(key_code::kReturn);
    EXPECT_EQ(this->enters, 1);
    EXPECT_STREQ(this->field->GetText(), "Intr!");
    EXPECT_EQ(this->window->fHelpTextCounter.load(), 0);
    this->field->recentItems->MenuLines();
    ASSERT_EQ(this->field->recentItems->Entries().size(), 1u);
    EXPECT_EQ(this->field->recentItems->Entries()[0], "Intr!");
    this->Frame();
    EXPECT_EQ(this->window->KitEditor(), nullptr);
}

TYPED_TEST(FieldInWindow, AFieldRemovedWhileEditingTakesTheEditorDownWithoutACommit)
{
    this->PressInBox();
    ASSERT_NE(this->window->KitEditor(), nullptr);
    this->window->OnTextInput("x");
    // The parent deletes the field it removes, after clearing the field's window.
    this->root->RemoveChild(this->field);
    this->field = nullptr;
    EXPECT_EQ(this->window->EditState(), 0);
    EXPECT_EQ(this->window->fHelpTextCounter.load(), 0);
    this->Frame();
    EXPECT_EQ(this->window->KitEditor(), nullptr);
    EXPECT_EQ(this->enters, 0);
    // Keys reach the window again, not an editor that is gone.
    this->Press('A');
    EXPECT_EQ(this->window->CountQueued(), 1);
}

} // namespace
} // namespace ui_text_field_window_test
