/*
 * Builds the phrase inspector's tabs, settles which phrase, track and position it works on, and
 * rebuilds its pages when that changes. MessageReceived sends bus events to HandleEvent, which
 * picks the new target and calls SetSelection, and offers other codes to a chain of command
 * handlers. The target is held in raw pointers into the song and its lanes, so a replaced song
 * must clear them before they are read. The idea variant has fewer pages and takes the phrase it
 * is handed instead of the editor's selection. RegisterPhraseInspector creates both variants and
 * connects the AI chat to the regular one.
 */
#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "editor/EditorPanelRegistry.h"
#include "editor/ShortcutReceivers.h"
#include "editor/TESKEditor.h"
#include "editor/ai/AIChat.h"
#include "editor/inspectors/phrase/VariationPhraseDropField.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/BackgroundWorker.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/VocalProcessorSettings.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/window/UIWindowBase.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace
{
constexpr const char* kPropertiesChanged = "PhrasePropertiesChanged";
// The inspector is as wide as its six tabs in one row: a second row would push the Variations page's add
// button further down, towards the window's bottom. Only a window narrower than that row (a large UI font)
// makes them flow into further rows.
constexpr uint32_t kTabStyle = 224 | tab_style::kWrap | tab_style::kRowWidthMinimum;

// The tabs of each variant, in order; the indices below name the pages.
enum phrase_page : int
{
    // These index fPages and are not tab numbers. The idea variant has no Chord, Variations or
    // Harmonize page, so its Rhythm page is entry 3 here but the tab at index 1.
    kGeneralPage = 0,
    kChordPage,
    kVariationsPage,
    kRhythmPage,
    kGeneratorPage,
    kHarmonizePage,
};

// What a page that another part of the program fills shows until then.
UIElement* MakePhrasePage(const char* name, float unit, const char* placeholder)
{
    auto* page = new UIElement(VERTICAL, name, 0, 0);
    page->SetMargins(unit, unit, unit, unit);
    if (placeholder != nullptr) page->AddChild(new UIString(placeholder, true));
    return page;
}

bool PhraseEventNamed(const char* name, const char* wanted)
{
    return name != nullptr && std::strcmp(name, wanted) == 0;
}

// Whether the event tells of another editor's new song. Each editor of the process (a plug-in host may run
// several, a test runs twins) broadcasts its song's replacement on a bus of its own, and a subscription takes
// the topic from any of them: another editor's song must not make this inspector drop its edited copy while
// the Generator page's controls still work on that copy.
bool OtherEditorsSongChanged(const PMessage& event, const char* name, const Context* ownBus)
{
    // Without a bus of its own, or with an event that names no sender, the inspector cannot tell
    // the editors apart and takes the event as its own editor's.
    if (ownBus == nullptr || !PhraseEventNamed(name, "SongChanged")) return false;
    void* sender = nullptr;
    event.FindPointer("context", &sender);
    return sender != nullptr && sender != ownBus;
}

// Each selected phrase of the song, as the regular inspector sees the editor's selection.
void CollectSongSelection(Song* song, std::vector<PhraseInstance*>& out)
{
    // The phrases come out by track and then by their order in the track, so the first entry,
    // which SetSelection takes as the target, is the one on the lowest track index.
    if (song == nullptr) return;
    for (int32_t t = 0; t < song->GetTrackCount(); ++t)
    {
        Track* track = song->GetTrack(t);
        if (track == nullptr) continue;
        for (int32_t i = 0; i < track->GetPhraseCount(); ++i)
            if (PhraseInstance* phrase = track->GetPhrase(i); phrase != nullptr && phrase->selected != 0)
                out.push_back(phrase);
    }
}
} // namespace

