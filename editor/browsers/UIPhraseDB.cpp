#include "editor/browsers/UIPhraseDB.h"

#include "editor/browsers/BrowserPreviewRoll.h"
#include "editor/browsers/BrowserRecordPicture.h"
#include "editor/browsers/BrowserRowThumbnail.h"
#include "editor/browsers/BrowserTokens.h"
#include "editor/browsers/UIChordDB.h"
#include "editor/browsers/UICurveDB.h"
#include "editor/browsers/UIFileBrowser.h"
#include "editor/browsers/UIInstrumentDB.h"
#include "editor/browsers/UIProgressionDB.h"
#include "editor/browsers/UIScaleDB.h"
#include "editor/browsers/UITrackTemplateDB.h"

#include "editor/ChordSelectorCommands.h"
#include "editor/DragSources.h"
#include "editor/EditorCommandTable.h"
#include "editor/EditorOptionValues.h"
#include "editor/EditorPanelRegistry.h"
#include "editor/TESKEditor.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "framework/TList.h"
#include "generate/generators/PhraseDB.h"
#include "library/Database2.h"
#include "library/DatabaseRecord.h"
#include "library/InstrumentDB.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/RhythmDB.h"
#include "model/song/Song.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"
#include "model/song/TrackTemplateDB.h"
#include "playback/AudioRenderer.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/ChordProgressionDB.h"
#include "theory/Scale.h"
#include "theory/ScaleDB.h"
#include "ui/controls/DescriptorEntryPoints.h"
#include "ui/toolkit/ShellOpen.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIString.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace
{
constexpr std::array<browser_kind_entry, 3> kPhraseKinds = {{
    {"Generators", 1},
    {"Samples", 2},
    {"Custom", 4},
}};

constexpr uint32_t kFeedbackColour = 0xAF0000;
// The pictures that follow the pointer while a record is dragged.
constexpr int32_t kPhraseDragPictureWidth = 64;
constexpr int32_t kPhraseDragPictureHeight = 32;
constexpr int32_t kRhythmDragPictureWidth = 128;
constexpr const char* kInsertPhraseTooltip = "Insert the phrase at the playback position\nin the currently "
                                             "selected track, or first track\nwhen no tracks are selected.";
constexpr const char* kInsertGeneratorTooltip =
    "Insert the phrase generator at the playback position\nin the "
    "currently selected track, or first track\nwhen no tracks are "
    "selected.";
constexpr const char* kEditPhraseTooltip = "Manually edit the phrase in the phrase editor";

// The harmony previews resolve relative notes against when they do not follow the composition.
void ResolveOverDefaultPreviewHarmony(PhraseInstance& instance)
{
    static constexpr std::array<short, 4> kSeventh = {0, 4, 7, 10};
    BasicChord chord("C 7", static_cast<int>(kSeventh.size()), kSeventh.data());
    chord.root = 0;
    Scale scale;
    scale.SetMajor();
    instance.CalculateNotePitches(0, instance.rendered_notes.length, &chord, &scale, false, true, false);
    instance.CalculateNotePitches(0, instance.edit_notes.length, &chord, &scale, false, true, true);
}

bool PhraseBrowserNameIs(const char* topic, std::string_view name)
{
    const std::string_view text(topic != nullptr ? topic : "");
    if (text == name) return true;
    return text.size() > name.size() && text.substr(text.size() - name.size()) == name &&
           text[text.size() - name.size() - 1] == ':';
}
} // namespace

namespace
{
// The regular phrase inspector's context, which saves dropped phrases into the libraries.
constexpr const char* kPhraseInspectorContext = "Phrase";

constexpr std::array<browser_kind_entry, 2> kRhythmKinds = {{
    {"Samples", 1},
    {"Custom", 2},
}};

const phrase_browser_variant kPhraseVariant = {
    &browser_profiles::kPhrases,
    false,
    true,
    "PhraseSelected",
    "One-click preview.\nRight-click to choose which instrument, chord and scale to use for the preview.",
    "Reload custom phrases\nThis may take 10-20 seconds.",
    "Custom Phrases are still being loaded.",
    "Reloading Custom Phrases...",
    "phrasedb_preview",
    kPhraseKinds,
    FourCC("SavP"),
    FourCC("MFCo"),
    "Remove phrase from the library.\nDeleting is non-destructive, a dot\nis placed in front of the "
    "filename. ",
    "Remove phrases from the library.\nDeleting is non-destructive, a dot\nis placed in front of the "
    "filename. ",
    "Remove %d phrases",
    kEditPhraseTooltip,
    "Use 'Chord Selector' settings for preview (chord, scale, instrument)",
    "Use selected track (instrument) and current position (chord, scale) for preview",
    "Phrase specific tokens",
};

const phrase_browser_variant kRhythmVariant = {
    &browser_profiles::kRhythms,
    true,
    false,
    "RhythmSelected",
    "One-click preview.\nRight-click to choose which instrument to use for the preview.",
    "Reload Custom Rhythm Patterns",
    "Custom Rhythms are still being loaded.",
    "Reloading Custom Rhythms...",
    "rhythm_preview",
    kRhythmKinds,
    FourCC("SaRH"),
    FourCC("MFCr"),
    "Remove rhythm pattern from the library.\nDeleting is non-destructive, a dot\nis placed in front of the "
    "filename. ",
    "Remove rhythm patterns from the library.\nDeleting is non-destructive, a dot\nis placed in front of the "
    "filename. ",
    "Remove %d patterns",
    "Manually edit the rhythm in the phrase editor",
    "Use 'Rhythm Preview' instrument",
    "Use the selected track instrument for preview",
    "Rhythm specific tokens",
};
} // namespace

