/*
 * Builds the page on which a user edits chord progression rule sets, and applies the edits to the
 * sets in the library. ShowRuleSet turns the set held in fShownSet into rows of chord buttons that
 * carry pointers to its rules. A press, menu choice or typed name comes back through callbacks and
 * ruleseditor_message_handler to an editing method, which checks that the rule still belongs to
 * the shown set before changing it. Chord edits and additions then mark the set changed, ask for
 * it to be saved and call Rebuild. RegisterRulesEditorPage ties the page to the editor's panels,
 * its chat and its restored settings.
 */
#include "editor/rules/ProgressionRulesEditorContext.h"

#include "editor/EditorPanelRegistry.h"
#include "editor/TESKEditor.h"
#include "editor/ai/AIChat.h"
#include "editor/chords/ChordRuleQueries.h"
#include "editor/chords/UIChordController2.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/rules/RuleSetEditing.h"
#include "editor/rules/RuleSetSaving.h"
#include "framework/FourCC.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "library/DatabaseRecord.h"
#include "platform/kit/Platform.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIFlowRow.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/widgets/LibraryMenus.h"
#include "ui/window/UIWindowBase.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{
// One name serves the constructor, Of and the chat's lookup, so a page is found only while all
// three use this constant.
constexpr const char* kContextName = "ruleseditor";
constexpr int32_t kContextLevel = 50;
constexpr const char* kChangedName = "ChordRulesChanged";
constexpr const char* kNewSetName = "New Rule";
// The three escaped bytes are the UTF-8 form of an upward arrow, which points from the empty rules
// view to the toolbar with the menu.
constexpr const char* kSelectText = "      \xE2\x86\x91 Select a rule set   ";
constexpr uint32_t kErrorColour = 0xFF4040;

// Measures a sample text in pixels. Column widths are taken from such samples instead of fixed
// numbers, so they follow the size of the system font.
float TextWidth(const char* text)
{
    int32_t width = 0;
    int32_t height = 0;
    PFontManager* fonts = PFontManager::Get();
    // In the system font (a null font), whose reference the call gives back.
    fonts->StringWidth(text, &width, &height, nullptr);
    return static_cast<float>(width);
}

// The icon size of the toolbar: the default line spacing, plus a line when that is tiny.
int ToolbarIconSize()
{
    PFontManager* fonts = PFontManager::Get();
    int size = static_cast<int>(std::floor(fonts->GetDefaultLineSpacing()));
    // A spacing of 7.9 is floored to 7 and has the line height added, while 8.0 stays 8.
    if (size <= 7) size += static_cast<int>(fonts->GetLineHeight());
    return size;
}

// Gives null for a null, empty or unknown name and when there is no library. A record can also
// exist with a null payload, so callers must be ready for null; ShowRuleSet takes it as "no set".
ChordProgressionRule* FindSet(const char* name)
{
    ChordProgressionRuleDB* library = GetChordProgressionRuleDB();
    if (library == nullptr || name == nullptr || *name == 0) return nullptr;
    DatabaseRecord* record = library->FindRecord(name);
    return record != nullptr ? static_cast<ChordProgressionRule*>(record->payload) : nullptr;
}

// The page context of a chord button: its own, an ancestor's, else the window's.
ProgressionRulesEditorContext* PageOf(UIElement* element)
{
    // The cast gives null when the nearest context is of another kind, so the button handlers test
    // the result before they use it.
    return element != nullptr ? dynamic_cast<ProgressionRulesEditorContext*>(element->GetContext()) : nullptr;
}

// What a chord button stands for: a rule and one of its two chords. With source true it is the
// chord left of the arrow, otherwise the one that may follow, start or end a cadence.
struct chord_button_data
{
    cprule* rule = nullptr;
    bool source = false;
};

// Succeeds only when the message holds a non-null rule pointer; FindPointer answers 0 when it
// finds the field. On failure out is left as it was. The pointer is not checked against the set
// here, which is the caller's task.
bool ReadChordMessage(UIButton* button, chord_button_data* out)
{
    PMessage* message = button != nullptr ? button->Message() : nullptr;
    void* rule = nullptr;
    if (message == nullptr || message->FindPointer("rule", &rule) != 0 || rule == nullptr) return false;
    out->rule = static_cast<cprule*>(rule);
    out->source = message->GetBool("issourcechord");
    return true;
}
} // namespace

// Handles a press on a chord button: button value 2 opens the command menu and a double click
// opens the name editor. It answers true for a press it has dealt with. A single ordinary click
// gets false, and so does an ordinary press on a button with no page or rule.
bool chord_rule_button_mousedown(UIButton* button, PPoint, int buttons, int clicks, int)
{
    ProgressionRulesEditorContext* page = PageOf(button);
    chord_button_data data;
    if (page == nullptr || !ReadChordMessage(button, &data)) return buttons == 2;
    // A rule of a set since rebuilt or replaced is not touched.
    if (page->ShownSet() == nullptr || !rule_editing::HoldsRule(*page->ShownSet(), data.rule)) return true;
    if (buttons == 2)
    {
        auto* menu = new UIPopUp();
        menu->AddItem(new UIMenuItem("Delete Chord", FourCC("Pre0")));
        menu->AddItem(new UIMenuItem("Edit Chord Name", FourCC("Pre1")));
        menu->AddItem(new UIMenuItem("Duplicate Chord", FourCC("Pre2")));
        const PRect frame = button->GetFrame();
        UIMenuItem* chosen = menu->Go(PPoint(frame.right, frame.top), button->Window(), button);
        // The command is copied out before the menu is deleted, because the chosen item is one of
        // the menu's own. Closing the menu without a choice gives 0, which matches none of the
        // commands below.
        const uint32_t command =
            chosen != nullptr && chosen->Message() != nullptr ? chosen->Message()->what : 0;
        delete menu;
        // Deleting or duplicating ends in Rebuild, which can replace the pressed button, so
        // neither button nor data.rule is used after these calls.
        if (command == FourCC("Pre0"))
            page->DeleteChord(data.rule, data.source, true);
        else if (command == FourCC("Pre1"))
            page->OpenChordNameEditor(button, data.rule, data.source);
        else if (command == FourCC("Pre2"))
            page->DuplicateChord(data.rule, data.source);
        return true;
    }
    if (clicks < 2) return false;
    page->OpenChordNameEditor(button, data.rule, data.source);
    return true;
}

