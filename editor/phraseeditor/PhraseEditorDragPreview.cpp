// What the element shows while something is dragged over it: a phrase from a library browser or a lane, a
// MIDI file or an audio file from the desktop becomes a temporary phrase of the lane, the preview, which
// follows the pointer in snapped steps and is kept by the drop or removed when the drag leaves. A compact
// drop strip shows instead whether it takes the dragged message.
#include "editor/phraseeditor/PhraseEditorElement2.h"

#include "editor/DragSources.h"
#include "editor/EditorOptionValues.h"
#include "editor/TESKEditor.h"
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
constexpr uint32_t kPreviewExtendCode = FourCC("askL");
constexpr int32_t kPreviewWholeTrack = 0x7FFFFF;
constexpr int kPreviewTrackLimit = 16;
constexpr const char* kPreviewNotPreviewed = "Vidude Zazavev";
// Phrases of these generators keep their own pitch wherever they are dragged.
constexpr std::string_view kPreviewMelodyGenerator = "Melody Generator";
constexpr std::string_view kPreviewMelodyGenerator2 = "Melody Generator v2";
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

// The controller curves the file's track plays under the phrase become the phrase's own (ticks from its
// start): a phrase moved or copied in the lane takes them along. A curve that set its value before the phrase
// starts keeps that value at the phrase's start.
void CopyImportedCurves(const Track& track, PhraseInstance& phrase)
{
    const int64_t from = phrase.start;
    const int64_t to = from + std::max(phrase.GetLength(), 1);
    std::unique_ptr<MIDICCCurveList> curves;
    for (int32_t i = 0;; ++i)
    {
        const MIDICCCurve* source = track.GetCCCurveAt(i);
        if (source == nullptr) break;
        MIDICCCurve* copy = nullptr;
        const MIDICCPoint* before = nullptr;
        const auto begin = [&](int32_t firstTick)
        {
            if (curves == nullptr) curves = std::make_unique<MIDICCCurveList>();
            copy = curves->AddCurve(source->Controller(), source->Channel());
            if (copy == nullptr) return false;
            copy->SetDensity(source->Density());
            if (before != nullptr && firstTick > 0) copy->AddPoint(0, before->value);
            return true;
        };
        for (const MIDICCPoint& point : source->Points())
        {
            if (point.tick < from)
            {
                before = &point;
                continue;
            }
            if (point.tick >= to) break;
            const auto tick = static_cast<int32_t>(point.tick - from);
            if (copy == nullptr && !begin(tick)) break;
            copy->AddPoint(tick, point.value, point.tension, point.shape);
        }
        if (copy == nullptr && before != nullptr) begin(1);
    }
    phrase.definition.curves = std::move(curves);
}

// A detached copy of the first phrase of the first of the song's first tracks that holds one, with the
// track's controller curves under it.
std::unique_ptr<PhraseInstance> FirstImportedPhrase(Song* song, int onlyTrack = -1)
{
    if (song == nullptr) return nullptr;
    const int count = std::min(song->GetTrackCount(), kPreviewTrackLimit);
    for (int t = onlyTrack >= 0 ? onlyTrack : 0; t < (onlyTrack >= 0 ? onlyTrack + 1 : count); ++t)
    {
        Track* track = t < song->GetTrackCount() ? song->GetTrack(t) : nullptr;
        if (track == nullptr || track->GetPhraseCount() == 0) continue;
        auto copy = std::make_unique<PhraseInstance>(*track->GetPhrase(0), false);
        CopyImportedCurves(*track, *copy);
        copy->track = nullptr;
        copy->id = 0;
        copy->edit_notes = copy->definition.notes;
        return copy;
    }
    return nullptr;
}
} // namespace

MIDIDropContext& PhraseEditorElement2::DropContext()
{
    return PreviewDropContext();
}

std::unique_ptr<PhraseInstance> PhraseEditorElement2::ImportedPhraseOf(Song* imported, int track)
{
    return track >= 0 ? FirstImportedPhrase(imported, track) : nullptr;
}

void PhraseEditorElement2::AskToExtendComposition(UIElementWindow* window, int32_t end, const char* kind)
{
    if (window == nullptr) return;
    PMessage extend(kPreviewExtendCode);
    extend.AddInt32("endpos", end);
    extend.AddString("kind", kind);
    window->PostToLooper(extend);
}

void PhraseEditorElement2::CopyImportedCurvesOf(const Track& track, PhraseInstance& phrase)
{
    CopyImportedCurves(track, phrase);
}

