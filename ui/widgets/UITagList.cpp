/*
 * Shows a tag list as a row of clickable labels under a header with add and delete buttons and a
 * text field. It edits either one caller's list or the merged tags of several records; in the
 * second case each change goes to the merged list and to the records' own lists. Adding, deleting
 * and renaming follow one path: change the lists, flag what changed, rebuild the buttons from
 * fTags, then tell the browsers of the first changed record's database. Buttons find their tag by
 * its index in fTags, so they must be rebuilt after every change to that list.
 */
#include "ui/widgets/UITagList.h"

#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "library/Database2.h"
#include "library/DatabaseRecord.h"
#include "library/MergeRecordTags.h"
#include "library/TagList.h"
#include "library/ValidateTag.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIHorizontalGroupWithVerticalExpansion.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>

namespace
{
// The tag as stored: '@' before the key, split at the first '='; hasValue tells whether there was one.
struct stored_tag
{
    std::string key;
    std::string value;
    // Tells "key=" from a bare "key": both leave value empty, but EditFinished treats them
    // differently.
    bool hasValue = false;
};

// Later '=' signs stay in the value: "mood=a=b" gives the key "@mood" and the value "a=b".
stored_tag Split(const std::string& text)
{
    stored_tag tag;
    const size_t equals = text.find('=');
    tag.key = "@" + text.substr(0, equals);
    if (equals != std::string::npos)
    {
        tag.value = text.substr(equals + 1);
        tag.hasValue = true;
    }
    return tag;
}

UIButton* HeaderButton(const char* label, uint32_t message, uint32_t icon, const char* help,
                       UIButton::MouseDownHook hook)
{
    // Both header buttons share one hook, and this code is what tells ButtonHook which of them was
    // clicked.
    PMessage carried(message);
    auto* button = new UIButton(label, &carried, hook);
    const float line = PFontManager::Get()->GetLineHeight();
    button->SetupAsIconButton(icon, icon, true, help, -1, 0.9f, 0, 0);
    button->SetRounded(0xa30000, static_cast<int>(line / 2), false);
    return button;
}
} // namespace

// Cuts by bytes, never inside a UTF-8 character. With room 6 the limit is 4: "abcé" takes 5 bytes,
// the byte at 4 continues the "é", so the cut moves back to 3 and leaves "abc". Null text, or a
// room of 2 or less, gives an empty string.
std::string UITagList::FitTag(const char* text, int room)
{
    std::string fitted(text != nullptr ? text : "");
    const size_t limit = static_cast<size_t>(std::max(0, room - 2)); // the '@' and the terminating zero
    if (fitted.size() <= limit) return fitted;
    size_t cut = limit;
    // Back to the first byte of a character: continuation bytes are 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(fitted[cut]) & 0xC0) == 0x80)
        --cut;
    fitted.resize(cut);
    return fitted;
}

// Works directly on the caller's list, which must outlive this element. fRecords stays null, so
// the loops over records in the edit methods are skipped.
UITagList::UITagList(TagList* tags, DatabaseRecord* owner)
    : UIElement(VERTICAL, nullptr, 0, 0), fTags(tags), fOwner(owner)
{
    Build("Tags:", false);
}

// Keeps its own copy of the list of pointers, but the records stay the caller's and must outlive
// this element. fTags points at the merged list owned here, which lets the other methods work the
// same way for both constructors.
UITagList::UITagList(const TList<DatabaseRecord*>* records) : UIElement(VERTICAL, nullptr, 0, 0)
{
    fOwnTags = std::make_unique<TagList>();
    fRecords = std::make_unique<TList<DatabaseRecord*>>();
    if (records != nullptr) fRecords->AddList(*records);
    if (fRecords->CountItems() > 0) MergeRecordTags(*fRecords, fOwnTags.get());
    fTags = fOwnTags.get();
    Build("Common Tags:", true);
}

// An edit opened by TagClicked may end later; the cleared flag stops its callback from using this
// object.
UITagList::~UITagList()
{
    *fAlive = false;
}

