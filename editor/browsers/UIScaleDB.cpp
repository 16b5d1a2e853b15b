/*
 * Shows the scale library as a browser page, plays and draws the selected scale, and edits it in a
 * properties panel. A list selection enters through OnListSelection, which stores the record with
 * its scale and then serves listeners, the sound preview and the keyboard. Edits run the other
 * way: a keyboard, button or text field writes into the scale or its record, the record is marked
 * changed, the library saved and the list refreshed, in that order. The two sound previews share
 * the editor's playback hub but register under different owners, so each can be found and stopped
 * separately.
 */
#include "editor/browsers/UIScaleDB.h"

#include "editor/EditorOptionValues.h"
#include "editor/TESKEditor.h"
#include "editor/browsers/BrowserPreviewButton.h"
#include "editor/browsers/BrowserTokens.h"
#include "editor/chords/ChordDragImages.h"
#include "editor/chords/UIKeyboard.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "library/Database2.h"
#include "library/DatabaseRecord.h"
#include "library/TagList.h"
#include "model/song/PreviewSongs.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "theory/Scale.h"
#include "theory/ScaleDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/widgets/UITagList.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace
{
// Each kind has a bit of its own, from 1 to 64, so kinds can be told apart in a combined mask.
// AddOwnTokenRows spells out the same numbers for users of {scalekind}, so a change here has to be
// repeated there.
constexpr std::array<browser_kind_entry, 7> kScaleKinds = {{
    {"Major", 1},
    {"Harmonic Major", 2},
    {"Melodic Major", 4},
    {"Minor", 8},
    {"Harmonic Minor", 16},
    {"Melodic Minor", 32},
    {"Other", 64},
}};
// One name serves the declaration in the constructor, the broadcast in OnListSelection and the
// removal in the destructor; the three have to agree.
constexpr const char* kScaleSelected = "ScaleSelected";
} // namespace

UIScaleDB::UIScaleDB(Context* parent, ScaleDB* library, TESKEditor* editor)
    : LibraryBrowser(parent, browser_profiles::kScales, library, editor)
{
    // Called from this body and not left to the base constructor, because virtual calls reach this
    // class's overrides only once the base part is complete. The members already have their
    // initial values here, so a keyboard pointer stored during the build is kept.
    Build();
    UpdateScaleKeyboard();
    DeclareSelectionTopic(kScaleSelected);
}

UIScaleDB::~UIScaleDB()
{
    // Balances DeclareSelectionTopic in the constructor, so the topic does not outlast the browser
    // that broadcasts it.
    RemoveNotification(kScaleSelected);
}

std::span<const browser_kind_entry> UIScaleDB::KindEntries() const
{
    // The span refers to a constant with static storage, so callers may keep it beyond this call.
    return kScaleKinds;
}

void UIScaleDB::AddOwnHeaderButtons(UIElement* row, int size)
{
    // Built as a toggle: its state is read back in OnOneClickPreviewButton and turned into the
    // flag that OnListSelection tests.
    UIButton* preview =
        HeaderButton("one_click_preview_button", FourCC("play"), true, 1.0f,
                     "One-click preview.\nThe scale preview instrument is used for the preview.", size);
    preview->SetClickHandler([this](UIButton* button) { OnOneClickPreviewButton(button); });
    row->AddChild(preview);
}

void UIScaleDB::OnOneClickPreviewButton(UIButton* button)
{
    // Only the flag changes here. Turning the preview on makes no sound until the next selection,
    // and turning it off does not stop a scale that is already playing.
    fOneClickPreview = button->GetState() != 0 ? 1 : 0;
    ShowBubble(button,
               fOneClickPreview != 0 ? "One-click preview is active" : "One-click preview was turned off");
}