void PhraseEditorElement2::ShiftCurveEarlier(MIDICCCurve& curve, int32_t ticks)
{
    bool dropped = false;
    bool atZero = false;
    float lastDropped = 0.0f;
    for (int i = 0; i < curve.CountPoints();)
    {
        MIDICCPoint* point = curve.MutablePointAt(i);
        point->tick -= ticks;
        if (point->tick < 0)
        {
            dropped = true;
            lastDropped = point->value;
            curve.RemovePointAt(i);
            continue;
        }
        atZero = atZero || point->tick == 0;
        ++i;
    }
    if (dropped && !atZero) curve.AddPoint(0, lastDropped);
}

PhraseEditorElement2::PreviewSongLock::PreviewSongLock(const Track* lane, bool wait)
{
    Song* song = lane != nullptr ? lane->GetSong() : nullptr;
    if (song == nullptr)
    {
        fHeld = true;
        return;
    }
    fHeld = wait ? song->trackLock.Lock() : song->trackLock.TryLock();
    if (fHeld) fLock = &song->trackLock;
}

PhraseEditorElement2::PreviewSongLock::~PreviewSongLock()
{
    if (fLock != nullptr) fLock->Unlock();
}

Track* PhraseEditorElement2::PreviewLaneTrack() const
{
    return tracks.CountItems() > 0 ? tracks.ItemAt(0) : nullptr;
}

bool PhraseEditorElement2::AcceptsDragPreviews() const
{
    if (GetWindow() == nullptr || TESKEditor::Current() == nullptr) return false;
    if (instances.CountItems() != 0) return false;
    if (mode != EM_DISPLAY && mode != EM_LANE_EDIT && mode != EM_TAB_DISPLAY && mode != EM_TAB_EDIT)
        return false;
    Track* lane = PreviewLaneTrack();
    return lane == nullptr || lane->GetSourceTrack() == nullptr;
}

int32_t PhraseEditorElement2::PreviewTickAt(PPoint point, bool phrase) const
{
    if (phrase && fDropSnap > 0)
        return std::max(0, QuantizeTicksNearest(TickAtX(point.x - fDropXOffset), fDropSnap));
    UIElementWindow* target = GetWindow();
    Platform* platform = target != nullptr ? target->GetPlatform() : nullptr;
    const uint32_t modifiers = platform != nullptr ? platform->GetModifiers() : GetModifiers();
    // A file lands on the owner's grid too, at the pointer itself.
    const int32_t own = fDropSnap > 0 ? fDropSnap : GetSnapTicks();
    const int32_t snap = (modifiers & key_modifier::kShift) != 0 ? 1 : std::max(own, 1);
    const int32_t tick = TickAtX(point.x, 0);
    return std::max(0, (tick + snap / 2) / snap * snap);
}

bool PhraseEditorElement2::PreviewCtrlHeld() const
{
    UIElementWindow* target = GetWindow();
    Platform* platform = target != nullptr ? target->GetPlatform() : nullptr;
    const uint32_t modifiers = platform != nullptr ? platform->GetModifiers() : GetModifiers();
    return (modifiers & key_modifier::kControl) != 0;
}

void PhraseEditorElement2::InsertDragPreview(PhraseInstance* preview, int32_t tick)
{
    Track* lane = PreviewLaneTrack();
    if (lane == nullptr)
    {
        preview->SetPosition(tick);
        preview->Regenerate(nullptr);
        preview->CalculateNotePitches(0, std::max(preview->length, 1), &currentChord, &currentScale, true,
                                      true, false);
        instances.AddItem(preview);
        layoutDirty[0] = layoutDirty[1] = 1;
        return;
    }
    // An audio lane shows audio files only, and only an audio lane shows them.
    const bool audioLane = lane->GetType() == Track::kTypeAudio;
    if (audioLane != preview->definition.IsAudio() || (audioLane && preview->length <= 0)) return;
    PreviewSongLock lock(lane, previewWaitsForSong != 0);
    if (!lock.Held() || !lane->AddPhrase(preview, tick)) return;
    lane->previewPhrase = preview;
    lane->MarkDirty(0, kPreviewWholeTrack, true);
    lane->Update();
}

bool PhraseEditorElement2::DragPreviewShown(const PhraseInstance* preview) const
{
    if (preview == nullptr) return false;
    if (instances.HasItem(const_cast<PhraseInstance*>(preview))) return true;
    Track* lane = PreviewLaneTrack();
    return lane != nullptr && lane->ContainsPhrase(preview);
}