UIPhraseInspector::UIPhraseInspector(Context* parent, TESKEditor* editor, bool ideaVariant)
    : UIInspector(parent, ideaVariant ? "IdeaPhraseGen" : "Phrase", 1), fEditor(editor),
      fIdeaVariant(ideaVariant)
{
    // The variation rows of every inspector show melody phrase and rhythm drop fields from now on.
    InstallVariationPhraseField();
    Object::BindFloat(this, &audio_to_midi_preview_seconds, 4, "audio_to_midi_preview_seconds", 5.0f);
    Object::BindInt32(this, &phrase_preview_play_n_times_option, 4, "phrase_preview_play_n_times_option", 0);
    Object::BindInt32(this, &selected_property_tab, 4, "selected_property_tab", 0);
    Object::BindInt32(this, &set_notes_to_nearest_scale_chord_notes, 4,
                      "set_notes_to_nearest_scale_chord_notes", 0);
    Object::BindInt32(this, &convert_articulations_when_abs_to_rel, 4,
                      "convert_articulations_when_abs_to_rel", 0);
    // The values must be read after the members are bound and before the tabs are built, as
    // CreateTabbedPhraseView selects the tab stored in selected_property_tab.
    LoadBindings(EffectiveState());
    // A shared cell that holds this inspector until the destructor sets it to null. Whoever keeps
    // a copy of the shared pointer can ask it whether the inspector still lives without touching
    // the inspector.
    fPanelAlive = std::make_shared<std::atomic<UIPhraseInspector*>>(this);
    // The texts are kept by hand rather than bound: the inspector base saves the bindings again in its own
    // destructor, when these strings are already gone.
    for (const stored_text& text : StoredTexts())
    {
        const char* stored = nullptr;
        // A key that is missing from the state leaves stored null, and the text then starts with
        // its initial value.
        if (const PMessage* state = EffectiveState(); state != nullptr) state->FindString(text.key, &stored);
        (this->*text.member).SetTo(stored != nullptr ? stored : text.initial);
    }
    LoadAudioToMIDISettings();

    // The unit is the margin of the pages, so it has to be known before the views below are
    // created.
    fUnit = PFontManager::ScaleSize(1.0f);
    title = ideaVariant ? "Phrase Generator" : "Phrase";
    AddViewButton("Properties", kPropertiesKind, FourCC("lst2"), ScrollingView(CreateTabbedPhraseView()));
    if (!ideaVariant)
    {
        fActionsView = new UIElement(VERTICAL, "phrase actions", 0, 0);
        fActionsView->SetMargins(fUnit, fUnit, fUnit, fUnit);
        AddViewButton("Actions", kActionsKind, FourCC("gear"), ScrollingView(fActionsView));
    }
    for (const char* topic :
         {"PhrasePropertiesChanged", "PhraseSelectionChanged", "TrackContentsChanged", "SongStructureChanged",
          "SongChanged", "TimelinePositionChanged", "TempTimelinePositionChanged", "PhraseSelected"})
        Subscribe(topic);
    AddNotification(kPropertiesChanged);
    UpdatePhrasePropertiesViewTabbed();
    if (!ideaVariant) UpdatePhraseActionsView();
    // The composition's phrase shortcuts (copy, paste, split, join, move ...) come here.
    if (!ideaVariant && fEditor != nullptr)
        fEditor->GetShortcutReceivers().phraseInspector = [this](PMessage& message)
        { MessageReceived(&message); };
}

// Takes the inspector down in steps: background work and timers are cut off, then the controls
// that reach into its members are removed, and the settings are written while the members still
// exist.
UIPhraseInspector::~UIPhraseInspector()
{
    RemoveNotification(kPropertiesChanged);
    // A search still running ends soon and finds nobody to write for.
    CancelHarmonize();
    // A transcription still running is told to stop; its results find nobody to place them.
    StopAudioToMIDI();
    // A panel's timer that is still waiting finds nobody.
    *fPanelAlive = nullptr;
    // The previews on the generator pages show the edited copy, which goes with this inspector.
    ForgetGeneratorViewElements();
    // The processing panel's controls are bound to the edited copy's groove settings.
    if (fRhythmProcessingView != nullptr) fRhythmProcessingView->RemoveAllChildren(false, true);
    // Members are destroyed before the base class, so controls on these pages that show the edited
    // copy have to go now and not with the rest of the views.
    for (int page : {kRhythmPage, kGeneratorPage})
        if (fPages[page] != nullptr) fPages[page]->RemoveAllChildren(false, true);
    // The idea variant did not set the receiver and must not clear it, or closing it would cut the
    // regular inspector off from its shortcuts.
    if (!fIdeaVariant && fEditor != nullptr) fEditor->GetShortcutReceivers().phraseInspector = nullptr;
    // The tab is read before the bindings are saved, as the saved value comes from this member.
    selected_property_tab = fTabs != nullptr ? fTabs->GetSelectedTab() : selected_property_tab;
    SaveBindings(EffectiveState());
    if (PMessage* state = EffectiveState(); state != nullptr)
        for (const stored_text& text : StoredTexts())
        {
            // The old value is taken out first, so that the key holds one text and not the old
            // beside the new.
            state->RemoveName(text.key);
            state->AddString(text.key, this->*text.member);
        }
    StoreAudioToMIDISettings();
    fClipboard.Clear();
}

