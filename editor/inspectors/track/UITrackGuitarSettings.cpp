// The track inspector's guitar set-up dialog ("Guitar settings", and the first switch of a track to Guitar)
// and the tab export to MusicXML ("Save").
#include "editor/inspectors/track/UITrackInspector.h"

#include "editor/TESKEditor.h"
#include "editor/chords/UIGuitarChordView.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "fileio/MusicXMLGuitarExport.h"
#include "framework/PApplication.h"
#include "framework/SafeFileWriter.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIWindowBase.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{
constexpr const char* kTabExtension = ".musicxml";
constexpr const char* kTabEditingHelp =
    "If you select '[b]Yes[/b]', all phrases will be rendered when you start note editing.\nRendering means "
    "that the rendered notes become the phrase notes,\nand all variations are removed from the phrases. "
    "Phrase generators become normal phrases.";

// PString borrows a bare pointer: the text is copied into the result.
PString OwnedTabText(const std::string& text)
{
    return PString(text.c_str(), static_cast<int>(text.size()));
}
} // namespace

bool UITrackInspector::SongViewEditsNotes() const
{
    SongView* view = SongEditorContext::SongViewOf(fEditor);
    return view != nullptr && view->editing_mode.load() == 1;
}

UIElement* UITrackInspector::PrepareTrackGuitarSettings(Track* track)
{
    if (track == nullptr) return nullptr;
    // The editor writes the track's set-up in place; the close handler looks at the flag.
    return UIGuitarChordView::PrepareGuitarSetupEditor(&track->guitarSetup, false,
                                                       [this](bool) { guitarSettingsChanged = true; });
}

void UITrackInspector::OpenGuitarSettingsAndUpdateTrack(Track* track)
{
    if (!IsValidTrack(track)) return;
    guitarSettingsChanged = false;
    UIElement* content = PrepareTrackGuitarSettings(track);
    if (content == nullptr) return;
    auto* editing = new UIUniversalControllerT<int>(1, UNICTRL_MENU);
    editing->SetName("Editing");
    editing->SetLabel("Editing:");
    editing->AddValue("No", 0)->AddValue("Yes (render all phrases before editing)", 1);
    editing->SetHelpText(kTabEditingHelp);
    editing->SetValue(track->tabEditable != 0 ? 1 : 0);
    // Whether phrases are rendered before note editing cannot change while notes are being edited.
    editing->SetEnabled(!SongViewEditsNotes());
    const int32_t id = track->id;
    editing->fOnAction = [this, id](UIUniversalControllerT<int>* self, ui_action)
    {
        Song* song = CurrentSong();
        if (Track* target = song != nullptr ? song->GetTrackByID(id) : nullptr)
            target->tabEditable = self->GetValue() != 0 ? 1 : 0;
    };
    content->AddChild(editing);

    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    if (window == nullptr)
    {
        // Without a window there is nothing to show: the element goes, and the track converts as if the
        // dialog had closed unchanged.
        delete content;
        GuitarSettingsClosed(id);
        return;
    }
    const layer_id layer =
        window->OpenStandardModalLayer2(content, "Track Guitar Setup", modal_buttons::kOK, 0, [] {});
    if (UIWindowBase::layer_info* info = window->FindLayer(layer))
        info->closeHandler = [this, id](layer_id) { GuitarSettingsClosed(id); };
    BroadcastTrack("SongStructureChanged", nullptr, track, false);
}

void UITrackInspector::GuitarSettingsClosed(int32_t trackId)
{
    Song* song = CurrentSong();
    Track* track = song != nullptr ? song->GetTrackByID(trackId) : nullptr;
    // The track may have gone while the dialog was open.
    if (track == nullptr) return;
    if (!guitarSettingsChanged && track->tabConverted != 0) return;
    guitarSettingsChanged = false;
    Song* locked = fEditor != nullptr ? fEditor->LockSong() : nullptr;
    if (locked == nullptr)
    {
        if (UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr)
            UIWindowBase::ShowErrorFeedback(window, "The song is busy: the guitar tab was not updated.");
        return;
    }
    track->tabConverted = 1;
    const PString result = track->ConvertPhrasesToGuitar(false);
    TESKEditor::UnlockSong(locked);
    if (!result.IsEmpty())
        if (UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr)
            UIWindowBase::ShowErrorFeedback(window, result.String());
    BroadcastTrack("SongStructureChanged", nullptr, track, false);
}