// Click handler of the add button at the end of a row. It holds no page pointer of its own and
// finds the page through the button's context.
bool rule_add_button_handler(UIElement* button, PMessage* message)
{
    ProgressionRulesEditorContext* page = PageOf(button);
    if (page == nullptr || message == nullptr) return true;
    // The results of the lookups are not looked at, so both variables get a starting value: a null
    // rule and kind 0. Despite its name, the "firstrule" field is filled by AddRuleRow with the
    // last rule of the row.
    void* first = nullptr;
    message->FindPointer("firstrule", &first);
    int32_t kind = 0;
    message->FindInt32("startend", &kind);
    page->AddRule(kind, static_cast<const cprule*>(first));
    return true;
}

ProgressionRulesEditorContext::ProgressionRulesEditorContext(TESKEditor* editor, Context* parent)
    : Context(parent, kContextName, kContextLevel), fEditor(editor)
{
    SetMessageHandler(&ruleseditor_message_handler);
    // The existing notifications are searched first so that the name is not declared a second
    // time.
    bool declared = false;
    for (int i = 0; i < CountNotifications(); ++i)
        if (std::string(NotificationAt(i)) == kChangedName) declared = true;
    if (!declared) AddNotification(kChangedName);
}

ProgressionRulesEditorContext::~ProgressionRulesEditorContext()
{
    RemoveNotification(kChangedName);
    // The AI side was given a pointer to this page's button in CreatePanel. It is taken back here
    // so that no pointer to the button stays behind after the page.
    if (fEditor != nullptr && fAIButton != nullptr)
        fEditor->AI().SetAIButton(AIButtonRole::RulesEditor, nullptr);
    // Gives back the font reference that CreatePanel took and kept for the page's whole life.
    if (fMessageFont != nullptr) fMessageFont->Release();
}

// Looks the page up among the children of the editor's bus context. Null means there is no bus, no
// child of that name, or one of another type.
ProgressionRulesEditorContext* ProgressionRulesEditorContext::Of(TESKEditor& editor)
{
    Context* bus = editor.GetBusContext();
    return bus != nullptr ? dynamic_cast<ProgressionRulesEditorContext*>(bus->FindChild(kContextName))
                          : nullptr;
}

// Prefers the window that really shows the panel, so dialogs open there, and uses the editor's
// main window before the panel is placed. The result can be null, also when the panel's window is
// not a UIWindowBase, since that case does not go on to the editor's window.
UIWindowBase* ProgressionRulesEditorContext::Window() const
{
    if (fPanel != nullptr && fPanel->Window() != nullptr)
        return dynamic_cast<UIWindowBase*>(fPanel->Window());
    return fEditor != nullptr ? fEditor->GetWindow() : nullptr;
}

// True means the user agreed. The askOKCancel hook, when set, replaces the dialog and uses that
// same meaning. With neither a hook nor a window the answer is false, so a deletion that nobody
// could confirm does not happen.
bool ProgressionRulesEditorContext::Ask(const char* caption, const char* text)
{
    if (askOKCancel) return askOKCancel(caption, text);
    UIWindowBase* window = Window();
    // AskOKCancel answers false for OK.
    return window != nullptr && !window->AskOKCancel(caption, text);
}

void ProgressionRulesEditorContext::Error(const char* text)
{
    if (showError)
        showError(text);
    else
        UIWindowBase::ShowErrorFeedback(Window(), text);
}

// Unlike Error, which hands on even a null window, this shows nothing when there is neither a hook
// nor a window.
void ProgressionRulesEditorContext::Info(const char* text)
{
    if (showInfo)
        showInfo(text);
    else if (UIWindowBase* window = Window())
        UIWindowBase::ShowInfoFeedback(window, text, nullptr, true);
}