UIPhraseDB::UIPhraseDB(Context* parent, PhraseDB* library, TESKEditor* editor)
    : UIPhraseDB(parent, kPhraseVariant, library, editor)
{
}

UIRhythmDB::UIRhythmDB(Context* parent, RhythmDB* library, TESKEditor* editor)
    : UIPhraseDB(parent, kRhythmVariant, library, editor)
{
}

std::unique_ptr<PDrawSurface> UIRhythmDB::DragPicture(DatabaseRecord* record)
{
    PhraseDef* definition = record != nullptr ? DefinitionOf(record) : nullptr;
    return definition != nullptr ? RhythmTakePicture(*definition, kRhythmDragPictureWidth) : nullptr;
}

std::unique_ptr<PDrawSurface> UIRhythmDB::PropertiesPicture(DatabaseRecord* record)
{
    PhraseDef* definition = record != nullptr ? DefinitionOf(record) : nullptr;
    return definition != nullptr ? RhythmTakePicture(*definition, 200) : nullptr;
}

UIPhraseDB::UIPhraseDB(Context* parent, const phrase_browser_variant& variant, Database2* library,
                       TESKEditor* editor)
    : LibraryBrowser(parent, *variant.profile, library, editor), fVariant(variant)
{
    Build();
    if (!variant.rhythms)
    {
        if (DatabaseRecord* generator = library->FindRecord("Chord Generator", PhraseDB::kGeneratorGroup))
        {
            fCurrentPhrase = DefinitionOf(generator);
            UpdatePreviewPane(fCurrentPhrase);
            // Its group is opened; the list is not scrolled before it has its size (a scroll made then would
            // depend on the layouts that follow).
            ListModel()->ExpandGroup(PhraseDB::kGeneratorGroup);
            ListModel()->SelectRecord(generator, false);
            fCurrent = generator;
        }
        Subscribe("PhraseSelectionChanged");
        // The Composition page asks whether the choice is already sounding here before it previews the
        // replaced phrase; the answer goes with this browser.
        if (auto* songEditor = dynamic_cast<SongEditorContext*>(
                parent != nullptr ? parent->FindChild("songeditor") : nullptr))
        {
            std::weak_ptr<UIPhraseDB*> alive = fAlive;
            songEditor->phraseBrowserPreview = [alive]() -> int32_t
            {
                const std::shared_ptr<UIPhraseDB*> browser = alive.lock();
                if (browser == nullptr) return -1;
                return (*browser)->OneClickPreview() ? 1 : 0;
            };
        }
    }
    else
    {
        UpdatePreviewPane(nullptr);
    }
    DeclareSelectionTopic(variant.selectionTopic);
}

UIPhraseDB::~UIPhraseDB()
{
    RemoveNotification(fVariant.selectionTopic);
}

std::span<const browser_kind_entry> UIPhraseDB::KindEntries() const
{
    return fVariant.kinds;
}

PhraseDef* UIPhraseDB::DefinitionOf(DatabaseRecord* record) const
{
    if (fVariant.rhythms) return static_cast<RhythmDB*>(Library())->GetPhraseDef(record);
    return static_cast<PhraseDB*>(Library())->GetPhraseDef(record);
}

std::vector<uint32_t> UIPhraseDB::AcceptedDrops() const
{
    return {drag_code::kPhrase, drag_code::kFiles};
}

// ---- the toolbar

void UIPhraseDB::AddOwnHeaderButtons(UIElement* row, int size)
{
    if (fVariant.replaceButton)
    {
        UIButton* link = HeaderButton(
            "link_phrase_button", FourCC("link"), true, 0.8f,
            "Phrase selection in the composition will select the same phrases in the "
            "library\nSelecting a phrase in "
            "the library will overwrite the selected phrases in the composition\nThis feature lets "
            "you replace all "
            "selected phrases with a single click!\n\nRight-click for phrase replacement options",
            size);
        link->SetClickHandler([this](UIButton* button) { OnOneClickReplaceButton(button); });
        row->AddChild(link);
    }
    UIButton* preview =
        HeaderButton("one_click_preview_button", FourCC("play"), true, 1.0f, fVariant.previewTooltip, size);
    preview->SetClickHandler([this](UIButton* button) { OnOneClickPreviewButton(button); });
    row->AddChild(preview);
    UIButton* reload =
        HeaderButton("reload_phrases", FourCC("refr"), false, 0.8f, fVariant.reloadTooltip, size);
    reload->SetClickHandler([this](UIButton*) { ReloadCustomPhrases(); });
    row->AddChild(reload);
}

