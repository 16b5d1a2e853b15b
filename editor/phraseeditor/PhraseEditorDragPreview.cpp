// What the element shows while something is dragged over it: a phrase from a library browser or a lane, a
// MIDI file or an audio file from the desktop becomes a temporary phrase of the lane, the preview, which
// follows the pointer in snapped steps and is kept by the drop or removed when the drag leaves. A compact
// drop strip shows instead whether it takes the dragged message.
#include "editor/phraseeditor/PhraseEditorElement2.h"

#include "editor/DragSources.h"
#include "editor/EditorOptionValues.h"
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/DroppedMIDIPhrases.h"
#include "fileio/MIDIDropContext.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/controller/PhraseController.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/FileKinds.h"
#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/window/UIWindowBase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace
{
using namespace editing_flags;

constexpr uint32_t kPreviewPhraseCode = FourCC("DRph");
constexpr uint32_t kPreviewFileCode = FourCC("_DRP");
constexpr uint32_t kPreviewDroppedCode = FourCC("DrpM");
constexpr const char* kPreviewNotPreviewed = "Vidude Zazavev";
constexpr const char* kPreviewEmptyTracks = "Empty tracks found in MIDI file";
constexpr const char* kPreviewUnreadable = "The requested MIDI file could not be opened.";
constexpr const char* kPreviewNotADropTarget = "Not a drop target.";
constexpr const char* kPreviewOptionsOpen = "The import options of another dropped MIDI file are still open.";
// A dropped file larger than this is not read: no composition of ours comes near it.
constexpr off_t kPreviewMaxFileBytes = off_t{64} * 1024 * 1024;

// The window the drop context's texts go to while it reads a file for an element; an error goes to the
// sink instead while one is given (the caller says it in its own way).
UIWindowBase* gPreviewFeedbackWindow = nullptr;
PString* gPreviewErrorSink = nullptr;

MIDIDropContext& PreviewDropContext()
{
    static MIDIDropContext context(
        [](const PString& text, uint32_t colour)
        {
            if (colour == MIDIDropContext::kErrorColour && gPreviewErrorSink != nullptr)
            {
                *gPreviewErrorSink = text;
                return;
            }
            if (gPreviewFeedbackWindow == nullptr) return;
            if (colour == MIDIDropContext::kErrorColour)
                UIWindowBase::ShowErrorFeedback(gPreviewFeedbackWindow, text.String());
            else
                UIWindowBase::ShowInfoFeedback(gPreviewFeedbackWindow, text);
        });
    return context;
}

// The plain song of the dropped file as the drop context reads it, its tracks given the editor's defaults
// for new tracks; the analysed one too when asked (null otherwise). The reader's error goes to the sink
// when one is given, else to the window.
Song* LoadPreviewSongs(UIWindowBase* window, const char* path, Song** analysed, PString* errorSink)
{
    MIDIDropContext& context = PreviewDropContext();
    gPreviewFeedbackWindow = window;
    gPreviewErrorSink = errorSink;
    // The context outlives editors: one without an editor keeps no defaults of an earlier one.
    if (TESKEditor* editor = TESKEditor::Current())
        editor->GiveNewTrackDefaults(context);
    else
        context.newTrackDefaults = nullptr;
    Song* plain = context.LoadSong(path, false);
    if (analysed != nullptr) *analysed = plain != nullptr ? context.LoadSong(path, true) : nullptr;
    gPreviewFeedbackWindow = nullptr;
    gPreviewErrorSink = nullptr;
    return plain;
}

enum class dropped_file_kind
{
    unreadable,
    midi,
    audio,
};

bool PreviewStartsWith(const unsigned char* bytes, ssize_t count, size_t at, const char* magic)
{
    const size_t length = std::strlen(magic);
    return count >= static_cast<ssize_t>(at + length) && std::memcmp(bytes + at, magic, length) == 0;
}

// A dropped file is classified by its first bytes before its name: anything but a regular file of a sane
// size (a folder, a pipe, a device, an empty file) is unreadable, and a file that claims one kind by its
// name but holds another is taken for what it holds.
dropped_file_kind ClassifyDroppedFile(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return dropped_file_kind::unreadable;
    struct stat info;
    unsigned char head[12] = {};
    ssize_t got = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        info.st_size <= kPreviewMaxFileBytes)
        got = ::read(fd, head, sizeof head);
    ::close(fd);
    if (got <= 0) return dropped_file_kind::unreadable;
    if (PreviewStartsWith(head, got, 0, "MThd")) return dropped_file_kind::midi;
    const bool audio =
        (PreviewStartsWith(head, got, 0, "RIFF") && PreviewStartsWith(head, got, 8, "WAVE")) ||
        (PreviewStartsWith(head, got, 0, "RF64") && PreviewStartsWith(head, got, 8, "WAVE")) ||
        (PreviewStartsWith(head, got, 0, "FORM") &&
         (PreviewStartsWith(head, got, 8, "AIFF") || PreviewStartsWith(head, got, 8, "AIFC"))) ||
        PreviewStartsWith(head, got, 0, "fLaC") || PreviewStartsWith(head, got, 0, "OggS") ||
        PreviewStartsWith(head, got, 0, "ID3") || (got >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0);
    if (audio) return dropped_file_kind::audio;
    return IsAudioFileName(path) ? dropped_file_kind::unreadable : dropped_file_kind::midi;
}

