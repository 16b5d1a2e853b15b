/*
 * Builds the MIDI import page as a column of numbered steps and runs the work behind them. Most
 * controls write straight into the import context that fSettings holds; changes that affect the
 * analysis then run it again and refresh the page through UpdatePanel. LoadFile reads a file,
 * analyses it and rebuilds the track table, whose rows are found again by record number. The
 * import actions at the end convert the loaded data to a song. What the panel needs from its
 * surroundings comes through optional callbacks, tested before use, and the refresh methods skip
 * elements that have not been built yet.
 */
#include "editor/midiimport/MidiImportPanel.h"

#include "fileio/MIDITrackImport.h"
#include "fileio/MidiImportSettings.h"
#include "fileio/PhraseDetection.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "library/DrumMapDB.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "model/song/Song.h"
#include "theory/Scale.h"
#include "ui/controls/DescriptorEntryPoints.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIFlowRow.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/toolkit/UIWrappingLabel.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace
{
constexpr float kMargin = 16;
constexpr uint32_t kPageGround = 0xF00000;
constexpr float kFillerHeight = 64000;
constexpr const char* kDefaultSoundFontGroup = "GeneralUser GS-VQ.sf2";

// One menu entry. The value, not the position, goes to the bound variable and the action, so
// reordering a table changes the menu and not the meaning of a stored setting.
struct Choice
{
    const char* label;
    int32_t value;
};

// Values must stay within 0 to 255, because the choice is stored as a uint8_t. BuildDetectionRows
// names the entries one by one, so a new entry has to be added there too.
constexpr Choice kScaleKinds[] = {
    {"Major and Minor", 1}, {"Harmonic Major and Minor", 2}, {"Melodic Major and Minor", 4},
    {"Church modes", 8},    {"All 7 degree scales", 128},    {"All scales (except Chromatic)", 32},
    {"Chromatic", 16},
};
constexpr Choice kPhraseLengths[] = {
    {"Prefer 1-bar phrases", 1}, {"Prefer 2-bar phrases", 2}, {"Prefer 4-bar phrases", 4}};
constexpr Choice kChannel10[] = {
    {"Leave tracks intact", 0}, {"Split to separate tracks", 1}, {"Join in one track", 2}};
// RefreshEnabling compares the chosen value with import_instrument::kSoundFontGroup to enable the
// sound-font menu, so these numbers have to agree with that type.
constexpr Choice kInstruments[] = {{"VQPiano.sf2", 0},
                                   {"General MIDI: No patch change", 1},
                                   {"General MIDI Program", 2},
                                   {"Use GM SoundFont:", 3}};
constexpr Choice kNoYes[] = {{"No", 0}, {"Yes", 1}};

// The order is fixed by RebuildTable: columns 0 to 2 hold the row's controls and 3 to 7 its texts.
// kColumnWidths runs in parallel and needs one width for each heading.
constexpr const char* kColumns[] = {"IMPORT", "ANALYSE", "CONVERT",         "CH",
                                    "TRACK",  "PRG",     "GM PROGRAM NAME", "NOTES"};
// The least widths of the columns, from the longest text each may show.
constexpr float kColumnWidths[] = {64, 64, 72, 32, 200, 40, 180, 160};
// The track table scrolls once its rows pass this height.
constexpr float kTableMinWidth = 200;
constexpr float kTableMinHeight = 60;
constexpr float kTableMaxHeight = 240;

UIElement* Row(const char* name)
{
    auto* row = new UIElement(HORIZONTAL, name, 0, 0);
    row->SetSpacing(8);
    return row;
}

UIString* Label(const char* text, uint32_t colour = UIString::kTextColor)
{
    return new UIString(text, nullptr, colour, true);
}

// A step's number.
UIString* Badge(const char* number)
{
    UIString* badge = Label(number);
    badge->SetAlignment(1);
    // A square of five thirds of the font size (20 pixels at the default size) holds the number at any size.
    const float side = PFontManager::ScaleSize(5.0f / 3.0f);
    badge->SetFixedPreferredSize(side, side);
    return badge;
}

// A step of the page: its number badge and its title, in a row that breaks into further lines in a narrow
// window (or at a large font) between its controls, the badge staying with the title and each caption with
// what it names.
UIFlowRow* StepTitle(const char* number, const char* title)
{
    auto* row = new UIFlowRow(number, 8, 6);
    UIString* badge = Badge(number);
    row->AddChildren(badge, Label(title));
    row->KeepWithNext(badge);
    return row;
}

// A step whose row was a plain row: while it fits on one line it is laid out as one.
UIFlowRow* StepTitleRow(const char* number, const char* title)
{
    UIFlowRow* row = StepTitle(number, title);
    row->LayOutOneLineAsRow();
    return row;
}

// A caption, on the line of the control after it.
void AddCaption(UIFlowRow* row, const char* text)
{
    UIString* caption = Label(text);
    row->AddChild(caption);
    row->KeepWithNext(caption);
}

// Builds a menu that writes its choice to variable and then has an optional action to run. The
// variable is handed over by address, so callers pass members of the panel or of the import
// context, not locals that would be gone before the menu is used.
UIUniversalController* Chooser(const char* caption, std::initializer_list<Choice> choices, int32_t* variable,
                               std::function<void(int32_t)> action, const char* help,
                               uint32_t flags = UIUniversalController::kMenu)
{
    auto* controller = new UIUniversalController(1, flags);
    controller->fLabel = caption != nullptr ? caption : "";
    for (const Choice& choice : choices)
        controller->AddValue(choice.label, choice.value);
    controller->BindValue(variable);
    // The wrapper drops the controller argument that the actions here don't need. It also tests
    // for an empty function, as the Channel 10 menu passes none and calling an empty std::function
    // throws.
    controller->fAction = [action = std::move(action)](UIUniversalController*, int32_t value)
    {
        if (action) action(value);
    };
    if (help != nullptr) controller->SetHelpText(help);
    return controller;
}

// Unlike Chooser's action, click is called without a test, so it must not be empty.
UIButton* TextButton(const char* label, std::function<void()> click, const char* help)
{
    auto* button = new UIButton(label, [click = std::move(click)](UIButton*) { click(); });
    if (help != nullptr) button->SetHelpText(help);
    return button;
}

// Rows are laid out independently of each other; giving the cells of one column the same fixed
// width is what makes the columns line up.
UIElement* Cell(UIElement* content, float width)
{
    auto* cell = new UIElement(HORIZONTAL, "cell", 0, 0);
    cell->SetFixedWidth(width);
    cell->AddChild(content);
    return cell;
}

// The sound-font groups of the instrument database: the groups whose first preset plays on the synthesiser.
std::vector<std::string> SoundFontGroups()
{
    std::vector<std::string> groups;
    InstrumentDB* database = GetInstrumentDB();
    if (database == nullptr) return groups;
    // Held over the count and all lookups, so that the indices and the presets found belong to the
    // same state of the database. The names are copied into strings and remain usable after the
    // lock is released.
    PAutoLock lock(database->GetLock());
    const int32_t files = database->CountInstrumentFiles();
    for (int32_t i = 0; i < files; ++i)
    {
        const char* name = GetInstrumentFileName(i);
        if (name == nullptr) continue;
        // Only the first preset found is looked at: a group that begins with another kind of
        // instrument is left out even if sound-font presets follow, and so is an empty group.
        const Instrument* first = database->FindInstrumentNext(name, 0);
        if (first != nullptr && first->kind == InstrumentKind::kSoundFont) groups.emplace_back(name);
    }
    return groups;
}
} // namespace

