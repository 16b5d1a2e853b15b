// The "Percussion Generator"'s panel on the Generator page: one block per drum row of the edited copy (its
// buttons, offset and drum note, and a preview of the hits it plays), then "Add Note".
#include "editor/inspectors/phrase/ManualRhythmEditor.h"
#include "editor/inspectors/phrase/RhythmTakeover.h"
#include "editor/inspectors/phrase/UIGeneratorPanel.h"
#include "editor/inspectors/phrase/UIPhraseInspector.h"
#include "editor/inspectors/phrase/UIPhraseLengthSelector.h"

#include "editor/DragSources.h"
#include "editor/EditorOptionValues.h"
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "generate/generators/GeneratorRegistry.h"
#include "generate/generators/UtilityControllers.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIBorder.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIDropTarget.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/widgets/LibraryMenus.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Builds one block of controls for each entry in the edited generator's percussion track list and
// turns clicks there into changes of that list. The handlers write straight into the track entry
// they captured, then post a regeneration or a message that comes back through PercussionCommand,
// so a block is normally replaced after its own handler has returned. The hits shown in the
// previews are copies owned by the inspector and kept beside their drum notes, which lets
// RefreshPercussionRowPreviews refill them without building the panel again. Regenerating a single
// row is an ordinary run of the whole generator with the other rows locked for its duration.
constexpr int32_t kMaxPanelRows = 8;
// The note given to a row added to an empty list; further rows go one below the lowest, so three
// clicks on an empty panel give 48, 47 and 46.
constexpr int16_t kFirstRowNote = 48;
constexpr int32_t kPercussionPanelTrackType = 1;
// Compared with the elapsed value the window's timer passes to its callback, so it is in that
// timer's unit.
constexpr uint64_t kRowRegenerationWait = 100000;
constexpr uint32_t kPanelRounded = 0xA30000;
// This code and the next are posted by the panel to the inspector itself; PercussionCommand has to
// know each of them, or the click has no effect.
constexpr uint32_t kRowRegenerate = FourCC("pcR1");
constexpr uint32_t kRowEditorToggled = FourCC("pcEd");
constexpr EditingFlags2 kRowPreviewFlags = 0x200C01080C3ull;
constexpr int32_t kRowPreviewPitch = 60;

struct row_offset
{
    const char* label;
    int32_t ticks;
};
// The ticks follow from 256 to a quarter note: 1/32 is 32, 3/16 is 192 and 2/4 is 512. A new
// choice has to keep that ratio, since the value is stored in the row as it stands and subtracted
// from hit positions.
constexpr row_offset kRowOffsets[] = {{"+0", 0},     {"+1/32", 32}, {"+1/16", 64},
                                      {"+3/32", 96}, {"+1/8", 128}, {"+3/16", 192},
                                      {"+1/4", 256}, {"+3/8", 384}, {"+2/4", 512}};

// The button is made without message or handler, so each caller sets its own click handler. Pass
// momentary as false where the handler reads GetState(), as the mute, lock and edit buttons do,
// because those need a state that stays after the click.
UIButton* RowButton(const char* label, uint32_t icon, uint32_t onIcon, bool momentary, const char* help,
                    float scale)
{
    auto* button = new UIButton(label, static_cast<const PMessage*>(nullptr), nullptr);
    button->SetupAsIconButton(icon, onIcon, momentary, help, 0, scale, kPanelRounded, kPanelRounded);
    button->SetRounded(kPanelRounded, static_cast<int>(PFontManager::Get()->GetLineHeight() / 2), false);
    return button;
}

