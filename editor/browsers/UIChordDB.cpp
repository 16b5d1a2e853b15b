/*
 * Supplies the chord library's side of the shared browser: an optional one-click audio preview, a
 * small preview keyboard, drag pictures and a properties editor for names, aliases, group and
 * notes. A list selection stores the record and its chord, broadcasts them, and then drives the
 * sound and the keyboard, both of which read that stored chord. Chords given as scale degrees are
 * first resolved against the song's key, so the keyboard, the drag picture and the one-click sound
 * agree. Edits in the properties go to the first selected record and pass through one commit step
 * that marks, saves and refreshes. Previews are registered with the playback hub under an owner
 * pointer, which is how a later call finds and stops the earlier one.
 */
#include "editor/browsers/UIChordDB.h"

#include "editor/EditorOptionValues.h"
#include "editor/TESKEditor.h"
#include "editor/browsers/BrowserPreviewButton.h"
#include "editor/browsers/BrowserPreviewOutputs.h"
#include "editor/browsers/BrowserTokens.h"
#include "editor/chords/ChordDragImages.h"
#include "editor/chords/UIKeyboard.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "library/Database2.h"
#include "library/DatabaseRecord.h"
#include "library/TagList.h"
#include "model/song/PreviewSongs.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/widgets/UITagList.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string_view>

namespace
{
// Each kind has a bit of its own, so a mask can hold several at once: 7th and 9th together are 4 +
// 8 = 12. The values must stay equal to those listed for {chordkind} in AddOwnTokenRows.
constexpr std::array<browser_kind_entry, 6> kChordKinds = {{
    {"5th", 1},
    {"6th", 2},
    {"7th", 4},
    {"9th", 8},
    {"11th", 16},
    {"13th", 32},
}};
// The constructor, the destructor and OnListSelection must all use this same topic string.
constexpr const char* kChordSelected = "ChordSelected";
} // namespace

// Build is called here and not by the base constructor, because the virtual hooks reach this class
// only once the base part is complete. The keyboard update comes after it since no chord is
// selected yet and the keyboard has to start out cleared.
UIChordDB::UIChordDB(Context* parent, ChordDB* library, TESKEditor* editor)
    : LibraryBrowser(parent, browser_profiles::kChords, library, editor)
{
    Build();
    UpdatePreviewKeyboard();
    DeclareSelectionTopic(kChordSelected);
}

UIChordDB::~UIChordDB()
{
    RemoveNotification(kChordSelected);
}

// Takes only the chord selection message and leaves everything else, null included, to the base
// class. The message counts as handled even when its name matches no record.
bool UIChordDB::MessageReceived(PMessage* message)
{
    if (message == nullptr || message->what != kSelectChordCode)
        return LibraryBrowser::MessageReceived(message);
    const char* name = message->GetString("scrollto");
    // An unknown name (or none) leaves the selection as it is.
    DatabaseRecord* record = name != nullptr ? Library()->FindRecord(name) : nullptr;
    if (record != nullptr && ListModel() != nullptr) ListModel()->SelectRecord(record, true);
    return true;
}

std::span<const browser_kind_entry> UIChordDB::KindEntries() const
{
    return kChordKinds;
}

// The button is a toggle, and both its left and right clicks arrive in the one handler, which
// tells them apart by the mouse buttons last used.
void UIChordDB::AddOwnHeaderButtons(UIElement* row, int size)
{
    UIButton* preview =
        HeaderButton("one_click_preview_button", FourCC("play"), true, 1.0f,
                     "One-click preview.\nRight-click to choose if the chord preview instrument or "
                     "the selected track is used for the preview.",
                     size);
    preview->SetClickHandler([this](UIButton* button) { OnOneClickPreviewButton(button); });
    row->AddChild(preview);
}