UIElement* UIPhraseInspector::CreateTabbedPhraseView()
{
    fTabs = new UITabGroup(kTabStyle);
    const char* later = "This page is not available yet.";
    fPages[kGeneralPage] = MakePhrasePage("General", fUnit, nullptr);
    fPages[kRhythmPage] = MakePhrasePage("Rhythm", fUnit, later);
    fPages[kGeneratorPage] = MakePhrasePage("Generator", fUnit, later);
    fTabs->AddTab("General", fPages[kGeneralPage], nullptr);
    if (!fIdeaVariant)
    {
        fPages[kChordPage] = MakePhrasePage("Chord", fUnit, nullptr);
        fPages[kVariationsPage] = MakePhrasePage("Variations", fUnit, nullptr);
        fPages[kVariationsPage]->AddChild(CreatePhraseVariationsView());
        fTabs->AddTab("Chord", fPages[kChordPage], nullptr);
        fTabs->AddTab("Variations", fPages[kVariationsPage], nullptr);
    }
    fTabs->AddTab("Rhythm", fPages[kRhythmPage], nullptr);
    fTabs->AddTab("Generator", fPages[kGeneratorPage], nullptr);
    if (!fIdeaVariant)
    {
        fPages[kHarmonizePage] = MakePhrasePage("Harmonize", fUnit, later);
        fTabs->AddTab("Harmonize", fPages[kHarmonizePage], nullptr);
    }
    // What the pages' controls post goes to this inspector.
    for (UIElement* page : fPages)
        if (page != nullptr) page->SetContext(this);
    fTabs->tabChangeFunction = [this](UITabGroup* group)
    {
        selected_property_tab = group->GetSelectedTab();
        // Written at the moment of the change, so the choice does not depend on the destructor
        // running.
        SetStateInt32("selected_property_tab", selected_property_tab);
    };
    // The stored index may not fit: the idea variant has three tabs and the regular one six, so a
    // stored 5 leaves the idea variant on the tab it starts with.
    if (selected_property_tab >= 0 && selected_property_tab < fTabs->CountTabs())
        fTabs->SelectTab(selected_property_tab, true);
    return fTabs;
}

std::vector<PhraseInstance*> UIPhraseInspector::EditorSelection() const
{
    std::vector<PhraseInstance*> phrases;
    CollectSongSelection(CurrentSong(), phrases);
    return phrases;
}

Song* UIPhraseInspector::CurrentSong() const
{
    return fEditor != nullptr ? fEditor->GetSong() : nullptr;
}

// The inspector's own phrase comes first and the editor's first selected phrase second. A command
// can thus find its phrase while the panel has not been given one; null means that there is
// neither.
PhraseInstance* UIPhraseInspector::TargetPhrase() const
{
    if (fCurrentPhrase != nullptr) return fCurrentPhrase;
    const std::vector<PhraseInstance*> selection = EditorSelection();
    return selection.empty() ? nullptr : selection.front();
}