// The hits of one row in the edited copy: the notes of its drum note, shown at one pitch.
void FillRowPreview(PhraseInstance& shown, PhraseInstance& edited, int16_t note)
{
    // An empty phrase still gives a length of 1, so the preview's tick range never collapses to
    // zero.
    const int32_t length = std::max(1, edited.GetLength());
    PhraseNoteList hits;
    hits.Clear(length);
    for (const PhraseNoteEvent& event : edited.definition.notes.events)
        if (!event.IsDeleted() && event.note_rendered == note)
        {
            // The event is copied before its pitch is changed, so the edited phrase keeps its drum
            // notes. A hit on note 48 is shown at 60, as is one on note 36 in its own row, and
            // every preview can be equally low.
            PhraseNoteEvent hit = event;
            hit.note_rendered = kRowPreviewPitch;
            hits.AddEvent(hit);
        }
    // All three note lists and both lengths are overwritten together. The same instance is filled
    // again on each refresh, and a list left out would still hold the hits of the previous run.
    shown.definition.notes = hits;
    shown.definition.length = length;
    shown.length = length;
    shown.rendered_notes = hits;
    shown.edit_notes = hits;
}
// A row's rhythm from now on: the named generator's fresh copy, or the hits the row plays now, for editing
// by hand ("Manual Editing"), with the row's pattern settings kept. False when the row has it already or no
// generator has the name.
bool ChooseRowRhythmGenerator(PhraseController::PercussionTrackInfo& info, const char* name,
                              PhraseInstance& edited)
{
    if (name == nullptr) return false;
    // Choosing the rhythm the row already has reports no change, so the caller does not regenerate
    // and the present hits stay.
    if (info.controller != nullptr && std::strcmp(info.controller->name.String(), name) == 0) return false;
    if (std::strcmp(name, kManualEditingName) == 0)
    {
        // The generated hits carry the row's offset; the rhythm is kept without it.
        PhraseNoteList hits;
        // Same lower bound as in the preview: a pattern is at least one tick long.
        hits.Clear(std::max(1, edited.GetLength()));
        for (const PhraseNoteEvent& event : edited.definition.notes.events)
            if (!event.IsDeleted() && event.note_rendered == info.note && event.start >= info.offset)
            {
                // With an offset of 64, a hit at 64 goes to 0 and one at 192 to 128. A hit at 32
                // was left out by the condition above, as it would land at -32.
                PhraseNoteEvent hit = event;
                hit.start -= info.offset;
                hits.AddEvent(hit);
            }
        hits.SortEvents();
        // The new controller is completed beside the old one, because the pattern settings are
        // read from the old one before the assignment destroys it.
        auto controller = std::make_unique<PhraseController>();
        InitManualEditing(*controller, &hits);
        if (info.controller != nullptr) KeepRhythmPatternSettings(*info.controller, *controller);
        info.controller = std::move(controller);
        return true;
    }
    const PhraseDef* found = FindGeneratorDef(name);
    // A definition without a note generator counts as not found, and the row keeps what it had.
    if (found == nullptr || found->note_generator == nullptr) return false;
    // The row gets a copy, so editing its settings does not reach the registry's definition or
    // other rows with the same generator.
    auto controller = std::make_unique<PhraseController>(*found->note_generator);
    if (info.controller != nullptr) KeepRhythmPatternSettings(*info.controller, *controller);
    info.controller = std::move(controller);
    return true;
}

} // namespace

