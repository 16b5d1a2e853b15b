/*
 * Builds a popup menu field from a UIspec and ties it to a caller's variable, either as a single
 * choice or as a set of flag bits. Each menu item carries its value in a message under "val", and
 * the field's choice callback reads it back, updates the variable and then calls onChange.
 * Editable entries also carry a "prompt": choosing one opens a question through a replaceable
 * prompter, and the variable waits for the answer. The answer is parsed, stored in the item and
 * used to relabel it. The variable is held by address, so it must outlive the field.
 */
#include "ui/controls/SpecMenuField.h"

#include "framework/LocaleFreeNumbers.h"
#include "framework/PMessage.h"
#include "ui/controls/ApplySpecLayout.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIWindowBase.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>

namespace spec_menu_field
{

constexpr uint32_t kItemWhat = 0x6974656d; // 'item'

// One prompter serves the whole program. It is returned by reference so that SetMenuEntryPrompter
// can replace it, and it is looked up at the moment of choosing, so fields built earlier use the
// new one too.
MenuEntryPrompter& Prompter()
{
    static MenuEntryPrompter prompter = AskForMenuEntryInWindow;
    return prompter;
}

template <typename T> constexpr bool kIsText = std::is_same_v<T, PString>;

// Clears the name first so that a message filled before does not keep an older "val" next to the
// new one. The type added here must match the one ValueOf looks for with the same T.
template <typename T> void PutValue(PMessage& message, const T& value)
{
    message.RemoveName("val");
    if constexpr (kIsText<T>)
        message.AddString("val", value);
    else if constexpr (std::is_floating_point_v<T>)
        message.AddFloat("val", value);
    else
        message.AddInt64("val", static_cast<int64_t>(value));
}

// Our own copy: a PString made from a pointer only borrows it.
PString Copied(const char* text)
{
    PString copy;
    copy.SetTo(text);
    return copy;
}

// An item without a message or without "val" stands for 0, 0.0 or the empty text.
template <typename T> T ValueOf(const UIMenuItem* item)
{
    const PMessage* message = item != nullptr ? item->Message() : nullptr;
    if constexpr (kIsText<T>)
    {
        const char* text = nullptr;
        if (message != nullptr && message->FindString("val", &text) == 0 && text != nullptr)
            return Copied(text);
        return PString();
    }
    else if constexpr (std::is_floating_point_v<T>)
    {
        float value = 0;
        if (message != nullptr && message->FindFloat("val", &value) == 0) return value;
        return 0.0f;
    }
    else
    {
        int64_t value = 0;
        // The message holds 64 bits and the cast narrows to T here, so a stored 300 reads as 44
        // for an unsigned char.
        if (message != nullptr && message->FindInt64("val", &value) == 0) return static_cast<T>(value);
        return T{};
    }
}

template <typename T> T ChoiceValue(const uispec_value& choice)
{
    if constexpr (kIsText<T>)
        return choice.AsText();
    else if constexpr (std::is_floating_point_v<T>)
        return choice.AsFloat();
    else
        return static_cast<T>(choice.AsInteger());
}

// Integers are compared at 64 bits, without narrowing the choice to T: a choice of 300 does not
// match an unsigned char holding 44. Floats must be exactly equal, so a variable between two
// choices matches neither.
template <typename T> bool ChoiceEquals(const uispec_value& choice, const T& variable)
{
    if constexpr (kIsText<T>)
        return choice.AsText() == variable;
    else if constexpr (std::is_floating_point_v<T>)
        return choice.AsFloat() == variable;
    else
        return choice.AsInteger() == static_cast<int64_t>(variable);
}

// The text an editable entry's question starts with. For 0.5 it is "0.500" with boundReading and
// "0.500000" without; integers and texts ignore the flag.
template <typename T> PString ValueText(const T& value, bool boundReading)
{
    if constexpr (kIsText<T>)
        return value;
    else
    {
        // Large enough for the longest float under "%f": a sign, 39 digits, the dot and 6
        // decimals.
        char buffer[64];
        const locale_free::NumericScope numbers; // a dot as the decimal mark
        if constexpr (std::is_floating_point_v<T>)
            std::snprintf(buffer, sizeof buffer, boundReading ? "%.3f" : "%f", static_cast<double>(value));
        else
            std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
        return Copied(buffer);
    }
}

// Reads typed text as a T. With boundReading an int is read in base 10, so "010" is 10; every
// other integer case detects the base, so "010" is 8 and "0x10" is 16. Text that does not start
// with a number gives 0, and the result is narrowed to T without a range check.
template <typename T> T ParseEntered(const PString& text, bool boundReading)
{
    if constexpr (kIsText<T>)
        return text;
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<float>(locale_free::ToDouble(text.String(), nullptr));
    else if (boundReading && std::is_same_v<T, int>)
        return static_cast<T>(std::strtol(text.String(), nullptr, 10));
    else
        return static_cast<T>(std::strtoll(text.String(), nullptr, 0));
}

// Whether a format holds exactly one conversion, and of the kind the value needs ('d' integers, 'f' reals,
// 's' texts); anything else would read an argument that is not there, so such a format is shown as it is.
bool FormatTakes(const char* format, char kind)
{
    int conversions = 0;
    for (const char* p = format; *p != '\0'; ++p)
    {
        if (*p != '%') continue;
        // Steps onto the character after the percent sign; a second percent sign is literal text
        // and does not count, so "%d%%" still holds one conversion.
        ++p;
        if (*p == '%') continue;
        while (*p != '\0' && std::string("-+ #0").find(*p) != std::string::npos)
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '.')
        {
            ++p;
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        // A length modifier or a '*' is not in these lists, so "%ld" is refused: EnteredLabel
        // passes exactly one int, double or string pointer.
        const std::string accepted = kind == 'd' ? "dixXuoc" : kind == 'f' ? "fFeEgGaA" : "s";
        // Leaving at the terminator also keeps the loop's own increment from stepping past the end
        // of the string, as with a format ending in a lone '%'.
        if (*p == '\0' || accepted.find(*p) == std::string::npos) return false;
        ++conversions;
    }
    return conversions == 1;
}

// The label of an editable entry after an answer: "%d ms" with 250 gives "250 ms". A format that
// FormatTakes refuses becomes the label unprinted, so an empty format gives an empty label.
// Printed labels are cut at 511 bytes.
template <typename T> PString EnteredLabel(const char* format, const T& value)
{
    const locale_free::NumericScope numbers; // a dot as the decimal mark
    char buffer[512];
    if constexpr (kIsText<T>)
    {
        if (!FormatTakes(format, 's')) return Copied(format);
        std::snprintf(buffer, sizeof buffer, format, value.String());
    }
    else if constexpr (std::is_floating_point_v<T>)
    {
        if (!FormatTakes(format, 'f')) return Copied(format);
        std::snprintf(buffer, sizeof buffer, format, static_cast<double>(value));
    }
    else
    {
        if (!FormatTakes(format, 'd')) return Copied(format);
        // Cast to int because the accepted integer conversions carry no length modifier.
        std::snprintf(buffer, sizeof buffer, format, static_cast<int>(value));
    }
    return Copied(buffer);
}

// What a field's choices do to the variable: held by the field's choice callback for the field's life.
template <typename T> struct MenuChoiceHandler
{
    // Borrowed from the caller of CreateSpecMenuField and written on later choices.
    T* variable;
    std::function<void(UIElement*)> onChange;
    // Selects three decimals in the question's starting text and base 10 for typed ints.
    bool boundReading = false;
    // A float field over text choices has no number to store.
    bool keepsVariable = false;

    // Called last on each path, after the variable, the marks and the label are settled, so
    // onChange sees the final state. It runs even when the new value equals the old one.
    void Report(UIMenuField* field)
    {
        if (onChange) onChange(static_cast<UIElement*>(field));
    }

    // The answer may come after the field is gone: it only holds the handler weakly, and the field's callback
    // is the handler's one owner, so a deleted field leaves the answer nobody to go to.
    void Chosen(UIMenuField* field, UIMenuItem* item, const std::weak_ptr<MenuChoiceHandler>& self)
    {
        const PMessage* message = item != nullptr ? item->Message() : nullptr;
        const char* prompt = nullptr;
        if (message != nullptr && message->FindString("prompt", &prompt) == 0)
        {
            // Without a prompter the choice changes nothing and reports nothing.
            if (!Prompter()) return;
            // The weak handler guards against a deleted field only. The item is captured as a
            // plain pointer, so it must stay alive as long as the field does while a question is
            // open.
            Prompter()(field, Copied(prompt), InitialText(item),
                       [self, field, item](const PString& text)
                       {
                           if (auto handler = self.lock()) handler->Entered(field, item, text);
                       });
            // The variable and onChange wait for Entered; if the prompter cannot open its
            // question, neither is touched.
            return;
        }
        if (!keepsVariable) *variable = ValueOf<T>(item);
        Report(field);
    }

    // What the question starts with: the item's value, or for a float field over text choices the text typed
    // into it last (empty until then).
    PString InitialText(UIMenuItem* item) const
    {
        // In the other case "val" is looked up as a string, since the item's float "val" is not
        // what the user typed.
        if (!keepsVariable) return ValueText(ValueOf<T>(item), boundReading);
        const PMessage* message = item != nullptr ? item->Message() : nullptr;
        const char* typed = nullptr;
        if (message != nullptr && message->FindString("val", &typed) == 0 && typed != nullptr)
            return Copied(typed);
        return PString();
    }

    // Applies the answer to an editable entry. There are three outcomes: text kept with the item
    // when the variable has no number to take, a fall back to the first item on empty text, and
    // otherwise a parsed value stored in the item and the variable.
    void Entered(UIMenuField* field, UIMenuItem* item, const PString& text)
    {
        UIPopUp* popUp = field->GetPopUp();
        if (keepsVariable && !text.IsEmpty())
        {
            // A float field whose choices are texts has no number to take: the text stays with the item,
            // beside its number, and names it; the variable keeps its value.
            if (PMessage* message = item->Message())
            {
                // Removes just the string under "val"; RemoveName would take the number stored
                // under the same name as well.
                message->RemoveData("val", message_type::String);
                message->AddString("val", text);
                const char* format = nullptr;
                if (message->FindString("label1", &format) != 0 || format == nullptr) format = "";
                item->SetLabel(EnteredLabel<PString>(format, text).String());
            }
            field->UpdateLabel();
            Report(field);
            return;
        }
        if (text.IsEmpty())
        {
            // Unmarking comes before marking, so an entry that is itself the first item ends up
            // marked.
            item->SetMarked(false);
            UIMenuItem* first = popUp->ItemAt(0);
            if (first != nullptr) first->SetMarked(true);
            field->UpdateLabel();
            // With an empty menu first is null and ValueOf gives 0, 0.0 or the empty text.
            if (!keepsVariable) *variable = ValueOf<T>(first);
            Report(field);
            return;
        }
        const T value = ParseEntered<T>(text, boundReading);
        if (PMessage* message = item->Message())
        {
            // Storing the value in the item makes the next question start from it.
            PutValue(*message, value);
            const char* format = nullptr;
            if (message->FindString("label1", &format) != 0 || format == nullptr) format = "";
            item->SetLabel(EnteredLabel(format, value).String());
        }
        // Refreshed after the item has its new label, so that the field does not go on showing the
        // old one.
        field->UpdateLabel();
        *variable = value;
        Report(field);
    }

    // The choice callback of a flag menu. For types that are not integers it changes no value and
    // only reports.
    void Toggled(UIMenuField* field, UIMenuItem* item)
    {
        if constexpr (std::is_integral_v<T>)
        {
            // Exclusive or flips the item's bits: 5 with bits 4 becomes 1 and the item is
            // unmarked, and choosing it again restores 5. An item of several bits stays marked
            // while at least one is set: 2 with bits 6 becomes 4, still marked.
            const T bits = ValueOf<T>(item);
            *variable = static_cast<T>(*variable ^ bits);
            item->SetMarked((*variable & bits) != 0);
        }
        Report(field);
    }
};

template <typename T> UIElement* Finish(UIMenuField* field, const UIspec& spec, bool applyLayout)
{
    field->SetSizeLimits(10, 2048, 10, 150, 0, 0);
    field->AddLayoutRule(UI_SET_MINH | UI_SET_MAXH | UI_TO_PREFH, 0);
    field->SetHelpText(spec.help);
    // Runs after the default limits and rules above, so the layout of the spec is applied on top
    // of them.
    if (applyLayout) ApplySpecLayout(field, spec);
    return field;
}

// With a label the element handed back is the group and not the menu field, so callers must not
// assume its type. onChange still receives the field itself.
UIElement* InLabelGroup(UIElement* control, const UIspec& spec)
{
    if (spec.label.IsEmpty()) return control;
    return new UILabelGroup(spec.label.String(), spec.labelWidth, control);
}

} // namespace spec_menu_field