void UIScaleDB::BuildPreviewArea(UIElement* area)
{
    // Keys 0 to 11 make one octave, one key for each pitch class, which is the range
    // UpdateScaleKeyboard marks. The last argument differs from the keyboards of the properties
    // panel, which pass true. fKeyboard is a plain pointer into the element tree; ElementsGone
    // resets it when the elements go.
    fKeyboard = new UIKeyboard(0, 11, kKeyboardHeight, false);
    fKeyboard->SetName("scale_preview");
    fKeyboard->SetSizeLimits(-1, -1, -1, -1, 0, 0.5f);
    area->AddChild(fKeyboard);
}

void UIScaleDB::UpdateScaleKeyboard()
{
    // The keyboard does not exist before the preview area is built, nor after ElementsGone, yet
    // selections may still arrive then.
    if (fKeyboard == nullptr) return;
    UIElementWindow* window = fKeyboard->Window();
    // A keyboard that is not attached yet has no window to lock. The result is remembered so that
    // the unlock at the end matches a lock that was really taken.
    const bool locked = window != nullptr && window->TryLockWindow();
    // Old marks are removed first, so with no current scale the keyboard ends up empty and without
    // a highlighted root.
    fKeyboard->ClearSelectionAndLabels();
    fKeyboard->highlightNote1 = UIKeyboard::kNoHighlight;
    if (fCurrentScale != nullptr)
    {
        // Asks the scale about each pitch class in turn, so the order of its note list does not
        // matter. A major scale marks 0, 2, 4, 5, 7, 9 and 11.
        for (int pitch = 0; pitch < 12; ++pitch)
            if (fCurrentScale->ContainsNote(pitch)) fKeyboard->SetSelection(pitch, 1);
        fKeyboard->highlightNote1 = ScaleRootKey(*fCurrentScale);
    }
    fKeyboard->Invalidate();
    if (locked) window->UnlockWindow();
}

void UIScaleDB::OnListSelection(DatabaseRecord* record, bool, bool)
{
    // A null record means nothing is selected: both pointers become null together, so the scale
    // never belongs to another record than fCurrent.
    fCurrent = record;
    fCurrentScale = record != nullptr ? GetScaleOfRecord(record) : nullptr;
    // Listeners are told before any sound or drawing, and also when the selection is cleared, in
    // which case they receive a null scale.
    Broadcast(kScaleSelected, nullptr, fCurrentScale, 0, nullptr, false);
    // Runs for a cleared selection too: PlayScalePreview then ends the sounding preview and starts
    // nothing.
    if (fOneClickPreview != 0) PlayScalePreview();
    if (fShowPreview != 0) UpdateScaleKeyboard();
}

bool UIScaleDB::PlayScalePreview()
{
    TESKEditor* editor = Editor();
    RTSongRendererHandler* hub = editor != nullptr ? editor->PlaybackHub() : nullptr;
    if (hub == nullptr) return false;
    // The browser's own preview, registered under it, ends before the next starts.
    {
        // The renderer found in the hub is used only while the hub's lock is held, so the lookup,
        // the test and Finish share one scope. The scope closes before the new renderer is added.
        // If the lock is not obtained, no lookup is made.
        PAutoLock lock(hub->RendererLock());
        RTSongRenderer* playing = lock ? hub->FindRenderer(this) : nullptr;
        if (playing != nullptr && playing->IsPlaying()) playing->Finish(false);
    }
    // Tested after the old preview has been ended, not before, so that selecting nothing silences
    // it.
    if (fCurrentScale == nullptr) return false;
    // The preview track supplies just the instrument; the notes come from the song made for the
    // scale.
    Track* preview = editor->Previews().GetPreviewTrack(PreviewRole::Scale);
    if (preview == nullptr) return false;
    std::unique_ptr<Song> song = preview_songs::CreatePreviewSong(*fCurrentScale, &preview->GetInstrument());
    if (song == nullptr) return false;
    // The renderer owns the song and leaves the hub when the scale has sounded.
    auto* renderer = new RTSongRenderer(song.release(), true, true);
    // The renderer counts as handed over only if the hub accepted it and still lists it. Otherwise
    // it is deleted here, and the song it owns goes with it. The second argument is the key under
    // which the next call finds this renderer.
    if (hub->AddRenderer(renderer, this) == nullptr || !hub->HasRenderer(renderer))
    {
        delete renderer;
        return false;
    }
    // Comes after registration, so a renderer the hub refused is never prepared.
    renderer->Prepare(0, 0, -1, false);
    return true;
}