// Takes the owning pointer by reference because a drop replaces the controller itself, not just
// its contents. The pointer must hold a controller on entry, as its flags are read here, and the
// variable must stay in place as long as the returned element can call its handlers.
UIElement* UIPhraseInspector::MakePercussionRowRhythmRow(std::unique_ptr<PhraseController>& rhythm,
                                                         int32_t phraseLength)
{
    auto* line = new UIElement(HORIZONTAL, "percussion_row_rhythm", 0, 0);
    line->SetSpacing(4);
    auto* target = new UIDropTarget();
    target->SetName("percussion_drop_target");
    target->SetHelpText(
        "Drop a rhythm pattern here from the rhythm browser or a MIDI file!\nOr highlight the "
        "arrow to apply the selected rhythm in the browser.");
    target->AddDropCode(drag_code::kFiles);
    // The handlers keep the address of the owner, not of the controller: after the first drop a
    // stored controller pointer would be dangling, while this one leads to the replacement.
    std::unique_ptr<PhraseController>* owner = &rhythm;
    // A rhythm from outside is the row's own from now on, drawn by hand.
    const auto take = [this, owner](const PhraseNoteList& hits)
    {
        *owner = ManualRhythmReplacing(owner->get(), hits);
        PostPanelRegeneration(true);
    };
    target->SetMessageDroppedHook(
        [this, take](UIElement*, PMessage* message)
        {
            if (message == nullptr) return;
            // A phrase dragged inside the program and a file from outside arrive through the same
            // hook. A phrase drop ends here even when no rhythm is found in it, and the row is
            // left as it was.
            if (message->what == drag_code::kPhrase)
            {
                if (std::unique_ptr<PhraseDef> dropped = DroppedRhythmDefinition(*message))
                    take(RhythmDefinitionHits(*dropped));
                return;
            }
            const char* file = nullptr;
            PhraseNoteList hits;
            // FindString gives 0 on success, so the chain stops at the first step that fails and
            // the row is changed only by a file that yielded hits.
            if (message->what == drag_code::kFiles && message->FindString("file", &file) == 0 &&
                DroppedFileRhythm(file, &hits))
                take(hits);
        });
    // The arrow is a mark of the row's rhythm: a rebuilt panel comes back following the browser.
    target->activated = [this, owner, take](UIDropTarget* self)
    {
        (*owner)->flags |= PhraseControllerFlags::kFollowsRhythmBrowser;
        // Each definition the browser hands over goes through the same path as a drop, so it
        // replaces the row's rhythm and regenerates.
        FollowRhythmBrowser(self, [take](PhraseDef* def) { take(RhythmDefinitionHits(*def)); });
    };
    target->deactivated = [this, owner](UIDropTarget* self, bool byUser)
    {
        // The mark is cleared only when the user switched the arrow off. Any other deactivation
        // keeps it, and the next panel turns the arrow on again from the flag.
        if (byUser) (*owner)->flags &= ~PhraseControllerFlags::kFollowsRhythmBrowser;
        UnfollowRhythmBrowser(self);
    };
    // Done after both hooks are set, so that switching on a marked row here can already reach
    // them.
    target->SetActive((rhythm->flags & PhraseControllerFlags::kFollowsRhythmBrowser) != 0 ? 1 : 0);
    line->AddChild(target);
    line->AddChild(new UIElement(PRect(0, 0, 2, 1), nullptr, 0, 2, 2, 1, 1, NO_RESIZE, 0));
    line->AddChild(new UIString("Length:", false));
    // The length takes effect once its layer has closed: the panel is rebuilt after the selector's handler.
    auto* length = new UIPhraseLengthSelector(rhythm.get(), phraseLength > 0 ? phraseLength : 8192, false,
                                              [this](PhraseController*) { PostPanelRegeneration(true); });
    length->SetName("percussion_row_length");
    line->AddChild(length);
    return line;
}