// The tag area must exist before RebuildTagButtons fills it, and the limits are worked out only
// after that because the preferred size is taken from the minimum size.
void UITagList::Build(const char* heading, bool addFirst)
{
    SetSpacing(2);
    auto* header = new UIElement(HORIZONTAL, nullptr, 0, 0);
    auto* label = new UIString(heading, nullptr, 0xff0000, true);
    label->SetSizeLimits(-1, -1, -1, -1, -4, 0.5f);
    fDeleteButton = HeaderButton("X", kDeleteMessage, FourCC("clea"), "Delete tag", &ButtonHook);
    fAddButton = HeaderButton("+", kAddMessage, FourCC("add!"), "Add tag", &ButtonHook);
    fTextField = new UITextControl(PFontManager::ScaleSize(8.0f), 0xE3);
    fTextField->AddFlags(UI_ADJUST_MAXIMUM_HEIGHT);
    header->AddChild(label);
    if (addFirst)
        header->AddChildren(fAddButton, fDeleteButton);
    else
        header->AddChildren(fDeleteButton, fAddButton);
    header->AddChild(fTextField);
    // Until a tag is selected.
    fDeleteButton->Hide();
    fTagArea = new UIHorizontalGroupWithVerticalExpansion(180, 0);
    fTagArea->SetSpacing(1);
    AddChild(header);
    AddChild(fTagArea);
    RebuildTagButtons();
    CalculateGroupLimits();
    SetPreferredSize(MinWidth(), MinHeight());
}

// The index counts shown buttons, not entries of fTags, and one out of range gives null.
UIButton* UITagList::TagButtonAt(int index) const
{
    return index >= 0 && index < CountTagButtons() ? fTagButtons[index] : nullptr;
}

// Makes the buttons anew from fTags, so any selection is lost. Without the window lock it returns
// and leaves the old buttons in place.
void UITagList::RebuildTagButtons()
{
    bool taken = false;
    if (!TakeWindowLock(&taken)) return;
    UIElementWindow* window = fWindow;
    if (window != nullptr) window->DisableUpdates();
    fTagArea->RemoveAllChildren(false, true);
    // These pointers refer to the children just removed, so they must go too.
    fTagButtons.clear();
    for (int i = 0; fTags != nullptr && i < fTags->CountItems(); ++i)
    {
        PString key, value;
        fTags->GetItem(i, &key, &value);
        // Only keys that start with '@' are shown; the others stay in the list untouched.
        if (key.StartsWith("_") || !key.StartsWith("@")) continue;
        // The '@' is not shown: "@mood" with the value "calm" reads "mood=calm", and with an empty
        // value just "mood".
        std::string label(key.View().substr(1));
        if (!value.IsEmpty())
        {
            label += "=";
            label += value.View();
        }
        auto* button = new UIButton(label.c_str(), static_cast<const PMessage*>(nullptr), &TagHook);
        button->SetHelpText("Double-click to edit tag.");
        button->SetSizeLimits(-1, -1, -1, -1, NO_RESIZE, -1);
        button->AddFlags(UI_SET_PREFERRED_WIDTH_TO_MINIMUM);
        // A click selects the tag and a second one keeps it selected (and edits it).
        button->SetBehaviour(UIB_TOGGLE | UIB_STAYS_ON | UIB_FIRE_WHEN_ON);
        button->SetStyle(button_style::kFlatText);
        button->SetLabelStyle(0xf10000, 0xf10000);
        button->SetUserData(this);
        // The index is the one in fTags, not the button's position: skipped entries make the two
        // differ. If entry 0 is hidden, the first button carries 1.
        button->SetUserData2(reinterpret_cast<void*>(static_cast<intptr_t>(i)));
        button->CalculateLimits();
        fTagArea->AddChild(button);
        fTagButtons.push_back(button);
    }
    // The placeholder is not put in fTagButtons, so it can be neither selected nor deleted.
    if (fTagArea->CountChildren() == 0) fTagArea->AddChild(new UIString("<none>", nullptr, 0xff0000, true));
    fTagArea->RequestRelayout();
    if (window != nullptr) window->EnableUpdates();
    ReleaseWindowLock(taken);
}

