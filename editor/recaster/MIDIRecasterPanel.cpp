// The "MIDI Recaster" page: its toolbar, the chord row over the piano roll, and the apply row; and the
// editor slot that builds it.
#include "editor/DragSources.h"
#include "editor/EditorCommandTable.h"
#include "editor/EditorPanelRegistry.h"
#include "editor/ShortcutReceivers.h"
#include "editor/TESKEditor.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/recaster/MIDIRecasterContext.h"
#include "editor/recaster/UIChordsHeaderMR.h"
#include "editor/timeline/UISignatureController.h"
#include "editor/timeline/UITempoController2.h"
#include "editor/timeline/UITimeline.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "ui/controls/NoteLengthChoices.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIFlowRow.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <typeinfo>

namespace
{
using namespace editing_flags;

// The instance is the context's; the roll only edits its notes.
// The keyboard stays at the view's left while a zoomed phrase scrolls.
constexpr EditingFlags2 kRecasterRollFlags = EF_KEYBOARD | EF_KEYBOARD_IN_PARENT | EF_BEAT_GRID |
                                             EF_AUTO_FIT_HEIGHT | EF_NOTE_EDITING | EF_NO_PHRASE_HEADERS |
                                             EF_NO_EDITED_BADGE;

// Gives the side length shared by the page's icon buttons and the ruler band. It is the default
// line spacing rounded down; a result of 7 or less gets the line height added, so that the icons
// stay usable. A spacing of 17.6 gives 17, while 7.9 gives 7 and a line height of 11.5 makes it
// 18.
int RecasterIconSize()
{
    PFontManager* fonts = PFontManager::Get();
    int size = static_cast<int>(std::floor(fonts->GetDefaultLineSpacing()));
    if (size <= 7) size += static_cast<int>(fonts->GetLineHeight());
    return size;
}

// A fixed-width spacer: minimum and maximum width are the same. It must stay a plain UIElement,
// because KeepRunsBetweenGaps recognises spacers by their exact type.
UIElement* RecasterGap(float width)
{
    return (new UIElement(0u, 0))->SetSizeLimits(width, width, 1, 1, -2, 0.5f);
}

// The controls between two spacers (plain elements) belong together: the row breaks only at a spacer.
void KeepRunsBetweenGaps(UIFlowRow* row)
{
    // Compares the dynamic type exactly, so a button or any other class derived from UIElement
    // counts as a control. A plain UIElement used as a group in such a row would count as a spacer
    // too.
    const auto gap = [](const UIElement* child) { return typeid(*child) == typeid(UIElement); };
    // Joins each control to its right neighbour unless one of the two is a spacer. For A, B, gap,
    // C, D it joins A to B and C to D and leaves both sides of the gap free to break. The bound i
    // + 1 means that a row with no child or a single one is left alone.
    for (int i = 0; i + 1 < row->CountChildren(); ++i)
        if (!gap(row->ChildAt(i)) && !gap(row->ChildAt(i + 1))) row->KeepWithNext(row->ChildAt(i));
}

// Shared recipe for the round icon buttons that do not toggle. The label doubles as the element's
// name, and half the size as corner radius makes the button round; a size of 25 gives 12 by
// integer division.
UIButton* RecasterIconButton(const char* label, uint32_t icon, const char* help, int size,
                             std::function<void(UIButton*)> click)
{
    auto* button = new UIButton(label, std::move(click));
    button->SetupAsIconButton(icon, icon, true, help, size, 0.8f, 0, 0);
    button->SetRounded(0xA30000, size / 2, false);
    button->SetName(label);
    return button;
}

// The snap and grid choices of the note-tool row, in ticks.
UIUniversalController2T<int>* RecasterTickChoice(const char* help, int32_t* bound, bool grid)
{
    auto* choice = new UIUniversalController2T<int>();
    // The common note lengths come first, then one extra choice. For the grid this is 0, which the
    // handlers in CreatePanel read as "use the snap value"; for the snap it is a step of 1 tick,
    // which amounts to no snapping.
    note_length_choices::AddTo(choice);
    if (grid)
        choice->AddValue("(Snap)", 0);
    else
        choice->AddValue("Off", 1);
    choice->SetHelpText(help);
    // The setting is read once and the pointer is not kept. The caller has to install an fOnChange
    // handler that writes a new choice back; as that happens after this call, setting the first
    // value cannot trigger it.
    choice->SetValue(*bound);
    return choice;
}
} // namespace