// Splits the text of an editable entry at '|' into item label, format for the entered value and
// question title. Parts that are not given stay empty, and a null rest gives three empty parts.
// Text after a third separator is dropped: "a|b|c|d" gives a, b and c.
std::array<PString, 3> SplitEditableMenuLabel(const char* rest)
{
    std::array<PString, 3> parts;
    if (rest == nullptr) return parts;
    std::string current;
    size_t index = 0;
    const char* p = rest;
    while (*p != '\0' && index < parts.size())
    {
        // A quote is special only at the start of a part. Up to its closing quote a '|' is
        // ordinary text, and the quotes stay in the result: "x|y"|z gives "x|y" with its quotes,
        // then z.
        if (*p == '"' && current.empty())
        {
            current += *p++;
            while (*p != '\0' && *p != '"')
            {
                // An escaped quote does not close the quoted text; the backslash is copied along
                // with it.
                if (*p == '\\' && p[1] == '"')
                {
                    current += *p++;
                }
                current += *p++;
            }
            if (*p == '"') current += *p++;
            continue;
        }
        if (*p == '|')
        {
            parts[index++].SetTo(current.c_str());
            current.clear();
            // A run of separators counts as one, so "a||b" gives a and b with no empty part
            // between them.
            while (*p == '|')
                ++p;
            continue;
        }
        current += *p++;
    }
    // The last part has no separator after it and is stored here. The test fails when three
    // separators were met, as all parts are then filled and index is past the end.
    if (index < parts.size()) parts[index].SetTo(current.c_str());
    return parts;
}