// A file name the hover passes on: MIDI and audio files by their endings, in any letter case.
bool PreviewableFileName(const char* path)
{
    static constexpr const char* kEndings[] = {".mid", ".smf",  ".midi", ".wav",  ".wave",
                                               ".aif", ".aiff", ".mp3",  ".flac", ".ogg"};
    const std::string text = path != nullptr ? path : "";
    for (const char* ending : kEndings)
    {
        const size_t n = std::strlen(ending);
        if (text.size() < n) continue;
        bool same = true;
        for (size_t i = 0; i < n && same; ++i)
            same = std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) == ending[i];
        if (same) return true;
    }
    return false;
}

// A copy of the phrase a 'DRph' message carries, which stays where it waits: the whole phrase of a lane's
// drag, else the phrase; by pointer or by ticket. Null when it carries none.
std::unique_ptr<PhraseDef> DraggedDefinitionCopy(const PMessage& message)
{
    for (const char* field : {"phrasedef", "phrase"})
    {
        void* pointer = nullptr;
        if (message.FindPointer(field, &pointer) == 0 && pointer != nullptr)
        {
            auto copy = std::make_unique<PhraseDef>();
            copy->CopyFrom(*static_cast<const PhraseDef*>(pointer), true);
            return copy;
        }
        int32_t ticket = 0;
        std::unique_ptr<PhraseDef> copy;
        if (message.FindInt32(field, &ticket) == 0)
            DraggedPhrases().With(ticket,
                                  [&](const PhraseDef& waiting)
                                  {
                                      copy = std::make_unique<PhraseDef>();
                                      copy->CopyFrom(waiting, true);
                                  });
        if (copy) return copy;
    }
    return nullptr;
}

} // namespace

MIDIDropContext& PhraseEditorElement2::DropContext()
{
    return PreviewDropContext();
}

