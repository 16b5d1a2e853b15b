/*
 * Connects a chord-progression library list to a preview strip, playback, drag and drop and the
 * making of new compositions. A selected row sets the current progression, which is broadcast
 * first and then feeds the strip's phrase and, with one-click preview on, a renderer on the
 * playback hub. The strip and the sound are built separately from the same preview-song helper, so
 * a setting such as voice leading has to reach both. Dropped progressions pass through a save
 * dialog into the library, while dropped files are repacked and sent on to another context. The
 * actions on several progressions start from the visible, selected records and work on copies of
 * their chords.
 */
#include "editor/browsers/UIProgressionDB.h"

#include "editor/ChordSelectorCommands.h"
#include "editor/DragSources.h"
#include "editor/EditorCommandTable.h"
#include "editor/EditorOptionValues.h"
#include "editor/TESKEditor.h"
#include "editor/browsers/BrowserPreviewRoll.h"
#include "editor/browsers/BrowserTokens.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "library/Database2.h"
#include "library/DatabaseRecord.h"
#include "library/TagList.h"
#include "model/phrase/GridQuantisation.h"
#include "model/song/PreviewSongs.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/ChordProgressionDB.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/widgets/UITagList.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// The numbers match those the {progkind} token row explains to the user: 1 major, 2 minor, 4 note
// names. Change one and the other has to follow. The array has static storage, so the span
// KindEntries returns stays valid after the call.
constexpr std::array<browser_kind_entry, 3> kProgressionKinds = {{
    {"For Major Scale (Roman Number Notation)", 1},
    {"For Minor Scale (Roman Number Notation)", 2},
    {"Absolute (C, D, E...)", 4},
}};
// One name serves the declaration, the broadcast and the removal of the topic; listeners match on
// this text.
constexpr const char* kProgressionSelected = "ProgressionSelected";

// The song that sounds the progression, on the instrument: each chord 512 ticks. Voice-led, each chord plays
// its own voicing; without voice leading its chord tones stand from the root up, whatever came before.
std::unique_ptr<Song> ProgressionPreviewSong(const ChordProgression& progression,
                                             const Instrument* instrument, bool voiceLeading)
{
    Scale major("Major", 0, nullptr);
    // The flag is passed inverted: the helper's argument asks for plain chord tones from the root,
    // the opposite of voice leading.
    return preview_songs::CreatePreviewSong(progression, instrument, !voiceLeading, &major);
}
} // namespace

// Build runs in this body because virtual calls made while the base is being constructed would not
// reach this class's overrides. The empty phrase comes next, then the strip, which takes its range
// from that phrase.
UIProgressionDB::UIProgressionDB(Context* parent, ChordProgressionDB* library, TESKEditor* editor)
    : LibraryBrowser(parent, browser_profiles::kProgressions, library, editor)
{
    Build();
    BuildPreviewPhrase(nullptr);
    UpdatePreviewStrip();
    DeclareSelectionTopic(kProgressionSelected);
    // A progression command given none takes the first one the browser lists.
    if (editor != nullptr)
        editor->PageHooks().SetVisibleProgressionSource([this] { return FirstVisibleProgression(); });
}

// The hook set by the constructor captures this, so it is cleared here; a progression command
// arriving later would otherwise call into a destroyed browser.
UIProgressionDB::~UIProgressionDB()
{
    if (Editor() != nullptr) Editor()->PageHooks().SetVisibleProgressionSource(nullptr);
    RemoveNotification(kProgressionSelected);
}

std::span<const browser_kind_entry> UIProgressionDB::KindEntries() const
{
    return kProgressionKinds;
}

// These are the two codes OnListDrop handles. A new code needs a branch there as well, or the drop
// is accepted and then ignored.
std::vector<uint32_t> UIProgressionDB::AcceptedDrops() const
{
    return {drag_code::kProgression, drag_code::kFiles};
}

// Goes by what the list shows at the moment of the call and ignores the selection, so the answer
// changes as the visible records do.
ChordProgression* UIProgressionDB::FirstVisibleProgression() const
{
    const auto& visible = ListModel()->Records().VisibleRecords();
    return visible.CountItems() > 0 ? ChordProgressionDB::GetProgression(visible.ItemAt(0)) : nullptr;
}

