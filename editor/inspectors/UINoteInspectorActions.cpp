// The note inspector's "Actions" view and its message handler: the piano roll's note commands, shared by the
// view's buttons and the keyboard shortcuts, which send the same codes.
#include "editor/inspectors/UINoteInspector.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "platform/kit/KeyCodes.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIButtonGroup.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// The position of an entry is its meaning: the menu stores the chosen index in quantizeOption,
// counted from 0, and that number goes to NoteCommand_Quantize, so "Triplets" is 6. Reordering or
// inserting entries changes what each choice does. Adjacent literals are joined by the language,
// which makes "Quintuplets 5:3" one entry although it spans two source lines.
constexpr const char* kQuantizeItems =
    "Quarter Note|Eighth Note|16th Note|32nd Note|64th Note|Duplets|Triplets|"
    "Eighth Note Triplets|Sixteenth Note Triplets|Quadruplets|Quintuplets "
    "5:3|Quintuplets 5:4|Septuplets 7:4|Septuplets 7:6";

// One button of the phrase editor's transform list. The code ties it to the rest: the button sends
// it and HandleAction switches on it, so a new entry also needs a case there and a place in
// kPhraseEditorOnlyCodes.
struct note_action
{
    const char* text;
    // Shown instead of text while notes are selected; null keeps the plain text, as for a command
    // that works on the whole phrase.
    const char* textWithSelection;
    uint32_t code;
    const char* help;
};

// The phrase editor's transforms, in the view's order; the rows that follow some of them are added apart.
constexpr note_action kPhraseEditorActions[] = {
    {"Detect Tempo And Adjust", nullptr, FourCC("Dete"),
     "Analyse 'Note On' positions and find out the intended tempo.\nThe note positions are adjusted "
     "according "
     "to the new tempo.\nThis works on the whole phrase, not on selection."},
    {"Align To Beats", "Align Selection To Beats", FourCC("Alig"),
     "Offset all notes left or right to minimize distances from beats.\nThis does not affect the tempo and "
     "the "
     "note positions relative to each other."},
    {"Quantize Notes", "Quantize Selected Notes", FourCC("Quan"), "Quantize notes."},
    {"Adjust Timing", "Adjust Timing Of Selected Notes", FourCC("Timi"),
     "Adjust start time or duration by a factor.\nNote: the phrase duration does not change."},
    {"Mirror Horizontally", "Mirror Selection Horizontally", FourCC("MirH"),
     "Mirror notes horizontally.\nWithout selected notes, the whole phrase will be processed."},
    {"Mirror Vertically", "Mirror Selection Vertically", FourCC("MirV"),
     "Mirror notes vertically.\nWithout selected notes, the whole phrase will be processed."},
    {"Join Notes", "Join Selected Notes", FourCC("Join"),
     "Join notes where possible.\nWithout selected notes, the whole phrase will be processed."},
    {"Split Notes On Playback Position", "Split Selected Notes On Playback Position", FourCC("Splt"),
     "Split notes on playback position.\nWithout selected notes, all notes are processed."},
    {"Split Notes On Grid", "Split Selected Notes On Grid", FourCC("SplG"),
     "Split notes on grid.\nWithout selected notes, all notes are processed."},
    {"Make Notes Legato", "Make Selected Notes Legato", FourCC("Lega"),
     "Set note length so that each note last until the next one.\nWithout selected notes, the whole phrase "
     "will "
     "be processed."},
};

// The codes only the phrase editor acts on: the song view accepts them and does nothing.
constexpr uint32_t kPhraseEditorOnlyCodes[] = {
    FourCC("Quan"), FourCC("Timi"), FourCC("MirH"), FourCC("MirV"), FourCC("Join"), FourCC("Lega"),
    FourCC("Splt"), FourCC("SplG"), FourCC("Alig"), FourCC("Dete"), FourCC("PE>>"), FourCC("PElo")};