// ---- properties

bool UIScaleDB::RenameSelectedScale(const char* name)
{
    // Index 0 is the first of possibly several selected rows; the others keep their names.
    DatabaseRecord* record = ListModel()->GetSelectedRecord(0);
    if (record == nullptr) return false;
    const char* text = name != nullptr ? name : "";
    // The name is held twice, in the record that the list shows and in the scale itself. Both are
    // set here so they stay equal; a null name is stored as an empty one.
    record->name.SetTo(text);
    if (Scale* scale = GetScaleOfRecord(record)) scale->name.SetTo(text);
    // Marked before Save, so that the save finds the record among the changed ones. The list is
    // refreshed last and then shows the new name.
    Library()->MarkRecordChanged(record);
    Library()->Save();
    RefreshList();
    return true;
}

bool UIScaleDB::RegroupSelectedScale(const char* group)
{
    DatabaseRecord* record = ListModel()->GetSelectedRecord(0);
    if (record == nullptr) return false;
    // Typing a group name that does not exist yet creates the group. A null name is looked up as
    // the empty string. The scale object itself is not touched, since the group belongs to the
    // record.
    record->group = Library()->FindOrAddGroup(group != nullptr ? group : "");
    Library()->MarkRecordChanged(record);
    Library()->Save();
    RefreshList();
    return true;
}

namespace
{
// Semitones above the root. The major list is both the content of a new scale and the "M" naming
// preset; the minor list is the "m" preset.
constexpr std::array<int, 7> kMajorNotes = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> kMinorNotes = {0, 2, 3, 5, 7, 8, 10};
constexpr std::array<const char*, 24> kRomanNumerals = {
    "I",    "II",  "III", "IV",  "V",    "VI",    "VII", "VIII", "IX",  "X",    "XI",    "XII",
    "XIII", "XIV", "XV",  "XVI", "XVII", "XVIII", "XIX", "XX",   "XXI", "XXII", "XXIII", "XXIV"};

// Numbers the selected keys upwards from the left and takes the label off the others. With 0, 2,
// 3, 5, 7, 8 and 10 selected, key 3 is the third one met and gets "III". At most twelve keys are
// counted, so the index stays within the table of 24 numerals. It has to run again after each
// change, because one added key shifts all numerals above it.
void LabelNamingKeys(UIKeyboard* keyboard)
{
    int rank = 0;
    for (int key = 0; key < 12; ++key)
        keyboard->SetLabel(key,
                           keyboard->IsSelected(key) ? kRomanNumerals[static_cast<size_t>(rank++)] : nullptr);
}

// Rebuilds the list from the keys, so the result is ascending, free of duplicates and limited to 0
// to 11, whatever the list held before. No selected key gives an empty list.
void FillList(ScaleNoteList& list, const UIKeyboard* keyboard)
{
    list.Clear();
    for (int key = 0; key < 12; ++key)
        if (keyboard->IsSelected(key)) list.Add(static_cast<int16_t>(key));
}
} // namespace

// Common commit of the three keyboards in the properties panel. It replaces one whole list with
// the keyboard's state, so calling it twice with the same keys gives the same scale. False means
// there was no selected scale or no keyboard, and nothing was written.
bool UIScaleDB::SetSelectedScaleList(ScaleList which, const UIKeyboard* keyboard)
{
    DatabaseRecord* record = ListModel()->GetSelectedRecord(0);
    Scale* scale = record != nullptr ? GetScaleOfRecord(record) : nullptr;
    if (scale == nullptr || keyboard == nullptr) return false;
    switch (which)
    {
    case ScaleList::Notes:
        FillList(scale->intervals, keyboard);
        break;
    case ScaleList::Naming:
        FillList(scale->namingNotes, keyboard);
        break;
    case ScaleList::NoChordRoot:
        FillList(scale->noChordBaseNotes, keyboard);
        break;
    }
    // The degree table has to follow the lists, so it is recomputed before the record is saved and
    // the list redrawn.
    scale->UpdateDegreeTable();
    Library()->MarkRecordChanged(record);
    Library()->Save();
    RefreshList();
    return true;
}