void PhraseEditorElement2::TakeOutDragPreview(PhraseInstance* preview)
{
    if (preview == nullptr) return;
    if (instances.RemoveItem(preview))
    {
        layoutDirty[0] = layoutDirty[1] = 1;
        return;
    }
    Track* lane = PreviewLaneTrack();
    if (lane != nullptr && lane->ContainsPhrase(preview))
    {
        PreviewSongLock lock(lane, true);
        if (!lock.Held()) return;
        if (lane->previewPhrase == preview) lane->previewPhrase = nullptr;
        lane->RemovePhrase(preview, false, false);
        lane->MarkDirty(0, kPreviewWholeTrack, true);
        lane->Update();
    }
}

void PhraseEditorElement2::DeleteDragPreview(PhraseInstance*& preview)
{
    if (preview == nullptr) return;
    TakeOutDragPreview(preview);
    // A song that refuses every lock (it is going) keeps what it holds.
    if (!DragPreviewShown(preview)) delete preview;
    preview = nullptr;
}

void PhraseEditorElement2::MoveDragPreview(PhraseInstance* preview, int32_t tick)
{
    if (preview == nullptr) return;
    Track* lane = PreviewLaneTrack();
    if (lane != nullptr && !lane->ContainsPhrase(preview))
    {
        // A preview the song's lock kept out of the track joins it now.
        InsertDragPreview(preview, tick);
        if (!lane->ContainsPhrase(preview)) preview->SetPosition(tick);
        return;
    }
    if (preview->start == tick) return;
    if (lane == nullptr)
    {
        preview->SetPosition(tick);
        return;
    }
    PreviewSongLock lock(lane, previewWaitsForSong != 0);
    if (!lock.Held()) return;
    // Taken out and put back, so that the track keeps its phrases in order.
    lane->RemovePhrase(preview, false, false);
    if (!lane->AddPhrase(preview, tick)) return;
    lane->MarkDirty(0, kPreviewWholeTrack, true);
    if (Song* song = lane->GetSong())
        song->RenderPhrases2(false);
    else
        lane->Update();
}

void PhraseEditorElement2::RedrawDragPreview()
{
    // What changed: the ticks the previews and the marked phrase cover now, and what they covered at the
    // last repaint.
    int32_t from = INT32_MAX;
    int32_t to = INT32_MIN;
    const auto cover = [&](const PhraseInstance* phrase)
    {
        if (phrase == nullptr) return;
        from = std::min(from, phrase->start);
        to = std::max(to, phrase->start + std::max(phrase->length, 0));
    };
    for (const PhraseInstance* preview : {plainPreview, analysedPreview, audioPreview})
        if (DragPreviewShown(preview)) cover(preview);
    cover(dropTargetInstance);
    const int32_t changedFrom = std::min(from, previewSpanFrom);
    const int32_t changedTo = std::max(to, previewSpanTo);
    previewSpanFrom = from <= to ? from : 0;
    previewSpanTo = from <= to ? to : -1;
    // A note range worked out again at the next drawing may change the whole lane.
    const bool wholeLane = topVisiblePitch == 0;
    if (callbacks.dragPreviewChanged && (changedFrom <= changedTo || wholeLane) &&
        callbacks.dragPreviewChanged(changedFrom, changedTo, wholeLane, this))
        return;
    UIElementWindow* target = GetWindow();
    if (target == nullptr && ownerElement != nullptr) target = ownerElement->Window();
    if (target != nullptr) target->RedrawAll();
}

PhraseInstance* PhraseEditorElement2::ShownDragPreview() const
{
    if (audioPreview != nullptr) return audioPreview;
    return plainShown != 0 ? plainPreview : analysedPreview;
}