void UIPhraseDB::OnOneClickReplaceButton(UIButton* button)
{
    if (button->LastButtons() == 1 || button->LastButtons() == 0)
    {
        fOneClickReplace = button->GetState() != 0 ? 1 : 0;
        ShowBubble(button, fOneClickReplace != 0 ? "One-click replace is active\n\nRight-click for options"
                                                 : "One-click replace was turned off");
        return;
    }
    // Any other button opens the options and leaves the toggle as it was.
    button->SetState(fOneClickReplace);
    auto* window = dynamic_cast<UIWindowBase*>(button->Window());
    if (window == nullptr || Editor() == nullptr) return;
    auto* choices = new UIElement(VERTICAL, "replace_options", 0, 0);
    int8_t& mode = Editor()->Preferences().link_phrase_replace_mode;
    static constexpr std::array<const char*, 3> kModes = {"Replace with New Phrase and Size",
                                                          "Replace Phrase, Trim to Original Size",
                                                          "Replace and Stretch to Fit Original Size"};
    for (size_t i = 0; i < kModes.size(); ++i)
    {
        const auto value = static_cast<int8_t>(i);
        auto* item = new UIButton(kModes[i], [&mode, value](UIButton*) { mode = value; });
        item->AddFlags(UI_RADIO_BUTTON);
        item->SetState(mode == value ? 1 : 0);
        choices->AddChild(item);
    }
    const PRect frame = button->GetFrame();
    const float x = std::floor((frame.left + frame.right) / 2);
    window->OpenStandardModalLayer(PRect(x, frame.bottom, x, frame.bottom), 1, choices,
                                   "Phrase Replacement Options", 0, 0, nullptr);
}

void UIPhraseDB::OnOneClickPreviewButton(UIButton* button)
{
    if (button->LastButtons() == 1 || button->LastButtons() == 0)
    {
        fOneClickPreview = button->GetState() != 0 ? 1 : 0;
        ShowBubble(button, fOneClickPreview != 0 ? "One-click preview is active\n\nRight-click for options"
                                                 : "One-click preview was turned off");
        return;
    }
    button->SetState(fOneClickPreview);
    auto* window = dynamic_cast<UIWindowBase*>(button->Window());
    if (window == nullptr) return;
    auto* choices = new UIElement(VERTICAL, "preview_options", 0, 0);
    const auto choice = [&](const char* label, int32_t value, bool on)
    {
        auto* item = new UIButton(label, [this, value](UIButton*) { fPreviewSource = value; });
        item->AddFlags(UI_RADIO_BUTTON);
        item->SetState(on ? 1 : 0);
        choices->AddChild(item);
    };
    choice(fVariant.previewChoice0, 0, fPreviewSource == 0);
    choice(fVariant.previewChoice1, 1, fPreviewSource != 0);
    // The rhythm browser has no velocity control.
    if (!fVariant.rhythms && Editor() != nullptr)
        if (UIElement* velocity =
                CreateUIElementFor(Editor()->Preferences().phrase_preview_velocity_multiplier,
                                   "Preview velocity:<AUTO>[0%  %0F %%   200%]{0.0f, 2.0f}(14.0)('Velocity "
                                   "multipler applied when "
                                   "previewing phrases')",
                                   [](UIElement*) {}))
        {
            velocity->SetName("preview_velocity");
            choices->AddChild(velocity);
        }
    const PRect frame = button->GetFrame();
    const float x = std::floor((frame.left + frame.right) / 2);
    window->OpenStandardModalLayer(PRect(x, frame.bottom, x, frame.bottom), 1, choices, "Preview Options", 0,
                                   0, nullptr);
}

bool UIPhraseDB::ReloadCustomPhrases()
{
    TESKEditor* editor = Editor();
    UIWindowBase* window = MainWindow();
    if (editor == nullptr) return false;
    if (fVariant.rhythms ? editor->CustomLoaders().IsLoadingRhythms()
                         : editor->CustomLoaders().IsLoadingPhrases())
    {
        if (window != nullptr)
            window->ShowFeedbackMessage(kFeedbackColour, 0, 0, fVariant.stillLoadingText, 0, 0, nullptr, 0, 0,
                                        true);
        return false;
    }
    const layer_id feedback = window != nullptr
                                  ? window->ShowFeedbackMessage(kFeedbackColour, 0, 0, fVariant.reloadingText,
                                                                0, 0, "Please wait.", 0, 0, false)
                                  : 0;
    bool reloaded = false;
    PLock& lock = fVariant.rhythms ? editor->CustomLoaders().GetRhythmLoaderLock()
                                   : editor->CustomLoaders().GetPhraseLoaderLock();
    if (lock.TryLock())
    {
        fCurrent = nullptr;
        fCurrentPhrase = nullptr;
        if (fVariant.rhythms)
        {
            auto* rhythms = static_cast<RhythmDB*>(Library());
            rhythms->UnloadCustomRhythms();
            RefreshList();
            rhythms->LoadCustomRhythms(editor->CustomLoaders().GetCustomRhythmFolder().String());
        }
        else
        {
            auto* phrases = static_cast<PhraseDB*>(Library());
            phrases->UnloadCustomFolder();
            RefreshList();
            phrases->LoadCustomFolder(editor->CustomLoaders().GetCustomPhraseFolder().String());
        }
        RefreshList();
        lock.Unlock();
        reloaded = true;
    }
    if (window != nullptr && feedback != 0 && window->HasLayer(feedback))
        window->CloseLayer(feedback, true, false);
    return reloaded;
}

