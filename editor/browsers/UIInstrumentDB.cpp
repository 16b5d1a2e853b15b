#include "editor/browsers/UIInstrumentDB.h"

#include "editor/EditorViewCallbacks.h"
#include "editor/TESKEditor.h"
#include "editor/browsers/BrowserPreviewOutputs.h"
#include "editor/browsers/BrowserTokens.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "library/Database2.h"
#include "library/DatabaseRecord.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "model/song/PreviewSongs.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "theory/BasicChord.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace
{
constexpr std::array<browser_kind_entry, 4> kInstrumentKinds = {{
    {"MIDI", 1},
    {"SoundFont", 2},
    {"VST", 4},
    {"VST3", 8},
}};
constexpr const char* kInstrumentSelected = "InstrumentSelected";

// Where plug-ins are hosted (the standalone program) VST3 presets have a kind bit of their own.
const browser_profile& InstrumentBrowserProfile()
{
    return InstrumentDB::ReadsHostedPresets() ? browser_profiles::kInstrumentsHosted
                                              : browser_profiles::kInstruments;
}
} // namespace

UIInstrumentDB::UIInstrumentDB(Context* parent, InstrumentDB* library, TESKEditor* editor)
    : LibraryBrowser(parent, InstrumentBrowserProfile(), library, editor)
{
    Build();
    DeclareSelectionTopic(kInstrumentSelected);
}

UIInstrumentDB::~UIInstrumentDB()
{
    RemoveNotification(kInstrumentSelected);
}

std::span<const browser_kind_entry> UIInstrumentDB::KindEntries() const
{
    const std::span<const browser_kind_entry> all(kInstrumentKinds);
    return InstrumentDB::ReadsHostedPresets() ? all : all.first(3);
}

void UIInstrumentDB::AddOwnHeaderButtons(UIElement* row, int size)
{
    UIButton* preview =
        HeaderButton("one_click_preview_button", FourCC("play"), true, 1.0f, "One-click preview.", size);
    preview->SetClickHandler([this](UIButton* button) { OnOneClickPreviewButton(button); });
    row->AddChild(preview);
}

void UIInstrumentDB::OnOneClickPreviewButton(UIButton* button)
{
    fOneClickPreview = button->GetState() != 0 ? 1 : 0;
    ShowBubble(button,
               fOneClickPreview != 0 ? "One-click preview is active" : "One-click preview was turned off");
}

void UIInstrumentDB::OnListSelection(DatabaseRecord* record, bool, bool)
{
    fCurrent = record;
    fCurrentInstrument = record != nullptr ? InstrumentDB::GetInstrumentOfRecord(record) : nullptr;
    Broadcast(kInstrumentSelected, nullptr, const_cast<Instrument*>(fCurrentInstrument), 0, nullptr, false);
    if (fOneClickPreview != 0) PlayOneClickPreview();
}

bool UIInstrumentDB::StartPreview(const Instrument* instrument, int32_t tick, bool clamp, void* ownerKey,
                                  UIButton* button)
{
    TESKEditor* editor = Editor();
    RTSongRendererHandler* hub = editor != nullptr ? editor->PlaybackHub() : nullptr;
    if (hub == nullptr || instrument == nullptr) return false;
    // The chord under the cursor, copied while the song is held: the preview song is built after.
    std::optional<BasicChord> chord;
    if (Song* song = editor->LockSong())
    {
        song->UpdateStructure();
        if (SongFragment* root = song->GetRootFragment())
        {
            if (clamp)
                tick = std::clamp(tick, root->start, std::max(root->start, root->start + root->length - 1));
            SongFragment* slot = SongFragment::FindFragmentAt(tick, root, 3);
            song->currentFragment = slot;
            if (slot != nullptr)
                if (const BasicChord* found = slot->GetChord()) chord = *found;
        }
        TESKEditor::UnlockSong(song);
    }
    // Over C major when no chord slot lies under the cursor.
    std::unique_ptr<Song> preview =
        preview_songs::CreateInstrumentPreviewSong(instrument, chord.has_value() ? &*chord : nullptr);
    if (preview == nullptr) return false;
    SendPreviewProgramChanges(editor, preview.get());
    auto* renderer = new RTSongRenderer(preview.release(), true, true);
    if (button != nullptr)
    {
        // The button goes off again when the preview ends by itself.
        SetPreviewButton(button, dynamic_cast<UIWindowBase*>(button->Window()));
        renderer->SetCallbacks(nullptr, generic_preview_stopped, PreviewStopData());
    }
    if (hub->AddRenderer(renderer, ownerKey) == nullptr || !hub->HasRenderer(renderer))
    {
        delete renderer;
        return false;
    }
    renderer->Prepare(0, 0, -1, false);
    return true;
}