// Settles the target and rebuilds the views for it. In the regular inspector the editor's
// selection decides, and the phrase passed in serves fLastInspected and the check that stops the
// preview.
void UIPhraseInspector::SetSelection(PhraseInstance* phrase, int32_t position, PhraseEditorElement2* element)
{
    UIWindowBase* window = displayer.window;
    // A panel that is shown is rebuilt under its window's lock; one that is not needs none.
    const bool locked = window != nullptr && window->LockWindow();
    // A window that cannot be locked ends the call before a member changes, so the old target and
    // the views built for it stay together.
    if (window != nullptr && !locked) return;
    if (phrase != fCurrentPhrase) StopPreview();
    // A null phrase does not clear this, so HandleEvent can come back to the last phrase after a
    // change that names none.
    if (phrase != nullptr) fLastInspected = phrase;
    if (element != nullptr) fSourceElement = element;
    if (fIdeaVariant)
    {
        fCurrentPhrase = phrase;
        fCurrentTrack = nullptr;
    }
    else
    {
        // If a phrase is passed while nothing is selected in the song, fCurrentPhrase still
        // becomes null.
        const std::vector<PhraseInstance*> selection = EditorSelection();
        if (!selection.empty())
        {
            fCurrentPhrase = selection.front();
            fCurrentTrack = fCurrentPhrase->track;
        }
        else
        {
            fCurrentPhrase = nullptr;
            // A lane that shows exactly one track names that track. A lane with several, or with
            // none, falls back to the song's first selected track, and without a live lane the
            // former track stays.
            if (LiveSourceElement() != nullptr)
            {
                Song* song = CurrentSong();
                if (fSourceElement->tracks.CountItems() == 1)
                    fCurrentTrack = fSourceElement->tracks.ItemAt(0);
                else
                    fCurrentTrack = song != nullptr ? song->GetSelectedTrack(0) : nullptr;
            }
        }
    }
    fPosition = position;
    // A request made by "open" or by an event and met once: the rhythm edit's target is forgotten
    // before the pages are rebuilt, and later rebuilds leave the new one alone.
    if (fRhythmEditReset)
    {
        fRhythmEditTarget = nullptr;
        fRhythmEditReset = false;
    }
    Rebuild();
    if (locked) window->UnlockWindow();
}

// The smaller sibling of SetSelection: it rebuilds the actions view alone and keeps the target.
// HandleEvent uses it for moves of the timeline position, which leave the other pages as they are.
void UIPhraseInspector::RefreshActions()
{
    UIWindowBase* window = displayer.window;
    const bool locked = window != nullptr && window->LockWindow();
    if (window != nullptr && !locked) return;
    if (fRhythmEditReset)
    {
        fRhythmEditTarget = nullptr;
        fRhythmEditReset = false;
    }
    ++fRebuilds;
    UpdatePhraseActionsView();
    if (locked) window->UnlockWindow();
}

// Called with the members already settled and, while the panel is shown, with its window locked by
// SetSelection. The idea variant skips the actions and variations views, which it did not create.
void UIPhraseInspector::Rebuild()
{
    ++fRebuilds;
    UpdatePhrasePropertiesViewTabbed();
    if (!fIdeaVariant) UpdatePhraseActionsView();
    UpdatePhraseGeneratorView();
    UpdateHarmonizationView();
    if (!fIdeaVariant) UpdatePhraseVariationsView();
}

bool UIPhraseInspector::MessageReceived(PMessage* message)
{
    if (message == nullptr) return false;
    const uint32_t code = message->what;
    // Events go on to the base class in both variants; the idea variant just takes nothing from
    // them itself.
    if (code == kContextEventCode)
    {
        if (!fIdeaVariant) HandleEvent(message);
        return UIInspector::MessageReceived(message);
    }
    // The notes copied in the song view's lanes, as one phrase: the clipboard's only entry.
    if (code == SongView::kNotesCopiedCode)
    {
        void* phrase = nullptr;
        message->FindPointer("phrase", &phrase);
        if (!fIdeaVariant) CopyPhraseToClipboard(static_cast<PhraseInstance*>(phrase));
        return true;
    }
    if (code == FourCC("open"))
    {
        // A regular inspector already on screen counts the message as handled and keeps its
        // target, since it follows the selection through events. The idea variant takes the new
        // phrase even when open.
        if (displayer.IsOpen() && !fIdeaVariant) return true;
        fRhythmEditReset = true;
        void* phrase = nullptr;
        message->FindPointer("phrase", &phrase);
        void* element = nullptr;
        if (!fIdeaVariant) message->FindPointer("editor", &element);
        // With no phrase to show properties for, the panel opens on its Actions view. This is set
        // before SetSelection, which rebuilds the views.
        if (phrase == nullptr) activeButton = kActionsKind;
        // The target is set before the panel is placed in the window, so it appears with its
        // contents built.
        SetSelection(static_cast<PhraseInstance*>(phrase), message->GetInt32("click_pos", 0),
                     static_cast<PhraseEditorElement2*>(element));
        void* window = nullptr;
        message->FindPointer("window", &window);
        PPoint where;
        message->FindPoint("pos", &where);
        // The song view names its element window, other senders the window itself.
        if (UIWindowBase* target = UILayerDisplayer::LiveWindowOf(window); target != nullptr)
            displayer.Go(target, where, 25);
        return true;
    }
    // The chain stops at the first handler that returns true, so a code known to two handlers goes
    // to the earlier one. What none of them takes goes to the base class.
    if (FileConversionCommand(code, message) || AudioToMIDICommand(code, message) ||
        PropertiesCommand(code, message) || ConversionCommand(code, message) ||
        StructureCommand(code, message) || HistoryCommand(code) || SelectionCommand(code, message) ||
        RegenerationCommand(code, message) || GeneratorCommand(code, message) ||
        PercussionCommand(code, message) || RhythmProcessingCommand(code, message) ||
        AddingCommand(code, message) || HarmonizeCommand(code, message) ||
        HarmonizeOptionCommand(code, message) || VariationCommand(code, message) || ClipboardCommand(code) ||
        PreviewCommand(code, message) || SavingCommand(code, message) || HandOverCommand(code, message))
        return true;
    return UIInspector::MessageReceived(message);
}