// ---- selection and preview

void UIPhraseDB::BuildPreviewPhrase(const PhraseDef* definition)
{
    PhraseDef empty;
    // An empty rhythm preview still spans a bar.
    if (fVariant.rhythms) empty.length = 1024;
    PhraseInstance built(definition != nullptr ? definition : &empty);
    if (built.length == 0) built.length = built.definition.length;
    if (built.definition.length == 0) built.definition.length = built.length;
    built.edit_notes = built.definition.notes;
    built.rendered_notes = built.definition.notes;
    built.edit_notes.length = built.definition.length;
    built.rendered_notes.length = built.definition.length;
    ResolveOverDefaultPreviewHarmony(built);
    fPreviewPhrase.CopyFrom(built);
    fPreviewPhrase.edit_notes = built.edit_notes;
}

void UIPhraseDB::UpdatePreviewPane(const PhraseDef* definition)
{
    if (definition != nullptr) BuildPreviewPhrase(definition);
    if (fPreviewPane == nullptr) return;
    UIElementWindow* window = fPreviewPane->Window();
    if (window != nullptr && !window->TryLockWindow()) return;
    const int32_t length = fPreviewPhrase.GetLength();
    fPreviewPane->SetTickRange(fPreviewPhrase.start, fPreviewPhrase.start + QuantizeTicksUp(length, 256));
    fPreviewPane->ComputeNoteRange();
    fPreviewPane->Invalidate();
    if (window != nullptr) window->UnlockWindow();
}

void UIPhraseDB::BuildPreviewArea(UIElement* area)
{
    RTSongRendererHandler* hub = Editor() != nullptr ? Editor()->PlaybackHub() : nullptr;
    auto* roll = new BrowserPreviewRoll(hub, &fPreviewPhrase, fVariant.paneName);
    roll->SetSizeLimits(64, 64000, kPreviewHeight, kPreviewHeight, 1, 0);
    roll->SetNoteAreaHeight(static_cast<float>(kPreviewHeight));
    roll->SetTickRange(0, 1024);
    roll->ZoomToFitWidth(static_cast<float>(kPreviewFitWidth));
    roll->SetHelpText("Phrase preview");
    fPreviewPane = roll;
    auto* row = new UIElement(HORIZONTAL, "phrasedb_preview_row", 0, 0);
    row->AddChild(roll);
    area->AddChild(row);
}

void UIPhraseDB::ShowPreview()
{
    UpdatePreviewPane(fCurrentPhrase);
}

void UIPhraseDB::OnListSelection(DatabaseRecord* record, bool, bool invoked)
{
    fCurrent = record;
    if (record == nullptr)
    {
        fCurrentPhrase = nullptr;
        Broadcast(fVariant.selectionTopic, nullptr, nullptr, 0, nullptr, false);
    }
    else
    {
        fCurrentPhrase = DefinitionOf(record);
        // A double-click opens the phrase for editing; the selection is still published so that the
        // composition follows.
        if (invoked) OpenRecordForEditing(record);
        Broadcast(fVariant.selectionTopic, nullptr, fCurrentPhrase,
                  fVariant.rhythms ? 0u : static_cast<uint32_t>(fOneClickReplace), nullptr, false);
    }
    BuildPreviewPhrase(fCurrentPhrase);
    // The chord palette plays the phrase browser's chord-selector preview; the browser plays its own, and
    // the rhythm browser plays both of its kinds.
    if (fOneClickPreview != 0 && (fPreviewSource != 0 || fVariant.rhythms)) PlayPreviewThroughTrack();
    if (fOneClickPreview != 0 && fPreviewSource == 0 && !fVariant.rhythms) PreviewWithChordSelector();
    if (fShowPreview != 0) UpdatePreviewPane(nullptr);
}

