// The Actions view: a column of the operations that the selected phrases, the current track and the working
// position allow, with the options those operations read between them.
#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "editor/TESKEditor.h"
#include "editor/inspectors/InspectorRows.h"
#include "editor/timeline/TimeFormat.h"
#include "editor/timeline/UITimelineInspector.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "generate/generators/PhraseDB.h"
#include "generate/generators/UtilityControllers.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/ElementWindowLock.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UITextControl.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Note flags: an absolute note, and a relative note that remembers the absolute pitch it came from.
constexpr uint32_t kAbsoluteNote = 0x4000;
// HoldsNoteFlag tests this bit to choose between the "Restore to absolute notes" and "Convert to
// absolute notes" buttons.
constexpr uint32_t kRestorableNote = 0x8000;

// The generators a phrase can be converted to, in menu order; the last only with the Markov option on.
constexpr const char* kConversionGenerators[] = {"Arpeggiator",
                                                 "Bass Generator",
                                                 "Chord Generator",
                                                 "Dyads Run Generator",
                                                 "Generic Generator",
                                                 "DUVO Duvazozuriz",
                                                 "Modern Chord Pattern Generator",
                                                 "Rhythm Mapper",
                                                 "Piano Chord Pattern Generator",
                                                 "Strum Pattern Generator",
                                                 "Melody Generator",
                                                 "Motive Generator",
                                                 "Random Melody Generator",
                                                 "Markov Melody Generator"};

// The "Mapping:" item a conversion algorithm marks: 0-2 the first, 3 the second, 4-5 the third, others none.
int MappingItem(int32_t algorithm)
{
    // The three ranges fold six algorithm values onto three menu rows. With 5 stored, the result
    // is 2 and the row marked is "Bass Note Relative"; choosing that row again sends 4, which maps
    // back to 2.
    if (algorithm >= 0 && algorithm <= 2) return 0;
    if (algorithm == 3) return 1;
    if (algorithm == 4 || algorithm == 5) return 2;
    // No menu index equals -1, so no row is marked, and the menu field tests for it before
    // indexing kMappings.
    return -1;
}

// Returns at the first note that has a bit of the flag set, so one matching note decides for the
// whole list. An empty list, or one in which each phrase is skipped, gives false.
bool HoldsNoteFlag(const std::vector<PhraseInstance*>& phrases, uint32_t flag, bool skipGenerated)
{
    for (const PhraseInstance* phrase : phrases)
    {
        // With skipGenerated on, notes inside generated phrases do not count, so a selection of
        // generators alone is never reported as holding the flag.
        if (skipGenerated && phrase->definition.IsGenerated()) continue;
        for (const PhraseNoteEvent& note : phrase->definition.notes.events)
            if ((note.flags & flag) != 0) return true;
    }
    return false;
}

// Puts a spacer of the given width in front of the content, which marks an option as belonging to
// the button above it. The row is returned without a parent, so the caller has to add it to the
// view.
UIElement* ActionsIndent(float width, UIElement* content)
{
    auto* row = new UIElement(HORIZONTAL, nullptr, 0, 0);
    row->AddChild(new InspectorIndent(width, 0));
    row->AddChild(content);
    return row;
}
} // namespace