MidiImportPanel::MidiImportPanel(MidiImportSettings& settings) : fSettings(settings)
{
    // A copy in an int32_t, since the menu binds to that type while the setting is narrower. The
    // menu's action carries later choices back to the setting.
    fScaleKindValue = settings.Import().settings.scaleDetectionKind;
    fPreferredBars = PreferredPhraseBars();
}

MidiImportPanel::~MidiImportPanel() = default;

// Builds the element tree once and returns its root. The parts that change with the file are left
// empty here and filled by the refresh calls at the end, the same ones that UpdatePanel uses
// later.
UIElement* MidiImportPanel::CreatePanel()
{
    // The page paints the window's ground: shown in place of another page it leaves nothing of that behind.
    auto* ground = new UIBackground(kPageGround, pixel_mode::Copy);
    ground->SetName("midiimporter");
    ground->SetGroupKind(VERTICAL);
    fRoot = ground;
    fRoot->SetMargins(kMargin, kMargin, kMargin, kMargin);
    fRoot->SetSpacing(6);
    fRoot->AddChild(Label("MIDI import"));
    fRoot->AddChild(BuildFileRow());

    // The title alone is wider than the page at a large font: it breaks between its words.
    auto* tracksTitle = new UIFlowRow("2", 8, 6);
    tracksTitle->LayOutOneLineAsRow();
    UIString* tracksBadge = Badge("2");
    tracksTitle->AddChildren(tracksBadge,
                             new UIWrappingLabel("Select tracks to import and analyse for chords: "));
    tracksTitle->KeepWithNext(tracksBadge);
    // Starts empty; RefreshAnalysisTexts fills it from the import's chordWarning after an
    // analysis.
    fChordWarning = Label("");
    tracksTitle->AddChild(fChordWarning);
    fRoot->AddChild(tracksTitle);
    // A fixed holder for the track table. RebuildTable empties and refills it, so the table can be
    // replaced without moving the rows above and below it.
    fTableArea = new UIElement(VERTICAL, "tables", 0, 0);
    fRoot->AddChild(fTableArea);

    // One line while it fits; a long file's text breaks between its words in a narrow window, the trim
    // choice taking the next line where it has no room beside it.
    auto* info = new UIFlowRow("fileinfo", 8, 6);
    info->LayOutOneLineAsRow();
    fFileInfo = new UIWrappingLabel("File: not loaded");
    info->AddChild(fFileInfo);
    // Bound directly to the import's own variable, so the action has no value to copy and just
    // runs the analysis again.
    fTrimSilence = Chooser(
        "Trim Silence", {kNoYes[0], kNoYes[1]}, &fSettings.Import().trimSilence,
        [this](int32_t) { ReanalyseHere(); },
        "Remove empty bars from the beginning and end of the MIDI file");
    info->AddChild(fTrimSilence);
    info->KeepWhole(fTrimSilence);
    fRoot->AddChild(info);

    fRoot->AddChild(BuildDetectionRows());
    fRoot->AddChild(BuildOptionRows());
    fRoot->AddChild(BuildImportRow());
    // The rows keep their heights at the top and the ground takes whatever height the window has: the page
    // would otherwise be no taller than its rows, and showing it would shrink the window to them.
    fRoot->AddChild(new UIElement(PRect(0, 0, 1, 1), "filler", 0, 1, 1, 0, kFillerHeight, 1, 0));
    // These come after all rows are built: the table needs fTableArea, and the texts and enabling
    // skip elements that are still null, which would leave them in their initial state.
    RebuildTable();
    RefreshAnalysisTexts();
    RefreshEnabling();
    return fRoot;
}