void PhraseEditorElement2::DragOver(PPoint point, PMessage* dragged)
{
    UIElementWindow* target = GetWindow();
    if (target == nullptr || TESKEditor::Current() == nullptr) return;
    // While the import options are asked, the dropped file's preview waits for them: leaving the element
    // ends nothing, and a new drag arriving gives that earlier drop up.
    if (dragged == nullptr)
    {
        FinishDragPreview(false);
        return;
    }
    // The phrase editor page shows a dragged file beside the phrase it edits, which then takes its notes.
    const bool intoEdited = dropsIntoEditedPhrase != 0 && dragged->what == kPreviewFileCode;
    if (!intoEdited && !fDragPreviews.ElementTakesThem()) return;
    // The earlier drop's owner may take this lane's track away with it: the new drag's preview starts at
    // its next move.
    if (importLayer != 0)
    {
        CancelMIDIImportOptions();
        return;
    }
    PhraseInstance* hit = nullptr;
    if (dragged->what == kPreviewPhraseCode) FindPhraseAt(point, &hit, false, fDragPreviews.plain);
    const int32_t tick = fDragPreviews.TickAt(point, dragged->what == kPreviewPhraseCode);

    if (fDragPreviews.audioActive != 0)
    {
        if (fDragPreviews.audio != nullptr) fDragPreviews.Move(fDragPreviews.audio, tick);
        fDragPreviews.Redraw();
        return;
    }
    if (fDragPreviews.active != 0)
    {
        if (fDragPreviews.plain == nullptr) return;
        // A one-track MIDI file offers its chord-relative reading while Ctrl is held.
        if (fDragPreviews.phraseDrag == 0 && fDragPreviews.analysed != nullptr &&
            fDragPreviews.CtrlHeld() == (fDragPreviews.plainShown != 0))
        {
            PhraseInstance* shown = ShownDragPreview();
            PhraseInstance* other =
                fDragPreviews.plainShown != 0 ? fDragPreviews.analysed : fDragPreviews.plain;
            fDragPreviews.TakeOut(shown);
            fDragPreviews.Insert(other, tick);
            fDragPreviews.plainShown = fDragPreviews.plainShown != 0 ? 0 : 1;
        }
        if (hit != nullptr)
        {
            // Over an existing phrase the dragged phrase shows no preview: the phrase under it is marked.
            dropTargetInstance = hit;
            fDragPreviews.active = 0;
            fDragPreviews.Delete(fDragPreviews.plain);
            fDragPreviews.Redraw();
            return;
        }
        fDragPreviews.Move(ShownDragPreview(), tick);
        if (fDragPreviews.phraseDrag != 0) fDragPreviews.FollowPitchRow(ShownDragPreview(), point, *dragged);
        if (Track* lane = fDragPreviews.Lane(); lane != nullptr && lane->GetSong() != nullptr &&
                                                lane->GetSong()->dawView != 0 && callbacks.spreadMIDIFile)
            callbacks.spreadMIDIFile(0, point, fDragPreviews.phraseDrag != 0 ? nullptr : importSong, 1, this);
        fDragPreviews.Redraw();
        return;
    }

    if (dragged->what == kPreviewFileCode)
    {
        const char* path = nullptr;
        if (dragged->FindString("file", &path) == 0 && path != nullptr) StartFilePreview(point, path, tick);
        return;
    }
    if (dragged->what == kPreviewPhraseCode)
    {
        fDragPreviews.phraseDrag = 1;
        std::unique_ptr<PhraseDef> definition = DraggedDefinitionCopy(*dragged);
        if (definition != nullptr && definition->name == kPreviewNotPreviewed) return;
        fDragPreviews.plainShown = 1;
        if (fDragPreviews.plain != nullptr && !fDragPreviews.IsShown(fDragPreviews.plain))
            delete fDragPreviews.plain;
        fDragPreviews.plain = new PhraseInstance();
        if (definition != nullptr)
        {
            fDragPreviews.plain->definition.CopyFrom(*definition, true);
            const int32_t length = definition->length > 0 ? definition->length : 1024;
            fDragPreviews.plain->definition.length = length;
            fDragPreviews.plain->length = length;
            fDragPreviews.plain->edit_notes = fDragPreviews.plain->definition.notes;
        }
        if (hit != nullptr)
        {
            dropTargetInstance = hit;
            fDragPreviews.Redraw();
            return;
        }
        flags &= ~EF_AUTO_FIT_HEIGHT;
        fDragPreviews.Insert(fDragPreviews.plain, tick);
        fDragPreviews.FollowPitchRow(fDragPreviews.plain, point, *dragged);
        dropTargetInstance = nullptr;
        fDragPreviews.Redraw();
        fDragPreviews.active = 1;
        return;
    }
    // Any other drag: nothing to show until it ends.
    fDragPreviews.active = 1;
}