// Builds the toolbar and the empty scroll view once; later changes only refill fRulesView and
// update the controls kept in members. Callbacks capture this page, so the controls must not be
// used after it is gone.
UIElement* ProgressionRulesEditorContext::CreatePanel(Song*)
{
    PFontManager* fonts = PFontManager::Get();
    if (fMessageFont == nullptr) fMessageFont = fonts->GetFont("system", 0, 48, 0);
    auto* root = new UIBackground(0xF00000, 0);
    root->AddFlags(UI_REQUIRES_MOUSE_DOWN_EVENTS);
    root->SetGroupKind(VERTICAL);
    root->SetMargins(16, 16, 16, 16);
    // The chord and add buttons find their page by asking for the context, so it has to be set on
    // the root above them.
    root->SetContext(this);

    const int size = ToolbarIconSize();
    const bool colourIcons = fEditor == nullptr || fEditor->Preferences().use_color_icons != 0;
    // The rule set's menu is as wide as the name it shows: in a narrow window the name field goes to a line
    // of its own rather than push the row past the page.
    auto* toolbar = new UIFlowRow("toolbar", -1, PFontManager::ScaleSize(0.2f));

    fClearButton = new UIButton("Clear",
                                [this](UIButton* button)
                                {
                                    UIElementWindow* window = button->Window();
                                    Platform* platform = window != nullptr ? window->GetPlatform() : nullptr;
                                    const uint32_t modifiers =
                                        platform != nullptr ? platform->GetModifiers() : 0;
                                    // Bit 0x2 is the Ctrl key named in the tooltip. Without it the
                                    // click only takes the set off the page, with it the set loses
                                    // its rules.
                                    Clear((modifiers & 0x2) != 0);
                                });
    fClearButton->SetupAsIconButton(FourCC("clea"), FourCC("clea"), true,
                                    "Clear the workspace.\nCtrl-click: remove all rules in this set.", size,
                                    1.0f, colourIcons ? 0x560000 : 0xA00000, 0xFFFF6060);
    fClearButton->SetRounded(0xA30000, size / 2, false);
    toolbar->AddChild(fClearButton);

    fRuleSetMenu = new UIMenuField("", "Select rules to edit", 0, new UIPopUp(), 0, nullptr);
    fRuleSetMenu->SetSizeLimits(10, 4000, 10, 64000, -2, 0.5f);
    fRuleSetMenu->SetHelpText("Select the rules to edit.");
    // The popup starts empty and is filled just before it opens, so sets created, renamed or
    // deleted in the meantime are listed correctly.
    fRuleSetMenu->SetBeforeOpen([this](UIPopUp*) { FillRuleSetMenu(); });
    toolbar->AddChild(fRuleSetMenu);

    fAIButton = new UIButton("AI suggestions", [this](UIButton*) { OpenAIRulesDialog(); });
    fAIButton->SetupAsIconButton(
        FourCC("AI!!"), FourCC("AI!!"), false,
        "[m]Create rules by AI[/m]\n\nRules creation may not work for all scales, "
        "especially for exotic scales.\n\nNote: the 'start rules' and 'end rules' are "
        "not filled, you must set them manually.",
        size, 1.0f, 0, 0);
    fAIButton->SetRounded(0xA30000, size / 2, false);
    toolbar->AddChild(fAIButton);
    if (fEditor != nullptr)
    {
        // The button is registered before UpdateAIButtons runs, so the user's AI setting already
        // applies to it when the page first appears.
        fEditor->AI().SetAIButton(AIButtonRole::RulesEditor, fAIButton);
        fEditor->AI().UpdateAIButtons(fEditor->Preferences().enable_ai_functions);
    }

    fDuplicateButton = new UIButton("Duplicate rules", [this](UIButton*) { DuplicateShownSet(); });
    fDuplicateButton->SetupAsIconButton(FourCC("copy"), FourCC("copy"), true, "Duplicate rules", size, 0.7f,
                                        0, 0);
    fDuplicateButton->SetRounded(0xA30000, size / 2, false);
    // The help text is worked out when it is asked for, because the shown set and its name change
    // while the button stays the same.
    fDuplicateButton->SetHelpTextHook(
        [this](UIElement* element, PPoint)
        {
            element->SetHelpText(
                fShownSet != nullptr
                    ? PString::Format("Duplicate '%s' and save it as '%s Copy'", fShownSet->name.String(),
                                      fShownSet->name.String())
                    : PString("Duplicate the current rules.\n\"Copy\" will be appended to the name."));
        });
    toolbar->AddChild(fDuplicateButton);

    fDeleteButton = new UIButton("Delete rules", [this](UIButton*) { DeleteShownSet(); });
    fDeleteButton->SetupAsIconButton(FourCC("dele"), FourCC("dele"), true,
                                     "Delete the current rules.\nA confirmation window opens first.", size,
                                     0.8f, 0, 0xFFFF0000);
    fDeleteButton->SetRounded(0xA30000, size / 2, false);
    fDeleteButton->SetHelpTextHook(
        [this](UIElement* element, PPoint)
        {
            element->SetHelpText(
                fShownSet != nullptr
                    ? PString::Format("Delete '%s' permanently after confirmation.\nThis cannot be undone.",
                                      fShownSet->name.String())
                    : PString("Delete the current rules.\nA confirmation window opens first."));
        });
    toolbar->AddChild(fDeleteButton);

    toolbar->AddChild((new UIElement(0u, 0))->SetSizeLimits(20, 20, 1, 1, -2, 0.5f));

    PMessage nameMessage(FourCC("name"));
    fNameField =
        new UITextControl(TextWidth("XXXX XXXXXXX XXXXXXXX XXXXXX XXXX"), "Name:", -1, 0xE3, &nameMessage);
    // It shrinks towards 100 pixels before it takes a line of its own in a narrow window.
    fNameField->SetSizeLimits(100, 3000, 10, 64000, 0, 0.5f);
    // There is nothing to rename until a set is shown; ShowRuleSet switches the field on and off.
    fNameField->SetEnabled(false);
    fNameField->SetHelpText(
        "Edit rule name.\nBe cautious when renaming an existing rule.\nYou need to press Enter "
        "so that editing takes effect.");
    // Enter can also reach RenameShownSet through the field's 'name' message. A second call does
    // no harm: after a success the name already matches, and after a refusal the field shows the
    // old name again, so it returns at once.
    fNameField->SetEnterHandler([this](UITextControl* field) { RenameShownSet(field->GetText()); });
    toolbar->AddChild(fNameField);
    root->AddChild(toolbar);

    fRulesView = new UIElement(VERTICAL, "rulesview", 0, 0);
    fScrollGroup = new UIScrollGroup(8, "rules", 2, 2, fRulesView);
    fScrollGroup->SetFlags(1);
    fScrollGroup->SetSizeLimits(100, 64000, 100, 64000, 0, 0);
    root->AddChild(fScrollGroup);

    // This must come before ShowRuleSet, which only records the set and builds nothing while
    // fPanel is null.
    fPanel = root;
    ShowRuleSet(nullptr);
    return root;
}

// Refills the popup on each opening. Both kinds of entry are targeted at this page and arrive in
// ruleseditor_message_handler: 'new!' creates a set, and 'rul2' shows the one named in its
// "rulename" field.
void ProgressionRulesEditorContext::FillRuleSetMenu()
{
    if (fRuleSetMenu == nullptr) return;
    UIPopUp* menu = fRuleSetMenu->GetPopUp();
    // The popup is reused, so without this the entries of the last opening would stay above the
    // new ones.
    menu->RemoveAllItems();
    PMessage create(FourCC("new!"));
    create.target = this;
    menu->AddItem(new UIMenuItem("Create new rules", &create, 0, 0));
    menu->AddSeparator();
    PMessage choose(FourCC("rul2"));
    choose.target = this;
    PrepareRuleSetMenu(menu, GetChordProgressionRuleDB(), choose, "", false);
}