// Takes the text without its '@'. Callers stop on false before any list is changed. The reason
// stays in fLastError even when the window is of a type that cannot show it.
bool UITagList::Validate(const std::string& text)
{
    const char* message = ValidateTag(text.c_str());
    if (message == nullptr)
    {
        fLastError.clear();
        return true;
    }
    fLastError = message;
    if (auto* window = dynamic_cast<UIWindowBase*>(fWindow))
        window->ShowFeedbackMessage(UIColorManager::Get()->GetColor(0xae0000), 0, 0, message, 0, 0, nullptr,
                                    0, 0, true);
    return false;
}

void UITagList::MarkOwnerModified()
{
    if (fOwner != nullptr) fOwner->SetFlag(record_flag::kChanged);
}

// Without a changed record, which includes editing a single caller's list, nobody is told.
void UITagList::RefreshBrowserOf(DatabaseRecord* firstChanged)
{
    // The rows show the records' tags (and may be filtered or grouped by them): every browser of the database
    // works its rows out again. The records share one database, so the first changed one names it.
    if (firstChanged == nullptr || firstChanged->owner == nullptr) return;
    firstChanged->owner->TellBrowsers(BrowserRefresh::RecordChange);
}

// A key that is already there gets the new value instead of a second entry, so adding a bare
// "mood" over "mood=calm" empties the value. An empty field ends quietly, without an error
// message.
void UITagList::AddTag()
{
    const std::string text = FitTag(fTextField->GetText(), kAddRoom);
    if (text.empty() || !Validate(text)) return;
    const stored_tag tag = Split(text);
    const char* value = tag.hasValue ? tag.value.c_str() : "";
    if (fTags->Find(tag.key.c_str()) >= 0)
        fTags->Set(tag.key.c_str(), value);
    else
        fTags->Add(tag.key.c_str(), value);
    DatabaseRecord* firstChanged = nullptr;
    if (fRecords)
        for (DatabaseRecord* record : *fRecords)
        {
            if (record == nullptr || !record->tags) continue;
            // Each record is looked up by itself, since the merged list does not tell which of
            // them have the key.
            if (record->tags->Find(tag.key.c_str()) >= 0)
                record->tags->Set(tag.key.c_str(), value);
            else
                record->tags->Add(tag.key.c_str(), value);
            // A changed record is saved with its database.
            record->SetFlag(record_flag::kChanged);
            // One record is enough to name the database for RefreshBrowserOf.
            if (firstChanged == nullptr) firstChanged = record;
        }
    MarkOwnerModified();
    // The rebuilt buttons come up unselected, which leaves nothing to delete.
    if (!fDeleteButton->IsHidden()) fDeleteButton->Hide();
    RebuildTagButtons();
    RefreshBrowserOf(firstChanged);
}

void UITagList::DeleteSelectedTag()
{
    UIButton* selected = nullptr;
    // TagClicked switches the other buttons off, so the first one that is on is the selection.
    for (UIButton* button : fTagButtons)
        if (button->GetState() > 0)
        {
            selected = button;
            break;
        }
    DatabaseRecord* firstChanged = nullptr;
    if (selected != nullptr)
    {
        const int index = static_cast<int>(reinterpret_cast<intptr_t>(selected->GetUserData2()));
        // The index fits fTags only, so the key is fetched here and the tag is removed from every
        // list by key.
        PString key, value;
        if (fTags->GetItem(index, &key, &value))
        {
            const std::string stored(key.View());
            if (fRecords)
                for (DatabaseRecord* record : *fRecords)
                {
                    if (record == nullptr || !record->tags) continue;
                    // A negative result means the record did not have the tag; it is neither
                    // flagged nor taken as changed.
                    if (record->tags->Remove(stored.c_str()) < 0) continue;
                    record->SetFlag(record_flag::kChanged);
                    if (firstChanged == nullptr) firstChanged = record;
                }
            fTags->Remove(stored.c_str());
        }
    }
    MarkOwnerModified();
    RebuildTagButtons();
    if (!fDeleteButton->IsHidden()) fDeleteButton->Hide();
    RefreshBrowserOf(firstChanged);
}