// Builds the page from top to bottom and returns its root. Controls that other methods need later
// are kept as raw pointers in members, and their first values come from the engine's options and
// the stored settings. fEditedPhrase must be ready beforehand, since the piano roll is given it
// here. The order matters in places: handlers that can run before the roll exists test fPianoRoll,
// and the button states are brought up to date last.
UIElement* MIDIRecasterContext::CreatePanel()
{
    auto* root = new UIBackground(0xF00000, 0);
    root->AddFlags(UI_REQUIRES_MOUSE_DOWN_EVENTS);
    root->SetGroupKind(VERTICAL);
    root->SetMargins(16, 16, 16, 16);
    root->SetContext(this);
    root->SetName("recasterpage");
    fPanel = root;

    const int size = RecasterIconSize();
    const float unit = PFontManager::ScaleSize(1.0f);

    // ---- row 1: scale, tempo, signature, length and the history
    // In a narrow window the row breaks into further lines, as the note-tool row below does.
    auto* toolbar = new UIFlowRow("toolbar", -1, PFontManager::ScaleSize(0.2f));
    fScaleControl = new UIScaleController2(0, 0);
    // The scale at the start of the song's first track replaces the engine's before the control
    // reads it. With no editor, song, track or scale there, the engine keeps the scale it has.
    if (fEditor != nullptr)
        if (Song* song = fEditor->GetSong(); song != nullptr && song->GetTrackCount() > 0)
            if (const Scale* scale = song->GetTrack(0)->GetScaleAt(0)) fEngine.SetScale(*scale);
    fScaleControl->SetScale(fEngine.GetScale(), false);
    // Installed after the first SetScale, so filling in the control does not call back into the
    // context while the page is still being built.
    fScaleControl->SetChangeHandler([this](UIScaleController2* control) { SetScale(control->GetScale()); });
    toolbar->AddChild(fScaleControl);
    UIButton* more = RecasterIconButton(
        "More", FourCC("arrv"),
        "Other possible scales (based on the imported notes)\nThe scale is set only once when you drop MIDI, "
        "but "
        "you can change it afterwards.",
        size,
        [this](UIButton* button)
        {
            UIElementWindow* window = button->Window();
            if (window == nullptr) return;
            // The lines are either the names of the candidate scales or two lines of explanation.
            // In the second case choosable is false, and the items below are shown disabled.
            const auto [lines, choosable] = ScaleCandidateLines();
            UIPopUp menu;
            for (size_t i = 0; i < lines.size(); ++i)
            {
                // Item codes start at 1 so that 0 can stand for "nothing chosen". The third
                // candidate, index 2, gets code 3, and the subtraction after the menu closes turns
                // it back into 2.
                UIMenuItem* item =
                    menu.AddItem(new UIMenuItem(lines[i].c_str(), static_cast<uint32_t>(i + 1)));
                item->SetEnabled(choosable);
            }
            const PRect frame = button->GetFrame();
            // The item returned belongs to the menu, which lives on this function's stack, so its
            // code is read out before the menu goes out of scope. Both the item and its message
            // may be null, and either case counts as 0.
            UIMenuItem* chosen = menu.Go(PPoint(frame.left, frame.bottom), window, button);
            const uint32_t picked =
                chosen != nullptr && chosen->Message() != nullptr ? chosen->Message()->what : 0;
            if (choosable && picked > 0) ChooseScaleCandidate(static_cast<int32_t>(picked) - 1);
        });
    toolbar->AddChild(more);
    toolbar->AddChild(RecasterGap(unit));

    fTempoControl = new UITempoController2(nullptr);
    fTempoControl->SetTempo(fEngine.options.fTempo);
    // The tempo is only stored in the engine's options, with no refresh from here. Scale,
    // signature and length go through methods of the context instead.
    fTempoControl->onChange = [this](UITempoController2* control)
    { fEngine.options.fTempo = control->Tempo(); };
    toolbar->AddChild(fTempoControl);
    toolbar->AddChild(RecasterGap(unit));

    fSignatureControl = new UISignatureController();
    fSignatureControl->onChange = [this](UISignatureController* control)
    { SetSignature(control->Signature()); };
    toolbar->AddChild(fSignatureControl);
    toolbar->AddChild(RecasterGap(unit));

    fLengthSelector = new UIValueSelector<int>(0);
    // Limits the length to 4 to 999 beats. The format prints the count over a fixed 4, so 16 reads
    // "16/4" whatever signature the control beside it holds.
    fLengthSelector->Setup(4, 999, 1, 1, "%d/4", nullptr);
    fLengthSelector->SetHelpText("Adjust length of edited phrase");
    fLengthSelector->SetChangeCallback([this](UIValueSelector<int>* selector)
                                       { SetLengthInBeats(selector->GetValue()); });
    toolbar->AddChild(fLengthSelector);

    toolbar->AddChild(RecasterGap(unit));
    fPreviewButton = RecasterIconButton("Preview", FourCC("play"),
                                        "Preview\n\nRight click to edit playback options\nCtrl-click to play "
                                        "composition with the edited notes.",
                                        size,
                                        [this](UIButton* pressed)
                                        {
                                            // The right button is tested first and returns, so
                                            // opening the options never starts playback, even with
                                            // Ctrl held.
                                            if (pressed->LastButtons() == 2)
                                            {
                                                OpenRecasterPlaybackOptions(pressed);
                                                return;
                                            }
                                            // Ctrl: the composition plays along, as the help says.
                                            if ((pressed->LastModifiers() & 0x2) != 0)
                                            {
                                                PlayWithComposition();
                                                return;
                                            }
                                            // The editor's own playback is stopped before the
                                            // page's begins, so the two do not sound together.
                                            // Without an editor there is nothing to stop, and the
                                            // phrase simply plays.
                                            if (fEditor != nullptr) fEditor->StopPlayback(false, true);
                                            StartPlayback();
                                        });
    toolbar->AddChild(fPreviewButton);
    fRecordButton =
        new UIButton("Record", [this](UIButton* pressed) { SetRecording(pressed->GetState() != 0); });
    fRecordButton->SetupAsIconButton(
        FourCC("RECO"), FourCC("RECO"), false,
        "Record a phrase from the MIDI input.\nThe first note ON event starts the "
        "recording,\nwhich ends automatically after all keys are\nreleased and a few "
        "seconds elapsed.",
        size, 1.1f, 0, 0);
    fRecordButton->SetRounded(0xA30000, size / 2, false);
    // The toggle bit is added to the behaviour the button already has instead of replacing it. The
    // click handler relies on it: it takes the button's state as the wish to start or to stop
    // recording.
    fRecordButton->SetBehaviour(fRecordButton->Behaviour() | UIB_TOGGLE);
    fRecordButton->SetName("Record");
    toolbar->AddChild(fRecordButton);
    fLoopButton = new UIButton("Loop", [this](UIButton* pressed) { LoopPressed(pressed->GetState() != 0); });
    fLoopButton->SetupAsIconButton(FourCC("REPE"), FourCC("REPE"), false, "Loop playback", size, 0.8f, 0, 0);
    fLoopButton->SetRounded(0xA30000, size / 2, false);
    fLoopButton->SetBehaviour(fLoopButton->Behaviour() | UIB_TOGGLE);
    // The loop setting is kept in the context, so a page built while looping is on shows the
    // button pressed from the start.
    fLoopButton->SetState(fLoop != 0 ? 1 : 0);
    fLoopButton->SetName("Loop");
    toolbar->AddChild(fLoopButton);
    // A spacer that may grow from 1 to 64000 wide and takes the spare room, which pushes the
    // buttons after it to the right end. Being a plain element, it is also a place where the row
    // may break.
    toolbar->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 64000, 1, 1, 1, 0.5f));
    // Fired on the press: the drag it starts goes on with the same press.
    auto* drag = new UIButton("Drag", [this](UIButton* pressed) { DragOutMIDI(pressed); });
    drag->SetupAsIconButton(FourCC("flmu"), FourCC("flmu"), false, "Drag phrase as MIDI", size, 0.8f, 0, 0);
    drag->SetRounded(0xA30000, size / 2, false);
    drag->SetName("Drag");
    toolbar->AddChild(drag);
    toolbar->AddChild(RecasterGap(unit));
    UIButton* presets = RecasterIconButton(
        "Presets", FourCC("hear"),
        "Click to save the current notes and settings.\nRight-click to display saved phrases.", size,
        [this](UIButton* pressed) { PresetsPressed(pressed); });
    toolbar->AddChild(presets);
    toolbar->AddChild(RecasterGap(unit));
    fRestartButton = RecasterIconButton(
        "Restart", FourCC("rsta"),
        "Restore the original MIDI notes\n\n[i]Ctrl-click to restore notes without confirmation[/i]", size,
        [this](UIButton* pressed) { ConfirmRestart(pressed); });
    toolbar->AddChild(fRestartButton);
    toolbar->AddChild(RecasterGap(unit));
    fUndoButton = RecasterIconButton("Undo", FourCC("undo"), "Undo", size, [this](UIButton*) { Undo(); });
    toolbar->AddChild(fUndoButton);
    fRedoButton = RecasterIconButton("Redo", FourCC("redo"), "Redo", size, [this](UIButton*) { Redo(); });
    toolbar->AddChild(fRedoButton);
    // Has to follow the last AddChild, as it looks at neighbouring children and would miss later
    // ones. Here it keeps Preview, Record and Loop on one line, and the scale control together
    // with "More".
    KeepRunsBetweenGaps(toolbar);
    root->AddChild(toolbar);
    root->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 1, 6, 6, -2, 0.5f));

    // ---- the section area: the tabs, a separator, and the page of the chosen tab
    // The page beside its column of tabs while the window has room for both; in a narrow window it goes
    // below them.
    auto* sections = new UIFlowRow("sections", -1, PFontManager::ScaleSize(0.5f));
    sections->LayOutOneLineAsRow();
    // As high as the tallest page needs: the piano roll takes the rest.
    sections->AddFlags(UI_MAXIMUM_HEIGHT_IS_MINIMUM_OF_MAXHS);
    auto* tabs = new UIElement(VERTICAL, "sectiontabs", 0, 0);
    tabs->SetSpacing(0);
    auto* pages = new UIElement(VERTICAL, "sectionpages", 0, 0);
    // These lists are filled by appending and used by index. They are emptied before the pages are
    // built, because otherwise a second call would leave the pointers of the earlier panel at the
    // front, and tab 0 would lead to an old page.
    fSectionTabs.clear();
    fSectionPages.clear();
    fSectionPageHidden.clear();
    fMonophonicControls.clear();
    fPolyphonicControls.clear();
    fShowingMonophonic = -1;
    struct section_tab
    {
        const char* label;
        const char* help;
        const char* name;
    };
    static constexpr section_tab kTabs[] = {
        {"[m]Rhythm[/m]",
         "[m]Change note positions, note and rest lengths[/m]\n\nAll operations remain non-destructive until "
         "either manual editing occurs \nor another operation is executed, at which point the note counts "
         "are "
         "reset. ",
         "rhythmtab"},
        {"[m]Rhythm Gen.[/m]", "[m]Change/regenerate the rhythm[/m]", "rhythmgentab"},
        {"[m]Melody[/m]", "[m]Change/regenerate the melody[/m]\n\nThe rhythm does not change", "melodytab"},
        {"[m]Timing[/m]", "[m]Change the beat positions[/m]", "timingtab"},
        {"[m]Accents[/m]", "[m]Change note accents/velocities[/m]", "accentstab"},
        {"[m]Chords[/m]",
         "[m]Change the chords or voicings[/m]\nSome actions are available only for polyphonic phrases",
         "chordstab"},
        {"[m]Shape[/m]",
         "[m]Add/remove/change notes[/m]\nSome actions are available only for monophonic phrases",
         "shapetab"},
    };
    // Matched to kTabs by position alone, so a tab added, removed or moved there needs the same
    // change here. The loop below counts kTabs; a shorter pageOf would be read past its end. Note
    // that "Rhythm" takes the page of CreateRecasterNewRhythmOptions, and "Rhythm Gen." that of
    // CreateRecasterRhythmOptions.
    UIElement* const pageOf[] = {CreateRecasterNewRhythmOptions(), CreateRecasterRhythmOptions(),
                                 CreateRecasterMelodyOptions(),    CreateRecasterTimingOptions(),
                                 CreateRecasterAccentOptions(),    CreateRecasterChordsOptions(),
                                 CreateRecasterShapeOptions()};
    for (size_t i = 0; i < std::size(kTabs); ++i)
    {
        const auto index = static_cast<int32_t>(i);
        // The index is captured by value, so each tab keeps its own number after the loop has
        // moved on. It is the same position that the tab and its page get in the two lists.
        auto* tab = new UIButton(kTabs[i].label, [this, index](UIButton*) { ShowSectionPage(index); });
        tab->SetHelpText(kTabs[i].help);
        tab->SetRounded(0xA30000, size / 2, false);
        tab->SetName(kTabs[i].name);
        tabs->AddChild(tab);
        fSectionTabs.push_back(tab);
        // Only the page shown takes room.
        pageOf[i]->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
        pages->AddChild(pageOf[i]);
        // All pages are built at once and remain children of the group; switching tabs changes
        // which one is visible, not which ones exist.
        fSectionPages.push_back(pageOf[i]);
    }
    sections->AddChild(tabs);
    sections->AddChild(RecasterGap(unit));
    sections->AddChild(pages);
    // The element after the tabs is the gap, so tabs and gap stay on one line and a break can fall
    // only in front of the pages.
    sections->KeepWithNext(tabs);
    root->AddChild(sections);
    // Reopens the section last shown, once the pages are in the list. The clamp guards against a
    // stored number out of range: with seven pages, 9 opens page 6 and -1 opens page 0. The list
    // must not be empty here, as std::clamp requires the upper bound to be no less than the lower
    // one.
    ShowSectionPage(std::clamp<int32_t>(fSectionPage, 0, static_cast<int32_t>(fSectionPages.size()) - 1));
    root->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 1, 6, 6, -2, 0.5f));

    // ---- the piano roll's snap and grid
    auto* tools = new UIFlowRow("notetools", -1, PFontManager::ScaleSize(0.2f));
    // Used as a picture label for the choice beside it: it has no click handler and is disabled
    // below.
    auto* snapIcon = new UIButton("", 0u, nullptr);
    snapIcon->SetupAsIconButton(FourCC("snap"), FourCC("snap"), true, "Snap", size, 0.8f, 0, 0);
    snapIcon->SetEnabled(false);
    tools->AddChild(snapIcon);
    auto* snapChoice = RecasterTickChoice(
        "Snap setting in the editor.\nHold down Shift during moving notes to disable snap.", &me_snap, false);
    tools->AddChild(snapChoice);
    tools->AddChild(RecasterGap(size / 2.0f));
    auto* gridIcon = new UIButton("", 0u, nullptr);
    gridIcon->SetupAsIconButton(FourCC("grd2"), FourCC("grd2"), true, "Grid", size, 0.8f, 0, 0);
    gridIcon->SetEnabled(false);
    tools->AddChild(gridIcon);
    auto* gridChoice = RecasterTickChoice("Grid setting in the editor.", &me_grid, true);
    tools->AddChild(gridChoice);
    snapChoice->fOnChange = [this](UIUniversalController2T<int>* field)
    {
        // The setting is stored even when there is no roll yet; the roll takes it over when it is
        // created further down.
        me_snap = field->GetValue();
        if (fPianoRoll == nullptr) return;
        fPianoRoll->SetSnap(me_snap);
        // A grid setting of 0 follows the snap, so the grid has to be renewed with it. With grid
        // 0, a new snap of 240 also sets the grid to 240; with grid 480 the grid stays as it is.
        if (me_grid == 0) fPianoRoll->SetGrid(me_snap);
        fPianoRoll->Invalidate();
    };
    gridChoice->fOnChange = [this](UIUniversalController2T<int>* field)
    {
        me_grid = field->GetValue();
        if (fPianoRoll == nullptr) return;
        // The stored setting keeps the 0 while the roll receives the snap value in its place. The
        // same rule is applied when the roll is created, and the three places must agree.
        fPianoRoll->SetGrid(me_grid != 0 ? me_grid : me_snap);
        fPianoRoll->Invalidate();
    };
    AddNoteTools(tools);
    // Runs after AddNoteTools so that the controls added there are grouped between the spacers as
    // well.
    KeepRunsBetweenGaps(tools);
    root->AddChild(tools);
    root->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 1, 6, 6, -2, 0.5f));

    // ---- the chord row, the ruler and the piano roll: the ruler zooms the roll, the bar at the foot scrolls
    // it, and the chord row follows the roll's scale and scroll
    auto* view = new UITimelineView(UITimelineView::kSelectedRange, 0);
    view->SetName("recastertimeline");
    // The first layout fits the phrase, and a resize fits it again until the ruler zooms it.
    view->zoomOutPending = true;
    view->refitsOnResize = true;
    // Weight 0: the page's vertical group shares its room by preferred heights, so the view takes what the
    // fixed rows leave.
    view->SetSizeLimits(64, 64000, 100, 64000, 0, 0);
    // The same width as the roll's keyboardWidth below. Change the two together, or the ruler's
    // ticks no longer stand over the notes they belong to.
    view->SetLeftMargin(6 * unit);
    fTimelineView = view;
    fPianoRoll = new PhraseEditorElement2(fHub, kRecasterRollFlags, EM_EDIT_NOTES);
    fPianoRoll->SetName("midieditor");
    fPianoRoll->SetSizeLimits(64, 64000, 64, 64000, 0, 0);
    // An empty phrase has length 0; the maximum turns that into the range 0 to 1, so the roll
    // never starts with a range of no width.
    fPianoRoll->SetTickRange(0, std::max(fEngine.GetNotes().length, 1));
    fPianoRoll->SetSnap(me_snap);
    fPianoRoll->SetGrid(me_grid != 0 ? me_grid : me_snap);
    fPianoRoll->SetShowNoteNames(me_show_all_keyboard_notes);
    // The setting is compared with 0 before it is narrowed to eight bits. A plain cast would lose
    // larger values: 256 would become 0.
    fPianoRoll->showDegrees = static_cast<uint8_t>(me_show_all_keyboard_scale_degrees != 0 ? 1 : 0);
    fPianoRoll->SetNoteLabelKind(me_show_parameters);
    fPianoRoll->SetChordShading(me_shade_chord_notes);
    fPianoRoll->SetScale(fEngine.GetScale());
    fPianoRoll->keyboardWidth = 6 * unit;
    ApplyBackgroundShading();
    // get() passes a bare pointer and no ownership: the context's member goes on holding the
    // instance that the roll edits.
    fPianoRoll->AddPhraseInstance(fEditedPhrase.get());
    // A click that changes notes and a finished drag end in the same method, so both kinds of
    // manual edit are treated alike.
    fPianoRoll->callbacks.clickEdit = [this] { NotesEditedByHand(); };
    fPianoRoll->callbacks.dragFinished = [this] { NotesEditedByHand(); };
    fPianoRoll->callbacks.noteClicked = [this](int index) { NoteClicked(index); };
    fPianoRoll->callbacks.rightClick = [this](bool, PPoint where) { ShowEditMenu(where); };
    fPianoRoll->callbacks.fileDropped = [this](const char* path) { LoadDroppedMIDIFile(path); };
    // Phrases of the browsers come in as well as files; the roll's own hook takes files only.
    for (int i = 0; i < 4; ++i)
        if (fPianoRoll->DropType(i) == 0)
        {
            // A type of 0 marks a free slot. The first free one of the four takes the phrase code
            // and the loop stops, which leaves the types already registered in place. If none is
            // free, nothing is added.
            fPianoRoll->SetDropType(i, drag_code::kPhrase);
            break;
        }
    // Because this hook stands in for the roll's own, it has to deal with files as well as
    // phrases. Messages of any other kind, and a null message, are ignored.
    fPianoRoll->SetMessageDroppedHook(
        [this](UIElement*, PMessage* message)
        {
            if (message == nullptr) return;
            if (message->what == drag_code::kPhrase)
            {
                PhraseDropped(message);
                return;
            }
            if (message->what != drag_code::kFiles) return;
            const char* path = nullptr;
            // FindString returns 0 when it finds the field. If it fails or yields a null pointer,
            // the path becomes an empty string, so LoadDroppedMIDIFile gets no null pointer from
            // here.
            if (message->FindString("file", &path) != 0 || path == nullptr) path = "";
            LoadDroppedMIDIFile(path);
        });
    fPianoRoll->callbacks.playPositionSet = [this](int tick, PhraseEditorElement2*)
    { PianoRollPositionChanged(tick); };
    // The header needs the roll as an argument and so is created after it, yet it is added to the
    // view first. The order of the children gives the order on screen: chord row, ruler band,
    // roll.
    fChordsHeader = new UIChordsHeaderMR(this, fPianoRoll);
    view->AddChild(fChordsHeader);
    view->topElement = fChordsHeader;
    // The ruler's band between the chord row and the roll; above the keyboard, the display options.
    auto* band = new UIElement(HORIZONTAL, "rulerband", 0, 0);
    // The height is fixed at the icon size, so the button fits the band exactly and extra height
    // goes to the roll.
    band->SetSizeLimits(1, 64000, size, size, -2, 0.0f);
    fDisplayOptionsButton = new UIButton("", [this](UIButton* pressed) { OpenDisplayOptions(pressed); });
    fDisplayOptionsButton->SetupAsIconButton(FourCC("gear"), FourCC("gear"), false, "Display options", size,
                                             0.8f, 0, 0);
    fDisplayOptionsButton->SetName("displayoptions");
    fDisplayOptionsButton->SetSizeLimits(size, size, size, size, 0, 0.5f);
    band->AddChild(fDisplayOptionsButton);
    // Takes the rest of the band's width, which holds the options button at the left, above the
    // keyboard.
    band->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 64000, 1, 1, 1, 0.5f));
    view->AddChild(band);
    view->AddChild(fPianoRoll);
    view->SetPhraseEditor(fPianoRoll);
    // The ruler gets addresses, not values, so it and the context work on one and the same region
    // and snap setting without copying. These members must therefore stay in place for as long as
    // the ruler uses them. The rangeChanged callback tells the context that the region has been
    // altered.
    view->ruler->rangeOn = &fRegionOn;
    view->ruler->rangeStart = &fRegionStart;
    view->ruler->rangeEnd = &fRegionEnd;
    view->ruler->snapGrid = &me_snap;
    view->ruler->rangeChanged = [this] { TimelineRangeChanged(); };
    // The scroll group wraps the timeline view, and it is the group, not the view, that goes into
    // the page. Its size limits repeat the idea of the view's: weight 0 and a large maximum, so it
    // takes the height the fixed rows leave.
    auto* scroll = new UIScrollGroup(0, "scrollg", 2, 0, view);
    scroll->SetSizeLimits(64, 64000, 100, 64000, 0, 0);
    scroll->GetScrollbar(false)->thickness = 23;
    root->AddChild(scroll);
    root->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 1, 6, 6, -2, 0.5f));

    // ---- the apply row
    // In a narrow window the row breaks into further lines, "with" and "as" staying with what they name.
    auto* bottom = new UIFlowRow("applyrow", -1, PFontManager::ScaleSize(0.2f));
    bottom->KeepLabelsWithNext();
    fApplyButton = new UIButton("Apply changes", [this](UIButton*) { ApplyChanges(); });
    fApplyButton->SetHelpText("Apply changes to phrase in composition or library\n(when applicable)");
    fApplyButton->SetSizeLimits(100, 500, 1, 64000, -2, 0.5f);
    // Disabled as a starting state; UpdateApplyButton at the end of this method decides whether
    // there is something to apply to.
    fApplyButton->SetEnabled(false);
    bottom->AddChild(fApplyButton);
    bottom->AddChild(RecasterGap(unit));
    bottom->AddChild(new UIString("with", false));
    // Reads the setting through the pointer only to set the first state and does not keep it. The
    // click handler has to store later changes. The radio buttons below depend on this, as they
    // pass the address of a variable that ends with each turn of the loop.
    const auto box = [](const char* label, int32_t* bound, bool radio)
    {
        auto* made = new UICheckBox(label, 0u, nullptr, radio);
        made->SetState(*bound != 0 ? 1 : 0);
        made->SetName(label);
        return made;
    };
    auto* withChords = box("Chords", &apply_with_chords, false);
    fWithScale = box("Scale", &apply_with_scale, false);
    fWithTempo = box("Tempo", &apply_with_tempo, false);
    // Scale and tempo go only with the chords; unchecked, they keep what they hold.
    fWithScale->SetEnabled(apply_with_chords != 0);
    fWithTempo->SetEnabled(apply_with_chords != 0);
    withChords->SetClickHandler(
        [this](UIButton* pressed)
        {
            // Stored as 0 or 1, then both dependent boxes follow. Only their enabled state
            // changes; apply_with_scale and apply_with_tempo are not touched, so checking "Chords"
            // again brings back the earlier choice.
            apply_with_chords = pressed->GetState() != 0 ? 1 : 0;
            fWithScale->SetEnabled(apply_with_chords != 0);
            fWithTempo->SetEnabled(apply_with_chords != 0);
        });
    fWithScale->SetClickHandler([this](UIButton* pressed) { apply_with_scale = pressed->GetState() != 0; });
    fWithTempo->SetClickHandler([this](UIButton* pressed) { apply_with_tempo = pressed->GetState() != 0; });
    bottom->AddChild(withChords);
    bottom->AddChild(fWithScale);
    bottom->AddChild(fWithTempo);
    bottom->AddChild(RecasterGap(unit));
    bottom->AddChild(new UIString("as", false));
    fApplyAsBoxes.clear();
    // Counts along with the labels, and apply_as holds this number: 0 for chord relative, 1 for
    // scale relative, 2 for absolute notes. Reordering the labels would change the meaning of a
    // stored setting.
    int32_t kind = 0;
    for (const char* label : {"Chord relative", "Scale relative", "Absolute notes"})
    {
        int32_t on = apply_as == kind ? 1 : 0;
        UIButton* radio = box(label, &on, true);
        // The handler makes the choice exclusive itself by setting the state of each box in the
        // list. Pressing "Scale relative" sets apply_as to 1 and the states to 0, 1, 0. The
        // pressed box is set too, so pressing the active one again cannot switch it off. The
        // number is captured by value, before the loop raises it.
        radio->SetClickHandler(
            [this, kind](UIButton*)
            {
                apply_as = kind;
                for (size_t i = 0; i < fApplyAsBoxes.size(); ++i)
                    fApplyAsBoxes[i]->SetState(static_cast<int32_t>(i) == kind ? 1 : 0);
            });
        fApplyAsBoxes.push_back(radio);
        bottom->AddChild(radio);
        ++kind;
    }
    bottom->AddChild(RecasterGap(2 * unit));
    auto* clipboard = new UIButton("Add to clipboard", [this](UIButton*) { AddToClipboard(); });
    clipboard->SetHelpText(
        "The edited phrase is placed in the clipboard.\nUse Ctrl-V to insert it to the last "
        "accessed track,\nor Ctrl-T to insert it in the selected track.");
    clipboard->SetName("Add to clipboard");
    bottom->AddChild(clipboard);
    root->AddChild(bottom);

    // Left to the end because the undo, redo and apply buttons must exist by then; their states
    // depend on the session and not on how they were built.
    UpdateHistoryButtons();
    UpdateApplyButton();
    return root;
}