void UIChordDB::OnOneClickPreviewButton(UIButton* button)
{
    // A value of 0 is treated like the primary button. The button has already changed its state by
    // now, so the new setting is read from it.
    if (button->LastButtons() == 1 || button->LastButtons() == 0)
    {
        fOneClickPreview = button->GetState() != 0 ? 1 : 0;
        ShowBubble(button, fOneClickPreview != 0 ? "One-click preview is active\n\nRight-click for options"
                                                 : "One-click preview was turned off");
        return;
    }
    // Any other button opens the options and leaves the toggle as it was.
    button->SetState(fOneClickPreview);
    auto* window = dynamic_cast<UIWindowBase*>(button->Window());
    if (window == nullptr) return;
    auto* options = new UIElement(VERTICAL, "preview_options", 0, 0);
    auto* sources = new UIElement(VERTICAL, "instrument", 0, 0);
    auto* strums = new UIElement(VERTICAL, "strum", 0, 0);
    // The setter is moved into the button's handler because it runs long after this function has
    // returned. It writes the member directly, so a choice counts from the next preview on and the
    // popup needs no confirmation.
    const auto choice = [](UIElement* group, const char* label, bool on, std::function<void()> set)
    {
        auto* item = new UIButton(label, [set = std::move(set)](UIButton*) { set(); });
        item->AddFlags(UI_RADIO_BUTTON);
        item->SetState(on ? 1 : 0);
        group->AddChild(item);
    };
    // Any value other than 1 shows as the preview instrument, matching PlayChordPreview, which
    // also tests only for 1.
    choice(sources, "Use 'Chord Preview' instrument", fPreviewSource != 1, [this] { fPreviewSource = 0; });
    choice(sources, "Use selected track instrument", fPreviewSource == 1, [this] { fPreviewSource = 1; });
    // The entries stand in display order, not in mode order: the slow strum is 2 and the fast one
    // is 1.
    static constexpr std::array<std::pair<const char*, int32_t>, 4> kStrums = {
        {{"Play All Notes At Once", 0}, {"Slow Strum", 2}, {"Fast Strum", 1}, {"Slow And Fast Strum", 3}}};
    // The mode is copied into the setter, since the loop variable no longer exists when the button
    // is clicked.
    for (const auto& [label, mode] : kStrums)
        choice(strums, label, fStrumMode == mode, [this, value = mode] { fStrumMode = value; });
    options->AddChild(sources);
    options->AddChild((new UIElement(0u, 0))->SetSizeLimits(10, 64000, 1, 1, 0, 0));
    options->AddChild(strums);
    const PRect frame = button->GetFrame();
    // The popup is anchored to a single point at the middle of the button's lower edge, rounded
    // down to a whole coordinate: edges at 100 and 125 give 112.
    const float x = std::floor((frame.left + frame.right) / 2);
    window->OpenStandardModalLayer(PRect(x, frame.bottom, x, frame.bottom), 1, options, "Preview Options", 0,
                                   0, nullptr);
}

// One octave, keys 0 to 11, is only the starting range; UpdatePreviewKeyboard widens it to fit the
// selected chord.
void UIChordDB::BuildPreviewArea(UIElement* area)
{
    fKeyboard = new UIKeyboard(0, 11, kKeyboardSize, false);
    fKeyboard->SetName("chord_preview");
    fKeyboard->SetSizeLimits(-1, -1, -1, -1, 0, 0.5f);
    area->AddChild(fKeyboard);
}

// Redraws the preview keyboard from fCurrentChord. Selection and highlights are cleared first, so
// a null chord or one without notes leaves an empty keyboard.
void UIChordDB::UpdatePreviewKeyboard()
{
    if (fKeyboard == nullptr) return;
    UIElementWindow* window = fKeyboard->Window();
    // The result is remembered so that the unlock at the end matches a lock really taken. Without
    // a window, or when the lock is refused, the update still goes ahead.
    const bool locked = window != nullptr && window->TryLockWindow();
    fKeyboard->ClearSelectionAndLabels();
    fKeyboard->highlightNote1 = UIKeyboard::kNoHighlight;
    fKeyboard->highlightNote2 = UIKeyboard::kNoHighlight;
    if (fCurrentChord != nullptr && fCurrentChord->intervals.Count() > 0)
    {
        const BasicChord shown = ChordInSongKey(*fCurrentChord);
        // The first and last entries are taken as the lowest and highest note, so the intervals
        // must be in ascending order.
        const int first = shown.intervals[0];
        const int last = shown.intervals[shown.intervals.Count() - 1];
        // The chord is moved by whole octaves until its first note lies within keys 0 to 11.
        // Adding 120 keeps the remainder from going negative for notes down to -120. Intervals 14,
        // 18, 21 give low 2 and keys 2, 6, 9, with the range ending at 11; intervals -3, 0, 4 give
        // low 9 and keys 9, 12, 16, with the range ending at 16.
        const int low = (first + 120) % 12;
        // The range always covers a full octave from the root's pitch class.
        fKeyboard->SetRange(low, std::max(11, last + low - first));
        for (int i = 0; i < shown.intervals.Count(); ++i)
            fKeyboard->SetSelection(shown.intervals[i] + low - first, 1);
        fKeyboard->highlightNote1 = static_cast<uint8_t>(low);
        fKeyboard->highlightNote2 = ChordBassKey(shown, low);
    }
    fKeyboard->RequestRelayout();
    fKeyboard->Invalidate();
    if (locked) window->UnlockWindow();
}

