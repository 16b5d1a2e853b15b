/*
 * Builds the list page of general settings, heading by heading, from fixed rows and from the
 * editor's preference items for the same section. Rows write in two ways: some check boxes and
 * menus post a command that names a registry variable by id, while the others are bound to, or
 * write, a field of the editor's preferences or options. Rows whose value is also kept elsewhere
 * get an extra action that publishes it: chord naming to the application settings and open
 * windows, track display to the new-track defaults. Handlers hold pointers into the editor, which
 * must therefore outlive the page.
 */
#include "editor/settings/MiscellaneousSettingsPage.h"

#include "editor/EditorOptionValues.h"
#include "editor/EditorPreferenceCommands.h"
#include "editor/EditorPreferences.h"
#include "editor/TESKEditor.h"
#include "editor/settings/AISettingsRows.h"
#include "editor/settings/PreferenceRowUI.h"
#include "editor/settings/SettingsListPage.h"
#include "editor/timeline/UISignatureController.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "generate/generators/PhraseDB.h"
#include "library/InstrumentDB.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/ChordDB.h"
#include "theory/ChordProgressionDB.h"
#include "theory/ScaleDB.h"
#include "theory/TheorySettings.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIToolkitOptions.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/window/UIKitWindow.h"

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{
// The widest caption of the page, which sizes every caption column on it.
constexpr const char* kMiscLabelSample = "Move Playback Position For Click On The Workspace:";

// One entry of a menu: the text shown and the number stored or posted for it. The number need not
// be the entry's position.
struct MiscChoice
{
    const char* label;
    int32_t value;
};

// The entries of the bass threshold menu, in menu order.
constexpr MiscChoice kLowestBassEntries[kLowestBassEntryCount] = {
    {"Never", -1}, {"C0", 12}, {"E0", 16}, {"A0", 21}, {"C1", 24},     {"E1", 28},
    {"A1", 33},    {"C2", 36}, {"E2", 40}, {"A2", 45}, {"C3", 48},     {"E3", 52},
    {"A3", 57},    {"C4", 60}, {"E4", 64}, {"A4", 69}, {"Always", 127}};

// Settings names keep 31 characters, and the editor's variable registry knows them by those.
std::string MiscRegistryName(const char* key)
{
    // A shorter key passes unchanged. "open_inspectors_in_separate_window" has 34 characters and
    // becomes "open_inspectors_in_separate_win". Two keys that agree in their first 31 characters
    // would name the same variable, so new keys must differ before that point.
    return std::string(key).substr(0, 31);
}

// The chord and note-name settings the naming code reads from the application's settings, published as soon
// as a row changes one of them: chord names show the change at once, not after the next preference store, and
// every open window makes its note-name texts again and repaints.
void PublishChordSettings(TESKEditor& editor)
{
    // May be null. The toolkit's options are then still set and the windows still told; just the
    // application's settings are skipped.
    PApplication* application = PApplication::Current();
    const EditorPreferences& p = editor.Preferences();
    const EditorOptionValues& o = editor.Options();
    // The toolkit keeps its own notation and base octave, apart from the application's settings,
    // so both places are written.
    toolkit_options::SetChordNotation(o.chordNotation);
    toolkit_options::SetBaseOctave(p.base_octave);
    if (application != nullptr)
    {
        SettingsStore& settings = application->Settings();
        // Keys are cut to 31 characters here too, so a long key is stored under the same short
        // name that the registry lookup uses.
        const auto publish = [&settings](const char* key, int32_t value)
        { settings.SetInt32(MiscRegistryName(key).c_str(), value); };
        publish(theory_settings::kBaseOctave.key, p.base_octave);
        publish(theory_settings::kUseUnicodeAccidentals.key, p.use_utf8_for_sharp_flat);
        publish(theory_settings::kChordNotation.key, o.chordNotation);
        publish(theory_settings::kUseSlashNoteForVoicings.key, p.use_slash_note_for_voicings);
        publish(theory_settings::kSeventhChordHasHigherPriority.key, p.seventh_chord_has_higher_priority);
        publish(theory_settings::kTraditionalNotation.key, o.traditionalNotation);
    }
    // Must stay last: windows make their texts again on this notice and would otherwise read a mix
    // of old and new settings.
    UIKitWindow::NotifyLiveWindows(ui_notify::kNoteNamesChanged);
}

// Builds the rows of the page: every caption column the same width, check boxes that post their value-setter
// command naming the variable by its registry id.
class MiscRowBuilder
{
public:
    // The sample is measured once, with 10 added, and that width goes to each captioned row. A
    // caption wider than the sample calls for a new sample. The builder is a local of the page
    // function, so row handlers must not capture it; they take pointers to the settings instead.
    MiscRowBuilder(TESKEditor& editor, SettingsListPage& page)
        : fEditor(editor), fPage(page), fLabelWidth(SettingsTextWidth(kMiscLabelSample) + 10)
    {
    }

    // For rows that are put together outside the builder but must line up with its captions.
    float LabelWidth() const { return fLabelWidth; }

    // The state is read once, while the row is built. A click is not handled here: the box carries
    // a message with the command code and the variable's id, and whoever receives that command
    // changes the variable.
    void CheckBox(UIListItem* group, const char* label, const char* key, uint32_t code, const char* help,
                  const char* searchText = nullptr)
    {
        EditorVariableRegistry& variables = fEditor.Variables();
        const EditorVariableRegistry::Id id = variables.Find(MiscRegistryName(key).c_str());
        // A key the registry does not know gives no row at all, and nothing has been allocated
        // yet. A mistyped key therefore shows up as a missing check box, not as an error.
        if (id == EditorVariableRegistry::kNoVariable) return;
        uint32_t value = 0;
        variables.ReadWord(id, &value);
        PMessage message(code);
        message.AddInt32(kVariableIdField, id);
        auto* box = new UICheckBox(label, &message, nullptr, false);
        box->SetName(key);
        box->SetHelpText(help);
        // Any value other than 0 counts as ticked, so a variable that holds 4 shows the same as
        // one that holds 1.
        box->SetState(value != 0 ? 1 : 0);
        fPage.AddRow(group, box, SearchText(label, searchText).c_str());
    }

    // A check box that writes an eight-bit flag itself.
    void FlagBox(UIListItem* group, const char* label, int8_t* flag, const char* help)
    {
        // The typed null picks the constructor that takes a message, and no command is attached.
        // The click handler writes 0 or 1 straight through flag, so flag must stay valid as long
        // as the box does.
        auto* box = new UICheckBox(label, static_cast<const PMessage*>(nullptr), nullptr, false);
        box->SetHelpText(help);
        box->SetState(*flag != 0 ? 1 : 0);
        box->SetClickHandler([flag](UIButton* pressed) { *flag = pressed->GetState() != 0 ? 1 : 0; });
        fPage.AddRow(group, box, SearchText(label, nullptr).c_str());
    }

    // Returns the controller so that the caller can attach an fAction for work beyond storing the
    // value. The variable may be null; the caller then sets the shown value and stores changes
    // itself, as the roman numerals row does.
    UIUniversalController* Choice(UIListItem* group, const char* label, int32_t* variable,
                                  std::initializer_list<MiscChoice> choices, const char* help,
                                  const char* searchText = nullptr)
    {
        auto* controller =
            new UIUniversalController(1, UIUniversalController::kOneRow | UIUniversalController::kMenu);
        controller->fLabel = label;
        controller->fCaptionWidth = fLabelWidth;
        controller->SetName(label);
        controller->SetHelpText(help);
        for (const MiscChoice& choice : choices)
            controller->AddValue(choice.label, choice.value);
        controller->BindValue(variable);
        fPage.AddRow(group, controller, SearchText(label, searchText).c_str());
        return controller;
    }

    // Building the row can already change the setting, because binding writes the clamped value
    // back: with the range 30 to 1200, a stored track height of 20 becomes 30 as soon as the page
    // is made.
    void Integer(UIListItem* group, const char* label, int32_t* variable, int32_t minimum, int32_t maximum,
                 int32_t step, const char* unit, const char* help, bool ownRow,
                 const char* searchText = nullptr)
    {
        auto* selector = new UIValueSelector<int32_t>(0);
        selector->AddFlags(UI_ADJUST_MINIMUM_HEIGHT | UI_ADJUST_MAXIMUM_HEIGHT);
        selector->Setup(minimum, maximum, 1, step, "%d", unit);
        selector->SetName(label);
        selector->SetHelpText(help);
        // Shows the value clamped to the range and writes the clamped value back.
        selector->BindVariable(variable);
        fPage.AddRow(group, Captioned(label, selector, ownRow), SearchText(label, searchText).c_str());
    }

    // A drop-down whose entries each post the command with their value; marked is the entry shown as current
    // (-1: none, the field shows "Select").
    UIMenuField* Menu(UIListItem* group, const char* label, const char* key, uint32_t code,
                      std::initializer_list<MiscChoice> entries, int marked, const char* help,
                      const char* searchText = nullptr)
    {
        // The list's array lives until this call returns. That is long enough, since the overload
        // below reads the entries while it builds the menu and does not keep the pointer.
        return Menu(group, label, key, code, entries.begin(), int(entries.size()), marked, help, searchText);
    }
    UIMenuField* Menu(UIListItem* group, const char* label, const char* key, uint32_t code,
                      const MiscChoice* entries, int count, int marked, const char* help,
                      const char* searchText = nullptr)
    {
        const EditorVariableRegistry::Id id = fEditor.Variables().Find(MiscRegistryName(key).c_str());
        auto* field = new UIMenuField(label, "Select", fLabelWidth, new UIPopUp(),
                                      UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED, nullptr);
        field->SetName(key);
        field->SetHelpText(help);
        // marked is compared with the position in the menu, not with the entry's value. A caller
        // whose values differ from the positions has to translate first, as MarkedByValue does.
        // With -1, or a number past the end, no entry is marked.
        for (int index = 0; index < count; ++index)
        {
            const MiscChoice& entry = entries[index];
            // Each entry gets a message of its own, with the variable's id and its value, so the
            // receiver needs to know nothing about the menu's order.
            PMessage message(code);
            message.AddInt32(kVariableIdField, id);
            message.AddInt32("value", entry.value);
            field->GetPopUp()
                ->AddItem(new UIMenuItem(entry.label, &message, 0, 0))
                ->SetMarked(index == marked);
        }
        // Comes after the loop because the field's text follows the marked entry, which is known
        // only once the entries are in.
        field->UpdateLabel();
        fPage.AddRow(group, field, SearchText(label, searchText).c_str());
        return field;
    }

    // The editor's preference items of the section, after the group's fixed rows; followUp (may be empty)
    // runs after each change of one of their choices.
    void Items(UIListItem* group, const char* section, std::function<void()> followUp = {})
    {
        // The section text is the lookup key, so it has to match the text stored with the items
        // exactly. A section without items adds nothing, and the group keeps its fixed rows.
        const PreferenceCollection& items = fEditor.PreferenceRows().Collection();
        for (int n = 0;; ++n)
        {
            // The loop has no limit of its own: the first null ends it.
            PreferenceCollectionItem* item = items.ItemAt(n, section);
            if (item == nullptr) break;
            UIElement* row = GenerateUI(*item, fLabelWidth);
            // Rows that are not a UIUniversalController fail the cast and are added without the
            // follow-up, so a section that relies on it must use such controllers for the items
            // concerned.
            if (followUp)
                if (auto* controller = dynamic_cast<UIUniversalController*>(row))
                    controller->fAction = [itemAction = controller->fAction,
                                           followUp](UIUniversalController* control, int32_t value)
                    {
                        // The item's own action was copied into the capture before being replaced.
                        // It runs first, so the follow-up sees what that action has changed.
                        if (itemAction) itemAction(control, value);
                        followUp();
                    };
            fPage.AddRow(group, row, item->label.String());
        }
    }

    // The caption column has the same width either way. With ownRow the labelled control is
    // wrapped in a horizontal element, which then takes its place in the list.
    UIElement* Captioned(const char* label, UIElement* control, bool ownRow) const
    {
        auto* captioned = new UILabelGroup(label, fLabelWidth, control);
        if (!ownRow) return captioned;
        auto* row = new UIElement(HORIZONTAL, nullptr, 1, 0.5f);
        row->AddChild(captioned);
        return row;
    }

    // The label without its trailing colon, unless the page gives a search text of its own.
    static std::string SearchText(const char* label, const char* searchText)
    {
        // A text given by the page is used as it stands, even with a colon at its end. Otherwise
        // just the end of the label is trimmed: "Default tempo:" becomes "Default tempo", while a
        // colon or line break inside stays. The empty test ends the loop for a label made of
        // nothing but colons and spaces.
        if (searchText != nullptr) return searchText;
        std::string text = label;
        while (!text.empty() && (text.back() == ':' || text.back() == ' '))
            text.pop_back();
        return text;
    }

private:
    TESKEditor& fEditor;
    SettingsListPage& fPage;
    float fLabelWidth;
};

// A browser's initial group state: shown from the database and written back into it.
void BrowserStateChoice(MiscRowBuilder& rows, SettingsListPage& page, UIListItem* group, const char* label,
                        Database2* database)
{
    // Without its database the row is left out, so the number of rows under the heading can vary.
    if (database == nullptr) return;
    auto* controller =
        new UIUniversalController(1, UIUniversalController::kOneRow | UIUniversalController::kMenu);
    controller->fLabel = label;
    controller->fCaptionWidth = rows.LabelWidth();
    controller->SetName(label);
    controller->SetHelpText("Specify initial group state in this browser.");
    controller->AddValue("Last remembered", 0);
    controller->AddValue("All collapsed", 1);
    controller->AddValue("All expanded", 2);
    controller->SetValue(database->BrowserState());
    // Attached after SetValue, so showing the stored state cannot write it back. The database is
    // captured as a plain pointer and has to live as long as the row.
    controller->fAction = [database](UIUniversalController* control, int32_t)
    { database->SetBrowserState(control->GetValue()); };
    page.AddRow(group, controller, MiscRowBuilder::SearchText(label, nullptr).c_str());
}

// "Roman numerals for scale degrees:": a song whose root sets the conventional naming has its chords named
// again before the new notation is stored, and its chords checked against the scales.
void ApplyRomanNotation(TESKEditor& editor, int32_t value)
{
    // Without a song, or with a root whose inherited value is not 1, the new notation is simply
    // stored and no chord is touched.
    Song* song = editor.GetSong();
    SongFragment* root = song != nullptr ? song->GetRootFragment() : nullptr;
    if (root != nullptr && root->GetInheritedValue() == 1)
    {
        // Has to run while the old notation is still in the options; storing the value first would
        // have the chords refreshed under the new one. The scale check below comes after the store
        // and so works with the new notation.
        root->RefreshChords();
        editor.Options().traditionalNotation = value;
        PString message;
        song->CheckChordsFitScale(message);
        return;
    }
    editor.Options().traditionalNotation = value;
}

// Turns a stored threshold into a menu position: 36 gives 7, the place of "C2". The value is
// passed by pointer because it may be rewritten: 37 is not in the menu, so it becomes -1 and the
// result is 0. This relies on "Never", with its -1, staying the first entry.
int MarkedByValue(int32_t* value)
{
    for (int i = 0; i < kLowestBassEntryCount; ++i)
        if (kLowestBassEntries[i].value == *value) return i;
    // A threshold the menu does not offer becomes "Never".
    *value = -1;
    return 0;
}
} // namespace