void PhraseEditorElement2::FollowPitchRow(PhraseInstance* preview, PPoint point, const PMessage& dragged)
{
    Track* lane = preview != nullptr ? preview->track : nullptr;
    if (lane == nullptr || lane->GetType() == Track::kTypePercussion || rowHeight <= 2.0f) return;
    if ((flags & (EF_AUDIO_TRACK | EF_COMPACT)) != 0 || mode == EM_TAB_DISPLAY || mode == EM_TAB_EDIT) return;
    if (dragged.GetBool("disable_transpose")) return;
    const PhraseController* generator = preview->definition.note_generator.get();
    if (generator != nullptr && (generator->name.View() == kPreviewMelodyGenerator ||
                                 generator->name.View() == kPreviewMelodyGenerator2))
        return;
    const int32_t row = PitchAtY(point.y, true);
    const int32_t target = row < 0 ? -1 : row - lane->GetTransposeAmount();
    if (target < 0) return;
    TESKEditor* editor = TESKEditor::Current();
    const int32_t transposeMode = editor != nullptr ? editor->Options().transposeMode : 2;
    PreviewSongLock lock(lane, previewWaitsForSong != 0);
    if (!lock.Held()) return;
    if (preview->AutoTransposeForMagnet_HighestNoteFollowsEnvelope(static_cast<float>(target),
                                                                   transposeMode) != 0)
    {
        lane->MarkDirty(0, kPreviewWholeTrack, true);
        lane->Update();
    }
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
    if (!intoEdited && !AcceptsDragPreviews()) return;
    // The earlier drop's owner may take this lane's track away with it: the new drag's preview starts at
    // its next move.
    if (importLayer != 0)
    {
        CancelMIDIImportOptions();
        return;
    }
    PhraseInstance* hit = nullptr;
    if (dragged->what == kPreviewPhraseCode) FindPhraseAt(point, &hit, false, plainPreview);
    const int32_t tick = PreviewTickAt(point, dragged->what == kPreviewPhraseCode);

    if (audioPreviewActive != 0)
    {
        if (audioPreview != nullptr) MoveDragPreview(audioPreview, tick);
        RedrawDragPreview();
        return;
    }
    if (previewActive != 0)
    {
        if (plainPreview == nullptr) return;
        // A one-track MIDI file offers its chord-relative reading while Ctrl is held.
        if (phraseDrag == 0 && analysedPreview != nullptr && PreviewCtrlHeld() == (plainShown != 0))
        {
            PhraseInstance* shown = ShownDragPreview();
            PhraseInstance* other = plainShown != 0 ? analysedPreview : plainPreview;
            TakeOutDragPreview(shown);
            InsertDragPreview(other, tick);
            plainShown = plainShown != 0 ? 0 : 1;
        }
        if (hit != nullptr)
        {
            // Over an existing phrase the dragged phrase shows no preview: the phrase under it is marked.
            dropTargetInstance = hit;
            previewActive = 0;
            DeleteDragPreview(plainPreview);
            RedrawDragPreview();
            return;
        }
        MoveDragPreview(ShownDragPreview(), tick);
        if (phraseDrag != 0) FollowPitchRow(ShownDragPreview(), point, *dragged);
        if (Track* lane = PreviewLaneTrack(); lane != nullptr && lane->GetSong() != nullptr &&
                                              lane->GetSong()->dawView != 0 && callbacks.spreadMIDIFile)
            callbacks.spreadMIDIFile(0, point, phraseDrag != 0 ? nullptr : importSong, 1, this);
        RedrawDragPreview();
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
        phraseDrag = 1;
        std::unique_ptr<PhraseDef> definition = DraggedDefinitionCopy(*dragged);
        if (definition != nullptr && definition->name == kPreviewNotPreviewed) return;
        plainShown = 1;
        if (plainPreview != nullptr && !DragPreviewShown(plainPreview)) delete plainPreview;
        plainPreview = new PhraseInstance();
        if (definition != nullptr)
        {
            plainPreview->definition.CopyFrom(*definition, true);
            const int32_t length = definition->length > 0 ? definition->length : 1024;
            plainPreview->definition.length = length;
            plainPreview->length = length;
            plainPreview->edit_notes = plainPreview->definition.notes;
        }
        if (hit != nullptr)
        {
            dropTargetInstance = hit;
            RedrawDragPreview();
            return;
        }
        flags &= ~EF_AUTO_FIT_HEIGHT;
        InsertDragPreview(plainPreview, tick);
        FollowPitchRow(plainPreview, point, *dragged);
        dropTargetInstance = nullptr;
        RedrawDragPreview();
        previewActive = 1;
        return;
    }
    // Any other drag: nothing to show until it ends.
    previewActive = 1;
}

