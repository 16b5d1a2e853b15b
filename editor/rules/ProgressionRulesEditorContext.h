#pragma once

#include "framework/Context.h"
#include "framework/PPoint.h"
#include "framework/PString.h"
#include "theory/ChordProgression.h"
#include "theory/Scale.h"

#include <cstdint>
#include <functional>

class ChordProgressionRule;
class EditorPreferences;
class PFont;
class PMessage;
class Song;
class TESKEditor;
class UIButton;
class UIElement;
class UIMenuField;
class UIScrollGroup;
class UITextControl;
class UIWindowBase;
struct cprule;

// The "Chord Rules Editor" page: one rule set of the rule library at a time, with its start chords, end
// chords and every source chord's next chords, each a button with its weight. Creates, duplicates, renames,
// clears and deletes sets and adds, names, duplicates and deletes chords; every change marks the set, and the
// library's changed sets are written soon after (SaveRuleSetChangesSoon). Runs on the editor window's thread.
class ProgressionRulesEditorContext : public Context
{
public:
    ProgressionRulesEditorContext(TESKEditor* editor, Context* parent);
    ~ProgressionRulesEditorContext() override;

    // The page's root element; the caller owns it (as the tab page). The song is not used.
    UIElement* CreatePanel(Song* song);
    // Shows the set (null: none) and rebuilds the rows; the same set again keeps the scroll position.
    void ShowRuleSet(ChordProgressionRule* set);
    // After another view changed the set (the master track inspector adding a progression to it): the rows
    // are built again when it is the set shown, at the same scroll position.
    void RefreshIfShown(const ChordProgressionRule* set)
    {
        if (set != nullptr && set == fShownSet) ShowRuleSet(fShownSet);
    }
    // The page of that editor (each editor of the process has its own), null before it is built.
    static ProgressionRulesEditorContext* Of(TESKEditor& editor);
    // Broadcasts "ChordRulesChanged" when asked; refreshes the rule-set menu's label in any case.
    void NotifyRulesChanged(bool broadcast);
    // Appends one row of the rules first … last of the list to the view (kind: rule_editing row kinds).
    void AddRuleRow(int kind, UIElement* view, void* list, int first, int last);
    // The chord's element: its button alone (a source chord) or the button above its weight slider.
    UIElement* CreateEditableChordButton(cprule* rule, bool next, int width);

    // The page's own commands, which the toolbar, the menus and the messages share.
    void CreateNewRuleSet();
    void DuplicateShownSet();
    // Asks first; false when nothing was deleted.
    bool DeleteShownSet();
    // Ctrl-click empties the shown set without marking it (written only if a later edit marks it); a plain
    // click shows none.
    void Clear(bool emptyTheSet);
    // The name field's text as the shown set's new name. Null when done, else the refusal shown.
    const char* RenameShownSet(const char* name);
    // The chord commands of a button's rule; a rule the shown set no longer holds does nothing.
    void AddRule(int kind, const cprule* from);
    bool DeleteChord(cprule* rule, bool source, bool ask);
    void DuplicateChord(cprule* rule, bool source);
    // Null when applied, else the refusal (also shown in the window).
    const char* RenameChord(cprule* rule, bool source, const char* name);
    void SetWeight(cprule* rule, float sliderValue);
    // Opens "Add chords to chord rules" at the point for a copy of the progression: the target set, the
    // scale of chords that are not scale degrees, and whether existing rules grow heavier. Fewer than two
    // chords: an error message, no dialog.
    void AddChordProgressionToRule(const ChordProgression* progression, UIWindowBase* window, PPoint where,
                                   int side);
    // The dialog's OK: the copied chords into the chosen set. False when nothing was added.
    bool AddProgressionToChosenSet(PPoint where);
    // The open dialog's layer element; null once it closed.
    UIElement* AddDialog() const;
    const PString& AddTargetName() const { return fAddTarget; }
    const Scale& AddScale() const { return fAddScale; }
    // The process-wide "Adjust weights" choice (0 or 1), kept for the run.
    static int32_t& AdjustWeights();