// Builds the row that starts the rhythm algorithms and holds their two shared options. The buttons
// run an algorithm directly, while the selectors store their option and repeat the last operation
// only if that option affects it.
UIElement* MIDIRecasterContext::CreateRhythmRow()
{
    // Brings both options into the range the selectors offer before they are shown. A stored
    // repetition of 7 becomes 4, and a negative one 0; otherwise the selector would be given a
    // value that is not among its choices.
    fEngine.options.fRhythmRepetition = std::clamp<int16_t>(fEngine.options.fRhythmRepetition, 0, 4);
    fEngine.options.fEventLengthMode = std::clamp<int16_t>(fEngine.options.fEventLengthMode, 0, 3);
    const float unit = PFontManager::ScaleSize(1.0f);
    // A narrow page breaks the row into further lines, each label staying with its control.
    auto* row = new UIFlowRow("rhythmrow", -1, PFontManager::ScaleSize(0.2f));
    row->KeepLabelsWithNext();
    row->AddChild(new UIString("Regenerate with: ", false));
    struct rhythm_button
    {
        const char* label;
        int kind;
        const char* help;
    };
    // The number beside each label is what RunRhythm passes to the engine. It also decides about
    // the settings menu, which is limited to 1 and 2, so new entries should not reuse or shift
    // these numbers.
    static constexpr rhythm_button kButtons[] = {
        {"['flsh'] Algo #1", 1,
         "Regenerate the rhythm using '[b]Probabilistic Rhythm[/b]'.\nLocked notes will be preserved but "
         "their "
         "position may change.\nRight click for more options."},
        {"['flsh'] Algo #2", 2,
         "Regenerate the rhythm using '[b]Subdivision[/b]'.\nLocked notes will be preserved but their "
         "position "
         "may change.\nRight click for more options."},
        {"['flsh'] Algo #3", 3,
         "Regenerate the rhythm using '[b]Generic Rhythm[/b]'.\nDensity and note placement follow from the "
         "required note count and length.\nLocked notes will be preserved but their position may change."},
        {"Algo #4", 4,
         "Regenerate the rhythm using '[b]Euclidean Rhythm[/b]' (no randomness).\nLocked notes will be "
         "preserved but their position may change."},
        {"Algo #5", 5,
         "Regenerate the rhythm using '[b]Polyrhythm[/b]' (no randomness).\nLocked notes will be preserved "
         "but "
         "their position may change."},
    };
    for (const rhythm_button& entry : kButtons)
    {
        const int kind = entry.kind;
        // The first two open their settings on any but the primary button.
        auto* button = new UIButton(entry.label,
                                    [this, kind](UIButton* pressed)
                                    {
                                        // For kinds 3 to 5 the button used makes no difference: a
                                        // right click runs them just as a left click does.
                                        if (kind <= 2 && pressed->LastButtons() != 1)
                                            OpenAlgoSettings(pressed, kind);
                                        else
                                            RunRhythm(kind);
                                    });
        button->SetHelpText(entry.help);
        button->SetRounded(0xA30000, PFontManager::Get()->GetLineHeight() / 2, false);
        button->SetName(entry.label);
        row->AddChild(button);
    }
    row->AddChild(RecasterGap(unit));
    row->AddChild(new UIString("Repetition: ", false));
    auto* repetition = new UIUniversalController2T<int>();
    repetition->AddValue("None", 0)->AddValue("1 bar", 1)->AddValue("2 bars", 2)->AddValue("3 bars", 3);
    repetition->AddValue("4 bars", 4);
    repetition->SetHelpText("Specify rhythm repetition period.\n\n[b]Note:[/b] correct repetition is not "
                            "guaranteed when having 'locked' notes in the phrase.");
    // Set before fOnChange is installed, so building the row does not start a recast.
    repetition->SetValue(fEngine.options.fRhythmRepetition);
    repetition->SetName("rhythmrepetition");
    repetition->fOnChange = [this](UIUniversalController2T<int>* field)
    {
        fEngine.options.fRhythmRepetition = static_cast<int16_t>(field->GetValue());
        // A new period is applied at once only when the current result came from a rhythm
        // algorithm. In other cases it is just stored for the next run, so the notes do not change
        // unexpectedly. The -1 is none of the kinds 1 to 5 and so selects no particular button's
        // algorithm.
        if (fEngine.GetAlgorithm() == recast_algorithm::kRhythm) RunRhythm(-1);
    };
    row->AddChild(repetition);
    row->AddChild(RecasterGap(unit));
    row->AddChild(new UIString("Event length: ", false));
    auto* eventLength = new UIUniversalController2T<int>();
    // The options are listed in reading order, not by number: 0, 2, 1, 3. The number is what gets
    // stored in fEventLengthMode, so entries may be moved, but renumbering them would alter
    // existing settings.
    eventLength->AddValue("Scale to new length", 0)->AddValue("Preserve original length", 2);
    eventLength->AddValue("Preserve length or shorten", 1)->AddValue("From rhythm", 3);
    eventLength->SetHelpText("Scale to new length: the length of each event is scaled to the new "
                             "rhythm.\nPreserve original length: "
                             "the lengths stay as they were.\nPreserve length or shorten: the lengths stay "
                             "but notes end at the next "
                             "rhythm event.\nFrom rhythm: the lengths come from the rhythm.");
    eventLength->SetValue(fEngine.options.fEventLengthMode);
    eventLength->fOnChange = [this](UIUniversalController2T<int>* field)
    {
        fEngine.options.fEventLengthMode = static_cast<int16_t>(field->GetValue());
        // The length mode matters to two kinds of result, and each is repeated in its own way: a
        // generated rhythm through RunRhythm, one taken from dropped MIDI through RunRecast. After
        // any other operation the mode is only stored.
        if (fEngine.GetAlgorithm() == recast_algorithm::kRhythm)
            RunRhythm(-1);
        else if (fEngine.GetAlgorithm() == recast_algorithm::kDroppedRhythm)
            RunRecast([this] { fEngine.RhythmFromDroppedMidi(true); });
    };
    eventLength->SetName("eventlength");
    row->AddChild(eventLength);
    row->AddChild(RecasterGap(unit));
    return row;
}

