// Dragging a track, or the composition's chords, out of the song view's headers as a Standard MIDI File for
// another program (a DAW's arrangement, a file manager).
#include "editor/DragRecord.h"
#include "editor/DragSources.h"
#include "editor/TESKEditor.h"
#include "editor/songview/AudioFileDrag.h"
#include "editor/songview/MIDIFileDrag.h"
#include "editor/songview/SongView.h"
#include "editor/timeline/UITimelineInspector.h"
#include "framework/DragFiles.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIIcons.h"
#include "ui/window/UIWindowBase.h"

#include <cstring>
#include <string>
#include <string_view>

namespace
{
constexpr int32_t kMIDIDragIconSize = 16;
constexpr uint32_t kMIDIDragIconColour = 0xF10000; // a colour token
constexpr int32_t kCheckBubble = 0;
constexpr int32_t kPlainBubble = 2;
constexpr const char* kFolderTrackText = "Folder tracks cannot be dragged as MIDI at the moment.";
constexpr const char* kTrackWriteFailedText = "The track could not be written as a MIDI file.";
constexpr const char* kChordsWriteFailedText = "The chords could not be written as a MIDI file.";
constexpr const char* kCompositionWriteFailedText = "The composition could not be written as a MIDI file.";
constexpr const char* kNoSelectedTrackText = "There is no selected track!";
constexpr const char* kNoDragFolderText = "No drag folder could be made, so nothing is dragged.";
constexpr int32_t kWarningBubble = 1;
constexpr const char* kPhrasesDragText = "Dragging MIDI Phrases";
constexpr const char* kPhrasesWriteFailedText =
    "The phrases could not be written as a MIDI file: the composition is busy. Try again.";

void MIDIDragBubble(UIElementWindow* window, const PRect& rect, const std::string& text, int32_t kind)
{
    if (auto* base = dynamic_cast<UIWindowBase*>(window))
        audio_file_drag::ShowBubble(*base, rect, text.c_str(), kind);
}

void MIDIDragError(UIElementWindow* window, const char* text)
{
    if (auto* base = dynamic_cast<UIWindowBase*>(window)) UIWindowBase::ShowErrorFeedback(base, text);
}

// Starts the window's drag of the written file; a drag that never left our windows takes its file along.
void StartMIDIFileDrag(UIElementWindow* window, const std::string& path)
{
    PMessage drag;
    OutsideFilesDragMessage({path}, &drag);
    // The icon cache keeps the picture for the whole process.
    PDrawSurface* icon =
        GetIconBitmap(FourCC("flmu"), kMIDIDragIconColour, kMIDIDragIconSize, kMIDIDragIconSize);
    PPoint hot(kMIDIDragIconSize / 2, kMIDIDragIconSize / 2);
    window->StartMessageDrag(&drag, icon, &hot, false);
    // The record keeps a file another program took until the next drag, or an outside file drag entering the
    // song view.
    drag_record::ShareWithDrag(*window, path);
}

// The end of every drag-out once its export has run (written: it returned 0): the file offered for the drag
// with its bubble, or what was written removed and the failure shown. A file that could not be written is
// never offered: the other program would get nothing, or an old one. Whether the drag started.
bool OfferMIDIDragFile(UIElementWindow* window, const PRect& rect, const std::string& path, bool written,
                       const std::string& bubble, int32_t bubbleKind, const char* failure)
{
    if (path.empty() || !written)
    {
        if (!path.empty()) drag_files::Remove(path);
        // Without a drag folder (its place taken by a link or a file, a full or read-only disk) the export
        // never ran: that is what the user must mend.
        MIDIDragError(window, path.empty() ? kNoDragFolderText : failure);
        return false;
    }
    MIDIDragBubble(window, rect, bubble, bubbleKind);
    StartMIDIFileDrag(window, path);
    return true;
}
} // namespace