// Replaces each selected phrase's definition with the library's percussion generator, while the
// old rendered notes become manually edited rows, one per pitch. The order matters: look up the
// generator, render, copy the notes and length, overwrite the definition, then rebuild the rows
// from the copies.
void UIPhraseInspector::ConvertSelectionToPercussionGenerators()
{
    PhraseDB* library = GetPhraseDB();
    for (PhraseInstance* phrase : EditorSelection())
    {
        // Looked up first: a phrase that cannot be converted stays as it is.
        PhraseDef generator;
        // A result of 0 from FindGenerator means found, and the null test comes first so that the
        // library is not called without one. The note generator is checked too, because the new
        // rows are stored through that pointer after the definition has been copied.
        if (library == nullptr || library->FindGenerator("Percussion Generator", &generator) != 0 ||
            generator.note_generator == nullptr)
        {
            ErrorFeedback("'Percussion Generator' was not found!");
            continue;
        }
        // Rendering comes before the notes are copied, because the rows are grouped by
        // note_rendered rather than by the stored form of the note.
        phrase->ConvertToRendered(false);
        // A copy by value, not a reference: CopyFrom below overwrites the definition that these
        // notes live in.
        const PhraseNoteList notes = phrase->definition.notes;
        const int32_t length = phrase->definition.length;
        phrase->definition.CopyFrom(generator, true);
        // The definition now comes from the generator, so the phrase's former length is put back
        // and it still fills the same stretch of the track.
        phrase->definition.length = length;
        // Collects each sounding pitch once, leaving out silent notes. Rendered pitches 42, 36,
        // 42, 38 are gathered as 42, 36, 38 and sorted to 36, 38, 42, which gives three rows.
        std::vector<int16_t> pitches;
        for (const PhraseNoteEvent& note : notes.events)
            if (note.note_rendered != PhraseNoteEvent::kSilentPitch &&
                std::find(pitches.begin(), pitches.end(), note.note_rendered) == pitches.end())
                pitches.push_back(note.note_rendered);
        // Sorting makes the row order depend on pitch alone and not on which drum happens to be
        // hit first.
        std::sort(pitches.begin(), pitches.end());
        auto rows = std::make_unique<PhraseController::PercussionTrackList>(true);
        for (const int16_t pitch : pitches)
        {
            // The row's hits: the notes of its pitch, one hit for notes that start within 16 ticks.
            PhraseNoteList hits(notes);
            // The copy is emptied but given the source's length again, so a row with few hits
            // still spans the whole phrase.
            hits.Clear(notes.length);
            // Far enough below zero that the first note of the pitch passes the distance test,
            // even when it starts at tick 0.
            int32_t last = -1000000;
            for (const PhraseNoteEvent& note : notes.events)
                if (note.note_rendered == pitch && note.start - last > 16)
                {
                    hits.AddEvent(note);
                    // The distance is measured from the last hit kept, not from the last note
                    // seen. Starts of 0, 10, 16 and 17 keep 0 and 17: 10 and 16 lie within 16
                    // ticks of 0, while 17 is one tick beyond. This counts on the notes being in
                    // order of start.
                    last = note.start;
                }
            auto* row = new PhraseController::PercussionTrackInfo;
            row->note = pitch;
            InitManualEditing(*row->controller, &hits);
            rows->AddItem(row);
        }
        // The finished list goes in as a whole and takes the place of the rows that came with the
        // library generator. It has to follow CopyFrom, which supplies the note generator being
        // written to here.
        phrase->definition.note_generator->percussion_tracks = std::move(rows);
        phrase->definition.flags |= PhraseDef::kRegenerate;
        Mark(phrase);
    }
    Do("Phrases converted to percussion generators");
    AnnounceContents(true);
}

// Formats ticks in the primary format currently set in the timeline, so that button captions read
// like the ruler. The timeline is looked up by name on the editor's bus at each call.
std::string UIPhraseInspector::PositionText(int32_t ticks) const
{
    Context* bus = fEditor != nullptr ? fEditor->GetBusContext() : nullptr;
    auto* timeline =
        bus != nullptr ? dynamic_cast<UITimelineInspector*>(bus->FindChild("Timeline")) : nullptr;
    // Without an editor, a bus or a timeline element of the expected type, the format of a
    // default-constructed TimelineSettings is used, so a text is produced in each case.
    const int32_t format =
        timeline != nullptr ? timeline->settings.primaryFormat : TimelineSettings{}.primaryFormat;
    // The local buffer is copied into the returned string, so nothing refers to it after the
    // return.
    char text[kSongPositionTextSize];
    FormatSongPosition(text, ticks, format);
    return text;
}