void MIDIRecasterContext::ConfirmRestart(UIButton* button)
{
    constexpr int kRestartCtrl = 0x2;
    if (button == nullptr) return;
    // Tests the single Ctrl bit, so Ctrl together with other modifier keys skips the question as
    // well.
    if ((button->LastModifiers() & kRestartCtrl) != 0)
    {
        RestoreInitialPhrase();
        return;
    }
    // Every edit since the drop would go: the user confirms it in a menu at the button.
    UIElementWindow* window = button->Window();
    // With no window the menu has nowhere to open, and the method ends without restoring anything.
    if (window == nullptr) return;
    UIPopUp menu;
    menu.AddItem(new UIMenuItem("Restore original MIDI", 1u));
    const PRect frame = button->GetFrame();
    UIMenuItem* chosen = menu.Go(PPoint(frame.left, frame.bottom), window, button);
    // Closing the menu without a choice gives a null item, and the edited notes stay as they are.
    if (chosen != nullptr && chosen->Message() != nullptr && chosen->Message()->what == 1u)
        RestoreInitialPhrase();
}

// Returns the lines for the "More" menu and whether they can be chosen. When the flag is true,
// line i belongs to candidate i, which ChooseScaleCandidate relies on; when it is false, the lines
// are only a message.
std::pair<std::vector<std::string>, bool> MIDIRecasterContext::ScaleCandidateLines() const
{
    const std::vector<Scale>& candidates = fEngine.GetScaleCandidates();
    if (candidates.empty())
        return {{"No other scales found for the imported notes",
                 "The scale is set only once when you drop MIDI, but you can change it afterwards"},
                false};
    std::vector<std::string> lines;
    // Each name is copied into a std::string within the same statement, so the list does not
    // depend on the object GetName returns.
    for (const Scale& scale : candidates)
        lines.emplace_back(scale.GetName().String());
    return {lines, true};
}