// Works on a copy, so the library's chord keeps its scale degrees and can be resolved again when
// the key or the play cursor changes. A chord with degreeMode 0 is returned unchanged.
BasicChord UIChordDB::ChordInSongKey(const BasicChord& chord) const
{
    BasicChord resolved(chord);
    if (resolved.degreeMode == 0) return resolved;
    // The major scale on root 0 stands in when there is no editor, no song or no scale to be
    // found.
    Scale key("Major", 0, nullptr);
    TESKEditor* editor = Editor();
    if (Song* song = editor != nullptr ? editor->LockSong() : nullptr)
    {
        const Scale* atCursor = song->GetScaleAt(PlayCursor());
        // A composition without parts yet has its own key only.
        if (atCursor == nullptr && song->rootFragment != nullptr) atCursor = song->rootFragment->GetScale(0);
        // The scale is copied while the song is locked, because the pointer leads into the song
        // and must not be used after the unlock.
        if (atCursor != nullptr) key = *atCursor;
        TESKEditor::UnlockSong(song);
    }
    resolved.ResolveScaleDegree(&key);
    return resolved;
}

// Null, for a record without a chord or a failed drawing, makes the list draw the row instead. The
// chord is resolved first, so the picture shows the notes in the current key.
std::unique_ptr<PDrawSurface> UIChordDB::DragPicture(DatabaseRecord* record)
{
    const BasicChord* chord = record != nullptr ? GetChordOfRecord(record) : nullptr;
    if (chord == nullptr) return nullptr;
    auto picture = std::make_unique<PDrawSurface>();
    if (!ChordDragImage(ChordInSongKey(*chord), picture.get(), nullptr) || !picture->HasPixels())
        return nullptr;
    return picture;
}

void UIChordDB::OnListSelection(DatabaseRecord* record, bool, bool)
{
    // Both members are set before anything else because PlayChordPreview and UpdatePreviewKeyboard
    // read fCurrentChord rather than take an argument. When the selection is cleared, the preview
    // call still runs and stops a sounding chord, then returns false; as the chord is null, the
    // early return is skipped and the keyboard gets cleared.
    fCurrent = record;
    fCurrentChord = record != nullptr ? GetChordOfRecord(record) : nullptr;
    // Listeners receive a pointer to the record's own chord, or null when nothing is selected.
    Broadcast(kChordSelected, nullptr, fCurrentChord, 0, nullptr, false);
    // Without a track to play on the keyboard is left as it was.
    if (fOneClickPreview != 0 && !PlayChordPreview() && fCurrentChord != nullptr && fPreviewSource == 1)
        return;
    if (fShowPreview != 0) UpdatePreviewKeyboard();
}

// Stops this browser's previous preview, then starts one for fCurrentChord. True means that a new
// renderer was registered and prepared; false covers a missing hub, chord or track and a renderer
// that was not accepted.
bool UIChordDB::PlayChordPreview()
{
    TESKEditor* editor = Editor();
    RTSongRendererHandler* hub = editor != nullptr ? editor->PlaybackHub() : nullptr;
    if (hub == nullptr) return false;
    {
        // The lock covers both finding and finishing the renderer. If it is refused, nothing is
        // looked up and the old preview plays on. The browser itself is the owner key, so previews
        // started from the properties button are not touched here.
        PAutoLock lock(hub->RendererLock());
        RTSongRenderer* playing = lock ? hub->FindRenderer(this) : nullptr;
        if (playing != nullptr && playing->IsPlaying()) playing->Finish(false);
    }
    if (fCurrentChord == nullptr) return false;
    Track* track = nullptr;
    if (fPreviewSource == 1)
    {
        Song* song = editor->GetSong();
        if (song != nullptr)
        {
            // The first selected track wins; with none selected, the song's first track lends its
            // instrument.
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
                window->ShowFeedbackMessage(0xAE0000, 0, 0, "No tracks found for the instrument", 0, 0,
                                            nullptr, 0, 0, true);
            return false;
        }
    }
    else
    {
        track = editor->Previews().GetPreviewTrack(PreviewRole::Chord);
    }
    if (track == nullptr) return false;
    // All notes at once is the plain chord preview; the strums are the styled preview's (1 fast strum, 2 slow
    // strum, 3 slow and fast).
    const BasicChord played = ChordInSongKey(*fCurrentChord);
    std::unique_ptr<Song> song =
        fStrumMode >= 1 && fStrumMode <= 3
            ? preview_songs::CreateStyledPreviewSong(played, &track->GetInstrument(), fStrumMode)
            : preview_songs::CreatePreviewSong(played, &track->GetInstrument());
    if (song == nullptr) return false;
    // This has to come before the next statement, which gives the song to the renderer and leaves
    // the local pointer empty.
    SendPreviewProgramChanges(editor, song.get());
    auto* renderer = new RTSongRenderer(song.release(), true, true);
    // A renderer that the hub did not keep still belongs to this function and is deleted here.
    // After this check it must not be deleted here, as the hub has it.
    if (hub->AddRenderer(renderer, this) == nullptr || !hub->HasRenderer(renderer))
    {
        delete renderer;
        return false;
    }
    renderer->Prepare(0, 0, -1, false);
    return true;
}