// Tells listeners that the list of sets has changed. The menu label is refreshed even without a
// broadcast, because the name it shows may be out of date.
void ProgressionRulesEditorContext::NotifyRulesChanged(bool broadcast)
{
    if (broadcast) Broadcast(kChangedName, nullptr, nullptr, 0, nullptr, true);
    if (fRuleSetMenu != nullptr) fRuleSetMenu->UpdateLabel();
}

// Makes set the edited one and rebuilds all rows from it; null leaves the prompt to select a set.
// The old row buttons are removed, so callers must not keep using them. Passing the set already
// shown refreshes the page and keeps its scroll position, while any other set starts afresh.
void ProgressionRulesEditorContext::ShowRuleSet(ChordProgressionRule* set)
{
    ChordProgressionRule* previous = fShownSet;
    fShownSet = set;
    if (fPanel == nullptr) return;
    fDuplicateButton->SetEnabled(set != nullptr);
    fDeleteButton->SetEnabled(set != nullptr);
    fNameField->SetEnabled(set != nullptr);
    fNameField->SetText(set != nullptr ? set->name.String() : "", "Name");

    UIElementWindow* window = fPanel->Window();
    // Drawing is held back while the rows are torn down and rebuilt. The counter is raised again
    // below, so a return added in between would leave the window without redraws.
    if (window != nullptr) window->AdjustUpdateCounter(-1);
    ui_data_position* position = fRulesView->OwnDataPosition();
    // The scroll position is read before the children go. An offset of -1, -1 means there was none
    // to keep and fails the test at the end.
    const PPoint offset = position != nullptr ? position->scroll : PPoint(-1, -1);
    const PRect viewport = position != nullptr ? position->dataRect : PRect(0, 0, -1, -1);

    fRulesView->RemoveAllChildren(false, true);
    if (set != nullptr)
    {
        // Sorting has to come before the rows are made: TransitionGroups gives index ranges into
        // transition_rules, and reordering the list afterwards would make them point at other
        // rules.
        set->SortRules();
        // The range includes both ends. Three start rules give 0 to 2, while an empty list gives 0
        // to -1, which yields a row with just its label and add button.
        AddRuleRow(rule_editing::kStartRow, fRulesView, &set->start_rules, 0,
                   set->start_rules.CountItems() - 1);
        AddRuleRow(rule_editing::kEndRow, fRulesView, &set->end_rules, 0, set->end_rules.CountItems() - 1);
        // Each range becomes one row: the chord on the left comes from its first rule and every
        // rule in it adds one following chord.
        for (auto [first, last] : rule_editing::TransitionGroups(*set))
            AddRuleRow(rule_editing::kTransitionRow, fRulesView, &set->transition_rules, first, last);
        auto* row = new UIElement(HORIZONTAL, "addsource", 0, 0);
        row->AddChild((new UIElement(0u, 0))->SetSizeLimits(20, 20, 1, 1, -2, 0.5f));
        PMessage add(FourCC("AddS"));
        add.AddInt32("startend", rule_editing::kNewSource);
        auto* button = new UIButton("X", static_cast<const PMessage*>(nullptr), nullptr);
        const int n = static_cast<int>(PFontManager::Get()->GetLineHeight()) - 1;
        button->SetupAsIconButton(FourCC("add!"), FourCC("add!"), true, "Add New Source Chord", n, 0.9f,
                                  0xA00000, 0xA10000);
        // A new source chord has no row yet, so no rule goes with the request.
        button->SetClickHandler([this](UIButton*) { AddRule(rule_editing::kNewSource, nullptr); });
        button->SetMessage(&add);
        row->AddChild(button);
        fRulesView->AddChild(row);
    }
    else
    {
        auto* text = new UIString(kSelectText, fMessageFont, 0xF00D40, false);
        fRulesView->AddChild(text);
    }

    // Only when the counter is back at 0 or more is the window redrawn; inside an outer hold it is
    // still negative and the redraw is left to the outer code.
    int32_t counter = window != nullptr ? window->AdjustUpdateCounter(1) : 0;
    if (window != nullptr && counter >= 0) window->RedrawAll();
    fRulesView->RequestRelayout();
    // For the same set the old view is put back after the relayout is requested, so an edit made
    // far down, say at offset 240, does not throw the user to the top. The set is compared by
    // address, not by name.
    if (set == previous && offset.y >= 0 && offset.x >= 0)
    {
        fRulesView->MakeDataPosition()->dataRect = viewport;
        fRulesView->SetContentScroll(offset, true);
    }
}