namespace midi_file_drag
{
drag_span SpanFor(int32_t setting, const UITimelineInspector* timeline, SongFragment* view)
{
    drag_span span;
    if (setting == 1 && timeline != nullptr)
    {
        int32_t start = 0;
        int32_t end = 0;
        if (timeline->GetRange(&start, &end) && start < end)
        {
            span.from = start;
            span.to = end;
        }
    }
    else if (setting == 2 && view != nullptr && (view->level == 1 || view->level == 2))
    {
        span.from = view->start;
        span.to = view->start + view->length;
        span.name = view->GetName();
    }
    return span;
}

std::string BubbleText(const char* what, int32_t setting, const drag_span& span, int32_t songLength)
{
    const bool partial = span.from != 0 || (span.to != 0 && span.to != songLength);
    std::string text = what;
    if (partial && setting == 1) return text + " (timeline selection)";
    if (partial && setting == 2) return text + " ('" + span.name.String() + "')";
    return text + " (from start to end)";
}

std::string CompositionBubbleText(int32_t setting, const drag_span& span, int32_t songLength)
{
    const bool partial = span.from != 0 || (span.to != 0 && span.to != songLength);
    if (partial && setting == 1) return "Dragging timeline selection as MIDI";
    if (partial && setting == 2) return std::string("Dragging '") + span.name.String() + "' as MIDI";
    return "Dragging composition as MIDI (from start to end)";
}

std::string TrackFileName(const char* displayName)
{
    std::string name = displayName != nullptr ? displayName : "";
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 32 || std::strchr("\"*/:<>?\\`|", c) != nullptr) c = '_';
    return name;
}

std::string PhrasesFileName(const Track* track)
{
    if (track == nullptr) return "Velquor-Phrases";
    const TList<PhraseInstance*> selected = track->ListOfSelectedPhrases();
    if (selected.CountItems() == 0) return "Velquor-Phrases";
    std::string name = TrackFileName(selected.ItemAt(0)->definition.name.String());
    // A phrase already named like a MIDI file keeps its one extension.
    constexpr std::string_view kExtension = ".mid";
    if (name.size() >= kExtension.size() &&
        name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) == 0)
        name.resize(name.size() - kExtension.size());
    return name.empty() ? std::string("phrase") : name;
}
} // namespace midi_file_drag

void SongView::DragTrackAsMIDI(Track* track, PRect rect)
{
    last_press_handler = "track drag as MIDI";
    UIElementWindow* window = Window();
    if (track == nullptr || song == nullptr || editor == nullptr || window == nullptr) return;
    if (track->type == Track::kTypeFolder)
    {
        last_feedback = kFolderTrackText;
        if (auto* base = dynamic_cast<UIWindowBase*>(window))
            UIWindowBase::ShowInfoFeedback(base, kFolderTrackText, nullptr, true);
        return;
    }
    const EditorPreferences& preferences = editor->Preferences();
    const int32_t setting = preferences.drag_midi_time;
    const midi_file_drag::drag_span span =
        midi_file_drag::SpanFor(setting, FindTimelineInspector(*editor), ActiveViewFragment());
    const SongFragment* root = song->GetRootFragment();
    const std::string bubble = midi_file_drag::BubbleText("Dragging track as MIDI", setting, span,
                                                          root != nullptr ? root->length : 0);
    const std::string name = midi_file_drag::TrackFileName(track->GetDisplayName().String());
    const std::string path = drag_files::NewFilePath(name.c_str(), ".mid");
    const bool written =
        !path.empty() && song->ExportTrackMIDI(path.c_str(), track->id, span.from, span.to,
                                               preferences.embed_program_change_in_exported_midi != 0) == 0;
    last_feedback = written ? bubble.c_str() : path.empty() ? kNoDragFolderText : kTrackWriteFailedText;
    if (OfferMIDIDragFile(window, rect, path, written, bubble, kPlainBubble, kTrackWriteFailedText))
        last_press_handler = "track MIDI drag";
}