void UIChordDB::AddOwnTokenRows(UIElement* tokens, UIElement* meanings) const
{
    browser_tokens::AddHeading(tokens, meanings, "Chord specific tokens");
    // These numbers are the bits of kChordKinds and must change together with them. The row after
    // it has an empty token because it continues the same explanation.
    browser_tokens::AddRow(tokens, meanings, "{chordkind}",
                           "1: highest note is <=5th, 2: highest note is 6th, 4: highest note is 7th,");
    browser_tokens::AddRow(tokens, meanings, "",
                           "8: highest note is 9th, 16: highest note is 11th, 32: highest note is 13th");
    browser_tokens::AddRow(tokens, meanings, "{notecount}", "number of notes in the chord");
    browser_tokens::AddRow(tokens, meanings, "{aliases}", "chord name aliases (possible short names)");
    browser_tokens::AddRow(tokens, meanings, "{harmony}",
                           "a number between 0.0 (disharmonic) and 1.0 (harmonic)");
    // An empty pair leaves a gap before whatever rows follow.
    browser_tokens::AddRow(tokens, meanings, "", "");
}

// ---- properties

bool UIChordDB::CommitSelectedChord(DatabaseRecord* record)
{
    // The last step of every property edit. The record is marked before Save so that the change is
    // known when the library is written, and the list is refreshed afterwards because a new name
    // or group can move the row.
    Library()->MarkRecordChanged(record);
    Library()->Save();
    RefreshList();
    return true;
}

bool UIChordDB::RenameSelectedChord(const char* name)
{
    DatabaseRecord* record = ListModel()->GetSelectedRecord(0);
    if (record == nullptr) return false;
    const char* text = name != nullptr ? name : "";
    // The name is held twice, in the record and in its chord, and both must be set: the properties
    // field shows the chord's copy and uses the record's only when there is no chord.
    record->name.SetTo(text);
    if (BasicChord* chord = GetChordOfRecord(record)) chord->name.SetTo(text);
    return CommitSelectedChord(record);
}

bool UIChordDB::SetSelectedChordAliases(const char* aliases)
{
    DatabaseRecord* record = ListModel()->GetSelectedRecord(0);
    BasicChord* chord = record != nullptr ? GetChordOfRecord(record) : nullptr;
    if (chord == nullptr) return false;
    // The aliases stay one comma-separated string, stored just as typed; null becomes an empty
    // string.
    chord->shortNames.SetTo(aliases != nullptr ? aliases : "");
    return CommitSelectedChord(record);
}

bool UIChordDB::RegroupSelectedChord(const char* group)
{
    DatabaseRecord* record = ListModel()->GetSelectedRecord(0);
    if (record == nullptr) return false;
    // The group is looked up by its text and added if it does not exist yet, so typing a new name
    // is enough to create one.
    record->group = Library()->FindOrAddGroup(group != nullptr ? group : "");
    return CommitSelectedChord(record);
}