void PhraseEditorElement2::StartFilePreview(PPoint point, const char* path, int32_t tick)
{
    auto* base = dynamic_cast<UIWindowBase*>(GetWindow());
    Track* lane = PreviewLaneTrack();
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
        audioPreview = preview.release();
        if (lane != nullptr && lane->GetType() == Track::kTypeAudio && lane->GetSourceTrack() == nullptr &&
            audioPreview->length > 0)
            InsertDragPreview(audioPreview, tick);
        audioPreviewActive = 1;
        RedrawDragPreview();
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
    std::unique_ptr<PhraseInstance> plainCopy = FirstImportedPhrase(plain);
    std::unique_ptr<PhraseInstance> analysedCopy = FirstImportedPhrase(analysed);
    if (plainCopy == nullptr || (analysed != nullptr && analysedCopy == nullptr))
    {
        importSong = nullptr;
        if (base != nullptr) UIWindowBase::ShowErrorFeedback(base, kPreviewEmptyTracks);
        return;
    }
    for (std::unique_ptr<PhraseInstance>* copy : {&plainCopy, &analysedCopy})
        if (*copy != nullptr) (*copy)->SetPosition(tick);
    delete plainPreview;
    delete analysedPreview;
    plainPreview = plainCopy.release();
    analysedPreview = analysedCopy.release();
    plainShown = analysedPreview != nullptr && PreviewCtrlHeld() ? 0 : 1;
    if (lane == nullptr || lane->GetType() != Track::kTypeAudio) InsertDragPreview(ShownDragPreview(), tick);
    if (dawView && callbacks.spreadMIDIFile) callbacks.spreadMIDIFile(0, point, plain, 1, this);
    RedrawDragPreview();
    phraseDrag = 0;
    previewActive = 1;
}

bool PhraseEditorElement2::DragOverFromImportedTrack(PPoint point, Song* imported, int trackIndex)
{
    if (GetWindow() == nullptr || TESKEditor::Current() == nullptr) return false;
    if (imported == nullptr)
    {
        FinishDragPreview(false);
        return false;
    }
    if (importLayer != 0 || !AcceptsDragPreviews()) return false;
    const int32_t tick = PreviewTickAt(point);
    if (previewActive != 0)
    {
        MoveDragPreview(plainPreview, tick);
        RedrawDragPreview();
        return true;
    }
    std::unique_ptr<PhraseInstance> copy = FirstImportedPhrase(imported, trackIndex);
    if (copy == nullptr) return true;
    Track* lane = PreviewLaneTrack();
    if (lane != nullptr && (lane->GetType() == Track::kTypeAudio || lane->GetType() == Track::kTypeFolder))
        return false;
    copy->SetPosition(tick);
    for (PhraseInstance** old : {&plainPreview, &analysedPreview})
        if (*old != nullptr && !DragPreviewShown(*old)) delete *old;
    analysedPreview = nullptr;
    plainPreview = copy.release();
    plainShown = 1;
    InsertDragPreview(plainPreview, tick);
    RedrawDragPreview();
    phraseDrag = 0;
    previewActive = 1;
    return true;
}

PhraseInstance* PhraseEditorElement2::FinishDragPreview(bool keep)
{
    PhraseInstance* result = nullptr;
    if (importLayer != 0) return nullptr;
    if ((previewActive == 0 && audioPreviewActive == 0) || finishingPreview.load() != 0)
    {
        // A phrase dragged over an existing phrase leaves a preview that was never shown.
        if (finishingPreview.load() == 0 && plainPreview != nullptr && !DragPreviewShown(plainPreview))
        {
            delete plainPreview;
            plainPreview = nullptr;
        }
        // Leaving the element unmarks the phrase it hovered; a drop leaves the mark to the drop's handler.
        if (!keep && finishingPreview.load() == 0 && dropTargetInstance != nullptr)
        {
            dropTargetInstance = nullptr;
            RedrawDragPreview();
        }
        return nullptr;
    }
    ++finishingPreview;
    previewActive = 0;
    audioPreviewActive = 0;
    Track* lane = PreviewLaneTrack();
    const auto kept = [&](PhraseInstance*& preview, const char* kind)
    {
        DeselectAllPhrases();
        if (!DragPreviewShown(preview))
        {
            delete preview;
            preview = nullptr;
            return;
        }
        preview->selected = 1;
        // Kept, it is the track's own.
        if (lane != nullptr && lane->previewPhrase == preview)
        {
            PreviewSongLock lock(lane, true);
            lane->previewPhrase = nullptr;
        }
        if (callbacks.phraseSelected) callbacks.phraseSelected(preview, this);
        Song* song = lane != nullptr ? lane->GetSong() : nullptr;
        SongFragment* root = song != nullptr ? song->GetRootFragment() : nullptr;
        const int32_t end = preview->start + preview->length;
        if (root != nullptr && preview->track != nullptr && end > root->length)
            AskToExtendComposition(GetWindow(), end, kind);
        result = preview;
        preview = nullptr; // the lane (or the element's list) has it now
    };
    if (audioPreview != nullptr)
    {
        if (keep)
            kept(audioPreview, "audio");
        else
            DeleteDragPreview(audioPreview);
    }
    else
    {
        PhraseInstance*& shown = plainShown != 0 ? plainPreview : analysedPreview;
        if (keep)
            kept(shown, "MIDI");
        else
            DeleteDragPreview(shown);
    }
    DeleteDragPreview(plainPreview);
    DeleteDragPreview(analysedPreview);
    importSong = nullptr;
    // Whatever ended the preview, the track has none of this drag's any more.
    if (lane != nullptr && lane->previewPhrase != nullptr)
    {
        PreviewSongLock lock(lane, true);
        lane->previewPhrase = nullptr;
    }
    if (lane != nullptr && lane->GetSong() != nullptr && lane->GetSong()->dawView != 0 &&
        callbacks.spreadMIDIFile)
        callbacks.spreadMIDIFile(1, PPoint{0, 0}, nullptr, keep ? 1 : 0, this);
    topVisiblePitch = 0;
    flags |= EF_AUTO_FIT_HEIGHT;
    dropTargetInstance = nullptr;
    RedrawDragPreview();
    --finishingPreview;
    return result;
}