void SongView::DragChordsAsMIDI(PRect rect)
{
    last_press_handler = "chords drag as MIDI";
    UIElementWindow* window = Window();
    if (song == nullptr || editor == nullptr || window == nullptr) return;
    const int32_t setting = editor->Preferences().drag_midi_time;
    const midi_file_drag::drag_span span =
        midi_file_drag::SpanFor(setting, FindTimelineInspector(*editor), ActiveViewFragment());
    const SongFragment* root = song->GetRootFragment();
    const std::string bubble = midi_file_drag::BubbleText("Dragging chords as MIDI", setting, span,
                                                          root != nullptr ? root->length : 0);
    const bool shift = (CurrentModifiers() & kShiftKey) != 0;
    const std::string path = drag_files::NewFilePath("chords", ".mid");
    // The song's tracks could not be locked, or the file not written: nothing is dragged rather than a file
    // that is missing or empty.
    const bool written = !path.empty() && song->ExportChordsToMIDI(path.c_str(), span.from, span.to,
                                                                   shift ? 1 : 0, editing_mode == 1) == 0;
    last_feedback = written ? bubble.c_str() : path.empty() ? kNoDragFolderText : kChordsWriteFailedText;
    if (OfferMIDIDragFile(window, rect, path, written, bubble, kCheckBubble, kChordsWriteFailedText))
        last_press_handler = "chords MIDI drag";
}

void SongView::DragSelectedPhrasesAsMIDI(Track* track)
{
    last_press_handler = "phrase drag out";
    UIElementWindow* window = Window();
    Song* current = editor != nullptr ? editor->GetSong() : song;
    if (current == nullptr) current = song;
    if (track == nullptr || current == nullptr || window == nullptr) return;
    // A song the renderer or a save holds is not waited for: nothing is written and nothing is dragged, since
    // the other program would get no file or an old one.
    bool written = false;
    bool noFolder = false;
    std::string path;
    if (current->trackLock.TryLock())
    {
        const std::string name = midi_file_drag::PhrasesFileName(track);
        path = drag_files::NewFilePath(name.c_str(), ".mid");
        noFolder = path.empty();
        written = !noFolder && current->ExportSelectedPhrasesToMIDI(path.c_str(), track) == 0;
        current->trackLock.Unlock();
    }
    const char* failure = noFolder ? kNoDragFolderText : kPhrasesWriteFailedText;
    last_feedback = written ? kPhrasesDragText : failure;
    if (!written)
    {
        if (!path.empty()) drag_files::Remove(path);
        MIDIDragError(window, failure);
        return;
    }
    if (auto* base = dynamic_cast<UIWindowBase*>(window))
        UIWindowBase::ShowInfoFeedback(base, kPhrasesDragText, nullptr, true);
    StartMIDIFileDrag(window, path);
    last_press_handler = "phrases MIDI drag";
}

void DragCompositionAsMIDI(TESKEditor& editor, UIElementWindow* window, PRect element,
                           SongFragment* activeView)
{
    Song* song = editor.GetSong();
    if (song == nullptr || window == nullptr) return;
    const EditorPreferences& preferences = editor.Preferences();
    const int32_t setting = preferences.drag_midi_time;
    const midi_file_drag::drag_span span =
        midi_file_drag::SpanFor(setting, FindTimelineInspector(editor), activeView);
    Track* only = nullptr;
    if (preferences.drag_midi_what == 2)
    {
        only = editor.GetFirstSelectedTrack();
        if (only == nullptr)
        {
            MIDIDragBubble(window, element, kNoSelectedTrackText, kWarningBubble);
            return;
        }
    }
    const SongFragment* root = song->GetRootFragment();
    const std::string bubble =
        midi_file_drag::CompositionBubbleText(setting, span, root != nullptr ? root->length : 0);
    const std::string name = std::string("Velquor-") + song->name.String();
    const std::string path = drag_files::NewFilePath(name.c_str(), ".mid");
    const bool embed = preferences.embed_program_change_in_exported_midi != 0;
    // Muted tracks go along only when all tracks are asked for.
    const int32_t result =
        path.empty() ? -1
        : only != nullptr
            ? song->ExportTrackMIDI(path.c_str(), only->id, span.from, span.to, embed)
            : song->ExportMIDI(path.c_str(), span.from, span.to, preferences.drag_midi_what == 0, embed);
    OfferMIDIDragFile(window, element, path, result == 0, bubble, kCheckBubble, kCompositionWriteFailedText);
}