// Returns false without ever calling done when the field is null or is not in a UIWindowBase.
// Otherwise the result tells whether the window opened its text question, placed by the field's
// frame.
bool AskForMenuEntryInWindow(UIMenuField* field, const PString& title, const PString& initial,
                             std::function<void(const PString&)> done)
{
    auto* window = field != nullptr ? dynamic_cast<UIWindowBase*>(field->Window()) : nullptr;
    if (window == nullptr) return false;
    return window->OpenStandardModalTextEditingLayer2(title.String(), initial.String(), 0, field->GetFrame(),
                                                      1,
                                                      [done = std::move(done)](PString text)
                                                      {
                                                          if (done) done(text);
                                                      }) != 0;
}

// An empty function restores the window question, so the stored prompter is not left empty by this
// call.
void SetMenuEntryPrompter(MenuEntryPrompter prompter)
{
    if (!prompter) prompter = AskForMenuEntryInWindow;
    spec_menu_field::Prompter() = std::move(prompter);
}

template <typename T>
UIElement* CreateSpecMenuField(T& variable, const UIspec& spec, std::function<void(UIElement*)> onChange)
{
    return CreateSpecMenuField<T>(variable, spec, std::move(onChange), SpecMenuFieldStyle());
}

// Builds the field, its items and the handler behind them. A SPEC_FLAG_MENU spec makes items that
// toggle bits; any other kind makes items that replace the variable's value.
template <typename T>
UIElement* CreateSpecMenuField(T& variable, const UIspec& spec, std::function<void(UIElement*)> onChange,
                               const SpecMenuFieldStyle& style)
{
    const bool flagSet = spec.kind == SPEC_FLAG_MENU;
    auto* popUp = new UIPopUp();
    auto* field = new UIMenuField(nullptr, "Select", -1, popUp, flagSet ? 0u : 3u, nullptr);
    spec_menu_field::Finish<T>(field, spec, style.applyLayout);

    // One message is refilled for each choice, so the names set for the previous choice have to be
    // removed before the next item is made.
    PMessage message(spec_menu_field::kItemWhat);
    for (int32_t i = 0; i < spec.choices.CountItems(); ++i)
    {
        const uispec_value& choice = *spec.choices.ItemAt(i);
        if (flagSet)
        {
            if constexpr (std::is_integral_v<T>)
            {
                message.RemoveName("val");
                message.AddInt64("val", choice.AsInteger());
                auto* item = new UIMenuItem(choice.label.String(), &message, 0, 0);
                // Marked when the choice shares a bit with the variable: for 5, choice 4 is marked
                // and choice 2 is not. A choice of 0 is never marked.
                item->SetMarked((static_cast<int64_t>(variable) & choice.AsInteger()) != 0);
                popUp->AddItem(item);
            }
            else
            {
                // Bits have no meaning for a float or a text, so these items carry no "val".
                PMessage empty(spec_menu_field::kItemWhat);
                popUp->AddItem(new UIMenuItem(choice.label.String(), &empty, 0, 0));
            }
            continue;
        }
        if constexpr (std::is_integral_v<T>)
        {
            message.RemoveName("val");
            message.AddInt64("val", choice.AsInteger());
        }
        else
            spec_menu_field::PutValue(message, spec_menu_field::ChoiceValue<T>(choice));
        PString text = choice.label;
        // Without this a plain choice following an editable one would inherit its prompt and open
        // a question when chosen.
        message.RemoveName("label0");
        message.RemoveName("label1");
        message.RemoveName("prompt");
        // A leading '!' makes an entry editable if the style allows it: "!Other|%d ms|Delay" shows
        // Other, asks with the title Delay, and reads "250 ms" after 250 is entered. Without
        // editableEntries the label is shown whole, '!' included.
        if (style.editableEntries && text.StartsWith("!"))
        {
            const std::array<PString, 3> parts = SplitEditableMenuLabel(choice.label.String() + 1);
            message.AddString("label0", parts[0]);
            message.AddString("label1", parts[1]);
            message.AddString("prompt", parts[2]);
            text = parts[0];
        }
        auto* item = new UIMenuItem(text.String(), &message, 0, 0);
        // A variable that equals no choice leaves every item unmarked.
        item->SetMarked(spec_menu_field::ChoiceEquals(choice, variable));
        popUp->AddItem(item);
    }

    auto handler = std::make_shared<spec_menu_field::MenuChoiceHandler<T>>(
        spec_menu_field::MenuChoiceHandler<T>{&variable, std::move(onChange)});
    handler->boundReading = style.boundReading;
    // The type of the first choice decides for the whole menu, and the count is tested first so
    // that ItemAt(0) is not read from an empty list.
    if constexpr (std::is_floating_point_v<T>)
        handler->keepsVariable = style.boundReading && spec.choices.CountItems() > 0 &&
                                 spec.choices.ItemAt(0)->type == uispec_value::kText;
    if (flagSet)
        field->SetChoiceCallback([handler](UIMenuField* f, UIMenuItem* item) { handler->Toggled(f, item); });
    else
    {
        // The items were added and marked after the field was built, so its label has to be
        // brought up to date.
        field->UpdateLabel();
        // The callback's copy keeps the handler alive, while the third argument turns into a weak
        // pointer. Capturing a shared one in the pending question would let an answer reach a
        // deleted field.
        field->SetChoiceCallback([handler](UIMenuField* f, UIMenuItem* item)
                                 { handler->Chosen(f, item, handler); });
    }
    return spec_menu_field::InLabelGroup(field, spec);
}

