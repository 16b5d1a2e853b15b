#include "standalone/settings/SettingsPageRows.h"

#include "framework/PMessage.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

namespace settings_rows
{

UIElement* NewRow()
{
    auto* row = new UIElement(HORIZONTAL, nullptr, 0, 0);
    row->SetSpacing(8);
    return row;
}

UIElement* NewIndentedRow(float indent)
{
    UIElement* row = NewRow();
    row->AddChild(NewGap(indent - row->Spacing(), 1));
    return row;
}

UIElement* NewGap(float width, float height)
{
    return new UIElement(PRect(0, 0, width, height), nullptr, 0, width, width, height, height, NO_RESIZE, 0);
}

UIMenuField* NewMenuField(const char* caption, float captionWidth, const char* help)
{
    auto* field = new UIMenuField(caption, "Select", captionWidth, new UIPopUp(),
                                  UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED, nullptr);
    if (help != nullptr) field->SetHelpText(help);
    return field;
}

PMessage ItemMessage(const AudioMenuItem& item)
{
    PMessage message(item.what);
    switch (item.what)
    {
    case audio_command::kBufferSize:
        message.AddInt32("fpb", item.value);
        break;
    case audio_command::kSampleRate:
        message.AddInt32("rate", item.value);
        break;
    case audio_command::kChannelPair:
        message.AddInt32("channel", item.value);
        break;
    default:
        message.AddInt32("ID", item.value);
        message.AddString("Name", item.name.IsEmpty() ? item.label.String() : item.name.String());
        break;
    }
    return message;
}

void FillMenu(UIMenuField* field, const std::vector<AudioMenuItem>& items, bool enabled)
{
    if (field == nullptr) return;
    UIPopUp* popUp = field->GetPopUp();
    popUp->RemoveAllItems();
    for (const AudioMenuItem& item : items)
    {
        if (item.separator)
        {
            popUp->AddSeparator();
            continue;
        }
        UIMenuItem* entry;
        if (item.what == 0)
            entry = new UIMenuItem(item.label.String(), static_cast<const PMessage*>(nullptr), 0, 0);
        else
        {
            const PMessage message = ItemMessage(item);
            entry = new UIMenuItem(item.label.String(), &message, 0, 0);
        }
        popUp->AddItem(entry)->SetMarked(item.marked);
    }
    field->UpdateLabel();
    field->SetEnabled(enabled);
}

void ShowOnly(UIMenuField* field, const char* text)
{
    AudioMenuItem item;
    item.label.SetTo(text);
    item.marked = true;
    FillMenu(field, {item}, false);
}

UICheckBox* NewCheckBox(const char* label, const char* help, const PMessage& message, bool checked)
{
    auto* box = new UICheckBox(label, &message, nullptr, false);
    if (help != nullptr) box->SetHelpText(help);
    box->SetState(checked ? 1 : 0);
    return box;
}

UIButton* NewHintsButton(const char* text, int32_t line)
{
    auto* button = new UIButton("Hints...", static_cast<const PMessage*>(nullptr), nullptr);
    PMessage message(kHintsCode);
    message.AddPointer("button", button);
    message.AddString("text", text);
    if (line >= 0) message.AddInt32("line", line);
    button->SetMessage(&message);
    return button;
}

} // namespace settings_rows