// Adds the group field, the rename field and the rhythm box at the end of the column. The caller
// runs it straight after creating "Save selected phrases", so the options appear under the button
// they belong to.
void UIPhraseInspector::AddSaveSelectionOptions()
{
    const float labelWidth =
        static_cast<float>(PFontManager::Get()->StringWidth("Rename To: ", nullptr, nullptr, nullptr));
    // Held in a local for the whole method, because group and rename are pointers filled from this
    // message and are still read when the fields are built below.
    const PMessage state = StateCopy();
    const char* group = nullptr;
    // The fallback covers both a missing entry and a null pointer. An entry that exists but is
    // empty is kept, so a cleared group field stays cleared after a rebuild.
    if (state.FindString("groupname", &group) != 0 || group == nullptr) group = "Saved";
    const char* rename = nullptr;
    if (state.FindString("rename", &rename) != 0 || rename == nullptr) rename = "";
    // Each field's text goes into the state as it is typed, so a later rebuild shows what the user left.
    const auto field = [this, labelWidth](const char* caption, const char* name, const char* value,
                                          const char* placeholder, uint32_t code) -> UITextControl*
    {
        auto* made = new UITextControl(fUnit * 16, caption, labelWidth, 0);
        made->SetName(name);
        made->SetText(value, placeholder);
        const auto store = [this, code](UITextControl*)
        {
            // The message carries only the code and no text; the code is what tells the two fields
            // apart.
            PMessage message(code);
            MessageReceived(&message);
        };
        // Attached after SetText, so filling in the initial text cannot run this handler. Enter
        // uses the same one, so both ways of committing store the value alike.
        made->onChange = store;
        made->SetEnterHandler(store);
        fActionsView->AddChild(ActionsIndent(fUnit * 2, made));
        return made;
    };
    fSaveGroupField = field("To group:", "To group:", group, "Group", FourCC("GrpX"));
    fSaveGroupField->SetupRecentItems("pe_recentgroups", this, nullptr);
    fRenameField = field("Rename to:", "Rename to:", rename, "Name", FourCC("NamX"));
    fRenameField->SetHelpText(
        "Leave this field empty to use the original phrase names.\nIf the name contains a "
        "number, it is incremented for each phrase.");
    auto* rhythm =
        new UICheckBox("Save as rhythm into the rhythm browser", static_cast<uint32_t>(0), nullptr, false);
    rhythm->SetName("Save as rhythm into the rhythm browser");
    rhythm->WrapLabelWhenNarrow();
    // The box starts from the stored state and its click handler writes to the same key, so the
    // choice outlives the rebuild that replaces the control.
    rhythm->SetState(GetStateBool("savephasrh", false) ? 1 : 0);
    rhythm->SetHelpText("The rhythm is extracted and saved into the rhythm browser");
    rhythm->SetClickHandler([this](UIButton* clicked)
                            { SetStateBool("savephasrh", clicked->GetState() != 0); });
    fActionsView->AddChild(ActionsIndent(fUnit * 2, rhythm));
}