// Takes a zero-based index into the engine's candidates. With no candidates it does nothing, which
// also keeps the size() - 1 below from going under zero.
void MIDIRecasterContext::ChooseScaleCandidate(int32_t index)
{
    const std::vector<Scale>& candidates = fEngine.GetScaleCandidates();
    if (candidates.empty()) return;
    // A copy, not a reference, so the chosen scale stays valid whatever the calls below do to the
    // engine's list. The index is clamped: with three candidates, 5 picks the last one, index 2.
    const Scale chosen =
        candidates[static_cast<size_t>(std::clamp<int32_t>(index, 0, candidates.size() - 1))];
    // With the page built, the choice goes through the control so that it displays the new scale
    // too. Without a control the context is set directly.
    if (fScaleControl != nullptr)
        fScaleControl->SetScale(chosen, true);
    else
        SetScale(chosen);
}

// Lets the engine regenerate the rhythm, reports its message if it left one, and then refreshes
// the page in either case. The kind is 1 to 5 from the buttons, or -1 when a changed option
// repeats the rhythm.
void MIDIRecasterContext::RunRhythm(int kind)
{
    fEngine.RegenerateRhythm(kind);
    if (!fEngine.GetMessage().IsEmpty())
        Feedback(fEngine.GetMessage().String(), fEngine.GetMessageColour() == RecastEngine::kMessageColour);
    Refresh(true);
}