// Builds step 1, where a file is chosen in the recent list, in the file dialog or by typing a
// path. Each way leads to LoadFile, directly or through the callbacks' answers.
UIElement* MidiImportPanel::BuildFileRow()
{
    UIFlowRow* row = StepTitleRow("1", "Select MIDI file:");
    fResetButton = TextButton(
        "X", [this] { Reset(); }, "Reset MIDI Import");
    fRecentsButton = TextButton(
        "Recently opened MIDI files",
        [this]
        {
            if (showRecents) showRecents();
        },
        nullptr);
    fOpenButton = TextButton(
        "Browse MIDI Files",
        [this]
        {
            // The dialog starts in the folder of the last path given to LoadFile.
            if (browse) browse(fLastFolder.String());
        },
        "Open a MIDI file to import.\nAfter selecting the file, you need to choose\nwhich tracks to import "
        "and "
        "which tracks to include\nin the harmony analysis.");
    fFileName = new UITextControl(360, text_control_option::kSingleLine | text_control_option::kFramed);
    fFileName->SetText("", "File name");
    fFileName->SetHelpText("File name of the MIDI file to import");
    // Only Enter loads: typing alone changes nothing.
    fFileName->onChange = [](UITextControl*) {};
    fFileName->onEnter = [this](UITextControl* field)
    {
        // Enter alone is not enough: an edit the field did not accept loads nothing.
        if (field->lastEditAccepted) LoadFile(field->GetText());
    };
    row->AddChildren(fResetButton, fRecentsButton, fOpenButton, fFileName);
    // The field takes a line of its own rather than shrink to a sliver beside the buttons.
    row->KeepWhole(fFileName);
    return row;
}

// Builds steps 3 and 4. A new scale family or chord option is stored first and the loaded file is
// then analysed again on the spot, so the detected scale and chords on the page follow the choice.
UIElement* MidiImportPanel::BuildDetectionRows()
{
    auto* rows = new UIElement(VERTICAL, "detection", 0, 0);
    rows->SetSpacing(6);
    // One line while it fits; in a narrow window (or at a large font) the menus move to further lines, each
    // whole, the arrow staying with the first.
    auto* scales = new UIFlowRow("3", 8, 6);
    scales->LayOutOneLineAsRow();
    UIString* badge = Badge("3");
    UIString* arrow = Label(">");
    scales->AddChildren(badge, Label("Set scale detection options:"), arrow);
    scales->KeepWithNext(badge);
    scales->KeepWithNext(arrow);
    fScaleKind = Chooser(
        nullptr,
        {kScaleKinds[0], kScaleKinds[1], kScaleKinds[2], kScaleKinds[3], kScaleKinds[4], kScaleKinds[5],
         kScaleKinds[6]},
        &fScaleKindValue,
        [this](int32_t value)
        {
            // The setting has to be written before ReanalyseHere reads it. In between,
            // scaleKindChosen lets the owner remember the family beyond this import.
            fSettings.Import().settings.scaleDetectionKind = static_cast<uint8_t>(value);
            if (scaleKindChosen) scaleKindChosen(value);
            ReanalyseHere();
        },
        "Specify which scales can be used for detection.");
    scales->AddChild(fScaleKind);
    scales->KeepWhole(fScaleKind);
    // A first controller for FillScaleChoices to replace, since that method does nothing while
    // fScale is null.
    fScale = new UIUniversalController(1, UIUniversalController::kMenu);
    fScale->fLabel = "Scale:";
    fScale->SetHelpText("Scale detected in the imported MIDI file.");
    fScale->BindValue(&fSettings.Import().selectedScale);
    // Runs before fScale is put in the row. With no parent yet, the method simply swaps in a
    // filled controller, and it is that one, not the deleted first one, that AddChild receives.
    FillScaleChoices();
    scales->AddChild(fScale);
    // A fresh controller takes this one's place in the row, and with it this mark.
    scales->KeepWhole(fScale);
    rows->AddChild(scales);

    UIFlowRow* chords = StepTitleRow("4", "Set chord detection options:");
    AddCaption(chords, ">");
    // The single entry with command 0 is a placeholder. The real options are put in each time the
    // menu opens, through SetBeforeOpen below.
    auto* options = new UIPopUp();
    options->AddItem(new UIMenuItem("Select options...", uint32_t{0}));
    fChordOptions = new UIMenuField(nullptr, "Options", 0, options, 0,
                                    [this](UIMenuField*, UIMenuItem* item)
                                    {
                                        const PMessage* message = item != nullptr ? item->Message() : nullptr;
                                        // Ignores the placeholder and entries without a command.
                                        if (message == nullptr || message->what == 0) return;
                                        int32_t& chosen = fSettings.Import().settings.chordDetectionOptions;
                                        // Commands are option numbers plus one, to keep 0 free for
                                        // the placeholder: command 3 is option 2.
                                        // ChooseChordOption combines the chosen option with the
                                        // present set and returns the new set.
                                        chosen = MidiImportSettings::ChooseChordOption(
                                            chosen, static_cast<int32_t>(message->what) - 1);
                                        ReanalyseHere();
                                    });
    // Filling the menu at opening keeps its marks in step with the current options, so no other
    // code has to update them.
    fChordOptions->SetBeforeOpen([this](UIPopUp* popUp) { ShowChordOptionsMenu(popUp); });
    chords->AddChild(fChordOptions);
    AddCaption(chords, "Chords:");
    fChordsLine = Label("-");
    chords->AddChild(fChordsLine);
    rows->AddChild(chords);
    return rows;
}