// Replaces the chord's notes with the keys selected on the keyboard. The properties keyboard calls
// this on each change, so every change is also saved.
bool UIChordDB::SetSelectedChordNotes(const UIKeyboard* keyboard)
{
    DatabaseRecord* record = ListModel()->GetSelectedRecord(0);
    BasicChord* chord = record != nullptr ? GetChordOfRecord(record) : nullptr;
    if (chord == nullptr || keyboard == nullptr) return false;
    chord->intervals.Clear();
    // Going upwards through the keys stores the intervals in ascending order, which
    // UpdatePreviewKeyboard depends on. Key numbers are used unchanged: keys 0, 4 and 7 become
    // intervals 0, 4, 7. With no key selected the chord is left without notes.
    for (int key = 0; key < 128; ++key)
        if (keyboard->IsSelected(key)) chord->intervals.Add(static_cast<int16_t>(key));
    return CommitSelectedChord(record);
}

// Works as a play and stop switch for the button given as owner. True means that a preview has
// started; false means that one was stopped or none could start, and the caller then releases the
// button.
bool UIChordDB::PreviewKeyboardChord(const UIKeyboard* keyboard, UIButton* owner)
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
    Track* preview = editor->Previews().GetPreviewTrack(PreviewRole::Chord);
    if (preview == nullptr) return false;
    // The chord is built from the keys as they are now and is separate from the record, so
    // listening changes nothing in the library.
    BasicChord chord;
    chord.name.SetTo("temp chord");
    for (int key = 0; key < 128; ++key)
        if (keyboard->IsSelected(key)) chord.intervals.Add(static_cast<int16_t>(key));
    // The notes are worked out against the major scale on root 0, not the song's key as in
    // PlayChordPreview, and must be there before the preview song is made from the chord.
    const Scale major("Major", 0, nullptr);
    chord.CalculateNotes(&major);
    std::unique_ptr<Song> song = preview_songs::CreatePreviewSong(chord, &preview->GetInstrument());
    if (song == nullptr) return false;
    SendPreviewProgramChanges(editor, song.get());
    auto* renderer = new RTSongRenderer(song.release(), true, true);
    if (hub->AddRenderer(renderer, owner) == nullptr || !hub->HasRenderer(renderer))
    {
        delete renderer;
        return false;
    }
    // The button is tied to the renderer before Prepare is called, and only once the hub has
    // accepted the renderer.
    ReleaseButtonWhenPreviewStops(renderer, owner);
    renderer->Prepare(0, 0, -1, false);
    return true;
}

DatabaseRecord* UIChordDB::AddNewChord()
{
    // A new chord starts with a root and a fifth. The count passed below must equal the length of
    // this array.
    const short intervals[] = {0, 7};
    auto* chord = new BasicChord("New Chord", 2, intervals);
    chord->shortNames.SetTo("N");
    // The cast holds because the constructor accepts only a ChordDB and hands that same object to
    // the base class.
    DatabaseRecord* record = static_cast<ChordDB*>(Library())->AddChordRecord(chord, "");
    if (record == nullptr) return nullptr;
    Library()->Save();
    // The list is refreshed first so that the new record has a row to select.
    RefreshList();
    ListModel()->SelectRecord(record, true);
    // Asks for the properties of the new chord at the place where the last popup stood. Without a
    // main window the chord is still added and selected, but no popup opens.
    PMessage reopen(DatabaseUI::kPropertiesCode);
    reopen.AddBool("openleft", true);
    reopen.AddPoint("pos", LastPropertiesPosition());
    // Handled by the window's looper after the click that closes the current properties.
    reopen.target = this;
    if (UIWindowBase* window = MainWindow()) window->PostToLooper(reopen);
    return record;
}

const char* UIChordDB::RemoveTooltip(bool several) const
{
    return several ? "Remove chords from the library." : "Remove chord from the library. ";
}