bool UIInstrumentDB::PlayOneClickPreview()
{
    TESKEditor* editor = Editor();
    RTSongRendererHandler* hub = editor != nullptr ? editor->PlaybackHub() : nullptr;
    if (hub == nullptr) return false;
    // The browser's own preview, registered under it, ends before the next starts.
    {
        PAutoLock lock(hub->RendererLock());
        RTSongRenderer* playing = lock ? hub->FindRenderer(this) : nullptr;
        if (playing != nullptr && playing->IsPlaying()) playing->Finish(false);
    }
    if (fCurrentInstrument == nullptr) return false;
    DatabaseRecord* first = ListModel() != nullptr ? ListModel()->GetSelectedRecord(0) : nullptr;
    if (first == nullptr) return false;
    return StartPreview(InstrumentDB::GetInstrumentOfRecord(first), PlayCursor(), true, this, nullptr);
}

bool UIInstrumentDB::TogglePropertiesPreview(UIButton* button)
{
    TESKEditor* editor = Editor();
    RTSongRendererHandler* hub = editor != nullptr ? editor->PlaybackHub() : nullptr;
    if (hub == nullptr || button == nullptr) return false;
    {
        PAutoLock lock(hub->RendererLock());
        RTSongRenderer* playing = lock ? hub->FindRenderer(button) : nullptr;
        if (playing != nullptr && playing->IsPlaying())
        {
            playing->Finish(false);
            button->SetState(0);
            return false;
        }
    }
    DatabaseRecord* first = ListModel() != nullptr ? ListModel()->GetSelectedRecord(0) : nullptr;
    const bool started = first != nullptr && StartPreview(InstrumentDB::GetInstrumentOfRecord(first),
                                                          PlayCursor(), false, button, button);
    if (!started) button->SetState(0);
    return started;
}

// ---- properties

bool UIInstrumentDB::RenameSelectedPreset(const char* name)
{
    DatabaseRecord* record = ListModel()->GetSelectedRecord(0);
    if (record == nullptr) return false;
    const char* text = name != nullptr ? name : "";
    if (record->name == text) return false;
    record->name.SetTo(text);
    // The record's preset, not the shared default one a stray record would give.
    if (record->payload != nullptr) static_cast<Instrument*>(record->payload)->name.SetTo(text);
    // Written with the library's other changed records when the program ends.
    Library()->MarkRecordChanged(record);
    RefreshList();
    return true;
}

bool UIInstrumentDB::RegroupSelectedPreset(const char* group)
{
    DatabaseRecord* record = ListModel()->GetSelectedRecord(0);
    if (record == nullptr) return false;
    const char* text = group != nullptr ? group : "";
    const char* current = Library()->GetRecordGroup(record);
    if (std::string_view(current != nullptr ? current : "") == text) return false;
    record->group = Library()->FindOrAddGroup(text);
    Library()->MarkRecordChanged(record);
    RefreshList();
    return true;
}

bool UIInstrumentDB::AddRecordProperties(UIElement* group, DatabaseRecord* record)
{
    const char* groupPath = Library()->GetRecordGroup(record);
    auto field = [&](const char* label, const char* text, const char* placeholder, const char* help)
    {
        auto* control = new UITextControl(220, label, -1, text_control_option::kSingleLine);
        control->SetName(label);
        control->SetSizeLimits(10, 64000, -1, -1, -2, 0.5f);
        control->SetText(text, placeholder);
        control->SetHelpText(help);
        group->AddChild(control);
        return control;
    };
    UITextControl* name =
        field("Name:", record->name.String(), "Name",
              "Preset name.\nThis must be different from any other\npreset names in the same "
              "group.");
    name->SetEnterHandler([this](UITextControl* control) { RenameSelectedPreset(control->GetText()); });
    UITextControl* folder = field("Group:", groupPath != nullptr ? groupPath : "", "Group",
                                  "Preset group (optional)\nUse the slash '/' character to make sub-groups");
    folder->SetEnterHandler([this](UITextControl* control) { RegroupSelectedPreset(control->GetText()); });

    auto* row = new UIElement(HORIZONTAL, "preview_remove_row", 0, 0);
    auto* preview = new UIButton("Preview", [this](UIButton* pressed) { TogglePropertiesPreview(pressed); });
    preview->SetName("Preview");
    preview->SetBehaviour(preview->Behaviour() | UIB_TOGGLE);
    preview->SetHelpText("Preview the instrument.");
    preview->SetSizeLimits(-1, -1, -1, -1, 0, 0.5f);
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
    row->AddChildren(preview, remove);
    group->AddChild(row);
    return true;
}

const char* UIInstrumentDB::RemoveTooltip(bool several) const
{
    return several ? "Remove instrument presets from the library."
                   : "Remove instrument preset from the library.";
}

// ---- tokens

void UIInstrumentDB::AddOwnTokenRows(UIElement* tokens, UIElement* meanings) const
{
    browser_tokens::AddHeading(tokens, meanings, "Instrument specific tokens");
    browser_tokens::AddRow(tokens, meanings, "{instkind}",
                           InstrumentDB::ReadsHostedPresets()
                               ? "1 for MIDI, 2 for SoundFont, 4 for VST, 8 for VST3"
                               : "1 for MIDI, 2 for SoundFont, 4 for VST");
    browser_tokens::AddRow(tokens, meanings, "", "");
}