void UIPhraseInspector::HandleEvent(PMessage* message)
{
    const char* name = nullptr;
    message->FindString("name", &name);
    if (name == nullptr) return;
    // The topic arrives as "<sender>:<name>"; only the name part is compared.
    if (const char* colon = std::strrchr(name, ':'); colon != nullptr) name = colon + 1;
    // This has to come before a member is touched, as the SongChanged branch below drops the
    // pending edit.
    if (OtherEditorsSongChanged(*message, name, fEditor != nullptr ? fEditor->GetBusContext() : nullptr))
        return;
    void* object = nullptr;
    message->FindPointer("object", &object);
    PMessage data;
    const bool hasData = message->FindMessage("data", &data) == 0;
    void* dataEditor = nullptr;
    if (hasData) data.FindPointer("editor", &dataEditor);

    if (PhraseEventNamed(name, "SongChanged"))
    {
        // Whatever pointed into the old song went with it, its previews too (the song's swap removed them).
        fPendingEditTarget = nullptr;
        // With the pending edit cleared above, the question about unapplied changes cannot come up
        // for a phrase of the old song.
        fRhythmEditTarget = nullptr;
        fVariationPreviewTarget = nullptr;
        fPhrasePreviewPlaying = false;
        fVariationPreviewPlaying = false;
    }
    const bool selectionOrProperties =
        PhraseEventNamed(name, "PhraseSelectionChanged") || PhraseEventNamed(name, kPropertiesChanged);
    if (selectionOrProperties || PhraseEventNamed(name, "TrackSelectionChanged") ||
        PhraseEventNamed(name, "TrackContentsChanged") || PhraseEventNamed(name, "SongStructureChanged") ||
        PhraseEventNamed(name, "SongChanged"))
    {
        // On a new selection each selected phrase gets its rendered notes as edit notes. This
        // stands before the check for an open panel, so it happens while the panel is closed too.
        if (PhraseEventNamed(name, "PhraseSelectionChanged"))
            for (PhraseInstance* phrase : EditorSelection())
                phrase->edit_notes = phrase->rendered_notes;
        // A closed panel rebuilds nothing. It remembers the lane for the next opening and, after a
        // song change, drops the pointers that led into the old song.
        if (!displayer.IsOpen())
        {
            if (selectionOrProperties && hasData)
                fSourceElement = static_cast<PhraseEditorElement2*>(dataEditor);
            if (PhraseEventNamed(name, "SongChanged"))
            {
                // The phrases of the old song are gone with it.
                fLastInspected = nullptr;
                fCurrentPhrase = nullptr;
                fCurrentTrack = nullptr;
                fSourceElement = nullptr;
            }
            return;
        }
        PhraseInstance* phrase = nullptr;
        PhraseEditorElement2* element = nullptr;
        if (selectionOrProperties)
        {
            // An edit of the Generator page not applied yet would be lost with the new selection.
            UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
            // The question comes up when an edit is pending, a window can ask and the preference
            // wants it. It must come before SetSelection, while the inspector still has the phrase
            // the edit belongs to.
            if (fPendingEditTarget != nullptr && window != nullptr &&
                fEditor->Preferences().ask_to_apply_changes_to_phrase != 0 &&
                !window->AskYesNo("Apply Changes?", "The edited phrase will be discarded. Apply changes?"))
                ApplyGeneratorToPhrase(nullptr, false);
            phrase = static_cast<PhraseInstance*>(object);
            element = static_cast<PhraseEditorElement2*>(dataEditor);
            // Without data the event says nothing about a lane, so the known one stays; data
            // without an "editor" clears it.
            if (hasData) fSourceElement = element;
        }
        else if (PhraseEventNamed(name, "SongChanged"))
        {
            fLastInspected = nullptr;
            fSourceElement = nullptr;
        }
        else if (!PhraseEventNamed(name, "TrackSelectionChanged"))
        {
            // The change may have deleted the last inspected phrase, so the song is asked whether
            // it still holds that pointer before the pointer is used. If not, it is forgotten and
            // the rebuild starts without a phrase.
            Song* song = CurrentSong();
            if (fLastInspected != nullptr && song != nullptr && song->ContainsPhrase(fLastInspected))
                phrase = fLastInspected;
            else
                fLastInspected = nullptr;
        }
        // Set just before SetSelection, which reads the request and clears it again.
        fRhythmEditReset = true;
        SetSelection(phrase, fPosition, element);
        // Applied or declined, the pending edit is over once the selection has moved on, so the
        // next event does not ask again.
        fPendingEditTarget = nullptr;
        if (displayer.window != nullptr) displayer.Go(displayer.window, PPoint(0, 0), 25);
        return;
    }
    if (PhraseEventNamed(name, "PhraseSelected"))
    {
        // This event refreshes the actions and leaves the target alone; a closed panel ignores it.
        if (displayer.IsOpen())
        {
            RefreshActions();
            displayer.Go(displayer.window, PPoint(0, 0), 25);
        }
        return;
    }
    if (PhraseEventNamed(name, "TimelinePositionChanged") ||
        PhraseEventNamed(name, "TempTimelinePositionChanged"))
    {
        // An open panel keeps its lane when the event names none, while a closed one takes what
        // the event says, null included.
        if (!displayer.IsOpen() || object != nullptr)
            fSourceElement = static_cast<PhraseEditorElement2*>(object);
        // An event without a "state" leaves the position where it was.
        fPosition = message->GetInt32("state", fPosition);
        // The lane's first track becomes the current one. A lane that is gone or shows no track
        // leaves the former track in place.
        fCurrentTrack = LiveSourceElement() != nullptr && fSourceElement->tracks.CountItems() > 0
                            ? fSourceElement->tracks.ItemAt(0)
                            : fCurrentTrack;
        fTimelinePosition = fPosition;
        if (displayer.IsOpen())
        {
            RefreshActions();
            displayer.Go(displayer.window, PPoint(0, 0), 25);
        }
    }
}

