// The "Browser Options" popup of every library browser: the group, sort and two display expressions, the
// reset to the browser's own values, and the "Info" page of the tokens the expressions may use.

#include "editor/browsers/LibraryBrowser.h"

#include "editor/browsers/BrowserTokens.h"

#include "framework/FourCC.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t kBubbleTextColour = 0xFE0000;
// Bounds for a field's width when the layout resizes it; the width it opens with is worked out
// from its texts.
constexpr float kFieldMinimum = 10;
constexpr float kFieldMaximum = 3000;
// A field's text starts this far into its box, and keeps as much room again at its end.
constexpr float kFieldTextMargins = 8;

// Gives the width that labels and fields are sized by. The height is asked for only because the
// call fills in both.
float BrowserOptionsTextWidth(const char* text)
{
    int32_t width = 0;
    int32_t height = 0;
    PFontManager* fonts = PFontManager::Get();
    // In the system font (a null font), whose reference the call gives back.
    fonts->StringWidth(text, &width, &height, nullptr);
    return static_cast<float>(width);
}

// A field's text; one the window cannot give reads as "<error>".
std::string BrowserOptionsFieldText(const UITextControl* field)
{
    // A missing field and a null text end the same way, so no std::string is ever built from a
    // null pointer.
    const char* text = field != nullptr ? field->GetText() : nullptr;
    return text != nullptr ? text : "<error>";
}

// One line of the help page. An empty token continues the meaning of the row above, as in the
// second line of the number operators.
struct token_row
{
    const char* token;
    const char* meaning;
};

constexpr token_row kGenericTokens[] = {
    {"{name}", "entry name"},
    {"{group}", "physical or logical group (e.g. directory)"},
    {"{creationdate}", "entry creation date (YYYY-MM-DD)"},
    {"{creationdatetime}", "entry creation date and time (YYYY-MM-DD HH:MM:SS)"},
    {"{tags}", "list of user tags"},
    {"{fullpath}", "storage full path"},
    {"{filename}", "storage file name"},
    {"{filenamenoext}", "storage file name without extension"},
    {"{position}", "entry index in the file (when multiple entries are stored)"},
};

constexpr token_row kOperatorRows[] = {
    {"( <number> <op> <number> )", "<op>: == (equal), != (not equal), < (less than), > (greater than),"},
    {"", "<= (less than or equal), >= (greater than or equal), & (binary AND)"},
    {"( <string> <op> <string> )", "<op>: == (equals), != (not equals), $ (contains), !$ (does not contain)"},
    {"( <expr> <op> <expr> )", "<op>: && (logical AND), || (logical OR)"},
};
} // namespace

// ---- the token page

namespace browser_tokens
{
// Adds one element to each column. The columns are separate stacks, so a token stays beside its
// meaning only while both hold the same number of rows; the empty string on the right keeps the
// count equal.
void AddHeading(UIElement* tokens, UIElement* meanings, const char* heading)
{
    PFont* bold = PFontManager::Get()->GetFont("system", 256, 0, 0);
    tokens->AddChild(new UIString(heading, bold, kBubbleTextColour, true));
    // GetFont hands over a reference, which is given back once the label has been made.
    if (bold != nullptr) bold->Release();
    meanings->AddChild(new UIString("", nullptr, kBubbleTextColour, true));
}

void AddRow(UIElement* tokens, UIElement* meanings, const char* token, const char* meaning)
{
    auto* left = new UIString(token, nullptr, kBubbleTextColour, true);
    left->SetSizeLimits(1, 64000, -1, -1, 0, 0);
    tokens->AddChild(left);
    auto* right = new UIString(meaning, nullptr, kBubbleTextColour, true);
    // 0xC0 is 192 of 255, about three quarters opaque, so the meanings look fainter than the
    // tokens.
    right->SetAlpha(0xC0);
    meanings->AddChild(right);
}
} // namespace browser_tokens

// Adds nothing by default. A browser with tokens of its own puts its rows in here, and has to fill
// both columns equally, as AddRow does.
void LibraryBrowser::AddOwnTokenRows(UIElement*, UIElement*) const {}