// Rebuilds the whole column instead of updating it: the old children are removed, then each button
// is added if the track type, the selection size and the position allow it. Values to be kept
// across a rebuild therefore live in the state or in members, not in the controls. Audio tracks
// and empty selections leave early, before the operations that work on notes.
void UIPhraseInspector::UpdatePhraseActionsView()
{
    if (fActionsView == nullptr) return;
    ElementWindowLock lock(fActionsView);
    // Leaves the existing column untouched when the lock is not granted; nothing has been cleared
    // or removed at this point.
    if (lock.Refused()) return;
    // Both pointers are cleared before the children go, so they do not keep pointing at removed
    // fields. They are set again only if the method gets as far as the save options, which an
    // audio track or an empty selection does not.
    fSaveGroupField = nullptr;
    fRenameField = nullptr;
    fActionsView->RemoveAllChildren(false, true);
    Song* song = CurrentSong();
    const std::vector<PhraseInstance*> selection = EditorSelection();
    const size_t n = selection.size();
    Track* track = fCurrentTrack;
    // fCurrentTrack may have been taken out of the song since it was set. The song is searched for
    // the pointer itself, before the track's type or name is read, and a track that is not found
    // counts as no track.
    if (song != nullptr && track != nullptr && song->tracks.IndexOf(track) < 0) track = nullptr;
    const bool audio = track != nullptr && track->type == Track::kTypeAudio;
    const bool percussion = track != nullptr && track->type == Track::kTypePercussion;
    // The string has to stay alive as long as position is used, since position points into it. The
    // Import, Insert and Split captions share it.
    const std::string positionText = PositionText(fPosition);
    const char* position = positionText.c_str();
    // One buffer serves all formatted captions, so each is handed to its button before the next is
    // written. snprintf cuts a long phrase or track name to fit and still terminates the text.
    char text[512];

    // Creates a button that sends the given code, adds it to the column and returns it, so that a
    // caller can go on setting it up, as the MIDI Recaster button does with its second text.
    const auto button = [this](const char* label, uint32_t code, const char* help) -> UIButton*
    {
        UIButton* made = CreateOperationsButton(label, code, 0);
        // The code's four bytes, highest first, plus a terminator become the element's name, so
        // each button can be found by its command code even when its caption changes.
        char name[5] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16),
                        static_cast<char>(code >> 8), static_cast<char>(code), '\0'};
        made->SetName(name);
        made->SetHelpText(help);
        made->SetSizeLimits(made->MinWidth(), 64000, made->MinHeight(), made->MaxHeight(), 1, 0);
        // The panel may not be in a window yet: the click still reaches this inspector.
        if (PMessage* message = made->Message(); message != nullptr && message->target == nullptr)
            message->target = this;
        fActionsView->AddChild(made);
        return made;
    };
    // Makes a check box bound to a state key, with initial as the value when nothing is stored.
    // Unlike button, it does not add the control to the view; callers wrap it in an indented row.
    // The click handler keeps the key as a bare pointer, so pass a string literal or something
    // else that outlives the box.
    const auto box = [this](const char* label, const char* key, int32_t initial,
                            const char* help) -> UIButton*
    {
        auto* made = new UICheckBox(label, static_cast<uint32_t>(0), nullptr, false);
        made->SetName(label);
        made->WrapLabelWhenNarrow();
        made->SetState(GetStateInt32(key, initial) != 0 ? 1 : 0);
        made->SetHelpText(help);
        made->SetClickHandler([this, key](UIButton* clicked) { SetStateInt32(key, clicked->GetState()); });
        return made;
    };

    // Audio tracks get these import and conversion commands in place of the phrase commands. The
    // removal and selection buttons further down are shared by both kinds.
    if (audio)
    {
        std::snprintf(text, sizeof text, "Import audio file at %s", position);
        button(text, FourCC("Aud!"), "Load an audio file (WAV/AIFF/FLAC/MP3/OGG) to the specified position.");
        if (n > 0)
            button("Convert selected audio to MIDI...", FourCC("CauM"),
                   "Convert the selected audio phrases to MIDI and insert the phrases in another track.");
    }
    if (!audio && n > 0)
        // The song view opens a phrase there with a Shift double click: the button says so.
        button(
            "Open in MIDI Recaster", FourCC("MMo!"),
            "Open the selected phrases in MIDI Recaster. \nWhen the changes are applied, the edited phrases "
            "will be overwritten!")
            ->SetSecondText("Shift-doubleclick");
    // A missing track also counts as not audio, so the adding and pasting commands are listed even
    // when no current track is known.
    if (!audio)
    {
        // Until the phrase browser names its choice the adding commands use the library's chord generator.
        std::string browser = "Chord Generator";
        // Two conditions have to hold before the name is replaced: the callback is set, and it
        // returns a phrase. The name is copied into the string, because the chosen definition is
        // destroyed at the end of this statement.
        if (fBrowserPhrase)
            if (std::unique_ptr<PhraseDef> chosen = fBrowserPhrase(); chosen != nullptr)
                browser = chosen->name.String();
        std::snprintf(text, sizeof text, "Insert '%s' at %s", browser.c_str(), position);
        button(text, FourCC("Add!"),
               "Insert a phrase selected in the phrase browser to the position of the last right "
               "click.\nAlternatively you can drag and drop phrases from the browser to the workspace.");
        std::snprintf(text, sizeof text, "Fill with '%s'", browser.c_str());
        button(text, FourCC("Fil!"),
               "Fill the track with the phrase chosen in the browser.\nOnly the active view is filled, other "
               "parts "
               "of the track are not affected.");
        if (n > 0)
        {
            button("Cut phrases", FourCC("cut "),
                   "Move all selected phrases to the clipboard\nKeyboard: X or Ctrl/Cmd-X");
            button("Copy phrases", FourCC("copy"),
                   "Move all selected phrases to the clipboard\nKeyboard: C or Ctrl/Cmd-C");
        }
        if (HasPasteSource())
        {
            button("Paste phrases", FourCC("past"),
                   "Paste phrase from the clipboard to the current timeline position.\nAll phrases are "
                   "pasted in "
                   "their original track.\nKeyboard: V or Ctrl/Cmd-V");
            button("Paste phrases to selected track", FourCC("pasp"),
                   "Paste phrase from the clipboard to the current timeline position.\nAll phrases are "
                   "pasted in "
                   "the currently selected track.\nKeyboard: T or Ctrl/Cmd-T");
        }
        button("Duplicate phrases to unmuted tracks", FourCC("2xpt"),
               "The selected phrases are copied to all other tracks");
        if (n == 1)
        {
            button("Repeat phrase until the end of...", FourCC("repP"),
                   "The selected phrase will be repeated until the end of line/part/composition.");
            // Holds 0, 1 or 2 for line, part and composition. The value is set before fOnChange is
            // attached, so building the control does not write the state; only a later change
            // does.
            auto* until = new UIUniversalController2T<int32_t>();
            until->fFitToCurrentLabel = true;
            until->AddValue("Line", 0)->AddValue("Part", 1)->AddValue("Composition", 2);
            until->SetValue(GetStateInt32("lastrepeatuntilopt", 0));
            until->UpdateLabel();
            until->SetName("repeat until");
            until->fOnChange = [this](UIUniversalController2T<int32_t>* changed)
            { SetStateInt32("lastrepeatuntilopt", changed->GetValue()); };
            fActionsView->AddChild(ActionsIndent(fUnit * 2, until));
            fActionsView->AddChild(ActionsIndent(fUnit * 2, box("Use ghosts", "repeatghosts", 1, "")));
        }
    }
    // One phrase is named in the caption, several are counted, and with none there is no button.
    // Both captions send the same code, so the command itself does not depend on the wording.
    if (n == 1)
    {
        std::snprintf(text, sizeof text, "Remove '%s'", selection.front()->definition.name.String());
        button(text, FourCC("Remo"), "Remove selected phrase");
    }
    else if (n > 1)
    {
        std::snprintf(text, sizeof text, "Remove %d selected phrases", static_cast<int>(n));
        button(text, FourCC("Remo"), "Remove all selected phrases");
        std::snprintf(text, sizeof text, "Extract %d selected phrases to new track", static_cast<int>(n));
        button(text, FourCC("ExtN"),
               "Copy all selected phrases to a new track.\nThe instrument in the new track will be "
               "set\naccording "
               "to the first track with a selected phrase.");
    }
    // The target narrows in three steps: the current track if it is still in the song, else the
    // song's selected track, else all tracks. Each step has its own pair of codes, so the command
    // acts on the target that the caption names.
    Track* selectedTrack = song != nullptr ? song->GetSelectedTrack(0) : nullptr;
    if (track != nullptr)
    {
        std::snprintf(text, sizeof text, "Remove all phrases in '%s'", track->GetDisplayName().String());
        button(text, FourCC("ReAT"), "Remove all phrases in track");
        std::snprintf(text, sizeof text, "Select all phrases in '%s'", track->GetDisplayName().String());
        button(text, FourCC("seal"), "Select all phrases in track");
    }
    else if (selectedTrack != nullptr)
    {
        std::snprintf(text, sizeof text, "Remove all phrases in '%s'",
                      selectedTrack->GetDisplayName().String());
        button(text, FourCC("ReA2"), "Remove all phrases");
        std::snprintf(text, sizeof text, "Select all phrases in '%s'",
                      selectedTrack->GetDisplayName().String());
        button(text, FourCC("SeA2"), "Select all phrases in track");
    }
    else
    {
        button("Remove all phrases in all tracks", FourCC("ReA3"), "Remove all phrases in all tracks");
        button("Select all phrases in all tracks", FourCC("SeA3"), "Select all phrases in all tracks");
    }
    if (n > 0) button("Deselect all phrases", FourCC("dese"), "Deselect all phrases");
    // Needs a known track that is neither audio nor percussion. The percussion conversion further
    // down asks for a missing track or a percussion one, so the two conversions never appear
    // together.
    if (track != nullptr && !audio && !percussion && n > 0)
    {
        button("Convert to phrase generator:", FourCC("C2pg"),
               "Use the current rhythm and convert the phrase to a generator.\nPlease note: it is not "
               "possible to "
               "preserve the shape!");
        auto* menu = new UIPopUp();
        // The preference can only be read through the editor; without one the Markov entry stays
        // hidden.
        const bool markov = fEditor != nullptr && fEditor->Preferences().show_markov_melody != 0;
        // Points into the member string that the menu's handler later assigns to. It is used only
        // while the menu is being built, before the user can choose an item.
        const char* current = last_convertto_generator_str.String();
        for (const char* name : kConversionGenerators)
        {
            if (!markov && std::string(name) == "Markov Melody Generator") continue;
            menu->AddItem(new UIMenuItem(name, PValue::String(name)))
                ->SetMarked(std::string(name) == current);
        }
        auto* field = new UIMenuField("", current, 0, menu, UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
                                      [this](UIMenuField*, UIMenuItem* item)
                                      {
                                          // The choice is only remembered here. Nothing is
                                          // converted until the button above the menu is pressed.
                                          if (item != nullptr)
                                              last_convertto_generator_str = item->GetData()->GetString();
                                      });
        field->SetName("convert to generator");
        field->SetHelpText("Select the phrase generator you want to convert the phrase to.");
        fActionsView->AddChild(ActionsIndent(fUnit * 2, field));
    }
    if ((track == nullptr || percussion) && n > 0)
    {
        // Calls the conversion method directly instead of sending a command code, which is why it
        // is not made with the button helper.
        UIButton* convert = new UIButton("Convert to 'Percussion Generator'",
                                         [this](UIButton*) { ConvertSelectionToPercussionGenerators(); });
        convert->SetupAsSmallTextButton(
            "Convert the phrase to a percussion generator.\nAll notes remain in place but instruments will "
            "use "
            "'manual editing' as the rhythm.\nYou can assign another rhythm generator for any instruments.");
        convert->SetName("percussion");
        fActionsView->AddChild(convert);
    }
    // From here on the commands work on the notes of selected phrases, so an audio track or an
    // empty selection ends the column here.
    if (audio || n == 0) return;
    if (n > 2)
        button(
            "AutoTranspose", FourCC("Auto"),
            "Automatically transpose at least 3 phrases so that\nthe highest note of the first phrase is "
            "approaching the highest note of the last phrase.\nOnly the 'middle' phrases are transposed, the "
            "first and last\nphrase does not change.");
    // Offered for exactly two phrases. The count is all that is tested here; the "Morp" command in
    // AddingCommand also requires both phrases to be on one track with a gap between them, and
    // does nothing otherwise.
    if (n == 2)
        button(
            "Morph between 2 phrases", FourCC("Morp"),
            "Insert a third phrase between two selected phrases which\nwill morph the first phrase into the "
            "second phrase.");
    button(
        "Align to beats", FourCC("alig"),
        "Offset phrase notes slightly so that their distance from whole notes is minimal.\nWhen there is no "
        "solution the note positions are not affected.");
    button(
        "Detect tempo and adjust", FourCC("dete"),
        "Analyzing note positions in (recorded) phrases to determine the interval\nwhich will be adjusted to "
        "match one beat in the composition.");

    const char* renderHelp = "The variations and voicing are applied to the phrase.\nPlease note that "
                             "transposition is applied only when a phrase with absolute notes\nis rendered.";
    const char* renderLocksHelp =
        "The variations, voicing and phrase lock are applied to the phrase.\nPlease note "
        "that transposition is applied only when a phrase with absolute notes\nis "
        "rendered.";
    // One absolute note in a phrase that is not generated is enough to offer the conversion to
    // relative form with its options. Otherwise the other branch offers the way back to absolute
    // notes.
    if (HoldsNoteFlag(selection, kAbsoluteNote, true))
    {
        button("Render phrase with variations and voicing", FourCC("Rndr"), renderHelp);
        button("Render phrase with variations, voicing and locks", FourCC("Rnd2"), renderLocksHelp);
        button(
            "Convert to relative form", FourCC("Conv"),
            "Convert absolute phrase notes to relative form using the mapping algorithm below.\nThis is done "
            "by "
            "matching phrase notes to the current chord and scale notes.\nThe phrase does not change but it "
            "will automatically recalculate\nitself when the chord or scale changes.");
        static const char* const kMappings[3] = {"Scale Note Relative", "Chord Note Relative",
                                                 "Bass Note Relative"};
        // Each value is the lowest algorithm of its MappingItem group, so a choice maps back to
        // its own row: row 1 sends 3, and MappingItem(3) is 1. Change the two together.
        static const int32_t kMappingValues[3] = {0, 3, 4};
        auto* menu = new UIPopUp();
        const int marked = MappingItem(fConversionAlgorithm);
        for (int i = 0; i < 3; ++i)
        {
            PMessage message(FourCC("Algo"));
            message.AddInt32("value", kMappingValues[i]);
            menu->AddItem(new UIMenuItem(kMappings[i], &message, 0, 0))->SetMarked(i == marked);
        }
        auto* mapping = new UIMenuField("Mapping:", marked >= 0 ? kMappings[marked] : "", 0, menu,
                                        UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
                                        [this](UIMenuField*, UIMenuItem* item)
                                        {
                                            if (item == nullptr || item->Message() == nullptr) return;
                                            // The handler gets a copy, so the message stored in
                                            // the menu item stays as it was built and can be sent
                                            // again.
                                            PMessage copy(*item->Message());
                                            MessageReceived(&copy);
                                        });
        mapping->SetName("mapping");
        mapping->SetHelpText(
            "Set note conversion options.\nThere are 4 choices:\n• [b]Scale Note Relative[/b]: notes are "
            "relative "
            "to scale notes.\n   If necessary a semitone offset is applied for non-scale notes.\n• [b]Chord "
            "Note "
            "Relative[/b]: notes are expressed as chord notes+scale steps.\n   If necessary a semitone "
            "offset is "
            "applied for non-scale notes.\n• [b]Bass Note Relative[/b]: notes are relative to the bass note "
            "of the "
            "chord.\n   If necessary a semitone offset is applied for non-scale notes.\n• [b]Absolute "
            "Note[/b]: "
            "MIDI note between C-1 and G9.\n   The note will not change for scale or chord changes.\n");
        fActionsView->AddChild(ActionsIndent(fUnit * 2, mapping));
        auto* chords =
            new UICheckBox("Replace master track chords", static_cast<uint32_t>(0), nullptr, false);
        chords->SetName("Replace master track chords");
        chords->WrapLabelWhenNarrow();
        chords->SetState(fChordTrackConversion != 0 ? 1 : 0);
        chords->SetHelpText("Master track chords will be replaced\nby chords detected in the phrase.");
        chords->SetClickHandler(
            [this](UIButton* clicked)
            {
                // The new state travels as a message through MessageReceived, in the same way as
                // the mapping choice, rather than being written to fChordTrackConversion here.
                PMessage message(FourCC("rEmc"));
                message.AddInt32("state", clicked->GetState());
                MessageReceived(&message);
            });
        fActionsView->AddChild(ActionsIndent(fUnit * 2, chords));
        auto* line = new UIElement(HORIZONTAL, "separator", 0, 0);
        line->SetSizeLimits(1, 64000, 1, 1, 1, 0);
        fActionsView->AddChild(line);
        UIButton* articulations =
            box("Convert articulations in phrase", "convert_articulations_when_abs_to_rel",
                convert_articulations_when_abs_to_rel,
                "When enabled, notes that belong to articulation (e.g. a keyswitch) will be "
                "removed.\nThe articulation will be assigned to the next note.");
        // Set after the handler that box installs, this one writes to the member, which is also
        // the initial value passed to box above.
        articulations->SetClickHandler([this](UIButton* clicked)
                                       { convert_articulations_when_abs_to_rel = clicked->GetState(); });
        fActionsView->AddChild(ActionsIndent(fUnit * 2, articulations));
        UIButton* nearest =
            box("Set notes to nearest scale/chord note", "set_notes_to_nearest_scale_chord_notes",
                set_notes_to_nearest_scale_chord_notes,
                "When enabled, all notes will be adjusted to be a scale or chord note.\nAny semitone "
                "offsets are removed. Use with caution.");
        nearest->SetClickHandler([this](UIButton* clicked)
                                 { set_notes_to_nearest_scale_chord_notes = clicked->GetState(); });
        fActionsView->AddChild(ActionsIndent(fUnit * 2, nearest));
    }
    else
    {
        // Generated phrases count this time, unlike in the test for absolute notes. Restoring is
        // offered as soon as one note in the selection remembers its former pitch; the plain
        // conversion appears only when none does.
        if (HoldsNoteFlag(selection, kRestorableNote, false))
            button(
                "Restore to absolute notes", FourCC("Rest"),
                "In phrases that used to contain absolute notes but now have relative notes,\nthe original "
                "absolute notes can be restored.");
        else
            button("Convert to absolute notes", FourCC("Abso"),
                   "Convert all phrase notes to absolute notes.");
        button("Render phrase with variations and voicing", FourCC("Rndr"), renderHelp);
        button("Render phrase with variations, voicing and locks", FourCC("Rnd2"), renderLocksHelp);
    }
    button("Regenerate selected generators (shape+rhythm)", FourCC("ReGp"),
           "Regenerate all phrase generators in multiple selection");
    button("Regenerate selected generators (shape only)", FourCC("ReGs"),
           "Regenerate the shape for all phrase generators in multiple selection");
    button("Regenerate selected generators (rhythm only)", FourCC("ReGr"),
           "Regenerate the rhythm for all phrase generators in multiple selection");
    // Collects the phrases that the position falls strictly inside. For a start of 256 and a
    // length of 1024, positions 257 to 1279 qualify, while 256 and 1280 do not: a cut at either
    // edge would leave one piece empty.
    std::vector<PhraseInstance*> spanning;
    for (PhraseInstance* phrase : selection)
        if (phrase->start < fPosition && fPosition < phrase->start + phrase->GetLength())
            spanning.push_back(phrase);
    // The caption names a single phrase and counts several; when the position lies inside none of
    // them, no split button is shown.
    if (spanning.size() == 1)
    {
        std::snprintf(text, sizeof text, "Split '%s' at %s", spanning.front()->definition.name.String(),
                      position);
        button(text, FourCC("Cut!"), "Split selected phrases at the click position");
    }
    else if (spanning.size() > 1)
    {
        std::snprintf(text, sizeof text, "Split %d selected phrases at %s", static_cast<int>(spanning.size()),
                      position);
        button(text, FourCC("Cut!"), "Split selected phrases at the click position");
    }
    if (n > 1) button("Glue selected phrases", FourCC("Join"), "Glue selected phrases into one phrase");
    button("Save selected phrases", FourCC("SaSP"),
           "Save selected phrases to the phrase library in the specified group.\nLeave the 'Rename To' field "
           "empty to use the original phrase names.\nIf the name contains a number, it is incremented for "
           "each phrase.");
    // Has to come between the two save buttons, since children are laid out in the order they are
    // added and these options belong to the button before them.
    AddSaveSelectionOptions();
    button("Save selected phrases (replace mode)", FourCC("SaSR"),
           "Save selected phrases to the phrase library with the sane name and group,\nby overwriting any "
           "previous "
           "phrases. No questions asked.\n");
}