// ---- the toolbar

void UIProgressionDB::AddOwnHeaderButtons(UIElement* row, int size)
{
    UIButton* link = HeaderButton("link_progression_button", FourCC("link"), true, 0.8f,
                                  "One-click replacement of chords in the composition.\nThe chords will be "
                                  "replaced in the selected line, part,\nor in the whole composition.",
                                  size);
    link->SetClickHandler([this](UIButton* button) { OnOneClickReplaceButton(button); });
    row->AddChild(link);
    UIButton* preview =
        HeaderButton("one_click_preview_button", FourCC("play"), true, 1.0f,
                     "One-click preview.\nRight-click to choose if the chord preview instrument or "
                     "the selected track is used for the preview.",
                     size);
    preview->SetClickHandler([this](UIButton* button) { OnOneClickPreviewButton(button); });
    row->AddChild(preview);
}

// The mode is stored here and nothing is sent to the song editor. It travels as the number in the
// broadcast of OnListSelection, so switching it on leaves the composition alone until a row is
// selected next.
void UIProgressionDB::OnOneClickReplaceButton(UIButton* button)
{
    fOneClickReplace = button->GetState() != 0 ? 1 : 0;
    ShowBubble(button,
               fOneClickReplace != 0 ? "One-click replace is active" : "One-click replace was turned off");
}

// Button codes 0 and 1 count as a normal press and store the button's new state; any other code
// opens the options. The options are created afresh each time, so their marks show the fields as
// they are at that moment.
void UIProgressionDB::OnOneClickPreviewButton(UIButton* button)
{
    if (button->LastButtons() == 1 || button->LastButtons() == 0)
    {
        fOneClickPreview = button->GetState() != 0 ? 1 : 0;
        ShowBubble(button, fOneClickPreview != 0 ? "One-click preview is active\n\nRight-click for options"
                                                 : "One-click preview was turned off");
        return;
    }
    // Puts the button back to the stored mode, so that asking for the options does not also switch
    // one-click preview on or off.
    button->SetState(fOneClickPreview);
    auto* window = dynamic_cast<UIWindowBase*>(button->Window());
    if (window == nullptr) return;
    auto* options = new UIElement(VERTICAL, "preview_options", 0, 0);
    // This lambda may capture by reference because it is used up before the method returns. The
    // click handler inside it outlives the method, so it takes value by copy.
    const auto choice = [&](const char* label, int32_t value)
    {
        auto* item = new UIButton(label, [this, value](UIButton*) { fPreviewSource = value; });
        item->AddFlags(UI_RADIO_BUTTON);
        item->SetState(fPreviewSource == value ? 1 : 0);
        options->AddChild(item);
    };
    choice("Use 'Chord Preview' instrument", 0);
    choice("Use selected track instrument", 1);
    options->AddChild((new UIElement(0u, 0))->SetSizeLimits(10, 64000, 1, 1, 0, 0));
    auto* voiceLeading =
        new UIButton("Use voice leading", [this](UIButton* box) { SetVoiceLeading(box->GetState() != 0); });
    voiceLeading->SetBehaviour(UIB_TOGGLE);
    voiceLeading->SetState(fVoiceLeading);
    options->AddChild(voiceLeading);
    const PRect frame = button->GetFrame();
    // The layer hangs from a single point, the middle of the button's lower edge. A button from
    // 100 to 125 gives x = 112, and the rectangle passed on has no width or height.
    const float x = std::floor((frame.left + frame.right) / 2);
    window->OpenStandardModalLayer(PRect(x, frame.bottom, x, frame.bottom), 1, options, "Preview Options", 0,
                                   0, nullptr);
}

// The phrase is rebuilt even while the strip is hidden, so it never lags behind the setting. A
// preview already sounding keeps the song it was started with; the new setting is heard the next
// time one is played.
void UIProgressionDB::SetVoiceLeading(bool on)
{
    fVoiceLeading = on ? 1 : 0;
    // The strip follows at once.
    BuildPreviewPhrase(fCurrentProgression);
    if (fShowPreview != 0) UpdatePreviewStrip();
}

// ---- preview