void PhraseEditorElement2::DeleteUnshownDragPreviews()
{
    // A preview a track or the element's list holds belongs to it; the others are the element's. The lane's
    // track may be gone already, so only the preview's own track pointer is read.
    for (PhraseInstance** preview : {&plainPreview, &analysedPreview, &audioPreview})
    {
        if (*preview != nullptr && (*preview)->track == nullptr && !instances.HasItem(*preview))
            delete *preview;
        *preview = nullptr;
    }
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
    else if (FirstImportedPhrase(plain) == nullptr)
        error = kPreviewEmptyTracks;
    return error.IsEmpty();
}

bool PhraseEditorElement2::TakesDroppedMIDIFile(const char* path, PString& error)
{
    if (AcceptsDragPreviews() && (flags & EF_AUDIO_TRACK) == 0)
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
    previewWaitsForSong = 1;
    DragOver(at, message);
    previewWaitsForSong = 0;
    replacingDrop = message->GetBool("replace_phrases") ? 1 : 0;
    offerAllTracks = message->GetBool("offer_all_tracks") ? 1 : 0;
    allTracksChosen = 0;
    if (OpenMIDIImportOptions(ask))
    {
        // What the drop would leave is shown while it is asked: the file's phrase in place of the others.
        Track* lane = PreviewLaneTrack();
        if (replacingDrop != 0 && lane != nullptr) lane->HoldPhrasesAside(ShownDragPreview());
        return;
    }
    offerAllTracks = 0;
    KeepDroppedFile();
}

void PhraseEditorElement2::PutBackReplacedPhrases()
{
    Track* lane = PreviewLaneTrack();
    if (lane == nullptr || !lane->HoldsPhrasesAside()) return;
    lane->PutBackHeldPhrases();
    PreviewSongLock lock(lane, true);
    lane->Update();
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
    PutBackReplacedPhrases();
    if (callbacks.fileDropFinished) callbacks.fileDropFinished(kept != nullptr, this);
    if (kept == nullptr) return nullptr;
    // The preview shared the track with the phrases it replaces until now: they go in the same step.
    if (replacing && kept->track != nullptr) kept->track->DeletePhrasesExcept(kept);
    if (UIElementWindow* target = GetWindow()) target->PostToLooper(PMessage(kPreviewDroppedCode));
    return kept;
}

bool PhraseEditorElement2::ApplyDroppedMIDIToEditedPhrase()
{
    if (previewActive == 0 || phraseDrag != 0 || audioPreviewActive != 0) return false;
    previewActive = 0;
    PhraseInstance* shown = ShownDragPreview();
    TakeOutDragPreview(shown);
    PhraseInstance* target = instances.CountItems() > 0 ? instances.ItemAt(0) : nullptr;
    if (target == nullptr && PreviewLaneTrack() != nullptr && PreviewLaneTrack()->GetPhraseCount() > 0)
        target = PreviewLaneTrack()->GetPhrase(0);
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
    for (PhraseInstance** preview : {&plainPreview, &analysedPreview})
    {
        delete *preview;
        *preview = nullptr;
    }
    importSong = nullptr;
    flags |= EF_AUTO_FIT_HEIGHT;
    layoutDirty[0] = layoutDirty[1] = 1;
    RedrawDragPreview();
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