// Works as a toggle keyed by the button: the first call plays, a call during playback stops.
// Stopping also returns false, which is what makes the click handler release the button.
bool UIScaleDB::PreviewEditedNotes(const UIKeyboard* keyboard, UIButton* owner)
{
    TESKEditor* editor = Editor();
    RTSongRendererHandler* hub = editor != nullptr ? editor->PlaybackHub() : nullptr;
    if (hub == nullptr || keyboard == nullptr) return false;
    {
        PAutoLock lock(hub->RendererLock());
        RTSongRenderer* playing = lock ? hub->FindRenderer(owner) : nullptr;
        if (playing != nullptr && playing->IsPlaying())
        {
            playing->Finish(false);
            return false;
        }
    }
    Track* preview = editor->Previews().GetPreviewTrack(PreviewRole::Scale);
    if (preview == nullptr) return false;
    // The notes go into a temporary scale, so listening changes neither the library's scale nor
    // its record.
    Scale edited;
    FillList(edited.intervals, keyboard);
    edited.UpdateDegreeTable();
    std::unique_ptr<Song> song = preview_songs::CreatePreviewSong(edited, &preview->GetInstrument());
    if (song == nullptr) return false;
    auto* renderer = new RTSongRenderer(song.release(), true, true);
    // Registered under the button, not under the browser, so a one-click preview started by a
    // selection is not mistaken for this one.
    if (hub->AddRenderer(renderer, owner) == nullptr || !hub->HasRenderer(renderer))
    {
        delete renderer;
        return false;
    }
    // Ties the button to this renderer before playback is prepared, so that it does not stay
    // pressed once the preview is over.
    ReleaseButtonWhenPreviewStops(renderer, owner);
    renderer->Prepare(0, 0, -1, false);
    return true;
}

DatabaseRecord* UIScaleDB::AddNewScale()
{
    auto* scale = new Scale;
    scale->name.SetTo("New Scale");
    // The new scale starts with usable content, seven notes from 0 to 11, and its degree table is
    // computed before the library receives it.
    for (int note : kMajorNotes)
        scale->intervals.Add(static_cast<int16_t>(note));
    scale->UpdateDegreeTable();
    DatabaseRecord* record = static_cast<ScaleDB*>(Library())->AddScale(scale, false);
    if (record == nullptr) return nullptr;
    Library()->Save();
    // The refresh comes before the selection, so that the list already has a row for the new
    // record.
    RefreshList();
    ListModel()->SelectRecord(record, true);
    // Asks for the properties to be opened again at the place where they were last shown. The
    // record is not part of the message; it has been selected above.
    PMessage reopen(DatabaseUI::kPropertiesCode);
    reopen.AddBool("openleft", true);
    reopen.AddPoint("pos", LastPropertiesPosition());
    // Handled by the window's looper after the click that closes the current properties: the new ones open
    // on the window's thread, under its lock.
    reopen.target = this;
    if (UIWindowBase* window = MainWindow()) window->PostToLooper(reopen);
    return record;
}