void PhraseEditorElement2::StartFilePreview(PPoint point, const char* path, int32_t tick)
{
    auto* base = dynamic_cast<UIWindowBase*>(GetWindow());
    Track* lane = fDragPreviews.Lane();
    const dropped_file_kind kind = ClassifyDroppedFile(path);
    if (kind == dropped_file_kind::unreadable)
    {
        if (base != nullptr) UIWindowBase::ShowErrorFeedback(base, kPreviewUnreadable);
        return;
    }
    if (kind == dropped_file_kind::audio)
    {
        // The clip's loading entry shows beside the editor's Undo button, as a composition's does.
        if (TESKEditor* editor = TESKEditor::Current();
            editor != nullptr && base != nullptr && editor->GetWindow() == base)
            editor->InstallDefaultFeedbackHandler();
        Song* song = lane != nullptr ? lane->GetSong() : nullptr;
        auto preview = std::make_unique<PhraseInstance>();
        preview->definition.SetAudioFile(path, song != nullptr ? song->GetTempoAt(tick) : 120.0f);
        preview->length = preview->definition.length;
        preview->edit_notes.length = preview->definition.length;
        fDragPreviews.audio = preview.release();
        if (lane != nullptr && lane->GetType() == Track::kTypeAudio && lane->GetSourceTrack() == nullptr &&
            fDragPreviews.audio->length > 0)
            fDragPreviews.Insert(fDragPreviews.audio, tick);
        fDragPreviews.audioActive = 1;
        fDragPreviews.Redraw();
        return;
    }

    // Another lane is asking how to import the file it holds: its songs stay as they are.
    if (PreviewDropContext().layerOpen) return;
    Song* plain = LoadPreviewSongs(base, path, nullptr, nullptr);
    const bool dawView = lane != nullptr && lane->GetSong() != nullptr && lane->GetSong()->dawView != 0;
    Song* analysed = nullptr;
    if (plain != nullptr && plain->GetTrackCount() == 1 && !dawView)
        LoadPreviewSongs(base, path, &analysed, nullptr);
    if (plain == nullptr) return;
    importSong = plain;
    std::unique_ptr<PhraseInstance> plainCopy = dropped_midi::FirstImportedPhrase(plain);
    std::unique_ptr<PhraseInstance> analysedCopy = dropped_midi::FirstImportedPhrase(analysed);
    if (plainCopy == nullptr || (analysed != nullptr && analysedCopy == nullptr))
    {
        importSong = nullptr;
        if (base != nullptr) UIWindowBase::ShowErrorFeedback(base, kPreviewEmptyTracks);
        return;
    }
    for (std::unique_ptr<PhraseInstance>* copy : {&plainCopy, &analysedCopy})
        if (*copy != nullptr) (*copy)->SetPosition(tick);
    delete fDragPreviews.plain;
    delete fDragPreviews.analysed;
    fDragPreviews.plain = plainCopy.release();
    fDragPreviews.analysed = analysedCopy.release();
    fDragPreviews.plainShown = fDragPreviews.analysed != nullptr && fDragPreviews.CtrlHeld() ? 0 : 1;
    if (lane == nullptr || lane->GetType() != Track::kTypeAudio)
        fDragPreviews.Insert(ShownDragPreview(), tick);
    if (dawView && callbacks.spreadMIDIFile) callbacks.spreadMIDIFile(0, point, plain, 1, this);
    fDragPreviews.Redraw();
    fDragPreviews.phraseDrag = 0;
    fDragPreviews.active = 1;
}

void PhraseEditorElement2::MoveFileDragPreview(int32_t tick)
{
    // Also while the file's first preview is being started: the lanes below are shown from it then.
    if (fDragPreviews.audioActive != 0) return;
    fDragPreviews.Move(ShownDragPreview(), std::max(tick, 0));
}