// Adds one row for the rules from first to last, both included. The list pointer must be one of
// the set's three rule lists, because it is cast without a check. Indexes outside the list are
// skipped, so an empty range is allowed.
void ProgressionRulesEditorContext::AddRuleRow(int kind, UIElement* view, void* list, int first, int last)
{
    auto& rules = *static_cast<TObjectList<cprule*>*>(list);
    auto* row = new UIElement(HORIZONTAL, "rulerow", 0, 0);
    const float labelWidth = TextWidth("Starts with:XXX");
    if (kind == rule_editing::kStartRow || kind == rule_editing::kEndRow)
    {
        auto* label = new UIString(kind == 0 ? "Starts with:" : "Ends with:", nullptr, 0xFF0000, false);
        label->SetSizeLimits(labelWidth, labelWidth, 1, 64000, -2, 0.5f);
        label->SetHelpText(
            kind == 0 ? "Cadence can start with one of these chords.\nThe weight numbers control the "
                        "likelihood of using a given chord."
                      : "Cadence can end with one of these chords.\nThe weight numbers control the "
                        "likelihood of using a given chord.");
        row->AddChild(label);
    }
    else if (first >= 0 && first < rules.CountItems())
    {
        // The left chord is narrower by the width of the arrow, so that chord and arrow together
        // fill the label column. With a label of 120 pixels and an arrow of 20 the chord gets 100,
        // and the following chords line up with those of the start and end rows.
        const float width = labelWidth - PFontManager::ScaleSize(1);
        row->AddChild(CreateEditableChordButton(rules.ItemAt(first), false, static_cast<int>(width)));
        auto* arrow = new UIString("\xE2\xAF\x88", nullptr, 0xFF0000, false);
        const float one = PFontManager::ScaleSize(1);
        arrow->SetSizeLimits(one, one, 1, 64000, -2, 0.5f);
        row->AddChild(arrow);
    }
    // The sample is a long chord name with some room to spare; the same width for each chord keeps
    // the columns straight from row to row.
    const int chordWidth = static_cast<int>(TextWidth("VIIdim7-9XX"));
    for (int i = first; i <= last && i < rules.CountItems(); ++i)
        if (i >= 0) row->AddChild(CreateEditableChordButton(rules.ItemAt(i), true, chordWidth));

    // The row's last rule travels with the add button, so AddRule knows which row was meant. An
    // empty start or end row sends null, which AddRule lets through for those kinds.
    const cprule* lastRule = last >= 0 && last < rules.CountItems() ? rules.ItemAt(last) : nullptr;
    PMessage add(FourCC("AddA"));
    add.AddPointer("firstrule", const_cast<cprule*>(lastRule));
    add.AddInt32("startend", kind);
    auto* button = new UIButton("X", static_cast<const PMessage*>(nullptr), nullptr);
    const int n = static_cast<int>(PFontManager::Get()->GetLineHeight()) - 1;
    button->SetupAsIconButton(FourCC("add!"), FourCC("add!"), true, "Add New 'Next' Chord", n, 0.9f, 0xA00000,
                              0xA10000);
    button->SetMessage(&add);
    // The handler captures nothing and takes both page and rule from the pressed button itself.
    button->SetClickHandler([](UIButton* pressed) { rule_add_button_handler(pressed, pressed->Message()); });
    row->AddChild(button);
    view->AddChild(row);
}

// Makes the button for one chord of a rule, with a weight slider below it when next is true. There
// must be a shown set, since the chord's state is judged against it. The rule pointer is only
// borrowed by the message and the slider.
UIElement* ProgressionRulesEditorContext::CreateEditableChordButton(cprule* rule, bool next, int width)
{
    const bool source = !next;
    const char* text = rule_editing::ButtonChord(*rule, source);
    PMessage message(FourCC("chrd"));
    message.AddString("chord", text);
    message.AddString("chordroman", text);
    message.AddPointer("rule", rule);
    message.AddBool("issourcechord", source);
    message.target = this;
    auto* group = new UIElement(VERTICAL, "chord", 0, 0);
    group->SetSpacing(0);
    group->SetUserData(this);
    auto* button = new UIButton(text, &message, &chord_rule_button_mousedown);
    button->SetName("chd");
    // The button's own address exists only after it is built, so the message is completed here and
    // set a second time.
    message.AddPointer("button", button);
    button->SetMessage(&message);
    const float widest = width >= 0 ? static_cast<float>(width) : PFontManager::ScaleSize(7);
    // A given width is both minimum and maximum: 90 fixes the button at 90 pixels. A negative
    // width lets it range from 30 pixels to seven font-scaled units.
    button->SetSizeLimits(width >= 0 ? widest : 30, widest, 10, 300, 0, 0.5f);
    button->AddFlags(UI_REQUIRES_MOUSE_DOWN_EVENTS);
    // The hook sees the press itself, with its click count: a double click names the chord.
    button->SetBehaviour(button->Behaviour() & ~UIB_INVOKE_ON_RELEASE);

    // The state depends on the other rules of the set too, so an edit to one chord can change the
    // colour of another. This is one reason why edits rebuild the whole page rather than a single
    // button.
    const rule_editing::ChordState state = rule_editing::ClassifyChord(*fShownSet, *rule, source);
    const bool warn = state != rule_editing::ChordState::Continues;
    if (warn) button->SetFillTokens(0xFFFF4040, 0xFFAF0000, 0xFFAF0000);
    const char* tooltip = rule_editing::ChordTooltip(state, source);
    // The tooltip of a continuing source chord is a format that takes the chord's name; the others
    // are used as plain text.
    if (state == rule_editing::ChordState::Continues && source)
        button->SetHelpText(PString::Format(tooltip, text));
    else
        button->SetHelpText(tooltip);
    group->AddChild(button);

    // The weight belongs to the rule, meaning to one following, starting or ending chord. A source
    // button stands for a whole row of rules, so it gets no slider.
    if (!source)
    {
        auto* slider = new UISliderControl(40, "", "%.0f", 0, 20, nullptr, nullptr, nullptr, 9);
        const float half = PFontManager::ScaleSize(0.5f);
        slider->SetSizeLimits(10, widest, half, half, 0, 0.5f);
        slider->SetHeight(half);
        slider->SetStyle(5, 0xFF5FEFB8, 0xFF000000);
        slider->SetUserData(rule);
        slider->SetValue(rule_editing::SliderFromWeight(rule->weight), 3);
        // The callback is attached after the first SetValue, so filling in the stored weight is
        // not taken for an edit. It passes on the rule pointer, which SetWeight checks before use.
        slider->changeCallback = [this, rule](UISliderControl* moved, ui_action)
        { SetWeight(rule, moved->GetValue()); };
        group->AddChild(slider);
    }
    return group;
}

// Runs after a change to the shown set's content. The set is marked first and saving is requested
// second, so that the request finds the change. Without a library nothing is marked.
void ProgressionRulesEditorContext::MarkShownSetChanged()
{
    if (ChordProgressionRuleDB* library = GetChordProgressionRuleDB()) library->MarkRuleSetChanged(fShownSet);
    SaveRuleSetChangesSoon(Window());
}

// Shows the notation hint for the first added rule only. The flag is kept on the editor's bus
// context when there is one, so a page built anew does not repeat it; otherwise it lives on the
// page.
void ProgressionRulesEditorContext::ShowHintOnce()
{
    Context* state =
        fEditor != nullptr && fEditor->GetBusContext() != nullptr ? fEditor->GetBusContext() : this;
    if (state->GetStateInt32("rulehelp1", 0) != 0) return;
    state->SetStateInt32("rulehelp1", 1);
    Info("Double-click on a button to assign a chord name.\nUse only scale degree notation.");
}