// The templates are defined in this source file, so other files can link only against the types
// listed here. A new type needs a line in this group and one in the group with the style
// parameter.
template UIElement* CreateSpecMenuField<int>(int&, const UIspec&, std::function<void(UIElement*)>);
template UIElement* CreateSpecMenuField<short>(short&, const UIspec&, std::function<void(UIElement*)>);
template UIElement* CreateSpecMenuField<signed char>(signed char&, const UIspec&,
                                                     std::function<void(UIElement*)>);
template UIElement* CreateSpecMenuField<unsigned char>(unsigned char&, const UIspec&,
                                                       std::function<void(UIElement*)>);
template UIElement* CreateSpecMenuField<float>(float&, const UIspec&, std::function<void(UIElement*)>);
template UIElement* CreateSpecMenuField<PString>(PString&, const UIspec&, std::function<void(UIElement*)>);

template UIElement* CreateSpecMenuField<int>(int&, const UIspec&, std::function<void(UIElement*)>,
                                             const SpecMenuFieldStyle&);
template UIElement* CreateSpecMenuField<short>(short&, const UIspec&, std::function<void(UIElement*)>,
                                               const SpecMenuFieldStyle&);
template UIElement* CreateSpecMenuField<signed char>(signed char&, const UIspec&,
                                                     std::function<void(UIElement*)>,
                                                     const SpecMenuFieldStyle&);
template UIElement* CreateSpecMenuField<unsigned char>(unsigned char&, const UIspec&,
                                                       std::function<void(UIElement*)>,
                                                       const SpecMenuFieldStyle&);
template UIElement* CreateSpecMenuField<float>(float&, const UIspec&, std::function<void(UIElement*)>,
                                               const SpecMenuFieldStyle&);
template UIElement* CreateSpecMenuField<PString>(PString&, const UIspec&, std::function<void(UIElement*)>,
                                                 const SpecMenuFieldStyle&);