PString UITrackInspector::MusicXMLExportFolder(const char* path)
{
    const std::string text = path != nullptr ? path : "";
    // A network root ("\\server") and a drive ("C:") stand for themselves.
    if (text.size() > 2 && text[0] == '\\' && text[1] == '\\' &&
        text.find_first_of("/\\", 2) == std::string::npos)
        return OwnedTabText(text);
    size_t cut = text.rfind('/');
    if (cut == std::string::npos) cut = text.rfind('\\');
    if (cut != std::string::npos) return OwnedTabText(text.substr(0, cut));
    if (text.size() == 2 && text[1] == ':') return OwnedTabText(text);
    return PString("");
}

PString UITrackInspector::WithMusicXMLExtension(const char* path)
{
    std::string text = path != nullptr ? path : "";
    const size_t length = std::strlen(kTabExtension);
    // Only the exact lower-case extension counts as already there.
    if (text.size() < length || text.compare(text.size() - length, length, kTabExtension) != 0)
        text += kTabExtension;
    return OwnedTabText(text);
}

PString UITrackInspector::SafeTabFileName(const char* trackName)
{
    std::string name;
    for (const char* c = trackName != nullptr ? trackName : ""; *c != '\0' && name.size() < 200; ++c)
    {
        const auto byte = static_cast<unsigned char>(*c);
        // Separators, control bytes and the characters other systems refuse become '_'.
        name += (byte < 32 || std::strchr("/\\:*?\"<>|", *c) != nullptr) ? '_' : *c;
    }
    // Only dots (".", "..") would name a folder; a leading dot would hide the file.
    while (!name.empty() && (name.front() == '.' || name.front() == ' '))
        name.erase(name.begin());
    if (name.empty()) name = "Guitar tab";
    return OwnedTabText(name);
}

int32_t UITrackInspector::WriteGuitarTab(Track* track, const char* path)
{
    if (track == nullptr || path == nullptr || path[0] == '\0') return -1;
    Song* song = fEditor != nullptr ? fEditor->LockSong() : nullptr;
    PString text = ConvertGuitarTrackToMusicXML(track);
    if (song != nullptr) TESKEditor::UnlockSong(song);
    // Written whole or not at all: an old file of that name survives a failed export.
    SafeFileWriter writer(path);
    if (!writer.IsOpen() || !writer.Write(text.String(), static_cast<size_t>(text.Length()))) return -1;
    return writer.Commit() == 0 ? 0 : -1;
}

void UITrackInspector::ExportGuitarTab(Track* track)
{
    if (!IsValidTrack(track) || fEditor == nullptr) return;
    if (last_musicxml_load_path.IsEmpty())
        if (PApplication* application = PApplication::Current())
            last_musicxml_load_path = application->GetDataFolder();
    const TESKEditor::SavePanel& panel = fEditor->GetSavePanel();
    if (!panel) return;
    const PString proposed = SafeTabFileName(track->name.String());
    const PString chosen =
        panel("Export tab as MusicXML", "MusicXML files (*.musicxml):*.musicxml:All Files:*.*",
              last_musicxml_load_path.String(), proposed.String());
    if (chosen.IsEmpty()) return;
    last_musicxml_load_path = MusicXMLExportFolder(chosen.String());
    const PString target = WithMusicXMLExtension(chosen.String());
    if (WriteGuitarTab(CurrentTrack() != nullptr ? CurrentTrack() : track, target.String()) != 0)
        if (UIWindowBase* window = fEditor->GetWindow())
            UIWindowBase::ShowErrorFeedback(window, "The guitar tab could not be saved.");
}