bool UIScaleDB::AddRecordProperties(UIElement* group, DatabaseRecord* record)
{
    // May be null for a record without a scale. The three keyboards then start empty.
    Scale* scale = GetScaleOfRecord(record);
    const float indent = PFontManager::ScaleSize(2.0f);
    const int keyHeight = static_cast<int>(PFontManager::ScaleSize(5.0f));
    const int size = static_cast<int>(PFontManager::Get()->GetLineHeight());
    auto label = [group](const char* text) { group->AddChild(new UIString(text, nullptr, 0xF90000, false)); };
    // Makes an indented row with one keyboard and returns both, so that the caller can attach its
    // handler and put buttons to the right of the keys. The initial keys are selected before the
    // caller sets onChanged, so opening the panel does not save anything.
    auto keyboardRow = [&](const char* name, uint32_t colour, const ScaleNoteList* notes)
    {
        auto* row = new UIElement(HORIZONTAL, (std::string(name) + "_row").c_str(), 0, 0);
        row->SetSpacing(4);
        row->AddChild((new UIElement(0u, 0))->SetSizeLimits(indent, indent, 1, 1, 0, 0));
        auto* keyboard = new UIKeyboard(0, 11, keyHeight, true);
        keyboard->SetName(name);
        keyboard->SetSelectionColour(colour);
        keyboard->SetSizeLimits(-1, -1, -1, -1, 0, 0.5f);
        // Notes are folded into the single octave shown: a stored 14 selects key 2.
        if (notes != nullptr)
            for (int i = 0; i < notes->Count(); ++i)
                keyboard->SetSelection((*notes)[i] % 12, 1);
        row->AddChild(keyboard);
        group->AddChild(row);
        return std::pair(row, keyboard);
    };
    // An icon of 0 leaves a plain text button, as for "M" and "m"; another value turns it into an
    // icon button. The click handler starts empty and is set by the caller.
    auto smallButton = [size](const char* name, const char* text, const char* help, uint32_t icon)
    {
        auto* button = new UIButton(text, std::function<void(UIButton*)>());
        if (icon != 0) button->SetupAsIconButton(icon, icon, true, help, size, 0.8f, 0, 0);
        button->SetName(name);
        button->SetHelpText(help);
        button->SetSizeLimits(-1, -1, -1, -1, 0, 0.5f);
        return button;
    };

    label("Scale notes:");
    auto [notesRow, notes] =
        keyboardRow("scalekb", 0xFF0094FF, scale != nullptr ? &scale->intervals : nullptr);
    notes->onChanged = [this](UIKeyboard* keyboard) { SetSelectedScaleList(ScaleList::Notes, keyboard); };
    auto* preview = new UIButton("Preview", std::function<void(UIButton*)>());
    preview->SetupAsIconButton(FourCC("PLAY"), FourCC("PLAY"), false, nullptr, size, 0.8f, 0, 0);
    preview->SetName("Preview");
    preview->SetHelpText("Preview the scale using the scale preview instrument");
    preview->SetSizeLimits(-1, -1, -1, -1, 0, 0.5f);
    // The handler keeps its own copy of the keyboard pointer, because the local binding is gone by
    // the time of a click. It reads the keys as they are at that moment.
    preview->SetClickHandler(
        [this, notes = notes](UIButton* button)
        {
            // Covers both a preview that could not start and one that this click stopped: in
            // either case nothing plays and the button must not look pressed.
            if (!PreviewEditedNotes(notes, button)) button->SetState(0);
        });
    notesRow->AddChild(preview);

    label("Note naming based on (optional):");
    auto [namingRow, naming] =
        keyboardRow("scalekb2", 0xFF00D521, scale != nullptr ? &scale->namingNotes : nullptr);
    naming->SetHelpText(
        "The scale notes will be named according to these notes or scale.\nE.g. it is possible to "
        "name minor scale notes relative to \nthe major scale, like I, II, bIII, VI, V, bVI, "
        "bVII\nWhen empty, the scale notes are used as scale degrees denoted with roman numerals.");
    LabelNamingKeys(naming);
    // Labels are renewed before the commit, since adding or removing one key can renumber the keys
    // above it.
    naming->onChanged = [this](UIKeyboard* keyboard)
    {
        LabelNamingKeys(keyboard);
        SetSelectedScaleList(ScaleList::Naming, keyboard);
    };
    auto* namingButtons = new UIElement(HORIZONTAL, "naming_buttons", 0, 0);
    namingButtons->SetSpacing(2);
    // These three edit the scale that was selected when the editor was built.
    auto setNaming = [this, record, keyboard = naming](std::span<const int> keys)
    {
        // Every key is set on or off, so keys from the earlier naming do not remain. An empty span
        // finds no match and clears the keyboard, which is how the "X" button uses it.
        for (int key = 0; key < 12; ++key)
            keyboard->SetSelection(key, std::find(keys.begin(), keys.end(), key) != keys.end() ? 1 : 0);
        LabelNamingKeys(keyboard);
        keyboard->Invalidate();
        // Writes and saves by itself and does not rely on the keyboard's onChanged. The list is
        // filled from the keyboard just set, so the scale and the picture agree.
        if (Scale* edited = GetScaleOfRecord(record))
        {
            FillList(edited->namingNotes, keyboard);
            edited->UpdateDegreeTable();
            Library()->MarkRecordChanged(record);
            Library()->Save();
            RefreshList();
        }
    };
    UIButton* clearNaming = smallButton("clear_naming", "X", "Clear notes", FourCC("clea"));
    clearNaming->SetClickHandler([setNaming](UIButton*) { setNaming({}); });
    UIButton* major = smallButton("naming_major", "[m]M[/m]", "Set to major scale notes", 0);
    major->SetClickHandler([setNaming](UIButton*) { setNaming(kMajorNotes); });
    UIButton* minor = smallButton("naming_minor", "[m]m[/m]", "Set to minor scale notes", 0);
    minor->SetClickHandler([setNaming](UIButton*) { setNaming(kMinorNotes); });
    namingButtons->AddChild(clearNaming);
    namingButtons->AddChild(major);
    namingButtons->AddChild(minor);
    namingRow->AddChild(namingButtons);

    label("Inhibit using as chord root (optional):");
    auto [rootsRow, roots] =
        keyboardRow("scalekb3", 0xFFFF5959, scale != nullptr ? &scale->noChordBaseNotes : nullptr);
    roots->SetHelpText("These notes will not be displayed as a chord root note on this scale");
    roots->onChanged = [this](UIKeyboard* keyboard)
    { SetSelectedScaleList(ScaleList::NoChordRoot, keyboard); };
    UIButton* clearRoots = smallButton("clear_roots", "X", "Clear notes", FourCC("clea"));
    clearRoots->SetClickHandler(
        [this, keyboard = roots](UIButton*)
        {
            // The keys are cleared first, then the empty keyboard is committed, which stores an
            // empty exclusion list.
            for (int key = 0; key < 12; ++key)
                keyboard->SetSelection(key, 0);
            keyboard->Invalidate();
            SetSelectedScaleList(ScaleList::NoChordRoot, keyboard);
        });
    rootsRow->AddChild(clearRoots);

    int32_t captionWidth = 0;
    // Both text fields reserve the width of this caption, so their input areas line up.
    PFontManager::Get()->StringWidth("Group: ", &captionWidth, nullptr, nullptr);
    const char* groupPath = Library()->GetRecordGroup(record);
    auto field = [&](const char* caption, const char* text, const char* placeholder, const char* help)
    {
        // As wide as the font makes a name of some twenty letters (180 and 300 pixels at the default size).
        auto* control = new UITextControl(PFontManager::ScaleSize(15.0f), caption,
                                          static_cast<float>(captionWidth), text_control_option::kSingleLine);
        control->SetName(caption);
        control->SetSizeLimits(10, PFontManager::ScaleSize(25.0f), -1, -1, -2, 0.5f);
        control->SetText(text, placeholder);
        control->SetHelpText(help);
        group->AddChild(control);
        return control;
    };
    UITextControl* name =
        field("Name:", record->name.String(), "Name",
              "Scale name.\nThis must be different from any other\nscale names in the same group.");
    name->SetEnterHandler([this](UITextControl* control) { RenameSelectedScale(control->GetText()); });
    UITextControl* folder =
        field("Group:", groupPath != nullptr ? groupPath : "", "Group", "Scale group (optional)");
    // Like the name field, the group is committed on Enter and goes to the first selected record.
    folder->SetEnterHandler([this](UITextControl* control) { RegroupSelectedScale(control->GetText()); });
    // The tag editor works on a list through a plain pointer, so a record without tags gets an
    // empty list first. The record keeps ownership.
    if (record->tags == nullptr) record->tags = std::make_unique<TagList>();
    group->AddChild(new UITagList(record->tags.get(), record));
    group->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 1, 4, 4, 0, 0));

    auto* actions = new UIElement(HORIZONTAL, "scale_actions", 0, 0);
    actions->SetSpacing(4);
    auto* add = new UIButton("New Scale",
                             [this](UIButton* pressed)
                             {
                                 // The window is fetched before the new scale is added.
                                 // AddNewScale only posts the request to reopen, so the current
                                 // panel is closed here before the looper handles it.
                                 UIWindowBase* window = dynamic_cast<UIWindowBase*>(pressed->Window());
                                 AddNewScale();
                                 if (window != nullptr) window->CloseTopLayer();
                             });
    add->SetName("New Scale");
    add->SetHelpText("Add new scale to the library. ");
    add->SetSizeLimits(-1, -1, -1, -1, 0, 0.5f);
    auto* remove = new UIButton("Remove",
                                [this](UIButton* pressed)
                                {
                                    // The panel shows the record that is about to be removed, so
                                    // its layer is closed first. The cast gives null when the
                                    // button is in another kind of window, and the closing is then
                                    // skipped.
                                    if (auto* window = dynamic_cast<UIWindowBase*>(pressed->Window()))
                                        window->CloseTransientLayer();
                                    RemoveSelected();
                                });
    remove->SetName("Remove");
    remove->SetHelpText(RemoveTooltip(false));
    remove->SetSizeLimits(-1, -1, -1, -1, 0, 0.5f);
    actions->AddChild(add);
    actions->AddChild(remove);
    group->AddChild(actions);
    // The tag editor is in its place above the buttons.
    return false;
}