    // "AI suggestions": the dialog "Create rules for scale"; its OK posts the request to the window.
    void OpenAIRulesDialog();
    // The request for the AI scale, on the window's thread: the set it makes is shown.
    void RunAIRulesJob();
    UIButton* AIButton() const { return fAIButton; }
    const Scale& AIScale() const { return fAIScale; }
    Scale& AIScale() { return fAIScale; }

    // The name editor over the button: the name typed (Enter) or chosen with its chord controller, whose
    // degrees are of the set's scale (picked beside it and kept for the set).
    void OpenChordNameEditor(UIButton* button, cprule* rule, bool source);
    uint32_t NameEditorLayer() const { return fNameEditorLayer; }

    ChordProgressionRule* ShownSet() const { return fShownSet; }
    TESKEditor* Editor() const { return fEditor; }
    UIElement* Panel() const { return fPanel; }
    UIElement* RulesView() const { return fRulesView; }
    UIMenuField* RuleSetMenu() const { return fRuleSetMenu; }
    UITextControl* NameField() const { return fNameField; }
    UIButton* DuplicateButton() const { return fDuplicateButton; }
    UIButton* DeleteButton() const { return fDeleteButton; }
    UIButton* ClearButton() const { return fClearButton; }
    UIScrollGroup* ScrollGroup() const { return fScrollGroup; }
    // Fills the rule-set menu's pop-up as it opens.
    void FillRuleSetMenu();

    // Where the page's questions and messages go; tests answer and read them.
    std::function<bool(const char* caption, const char* text)> askOKCancel;
    std::function<void(const char* text)> showError;
    std::function<void(const char* text)> showInfo;
    // kind: 0 check mark, 1 warning.
    std::function<void(const char* text, int kind)> showBubble;

private:
    UIWindowBase* Window() const;
    bool Ask(const char* caption, const char* text);
    void Error(const char* text);
    void Info(const char* text);
    void MarkShownSetChanged();
    // The scale the shown set's chords are degrees of: the one picked for it, else the one its name tells.
    Scale ShownSetScale() const;
    // The scale picked for the set from goes to the set to (none: nowhere); from keeps it when asked.
    void CarryChosenScale(const char* from, const char* to, bool keepFrom);
    void Rebuild() { ShowRuleSet(fShownSet); }
    void ShowHintOnce();

    TESKEditor* fEditor = nullptr;
    ChordProgressionRule* fShownSet = nullptr;
    UIMenuField* fRuleSetMenu = nullptr;
    UITextControl* fNameField = nullptr;
    UIButton* fDuplicateButton = nullptr;
    UIButton* fDeleteButton = nullptr;
    UIButton* fClearButton = nullptr;
    UIElement* fPanel = nullptr;
    UIElement* fRulesView = nullptr;
    PFont* fMessageFont = nullptr;
    UIScrollGroup* fScrollGroup = nullptr;
    PString fAddTarget;
    Scale fAddScale;
    ChordProgression fAddProgression;
    UIWindowBase* fAddWindow = nullptr;
    uint32_t fAddLayer = 0;
    UIButton* fAIButton = nullptr;
    Scale fAIScale;
    uint32_t fNameEditorLayer = 0;
};

// The context's message handler: 'rul2' ("rulename"), 'new!', 'dupl', 'dele', 'name' ("enterpressed").
// True for every message.
bool ruleseditor_message_handler(Context* context, PMessage* message);

// The content of "Create rules for scale": a button per common scale ("Natural Major" … "Locrian"), "Other:"
// with a menu of every library scale, the optional instructions and the explanation choice (bound to the
// settings when given). The button of the current scale starts selected, else "Other:". chosen gets a
// temporary copy of the library scale picked.
UIElement* PrepareScaleSelectorForAIRules(Scale& current, std::function<void(Scale*)> chosen,
                                          EditorPreferences* settings = nullptr);

// The add buttons' handler ('AddA' with "firstrule" and "startend"; 'AddS'). True.
bool rule_add_button_handler(UIElement* button, PMessage* message);
// A chord button's mouse-down hook: the right button's menu, the double click's name editor. Whether the
// press was handled.
bool chord_rule_button_mousedown(UIButton* button, PPoint where, int buttons, int clicks, int modifiers);

// Fills the editor's "Chord Rules Editor" slot: the context and its page are made with the window, and the
// page shows the set last edited.
void RegisterRulesEditorPage(TESKEditor& editor);