// Builds step 5: the structure, percussion and instrument choices. None of them runs the analysis
// again; two of them only change which other controls are enabled.
UIElement* MidiImportPanel::BuildOptionRows()
{
    MidiImportContext& import = fSettings.Import();
    auto* rows = new UIElement(VERTICAL, "options", 0, 0);
    rows->SetSpacing(6);
    UIFlowRow* structure = StepTitle("5", "Set other options:");
    AddCaption(structure, "Structure:    Lines/Part:");
    UIElement* lines = CreateUIElementFor(import.linesPerPart, "[%d]{1, 999, 1, 1}(MODERN)", nullptr);
    lines->SetHelpText("Specify lines per part.");
    structure->AddChild(lines);
    AddCaption(structure, "Bars/Line:");
    UIElement* bars = CreateUIElementFor(import.barsPerLine, "[%d]{1, 9999, 1, 1}(MODERN)", nullptr);
    bars->SetHelpText("Specify bars per line.");
    structure->AddChild(bars);
    // The phrase-length menu matters only with detection on, so each change goes through
    // RefreshEnabling to switch that menu.
    fAutoDetect = CreateUIElementFor(import.autoDetectPhrases, "[x] Auto detect phrases{0,1}",
                                     [this](UIElement*) { RefreshEnabling(); });
    fAutoDetect->SetHelpText("Automatically detect phrases in tracks.");
    structure->AddChild(fAutoDetect);
    // This preference is not part of the import context. The panel binds its own copy, read in the
    // constructor, and passes each choice on through SetPreferredPhraseBars.
    fPhraseLength = Chooser(
        nullptr, {kPhraseLengths[0], kPhraseLengths[1], kPhraseLengths[2]}, &fPreferredBars,
        [](int32_t value) { SetPreferredPhraseBars(value); }, nullptr);
    structure->AddChild(fPhraseLength);
    structure->KeepWhole(fPhraseLength);
    rows->AddChild(structure);

    auto* percussion = new UIFlowRow("percussion", 8, 6);
    percussion->LayOutOneLineAsRow();
    // Caption and menu together are wider than the page at a large font: the caption breaks between its
    // words beside the menu.
    fChannel10 = Chooser("Channel 10 handling:", {kChannel10[0], kChannel10[1], kChannel10[2]},
                         &import.channel10Option, nullptr, "Specify how to handle percussion tracks.",
                         UIUniversalController::kMenu | UIUniversalController::kWrappingCaption);
    percussion->AddChild(fChannel10);
    fDrumMap = new UIUniversalController(1, UIUniversalController::kMenu);
    fDrumMap->fLabel = "  Drum map:";
    fDrumMap->SetHelpText("Specify drum map to use for Channel 10 tracks.");
    // Without a drum map database the menu stays empty and has no action, and the import keeps the
    // drum map it already has.
    if (DrumMapDB* maps = GetDrumMapDB())
    {
        // The menu's values are positions in this list. The entry marked for the import's present
        // map gives the position shown at first.
        const std::vector<DrumMenuItem> items = maps->BuildDrumMapMenu(import.drumMap.name);
        for (size_t i = 0; i < items.size(); ++i)
        {
            fDrumMap->AddValue(items[i].label.String(), static_cast<int32_t>(i));
            if (items[i].marked) fDrumMapIndex = static_cast<int32_t>(i);
        }
        fDrumMap->fAction = [this](UIUniversalController*, int32_t index)
        {
            DrumMapDB* database = GetDrumMapDB();
            if (database == nullptr) return;
            // The list is built again at the moment of choice instead of keeping map pointers in
            // the panel. This relies on both lists having the same order, as only the index is
            // carried over.
            const std::vector<DrumMenuItem> chosen = database->BuildDrumMapMenu(nullptr);
            // The index is checked against the new list, which may be shorter by now, and entries
            // that carry no map leave the setting unchanged.
            if (index >= 0 && static_cast<size_t>(index) < chosen.size() && chosen[index].map != nullptr)
            {
                // The whole map is copied into the import under the lock, so the database can't
                // change it halfway and the import needs no pointer into the database afterwards.
                PAutoLock lock(database->GetLock());
                fSettings.Import().drumMap = *chosen[index].map;
            }
        };
    }
    fDrumMap->BindValue(&fDrumMapIndex);
    percussion->AddChild(fDrumMap);
    rows->AddChild(percussion);

    auto* instruments = new UIFlowRow("instruments", 8, 6);
    instruments->LayOutOneLineAsRow();
    fInstruments = Chooser(
        "Instruments:", {kInstruments[0], kInstruments[1], kInstruments[2], kInstruments[3]},
        &import.useInstrument, [this](int32_t) { RefreshEnabling(); },
        "Specify how to set track instruments after importing.");
    instruments->AddChild(fInstruments);
    fSoundFonts = new UIUniversalController(1, UIUniversalController::kMenu);
    fSoundFonts->SetHelpText(
        "If you prefer setting up instruments by using\na GM soundfont rather than General "
        "MIDI presets,\nuse this setting to specify the soundfont that\nwill be set for all "
        "the imported tracks.");
    // Kept as a member because the menu's values are indices into it; the action below looks the
    // chosen name up there.
    fSoundFontGroups = SoundFontGroups();
    PString fallback;
    GetDefaultSoundFontName(&fallback);
    for (size_t i = 0; i < fSoundFontGroups.size(); ++i)
    {
        fSoundFonts->AddValue(("SF2: " + fSoundFontGroups[i]).c_str(), static_cast<int32_t>(i));
        // The named group wins wherever it stands, and the database's default is taken only while
        // nothing is chosen. With the default at 1 and the named group at 4, the index becomes 1
        // and then 4; with the places exchanged it becomes 1 and stays there, as it is no longer
        // negative.
        if (fSoundFontGroups[i] == kDefaultSoundFontGroup ||
            (fSoundFontIndex < 0 && fSoundFontGroups[i] == fallback.String()))
            fSoundFontIndex = static_cast<int32_t>(i);
    }
    // Stores the preselected group at once, so an import works without the user ever opening the
    // menu. If no group matched, the import's own value is left alone.
    if (fSoundFontIndex >= 0)
        import.soundFontGroup = fSoundFontGroups[static_cast<size_t>(fSoundFontIndex)].c_str();
    fSoundFonts->BindValue(&fSoundFontIndex);
    fSoundFonts->fAction = [this](UIUniversalController*, int32_t index)
    {
        if (index >= 0 && static_cast<size_t>(index) < fSoundFontGroups.size())
            fSettings.Import().soundFontGroup = fSoundFontGroups[static_cast<size_t>(index)].c_str();
    };
    instruments->AddChild(fSoundFonts);
    // The sound fonts' menu takes the next line rather than shrink below its names.
    instruments->KeepWhole(fSoundFonts);
    rows->AddChild(instruments);
    return rows;
}