// The scale in which the shown set's degrees are read. With an editor, the choices stored in its
// preferences are consulted along with the set's name; without one, the name alone decides.
Scale ProgressionRulesEditorContext::ShownSetScale() const
{
    const char* name = fShownSet != nullptr ? fShownSet->name.String() : "";
    return fEditor != nullptr
               ? rule_editing::ShownScaleOfRuleSet(fEditor->Preferences().rules_editor_set_scales, name)
               : rule_editing::ScaleOfRuleSet(name);
}

// Keeps the stored scale choices, which are filed by set name, in step with the sets. Duplicating
// passes keepFrom as true and so ends with an entry for both names, renaming moves the entry, and
// deleting passes a null target and just drops it.
void ProgressionRulesEditorContext::CarryChosenScale(const char* from, const char* to, bool keepFrom)
{
    if (fEditor == nullptr) return;
    PString& chosen = fEditor->Preferences().rules_editor_set_scales;
    Scale scale;
    // The choice is read before the old entry is removed, as it would be lost otherwise. If from
    // had no choice, nothing is written for to.
    const bool had = rule_editing::ChosenScaleOfRuleSet(chosen, from, &scale);
    if (!keepFrom) chosen = rule_editing::WithChosenScale(chosen, from, nullptr);
    if (to != nullptr && had) chosen = rule_editing::WithChosenScale(chosen, to, &scale);
}

void ProgressionRulesEditorContext::CreateNewRuleSet()
{
    auto* set = new ChordProgressionRule;
    set->name = PString(kNewSetName);
    ChordProgressionRuleDB* library = GetChordProgressionRuleDB();
    ChordProgressionRule* held = library != nullptr ? library->AddRuleSet(set) : nullptr;
    // AddRuleSet returns the set the library really holds, which may be another one or null. In
    // those cases the new object was not taken over and is deleted here; from this point only held
    // may be used.
    if (held != set) delete set;
    if (held == nullptr) return;
    library->MarkRuleSetChanged(held);
    SaveRuleSetChangesSoon(Window());
    // Remembered so that the next time the page is built it can open with this set.
    if (fEditor != nullptr) fEditor->Preferences().last_edited_rule = held->name;
    NotifyRulesChanged(true);
    ShowRuleSet(held);
}

// Copies the shown set under its name plus " Copy", so "Jazz" gives "Jazz Copy", then shows the
// result. The original stays unchanged in the library.
void ProgressionRulesEditorContext::DuplicateShownSet()
{
    ChordProgressionRuleDB* library = GetChordProgressionRuleDB();
    if (fShownSet == nullptr || library == nullptr) return;
    auto* copy = new ChordProgressionRule(*fShownSet);
    copy->name = PString::Format("%s Copy", fShownSet->name.String());
    // A copy's name follows the same road as a typed one; a set of that name already takes the copy in.
    const char* refusal = rule_editing::RenameRefusal(nullptr, *copy, copy->name.String());
    if (refusal == nullptr) refusal = rule_editing::FileClash(library, *copy, copy->name.String());
    // Both name checks come before the library or the preferences are touched, so a refusal has
    // nothing to undo but the copy itself.
    if (refusal != nullptr)
    {
        delete copy;
        Error(refusal);
        return;
    }
    // This reads the copy's name and therefore has to come before the copy may be deleted below.
    CarryChosenScale(fShownSet->name.String(), copy->name.String(), true);
    ChordProgressionRule* held = library->AddRuleSet(copy);
    if (held != copy) delete copy;
    library->MarkRuleSetChanged(held);
    SaveRuleSetChangesSoon(Window());
    NotifyRulesChanged(true);
    ShowRuleSet(held);
}

// Answers true only when the set was really removed. A refused question or a set without a record
// leaves the set shown and its stored scale in place.
bool ProgressionRulesEditorContext::DeleteShownSet()
{
    ChordProgressionRuleDB* library = GetChordProgressionRuleDB();
    if (fShownSet == nullptr || library == nullptr) return false;
    const PString question = PString::Format("Do you really want to delete '%s'?", fShownSet->name.String());
    if (!Ask("Confirm Deletion", question.String())) return false;
    DatabaseRecord* record = library->FindRecord(fShownSet->name.String());
    if (record == nullptr) return false;
    // The set's name is still needed here, so the scale entry goes before the set does.
    CarryChosenScale(fShownSet->name.String(), nullptr, false);
    // Cleared before the record is removed, so that nothing run by the removal or the broadcast
    // can reach the deleted set through this page.
    fShownSet = nullptr;
    library->RemoveRecordAndFile(record);
    NotifyRulesChanged(true);
    ShowRuleSet(nullptr);
    return true;
}

// With emptyTheSet false only the page is cleared: the set keeps its rules and stays in the
// library.
void ProgressionRulesEditorContext::Clear(bool emptyTheSet)
{
    if (fShownSet == nullptr) return;
    if (!emptyTheSet)
    {
        ShowRuleSet(nullptr);
        return;
    }
    // The buttons on the page still carry pointers to the rules taken out here, so Rebuild has to
    // follow directly.
    fShownSet->start_rules.MakeEmpty();
    fShownSet->transition_rules.MakeEmpty();
    fShownSet->end_rules.MakeEmpty();
    Rebuild();
}