// Installs handlers only; the page and its context are created when the panel registry calls the
// builder below. The handlers hold no pointer to the context but look it up by name on each call,
// so they may stay registered while no recaster exists.
void RegisterMIDIRecasterPage(TESKEditor& editor)
{
    // A take's notes and its end, posted from the MIDI input hub's threads.
    const auto onRecaster = [](const std::function<void(MIDIRecasterContext&)>& work)
    {
        // The cast gives null both when no context has this name and when it is of another type.
        // In either case the work is dropped silently, so a late event from a take does no harm
        // after the page has gone.
        ContextRef found = Context::FindByName(MIDIRecasterContext::kContextName);
        if (auto* recaster = dynamic_cast<MIDIRecasterContext*>(found.Get())) work(*recaster);
    };
    // onRecaster is captured by copy because the command table keeps this handler after the
    // function has returned and its locals are gone.
    editor.MutableCommandTable().Add(
        MIDIRecasterContext::kRecordedEventCode,
        [onRecaster](TESKEditor&, PMessage& message)
        {
            const int32_t time = message.GetInt32("time", 0);
            // The event travels as a signed 32-bit field and is cast back to unsigned, which keeps
            // its bits: -1 becomes 0xFFFFFFFF. A missing field is read as 0.
            const auto event = static_cast<uint32_t>(message.GetInt32("message", 0));
            onRecaster([time, event](MIDIRecasterContext& recaster) { recaster.RecordedEvent(time, event); });
        });
    editor.MutableCommandTable().Add(
        MIDIRecasterContext::kRecordingEndedCode, [onRecaster](TESKEditor&, PMessage&)
        { onRecaster([](MIDIRecasterContext& recaster) { recaster.RecordingEnded(); }); });
    editor.GetPanelRegistry().Fill(
        MIDIRecasterContext::kPageName,
        [](TESKEditor& owner, PanelBuildOutput& output)
        {
            // The new context needs the bus context, so without one the builder reports failure
            // before it has created or registered anything.
            Context* bus = owner.GetBusContext();
            if (bus == nullptr) return false;
            auto* page = new MIDIRecasterContext(bus, &owner, owner.GetHub());
            // The session starts after the panel is built, when the members that point to the
            // controls are set.
            output.page = page->CreatePanel();
            page->StartSession();
            // The page's shortcut actions; the context is looked up each time, as it may go before the
            // editor.
            owner.GetShortcutReceivers().recaster = [](PMessage& action)
            {
                ContextRef found = Context::FindByName(MIDIRecasterContext::kContextName);
                if (auto* recaster = dynamic_cast<MIDIRecasterContext*>(found.Get()))
                    recaster->MessageReceived(&action);
            };
            // A new composition starts the page empty (when the user asked for that).
            owner.PageHooks().SetPanelReset(
                MIDIRecasterContext::kPageName,
                []
                {
                    // Looked up at the time of the reset and not captured when the page was built.
                    // If the recaster no longer exists, there is nothing to clear.
                    ContextRef found = Context::FindByName(MIDIRecasterContext::kContextName);
                    if (auto* recaster = dynamic_cast<MIDIRecasterContext*>(found.Get()))
                        recaster->Clear(true);
                });
            // Each composition keeps the recaster's phrase and options with its editor state.
            EditorPageHooks::PanelSongState state;
            // Writing and reading form a pair over the same table, so a field added to one needs
            // its counterpart in the other. With no recaster present, the table is left untouched.
            state.write = [](KeyedValueTable& table)
            {
                ContextRef found = Context::FindByName(MIDIRecasterContext::kContextName);
                if (auto* recaster = dynamic_cast<MIDIRecasterContext*>(found.Get()))
                    recaster->WriteToComposition(table);
            };
            state.read = [](const KeyedValueTable& table)
            {
                ContextRef found = Context::FindByName(MIDIRecasterContext::kContextName);
                if (auto* recaster = dynamic_cast<MIDIRecasterContext*>(found.Get()))
                    recaster->ReadFromComposition(table);
            };
            // The two callbacks are moved into the hooks under the page's name; state is not used
            // after this.
            owner.PageHooks().SetPanelSongState(MIDIRecasterContext::kPageName, std::move(state));
            return output.page != nullptr;
        },
        false);
}