// Builds step 6. The buttons are kept in fImportButtons so that RefreshEnabling can disable them
// together while no file is loaded.
UIElement* MidiImportPanel::BuildImportRow()
{
    UIFlowRow* row = StepTitle("6", "Import the file:");
    // In the narrowest window an "or" beside the longest button is wider than the page: it goes on the
    // line above that button there.
    row->BreakKeptWhenNarrow();
    fImportButtons[0] = TextButton(
        "Import!", [this] { ImportNew(); },
        "Import the file using the settings above.\nDoing that will overwrite the "
        "current composition!\nPlease note that you can reimport the file\nanytime "
        "if you are unsatified with the analysis.");
    fImportButtons[1] = TextButton(
        "Import into the current composition!", [this] { ImportIntoCurrent(); },
        "Import and add the selected tracks to the current composition.\nThe "
        "imported composition is analysed and will adhere to the\ncurrent master "
        "track chord.");
    fImportButtons[2] = TextButton(
        "Merge with the current composition!", [this] { MergeWithCurrent(); },
        "Import and insert the selected tracks at the end of the current "
        "composition.\n");
    row->AddChild(fImportButtons[0]);
    AddCaption(row, "or");
    row->AddChild(fImportButtons[1]);
    AddCaption(row, "or");
    row->AddChild(fImportButtons[2]);
    return row;
}

// Finds a row's control by record number. fRows gets one entry for each table line that has a
// record, in the order of TrackRows, so the number serves as an index. A negative or too large
// record gives null, as does any record while no file is loaded.
UIButton* MidiImportPanel::ImportBox(int record) const
{
    return record >= 0 && static_cast<size_t>(record) < fRows.size()
               ? fRows[static_cast<size_t>(record)].import
               : nullptr;
}

UIButton* MidiImportPanel::AnalyseBox(int record) const
{
    return record >= 0 && static_cast<size_t>(record) < fRows.size()
               ? fRows[static_cast<size_t>(record)].analyse
               : nullptr;
}

UIButton* MidiImportPanel::ConvertButton(int record) const
{
    return record >= 0 && static_cast<size_t>(record) < fRows.size()
               ? fRows[static_cast<size_t>(record)].convert
               : nullptr;
}