// Returns the reason when the name is refused, and null otherwise, which covers both a completed
// rename and a call with nothing to do. A null name is treated as an empty one.
const char* ProgressionRulesEditorContext::RenameShownSet(const char* name)
{
    ChordProgressionRuleDB* library = GetChordProgressionRuleDB();
    if (fShownSet == nullptr || library == nullptr) return nullptr;
    const PString newName(name != nullptr ? name : "");
    if (newName == fShownSet->name) return nullptr;
    // Taking another set's name would copy this set over it and leave this one held by no record.
    if (const char* refusal = rule_editing::RenameRefusal(library, *fShownSet, newName.String()))
    {
        Error(refusal);
        // The refused text is replaced by the valid name, so the field agrees with the set again.
        if (fNameField != nullptr) fNameField->SetText(fShownSet->name.String(), "Name");
        return refusal;
    }
    // The old name is copied before it is overwritten, because the scale entry and the library
    // record are still filed under it.
    const PString oldName = fShownSet->name;
    fShownSet->name = newName;
    CarryChosenScale(oldName.String(), newName.String(), false);
    if (DatabaseRecord* record = library->FindRecord(oldName.String()))
    {
        // The record is removed but the set lives on under its new name. Detaching it first keeps
        // the removal from taking the set along with the record.
        if (record->payload == fShownSet) record->payload = nullptr;
        library->RemoveRecordAndFile(record);
    }
    // The set is entered again after its name has changed and the old record is gone, so it is
    // filed only under the new name.
    ChordProgressionRule* held = library->AddRuleSet(fShownSet);
    library->MarkRuleSetChanged(held);
    SaveRuleSetChangesSoon(Window());
    NotifyRulesChanged(true);
    return nullptr;
}

void ProgressionRulesEditorContext::AddRule(int kind, const cprule* from)
{
    if (fShownSet == nullptr) return;
    // A transition is added to an existing row, so it needs a rule that the set still holds. The
    // other kinds need no rule to start from, which is why from may be null for them.
    if (kind == rule_editing::kTransitionRow && !rule_editing::HoldsRule(*fShownSet, from)) return;
    rule_editing::AddRule(*fShownSet, kind, from);
    MarkShownSetChanged();
    Rebuild();
    ShowHintOnce();
}

// Answers false when the rule is no longer in the set or the user declines, and changes nothing
// then. With ask false there is no question, for callers that have already decided.
bool ProgressionRulesEditorContext::DeleteChord(cprule* rule, bool source, bool ask)
{
    if (fShownSet == nullptr || !rule_editing::HoldsRule(*fShownSet, rule)) return false;
    if (ask)
    {
        const PString question =
            PString::Format("Do you really want to delete '%s'?", rule_editing::CommandChord(*rule, source));
        if (!Ask("Confirm Deletion", question.String())) return false;
    }
    // The rule may be gone after this, so its chord name was put into the question beforehand and
    // the pointer is not used again.
    rule_editing::DeleteChord(*fShownSet, rule, source);
    MarkShownSetChanged();
    Rebuild();
    return true;
}

void ProgressionRulesEditorContext::DuplicateChord(cprule* rule, bool source)
{
    if (fShownSet == nullptr || !rule_editing::HoldsRule(*fShownSet, rule)) return;
    rule_editing::DuplicateChord(*fShownSet, *rule, source);
    MarkShownSetChanged();
    Rebuild();
}

// A refusal is shown to the user and also returned, which lets the name editor stay open. Null
// means the rename was done or the rule is no longer in the shown set; callers that must tell the
// two apart check HoldsRule first, as the name editor does.
const char* ProgressionRulesEditorContext::RenameChord(cprule* rule, bool source, const char* name)
{
    if (fShownSet == nullptr || !rule_editing::HoldsRule(*fShownSet, rule)) return nullptr;
    if (const char* refusal = rule_editing::RenameChord(*fShownSet, *rule, source, name))
    {
        Error(refusal);
        return refusal;
    }
    MarkShownSetChanged();
    Rebuild();
    return nullptr;
}

// Stores the weight while the slider moves. There is no Rebuild here, since it would replace the
// very slider that is still calling.
void ProgressionRulesEditorContext::SetWeight(cprule* rule, float sliderValue)
{
    if (fShownSet == nullptr || !rule_editing::HoldsRule(*fShownSet, rule)) return;
    rule->weight = rule_editing::WeightFromSlider(sliderValue);
    MarkShownSetChanged();
}

// Opens a layer in which the chord is named by typing or by picking. The caller must have checked
// the rule, because its name is read at once. The layer stays open while the set can change, so
// each callback that uses the rule checks it again.
void ProgressionRulesEditorContext::OpenChordNameEditor(UIButton* button, cprule* rule, bool source)
{
    UIWindowBase* window = Window();
    if (window == nullptr || button == nullptr) return;
    auto* group = new UIElement(VERTICAL, "chordname", 0, 0);
    group->SetSizeLimits(100, 3000, 15, 1500, 0, 0);
    auto* field = new UITextControl(PFontManager::ScaleSize(10), 0x6E3);
    field->SetName("chdname");
    field->SetText(rule_editing::CommandChord(*rule, source), "Chord name");
    group->AddChild(field);
    group->AddChild(new UIString("Scale degree notation only!\nPress Enter when finished editing.", nullptr,
                                 0xF30000, false));
    field->SetEnterHandler(
        [this, rule, source, window](UITextControl* edited)
        {
            // The typed text is copied first, so it no longer depends on the field while the
            // rename rebuilds the page.
            const std::string typed(edited->GetText() != nullptr ? edited->GetText() : "");
            if (fShownSet == nullptr || !rule_editing::HoldsRule(*fShownSet, rule)) return;
            // The layer closes only on success; after a refusal it stays open so the name can be
            // corrected.
            if (RenameChord(rule, source, typed.c_str()) == nullptr) window->CloseTransientLayer();
        });
    // The same name chosen instead of typed: the chord controller shows the chord as a degree of the set's
    // scale (a minor set's "VII" is the chord on its own seventh degree), and a chord picked there names the
    // rule's chord at once. The editor stays open for another pick (the rule is renamed in place, so it
    // stays the one edited) until Enter, Escape or a click outside.
    auto* controller = new UIChordController2(CHORDCTRL_SCALE_CHECK);
    controller->SetName("chdcontroller");
    const Scale degrees = ShownSetScale();
    controller->SetScale(degrees, false);
    BasicChord shown;
    const char* current = rule_editing::CommandChord(*rule, source);
    if (current != nullptr && *current != 0) shown.SetFromName(current);
    // An empty or unreadable name leaves the chord without intervals; the controller then starts
    // from the first degree instead of an empty chord.
    if (shown.intervals.Count() == 0) shown.SetFromName("I");
    controller->SetChord(&shown, false);
    controller->SetHelpText("Choose the chord");
    // Attached after SetChord, so showing the current chord does not itself rename the rule.
    controller->onChange = [this, rule, source, field](UIChordController2* changed)
    {
        if (fShownSet == nullptr || !rule_editing::HoldsRule(*fShownSet, rule)) return;
        const Scale& scale = *changed->ActiveScale();
        BasicChord picked(changed->chord);
        // Rules hold scale degrees only, so a chord picked by its root is converted first. In C
        // major, for example, a picked G chord becomes the chord on the fifth degree.
        if (picked.degreeMode == 0) picked.ConvertToScaleDegree(&scale);
        const PString name = RuleChordName(picked, &scale);
        // The text field follows only an accepted pick; after a refusal it keeps showing the last
        // name.
        if (RenameChord(rule, source, name.String()) == nullptr) field->SetText(name.String());
    };
    group->AddChild(controller);
    // The scale those degrees are of: a set's file holds none, so the one picked here is kept for the set
    // in the editor's settings, and the set's name tells it until then.
    auto* scale = new UIScaleController2(0, 0);
    scale->SetName("chdscale");
    scale->SetScale(degrees);
    scale->SetHelpText("The scale the chord names are degrees of, kept for this rule set");
    // Changing the scale renames no chord. It changes how the controller reads and shows the
    // degrees, and it stores the choice under the set's name, where CarryChosenScale later finds
    // it.
    scale->SetChangeHandler(
        [this, controller](UIScaleController2* changed)
        {
            if (fShownSet == nullptr) return;
            controller->SetScale(changed->GetScale(), false);
            controller->Invalidate();
            if (fEditor != nullptr)
            {
                PString& chosen = fEditor->Preferences().rules_editor_set_scales;
                chosen =
                    rule_editing::WithChosenScale(chosen, fShownSet->name.String(), &changed->GetScale());
            }
        });
    group->AddChild(new UILabelGroup("Scale:", scale, -1));
    fNameEditorLayer =
        window->OpenStandardModalLayer(button->GetFrame(), 0, group, "Enter Chord Name", 0, 0, {});
}