bool PhraseEditorElement2::DragOverFromImportedTrack(Song* imported, int trackIndex, int32_t tick)
{
    if (GetWindow() == nullptr || TESKEditor::Current() == nullptr) return false;
    if (imported == nullptr)
    {
        FinishDragPreview(false);
        return false;
    }
    if (importLayer != 0 || !fDragPreviews.ElementTakesThem()) return false;
    tick = std::max(tick, 0);
    if (fDragPreviews.active != 0)
    {
        fDragPreviews.Move(fDragPreviews.plain, tick);
        fDragPreviews.Redraw();
        return true;
    }
    std::unique_ptr<PhraseInstance> copy = dropped_midi::FirstImportedPhrase(imported, trackIndex);
    if (copy == nullptr) return true;
    Track* lane = fDragPreviews.Lane();
    if (lane != nullptr && (lane->GetType() == Track::kTypeAudio || lane->GetType() == Track::kTypeFolder))
        return false;
    copy->SetPosition(tick);
    for (PhraseInstance** old : {&fDragPreviews.plain, &fDragPreviews.analysed})
        if (*old != nullptr && !fDragPreviews.IsShown(*old)) delete *old;
    fDragPreviews.analysed = nullptr;
    fDragPreviews.plain = copy.release();
    fDragPreviews.plainShown = 1;
    fDragPreviews.Insert(fDragPreviews.plain, tick);
    fDragPreviews.Redraw();
    fDragPreviews.phraseDrag = 0;
    fDragPreviews.active = 1;
    return true;
}

PhraseInstance* PhraseEditorElement2::FinishDragPreview(bool keep)
{
    PhraseInstance* result = nullptr;
    if (importLayer != 0) return nullptr;
    if ((fDragPreviews.active == 0 && fDragPreviews.audioActive == 0) || fDragPreviews.finishing.load() != 0)
    {
        // A phrase dragged over an existing phrase leaves a preview that was never shown.
        if (fDragPreviews.finishing.load() == 0 && fDragPreviews.plain != nullptr &&
            !fDragPreviews.IsShown(fDragPreviews.plain))
        {
            delete fDragPreviews.plain;
            fDragPreviews.plain = nullptr;
        }
        // Leaving the element unmarks the phrase it hovered; a drop leaves the mark to the drop's handler.
        if (!keep && fDragPreviews.finishing.load() == 0 && dropTargetInstance != nullptr)
        {
            dropTargetInstance = nullptr;
            fDragPreviews.Redraw();
        }
        return nullptr;
    }
    ++fDragPreviews.finishing;
    fDragPreviews.active = 0;
    fDragPreviews.audioActive = 0;
    Track* lane = fDragPreviews.Lane();
    const auto kept = [&](PhraseInstance*& preview, const char* kind)
    {
        DeselectAllPhrases();
        if (!fDragPreviews.IsShown(preview))
        {
            delete preview;
            preview = nullptr;
            return;
        }
        preview->selected = 1;
        // Kept, it is the track's own.
        if (lane != nullptr && lane->previewPhrase == preview)
        {
            DragPreviews::SongLock lock(lane, true);
            lane->previewPhrase = nullptr;
        }
        if (callbacks.phraseSelected) callbacks.phraseSelected(preview, this);
        Song* song = lane != nullptr ? lane->GetSong() : nullptr;
        SongFragment* root = song != nullptr ? song->GetRootFragment() : nullptr;
        const int32_t end = preview->start + preview->length;
        if (root != nullptr && preview->track != nullptr && end > root->length)
            dropped_midi::AskToExtendComposition(GetWindow(), end, kind);
        result = preview;
        preview = nullptr; // the lane (or the element's list) has it now
    };
    if (fDragPreviews.audio != nullptr)
    {
        if (keep)
            kept(fDragPreviews.audio, "audio");
        else
            fDragPreviews.Delete(fDragPreviews.audio);
    }
    else
    {
        PhraseInstance*& shown = fDragPreviews.ShownReading();
        if (keep)
            kept(shown, "MIDI");
        else
            fDragPreviews.Delete(shown);
    }
    fDragPreviews.Delete(fDragPreviews.plain);
    fDragPreviews.Delete(fDragPreviews.analysed);
    importSong = nullptr;
    // Whatever ended the preview, the track has none of this drag's any more.
    if (lane != nullptr && lane->previewPhrase != nullptr)
    {
        DragPreviews::SongLock lock(lane, true);
        lane->previewPhrase = nullptr;
    }
    if (lane != nullptr && lane->GetSong() != nullptr && lane->GetSong()->dawView != 0 &&
        callbacks.spreadMIDIFile)
        callbacks.spreadMIDIFile(1, PPoint{0, 0}, nullptr, keep ? 1 : 0, this);
    topVisiblePitch = 0;
    flags |= EF_AUTO_FIT_HEIGHT;
    dropTargetInstance = nullptr;
    fDragPreviews.Redraw();
    --fDragPreviews.finishing;
    return result;
}