// Renames the tag, gives it a new value, or both. oldKey still has its '@', while the typed text
// has none until Split adds it. Cancelled, empty or invalid input changes nothing.
void UITagList::EditFinished(const std::string& oldKey, const PString& typed, bool accepted)
{
    if (!accepted || typed.IsEmpty()) return;
    const std::string text = FitTag(typed.String(), kEditRoom);
    if (!Validate(text)) return;
    const stored_tag tag = Split(text);
    auto edit = [&](TagList* list, bool* changed)
    {
        // Where the old key is missing, only a typed value that is not empty still leads to Set.
        // So "mood=calm" is passed on to a record without the old key, while "mood" and "mood="
        // leave that record alone and unflagged.
        const bool present = list->Find(oldKey.c_str()) >= 0;
        if (tag.hasValue)
        {
            if (present || !tag.value.empty())
            {
                list->Set(oldKey.c_str(), tag.key.c_str(), tag.value.c_str());
                *changed = true;
            }
        }
        else if (present)
        {
            // A bare tag: renamed, its value emptied.
            list->Set(oldKey.c_str(), tag.key.c_str(), "");
            *changed = true;
        }
    };
    bool changed = false;
    edit(fTags, &changed);
    DatabaseRecord* firstChanged = nullptr;
    if (fRecords)
        for (DatabaseRecord* record : *fRecords)
        {
            if (record == nullptr || !record->tags) continue;
            bool recordChanged = false;
            edit(record->tags.get(), &recordChanged);
            if (!recordChanged) continue;
            record->SetFlag(record_flag::kChanged);
            if (firstChanged == nullptr) firstChanged = record;
        }
    MarkOwnerModified();
    RebuildTagButtons();
    RefreshBrowserOf(firstChanged);
}

// Being static, it finds its list by walking up from the button through the header. False means
// the click was not handled: no list above the button, no message, or an unknown code.
bool UITagList::ButtonHook(UIButton* button, PPoint, int, int, int)
{
    UIElement* walker = button->Parent();
    UITagList* self = nullptr;
    while (walker != nullptr && self == nullptr)
    {
        self = dynamic_cast<UITagList*>(walker);
        walker = walker->Parent();
    }
    if (self == nullptr || button->Message() == nullptr) return false;
    if (button->Message()->what == kAddMessage)
    {
        self->AddTag();
        return true;
    }
    if (button->Message()->what == kDeleteMessage)
    {
        self->DeleteSelectedTag();
        return true;
    }
    return false;
}

bool UITagList::TagHook(UIButton* button, PPoint, int, int clicks, int)
{
    // Here the list comes from the user data set in RebuildTagButtons, so no walk through the
    // parents is needed.
    auto* self = static_cast<UITagList*>(button->GetUserData());
    if (self != nullptr) self->TagClicked(button, clicks);
    return true;
}

void UITagList::TagClicked(UIButton* button, int clicks)
{
    const int index = static_cast<int>(reinterpret_cast<intptr_t>(button->GetUserData2()));
    PString key, value;
    if (!fTags->GetItem(index, &key, &value)) return;
    // The button switches itself on; this turns the others off so that at most one tag is
    // selected, then offers the delete button.
    if (clicks < 2)
    {
        for (UIButton* other : fTagButtons)
            if (other != button && other->GetState() != 0)
            {
                other->SetState(0);
                other->Invalidate();
            }
        if (fDeleteButton->IsHidden()) fDeleteButton->Show();
        return;
    }
    UIElementWindow* window = fWindow;
    if (window == nullptr) return;
    PRect rect = button->GetFrame();
    // A short tag would leave too little room to type, so the editor is at least 120 wide.
    rect.right = std::max(rect.right, rect.left + 120);
    std::string text(key.View().substr(1));
    if (!value.IsEmpty())
    {
        text += "=";
        text += value.View();
    }
    // The edit remembers the key, not the button or the index, since a rebuild while it is open
    // would make both of those stale.
    const std::string oldKey(key.View());
    std::weak_ptr<bool> alive = fAlive;
    window->StartEditing(
        rect, text.c_str(), "tag or tag=value",
        [this, alive, oldKey](const PString& typed, bool accepted)
        {
            if (alive.expired() || !*alive.lock()) return;
            EditFinished(oldKey, typed, accepted);
        },
        [](const PString&, char) {}, true, nullptr, false, 0x603);
}