void UIProgressionDB::BuildPreviewPhrase(const ChordProgression* progression)
{
    PhraseDef empty;
    empty.length = 1024;
    PhraseInstance built(&empty);
    built.length = 1024;
    built.rendered_notes.Clear(1024);
    built.edit_notes.Clear(1024);
    // Without an editor there is no preview track and the song is built with a null instrument.
    Track* preview = Editor() != nullptr ? Editor()->Previews().GetPreviewTrack(PreviewRole::Chord) : nullptr;
    if (progression != nullptr && progression->CountChords() > 0)
    {
        std::unique_ptr<Song> song = ProgressionPreviewSong(
            *progression, preview != nullptr ? &preview->GetInstrument() : nullptr, fVoiceLeading != 0);
        if (song != nullptr && song->tracks.CountItems() > 0)
        {
            // The length comes from the number of chords, not from the lengths stored in them: 4
            // chords give 4 * 512 = 2048 ticks, even if one of them lasts longer in the
            // progression itself.
            const int32_t length = kChordTicks * progression->CountChords();
            built.length = length;
            built.definition.length = length;
            built.rendered_notes.Clear(length);
            Scale major("Major", 0, nullptr);
            int index = 0;
            for (PhraseInstance* instance : song->tracks.ItemAt(0)->phrases)
            {
                // Each chord's phrase resolved under its own chord, as the preview song plays it.
                const BasicChord* chord = progression->GetChord(index++);
                // Pitches are worked out on a fresh copy of the defined notes, which leaves the
                // definition as it was.
                instance->rendered_notes = instance->definition.notes;
                instance->CalculateNotePitches(0, instance->definition.length, chord, &major, false, true,
                                               false);
                for (const PhraseNoteEvent& note : instance->rendered_notes.events)
                {
                    PhraseNoteEvent moved = note;
                    // Note starts count from their own phrase, so the phrase's start is added to
                    // place them in the joined one. A note at tick 10 of a phrase starting at 1024
                    // lands at 1034.
                    moved.start += instance->start;
                    // Every note reads as a chord tone in the strip.
                    moved.flags = (moved.flags & ~PhraseNoteEvent::kAbsolute) | PhraseNoteEvent::kChordTone;
                    moved.note_class = PhraseNoteEvent::kChordNote;
                    built.rendered_notes.AddEventCopy(moved);
                }
            }
            built.edit_notes = built.rendered_notes;
        }
    }
    // The member is overwritten rather than replaced because the strip was given its address. Both
    // note lists and the length are then set explicitly, so they match what was built here.
    fPreviewPhrase.CopyFrom(built);
    fPreviewPhrase.rendered_notes = built.rendered_notes;
    fPreviewPhrase.edit_notes = built.edit_notes;
    fPreviewPhrase.length = built.length;
}

// The strip gets the address of fPreviewPhrase, so later changes need just a refill and
// UpdatePreviewStrip. fStrip is a plain pointer to a child of the area and owns nothing;
// ElementsGone sets it to null when the elements are gone. The first range, 0 to 1024, fits the
// empty phrase.
void UIProgressionDB::BuildPreviewArea(UIElement* area)
{
    RTSongRendererHandler* hub = Editor() != nullptr ? Editor()->PlaybackHub() : nullptr;
    auto* strip = new BrowserPreviewRoll(hub, &fPreviewPhrase, "progression_preview");
    strip->SetSizeLimits(64, 64000, kPreviewHeight, kPreviewHeight, 1, 0);
    strip->SetNoteAreaHeight(static_cast<float>(kPreviewHeight));
    strip->SetTickRange(0, 1024);
    strip->ZoomToFitWidth(static_cast<float>(kPreviewFitWidth));
    fStrip = strip;
    area->AddChild(strip);
}