// Builds the editor for one record. The edit handlers do not hold on to the record passed in; they
// look up the first selected record when they run. A record without a chord gets an empty keyboard
// and shows its own name.
bool UIChordDB::AddRecordProperties(UIElement* group, DatabaseRecord* record)
{
    BasicChord* chord = GetChordOfRecord(record);
    const int line = static_cast<int>(PFontManager::Get()->GetLineHeight());
    auto* keys = new UIElement(HORIZONTAL, "chord_notes_row", 0, 0);
    keys->SetSpacing(4);
    auto* keyboard = new UIKeyboard(0, 29, static_cast<int>(PFontManager::ScaleSize(4.0f)), true);
    keyboard->SetName("chr_uikb");
    keyboard->SetSizeLimits(-1, -1, -1, -1, 0, 0.5f);
    keyboard->ClearSelectionAndLabels();
    if (chord != nullptr)
        for (int i = 0; i < chord->intervals.Count(); ++i)
            keyboard->SetSelection(chord->intervals[i], 1);
    // Set only after the stored notes have been selected, so filling the keyboard cannot write
    // them back to the library.
    keyboard->onChanged = [this](UIKeyboard* changed) { SetSelectedChordNotes(changed); };
    // One and a half text lines, in whole numbers: a line height of 15 gives 22, and the corner
    // radius of half that, 11, makes the button round.
    const int buttonSize = line * 3 / 2;
    auto* preview = new UIButton("Preview", std::function<void(UIButton*)>());
    preview->SetupAsIconButton(FourCC("PLAY"), FourCC("PLAY"), false,
                               "Preview the chord using the chord preview instrument", buttonSize, 0.8f, 0,
                               0);
    preview->SetRounded(0xA30000, buttonSize / 2, false);
    preview->SetName("Preview");
    preview->SetSizeLimits(-1, -1, -1, -1, 0, 0.5f);
    // The handler uses the keyboard in the same row, so it plays the keys as they stand on screen.
    preview->SetClickHandler(
        [this, keyboard](UIButton* button)
        {
            if (!PreviewKeyboardChord(keyboard, button)) button->SetState(0);
        });
    keys->AddChild(keyboard);
    keys->AddChild(preview);
    group->AddChild(keys);

    // The longest caption sets the width for all three fields, which lines up their text. A longer
    // caption would need to be measured here instead.
    int32_t captionWidth = 0;
    PFontManager::Get()->StringWidth("Aliases: X", &captionWidth, nullptr, nullptr);
    auto field = [&](const char* caption, const char* text, const char* placeholder, const char* help)
    {
        auto* control = new UITextControl(PFontManager::ScaleSize(15.0f), caption,
                                          static_cast<float>(captionWidth), text_control_option::kSingleLine);
        control->SetName(caption);
        control->SetSizeLimits(10, PFontManager::ScaleSize(20.0f) + static_cast<float>(captionWidth), 10, 50,
                               -2, 0.5f);
        control->SetText(text, placeholder);
        control->SetHelpText(help);
        group->AddChild(control);
        return control;
    };
    const char* groupPath = Library()->GetRecordGroup(record);
    UITextControl* name =
        field("Name:", chord != nullptr ? chord->name.String() : record->name.String(), "Chord full name",
              "Chord full name.\nThis must be different from any other\nchord names in the same "
              "browser.");
    name->SetEnterHandler([this](UITextControl* control) { RenameSelectedChord(control->GetText()); });
    UITextControl* aliases =
        field("Aliases:", chord != nullptr ? chord->shortNames.String() : "", "Chord short names",
              "Chord alias names separated by commas.\nThis is used for displaying the short "
              "name of a chord.");
    aliases->SetEnterHandler([this](UITextControl* control) { SetSelectedChordAliases(control->GetText()); });
    UITextControl* folder =
        field("Group:", groupPath != nullptr ? groupPath : "", "Chord group", "Chord group (optional)");
    folder->SetEnterHandler([this](UITextControl* control) { RegroupSelectedChord(control->GetText()); });
    // The tag editor is given a plain pointer to the record's list, so the list must exist first;
    // the record remains its owner.
    if (record->tags == nullptr) record->tags = std::make_unique<TagList>();
    group->AddChild(new UITagList(record->tags.get(), record));
    group->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 1, 4, 4, 0, 0));

    auto* actions = new UIElement(HORIZONTAL, "chord_actions", 0, 0);
    actions->SetSpacing(4);
    auto* add = new UIButton("New Chord",
                             [this](UIButton* pressed)
                             {
                                 // The window is fetched before the chord is added, and the old
                                 // popup is closed after. The new chord's properties arrive by a
                                 // posted message, so this close does not hit them.
                                 UIWindowBase* window = dynamic_cast<UIWindowBase*>(pressed->Window());
                                 AddNewChord();
                                 if (window != nullptr) window->CloseTopLayer();
                             });
    add->SetName("New Chord");
    add->SetHelpText("Add new chord to the library. ");
    add->SetSizeLimits(-1, -1, -1, -1, 0, 0.5f);
    auto* remove = new UIButton("Remove",
                                [this](UIButton* pressed)
                                {
                                    // The popup goes first because its tag editor points into the
                                    // record that RemoveSelected may delete.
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