// Carries out the page's commands, whether they come from a menu, the name field or the code that
// restores the last set. Unknown commands are ignored, and the answer is true in every case.
bool ruleseditor_message_handler(Context* context, PMessage* message)
{
    auto* page = dynamic_cast<ProgressionRulesEditorContext*>(context);
    if (page == nullptr || message == nullptr) return true;
    switch (message->what)
    {
    case FourCC("rul2"):
    {
        const char* name = nullptr;
        message->FindString("rulename", &name);
        // A name that no longer exists gives null here: the page then shows its prompt, and the
        // remembered name below is cleared.
        ChordProgressionRule* set = FindSet(name);
        if (page->RulesView() != nullptr)
            if (ui_data_position* position = page->RulesView()->OwnDataPosition())
            {
                position->scroll = PPoint(0, 0);
                position->dataRect = PRect(0, 0, -1, -1);
            }
        if (TESKEditor* editor = page->Editor())
            editor->Preferences().last_edited_rule = set != nullptr ? set->name : PString();
        // Picking a set starts at the top: a different set for the scroll keeping.
        page->ShowRuleSet(nullptr);
        page->ShowRuleSet(set);
        break;
    }
    case FourCC("new!"):
        page->CreateNewRuleSet();
        break;
    case FourCC("dupl"):
        page->DuplicateShownSet();
        break;
    case FourCC("dele"):
        page->DeleteShownSet();
        break;
    case FourCC("name"):
    {
        // The field may report edits before Enter is pressed; only a message with "enterpressed"
        // renames the set, so a half-typed name is not applied.
        if (message->GetBool("enterpressed") && page->ShownSet() != nullptr && page->NameField() != nullptr)
            page->RenameShownSet(page->NameField()->GetText());
        break;
    }
    default:
        break;
    }
    return true;
}

// Fills the "Chord Rules Editor" panel entry with the function that builds the page. That function
// also connects the chat and the reset for a new composition, then restores the set edited last.
void RegisterRulesEditorPage(TESKEditor& editor)
{
    editor.GetPanelRegistry().Fill(
        "Chord Rules Editor",
        [](TESKEditor& owner, PanelBuildOutput& output)
        {
            Context* bus = owner.GetBusContext();
            // The page has to hang below the bus context, where Of looks for it, so without a bus
            // the build fails.
            if (bus == nullptr) return false;
            auto* page = new ProgressionRulesEditorContext(&owner, bus);
            output.page = page->CreatePanel(owner.GetSong());
            // The chat reaches the page by name: it may outlive the page at the editor's end.
            AIChat::Of(owner).services.addProgressionToRule =
                [](ChordProgression& degrees, UIElementWindow* window, PPoint where)
            {
                ContextRef found = Context::FindByName(kContextName);
                if (auto* rules = dynamic_cast<ProgressionRulesEditorContext*>(found.Get()))
                    rules->AddChordProgressionToRule(&degrees, dynamic_cast<UIWindowBase*>(window), where, 0);
            };
            // A new composition starts the page without a chosen rule set (when the user asked for that).
            owner.PageHooks().SetPanelReset("Chord Rules Editor",
                                            [&owner]
                                            {
                                                // The page is looked up at the moment of the reset
                                                // instead of being captured, so a reset after the
                                                // page is gone does nothing.
                                                if (ProgressionRulesEditorContext* rules =
                                                        ProgressionRulesEditorContext::Of(owner))
                                                    rules->ShowRuleSet(nullptr);
                                            });
            // Taken as a copy, because the handler called below writes to this same preference.
            const PString last = owner.Preferences().last_edited_rule;
            if (owner.Preferences().reset_phrase_editor_for_new == 0 && !last.IsEmpty())
            {
                PMessage show(FourCC("rul2"));
                show.AddString("rulename", last.String());
                // The last set is restored by the same route as a menu choice, so a set deleted
                // since then leads to the prompt and clears the remembered name.
                ruleseditor_message_handler(page, &show);
            }
            return output.page != nullptr;
        },
        false);
}