// ---- the common steps

PhraseEditorElement2* UIPhraseInspector::LiveSourceElement()
{
    // A relayout of the song view may have deleted the lane since it was named: only a lane the view still
    // lists is followed.
    if (fSourceElement == nullptr || fEditor == nullptr) return fSourceElement;
    // The search compares pointers and does not read through fSourceElement, which may point to a
    // deleted lane.
    const auto& lanes = fEditor->GetShortcutReceivers().songViewPhraseEditors;
    // With no provider of lanes there is nothing to check against, and the pointer is taken as it
    // stands.
    if (!lanes) return fSourceElement;
    for (const ShortcutReceivers::phrase_editor_entry& entry : lanes())
        if (entry.element == fSourceElement) return fSourceElement;
    // Forgotten as well as refused, so that a lane created later at the same address is not
    // mistaken for this one.
    fSourceElement = nullptr;
    return nullptr;
}

// Collects from the source lane, where EditorSelection goes through the whole song. Without a live
// lane the list is empty.
std::vector<PhraseInstance*> UIPhraseInspector::ElementSelection()
{
    std::vector<PhraseInstance*> phrases;
    if (LiveSourceElement() == nullptr) return phrases;
    TList<PhraseInstance*> list;
    fSourceElement->CollectSelectedPhrases(list, false);
    for (int32_t i = 0; i < list.CountItems(); ++i)
        phrases.push_back(list.ItemAt(i));
    return phrases;
}

// A phrase that is null or on no track is passed over, so callers need not check.
void UIPhraseInspector::Mark(PhraseInstance* phrase)
{
    if (phrase != nullptr && phrase->track != nullptr) phrase->track->MarkDirty(0, 0x7fffff, true);
}