bool UIPhraseDB::PlayPreviewThroughTrack()
{
    TESKEditor* editor = Editor();
    AudioRenderer* output = editor != nullptr ? editor->GetAudioRenderer() : nullptr;
    Song* song = editor != nullptr ? editor->GetSong() : nullptr;
    if (output == nullptr) return false;
    // The last preview stops before the next: every note sent gets its note-off.
    output->StopAllNotes(song);
    if (fCurrentPhrase == nullptr) return false;
    Track* track = nullptr;
    if (fVariant.rhythms && fPreviewSource == 0)
    {
        track = editor->Previews().GetPreviewTrack(PreviewRole::Rhythm);
    }
    else if (song != nullptr)
    {
        for (Track* each : song->tracks)
            if (each->selected != 0)
            {
                track = each;
                break;
            }
        if (track == nullptr) track = song->tracks.ItemAt(0);
    }
    if (track == nullptr)
    {
        if (UIWindowBase* window = MainWindow())
            window->ShowFeedbackMessage(0xAE0000, 0, 0, "No tracks found for the instrument", 0, 0, nullptr,
                                        0, 0, true);
        return false;
    }
    fSoundingPreview.CopyFrom(fPreviewPhrase);
    if (!fVariant.rhythms && editor != nullptr)
        ScalePreviewVelocities(fSoundingPreview.rendered_notes,
                               editor->Preferences().phrase_preview_velocity_multiplier);
    output->PlayPhrase(track, &fSoundingPreview);
    return true;
}

void ScalePreviewVelocities(PhraseNoteList& notes, float multiplier)
{
    if (multiplier == 1.0f) return;
    for (int i = 0; i < notes.CountEvents(); ++i)
    {
        PhraseNoteEvent& note = notes.EventAt(i);
        const float scaled = std::round(static_cast<float>(DefaultLevelVelocity(note.level)) * multiplier);
        note.level = static_cast<int8_t>(std::clamp(static_cast<int>(scaled), 1, 127));
    }
}

void UIPhraseDB::OnEvent(const char* name, PMessage*)
{
    if (PhraseBrowserNameIs(name, "PhraseSelectionChanged") && fOneClickReplace != 0) SelectLinkedPhrases();
}

void UIPhraseDB::SelectLinkedPhrases()
{
    TESKEditor* editor = Editor();
    Song* song = editor != nullptr ? editor->GetSong() : nullptr;
    if (song == nullptr) return;
    std::vector<DatabaseRecord*> found;
    for (Track* track : song->tracks)
        for (PhraseInstance* phrase : track->phrases)
        {
            if (phrase->selected == 0) continue;
            DatabaseRecord* record =
                Library()->FindRecord(phrase->definition.name.String(), phrase->definition.category.String());
            if (record != nullptr && std::find(found.begin(), found.end(), record) == found.end())
                found.push_back(record);
        }
    if (found.empty()) return;
    // Selected without a list notification: nothing is broadcast and nothing in the composition replaced.
    {
        PAutoLock lock(Library()->GetLock());
        ListModel()->ClaimDatabase();
        for (DatabaseRecord* record : Library()->Records())
            record->SetFlag(record_flag::kSelected, false);
        for (DatabaseRecord* record : found)
            record->SetFlag(record_flag::kSelected);
    }
    ListModel()->RegenerateList();
    if (UIListItem* row = ListModel()->RowOfRecord(found.front()))
    {
        for (UIListItem* ancestor = row->parent; ancestor != nullptr; ancestor = ancestor->parent)
            ListModel()->List()->SetExpanded(ancestor, true);
        ListModel()->List()->ScrollToItem(row);
    }
}

// ---- drops and drags

void UIPhraseDB::OnListDrop(PMessage* message, UIListItem* row)
{
    if (message == nullptr) return;
    const auto groupOf = [&](PMessage* out)
    {
        if (row == nullptr) return;
        auto* record = static_cast<DatabaseRecord*>(row->data);
        const char* group = record != nullptr ? Library()->GetRecordGroup(record) : nullptr;
        if (group != nullptr && *group != 0) out->AddString("group", group);
    };
    PMessage out;
    // A phrase dragged out of a lane or another browser waits by ticket: it is taken here and handed on under
    // a new ticket, which the save takes; one the save never takes is given back below.
    int32_t handedOn = 0;
    if (message->what == drag_code::kPhrase)
    {
        void* pointer = nullptr;
        PhraseDef* definition = nullptr;
        if (message->FindPointer("phrasedef", &pointer) == 0 && pointer != nullptr)
            definition = static_cast<PhraseDef*>(pointer);
        else if (message->FindPointer("phrase", &pointer) == 0 && pointer != nullptr)
            definition = static_cast<PhraseDef*>(pointer);
        std::unique_ptr<PhraseDef> taken;
        if (definition == nullptr)
        {
            int32_t ticket = 0;
            // A lane's drag carries the whole phrase under "phrasedef" and its rhythm under "phrase".
            if (message->FindInt32("phrasedef", &ticket) == 0) taken = DraggedPhrases().Take(ticket);
            if (message->FindInt32("phrase", &ticket) == 0)
            {
                std::unique_ptr<PhraseDef> rhythm = DraggedPhrases().Take(ticket);
                if (!taken) taken = std::move(rhythm);
            }
            definition = taken.get();
        }
        if (definition == nullptr) return;
        out.what = fVariant.saveCode;
        groupOf(&out);
        const auto addDefinition = [&](const char* field)
        {
            if (taken)
                out.AddInt32(field, handedOn);
            else
                out.AddPointer(field, definition);
        };
        // The name is read before the copy goes on.
        std::string name = definition->name.String();
        if (fVariant.rhythms)
        {
            // A rhythm is proposed under its rhythm generator's name when it has one.
            const bool named =
                definition->rhythm_generator != nullptr && !definition->rhythm_generator->name.IsEmpty();
            if (named) name = definition->rhythm_generator->name.String();
        }
        if (taken) handedOn = DraggedPhrases().Put(std::move(taken));
        addDefinition("phrasedef");
        if (fVariant.rhythms) addDefinition("phrase");
        out.AddString("name", name.c_str());
    }
    else if (message->what == drag_code::kFiles)
    {
        const char* file = nullptr;
        if (message->FindString("file", &file) != 0) return;
        out.what = fVariant.importCode;
        groupOf(&out);
        for (int i = 0; message->FindString("file", &file, i) == 0; ++i)
            out.AddString("file", file);
    }
    else
    {
        return;
    }
    if (sendToInspector)
        sendToInspector(&out);
    else if (ContextRef inspector = Context::FindByName(kPhraseInspectorContext))
        inspector->SendMessage(&out, false, 0);
    if (handedOn != 0) DraggedPhrases().Take(handedOn);
}