// Does nothing while there is no strip. If the window cannot be locked the refresh is skipped
// rather than waited for, and the strip keeps its former range until the next update. A strip not
// yet in a window needs no lock.
void UIProgressionDB::UpdatePreviewStrip()
{
    if (fStrip == nullptr) return;
    UIElementWindow* window = fStrip->Window();
    if (window != nullptr && !window->TryLockWindow()) return;
    const int32_t length = fPreviewPhrase.length;
    // BuildPreviewPhrase makes lengths of 1024 or multiples of 512, which already lie on the 256
    // grid, so the strip ends exactly where the last chord does.
    fStrip->SetTickRange(fPreviewPhrase.start, fPreviewPhrase.start + QuantizeTicksUp(length, 256));
    fStrip->ComputeNoteRange();
    fStrip->Invalidate();
    if (window != nullptr) window->UnlockWindow();
}

void UIProgressionDB::ShowPreview()
{
    BuildPreviewPhrase(fCurrentProgression);
    UpdatePreviewStrip();
}

// The two current fields are set before anything else, since the broadcast, the phrase and the
// playback all read them. A null record clears both and still runs the remaining steps, so
// listeners hear of the empty selection and the strip goes blank.
void UIProgressionDB::OnListSelection(DatabaseRecord* record, bool, bool invoked)
{
    fCurrent = record;
    fCurrentProgression = record != nullptr ? ChordProgressionDB::GetProgression(record) : nullptr;
    // With no progression the number sent is 0 even if one-click replace is on, so a listener is
    // not told to replace chords with nothing.
    Broadcast(kProgressionSelected, nullptr, fCurrentProgression,
              fCurrentProgression != nullptr ? static_cast<uint32_t>(fOneClickReplace) : 0u, nullptr, false);
    // A double click (or Enter) on the row edits the progression in the Chord Selector.
    if (invoked) OpenInChordSelector(record);
    BuildPreviewPhrase(fCurrentProgression);
    // Called for an empty selection too: the method then stops the preview still playing and
    // starts no other.
    if (fOneClickPreview != 0) PlayProgressionPreview();
    if (fShowPreview != 0) UpdatePreviewStrip();
}