// Builds a new page on each call and hands it to the caller. The browser's own tokens come first,
// then the generic ones, the operators and the examples.
UIElement* LibraryBrowser::MakeTokenHelpPage() const
{
    auto* page = new UIElement(VERTICAL, "token_help", 0, 0);
    page->SetSizeLimits(120, 64000, -1, -1, 0, 0);
    auto* columns = new UIElement(HORIZONTAL, "token_columns", 0, 0);
    columns->SetMargins(20, 10, 20, 10);
    columns->SetSpacing(16);
    // The token column as wide as its longest token; the meanings take the rest.
    auto* tokens = new UIElement(VERTICAL, "tokens", 0, 0);
    tokens->SetSizeLimits(-1, -1, -1, -1, 0, 0);
    tokens->SetSpacing(2);
    auto* meanings = new UIElement(VERTICAL, "meanings", 0, 0);
    meanings->SetSpacing(2);
    AddOwnTokenRows(tokens, meanings);
    browser_tokens::AddHeading(tokens, meanings, "Generic tokens");
    for (const token_row& row : kGenericTokens)
        browser_tokens::AddRow(tokens, meanings, row.token, row.meaning);
    // An empty pair of rows sets the operators apart from the tokens.
    browser_tokens::AddRow(tokens, meanings, "", "");
    browser_tokens::AddHeading(tokens, meanings, "Operators");
    for (const token_row& row : kOperatorRows)
        browser_tokens::AddRow(tokens, meanings, row.token, row.meaning);
    AddTokenExamples(tokens, meanings);
    columns->AddChild(tokens);
    columns->AddChild(meanings);
    page->AddChild(columns);
    return page;
}

// ---- the options popup

std::pair<std::string, std::string> LibraryBrowser::SplitDisplay(const std::string& display)
{
    // Only the first bar splits: "{name}|{tags}" gives "{name}" and "{tags}", "a|b|c" gives "a"
    // and "b|c", and a text without a bar leaves the second part empty.
    const size_t bar = display.find('|');
    if (bar == std::string::npos) return {display, std::string()};
    return {display.substr(0, bar), display.substr(bar + 1)};
}

// The reverse of SplitDisplay: "{name}" and "{tags}" are stored as "{name}|{tags}". With an empty
// second field the bar is left out as well, so the template has a single line.
void LibraryBrowser::UpdateDisplayFromFields(UITextControl* main, UITextControl* second)
{
    std::string text = BrowserOptionsFieldText(main);
    const std::string more = BrowserOptionsFieldText(second);
    if (!more.empty()) text += "|" + more;
    fModel->SetDisplayTemplate(text.c_str());
    // Setting the template comes first, because the list is regenerated from it.
    fModel->RegenerateList();
}

// Puts the model back to the values of the browser's profile. It doesn't touch the popup's fields;
// the reset button refills those itself.
void LibraryBrowser::ResetBrowserOptions()
{
    fModel->SetDisplayTemplate(fProfile.resetDisplay);
    fModel->Refresh(fProfile.resetGroup, false);
    if (fModel->Records().SortTemplate() != fProfile.resetSort)
        fModel->SetSortTemplate(fProfile.resetSort, false);
    fModel->Filter("", fProfile.resetFilter);
    // A negative mask means the profile has none to restore, and the current one stays. Zero
    // counts as a real mask and is applied.
    if (fProfile.resetMask >= 0) fKindMask = fProfile.resetMask;
    // Regenerated once, after template, grouping, sorting, filter and mask are all in place.
    fModel->RegenerateList();
}