// Builds an indented row for the options that belong to the button above it. The row is not
// attached to anything yet: the caller fills it and must add it to the view.
UIElement* ActionOptionRow(const char* name)
{
    auto* row = new UIElement(HORIZONTAL, name, 0, 0.5f);
    const float indent = PFontManager::ScaleSize(1.0f);
    // An empty element whose only job is to take up the scaled indent width before the real
    // controls.
    row->AddChild(new UIElement(PRect(0, 0, indent, 1), "indent", 0, indent, indent, 1, 1, -2, 0));
    return row;
}
} // namespace

// Rebuilds the whole view from the current selection and kind. The options the controls show live
// in the inspector's fields, so they survive the rebuild. In the song view with nothing selected
// no button is added and the view stays empty.
void UINoteInspector::UpdateNoteActionsView()
{
    actionsView->RemoveAllChildren(false, true);
    // Cleared because the old menu has just left the view; it is set again only in the phrase
    // editor, so it stays null in the song view.
    quantizeMenu = nullptr;
    const int32_t count = Summarise(selection).count;
    const bool any = count > 0;
    // Appends a button at the end, so the order of the calls below is the order on screen. The
    // text doubles as the element's name, and a null help text is allowed.
    auto add = [this](const char* text, uint32_t code, const char* help)
    {
        UIButton* button = CreateOperationsButton(text, code, 0);
        button->SetName(text);
        if (help != nullptr) button->SetHelpText(help);
        actionsView->AddChild(button);
        return button;
    };
    if (kind == 2)
    {
        add("Select All Notes", FourCC("SAll"), "Select all notes.");
        add("Deselect All Notes", FourCC("Dese"), "Deselect all notes.");
    }
    if (kind == 1 && any)
        add("Move Notes To New Phrase", FourCC("2New"),
            "Move all selected notes to a new phrase.\nThe notes are detached from the original parent "
            "phrase.");
    if (count == 1) add("Remove Selected Note", FourCC("Remo"), "Remove selected note");
    // Three selected notes give "Remove 3 Selected Notes", one note gets the singular button
    // above, and none gets neither. The formatted string is a temporary that lasts until this add
    // call has returned.
    if (count > 1)
        add(PString::Format("Remove %d Selected Notes", count).String(), FourCC("Remo"),
            "Remove all selected notes");
    if (kind == 2)
    {
        for (const note_action& action : kPhraseEditorActions)
        {
            add(any && action.textWithSelection != nullptr ? action.textWithSelection : action.text,
                action.code, action.help);
            // Options go directly below the button they apply to, which is why they are built
            // inside the loop rather than after it.
            if (action.code == FourCC("Quan"))
            {
                UIElement* row = ActionOptionRow("quantize to");
                auto* popUp = new UIPopUp();
                popUp->AddItems(kQuantizeItems);
                // Restores the earlier choice, since the pop-up is new on every rebuild.
                UIMenuItem::SetMarked(popUp->ItemAt(quantizeOption), true);
                quantizeMenu = new UIMenuField("To", "Select", 0, popUp, UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
                                               [this](UIMenuField* field, UIMenuItem* item)
                                               { quantizeOption = field->GetPopUp()->IndexOf(item); });
                quantizeMenu->SetName("To");
                quantizeMenu->SetSizeLimits(10, 300, 10, 50, 0, 0.5f);
                // The mark was put on the item before the field existed, without passing through
                // the field's callback, so the label is brought up to date by hand.
                quantizeMenu->UpdateLabel();
                row->AddChild(quantizeMenu);
                actionsView->AddChild(row);
            }
            else if (action.code == FourCC("Timi"))
            {
                // The first pass builds the start time row, the second the duration row; they
                // differ only in texts, message code and the field they write.
                for (int32_t duration = 0; duration < 2; ++duration)
                {
                    UIElement* row = ActionOptionRow(duration != 0 ? "duration factor" : "start factor");
                    auto* caption = new UIString(duration != 0 ? "Duration:" : "Start time:", false);
                    caption->SetSizeLimits(50, 950, 2, 64000, 0, 0.5f);
                    row->AddChild(caption);
                    auto* group =
                        new UIButtonGroup(UIButtonGroup::kNoWrap, true, false, 0, 2, 400, false, true);
                    const char* labels[] = {"1/3 x", "1/2 x", "1x", "2x", "3x"};
                    // Negative values stand for division: -2 is "1/2 x" and 3 is "3x". There is no
                    // 0, and 1 leaves the value as it is. The entries must stay parallel to
                    // labels.
                    const int32_t factors[] = {-3, -2, 1, 2, 3};
                    int32_t* stored = duration != 0 ? &adjustDurationFactor : &adjustStartFactor;
                    for (int32_t i = 0; i < 5; ++i)
                    {
                        PMessage message(FourCC(duration != 0 ? "dura" : "star"));
                        message.AddInt32("index", factors[i]);
                        // The factor is captured by value because the array is gone by the time of
                        // a click, while stored points at a field of the inspector. This handler
                        // does the storing; HandleAction has no case for the button's message.
                        auto* button = new UIButton(labels[i], [stored, factor = factors[i]](UIButton*)
                                                    { *stored = factor; });
                        button->SetMessage(&message);
                        button->SetName(labels[i]);
                        // Switches on the button matching the stored factor: with -2 stored, only
                        // "1/2 x" starts pressed.
                        button->SetState(*stored == factors[i] ? 1 : 0);
                        group->AddChild(button);
                    }
                    row->AddChild(group);
                    actionsView->AddChild(row);
                }
            }
            else if (action.code == FourCC("MirH"))
            {
                UIElement* row = ActionOptionRow("preserve start times");
                auto* box = new UICheckBox("Preserve Start Times", nullptr, nullptr, false);
                box->SetName("Preserve Start Times");
                box->SetState(preserveStartTimes);
                box->SetClickHandler([this](UIButton* button)
                                     { preserveStartTimes = button->GetState() != 0; });
                row->AddChild(box);
                actionsView->AddChild(row);
            }
        }
    }
    if (any)
        add("Add Selected Notes To Clipboard", FourCC("Clip"),
            "Insert selected notes into the clipboard to be pasted in the composition later.");
}