// Fills the host from scratch with the present track list. The handlers made here hold raw
// pointers to the list and to its entries, so code that removes an entry must also have the panel
// rebuilt before those handlers can run again.
void UIPhraseInspector::GeneratePercussionGeneratorUI(PhraseInstance* phrase, UIElement* host)
{
    if (phrase == nullptr || host == nullptr || phrase->definition.note_generator == nullptr) return;
    fPanelHost = host;
    // The two lists are parallel, entry i of one belonging to entry i of the other, so they are
    // cleared and filled together.
    fPercussionRowPhrases.clear();
    fPercussionRowNotes.clear();
    PhraseController* generator = phrase->definition.note_generator.get();
    // A generator that never had percussion rows gets an empty list, so "Add Note" has something
    // to add to.
    if (!generator->percussion_tracks)
        generator->percussion_tracks = std::make_unique<PhraseController::PercussionTrackList>();
    PhraseController::PercussionTrackList* rows = generator->percussion_tracks.get();
    // The edited copy may have no track of its own; the phrase being edited then supplies it. With
    // neither, the drum map stays null and the warning about the track type is left out.
    const Track* track = phrase->track != nullptr
                             ? phrase->track
                             : (fRhythmEditTarget != nullptr ? fRhythmEditTarget->track : nullptr);
    // Captured by value in the handlers below, since they run long after this function has
    // returned.
    const auto regenerate = [this] { PostPanelRegeneration(true); };
    // The rows' drum-sound menus, each of some 140 items, are filled only when one is opened (most never
    // are): from the drum map the panel was built with, which the panel may outlive.
    const std::shared_ptr<const drummap> drumMap =
        track != nullptr ? std::make_shared<const drummap>(track->drumMap) : nullptr;

    for (int32_t r = 0; r < rows->CountItems(); ++r)
    {
        PhraseController::PercussionTrackInfo* info = rows->ItemAt(r);
        // An empty entry gets no block but still uses up its index, so r remains the position in
        // the list that RegeneratePercussionRow expects.
        if (info == nullptr) continue;
        auto* row = new UIElement(HORIZONTAL, "percussion_row", 0, 0);
        row->SetSpacing(4);
        UIButton* remove = RowButton("X", FourCC("clea"), FourCC("clea"), true, "Remove percussion", 0.8f);
        remove->SetClickHandler(
            [rows, info, regenerate](UIButton*)
            {
                // The row's block goes with the rebuild, after this handler has returned.
                rows->RemoveItem(info);
                regenerate();
            });
        row->AddChild(remove);
        UIButton* mute = RowButton("m", FourCC("volu"), FourCC("volo"), false, "Mute percussion notes", 0.8f);
        mute->SetState(info->muted ? 1 : 0);
        mute->SetClickHandler(
            [info, regenerate](UIButton* b)
            {
                // The state is read after the button has switched, so it is the new one and can be
                // stored as it is.
                info->muted = b->GetState() != 0;
                regenerate();
            });
        row->AddChild(mute);
        // Made before the lock button, whose handler enables and disables it, though it is added
        // to the row later, after "Edit".
        UIButton* again = RowButton("Regenerate!", FourCC("flsh"), FourCC("flsh"), true,
                                    "Regenerate the rhythm for this note", 0.85f);
        UIButton* lock =
            RowButton("Lock", FourCC("lock"), FourCC("lock"), false, "Lock notes to inhibit changes", 0.9f);
        lock->SetState(info->locked ? 1 : 0);
        lock->SetClickHandler(
            [info, again](UIButton* b)
            {
                // Locking changes no hits, so nothing is regenerated; only the "Regenerate!"
                // button has to follow the flag.
                info->locked = b->GetState() != 0;
                again->SetEnabled(!info->locked);
                again->Invalidate();
            });
        row->AddChild(lock);
        UIButton* edit =
            RowButton("Edit", FourCC("penc"), FourCC("penc"), false,
                      "Edit rhythm.\nNote: it is possible to open multiple editors.\nRefrain from "
                      "opening all editors at the same time...",
                      0.8f);
        edit->SetName("percussion_edit");
        // The row's third stored flag: its editor is open.
        edit->SetState(info->aux_flag ? 1 : 0);
        edit->SetClickHandler(
            [this, info](UIButton* b)
            {
                info->aux_flag = b->GetState() != 0;
                // The row shows its editor or its preview once the panel is rebuilt, after this handler.
                PMessage rebuild(kRowEditorToggled);
                // Without a window there is no queue to post to, and the pages are rebuilt at once
                // instead.
                rebuild.target = this;
                UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
                if (window != nullptr)
                    window->PostToLooper(rebuild);
                else
                    RebuildGeneratorPages();
            });
        row->AddChild(edit);
        // The lock handler runs only on a click, so a row that was stored as locked needs its
        // button disabled here.
        again->SetEnabled(!info->locked);
        // The row is named by its place when the wait is over: the list may have changed meanwhile.
        again->SetClickHandler(
            [this, r](UIButton* b)
            {
                auto* window = dynamic_cast<UIWindowBase*>(b->Window());
                // The timer can fire after the inspector is gone. It shares this holder and reads
                // the inspector out of it each time; null ends the timer without touching anything
                // else.
                std::shared_ptr<std::atomic<UIPhraseInspector*>> alive = fPanelAlive;
                if (window == nullptr)
                {
                    RegeneratePercussionRow(r);
                    return;
                }
                // The callback returns true to be called again and false to finish: at an elapsed
                // value of 40000 it keeps waiting, at 100000 it posts the message and ends.
                window->AddTimer(kRowRegenerationWait,
                                 [alive, window, r](uint64_t elapsed)
                                 {
                                     UIPhraseInspector* inspector = alive->load();
                                     if (inspector == nullptr) return false;
                                     if (elapsed < kRowRegenerationWait) return true;
                                     PMessage message(kRowRegenerate);
                                     // The receiver reads this with -1 as the default, which
                                     // RegeneratePercussionRow refuses as out of range.
                                     message.AddInt32("row", r);
                                     // The timer is the window's: the window outlives it.
                                     message.target = inspector;
                                     window->PostToLooper(message);
                                     return false;
                                 });
            });
        row->AddChild(again);
        auto* offset = new UIUniversalController(1, UIUniversalController::kMenu);
        for (const row_offset& choice : kRowOffsets)
            offset->AddValue(choice.label, choice.ticks);
        offset->SetValue(info->offset);
        offset->SetHelpText("Offset the rhythm notes");
        offset->fAction = [info, regenerate](UIUniversalController* self, int32_t)
        {
            info->offset = self->GetValue();
            regenerate();
        };
        row->AddChild(offset);
        // Shared by two handlers that outlive this function: the menu is given a pointer to it
        // when filled, and the callback below reads the choice from it.
        auto note = std::make_shared<int32_t>(info->note);
        auto* notes = new UIPopUp();
        notes->SetCallback(
            [rows, info, note, regenerate](UIMenuItem*)
            {
                // Values beyond 16 bits are held at the limit instead of wrapping: 40000 would
                // become 32767, not a negative note.
                info->note = static_cast<int16_t>(std::clamp<int32_t>(*note, INT16_MIN, INT16_MAX));
                // High to low; rows of one note keep their order.
                rows->Sort([](const auto* a, const auto* b) { return a->note > b->note; });
                regenerate();
            });
        auto* noteField = new UIMenuField(nullptr, "Select", -1, notes, 3, nullptr);
        noteField->SetName("percussion_note");
        noteField->SetBeforeOpen(
            [drumMap, note](UIPopUp* menu)
            { PrepareDrumPresetMenuForPercussionGenerator(menu, drumMap.get(), note.get()); });
        // The label the filled menu's marked item would give it.
        const PString noteLabel = DrumPresetLabelForPercussionGenerator(drumMap.get(), *note);
        // The menu is still empty at this point, so the field cannot take its label from a marked
        // item and gets it directly.
        noteField->SetLabel(noteLabel.IsEmpty() ? "Select" : UIMenuField::RepairLatin1(noteLabel).String());
        row->AddChild(noteField);
        auto* rhythms = new UIPopUp();
        // Filled right away, unlike the drum menu, because the callbacks are set on its sub-menus
        // below and the label is taken from it.
        PrepareRhythmGeneratorMenu(
            rhythms, info->controller != nullptr ? info->controller->name.String() : "", nullptr);
        const auto chosen = [info, phrase, regenerate](UIMenuItem* item)
        {
            const char* name = nullptr;
            if (item == nullptr || item->Message() == nullptr ||
                item->Message()->FindString("name", &name) != 0)
                return;
            // Regenerates only when the rhythm really changed; an unknown name or the present one
            // leaves the phrase alone.
            if (ChooseRowRhythmGenerator(*info, name, *phrase)) regenerate();
        };
        rhythms->SetCallback(chosen);
        // The obsolete generators sit in a sub-menu of their own.
        for (int i = 0; i < rhythms->CountItems(); ++i)
            if (UIPopUp* sub = rhythms->ItemAt(i)->SubMenu()) sub->SetCallback(chosen);
        auto* rhythmField = new UIMenuField(nullptr, "Select", -1, rhythms, 3, nullptr);
        rhythmField->SetName("percussion_rhythm");
        rhythmField->SetHelpText("Select rhythm generator or edit a rhythm manually");
        rhythmField->UpdateLabel();
        row->AddChild(rhythmField);
        host->AddChild(row);
        // An open row takes a rhythm of its own and sets how long its pattern is.
        if (info->aux_flag) host->AddChild(MakePercussionRowRhythmRow(info->controller, phrase->GetLength()));

        if (info->aux_flag && std::strcmp(info->controller->name.String(), kManualEditingName) == 0)
        {
            // The row's hits drawn by hand; each edit regenerates the phrase with the panel left in place.
            EditorOptionValues* options = fEditor != nullptr ? &fEditor->Options() : nullptr;
            // The editor is given pointers to the snap and grid options, or null for both when the
            // inspector has no editor to take them from.
            auto* editor = new ManualRhythmEditor(
                *info->controller, phrase->GetLength(), options != nullptr ? &options->snap : nullptr,
                options != nullptr ? &options->grid : nullptr, this,
                [this, info](const PhraseController& drawn)
                {
                    // The drawn hits are stored in the row's controller first, since the
                    // regeneration posted next has to find them there.
                    TakeDrawnRhythm(*info->controller, drawn);
                    PostRhythmEdited(info->controller.get(), edit_reason::kManualRhythm);
                });
            editor->SetName("percussion_row_editor");
            host->AddChild(editor);
            host->AddChild(new UIBorder(1, 1));
            // An open hand-drawn row has no preview and no entry in the two preview lists. These
            // therefore count previews, not rows: with the second of three rows drawn by hand, the
            // third row is at index 1.
            continue;
        }
        auto shown = std::make_unique<PhraseInstance>();
        FillRowPreview(*shown, *phrase, info->note);
        auto* preview = new PhraseEditorElement2(nullptr, kRowPreviewFlags, EM_PREVIEW);
        preview->SetName("percussion_row_preview");
        preview->AddPhraseInstance(shown.get());
        preview->SetSizeLimits(64, 64000, 18, 18, 0, -1);
        // Rounds the shown range up to whole quarter notes of 256 ticks: a length of 300 gives 555
        // / 256 = 2, so 512, while 256 stays 256.
        preview->SetTickRange(0, (shown->GetLength() + 255) / 256 * 256);
        preview->ZoomToFitWidth(260);
        preview->ComputeNoteRange();
        // The preview element was given the bare pointer, and the inspector keeps the phrase
        // alive. Growing the vector moves the owning pointers but not the phrases, so the
        // element's pointer stays good.
        fPercussionRowPhrases.push_back(std::move(shown));
        // Remembered apart from the row, so a refresh can pick the same hits again without looking
        // at the track list.
        fPercussionRowNotes.push_back(info->note);
        host->AddChild(preview);
        if (info->aux_flag)
        {
            // A generated rhythm: its generator's settings under the preview. Each edit runs the generator
            // again through the window; another rhythm generator builds the rows anew.
            UIElement* settings = GenerateUI(info->controller.get(), generate_flag::kPreviewFirst,
                                             [this](PhraseController* rhythm, int32_t, int32_t reason)
                                             { PostRhythmEdited(rhythm, reason); });
            settings->SetName("percussion_row_settings");
            host->AddChild(settings);
        }
        host->AddChild(new UIBorder(1, 1));
    }

    auto* adding = new UIElement(HORIZONTAL, "percussion_add", 0, 0);
    auto* add =
        new UIButton("Add Note",
                     [rows, regenerate](UIButton*)
                     {
                         // Checked here as well as on the button below: a second click can come
                         // before the panel has been rebuilt with the button disabled.
                         if (rows->CountItems() >= kMaxPanelRows) return;
                         int16_t lowest = kFirstRowNote;
                         // Needed because the starting value is no row's note. With a single row
                         // at 60 the lowest must become 60, though 48 is smaller.
                         bool any = false;
                         for (const PhraseController::PercussionTrackInfo* info : *rows)
                             if (info != nullptr && (!any || info->note < lowest))
                             {
                                 lowest = info->note;
                                 any = true;
                             }
                         auto* info = new PhraseController::PercussionTrackInfo();
                         // One below the lowest row keeps the list sorted from high to low when
                         // the entry is added at its end: 36 is followed by 35. At 0 the note is
                         // repeated instead of going negative.
                         info->note =
                             any ? static_cast<int16_t>(lowest > 0 ? lowest - 1 : lowest) : kFirstRowNote;
                         if (const PhraseDef* found = FindGeneratorDef("Probabilistic Rhythm");
                             found != nullptr && found->note_generator != nullptr)
                             info->controller = std::make_unique<PhraseController>(*found->note_generator);
                         rows->AddItem(info);
                         regenerate();
                     });
    add->SetHelpText("Add note with its own rhythm generator.\nYou can edit the rhythm manually.");
    add->FixSizeToPreferred();
    // Set when the panel is built, so the button follows the number of rows only through the
    // rebuild after each addition or removal.
    add->SetEnabled(rows->CountItems() < kMaxPanelRows);
    add->SetName("percussion_add_note");
    adding->AddChild(add);
    adding->AddChild(new UIString("(Notes are sorted from high to low!)", false));
    host->AddChild(adding);
    if (track != nullptr && track->GetType() != kPercussionPanelTrackType)
        host->AddChild(
            new UIString("['warn'] This generator is meant to be used in percussion tracks", false));
}