// Replaces the whole track table with one made from the current TrackRows. Pointers to the old
// table's controls are invalid afterwards, so code that runs inside a row's click handler uses
// RefreshRow instead.
void MidiImportPanel::RebuildTable()
{
    if (fTableArea == nullptr) return;
    // The rows are made anew; where the user had scrolled the table stays.
    PPoint scrolled(0, 0);
    // The scroll position has to be read before the old table is removed below.
    if (fTable != nullptr)
        if (const ui_data_position* position = fTable->DataPosition()) scrolled = position->scroll;
    fTableArea->RemoveAllChildren(false, true);
    // The entries point to the controls just removed, so they must go along with them.
    fRows.clear();
    fTable = new UIElement(VERTICAL, "tracks", 0, 0);
    fTable->SetSpacing(2);
    UIElement* header = Row("header");
    // A column is never narrower than its heading, whatever the font makes of it.
    float widths[std::size(kColumns)];
    for (size_t c = 0; c < std::size(kColumns); ++c)
    {
        // The limits must be calculated before the preferred width is read. A heading of 70.2
        // pixels in a column of 64 widens it to 71; one of 50 leaves it at 64. The rows below use
        // the same widths.
        UIString* heading = Label(kColumns[c]);
        heading->CalculateLimits();
        widths[c] = std::max(kColumnWidths[c], std::ceil(heading->PreferredWidth()));
        header->AddChild(Cell(heading, widths[c]));
    }
    fTable->AddChild(header);

    for (const MidiImportTrackRow& line : fSettings.TrackRows())
    {
        UIElement* row = Row("track");
        // A line without a record is plain text across the table. It gets no fRows entry, which
        // would push the following records off their index.
        if (line.record < 0)
        {
            row->AddChild(Label(line.name.String()));
            fTable->AddChild(row);
            continue;
        }
        const int32_t record = line.record;
        // The reference is good only within this pass, as a later emplace_back may move the
        // entries. The click handlers therefore capture the record number and look the row up
        // again.
        TableRow& controls = fRows.emplace_back();
        const uint32_t colour = line.textColour != 0 ? line.textColour : UIString::kTextColor;
        controls.import = new UICheckBox("", uint32_t{0}, nullptr, false);
        controls.import->SetState(line.imported ? 1 : 0);
        controls.import->SetHelpText("Check to import this track");
        // The toggle changes the settings first, then RefreshRow shows the result at once. The
        // analysis is restarted last, so it starts from the new selection.
        controls.import->SetClickHandler(
            [this, record](UIButton*)
            {
                fSettings.ToggleImport(record);
                RefreshRow(record);
                RestartAnalysis();
            });
        controls.analyse = new UICheckBox("", uint32_t{0}, nullptr, false);
        controls.analyse->SetState(line.analysed ? 1 : 0);
        controls.analyse->SetEnabled(line.controlsEnabled);
        controls.analyse->SetHelpText(
            "Include in harmony analysis.\nPercussion tracks should not be used for analysis.\nBe sure to "
            "exclude "
            "solo and effects tracks too,\notherwise the detected chords will be very complex.");
        // Follows the same order as the import box: setting, row, analysis.
        controls.analyse->SetClickHandler(
            [this, record](UIButton*)
            {
                fSettings.ToggleAnalyse(record);
                RefreshRow(record);
                RestartAnalysis();
            });
        // Stepping the conversion changes the row's label, colour and help but, unlike the check
        // boxes, does not restart the analysis.
        controls.convert = new UIButton(line.convertLabel.String(),
                                        [this, record](UIButton*)
                                        {
                                            fSettings.CycleConvert(record);
                                            RefreshRow(record);
                                        });
        // The button's normal colour is noted before a special one may replace it. RefreshRow
        // returns to it when a record's convertColour goes back to 0.
        controls.convertToken = controls.convert->TextToken();
        if (line.convertColour != 0) controls.convert->SetLabelStyle(line.convertColour, line.convertColour);
        controls.convert->SetHelpText(line.convertHelp);
        controls.convert->SetEnabled(line.controlsEnabled);
        row->AddChild(Cell(controls.import, widths[0]));
        row->AddChild(Cell(controls.analyse, widths[1]));
        row->AddChild(Cell(controls.convert, widths[2]));
        const PString* texts[] = {&line.channel, &line.name, &line.program, &line.programName, &line.notes};
        // The five texts follow the three control columns, hence t + 3: the channel takes width 3
        // and the notes, t = 4, take width 7. They are kept in controls.texts so that RefreshRow
        // can recolour them.
        for (size_t t = 0; t < std::size(texts); ++t)
        {
            UIString* text = Label(texts[t]->String(), colour);
            controls.texts.push_back(text);
            if (t == 4) text->SetHelpText("Note analysis result");
            row->AddChild(Cell(text, widths[t + 3]));
        }
        fTable->AddChild(row);
    }
    // As high as its rows up to the limit, past which it scrolls.
    fTable->CalculateGroupLimits();
    // Read after CalculateGroupLimits, which works out the height from the rows just added.
    const float rowsHeight = std::max(fTable->PreferredHeight(), fTable->MinHeight());
    // Rows of 400 pixels give a table of 240 that scrolls; rows of 100 give 100.
    const float height = std::min(rowsHeight, kTableMaxHeight);
    // Columns wider than the page (a large font) scroll sideways rather than squeezing their headings.
    auto* scroller = new UIScrollGroup(
        UISG_CONTENT_MODE | UISG_CONTENT_WIDTH_FOLLOWS | UISG_HORIZONTAL_AS_NEEDED, kTableName, 0, 2, fTable);
    // The least height may not exceed the greatest. A table of 40 pixels gets 40 for both, while
    // one of 240 can shrink to 60 in a low window.
    scroller->SetLimits(kTableMinWidth, 64000, std::min(height, kTableMinHeight), height);
    fTableArea->AddChild(scroller);
    // Gives the new table the old scroll position, or the top left corner when there was no table
    // before.
    fTable->MakeDataPosition()->scroll = scrolled;
}