// Use this before touching the piano roll. When the owner reports that it no longer exists, the
// pointer is cleared for good, so later calls see null as well. Without the holdsElement hook the
// pointer is returned unchecked.
PhraseEditorElement2* UINoteInspector::LiveElement()
{
    if (element != nullptr && owner.holdsElement && !owner.holdsElement(element)) element = nullptr;
    return element;
}

// Common path of the note commands: check the piano roll, run the command at once, repaint, then
// report. In the song view a null undoLabel means that nothing is reported, as for mere selection
// changes; in the phrase editor the label is ignored and NotesChanged always follows.
void UINoteInspector::RunOnPianoRoll(const char* undoLabel,
                                     const std::function<void(PhraseEditorElement2*)>& command)
{
    if (LiveElement() == nullptr) return;
    command(element);
    if (element->Window() != nullptr) element->Invalidate();
    // The song view takes the lane's notes over and records the command as one step.
    if (kind == 1 && undoLabel != nullptr && owner.notesEdited) owner.notesEdited(undoLabel);
    if (kind == 2) NotesChanged();
}

// Reads the selection back from the piano roll after a select command, because RunOnPianoRoll
// reports nothing to the song view for those. Going through SetSelectedNotes also rebuilds the
// views, so the note count on the buttons follows.
void UINoteInspector::RefreshSongSelection()
{
    if (LiveElement() == nullptr) return;
    if (element->Window() != nullptr) element->Invalidate();
    TArray<SelectedNoteRef> notes;
    element->CollectSelectedNotes(&notes);
    SetSelectedNotes(notes, element);
}

void UINoteInspector::Paste()
{
    if (!owner.pasteNotes) return;
    // The start is asked for once and kept; a negative answer becomes 0. If the song view starts
    // at 1024 and the paste ends at 1536, the next paste goes in at 1536. The phrase editor keeps
    // its first position for every paste.
    if (pastePosition < 0) pastePosition = owner.pasteStart ? std::max(0, owner.pasteStart()) : 0;
    const int32_t end = owner.pasteNotes(pastePosition);
    // A paste that placed nothing leaves the position; the next one follows the last pasted note.
    if (kind == 1 && end > pastePosition) pastePosition = end;
}