// Fills the existing phrases in place, as the preview elements point to them. Each is filtered by
// the drum note it was built with; rows added or renamed since then need a rebuild.
void UIPhraseInspector::RefreshPercussionRowPreviews()
{
    PhraseInstance* edited = EditedPhrase();
    if (edited == nullptr) return;
    for (size_t i = 0; i < fPercussionRowPhrases.size() && i < fPercussionRowNotes.size(); ++i)
        if (fPercussionRowPhrases[i] != nullptr)
            FillRowPreview(*fPercussionRowPhrases[i], *edited, fPercussionRowNotes[i]);
}

// Runs the whole generator for the sake of one row and puts the lock flags back afterwards. With
// locks of yes, no, no and row 1 asked for, the run sees yes, no, yes, and then the third row is
// unlocked again.
void UIPhraseInspector::RegeneratePercussionRow(int32_t row)
{
    PhraseInstance* edited = EditedPhrase();
    PhraseController* generator = edited != nullptr ? edited->definition.note_generator.get() : nullptr;
    if (generator == nullptr || !generator->percussion_tracks) return;
    PhraseController::PercussionTrackList& rows = *generator->percussion_tracks;
    // The number comes from a click made some time before, and rows may have been removed since:
    // row 3 of a list that has shrunk to three entries is refused.
    if (row < 0 || row >= rows.CountItems() || rows.ItemAt(row) == nullptr) return;
    // Every other row is locked for this one run, so only this row draws new seeds.
    std::vector<bool> saved;
    for (PhraseController::PercussionTrackInfo* info : rows)
    {
        // Empty entries are saved too, so the positions here match those of the list when the
        // flags are restored.
        saved.push_back(info != nullptr && info->locked);
        if (info != nullptr) info->locked = true;
    }
    rows.ItemAt(row)->locked = false;
    PMessage again(FourCC("ReGP"));
    again.target = this;
    // Called directly instead of posted: the run has to happen before the loop below gives the
    // other rows their own flags back.
    MessageReceived(&again);
    for (int32_t i = 0; i < rows.CountItems(); ++i)
        if (PhraseController::PercussionTrackInfo* info = rows.ItemAt(i))
            info->locked = saved[static_cast<size_t>(i)];
    RebuildGeneratorPages();
}

// Returns true for the panel's own codes and false for the rest, so the caller can tell whether
// the command was dealt with. The message must not be null for a row regeneration, as the row is
// read from it.
bool UIPhraseInspector::PercussionCommand(uint32_t code, PMessage* message)
{
    switch (code)
    {
    case kRowRegenerate:
        RegeneratePercussionRow(message->GetInt32("row", -1));
        return true;
    case kRowEditorToggled:
        RebuildGeneratorPages();
        return true;
    default:
        return false;
    }
}