// The browser itself is the key under which its renderer is registered with the hub, so it finds
// and ends its own preview. That happens before the progression is checked, which is why a row
// without chords silences the previous one. The notes come from a newly built song, not from the
// strip's phrase.
bool UIProgressionDB::PlayProgressionPreview()
{
    TESKEditor* editor = Editor();
    RTSongRendererHandler* hub = editor != nullptr ? editor->PlaybackHub() : nullptr;
    if (hub == nullptr) return false;
    {
        // The hub is searched under its renderer lock, and the inner block releases that lock
        // before the new song is built and added.
        PAutoLock lock(hub->RendererLock());
        RTSongRenderer* playing = lock ? hub->FindRenderer(this) : nullptr;
        if (playing != nullptr && playing->IsPlaying()) playing->Finish(false);
    }
    if (fCurrentProgression == nullptr || fCurrentProgression->CountChords() == 0) return false;
    Track* track = nullptr;
    if (fPreviewSource == 1)
    {
        Song* song = editor->GetSong();
        if (song != nullptr)
        {
            // The first selected track lends its instrument; with none selected the first track of
            // the composition does. The message below appears when neither yields a track, or when
            // no composition is open.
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
    std::unique_ptr<Song> song =
        ProgressionPreviewSong(*fCurrentProgression, &track->GetInstrument(), fVoiceLeading != 0);
    if (song == nullptr) return false;
    // The song passes to the renderer here, so the early returns above free it through the
    // unique_ptr, while from this line on the renderer is what has to be dealt with.
    auto* renderer = new RTSongRenderer(song.release(), true, true);
    if (hub->AddRenderer(renderer, this) == nullptr || !hub->HasRenderer(renderer))
    {
        delete renderer;
        return false;
    }
    renderer->Prepare(0, 0, -1, false);
    return true;
}

// ---- drops

PString UIProgressionDB::ReceivingGroup(const UIListItem* row) const
{
    // Group rows carry no record, only their path as text.
    auto groupPath = [](const UIListItem* item) -> const char*
    { return item != nullptr && item->data == nullptr && item->text != nullptr ? item->text : nullptr; };
    if (row == nullptr) return PString();
    if (const char* own = groupPath(row)) return PString(own);
    if (const char* parent = groupPath(row->parent)) return PString(parent);
    const char* group =
        row->data != nullptr ? Library()->GetRecordGroup(static_cast<DatabaseRecord*>(row->data)) : nullptr;
    return PString(group != nullptr ? group : "");
}

// The dropped progression belongs to the drag, so its chords and name are copied into a member
// that is still there when the dialog is confirmed. There is one such slot: a second drop
// overwrites the first. The Name field is prefilled with the chord list, not with the
// progression's own name.
UIElement* UIProgressionDB::PrepareSaveDialog(const ChordProgression& dropped, const char* group)
{
    if (fDroppedProgression == nullptr) fDroppedProgression = std::make_unique<ChordProgression>();
    fDroppedProgression->CopyFrom(&dropped, false);
    fDroppedProgression->name = dropped.name;
    auto* content = new UIElement(VERTICAL, "save_progression", 0, 0);
    content->SetContext(this);
    int32_t width = 0;
    // The caption "Group:" is measured in the current font and sets the caption width of both
    // fields, so their text boxes line up. A caption 40 wide gives 50.
    PFontManager::Get()->StringWidth("Group:", &width, nullptr, nullptr);
    auto field = [&](const char* caption, const char* text, const char* placeholder)
    {
        auto* control =
            new UITextControl(200, caption, static_cast<float>(width + 10), text_control_option::kSingleLine);
        // SaveFromDialog finds the fields by these names, so a changed caption must be changed
        // there too.
        control->SetName(caption);
        control->SetText(text, placeholder);
        content->AddChild(control);
        return control;
    };
    field("Group:", group != nullptr ? group : "", "Group");
    const PString chords = dropped.GetChordListText(nullptr);
    field("Name:", chords.String(), "Name");
    return content;
}

// Adds a second copy to the library and keeps the held one, so the library's progression and the
// member never share an object. An empty name returns null before anything is allocated.
DatabaseRecord* UIProgressionDB::SaveDroppedProgression(const char* group, const char* name)
{
    if (fDroppedProgression == nullptr || name == nullptr || *name == 0) return nullptr;
    auto* copy = new ChordProgression();
    copy->CopyFrom(fDroppedProgression.get(), false);
    copy->SetName(name);
    DatabaseRecord* record =
        static_cast<ChordProgressionDB*>(Library())->AddProgression(copy, group != nullptr ? group : "");
    RefreshList();
    return record;
}

DatabaseRecord* UIProgressionDB::SaveFromDialog(const UIElement* content)
{
    if (content == nullptr) return nullptr;
    // Returns a string of its own, so the text no longer depends on the control. The temporaries
    // in the call below live until that call has returned, which keeps both c_str pointers valid.
    // A missing field reads as empty, and an empty name saves nothing.
    auto text = [content](const char* name) -> std::string
    {
        auto* field = dynamic_cast<UITextControl*>(content->FindChild(name));
        const char* typed = field != nullptr ? field->GetText() : nullptr;
        return typed != nullptr ? typed : "";
    };
    return SaveDroppedProgression(text("Group:").c_str(), text("Name:").c_str());
}

// A progression is kept and waits for the user's OK, while files are passed on at once without a
// dialog. Other codes are ignored.
void UIProgressionDB::OnListDrop(PMessage* message, UIListItem* row)
{
    if (message == nullptr) return;
    if (message->what == drag_code::kProgression)
    {
        auto* dropped = static_cast<const ChordProgression*>(message->GetPointer("chordprogression"));
        UIWindowBase* window = MainWindow();
        if (dropped == nullptr || window == nullptr) return;
        UIElement* content = PrepareSaveDialog(*dropped, ReceivingGroup(row).String());
        window->OpenStandardModalLayer2(content, "Save chord progression to library",
                                        modal_buttons::kOK | modal_buttons::kCancel, 0,
                                        [this, content]() { SaveFromDialog(content); });
        return;
    }
    if (message->what != drag_code::kFiles) return;
    const char* file = nullptr;
    // Checks that there is at least one file, so an empty drop sends no message. The loop below
    // then reads from index 0 until the first index that has none.
    if (message->FindString("file", &file) != 0) return;
    PMessage out(FourCC("MFCp"));
    const PString group = ReceivingGroup(row);
    if (group.Length() > 0) out.AddString("group", group.String());
    for (int i = 0; message->FindString("file", &file, i) == 0; ++i)
        out.AddString("file", file);
    // When set, this callback takes the place of the "Phrase" context. The message lives on the
    // stack, so a receiver must finish with the pointer before it returns.
    if (sendToInspector)
    {
        sendToInspector(&out);
        return;
    }
    if (ContextRef inspector = Context::FindByName("Phrase")) inspector->SendMessage(&out, false, 0);
}

void UIProgressionDB::AddOwnTokenRows(UIElement* tokens, UIElement* meanings) const
{
    browser_tokens::AddHeading(tokens, meanings, "Progression specific tokens");
    browser_tokens::AddRow(
        tokens, meanings, "{progkind}",
        "1: major (universal notation), 2: minor (universal notation), 4: note names used for chords,");
    browser_tokens::AddRow(tokens, meanings, "{chordcount}", "number of chords in the progression");
    browser_tokens::AddRow(tokens, meanings, "{length}", "progression length in 1/1024 units");
    browser_tokens::AddRow(tokens, meanings, "{namewithlength}",
                           "progression name and length in quarter note");
    browser_tokens::AddRow(tokens, meanings, "{complexity}",
                           "a synthesized number reflecting the complexity of the progression");
    browser_tokens::AddRow(tokens, meanings, "{chordlist}", "the list of chords");
    browser_tokens::AddRow(tokens, meanings, "", "");
}

// ---- properties

PString& UIProgressionDB::CopyGroupName()
{
    static PString name("Joyful progressions");
    return name;
}

bool& UIProgressionDB::WithVoiceLeading()
{
    static bool on = true;
    return on;
}

bool& UIProgressionDB::NameTrackAfterFirst()
{
    static bool on = true;
    return on;
}

const char* UIProgressionDB::RemoveTooltip(bool several) const
{
    return several ? "Remove progressions from the library." : "Remove progression from the library. ";
}

// False also covers a record without a progression, a missing editor, or whatever failure the
// command table reports. An unknown group is sent as empty text, so the message has both entries
// in each case.
bool UIProgressionDB::OpenInChordSelector(DatabaseRecord* record)
{
    const ChordProgression* progression =
        record != nullptr ? ChordProgressionDB::GetProgression(record) : nullptr;
    TESKEditor* editor = Editor();
    if (progression == nullptr || editor == nullptr) return false;
    const char* group = Library() != nullptr ? Library()->GetRecordGroup(record) : nullptr;
    // The Chord Selector copies the chords at once: the record may go while its window opens.
    PMessage open(kOpenProgressionInChordSelector);
    open.AddPointer("progression", const_cast<ChordProgression*>(progression));
    open.AddString("group", group != nullptr ? group : "");
    return editor->GetCommandTable().Dispatch(*editor, open);
}

bool UIProgressionDB::AddRecordProperties(UIElement* group, DatabaseRecord* record)
{
    // The tag editor below works directly on the record's list, so a record that has none gets an
    // empty one first.
    if (record->tags == nullptr) record->tags = std::make_unique<TagList>();
    group->AddChild(new UITagList(record->tags.get(), record));
    group->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 1, 4, 4, 0, 0));
    auto* row = new UIElement(HORIZONTAL, "progression_actions", 0, 0);
    auto* edit = new UIButton("Edit",
                              [this](UIButton* pressed)
                              {
                                  // The record is looked up when the button is pressed, not
                                  // captured when the dialog is built, so the button follows the
                                  // selection and does nothing once that is empty.
                                  DatabaseRecord* first = ListModel()->GetSelectedRecord(0);
                                  if (first == nullptr) return;
                                  OpenInChordSelector(first);
                                  if (auto* window = dynamic_cast<UIWindowBase*>(pressed->Window()))
                                      window->CloseTransientLayer();
                              });
    edit->SetName("Edit");
    edit->SetHelpText("Edit chord progression in the Chord Selector");
    edit->SetSizeLimits(-1, -1, -1, -1, 0, 0.5f);
    row->AddChild(edit);
    auto* remove = new UIButton("Remove",
                                [this](UIButton* pressed)
                                {
                                    if (auto* window = dynamic_cast<UIWindowBase*>(pressed->Window()))
                                        window->CloseTransientLayer();
                                    RemoveSelected();
                                });
    remove->SetName("Remove");
    remove->SetHelpText(RemoveTooltip(false));
    remove->SetSizeLimits(-1, -1, -1, -1, 0, 0.5f);
    row->AddChild(remove);
    group->AddChild(row);
    return false;
}