// The order of the calls is the order on the page: each AddHeading replaces group, and the rows
// after it go under that heading. The deliverable decides on a few rows that make sense in one
// form of the program only.
SettingsListPage* GenerateUISettingsPanel(TESKEditor& editor, SettingsDeliverable deliverable)
{
    const bool standalone = deliverable == SettingsDeliverable::Standalone;
    EditorPreferences& p = editor.Preferences();
    EditorOptionValues& o = editor.Options();
    auto* page = new SettingsListPage(kMiscellaneousPageName);
    MiscRowBuilder rows(editor, *page);
    // The command code shared by most of the check boxes and menus below. Rows that spell out a
    // FourCC of their own post a different command for their variable, so the two must not be
    // swapped when a row is copied.
    const uint32_t set = FourCC("!i32");

    UIListItem* group = page->AddHeading("Editing", &p.misc_list_editing_state);
    // Startup and quitting belong to the standalone program, so the plug-in's page begins with the
    // next row.
    if (standalone)
    {
        rows.CheckBox(group, "Auto save composition before quitting", "auto_save", set,
                      "Changes you did not save are kept in a recovery file in the data folder\n"
                      "when you exit the program; your own file is only written when you save.\n"
                      "The next start offers the kept changes back.");
        rows.CheckBox(group, "Load last edited composition at startup", "open_last", set,
                      "When you start the application, the last edited composition will be\nloaded "
                      "automatically.");
    }
    rows.CheckBox(group, "Restore environment when composition loaded", "compstaterestored", set,
                  "When checked, the following settings are saved and restored:\nlooping state, timeline "
                  "range, zoom, scrollbar positions,\nplayback speed, time pointer.");
    // Limits the height to 16 to 64 in steps of 2. A stored 70 is shown as 64 and saved as 64.
    rows.Integer(group, "Maximum note height in editor:", &o.noteHeight, 16, 64, 2, "Pixels",
                 "The maximum height of a note in pixels when zoomed vertically.", false,
                 "Maximum note height in editor:");
    rows.Choice(group, "Note shape:", &o.noteShape,
                {{"Rectangle", 0},
                 {"Rectangle with narrowing end", 1},
                 {"Rectangle with notched end", 2},
                 {"Rectangle with notched end at the top", 3}},
                "Notes are graphically displayed as either a rectangle, with or without a narrowing end.");
    rows.Choice(group, "Overlapped notes:", &o.overlap,
                {{"Off", 0}, {"Parallel notes", 1}, {"Stacked notes", 2}},
                "Specify how overlapped notes are displayed.\nAnalyzing overlapped notes takes time,\nso you "
                "can switch it off.");
    rows.CheckBox(group, "Move playback position for click on the workspace", "clickmove", set,
                  "Clicking on the workspace will set the playback head.\nThis is useful before pasting "
                  "phrases.");
    // The label is broken over two lines for display. SearchText trims only the end and would keep
    // the line break, so the search text is given separately on one line.
    rows.CheckBox(
        group, "Do not transpose phrase when dropped or added\nby double-clicking to a track", "resetxpose",
        set, "If checked, phrases are added at the root position\nwhen you double-click on the workspace.",
        "Do not transpose phrase when dropped or added by double-clicking to a track");
    rows.CheckBox(
        group, "Inhibit phrase selection in multiple tracks", "deselect_other_phrases", set,
        "If enabled, you cannot select phrases in multiple tracks.\nSelecting a phrase deselects the "
        "phrases of all other tracks.");
    // Posts a code of its own instead of the shared setter.
    rows.CheckBox(group, "Allow transposition in guitar tracks", "guitxpose", FourCC("Gi32"),
                  "If checked, phrases can be transposed in a track that uses guitar chords.");
    rows.CheckBox(
        group, "Always confirm discarding edited phrase", "ask_to_apply_changes_to_phrase", set,
        "When you forget to apply changes made to the edited phrase,\nan alert asks whether to apply "
        "the changes or discard the editing.");
    rows.Items(group, "Editing");

    group = page->AddHeading("Rhythm Editing", &p.misc_list_rhythm_editing_state);
    rows.Items(group, "Rhythm Editing");

    group = page->AddHeading("AI Functions", &p.misc_list_ai_functions_state);
    // These rows are built elsewhere, and they are given this page's caption width so that their
    // columns line up with the rest.
    AddAIServiceRows(editor, *page, group, rows.LabelWidth());

    group = page->AddHeading("Chords", &p.misc_list_chords_state);
    {
        // Bound to no variable on purpose: ApplyRomanNotation has to refresh the chords before the
        // new value is stored, and a bound controller would leave it no say in that order.
        UIUniversalController* roman = rows.Choice(
            group, "Roman numerals for scale degrees:", nullptr,
            {{"Alternative notation", 0}, {"Conventional notation", 1}},
            "Specify how scale degrees are displayed:\n\n[b]Alternative notation[/b]: the degrees are "
            "numbered "
            "I to VII whatever the scale\n(minor: Im, IIdim, III, IVm, Vm, VI, VII).\n[b]Conventional "
            "notation[/b]: relative to the major scale\n(minor: Im, IIdim, bIII, IVm, Vm, bVI, bVII).",
            "Roman numerals for scale degrees Alternative notation Conventional notation");
        // The value is set by hand because nothing is bound, and before the action is attached, so
        // building the page does not rename any chords.
        roman->SetValue(o.traditionalNotation);
        TESKEditor* owner = &editor;
        roman->fAction = [owner](UIUniversalController* control, int32_t)
        {
            // Applied first, published second: PublishChordSettings reads the notation from the
            // options, where ApplyRomanNotation has just stored it.
            ApplyRomanNotation(*owner, control->GetValue());
            PublishChordSettings(*owner);
        };
    }
    TESKEditor* chordOwner = &editor;
    // Captures the editor's pointer by value, since copies of this lambda stay in row handlers
    // long after this function has returned.
    const auto publishChords = [chordOwner] { PublishChordSettings(*chordOwner); };
    // Kept in a variable, like the next row, so that the publishing action can be attached further
    // down.
    UIUniversalController* accidentals = rows.Choice(
        group, "Sharps/flats usage:", &o.chordNotation,
        {{"Automatic", 0}, {"Use sharps (#) only", 1}, {"Use flats (b) only", 2}},
        "Specify if sharps or flats are displayed.\n'Automatic' will make the decision based on the "
        "scale.",
        "Sharps/flats usage:");
    UIUniversalController* unicode = rows.Choice(
        group, "Use UTF-8 sharp (\u266F) and flat (\u266D):", &p.use_utf8_for_sharp_flat,
        {{"No", 0}, {"Yes", 1}}, "You can use the UTF8 sharp and flat characters instead of # and b",
        "Use UTF-8 sharp and flat");
    rows.Choice(group, "Display chord notes in note labels", &p.use_chord_degree_for_labels,
                {{"As index (#1, #2, #3...)", 0}, {"As distance from root (1,3,5...)", 1}},
                "By default the chord note index is displayed in the form #1 (=root),\n#2 (the second chord "
                "note) and so on.\nThe distance form shows the chord degree (1, 3, 5...).");
    rows.Choice(group, "Display MIDI note in note labels:", &p.display_absolute_note_in_labels,
                {{"No", 0}, {"Yes", 1}},
                "By default MIDI notes are always displayed in the note labels, like I \u25B8 C4");
    rows.Choice(group, "Display octave offset in note labels:", &p.display_octave_offset_in_labels,
                {{"No", 0}, {"Yes", 1}}, "By default octave offset is not displayed in the note labels.");
    // Both rows are bound to their variables, so the action ignores its arguments and just
    // publishes. It counts on the variable holding the new value by the time it runs.
    for (UIUniversalController* chordRow : {accidentals, unicode})
        chordRow->fAction = [publishChords](UIUniversalController*, int32_t) { publishChords(); };
    // Passing publishChords makes a change in one of these items' choices visible in the chord
    // names at once, as with the fixed rows above.
    rows.Items(group, "Chords", publishChords);

    group = page->AddHeading("Inspectors And Browsers", &p.misc_list_inspectors_state);
    rows.CheckBox(group, "Open inspectors in separate window", "open_inspectors_in_separate_window", set,
                  "The inspectors can be opened in a window which can be dragged outside of the main "
                  "application window.");
    rows.CheckBox(group, "Keep inspector windows always on top", "open_inspector_windows_on_top", set,
                  "Tick this box if you want to keep the inspector windows always on top.\nInspector windows "
                  "that are already open follow\nonly after a restart.");
    rows.CheckBox(group, "Open browsers in separate window", "open_browsers_in_separate_window", set,
                  "The browsers can be opened in a window which can be dragged outside of the main "
                  "application window.\nThe Browsers button moves them there at its next click.");
    rows.CheckBox(group, "Keep browsers window always on top", "open_browsers_window_on_top", set,
                  "Tick this box if you want to keep the browsers window always on top.\nAn open browsers "
                  "window follows the next time it is shown.");
    // The five browser rows write to their databases and not to the editor's preferences, so they
    // need neither a registry key nor a bound variable.
    BrowserStateChoice(rows, *page, group, "Initial scale browser group state:", GetScaleDB());
    BrowserStateChoice(rows, *page, group, "Initial chord browser group state:", GetChordDB());
    BrowserStateChoice(rows, *page, group,
                       "Initial chord progression browser group state:", GetChordProgressionDB());
    BrowserStateChoice(rows, *page, group, "Initial phrase browser group state:", GetPhraseDB());
    BrowserStateChoice(rows, *page, group, "Initial instrument browser group state:", GetInstrumentDB());

    group = page->AddHeading("New Composition", &p.misc_list_newcomposition_state);
    rows.Integer(group, "Default length:", &o.newDefaultLength, 1, 64, 1, "Bars",
                 "Set new composition length in bars.", true);
    {
        auto* signature = new UISignatureController();
        signature->SetName("new_defsig");
        signature->SetHelpText("Set the default time signature in a new composition.");
        // The options keep both numbers in wider fields, while TimeSignature takes a signed and an
        // unsigned eight-bit value, hence the casts. The handler below makes the way back by plain
        // assignment.
        signature->SetSignature(
            TimeSignature(int8_t(o.newSignatureNumerator), uint8_t(o.newSignatureDenominator)), false);
        // A pointer is captured in place of the local reference o, so the handler plainly refers
        // to the editor's options and to nothing in this function.
        EditorOptionValues* options = &o;
        signature->onChange = [options](UISignatureController* control)
        {
            options->newSignatureNumerator = control->Signature().numerator;
            options->newSignatureDenominator = control->Signature().denominator;
        };
        // The builder has no method for this kind of control, so the row is added to the page
        // directly, and its search text is written without the colon that SearchText would have
        // trimmed.
        page->AddRow(group, rows.Captioned("Default signature:", signature, true), "Default signature");
    }
    // Clamped like the other numbers: a stored tempo of 0 turns into 1 and one of 700 into 600
    // when the page is built.
    rows.Integer(group, "Default tempo:", &o.newDefaultTempo, 1, 600, 1, "BPM",
                 "Set new composition default tempo.", true);
    rows.Integer(group, "Default track height:", &o.newTrackHeight, 30, 1200, 1, "pixels",
                 "Set track height in new composition.", true);
    rows.CheckBox(group, "Use universal notation for chords", "userelchd", set,
                  "When checked, the default new composition\ncreated with 'Create New Composition' uses\n"
                  "'Universal Notation' (roman numerals) for chords.");
    rows.CheckBox(group, "Start with empty master track", "new_defnochd", set,
                  "If checked, the master track will not contain any chords");
    rows.Items(group, "New Composition");

    group = page->AddHeading("New Track", &p.misc_list_newtrack_state);
    // The value is stored, not the position: the second entry stands for 4 and the third for 1.
    // Entries can therefore be moved in the menu without changing what saved preferences mean, but
    // their numbers must stay.
    rows.Choice(group, "Default instrument for new tracks:", &p.default_instrument_for_new_tracks,
                {{"SF2: Piano", 0},
                 {"SF2: GeneralUser GS", 4},
                 {"General MIDI: Piano", 1},
                 {"General MIDI: No Patch Change", 2},
                 {"Chord Preview Instrument", 3}},
                "Set the default instrument for newly created tracks.");
    rows.Choice(group, "Add MIDI Volume:", &p.add_midi_volume_to_new_tracks,
                {{"No", 0}, {"Add", 1}, {"Add with slider", 2}},
                "Add 'MIDI Volume' by default to new tracks.");
    rows.Choice(group, "Add MIDI Pan:", &p.add_midi_pan_to_new_tracks,
                {{"No", 0}, {"Add", 1}, {"Add with slider", 2}}, "Add 'MIDI Pan' by default to new tracks.");
    rows.Choice(group, "Add 'Transpose' variation:", &p.add_transpose_to_new_tracks,
                {{"No", 0}, {"Add", 1}, {"Add with slider", 2}}, "Add 'Transpose' by default to new tracks.");
    rows.Choice(
        group, "Display slider for 'Expression' variation:", &p.add_expression_slider_to_new_tracks,
        {{"No", 0}, {"Yes", 1}},
        "Add 'Expression' slider by default to new tracks.\nThis is the 'Expression' variation, which "
        "changes 'Note On' velocities,\nnot the MIDI Expression controller.");
    rows.Choice(group, "Display audio gain and peak:", &p.add_audio_level_and_peak_to_tracks,
                {{"No", 0}, {"Yes", 1}}, "Display audio gain slider and peak meter for SF2 and VSTi tracks.");
    // Separate from "Default track height" above: that one applies to the tracks of a new
    // composition, this one to tracks created later. Both use the range 30 to 1200.
    rows.Integer(group, "New track height:", &o.newCreatedTrackHeight, 30, 1200, 1, "pixels",
                 "Set the height of newly created tracks (in pixels).", true);
    // New tracks take these from track construction's defaults, which must follow each change at once.
    std::vector<UIUniversalController*> trackDisplay;
    // Each row that has to publish the new-track defaults is collected in trackDisplay. A row
    // added here without push_back would still store its preference, but the defaults would not
    // follow at once.
    trackDisplay.push_back(rows.Choice(group, "Default note coloring scheme:", &p.default_track_note_coloring,
                                       {{"Color notes by track color", 11},
                                        {"Color notes by track color + velocity", 139},
                                        {"Color notes by note kind (chord/scale/bass/absolute)", 12},
                                        {"Color notes by note kind + accent", 140},
                                        {"Color notes by rendered note kind (chord/scale/non-scale)", 13},
                                        {"Color notes by rendered note kind + velocity", 141}},
                                       "Default note coloring for new tracks."));
    trackDisplay.push_back(
        rows.Choice(group, "Default phrase name visibility:", &p.default_track_is_phrase_name_displayed,
                    {{"Hide Phrase Names", 0}, {"Show Phrase Names", 1}, {"Show Articulations", 2}},
                    "Default phrase name visibility for new tracks."));
    trackDisplay.push_back(
        rows.Choice(group, "Default background under phrases:", &p.default_track_phrase_shading_option,
                    {{"Hide background under phrases", 0},
                     {"Show background under selected phrases", 1},
                     {"Show background under all phrases", 2}},
                    "Default background under phrases for new tracks."));
    trackDisplay.push_back(rows.Choice(
        group, "Default chord notes visibility in piano roll:", &p.default_track_are_chord_notes_shown,
        {{"Hide chord notes", 0}, {"Show chord notes", 1}},
        "Default chord notes visibility in piano roll for new tracks."));
    trackDisplay.push_back(
        rows.Choice(group, "Default note shading in piano roll:", &p.default_track_note_shading_option,
                    {{"Hide note shading", 0},
                     {"Shade black piano keys", 1},
                     {"Shade scale notes", 2},
                     {"Shade non-scale notes", 3}},
                    "Default note shading in piano roll for new tracks."));
    trackDisplay.push_back(rows.Choice(
        group, "Default note name visibility on keyboard:", &p.default_track_are_all_notes_names_shown,
        {{"Hide notes names on keyboard", 0}, {"Show notes names on keyboard", 1}},
        "Default note name visibility on keyboard for new tracks."));
    // The stored values are 0, 1 and 3, so the third entry must not be renumbered to its position.
    // The search text says "parameters" where the label says "labels", so a search finds the row
    // by that word.
    trackDisplay.push_back(rows.Choice(
        group, "Default note labels visibility on notes:", &p.default_track_are_note_parameters_shown,
        {{"Hide note labels", 0},
         {"Show original note labels (before variations and transposition)", 1},
         {"Show rendered note labels (variations applied, transposed)", 3}},
        "Default note parameter visibility on notes for new tracks.",
        "Default note parameters visibility on notes"));
    trackDisplay.push_back(
        rows.Choice(group, "Default phrase envelope visibility on piano roll:", &p.default_track_is_cpe_shown,
                    {{"Hide phrase envelope", 0}, {"Show phrase envelope", 1}},
                    "Default phrase envelope visibility on piano roll for new tracks."));
    TESKEditor* trackOwner = &editor;
    // Gives all collected rows the same action. It ignores the value, as each row is already bound
    // to its preference, and has the editor publish the whole set again.
    for (UIUniversalController* row : trackDisplay)
        row->fAction = [trackOwner](UIUniversalController*, int32_t)
        { trackOwner->PublishNewTrackDisplayDefaults(); };
    rows.Items(group, "New Track");

    group = page->AddHeading("MIDI Export", &p.misc_list_midiexport_state);
    // The editor keeps this flag in four bytes, so it takes the four-byte setter.
    rows.CheckBox(group, "Export chords as MIDI markers", "xprtchordsasmarker", set,
                  "Chords can be added to tracks as MIDI markers when exporting MIDI.",
                  "Export chords as midi markers");
    rows.Items(group, "MIDI Export");

    group = page->AddHeading("MIDI Import", &p.misc_list_analysis_state);
    rows.CheckBox(group, "Import MIDI markers as chords", "importmarkersaschd", set,
                  "MIDI markers are interpreted as chord labels when importing MIDI.",
                  "Import midi markers as chords");
    // This preference is an eight-bit flag, which FlagBox writes itself, without a registry key or
    // a command.
    rows.FlagBox(group, "Throw away redundant CC events", &p.pref_throw_away_redundant_cc,
                 "Redundant MIDI CC events (e.g. repeated with the same value a few milliseconds later) is "
                 "best to throw away when importing MIDI.");
    {
        // Called before the menu is built because it may change the option: a stored threshold
        // that the menu does not offer is set to -1 here, so the option and the marked entry agree
        // from the start.
        const int marked = MarkedByValue(&o.lowestBass);

        // Uses the overload with a pointer and a count, since the entries live in the shared array
        // that MarkedByValue also searches. Position and table must come from the same array.
        rows.Menu(group, "Treat lowest note as bass if below:", "ALowestBass", set, kLowestBassEntries,
                  kLowestBassEntryCount, marked,
                  "During analysis the lowest note can be designated\nas bass note if it is lower than the "
                  "specified note.");
    }
    // Changes to the choices in this section publish the chord settings as well, just as those
    // under "Chords" do.
    rows.Items(group, "MIDI Import", publishChords);

    group = page->AddHeading("MIDI Recording", &p.misc_list_midirecording_state);
    rows.CheckBox(
        group, "Detect and adjust beat intervals in recording", "MRECPPConvBPM", set,
        "If the recorded phrase has a different tempo from the composition BPM,\nthe note positions "
        "and lengths are recalculated\nto the main tempo.");
    rows.CheckBox(group, "Align recorded phrase to beats", "MRECPPAdjustOffset", set,
                  "The note timings are analyzed and a small offset is applied to\nthe whole phrase so that "
                  "note distances from beats will be minimal.");
    // The option is passed directly as the position to mark. That works because the values run 0
    // to 5 in menu order: 3 marks "1/16". Reordering the entries or leaving a gap would need a
    // translation such as MarkedByValue.
    rows.Menu(group, "Add 'Quantize' controller:", "MRECAddQ", set,
              {{"Do not add", 0}, {"1/4", 1}, {"1/8", 2}, {"1/16", 3}, {"1/32", 4}, {"1/64", 5}},
              o.recordAddQuantization,
              "After recording a phrase from MIDI input\nthe 'Quantize' controller can be added "
              "automatically.\nYou can also add it to the track later.",
              "Add 'Quantize' controller:");

    group = page->AddHeading("Plug-in Hosting", &p.misc_list_vstplugins_state);
    // Left out in the plug-in's page; the keystroke row below is shown in both.
    if (standalone)
        rows.CheckBox(
            group, "Open plug-in editor window after loading", "openvstiw", FourCC("Vi32"),
            "If checked, the plug-in editor window is opened immediately when the plug-in is loaded.");
    {
        // Built by hand because Choice creates its controller with a different first argument. The
        // caption width still comes from the builder, so the row lines up with the others.
        auto* keys =
            new UIUniversalController(3, UIUniversalController::kOneRow | UIUniversalController::kMenu);
        keys->fLabel = "Send VST editor keystrokes to Velquor:";
        keys->fCaptionWidth = rows.LabelWidth();
        keys->SetHelpText(
            "(VST2 plug-ins only:)\nYou can optionally send some key presses to the main Velquor "
            "window when editing in the VST plug-in editor.");
        // The values are distinct powers of two, so each combination of keys has a sum of its own:
        // Space and Tab give 1 + 16 = 17. A new key needs the next free power, 64, and not the
        // next number.
        for (const MiscChoice& key :
             {MiscChoice{"Space", 1}, MiscChoice{"Enter", 2}, MiscChoice{"Arrow keys", 4},
              MiscChoice{"Escape", 8}, MiscChoice{"Tab", 16}, MiscChoice{"Home, End", 32}})
            keys->AddValue(key.label, key.value);
        keys->BindValue(&p.send_keystroke_to_velquor);
        // Added past the builder, so the search text leaves out the label's colon by hand.
        page->AddRow(group, keys, "Send VST editor keystrokes to Velquor");
    }
    rows.Items(group, "Plug-in Hosting");

    group = page->AddHeading("Velquor VST3/AU", &p.misc_list_vstvst3au_state);
    rows.CheckBox(group, "Enable auto-scrolling during playback", "disablescrl", set,
                  "When checked, the composition will show the playback position");
    rows.Items(group, "Velquor VST3/AU");

    group = page->AddHeading("History", &p.misc_list_history_state);
    // Bound straight to the preference, with no action attached: choosing an entry stores 0 or 1,
    // and this page does nothing further with it.
    rows.Choice(
        group, "Past states are stored:", &p.history_use_memory, {{"On disk", 0}, {"In RAM", 1}},
        "If you choose storing past states on disk, a folder will be created\nfor each composition file "
        "with the name <filename>.vqCOMP.history.");
    rows.CheckBox(group, "Save plug-in state in history", "histvsti", set,
                  "Some VST/VST3 plug-ins' state information is so big\nthat storing it in the history is "
                  "unreasonable\nand slow for some plug-ins.");
    rows.Items(group, "History");

    group = page->AddHeading("Help", &p.misc_list_help_state);
    // Posts its own code, not the shared setter, and so does the delay menu below.
    rows.CheckBox(group, "Show popup help", "enable_help", FourCC("Pi32"),
                  "Enable/disable showing popup help windows\nwhen you leave the mouse over a UI element.");
    // As with the quantize menu, the option serves as the position to mark, because the values 0
    // to 2 follow the menu's order: a level of 1 marks "Medium". A level outside that range would
    // mark nothing and leave "Select" in the field.
    rows.Menu(
        group, "Popup help delay:", "helpdly", FourCC("Pdly"), {{"Short", 0}, {"Medium", 1}, {"Long", 2}},
        o.helpDelayLevel,
        "Specify the delay before the pop-up help appears.\nShort: 0.5 sec\nMedium: 1 sec\nLong: 2 secs");

    group = page->AddHeading("Experimental Features (Restart Required)", &p.misc_list_experimental_state);
    // Another row with a command code of its own; the boxes after it go back to the shared setter.
    rows.CheckBox(
        group, "Enable 'Auto' scale", "autoscal", FourCC("Au32"),
        "If checked, you can use the 'Auto' scale on the master track.\nThe scale follows the master "
        "track chord\n(e.g. a G Minor chord gives G Minor).\nYou need to restart the application\n"
        "before 'Auto' shows in all menus.");
    rows.CheckBox(group, "Enable 'Markov Melody Generator'", "show_markov_melody", set,
                  "If checked, the Markov Melody Generator will be available in the phrase browser.");
    rows.CheckBox(group, "Enable 'Random Note Generator'", "show_random_note_generator", set,
                  "If checked, the 'Random Note Generator' will be available in the phrase browser.\nIt is "
                  "usable for random pattern or keyswitch triggering.");
    rows.CheckBox(
        group, "Enable 'Tone Row' for progression generation", "enable_tone_row", set,
        "If checked, the Master Track inspector will offer 'Create tone row'.\nProgression generation "
        "then starts with a tone row:\na list of scale notes without repetition,\nused for chromatic "
        "(twelve-tone) progressions.");
    // The counterpart of the standalone rows: there is a host to sync with only when the program
    // runs as a plug-in.
    if (!standalone)
        rows.CheckBox(group, "Enable 'Sync to DAW' in the Phrase Editor", "enable_sync_with_host", set,
                      "If checked, you can sync the Phrase Editor playback with the plug-in host.\nThe main "
                      "composition is then detached from the host\nand only the edited phrase plays.");
    // The text repeats the heading, including the part in brackets, because items are found by the
    // whole section name. If one is reworded, the other and the items' own section must follow, or
    // the items silently disappear from the page.
    rows.Items(group, "Experimental Features (Restart Required)");
    return page;
}
