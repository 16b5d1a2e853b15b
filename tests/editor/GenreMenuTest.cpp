// The assistant's genre selector: what its menu marks for a stored genre, what a choice stores, and the text
// field's edits.
#include "editor/GenreMenu.h"

#include "framework/PString.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UITextControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
template <typename T> T* FindChild(UIElement* element)
{
    if (auto* found = dynamic_cast<T*>(element)) return found;
    for (int32_t i = 0; i < element->CountChildren(); ++i)
        if (T* found = FindChild<T>(element->ChildAt(i))) return found;
    return nullptr;
}

std::string MarkedLabel(UIMenuField* menu)
{
    UIMenuItem* marked = menu->GetPopUp()->FindMarkedItem();
    return marked != nullptr ? marked->Label().String() : "(none)";
}

struct Selector
{
    explicit Selector(const char* stored) : genre(stored)
    {
        group.reset(CreateGenreMenu(hidden, genre));
        window.Adopt(group.get());
        menu = FindChild<UIMenuField>(group.get());
        field = FindChild<UITextControl>(group.get());
        // Places of their own, so that presses reach them without a layout pass.
        menu->SetFrame(PRect(0, 0, 120, 20));
        field->MoveTo(PPoint(130, 0), false);
        field->ResizeTo(200, 20, false);
    }
    ~Selector() { UIElement::SetWindow(group.get(), nullptr); }
    // The user picks the item with that label from the opened menu.
    void Choose(const char* label)
    {
        window.popUpAnswer = [label](PPoint, UIPopUp* popUp) -> UIMenuItem*
        {
            for (int i = 0; i < popUp->CountItems(); ++i)
                if (popUp->ItemAt(i)->Label() == label) return popUp->ItemAt(i);
            return nullptr;
        };
        const PRect area = UIMenuField::PressArea(menu);
        menu->MouseDown(PPoint((area.left + area.right) / 2, (area.top + area.bottom) / 2), 1, 1, 0);
    }
    // The user types text into the field and presses Enter.
    void Type(const char* text)
    {
        field->MouseDown(PPoint(field->box.left + 2, field->box.top + 2), 1, 1, 0);
        window.EditChange(text);
        window.EndEdit(true);
    }

    PString genre;
    UIElement* hidden = nullptr;
    TestWindow window;
    std::unique_ptr<UILabelGroup> group;
    UIMenuField* menu = nullptr;
    UITextControl* field = nullptr;
};
} // namespace

TEST(GenreMenu, AStoredGenreMarksItsItemAndShowsTheFieldOnlyForFreeText)
{
    struct Case
    {
        const char* stored;
        const char* marked;
        bool fieldShown;
        const char* fieldText;
    };
    const Case cases[] = {
        {"", "Unspecified", false, ""},
        {"Jazz", "Jazz", false, "Jazz"},
        {"Bossa Nova", "Bossa Nova", false, "Bossa Nova"},
        {"Sea Shanty", "Other:", true, "Sea Shanty"},
        {"!Clara Schumann", "Influence of:", true, "Clara Schumann"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        Selector selector(c.stored);
        ASSERT_NE(selector.menu, nullptr);
        ASSERT_NE(selector.field, nullptr);
        EXPECT_EQ(MarkedLabel(selector.menu), c.marked);
        EXPECT_EQ(selector.menu->Label(), c.marked) << "the field's label follows the mark";
        EXPECT_EQ(!selector.field->IsHiddenInParent(), c.fieldShown);
        EXPECT_EQ(selector.hidden, c.fieldShown ? nullptr : static_cast<UIElement*>(selector.field));
        EXPECT_STREQ(selector.field->GetText(), c.fieldText);
        EXPECT_EQ(selector.menu->HelpText(), "Setting the genre will result better suggestions");
    }
    // Unspecified, eighteen genres, a separator, "Other:" and "Influence of:".
    Selector selector("");
    EXPECT_EQ(selector.menu->GetPopUp()->CountItems(), 22);
}

TEST(GenreMenu, ChoicesAndEditsStoreTheGenre)
{
    Selector selector("Rock");
    selector.Choose("Other:");
    EXPECT_EQ(selector.genre, "Dream Pop");
    EXPECT_FALSE(selector.field->IsHiddenInParent());
    EXPECT_STREQ(selector.field->GetText(), "Dream Pop");
    EXPECT_EQ(selector.menu->Label(), "Other:");
    selector.Type("Sea Shanty");
    EXPECT_EQ(selector.genre, "Sea Shanty");

    selector.Choose("Influence of:");
    ASSERT_GT(selector.genre.Length(), 1);
    EXPECT_EQ(selector.genre.String()[0], '!');
    EXPECT_STREQ(selector.field->GetText(), selector.genre.String() + 1) << "the name without its mark";
    selector.Type("Clara Schumann");
    EXPECT_EQ(selector.genre, "!Clara Schumann") << "an edited artist stays an influence";

    selector.Choose("Funk");
    EXPECT_EQ(selector.genre, "Funk");
    EXPECT_TRUE(selector.field->IsHiddenInParent());
    EXPECT_EQ(selector.menu->Label(), "Funk");

    selector.Choose("Unspecified");
    EXPECT_EQ(selector.genre, "");
    EXPECT_TRUE(selector.field->IsHiddenInParent());

    // The menu refills at every opening, so a genre changed elsewhere is marked.
    selector.genre = "Gospel";
    selector.window.popUpAnswer = [](PPoint, UIPopUp*) -> UIMenuItem* { return nullptr; };
    const PRect area = UIMenuField::PressArea(selector.menu);
    selector.menu->MouseDown(PPoint(area.left + 1, area.top + 1), 1, 1, 0);
    EXPECT_EQ(MarkedLabel(selector.menu), "Gospel");
    EXPECT_EQ(selector.genre, "Gospel") << "a dismissed menu changes nothing";
}