void UIPhraseInspector::Do(const char* format, ...)
{
    if (fEditor == nullptr) return;
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf cuts the text to what fits the buffer, at most 511 characters and the closing
    // zero.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // The finished text goes through "%s" because it may itself hold a percent sign: a phrase
    // named "50% swing" would otherwise be read as a format.
    fEditor->Do("%s", text);
}

void UIPhraseInspector::Broadcast(const char* name, bool toSelf)
{
    Context::Broadcast(name, nullptr, nullptr, 0, nullptr, toSelf);
}

void UIPhraseInspector::PostTrackContents(bool toSelf)
{
    Broadcast("TrackContentsChanged", toSelf);
}

// Looks for the song editor at the root and then below it. Null means that this tree has none, and
// the callers here check for it.
Context* UIPhraseInspector::SongEditor() const
{
    Context* root = const_cast<UIPhraseInspector*>(this)->GetRoot();
    Context* found = nullptr;
    if (root != nullptr && std::strcmp(root->Name(), "songeditor") == 0) return root;
    if (root != nullptr && root->FindDescendant("songeditor", &found)) return found;
    return nullptr;
}

void UIPhraseInspector::PostSelectionChanged()
{
    if (Context* songEditor = SongEditor())
        PostPhraseSelectionChanged(songEditor, nullptr, LiveSourceElement());
}

// The message is skipped without a song editor, but the step is still recorded, as
// RecordNoteEditStep then falls back to Do.
void UIPhraseInspector::Upd()
{
    if (Context* songEditor = SongEditor()) songEditor->SendMessage(FourCC("Upd2"), false, 0);
    RecordNoteEditStep(kPhraseReplacedEdit);
}

// dynamic_cast turns a null pointer into null, so a missing song editor and one of another class
// both end in the plain Do with the same label.
void UIPhraseInspector::RecordNoteEditStep(int kind)
{
    // The song editor names the step as its lanes name theirs; headless there is none.
    if (auto* songEditor = dynamic_cast<SongEditorContext*>(SongEditor()))
        songEditor->RecordNoteEdit(kind);
    else
        Do("%s", SongEditorContext::NoteEditLabel(kind));
}

void UIPhraseInspector::Relayout()
{
    auto* songEditor = dynamic_cast<SongEditorContext*>(SongEditor());
    if (songEditor != nullptr && songEditor->GetSongView() != nullptr)
        songEditor->GetSongView()->UpdateLayout(true);
}

void UIPhraseInspector::ErrorFeedback(const char* text)
{
    if (fEditor != nullptr && fEditor->GetWindow() != nullptr)
        UIWindowBase::ShowErrorFeedback(fEditor->GetWindow(), text);
}

void UIPhraseInspector::InfoFeedback(const char* text)
{
    if (fEditor != nullptr && fEditor->GetWindow() != nullptr)
        UIWindowBase::ShowInfoFeedback(fEditor->GetWindow(), PString(text));
}

// ---- the AI assistant's replies

void UIPhraseInspector::ReplaceSelectedPhrases(PhraseDef* definition)
{
    if (definition == nullptr || fEditor == nullptr) return;
    UIWindowBase* window = fEditor->GetWindow();
    const bool locked = window != nullptr && window->LockWindow();
    // Each selected phrase gets its own copy of the definition, so later edits to one do not reach
    // the others.
    for (PhraseInstance* phrase : EditorSelection())
    {
        phrase->definition.CopyFrom(*definition, true);
        // The flag is set before the track's Update, so that the phrase is marked for rendering
        // from the new definition by then.
        phrase->definition.flags |= PhraseDef::kRegenerate;
        phrase->SetLength(definition->length, PhraseInstance::kSetGeneratorLength, false);
        phrase->rendered_notes.length = definition->length;
        if (phrase->track != nullptr)
        {
            phrase->track->MarkDirty(0, 0x7fffff, true);
            phrase->track->Update();
        }
    }
    if (locked) window->UnlockWindow();
    // One step stands for the whole group of phrases, and it is recorded, like the broadcast after
    // it, once the window lock has been given back.
    Do("Selected phrases replaced");
    PostTrackContents(false);
}

