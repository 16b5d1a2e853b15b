#include "editor/browsers/UIScaleDB.h"

#include "editor/EditorOptionValues.h"
#include "editor/TESKEditor.h"
#include "editor/browsers/BrowserTokens.h"
#include "editor/chords/UIKeyboard.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "library/Database2.h"
#include "library/DatabaseRecord.h"
#include "model/song/PreviewSongs.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "theory/Scale.h"
#include "theory/ScaleDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/window/UIWindowBase.h"

#include <array>
#include <memory>
#include <string_view>

namespace
{
constexpr std::array<browser_kind_entry, 7> kScaleKinds = {{
    {"Major", 1},
    {"Harmonic Major", 2},
    {"Melodic Major", 4},
    {"Minor", 8},
    {"Harmonic Minor", 16},
    {"Melodic Minor", 32},
    {"Other", 64},
}};
constexpr const char* kScaleSelected = "ScaleSelected";
} // namespace

UIScaleDB::UIScaleDB(Context* parent, ScaleDB* library, TESKEditor* editor)
    : LibraryBrowser(parent, browser_profiles::kScales, library, editor)
{
    Build();
    UpdateScaleKeyboard();
    DeclareSelectionTopic(kScaleSelected);
}

UIScaleDB::~UIScaleDB()
{
    RemoveNotification(kScaleSelected);
}

std::span<const browser_kind_entry> UIScaleDB::KindEntries() const
{
    return kScaleKinds;
}

void UIScaleDB::AddOwnHeaderButtons(UIElement* row, int size)
{
    UIButton* preview =
        HeaderButton("one_click_preview_button", FourCC("play"), true, 1.0f,
                     "One-click preview.\nThe scale preview instrument is used for the preview.", size);
    preview->SetClickHandler([this](UIButton* button) { OnOneClickPreviewButton(button); });
    row->AddChild(preview);
}

void UIScaleDB::OnOneClickPreviewButton(UIButton* button)
{
    fOneClickPreview = button->GetState() != 0 ? 1 : 0;
    ShowBubble(button,
               fOneClickPreview != 0 ? "One-click preview is active" : "One-click preview was turned off");
}

void UIScaleDB::BuildPreviewArea(UIElement* area)
{
    fKeyboard = new UIKeyboard(0, 11, kKeyboardHeight, false);
    fKeyboard->SetName("scale_preview");
    fKeyboard->SetSizeLimits(-1, -1, -1, -1, 0, 0.5f);
    area->AddChild(fKeyboard);
}

void UIScaleDB::UpdateScaleKeyboard()
{
    if (fKeyboard == nullptr) return;
    UIElementWindow* window = fKeyboard->Window();
    const bool locked = window != nullptr && window->TryLockWindow();
    fKeyboard->ClearSelectionAndLabels();
    if (fCurrentScale != nullptr)
        for (int pitch = 0; pitch < 12; ++pitch)
            if (fCurrentScale->ContainsNote(pitch)) fKeyboard->SetSelection(pitch, 1);
    fKeyboard->Invalidate();
    if (locked) window->UnlockWindow();
}

void UIScaleDB::OnListSelection(DatabaseRecord* record, bool, bool)
{
    fCurrent = record;
    fCurrentScale = record != nullptr ? GetScaleOfRecord(record) : nullptr;
    Broadcast(kScaleSelected, nullptr, fCurrentScale, 0, nullptr, false);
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
        PAutoLock lock(hub->RendererLock());
        RTSongRenderer* playing = lock ? hub->FindRenderer(this) : nullptr;
        if (playing != nullptr && playing->IsPlaying()) playing->Finish(false);
    }
    if (fCurrentScale == nullptr) return false;
    Track* preview = editor->GetPreviewTrack(PreviewRole::Scale);
    if (preview == nullptr) return false;
    std::unique_ptr<Song> song = preview_songs::CreatePreviewSong(*fCurrentScale, &preview->GetInstrument());
    if (song == nullptr) return false;
    // The renderer owns the song and leaves the hub when the scale has sounded.
    auto* renderer = new RTSongRenderer(song.release(), true, true);
    if (hub->AddRenderer(renderer, this) == nullptr || !hub->HasRenderer(renderer))
    {
        delete renderer;
        return false;
    }
    renderer->Prepare(0, 0, -1, false);
    return true;
}

// ---- properties

bool UIScaleDB::RenameSelectedScale(const char* name)
{
    DatabaseRecord* record = ListModel()->GetSelectedRecord(0);
    if (record == nullptr) return false;
    const char* text = name != nullptr ? name : "";
    record->name.SetTo(text);
    if (Scale* scale = GetScaleOfRecord(record)) scale->name.SetTo(text);
    Library()->MarkRecordChanged(record);
    Library()->Save();
    RefreshList();
    return true;
}

bool UIScaleDB::RegroupSelectedScale(const char* group)
{
    DatabaseRecord* record = ListModel()->GetSelectedRecord(0);
    if (record == nullptr) return false;
    record->group = Library()->FindOrAddGroup(group != nullptr ? group : "");
    Library()->MarkRecordChanged(record);
    Library()->Save();
    RefreshList();
    return true;
}

bool UIScaleDB::AddRecordProperties(UIElement* group, DatabaseRecord* record)
{
    const char* groupPath = Library()->GetRecordGroup(record);
    auto field = [&](const char* label, const char* text, const char* placeholder)
    {
        auto* control = new UITextControl(200, label, -1, 0);
        control->SetName(label);
        control->SetSizeLimits(100, 3000, -1, -1, -2, 0.5f);
        control->SetText(text, placeholder);
        group->AddChild(control);
        return control;
    };
    UITextControl* name = field("Name:", record->name.String(), "Name");
    name->SetEnterHandler([this](UITextControl* control) { RenameSelectedScale(control->GetText()); });
    UITextControl* folder = field("Group:", groupPath != nullptr ? groupPath : "", "Group");
    folder->SetEnterHandler([this](UITextControl* control) { RegroupSelectedScale(control->GetText()); });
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
    group->AddChild(remove);
    return true;
}

const char* UIScaleDB::RemoveTooltip(bool several) const
{
    return several ? "Remove the selected scales from the library." : "Remove the scale from the library.";
}

// ---- tokens

void UIScaleDB::AddOwnTokenRows(UIElement* tokens, UIElement* meanings) const
{
    browser_tokens::AddHeading(tokens, meanings, "Scale specific tokens");
    browser_tokens::AddRow(tokens, meanings, "{scalekind}",
                           "1 if the scale contains the major scale notes, 2 for harmonic major,");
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