// Builds the popup's content: four fields, then the row with the reset and info buttons. The
// handlers capture the browser and the fields as plain pointers, so the content must not be used
// after the browser is gone.
UIElement* LibraryBrowser::PrepareBrowserOptions()
{
    auto* result = new UIElement(VERTICAL, "browser_options", 0, 0);
    result->SetContext(this);

    // Cut to a whole number, as the icon and its rounding need: a line height of 17.6 gives an
    // icon of 17 and a rounding of 8.
    const int infoSize = static_cast<int>(PFontManager::Get()->GetLineHeight());
    auto* info = new UIButton("Info", std::function<void(UIButton*)>());
    info->SetupAsIconButton(FourCC("info"), FourCC("info"), true,
                            "Information about the tokens\nthat can be used in expressions", infoSize, 1.0f,
                            0, 0);
    info->SetRounded(0xA30000, infoSize / 2, false);
    info->SetName("Info");
    info->SetSizeLimits(-1, -1, -1, -1, 0, 0.5f);
    info->SetClickHandler(
        [this](UIButton* button)
        {
            auto* window = dynamic_cast<UIWindowBase*>(button->Window());
            // The bubble needs a UIWindowBase to open in; with any other window, or none, the
            // click does nothing.
            if (window == nullptr) return;
            const PRect frame = button->GetFrame();
            // Opens at the middle of the button's bottom edge, on a whole pixel: edges at 10 and
            // 27 give 18. Each click passes in a newly built page.
            window->OpenBubbleLayer(PPoint(std::floor((frame.left + frame.right) / 2), frame.bottom), 1,
                                    PString(), MakeTokenHelpPage(), 0);
        });

    const DatabaseBrowserRecords& records = fModel->Records();
    // The model keeps both display lines in one template, which is taken apart here for the two
    // fields.
    const auto [displayMain, displaySecond] = SplitDisplay(records.DisplayTemplate().String());
    // All four fields share this label width, which lines up their boxes. The X adds a letter's
    // worth of room.
    const float labelWidth = BrowserOptionsTextWidth("Display As:X");
    // The fields show whole the expressions (or hints) they open with: several libraries group by
    // expressions longer than a usual one.
    float fieldWidth = BrowserOptionsTextWidth("{namewithlength}XXX");
    // The widest text decides: one that measures 300 asks for 308, and anything narrower than the
    // starting width changes nothing. The placeholder may be null and is then skipped.
    for (const char* shown : {records.GroupTemplate().String(), records.SortTemplate().String(),
                              displayMain.c_str(), displaySecond.c_str(), fProfile.groupPlaceholder})
        if (shown != nullptr)
            fieldWidth = std::max(fieldWidth, BrowserOptionsTextWidth(shown) + kFieldTextMargins);
    // Makes one field and adds it to the popup at once, so the order of the calls below is the
    // order on screen. The label also serves as the control's name.
    auto field = [&](const char* label, const char* text, const char* placeholder, const char* tooltip)
    {
        auto* control = new UITextControl(fieldWidth, label, labelWidth, text_control_option::kSingleLine);
        control->SetName(label);
        control->SetSizeLimits(kFieldMinimum, kFieldMaximum, -1, -1, 1, 0.5f);
        control->SetText(text, placeholder);
        control->SetHelpText(tooltip);
        result->AddChild(control);
        return control;
    };
    UITextControl* group = field("Group By:", records.GroupTemplate().String(), fProfile.groupPlaceholder,
                                 "Enter expression to use for making groups");
    UITextControl* sort =
        field("Sort By:", records.SortTemplate().String(), "Sort by", "Enter expression to use for sorting");
    UITextControl* display =
        field("Display As:", displayMain.c_str(), "Display as",
              "Enter expression to display for each entry.\nYou can use special tokens, "
              "denoted with {...}, like {name}.\nFor a list of tokens please see the help "
              "above.");
    UITextControl* second = field("  (2nd line):", displaySecond.c_str(), "Optional 2nd line",
                                  "Optional second line for displaying an entry");
    // Enter applies this field alone; text typed into the others waits for its own Enter.
    group->SetEnterHandler(
        [this](UITextControl* control)
        {
            fModel->Refresh(BrowserOptionsFieldText(control).c_str(), true);
            fModel->RegenerateList();
        });
    sort->SetEnterHandler(
        [this](UITextControl* control)
        {
            fModel->SetSortTemplate(BrowserOptionsFieldText(control).c_str(), true);
            fModel->RegenerateList();
        });
    // Enter in either display field applies both, since they are stored as one template. The
    // handlers are set only now because each needs both controls to exist.
    display->SetEnterHandler([this, display, second](UITextControl*)
                             { UpdateDisplayFromFields(display, second); });
    second->SetEnterHandler([this, display, second](UITextControl*)
                            { UpdateDisplayFromFields(display, second); });

    auto* reset = new UIButton("Reset All Browser Options",
                               [this, group, sort, display, second](UIButton*)
                               {
                                   // The model is reset first; the fields are then filled straight
                                   // from the profile.
                                   ResetBrowserOptions();
                                   group->SetText(fProfile.resetGroup);
                                   sort->SetText(fProfile.resetSort);
                                   display->SetText(fProfile.resetDisplay);
                                   second->SetText("");
                                   // The texts were replaced by code, not by typing, so each field
                                   // is asked to lay itself out and draw again.
                                   for (UITextControl* control : {group, sort, display, second})
                                   {
                                       control->RequestRelayout();
                                       control->Invalidate();
                                   }
                               });
    reset->SetName("Reset All Browser Options");
    reset->SetHelpText("Reset browser options to their default values");
    reset->SetSizeLimits(-1, -1, -1, -1, 1, 0.5f);
    auto* row = new UIElement(HORIZONTAL, "options_buttons", 0, 0);
    row->AddChild(reset);
    row->AddChild(info);
    result->AddChild(row);
    return result;
}