void UIProgressionDB::AddSelectionActions(UIElement* group)
{
    auto separator = [group]()
    { group->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 64000, 9, 9, 0, 0)); };
    // Captured by value in the handlers below, since they run long after this method has returned.
    auto closing = [](UIButton* pressed)
    {
        if (auto* window = dynamic_cast<UIWindowBase*>(pressed->Window())) window->CloseTransientLayer();
    };
    separator();
    auto* copy = new UIButton("Copy progressions to group",
                              [this, closing](UIButton* pressed)
                              {
                                  closing(pressed);
                                  CopySelectionToGroup();
                              });
    copy->SetName("Copy progressions to group");
    copy->SetHelpText("Each selected progression is copied in the group below.\n");
    copy->SetSizeLimits(-1, -1, -1, -1, 0, 0.5f);
    group->AddChild(copy);
    auto* field = new UITextControl(180, "Group:", -1, text_control_option::kSingleLine);
    field->SetName("Group:");
    field->SetText(CopyGroupName().String(), "Group");
    field->SetHelpText("Set the name of the group to copy progressions to");
    field->SetSizeLimits(10, 300, -1, -1, -2, 0.5f);
    // Kept as typed, committed or not: the copy uses what the field shows.
    field->SetEnterHandler(
        [](UITextControl* control)
        { CopyGroupName().SetTo(control->GetText() != nullptr ? control->GetText() : ""); });
    group->AddChild(field);
    separator();
    auto* create = new UIButton("Create composition from progressions",
                                [this, closing](UIButton* pressed)
                                {
                                    closing(pressed);
                                    CreateCompositionFromSelection();
                                });
    create->SetName("Create composition from progressions");
    create->SetHelpText(
        "Each selected progression is placed in its own part.\nA single track is added and filled "
        "with chords (one phrase per progression).");
    create->SetSizeLimits(-1, -1, -1, -1, 0, 0.5f);
    group->AddChild(create);
    auto check = [group](const char* label, const char* help, bool& option)
    {
        auto* box = new UICheckBox(label, static_cast<const PMessage*>(nullptr), nullptr, false);
        box->SetName(label);
        box->SetHelpText(help);
        box->SetState(option ? 1 : 0);
        // The handler keeps a reference to the option, so the argument must outlive the dialog.
        // The two local statics passed below do; a local variable would not.
        box->SetClickHandler([&option](UIButton* clicked) { option = clicked->GetState() != 0; });
        group->AddChild(box);
    };
    check("With voice leading", "Check for optimal voice leading", WithVoiceLeading());
    check("Name track based on the first progression", "The chords track will be renamed",
          NameTrackAfterFirst());
}