const char* UIScaleDB::RemoveTooltip(bool several) const
{
    return several ? "Remove scales from the library. " : "Remove scale from the library. ";
}

// ---- tokens

void UIScaleDB::AddOwnTokenRows(UIElement* tokens, UIElement* meanings) const
{
    browser_tokens::AddHeading(tokens, meanings, "Scale specific tokens");
    browser_tokens::AddRow(tokens, meanings, "{scalekind}",
                           "1 if the scale contains the major scale notes, 2 for harmonic major,");
    // An empty token continues the explanation of the row above, so these rows must stay in this
    // order.
    browser_tokens::AddRow(tokens, meanings, "", "4 for melodic major, 8 for minor, 16 for harmonic minor,");
    browser_tokens::AddRow(tokens, meanings, "", "32 for melodic minor, 64 for other scales");
    browser_tokens::AddRow(tokens, meanings, "{notecount}", "number of notes in the scale");
    browser_tokens::AddRow(tokens, meanings, "", "");
}

void UIScaleDB::AddTokenExamples(UIElement* tokens, UIElement* meanings) const
{
    browser_tokens::AddRow(tokens, meanings, "", "");
    browser_tokens::AddHeading(tokens, meanings, "Examples");
    browser_tokens::AddRow(tokens, meanings, "Display only heptatonic scales",
                           "Type '{notecount}==7' in the search field");
    browser_tokens::AddRow(tokens, meanings, "Display scales with a tag",
                           "Type '{tagname}!=\"\"' in the search field");
    browser_tokens::AddRow(tokens, meanings, "Display scales with a tag value",
                           "Type '{tagname}==value' in the search field");
}