// Brings one row up to date by changing its controls in place. The click handlers call this while
// their own button is still at work, so the row must not be rebuilt here.
void MidiImportPanel::RefreshRow(int32_t record)
{
    const std::vector<MidiImportTrackRow> lines = fSettings.TrackRows();
    // The record indexes both the built rows and the fresh lines, and either list may be shorter,
    // for instance when the data has changed since the table was built. Both bounds are checked
    // and a miss is ignored.
    if (record < 0 || static_cast<size_t>(record) >= fRows.size() ||
        static_cast<size_t>(record) >= lines.size())
        return;
    const MidiImportTrackRow& line = lines[static_cast<size_t>(record)];
    TableRow& controls = fRows[static_cast<size_t>(record)];
    controls.import->SetState(line.imported ? 1 : 0);
    controls.analyse->SetState(line.analysed ? 1 : 0);
    controls.analyse->SetEnabled(line.controlsEnabled);
    controls.convert->SetEnabled(line.controlsEnabled);
    controls.convert->SetLabel(line.convertLabel);
    // Zero means no special colour. The button's noted colour has to be set explicitly, or one
    // from the previous conversion state would remain.
    const uint32_t convertColour = line.convertColour != 0 ? line.convertColour : controls.convertToken;
    controls.convert->SetLabelStyle(convertColour, convertColour);
    controls.convert->SetHelpText(line.convertHelp);
    for (UIString* text : controls.texts)
        text->SetColor(line.textColour != 0 ? line.textColour : UIString::kTextColor);
    if (fTable != nullptr) fTable->Invalidate(false);
}

void MidiImportPanel::FillScaleChoices()
{
    // Happens when the texts are refreshed before CreatePanel has built the step.
    if (fScale == nullptr) return;
    // The controller keeps its choices: a new one replaces it in its row.
    const std::vector<std::string> names = fSettings.Import().FillScaleList();
    UIElement* parent = fScale->Parent();
    auto* fresh = new UIUniversalController(1, UIUniversalController::kMenu);
    fresh->fLabel = "Scale:";
    fresh->SetHelpText("Scale detected in the imported MIDI file.");
    // Keeps the menu from being empty while there is no scale to show. Otherwise the values are
    // positions in the list, which is what selectedScale holds.
    if (names.empty()) fresh->AddValue("<open MIDI file first>", 0);
    for (size_t i = 0; i < names.size(); ++i)
        fresh->AddValue(names[i].c_str(), static_cast<int32_t>(i));
    fresh->BindValue(&fSettings.Import().selectedScale);
    // A controller that is not in a row yet has no parent and needs no replacing there. With a
    // parent, a negative result means the row still holds the old controller, so fScale must go on
    // pointing to that one.
    if (parent != nullptr && parent->ReplaceChild(fScale, fresh) < 0)
    {
        // The window would not let the row change: the old choices stay until the next rebuild.
        delete fresh;
        return;
    }
    // Deleted only now that the row no longer holds it; fScale then moves on to the controller
    // that took its place.
    delete fScale;
    fScale = fresh;
}

// Fills the chord options menu anew from the current settings each time it is about to open.
void MidiImportPanel::ShowChordOptionsMenu(UIPopUp* popUp)
{
    if (popUp == nullptr) return;
    popUp->RemoveAllItems();
    const int32_t options = fSettings.Import().settings.chordDetectionOptions;
    for (int32_t item = 0; item < MidiImportSettings::kChordOptionCount; ++item)
    {
        // Sets the entries from kChordOptionSwitches on apart from those before it.
        if (item == MidiImportSettings::kChordOptionSwitches) popUp->AddSeparator();
        auto* entry =
            new UIMenuItem(MidiImportSettings::ChordOptionLabel(item), static_cast<uint32_t>(item + 1));
        entry->SetMarked(MidiImportSettings::ChordOptionMarked(options, item));
        popUp->AddItem(entry);
    }
}

// Copies the results of the last analysis from the import to the page. It reads them without
// waiting, so it must not run while an analysis job is still writing them.
void MidiImportPanel::RefreshAnalysisTexts()
{
    MidiImportContext& import = fSettings.Import();
    if (fFileInfo != nullptr)
        fFileInfo->SetText(import.fileInfo.IsEmpty() ? "File: not loaded" : import.fileInfo.String());
    if (fChordsLine != nullptr) fChordsLine->SetText(import.chordsText.String());
    if (fChordWarning != nullptr) fChordWarning->SetText(import.chordWarning.String());
    FillScaleChoices();
}

// Derives every enabled state afresh from the import, so it can be called after any change and in
// any order with the other refreshes.
void MidiImportPanel::RefreshEnabling()
{
    MidiImportContext& import = fSettings.Import();
    const bool records = !import.data.records.empty();
    for (UIButton* button : fImportButtons)
        if (button != nullptr) button->SetEnabled(records);
    // Needs both a loaded file and the import's own permission.
    if (fTrimSilence != nullptr) fTrimSilence->SetEnabled(records && import.trimSilenceEnabled);
    if (fPhraseLength != nullptr) fPhraseLength->SetEnabled(import.autoDetectPhrases != 0);
    if (fSoundFonts != nullptr)
        fSoundFonts->SetEnabled(import.useInstrument == import_instrument::kSoundFontGroup);
}

// Shows the import's present state: table, texts and enabling. All changes are made under one
// window lock, so the page is not drawn or used half rebuilt.
void MidiImportPanel::UpdatePanel()
{
    // A page not yet in a window has nothing to lock and is updated directly. If the window
    // refuses the lock, nothing is changed and the page keeps its old content until the next call.
    UIElementWindow* window = fRoot != nullptr ? fRoot->Window() : nullptr;
    if (window != nullptr && !window->LockWindow()) return;
    RebuildTable();
    RefreshAnalysisTexts();
    RefreshEnabling();
    if (window != nullptr)
    {
        // The new table may differ in height, so the layout is requested while the lock is still
        // held.
        fRoot->RequestRelayout();
        window->UnlockWindow();
    }
}