bool PhraseEditorElement2::ReadsAsDroppedMIDIFile(const char* path, UIWindowBase* window, PString& error)
{
    error = "";
    if (path == nullptr || ClassifyDroppedFile(path) != dropped_file_kind::midi)
        error = kPreviewUnreadable;
    else if (PreviewDropContext().layerOpen)
        error = kPreviewOptionsOpen;
    else if (Song* plain = LoadPreviewSongs(window, path, nullptr, &error); plain == nullptr)
    {
        if (error.IsEmpty()) error = kPreviewUnreadable;
    }
    else if (dropped_midi::FirstImportedPhrase(plain) == nullptr)
        error = kPreviewEmptyTracks;
    return error.IsEmpty();
}

bool PhraseEditorElement2::TakesDroppedMIDIFile(const char* path, PString& error)
{
    if (fDragPreviews.ElementTakesThem() && (flags & EF_AUDIO_TRACK) == 0)
        return ReadsAsDroppedMIDIFile(path, dynamic_cast<UIWindowBase*>(GetWindow()), error);
    error = kPreviewNotADropTarget;
    return false;
}

void PhraseEditorElement2::TakeDroppedFile(PMessage* message)
{
    PPoint at;
    if (message->FindPoint("drop_point", &at) != 0) return;
    // A drop handed on from elsewhere (a track's header) lands at its point and asks where it was made.
    PPoint ask = at;
    message->FindPoint("options_point", &ask);
    // A drop is no hover: its preview waits for a render that holds the song.
    fDragPreviews.waitsForSong = 1;
    DragOver(at, message);
    fDragPreviews.waitsForSong = 0;
    replacingDrop = message->GetBool("replace_phrases") ? 1 : 0;
    offerAllTracks = message->GetBool("offer_all_tracks") ? 1 : 0;
    allTracksChosen = 0;
    if (OpenMIDIImportOptions(ask))
    {
        // What the drop would leave is shown while it is asked: the file's phrase in place of the others.
        Track* lane = fDragPreviews.Lane();
        if (replacingDrop != 0 && lane != nullptr) lane->HoldPhrasesAside(ShownDragPreview());
        return;
    }
    offerAllTracks = 0;
    KeepDroppedFile();
}

PhraseInstance* PhraseEditorElement2::KeepDroppedFile()
{
    const bool replacing = replacingDrop != 0;
    replacingDrop = 0;
    if (dropsIntoEditedPhrase != 0)
    {
        // The page keeps its own steps: the song is not changed, so the window is asked for none.
        const bool applied = ApplyDroppedMIDIToEditedPhrase();
        if (!applied) FinishDragPreview(false);
        if (applied && callbacks.clickEdit) callbacks.clickEdit();
        if (callbacks.fileDropFinished) callbacks.fileDropFinished(applied, this);
        return nullptr;
    }
    // Only a drop that left a phrase is an undo step: an element that takes no previews keeps nothing, and
    // a replacing drop that keeps nothing leaves the track's phrases as they were.
    PhraseInstance* kept = FinishDragPreview(true);
    // Back in the track: kept, the file's phrase replaces them with their links handed on, as any others.
    fDragPreviews.PutBackReplacedPhrases();
    if (callbacks.fileDropFinished) callbacks.fileDropFinished(kept != nullptr, this);
    if (kept == nullptr) return nullptr;
    // The preview shared the track with the phrases it replaces until now: they go in the same step.
    if (replacing && kept->track != nullptr) kept->track->DeletePhrasesExcept(kept);
    if (UIElementWindow* target = GetWindow()) target->PostToLooper(PMessage(kPreviewDroppedCode));
    return kept;
}