// Adds a phrase made from the definition to the song's first selected track or to a new one. A
// negative position means the transport's cursor, and if the selected track is wanted but there is
// none, nothing happens.
void UIPhraseInspector::InsertPhrase(PhraseDef* definition, bool intoSelectedTrack, int32_t position)
{
    Song* song = CurrentSong();
    if (definition == nullptr || song == nullptr) return;
    Track* track = intoSelectedTrack ? song->GetSelectedTrack(0) : nullptr;
    if (intoSelectedTrack && track == nullptr) return;
    // fEditor needs no check here, since CurrentSong gives a song only when there is an editor.
    if (position < 0) position = fEditor->GetTransportModel().Cursor();
    auto phrase = std::make_unique<PhraseInstance>(definition);
    phrase->definition.flags |= PhraseDef::kRegenerate;
    phrase->SetLength(definition->length, PhraseInstance::kSetGeneratorLength, false);
    phrase->rendered_notes.length = definition->length;
    UIWindowBase* window = fEditor->GetWindow();
    const bool locked = window != nullptr && window->LockWindow();
    // The new track is made under the same lock as the phrase that goes on it.
    if (track == nullptr) track = fEditor->AddNewTrack(nullptr, 0, true, -1);
    bool added = false;
    // The phrase moves to the track, so the local pointer must not be used after this call. A null
    // result leaves added false, and neither the step nor the broadcast follows.
    if (track != nullptr && track->AddNewPhrase(std::move(phrase), position) != nullptr)
    {
        track->Update();
        added = true;
    }
    if (locked) window->UnlockWindow();
    if (!added) return;
    Do("Phrase added");
    PostTrackContents(false);
}

// ---- the registry slots

void RegisterPhraseInspector(TESKEditor& editor)
{
    EditorPanelRegistry& registry = editor.GetPanelRegistry();
    registry.Fill(
        "UIPhraseInspector",
        [](TESKEditor& owner, PanelBuildOutput&)
        {
            Context* bus = owner.GetBusContext();
            // The inspector needs the bus as its parent, so without one the panel is reported as
            // not built.
            if (bus == nullptr) return false;
            // An inspector already on the bus is used again, so a second build sets the services
            // anew without adding a second panel.
            auto* inspector = dynamic_cast<UIPhraseInspector*>(bus->FindChild("Phrase"));
            if (inspector == nullptr) inspector = new UIPhraseInspector(bus, &owner, false);
            ai_panel_services& services = AIChat::Of(owner).services;
            // The services find the inspector by name each time: it may be gone before the chat is.
            const auto find = [&owner]() -> UIPhraseInspector*
            {
                Context* context = owner.GetBusContext();
                return context != nullptr ? dynamic_cast<UIPhraseInspector*>(context->FindChild("Phrase"))
                                          : nullptr;
            };
            // The services capture nothing but the editor, through find. When the inspector is
            // gone, this one answers false and those below do nothing.
            services.hasSelectedPhrases = [find]
            {
                UIPhraseInspector* target = find();
                return target != nullptr && !target->EditorSelection().empty();
            };
            services.replaceSelectedPhrases = [find](PhraseDef* phrase)
            {
                if (UIPhraseInspector* target = find()) target->ReplaceSelectedPhrases(phrase);
            };
            services.insertPhrase = [find](PhraseDef* phrase, bool newTrack)
            {
                // A new track takes the phrase at position 0; otherwise -1 makes InsertPhrase use
                // the cursor on the selected track.
                if (UIPhraseInspector* target = find())
                    target->InsertPhrase(phrase, !newTrack, newTrack ? 0 : -1);
            };
            // The reply's "Save..." opens the save dialog in the window of the pressed button.
            services.savePhraseDialog =
                [find](PhraseDef* phrase, UIElementWindow* window, const char* group, const char* name)
            {
                UIPhraseInspector* target = find();
                if (target != nullptr && phrase != nullptr)
                    target->SavePhraseDialog(dynamic_cast<UIWindowBase*>(window), *phrase, group, name);
            };
            services.copyPhraseToClipboard = [find](PhraseInstance* instance)
            {
                if (UIPhraseInspector* target = find()) target->CopyPhraseToClipboard(instance);
            };
            return true;
        },
        false);
    registry.Fill(
        "UIPhraseInspectorPE",
        [](TESKEditor& owner, PanelBuildOutput&)
        {
            Context* bus = owner.GetBusContext();
            if (bus == nullptr) return false;
            // The idea variant is created once per bus under its own name, and it serves none of
            // the chat's requests.
            if (bus->FindChild("IdeaPhraseGen") == nullptr) new UIPhraseInspector(bus, &owner, true);
            return true;
        },
        false);
}