// Selected records that the current filter hides are left out, because the loop walks the visible
// ones. The return for an empty choice comes before notifications are switched off, so it cannot
// leave them off.
void UIProgressionDB::CopySelectionToGroup()
{
    auto* library = static_cast<ChordProgressionDB*>(Library());
    std::vector<const ChordProgression*> chosen;
    for (DatabaseRecord* record : ListModel()->Records().VisibleRecords())
        if (record->HasFlag(record_flag::kSelected))
            if (const ChordProgression* progression = ChordProgressionDB::GetProgression(record))
                chosen.push_back(progression);
    if (chosen.empty()) return;
    // Copied first: a copy into the source's own group replaces the source record.
    std::vector<std::unique_ptr<ChordProgression>> copies;
    for (const ChordProgression* progression : chosen)
    {
        auto copy = std::make_unique<ChordProgression>();
        copy->CopyFrom(progression, false);
        copies.push_back(std::move(copy));
    }
    // Listeners stay quiet while the copies go in, so ten progressions lead to one list refresh at
    // the end instead of one for each. Each release hands its copy over to the library.
    library->SetNotifications(false);
    for (std::unique_ptr<ChordProgression>& copy : copies)
        library->AddProgression(copy.release(), CopyGroupName().String());
    library->SetNotifications(true);
    RefreshList();
}