std::unique_ptr<PDrawSurface> UIPhraseDB::DragPicture(DatabaseRecord* record)
{
    PhraseDef* definition = record != nullptr ? DefinitionOf(record) : nullptr;
    return definition != nullptr
               ? PhraseTakePicture(*definition, kPhraseDragPictureWidth, kPhraseDragPictureHeight)
               : nullptr;
}

BrowserRowThumbnail::Painter UIPhraseDB::RowPainter() const
{
    // The rhythm browser is built inside this constructor: the variant, not the class, tells them apart.
    return fVariant.rhythms ? &RhythmRowPicture : &PhraseRowPicture;
}

std::unique_ptr<PDrawSurface> UIPhraseDB::PropertiesPicture(DatabaseRecord* record)
{
    PhraseDef* definition = record != nullptr ? DefinitionOf(record) : nullptr;
    return definition != nullptr ? PhraseTakePicture(*definition, 160, 64) : nullptr;
}

void UIPhraseDB::AddDragFields(DatabaseRecord* record, PMessage* message, bool alternate)
{
    std::vector<DatabaseRecord*> selected;
    if (alternate)
        for (DatabaseRecord* each : ListModel()->Records().VisibleRecords())
            if (each->HasFlag(record_flag::kSelected)) selected.push_back(each);
    PhraseDragMessage(record, message, alternate, selected);
}

// ---- properties

bool UIPhraseDB::IsGenerator(const DatabaseRecord* record) const
{
    if (record == nullptr) return false;
    const PhraseDef* definition = DefinitionOf(const_cast<DatabaseRecord*>(record));
    return (definition->flags & PhraseDef::kGenerated) != 0;
}

bool UIPhraseDB::IsRemovable(const DatabaseRecord* record) const
{
    return record != nullptr && !(record->HasFlag(record_flag::kBuiltIn) && IsGenerator(record));
}

const char* UIPhraseDB::RemoveTooltip(bool several) const
{
    return several ? fVariant.removeManyTooltip : fVariant.removeOneTooltip;
}

