#include "editor/GenreMenu.h"

#include "ai/AIOptionLists.h"
#include "framework/PFontManager.h"
#include "framework/PString.h"
#include "framework/PValue.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UITextControl.h"

namespace
{
constexpr uint32_t kMarkAndShowChoice = UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED;
constexpr const char* kOtherValue = "other";
constexpr const char* kInfluenceValue = "influence";
// What "Other:" and "Influence of:" start the user with, so the field shows what kind of text it wants.
constexpr const char* kExampleGenre = "Dream Pop";
constexpr const char* kExampleArtist = "Johann Sebastian Bach";

bool IsInfluence(const PString& genre)
{
    return genre.Length() > 0 && genre.String()[0] == '!';
}

// The genre as the text field shows it: an artist's name without its mark.
const char* FieldText(const PString& genre)
{
    return IsInfluence(genre) ? genre.String() + 1 : genre.String();
}

// Fills the pop-up with the choices, marking the genre's; true when the genre is a text of the user's own.
bool FillGenres(UIPopUp* popUp, const PString& genre)
{
    popUp->RemoveAllItems();
    bool matched = genre.Length() == 0;
    popUp->AddItem(new UIMenuItem("Unspecified", PValue::String("")))->SetMarked(matched);
    for (const char* name : GetAIGenres())
    {
        const bool marked = genre == name;
        popUp->AddItem(new UIMenuItem(name, PValue::String(name)))->SetMarked(marked);
        matched = matched || marked;
    }
    popUp->AddSeparator();
    UIMenuItem* other = popUp->AddItem(new UIMenuItem("Other:", PValue::String(kOtherValue)));
    UIMenuItem* influence = popUp->AddItem(new UIMenuItem("Influence of:", PValue::String(kInfluenceValue)));
    if (matched) return false;
    (IsInfluence(genre) ? influence : other)->SetMarked(true);
    return true;
}

void ShowField(UITextControl* field, bool shown)
{
    // Hidden counts add up along the tree: what matters is being hidden inside the row.
    if (shown && field->IsHiddenInParent())
        field->Show();
    else if (!shown && !field->IsHiddenInParent())
        field->Hide();
}
} // namespace

UILabelGroup* CreateGenreMenu(UIElement*& hiddenTextField, PString& genre, float captionWidth)
{
    auto* field = new UITextControl(PFontManager::ScaleSize(10), 0);
    field->SetText(FieldText(genre), "Genre");
    auto* menu = new UIMenuField(new UIPopUp, kMarkAndShowChoice);
    menu->SetHelpText("Setting the genre will result better suggestions");
    menu->SetBeforeOpen([&genre](UIPopUp* popUp) { FillGenres(popUp, genre); });
    menu->SetChoiceCallback(
        [&genre, field](UIMenuField* chosenIn, UIMenuItem* item)
        {
            const PString value = item->GetData()->GetString();
            if (value == kOtherValue)
                genre = kExampleGenre;
            else if (value == kInfluenceValue)
                genre = PString("!") + kExampleArtist;
            else
                genre = value;
            const bool freeText = value == kOtherValue || value == kInfluenceValue;
            if (freeText) field->SetText(FieldText(genre));
            ShowField(field, freeText);
            chosenIn->UpdateLabel();
        });
    // An artist's name stays an influence while it is edited.
    const auto edited = [&genre](UITextControl* control)
    {
        const char* text = control->GetText();
        if (IsInfluence(genre))
            genre = PString("!") + (text != nullptr ? text : "");
        else
            genre = text != nullptr ? text : "";
    };
    field->onChange = edited;
    field->SetEnterHandler(edited);

    const bool freeText = FillGenres(menu->GetPopUp(), genre);
    menu->UpdateLabel();
    auto* column = new UIElement(VERTICAL, "genrecolumn", 0, 0);
    column->SetSpacing(1);
    auto* row = new UIElement(HORIZONTAL, "genrerow", 0, 0);
    row->AddChild(menu);
    row->AddChild(field);
    column->AddChild(row);
    // Hidden once it has its parent, which would otherwise hand it the parent's count.
    hiddenTextField = nullptr;
    if (!freeText)
    {
        field->Hide();
        hiddenTextField = field;
    }
    return new UILabelGroup("Genre:", captionWidth, column);
}