// Builds a separate song and swaps it in at the very end, so backing out at the question leaves
// the open composition as it was. Tempo, signature and scale are taken from the current root, and
// all reading from it is finished before the swap.
bool UIProgressionDB::CreateCompositionFromSelection()
{
    TESKEditor* editor = Editor();
    Song* current = editor != nullptr ? editor->GetSong() : nullptr;
    if (editor == nullptr || current == nullptr) return false;
    // The user is asked only when there are unsaved changes. No question text to show counts as a
    // refusal, just like answering no.
    if (editor->IsCompositionModified())
    {
        const std::optional<std::string> question = FormatSelectionQuestion("Create new composition from");
        if (!question) return false;
        if (!Ask("Confirm closing current composition", question->c_str())) return false;
    }
    std::vector<ChordProgression*> chosen;
    for (DatabaseRecord* record : ListModel()->Records().VisibleRecords())
        if (record->HasFlag(record_flag::kSelected))
            if (ChordProgression* progression = ChordProgressionDB::GetProgression(record))
                chosen.push_back(progression);

    const SongFragment* from = current->GetRootFragment();
    auto song = std::make_unique<Song>();
    SongFragment* root = song->GetRootFragment();
    root->tempo = from->tempo;
    root->signature = from->signature;
    root->scale = from->scale;
    const int numerator = from->signature.numerator;
    const int denominator = from->signature.denominator;
    const bool usual =
        numerator >= 1 && numerator <= 16 &&
        (denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8 || denominator == 16);
    // Length of one bar in ticks, with 1024 to the whole note: 4/4 gives 1024, 3/4 gives 3 * 1024
    // / 4 = 768 and 6/8 also 768. Other signatures get 256, and the range test keeps a zero
    // denominator out of the division.
    const int32_t bar = usual ? numerator * 1024 / denominator : 256;
    PString firstName;
    for (ChordProgression* progression : chosen)
    {
        if (progression == chosen.front()) firstName = progression->name;
        int32_t total = progression->UpdateChordPositions();
        // Applies when the lengths add up to nothing: each chord then gets one bar, so four chords
        // in 3/4 make 3072 ticks. If even one chord has a length, all lengths stay as they are.
        // The positions are computed again because they depend on the lengths.
        if (total == 0 && progression->CountChords() > 0)
        {
            for (int i = 0; i < progression->CountChords(); ++i)
                progression->GetChord(i)->length = bar;
            total = progression->UpdateChordPositions();
        }
        // The tree is root, part, line, chord slot. Part and line both carry the progression's
        // name, the line has the full length, and each slot holds its own copy of a chord, so
        // later edits in the song do not reach the library.
        auto* part = new SongFragment();
        part->name = progression->name;
        auto* line = new SongFragment();
        line->name = progression->name;
        line->length = total;
        part->AddChild(line);
        root->AddChild(part);
        for (int i = 0; i < progression->CountChords(); ++i)
        {
            auto* slot = new SongFragment();
            slot->length = progression->GetChord(i)->length;
            slot->chord = *progression->GetChord(i);
            line->AddChild(slot);
        }
    }
    // Runs once the tree is complete, before the chord track is filled from it and before the
    // parts are looked up by position.
    song->UpdateStructure();
    const int32_t trackId = song->AddChordTrack("Chords", 0, 0, 0x7FFFFF, true, WithVoiceLeading());
    root->AssignColours(root, true);
    if (Track* track = song->GetTrackByID(trackId))
    {
        for (PhraseInstance* phrase : track->phrases)
        {
            // Level 1 is the part level, directly below the root, so a phrase takes the name of
            // the progression it starts in. Where no part is found the name becomes empty.
            SongFragment* part = SongFragment::FindFragmentAt(phrase->start, root, 1);
            phrase->definition.name = part != nullptr ? part->GetName() : PString();
        }
        if (NameTrackAfterFirst())
        {
            track->name = firstName;
            track->displayName = PString();
        }
    }
    editor->ReplaceSong(song.release(), false, "Composition created from progressions");
    return true;
}