bool UIPhraseDB::AddRecordProperties(UIElement* group, DatabaseRecord* record)
{
    PhraseDef* definition = DefinitionOf(record);
    const bool generator = (definition->flags & PhraseDef::kGenerated) != 0;
    if (generator && definition->name == kDemoGeneratorName)
    {
        group->AddChild(
            new UIString("Vidude Zazavev can be inserted\nbetween two phrases.", nullptr, 0xFF0000, true));
        return false;
    }
    if (std::unique_ptr<PDrawSurface> picture = PropertiesPicture(record))
        group->AddChild(new BrowserRecordPicture(std::move(picture), "record_picture"));
    auto button = [](const char* label, const char* tooltip, std::function<void(UIButton*)> action)
    {
        auto* made = new UIButton(label, std::move(action));
        made->SetName(label);
        made->SetHelpText(tooltip);
        made->SetSizeLimits(-1, -1, -1, -1, 0, 0.5f);
        return made;
    };
    auto insert = [this](UIButton* pressed)
    {
        if (auto* window = dynamic_cast<UIWindowBase*>(pressed->Window())) window->CloseTransientLayer();
        InsertSelectedPhrase();
    };
    auto remove = [this](UIButton* pressed)
    {
        if (auto* window = dynamic_cast<UIWindowBase*>(pressed->Window())) window->CloseTransientLayer();
        RemoveSelected();
    };
    auto* row = new UIElement(HORIZONTAL, "phrase_actions", 0.5f, 0);
    if (generator)
    {
        row->AddChild(button("Insert", kInsertGeneratorTooltip, insert));
        if (!IsRemovable(record))
        {
            group->AddChild(row);
            return false;
        }
        row->AddChild(button("Remove", RemoveTooltip(false), remove));
        group->AddChild(row);
        return true;
    }
    row->AddChild(button("Edit", fVariant.editTooltip,
                         [this](UIButton* pressed)
                         {
                             if (auto* window = dynamic_cast<UIWindowBase*>(pressed->Window()))
                                 window->CloseTransientLayer();
                             OpenRecordForEditing(ListModel()->GetSelectedRecord(0));
                         }));
    row->AddChild(button("Insert", kInsertPhraseTooltip, insert));
    row->AddChild(button("Remove", RemoveTooltip(false), remove));
    group->AddChild(row);
    if (!fVariant.rhythms)
    {
        group->AddChild(
            button("Open in MIDI Recaster",
                   "Recast the phrase in the MIDI Recaster; its 'Apply changes' writes the result "
                   "back to this phrase",
                   [this](UIButton* pressed)
                   {
                       if (auto* window = dynamic_cast<UIWindowBase*>(pressed->Window()))
                           window->CloseTransientLayer();
                       OpenRecordInRecaster(ListModel()->GetSelectedRecord(0));
                   }));
        UIButton* selector = button("Open Chord Selector For Preview",
                                    "Open the Chord Selector to choose the chord, scale and instrument of "
                                    "the preview",
                                    [this](UIButton* pressed)
                                    {
                                        if (auto* window = dynamic_cast<UIWindowBase*>(pressed->Window()))
                                            window->CloseTransientLayer();
                                        OpenChordSelectorForPreview();
                                    });
        group->AddChild(selector);
    }
    const std::string path = Library()->GetSourceFile(record->file) != nullptr
                                 ? Library()->GetSourceFile(record->file)
                                 : std::string();
    UIButton* explorer = button("Show In Explorer", "Show the phrase's file in the file manager",
                                [path](UIButton*) { ShowInExplorer(path); });
    explorer->SetEnabled(!path.empty());
    group->AddChild(explorer);
    return true;
}

bool UIPhraseDB::PreviewWithChordSelector()
{
    TESKEditor* editor = Editor();
    if (editor == nullptr) return false;
    // The phrase is read during the call only.
    PMessage preview(kPreviewPhraseWithChordSelector);
    preview.AddPointer("phrase", fCurrentPhrase);
    return editor->GetCommandTable().Dispatch(*editor, preview);
}

bool UIPhraseDB::OpenChordSelectorForPreview()
{
    TESKEditor* editor = Editor();
    if (editor == nullptr) return false;
    PMessage open(kOpenChordSelectorForPreview);
    open.AddInt32("kind", kChordSelectorPhraseBrowserPreview);
    return editor->GetCommandTable().Dispatch(*editor, open);
}

bool UIPhraseDB::ShowInExplorer(const std::string& path)
{
    return StartShowInFileManager(path.c_str());
}

bool UIPhraseDB::OpenRecordForEditing(DatabaseRecord* record)
{
    PhraseDef* definition = record != nullptr ? DefinitionOf(record) : nullptr;
    if (definition == nullptr) return false;
    const PhraseController* generator = definition->note_generator.get();
    const bool motive = definition->IsGenerated() && generator != nullptr &&
                        std::string_view(generator->name.String()) == "Motive Generator";
    ContextRef page = Context::FindByName(motive ? "melodyeditor" : "phraseeditor");
    if (!page) return false;
    PMessage open(FourCC("EdLi"));
    open.AddPointer("record", record);
    return page->MessageReceived(&open);
}

bool UIPhraseDB::OpenRecordInRecaster(DatabaseRecord* record)
{
    if (record == nullptr || DefinitionOf(record) == nullptr) return false;
    ContextRef recaster = Context::FindByName("midirecaster");
    if (!recaster) return false;
    // The recaster shows its page once it has the phrase.
    PMessage open(FourCC("EdLi"));
    open.AddPointer("record", record);
    return recaster->MessageReceived(&open);
}

bool UIPhraseDB::InsertSelectedPhrase()
{
    TESKEditor* editor = Editor();
    Song* song = editor != nullptr ? editor->GetSong() : nullptr;
    DatabaseRecord* record = ListModel()->GetSelectedRecord(0);
    if (song == nullptr || record == nullptr || song->tracks.CountItems() == 0) return false;
    Track* target = song->tracks.ItemAt(0);
    for (Track* track : song->tracks)
        if (track->selected != 0)
        {
            target = track;
            break;
        }
    const int32_t position = editor->GetSongViewPort().Cursor();
    auto instance = std::make_unique<PhraseInstance>(DefinitionOf(record));
    if (instance->definition.length == 0)
    {
        int32_t cache = 0;
        instance->definition.length =
            GetGenerationLength(&cache, song->GetTimeSignatureAt(position).Packed());
    }
    instance->definition.flags |= PhraseDef::kRegenerate;
    instance->length = instance->definition.length;
    instance->selected = 1;
    PhraseInstance* placed = instance.get();
    if (!target->AddPhrase(placed, position)) return false;
    instance.release();
    editor->GetSongViewPort().SetTimelinePosition(position + placed->length);
    Broadcast("TrackContentsChanged", nullptr, target, 0, nullptr, true);
    editor->Do("Phrase '%s' added at %.2f", placed->definition.name.String(), position / 256.0);
    return true;
}