void UINoteInspector::OpenAt(PMessage* message)
{
    if (displayer.IsOpen()) return;
    PPoint point(0, 0);
    message->FindPoint("pos", &point);
    // The owner's choice of window comes first, the piano roll's own window is the fallback. The
    // cast leaves target null if that window is of another type.
    UIWindowBase* target = owner.window ? owner.window() : nullptr;
    if (target == nullptr && element != nullptr) target = dynamic_cast<UIWindowBase*>(element->Window());
    displayer.Go(target, point, 0);
}

// Returns true when the code is known, even if a missing hook, a missing piano roll or the wrong
// kind made it do nothing; false lets the base class try. Commands common to both kinds come
// first, then those of the phrase editor.
bool UINoteInspector::HandleAction(PMessage* message)
{
    const uint32_t code = message->what;
    int32_t modifiers = 0;
    message->FindInt32("modi", &modifiers);
    const bool songView = kind == 1;
    switch (code)
    {
    case FourCC("SAll"):
    case FourCC("seal"):
        RunOnPianoRoll(nullptr, [](PhraseEditorElement2* roll) { roll->NoteCommand_SelectAll(); });
        if (songView) RefreshSongSelection();
        return true;
    case FourCC("Dese"):
    case FourCC("dese"):
        RunOnPianoRoll(nullptr, [](PhraseEditorElement2* roll) { roll->NoteCommand_DeselectAll(); });
        if (songView) RefreshSongSelection();
        return true;
    case FourCC("Remo"):
    case FourCC("remo"):
        // The song view removes notes through its owner, whereas the phrase editor lets the piano
        // roll do it and then reports the change.
        if (songView)
        {
            if (owner.removeSelectedNotes) owner.removeSelectedNotes();
        }
        else
            RunOnPianoRoll(nullptr, [](PhraseEditorElement2* roll) { roll->NoteCommand_RemoveSelected(); });
        return true;
    case FourCC("Clip"):
    case FourCC("copy"):
        if (owner.copySelectedNotes) owner.copySelectedNotes();
        return true;
    case FourCC("cut "):
        // Copying has to come first, as the removal takes away the very notes to be copied. The
        // trailing space in the code fills it up to four characters.
        if (owner.copySelectedNotes) owner.copySelectedNotes();
        if (songView)
        {
            if (owner.removeSelectedNotes) owner.removeSelectedNotes();
        }
        else
            RunOnPianoRoll(nullptr, [](PhraseEditorElement2* roll) { roll->NoteCommand_RemoveSelected(); });
        return true;
    case FourCC("past"):
        Paste();
        return true;
    case FourCC("mvup"):
    case FourCC("mvdn"):
    case FourCC("MVup"):
    case FourCC("MVdn"):
    {
        const bool up = code == FourCC("mvup") || code == FourCC("MVup");
        // The capitalised codes are chromatic by themselves, the others only with Control held. So
        // "mvup" with Control moves by (0, 1, true) and plain "mvdn" by (0, -1, false).
        const bool chromatic =
            code == FourCC("MVup") || code == FourCC("MVdn") || (modifiers & key_modifier::kControl) != 0;
        RunOnPianoRoll(up ? "Notes moved up" : "Notes moved down", [up, chromatic](PhraseEditorElement2* roll)
                       { roll->NoteCommand_MoveSelected(0, up ? 1 : -1, chromatic); });
        return true;
    }
    case FourCC("mvlt"):
    case FourCC("mvrt"):
    {
        const bool right = code == FourCC("mvrt");
        // The song view uses the editor-wide snap, or 256 without the hook; the phrase editor uses
        // that of its piano roll. With a snap of 256, "mvlt" moves by -256 ticks. The initial 1
        // remains only when there is no piano roll, and then no command runs.
        int32_t snap = 1;
        if (songView)
            snap = owner.snapTicks ? owner.snapTicks() : 256;
        else if (element != nullptr)
            snap = element->GetSnapTicks();
        RunOnPianoRoll(right ? "Notes moved right" : "Notes moved left",
                       [right, snap](PhraseEditorElement2* roll)
                       { roll->NoteCommand_MoveSelected(right ? snap : -snap, 0, false); });
        return true;
    }
    case FourCC("2New"):
        // Works on the piano roll directly instead of through RunOnPianoRoll, hence its own
        // LiveElement check. The selection callback runs before notesEdited records the step.
        if (songView && LiveElement() != nullptr)
        {
            element->NewPhraseFromSelection();
            if (element->callbacks.noteSelectionChanged) element->callbacks.noteSelectionChanged(nullptr, -1);
            if (owner.notesEdited) owner.notesEdited("Notes moved to new phrase");
        }
        return true;
    case FourCC("open"):
        OpenAt(message);
        return true;
    default:
        break;
    }
    // Gate for the switch below: a code absent from the list returns here as unhandled, so a case
    // added below has no effect until its code is listed too.
    if (std::find(std::begin(kPhraseEditorOnlyCodes), std::end(kPhraseEditorOnlyCodes), code) ==
        std::end(kPhraseEditorOnlyCodes))
        return false;
    // Accepted without effect, which also keeps these codes from reaching the base class.
    if (songView) return true;
    switch (code)
    {
    case FourCC("Quan"):
        RunOnPianoRoll(nullptr,
                       [this](PhraseEditorElement2* roll) { roll->NoteCommand_Quantize(quantizeOption); });
        break;
    case FourCC("Timi"):
        RunOnPianoRoll(nullptr, [this](PhraseEditorElement2* roll)
                       { roll->NoteCommand_AdjustTiming(adjustStartFactor, adjustDurationFactor); });
        break;
    case FourCC("MirH"):
        RunOnPianoRoll(nullptr, [this](PhraseEditorElement2* roll)
                       { roll->NoteCommand_MirrorHorizontally(preserveStartTimes != 0); });
        break;
    case FourCC("MirV"):
        RunOnPianoRoll(nullptr, [](PhraseEditorElement2* roll) { roll->NoteCommand_MirrorVertically(); });
        break;
    case FourCC("Join"):
        RunOnPianoRoll(nullptr, [](PhraseEditorElement2* roll) { roll->NoteCommand_Join(); });
        break;
    case FourCC("Lega"):
        RunOnPianoRoll(nullptr, [](PhraseEditorElement2* roll) { roll->NoteCommand_Legato(); });
        break;
    case FourCC("Splt"):
        RunOnPianoRoll(nullptr,
                       [](PhraseEditorElement2* roll) { roll->NoteCommand_SplitAtPlaybackPosition(); });
        break;
    case FourCC("SplG"):
        RunOnPianoRoll(nullptr, [](PhraseEditorElement2* roll) { roll->NoteCommand_SplitOnGrid(); });
        break;
    case FourCC("Alig"):
        RunOnPianoRoll(nullptr, [](PhraseEditorElement2* roll) { roll->NoteCommand_AlignToBeats(); });
        break;
    case FourCC("Dete"):
        RunOnPianoRoll(nullptr, [](PhraseEditorElement2* roll) { roll->NoteCommand_DetectTempo(); });
        break;
    // Preview and loop change no notes, so they call their hooks directly and skip the repaint and
    // NotesChanged.
    case FourCC("PE>>"):
        if (owner.togglePreview) owner.togglePreview();
        break;
    case FourCC("PElo"):
        if (owner.toggleLoop) owner.toggleLoop();
        break;
    default:
        break;
    }
    return true;
}

// Properties get the first look, then the actions, and the base class sees only what both
// declined. A code claimed by HandleProperty therefore never reaches HandleAction.
bool UINoteInspector::MessageReceived(PMessage* message)
{
    if (message == nullptr) return false;
    if (HandleProperty(message) || HandleAction(message)) return true;
    return UIInspector::MessageReceived(message);
}