bool PhraseEditorElement2::ApplyDroppedMIDIToEditedPhrase()
{
    if (fDragPreviews.active == 0 || fDragPreviews.phraseDrag != 0 || fDragPreviews.audioActive != 0)
        return false;
    fDragPreviews.active = 0;
    PhraseInstance* shown = ShownDragPreview();
    fDragPreviews.TakeOut(shown);
    PhraseInstance* target = instances.CountItems() > 0 ? instances.ItemAt(0) : nullptr;
    if (target == nullptr && fDragPreviews.Lane() != nullptr && fDragPreviews.Lane()->GetPhraseCount() > 0)
        target = fDragPreviews.Lane()->GetPhrase(0);
    PhraseNoteList* list = target != nullptr && shown != nullptr ? GetNoteList(target) : nullptr;
    if (list != nullptr)
    {
        const bool locked = fElementLock.Lock();
        *list = shown->definition.notes;
        target->definition.curves = shown->definition.curves != nullptr
                                        ? std::make_unique<MIDICCCurveList>(*shown->definition.curves)
                                        : nullptr;
        // The whole file shows: the phrase is as long as its notes.
        const int32_t length = std::max(list->length, 1);
        target->length = target->definition.length = length;
        target->edit_notes = *list;
        target->definition.notes = *list;
        target->rendered_notes = *list;
        target->CalculateNotePitches(0, length, &currentChord, &currentScale, false, true, true);
        if (locked) fElementLock.Unlock();
    }
    for (PhraseInstance** preview : {&fDragPreviews.plain, &fDragPreviews.analysed})
    {
        delete *preview;
        *preview = nullptr;
    }
    importSong = nullptr;
    flags |= EF_AUTO_FIT_HEIGHT;
    layoutDirty[0] = layoutDirty[1] = 1;
    fDragPreviews.Redraw();
    return list != nullptr;
}

bool PhraseEditorElement2::DragHoverFeeds(PPoint point, UITransitMode transit, PMessage* dragged)
{
    if ((flags & EF_COMPACT) != 0 && (flags & EF_DROP_STRIP) != 0)
    {
        if (dragged == nullptr && transit != UI_TRANSIT_EXITED) return false;
        int32_t state = dropMarkerState;
        if (transit == UI_TRANSIT_ENTERED)
        {
            bool accepted = false;
            for (int i = 0; i < 4; ++i)
                accepted = accepted || (DropType(i) != 0 && DropType(i) == dragged->what);
            state = accepted ? 1 : 2;
        }
        else if (transit == UI_TRANSIT_EXITED)
        {
            state = 0;
        }
        if (state != dropMarkerState)
        {
            dropMarkerState = state;
            Invalidate();
        }
        return dragged != nullptr;
    }
    if (transit == UI_TRANSIT_ENTERED)
        DragOver(point, dragged);
    else if (transit == UI_TRANSIT_EXITED)
        FinishDragPreview(false);
    else if (dragged != nullptr)
    {
        // The files our own windows drag out travel under a code of their own, so every file here is
        // another program's.
        const char* file = nullptr;
        const bool fileMove =
            dragged->FindString("file", &file) == 0 && file != nullptr && PreviewableFileName(file);
        if (dragged->what == kPreviewPhraseCode || fileMove) DragOver(point, dragged);
    }
    return false;
}