// Runs the analysis on the calling thread and returns when the page shows the result. Before a
// file is loaded there is nothing to analyse; the changed setting is stored already and applies to
// the next file.
void MidiImportPanel::ReanalyseHere()
{
    MidiImportContext& import = fSettings.Import();
    if (import.data.records.empty()) return;
    // Copied before the analysis, which may replace the notice. Comparing the two keeps an
    // unchanged warning from appearing at every change of an option.
    const PString before = import.lengthNotice;
    import.RunScaleAndChordDetection();
    // Trim Silence moves the limit with the first beat: a changed count is told again.
    if (!import.lengthNotice.IsEmpty() && import.lengthNotice != before && showWarning)
        showWarning("MIDI import", import.lengthNotice.String());
    UpdatePanel();
}

// Used by the check boxes, where several clicks may follow quickly. By default the analysis runs
// in its own thread and this returns at once; the page is refreshed when the job's end is
// reported. A restartAnalysis callback takes the place of that default.
void MidiImportPanel::RestartAnalysis()
{
    if (restartAnalysis)
        restartAnalysis();
    else
        fSettings.Import().RunScaleAndChordDetectionInSeparateThread();
}

// Loads a file and analyses it before returning. A detection still running is waited for first,
// because it works on the same import data that the new file replaces. A null or empty path
// changes nothing.
void MidiImportPanel::LoadFile(const char* path)
{
    if (path == nullptr || *path == 0) return;
    MidiImportContext& import = fSettings.Import();
    if (fChordsLine != nullptr) fChordsLine->SetText("-");
    const std::string_view text(path);
    const size_t separator = text.find_last_of("/\\");
    // Remembers the folder for the next Browse, even if the file then fails to load.
    // "/music/a.mid" gives "/music"; a bare "a.mid" has no separator and keeps the earlier folder.
    if (separator != std::string_view::npos) fLastFolder = std::string(text.substr(0, separator)).c_str();
    // A path typed into the field is already there, so the field is set only when the path came
    // from elsewhere.
    if (fFileName != nullptr && std::string_view(fFileName->GetText()) != text) fFileName->SetText(path);
    if (showFeedback) showFeedback("Loading MIDI file with scale and chord detection...");
    import.WaitForDetection();
    PString result, warnings;
    import.LoadMIDIFile(result, path, warnings);
    // A file that was not read at all adds which path and why under the page's own text.
    if (!import.errorText.IsEmpty() && import.errorText.View() != result.View())
    {
        result += "\n";
        result += import.errorText;
    }
    // Errors do not end the method: the analysis and the refresh still run, so that the page shows
    // what the import now holds.
    if (!result.IsEmpty() && showError) showError("MIDI import errors", result.String());
    import.data.Finish();
    import.RunScaleAndChordDetection();
    // After the analysis: it counts what is left out as the conversion will, with Trim Silence.
    if (!import.lengthNotice.IsEmpty() && showWarning)
        showWarning("MIDI import", import.lengthNotice.String());
    // Comes after the analysis and its possible warning, as the feedback text announces both
    // loading and detection.
    if (removeFeedback) removeFeedback();
    UpdatePanel();
    // A file that yielded no records is not added to the recent list.
    if (!import.data.records.empty())
        fSettings.AddRecent(import.midipath.String(), static_cast<int>(import.data.records.size()));
}

// Clears the file name and the import, then refreshes the page. The last folder is kept, so Browse
// still opens where the user was.
void MidiImportPanel::Reset()
{
    if (fFileName != nullptr) fFileName->SetText("", "File name");
    fSettings.Reset();
    UpdatePanel();
}

void MidiImportPanel::ImportNew()
{
    // With no mayImport callback the import is allowed.
    if (mayImport && !mayImport()) return;
    if (showFeedback) showFeedback("Importing MIDI into new composition...");
    // The null pointer means the song is not returned to this method; MergeWithCurrent passes a
    // pointer because it needs the song itself.
    fSettings.Import().ConvertToComposition(false, nullptr);
    if (removeFeedback) removeFeedback();
}

// Adds the tracks to the open composition, which stays locked from before the conversion until
// after it. The import sees the song through its current pointer during that time.
void MidiImportPanel::ImportIntoCurrent()
{
    if (mayImport && !mayImport()) return;
    Song* current = nullptr;
    if (lockCurrentSong)
    {
        current = lockCurrentSong();
        // Leaves before any feedback is shown and with nothing locked, so there is nothing to
        // undo.
        if (current == nullptr) return;
        fSettings.Import().current = current;
    }
    if (showFeedback) showFeedback("Importing MIDI into current composition...");
    fSettings.Import().ConvertToComposition(true, nullptr);
    if (current != nullptr)
    {
        // The pointer is cleared before the song is unlocked, so the import never holds a song it
        // has no lock on.
        fSettings.Import().current = nullptr;
        if (unlockCurrentSong) unlockCurrentSong(current);
    }
    if (removeFeedback) removeFeedback();
}

// Converts to a separate song and hands it to the merge callback, which places it in the current
// composition.
void MidiImportPanel::MergeWithCurrent()
{
    if (mayImport && !mayImport()) return;
    Song* song = nullptr;
    fSettings.Import().ConvertToComposition(false, &song);
    // Takes ownership at once. A failed conversion leaves the pointer null and nothing is merged;
    // without a merge callback the song is deleted here.
    std::unique_ptr<Song> owned(song);
    if (owned && merge) merge(std::move(owned));
}