// ---- tokens

void UIPhraseDB::AddOwnTokenRows(UIElement* tokens, UIElement* meanings) const
{
    const std::array<std::array<const char*, 2>, 4> kRows = {{
        {"{namewithlength}", "phrase name and length (length not displayed for generators)"},
        {fVariant.rhythms ? "{rhythmkind}" : "{phrasekind}",
         fVariant.rhythms ? "1 for sample rhythms, 2 for custom rhythm patterns"
                          : "1 for generators, 2 for samples, 4 for custom phrases"},
        {"{length}", "length of phrase in beats as an integer number"},
        {"{lengthbeats}", "length of phrase for display purposes ('beats' is displayed)"},
    }};
    browser_tokens::AddHeading(tokens, meanings, fVariant.tokenHeading);
    for (const auto& row : kRows)
        browser_tokens::AddRow(tokens, meanings, row[0], row[1]);
    browser_tokens::AddRow(tokens, meanings, "", "");
}

void UIPhraseDB::AddTokenExamples(UIElement* tokens, UIElement* meanings) const
{
    static constexpr std::array<std::array<const char*, 2>, 4> kExamples = {{
        {"Display only 8 beat long phrases", "Type '{length}==8' in the search field"},
        {"Display only phrases where the\npath contains a string",
         "Type '{fullpath}$\"string\"' in the search field\n "},
        {"Display phrases with a tag", "Type '{tagname}!=\"\"' in the search field"},
        {"Display phrases with a tag value", "Type '{tagname}==value' in the search field"},
    }};
    browser_tokens::AddRow(tokens, meanings, "", "");
    browser_tokens::AddHeading(tokens, meanings, "Examples");
    for (const auto& row : kExamples)
        browser_tokens::AddRow(tokens, meanings, row[0], row[1]);
}

// ---- registration

void RegisterLibraryBrowsers(TESKEditor& editor)
{
    editor.GetPanelRegistry().Fill(
        "UIPhraseDB",
        [](TESKEditor& owner, PanelBuildOutput&)
        {
            PhraseDB* phrases = GetPhraseDB();
            Context* bus = owner.GetBusContext();
            if (phrases == nullptr || bus == nullptr) return false;
            new UIPhraseDB(bus, phrases, &owner);
            return true;
        },
        false);
    editor.GetPanelRegistry().Fill(
        "UIRhythmDB",
        [](TESKEditor& owner, PanelBuildOutput&)
        {
            RhythmDB* rhythms = GetRhythmDB();
            Context* bus = owner.GetBusContext();
            if (rhythms == nullptr || bus == nullptr) return false;
            new UIRhythmDB(bus, rhythms, &owner);
            return true;
        },
        false);
    editor.GetPanelRegistry().Fill(
        "UIScaleDB",
        [](TESKEditor& owner, PanelBuildOutput&)
        {
            ScaleDB* scales = GetScaleDB();
            Context* bus = owner.GetBusContext();
            if (scales == nullptr || bus == nullptr) return false;
            new UIScaleDB(bus, scales, &owner);
            return true;
        },
        false);
    editor.GetPanelRegistry().Fill(
        "UIChordDB",
        [](TESKEditor& owner, PanelBuildOutput&)
        {
            ChordDB* chords = GetChordDB();
            Context* bus = owner.GetBusContext();
            if (chords == nullptr || bus == nullptr) return false;
            new UIChordDB(bus, chords, &owner);
            return true;
        },
        false);
    editor.GetPanelRegistry().Fill(
        "UIInstrumentDB",
        [](TESKEditor& owner, PanelBuildOutput&)
        {
            InstrumentDB* instruments = GetInstrumentDB();
            Context* bus = owner.GetBusContext();
            if (instruments == nullptr || bus == nullptr) return false;
            new UIInstrumentDB(bus, instruments, &owner);
            return true;
        },
        false);
    editor.GetPanelRegistry().Fill(
        "UIProgressionDB",
        [](TESKEditor& owner, PanelBuildOutput&)
        {
            ChordProgressionDB* progressions = GetChordProgressionDB();
            Context* bus = owner.GetBusContext();
            if (progressions == nullptr || bus == nullptr) return false;
            new UIProgressionDB(bus, progressions, &owner);
            return true;
        },
        false);
    editor.GetPanelRegistry().Fill(
        "UITrackTemplateDB",
        [](TESKEditor& owner, PanelBuildOutput&)
        {
            TrackTemplateDB* templates = GetTrackTemplateDB();
            Context* bus = owner.GetBusContext();
            if (templates == nullptr || bus == nullptr) return false;
            new UITrackTemplateDB(bus, templates, &owner);
            return true;
        },
        false);
    RegisterFileBrowser(editor);
    RegisterCurveBrowser(editor);
}
