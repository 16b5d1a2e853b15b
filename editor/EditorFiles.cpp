#include "editor/LiveTargetRouting.h"
#include "editor/TESKEditor.h"
#include "fileio/MIDIDropContext.h"

#include "framework/PApplication.h"
#include "framework/PFile.h"
#include "framework/PFontManager.h"
#include "library/DatabaseRecord.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "library/InstrumentManager.h"
#include "model/controller/ControllerTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/curves/MIDICCCurve.h"
#include "model/song/CompositionHistory.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "theory/ChordDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/FeedbackHandlers.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <malloc.h>

namespace
{
// Roots of the default chord slots, spread over the first line: I, IV, V, I.
constexpr int kDefaultRoots[4] = {0, 5, 7, 0};

constexpr const char* kPianoSoundFont = "VQPiano.sf2";

// The first preset of the instrument file that selects the program; null when the file has none.
const Instrument* FindProgramIn(InstrumentDB& instruments, const char* file, int32_t program)
{
    PAutoLock lock(instruments.GetLock());
    for (int32_t n = 0;; ++n)
    {
        const Instrument* preset = instruments.FindInstrumentNext(file, n);
        if (preset == nullptr) return nullptr;
        if (preset->program == program) return preset;
    }
}

void MakeChordMajor(BasicChord& chord)
{
    ChordDB* db = GetChordDB();
    if (db != nullptr)
        if (DatabaseRecord* record = db->FindRecord("Major"))
        {
            chord = *GetChordOfRecord(record);
            return;
        }
    chord.SetMajor();
}

void RebuildAfterLoad(Song* song)
{
    song->rootFragment->AttachToSong(nullptr, song, 0);
    song->InvalidateTempoMap();
    song->SetStructureChanged(true);
    song->UpdateStructure();
}
} // namespace

Song* TESKEditor::CreateDefaultComposition()
{
    const EditorOptionValues& options = Options();
    auto* song = new Song();
    song->SetName("Untitled");
    song->composer = options.lastComposer;
    song->SetFilePath("");

    SongFragment* root = song->rootFragment;
    root->tempo = -2.0f;
    root->signature = TimeSignature(0, 255);

    auto* part = new SongFragment;
    part->name.SetTo("Part 1");
    part->level = 1;
    root->AddChild(part);
    auto* line = new SongFragment;
    line->name.SetTo("Line 1");
    line->level = 2;
    part->AddChild(line);

    const TimeSignature signature(static_cast<int8_t>(options.newSignatureNumerator),
                                  static_cast<uint8_t>(options.newSignatureDenominator));
    const int32_t slots = std::max(options.newDefaultLength, 1);
    for (int32_t i = 0; i < slots; ++i)
    {
        auto* slot = new SongFragment;
        slot->level = 3;
        slot->name = PString::Format("A%c", static_cast<char>('A' + std::min(i, 25)));
        slot->length = signature.TicksPerBar();
        MakeChordMajor(slot->chord);
        if (options.newNoChords > 0)
        {
            slot->chord.SetRoot(0);
            slot->chord.degreeMode = options.universalChords != 0 ? 1 : 0;
        }
        else
            slot->chord.SetRoot(kDefaultRoots[static_cast<int>(std::trunc(i * 4.0 / slots))]);
        line->AddChild(slot);
    }

    song->currentFragment = nullptr;
    song->InvalidateTracks(0, Song::kWholeSongEnd, false);

    root->scale.SetMajor();
    root->scale.UpdateDegreeTable();
    root->ruleSetName.SetTo("Default Major Scale Rules");

    Track* track = song->AddInstrumentTrack(NewTrackPreset(), 0);
    if (track != nullptr)
    {
        ApplyNewTrackDefaults(track);
        track->SetName("{preset}");
    }

    if (options.universalChords > 0)
    {
        PString message;
        song->CheckChordsFitScale(message);
    }
    RebuildAfterLoad(song);
    return song;
}

Song* TESKEditor::NewComposition()
{
    if (Preferences().open_default_vqcomp == 0) return CreateDefaultComposition();
    PApplication* application = PApplication::Current();
    if (application == nullptr) return CreateDefaultComposition();
    PString path = application->GetDataFolder();
    path += "/default.vqCOMP";
    auto* song = new Song();
    if (song->Load(path.String()) != 0)
    {
        delete song;
        return CreateDefaultComposition();
    }
    song->SetName("Untitled");
    song->composer = Options().lastComposer;
    song->SetFilePath("");
    RebuildAfterLoad(song);
    return song;
}

void TESKEditor::GiveNewTrackDefaults(MIDIDropContext& drops)
{
    drops.newTrackDefaults = [this](Track& track) { ApplyNewTrackDefaults(&track); };
}

void TESKEditor::ApplyNewTrackDefaults(Track* track)
{
    if (track == nullptr || track->GetType() == Track::kTypeRhythm) return;
    const EditorPreferences& preferences = Preferences();
    if (preferences.add_midi_volume_to_new_tracks != 0 && !track->HasCCCurve(7))
    {
        MIDICCCurve* curve = track->AddCCCurve(7, 0);
        if (curve != nullptr && preferences.add_midi_volume_to_new_tracks == 2) curve->SetFlags(3);
    }
    if (preferences.add_midi_pan_to_new_tracks != 0 && !track->HasCCCurve(10))
    {
        MIDICCCurve* curve = track->AddCCCurve(10, 0);
        if (curve != nullptr && preferences.add_midi_pan_to_new_tracks == 2)
        {
            curve->SetValue(0.5f);
            curve->SetFlags(3);
        }
    }

    const int32_t type = track->GetType();
    if (preferences.add_transpose_to_new_tracks != 0 && type != Track::kTypePercussion &&
        type != Track::kTypeAudio && track->GetInstrument().kind != InstrumentKind::kAudio)
        if (std::unique_ptr<PhraseController> transpose =
                controller_templates::Create(TemplateKind::Variation, "Transpose"))
        {
            const int32_t count = transpose->CountParameters();
            if (preferences.add_transpose_to_new_tracks == 2 && count > 0)
                transpose->ParameterAt(std::min(1, count - 1))->flags |= PhraseParameter::kEnvelopeShown;
            track->InsertProcessor(transpose.release(), -1);
            track->processorsChanged = 1;
        }
    for (PhraseController* processor : track->processors)
    {
        if (processor == nullptr || processor->name != "Expression") continue;
        if (PhraseParameter* slider = processor->ParameterAt(0))
        {
            if (preferences.add_expression_slider_to_new_tracks != 0)
                slider->flags |= PhraseParameter::kEnvelopeShown;
            else
                slider->flags &= ~PhraseParameter::kEnvelopeShown;
        }
        break;
    }

    UIWindowBase* window = GetWindow();
    const float scale = window != nullptr ? window->GetUIScale() : 1.0f;
    Song* song = track->GetSong();
    if (song != nullptr && song->dawView)
        track->laneHeight =
            static_cast<int32_t>(PFontManager::ScaleSize(1.6f * preferences.daw_reset_tracks_to_size));
    else
        track->laneHeight = static_cast<int32_t>(scale * Options().newCreatedTrackHeight);
}

const Instrument* TESKEditor::NewTrackPreset()
{
    InstrumentDB* instruments = GetInstrumentDB();
    if (instruments == nullptr) return nullptr;
    switch (Preferences().default_instrument_for_new_tracks)
    {
    case new_track_instrument::kSoundFontPiano:
        return instruments->FindInstrument(kPianoSoundFont, "Piano");
    case new_track_instrument::kGeneralUserGS:
        return instruments->FindInstrument(kDefaultSoundFontName, "Stereo Grand");
    case new_track_instrument::kGeneralMIDIPiano:
        return FindProgramIn(*instruments, kGeneralMIDIFile, 0);
    case new_track_instrument::kNoPatchChange:
        return instruments->FindInstrument(kGeneralMIDIFile, "No Patch Change");
    case new_track_instrument::kChordPreview:
    {
        // The library's preset behind the chord preview slot, not the slot's own copy: that one plays on the
        // preview's fixed channel.
        const Track* preview = fPreviewSlots.GetPreviewTrack(PreviewRole::Chord);
        const DatabaseRecord* record = preview != nullptr ? preview->instrument.record : nullptr;
        if (record == nullptr || !instruments->HoldsRecord(record)) return nullptr;
        return InstrumentDB::GetInstrumentOfRecord(record);
    }
    default:
        return nullptr;
    }
}

Track* TESKEditor::AddNewTrack(const Instrument* preset, int kind, bool announce, int heightSource)
{
    Song* song = GetSong();
    if (song == nullptr) return nullptr;
    Track* last = song->GetTrackCount() > 0 ? song->GetTrack(song->GetTrackCount() - 1) : nullptr;
    if (preset == nullptr && kind == Track::kTypeMIDI) preset = NewTrackPreset();
    Track* track = kind == Track::kTypeAudio ? song->AddAudioTrack() : song->AddInstrumentTrack(preset, 0);
    if (track == nullptr) return nullptr;
    if (kind == Track::kTypeAudio) track->SetName("Audio");
    if (kind == Track::kTypePercussion || kind == Track::kTypeGuitarTab) track->SetType(kind);
    ApplyNewTrackDefaults(track);
    if (kind != Track::kTypeAudio) track->SetName("{preset}");
    if (heightSource < 0 && last != nullptr) track->laneHeight = last->laneHeight;
    song->SelectOnly(track);
    song->selectionChanged = 1;
    if (announce)
        Do("Track '%s' added", track->GetDisplayName().String());
    else
        MarkCompositionModified();
    return track;
}

// ---- making a song current

void TESKEditor::AddMainRenderer()
{
    RTSongRendererHandler* hub = PlaybackHub();
    Song* song = GetSong();
    if (hub == nullptr || song == nullptr) return;
    if (RTSongRenderer* main = hub->FindRenderer(nullptr); main != nullptr && main->GetSong() == song) return;
    auto* main = new RTSongRenderer(song, false, false);
    // The song view follows every main renderer: its cursor runs from the renderer's start callback.
    if (fRendererCallbackUser != nullptr)
        main->SetCallbacks(fRendererStarted, fRendererStopped, fRendererCallbackUser);
    // A song made current while the host rolls plays on for the host from its next block.
    if (HostDrivesPlayback()) main->PlayForHost();
    hub->AddRenderer(main, nullptr);
}

void TESKEditor::SetMainRendererCallbacks(RendererStartCallback started, RendererStopCallback stopped,
                                          void* user)
{
    RTSongRendererHandler* hub = PlaybackHub();
    RTSongRenderer* main = hub != nullptr ? hub->FindRenderer(nullptr) : nullptr;
    fRendererStarted = started;
    fRendererStopped = stopped;
    fRendererCallbackUser = user;
    if (main != nullptr) main->SetCallbacks(started, stopped, user);
}

void TESKEditor::ReleaseMainRendererCallbacks(void* user)
{
    if (user == nullptr || user != fRendererCallbackUser) return;
    SetMainRendererCallbacks(nullptr, nullptr, nullptr);
}

bool TESKEditor::SwapCurrentSong(Song* song, const std::function<void(Song* oldSong)>& beforeDelete)
{
    // Nothing may still play or render the old song when it goes: the hub's renderers are deleted first,
    // and the pointer changes only under the window lock, so no frame being drawn sees it change.
    // A job that reads the song off this thread (a drag-out render taking its copy, or recording its file)
    // finishes that first, and none starts meanwhile. A render of a copy goes on: taking the renderers down
    // ends it.
    const std::unique_lock<std::mutex> noBackgroundUse = fBackgroundSongUse.Exclusive();
    StopPlayback(false, false);
    if (RTSongRendererHandler* hub = PlaybackHub()) hub->RemoveAllRenderers();
    UIWindowBase* window = GetWindow();
    if (window != nullptr && !window->LockWindow()) return false;
    Song* old = nullptr;
    {
        std::lock_guard guard(fSongMutex);
        old = fSong.exchange(song, std::memory_order_seq_cst);
    }
    // Under the window lock, so that no frame draws the old song once it is gone.
    ForgetOldSong(song);
    if (window != nullptr) window->UnlockWindow();
    // Notes that an edit changes under the playing cursor would hang: the editor cuts them. Every
    // composition that becomes current (opened, new, an undo's) gets the hook.
    if (song != nullptr)
        song->phraseChangeHook = [this](int32_t start, int32_t end, Track* track)
        { CutTrackNotesInSpan(start, end, track); };
    AddMainRenderer();
    // The host's block under way may have taken the old song (its tempo map, for the transport).
    WaitForBlockSongHold();
    // Before the old song goes, so that the notes held on its track are released there.
    RouteSelectedTrack(*this, song);
    if (beforeDelete) beforeDelete(old);
    if (old != nullptr) old->phraseChangeHook = nullptr;
    delete old;
    return true;
}

int64_t TESKEditor::CurrentSongContext()
{
    Song* song = GetSong();
    return song != nullptr ? song->ContextKey() : 0;
}

void TESKEditor::ReleaseClosedSongInstances(int64_t closedContext)
{
    // Only now is it safe: the closed composition's history states, which name its instances, are gone
    // from the history, and the new composition's states name its own context. Undo and redo within one
    // composition keep its context and never come here.
    if (closedContext == 0 || closedContext == CurrentSongContext()) return;
    InstrumentManager::Get()->ReleaseContext(closedContext);
}

bool TESKEditor::TryReplaceSong(Song* song, bool fromFile, const char* statusText)
{
    if (song == nullptr) return true;
    // A signature override the song model cannot use counts as none.
    TimeSignature& signature = song->rootFragment->signature;
    if (!signature.IsExternalMarker() && !signature.IsValid() &&
        !(signature.numerator == 0 && signature.denominator == 0))
        signature = TimeSignature(0, 255);

    const int64_t closed = CurrentSongContext();
    if (!SwapCurrentSong(song, {})) return false;

    CompositionHistory& history = CompositionHistory::Get();
    if (fromFile)
    {
        const char* path = song->GetFilePath();
        history.Open(path != nullptr && *path != 0 ? path : nullptr, Preferences().history_use_memory != 0);
    }
    else
    {
        history.ClearUntitledHistory();
        history.Open(nullptr, true);
    }
    ReleaseClosedSongInstances(closed);
    UpdateUndoRedoButtons();

    // A new composition starts with the views at their origin; its own stored state then applies. Under the
    // window's lock: the main thread draws the timeline and the song view from this state.
    UIWindowBase* window = GetWindow();
    const bool locked = window != nullptr && window->LockWindow();
    fTransportModel.ClearSelection();
    fTransportModel.SetRegion(false);
    fTransportModel.SetCursor(0);
    fTransportModel.SetSpeed(1);
    GatherSongViewState();
    fHeldViewState.pixelsPerBeat = 32.0f;
    fHeldViewState.dataPositionX = 0;
    fHeldViewState.dataPositionY = 0;
    fHeldViewState.activeViewPath.SetTo("/");
    ++fHeldViewStateSerial;
    ReadEditorState(song);
    ReadMIDIGenSettings(song);
    if (locked) window->UnlockWindow();

    if (fromFile)
        SetStatusText(PString::Format("File '%s' loaded", FileNameOf(song->GetFilePath()).String()).String());
    if (statusText != nullptr) SetStatusText(statusText);
    AnnounceSongChanged();
    if (!fTakingHostState) TellCompositionChanged();
    return true;
}

void TESKEditor::ReplaceSong(Song* song, bool fromFile, const char* statusText)
{
    // Refused only while the window is going away: nothing would show the song then.
    if (!TryReplaceSong(song, fromFile, statusText)) delete song;
}

namespace
{
void* LoadFeedback(int what, void* userData, void* entry, const char* text, float value)
{
    return SongLoadProgressCallback(what, static_cast<UIWindowBase*>(userData), entry, text, value);
}
} // namespace

void TESKEditor::InstallDefaultFeedbackHandler()
{
    UIWindowBase* window = GetWindow();
    if (window == nullptr) return;
    window->SetFeedbackHandler(
        GetDefaultFeedbackHandler([this](UIWindowBase*) -> UIElement* { return fUndoButton; }));
}

void* SongLoadProgressCallback(int what, UIWindowBase* window, void* entry, const char* text, float value)
{
    if (window == nullptr) return nullptr;
    auto* feedback = static_cast<UIWindowBase::FeedbackEntry*>(entry);
    if (what == 0 || (what == 1 && feedback == nullptr))
        return window->AddFeedbackEntry(text, value >= 0, false, true);
    if (what == 1)
    {
        window->UpdateFeedbackEntry(feedback, text, value);
        return feedback;
    }
    if (what == 2 && feedback != nullptr) window->RemoveFeedbackEntry(feedback);
    return nullptr;
}

TESKEditor::OpenResult TESKEditor::OpenComposition(const char* path)
{
    UIWindowBase* window = GetWindow();
    UIWindowBase::FeedbackEntry* progress = nullptr;
    if (window != nullptr)
    {
        InstallDefaultFeedbackHandler();
        PString text("Loading [m]");
        text += FileNameOf(path);
        progress = window->AddFeedbackEntry(text.String(), false, false, true);
    }
    auto song = std::make_unique<Song>();
    song->SetFeedbackCallback(LoadFeedback, window);
    const int32_t result = path != nullptr && *path != 0 ? song->Load(path) : -1;
    song->SetFeedbackCallback(nullptr, nullptr);

    OpenResult outcome = OpenResult::kOpened;
    if (result != 0)
    {
        outcome = OpenResult::kFailed;
        // The current composition and its path stay; only an editor without one falls back to a new one.
        UIWindowBase::ShowErrorFeedback(window, result == Song::kOlderGenerationFile
                                                    ? "V3 composition files cannot be loaded in this version."
                                                    : "Open Error. Invalid Composition File.");
        if (GetSong() == nullptr)
        {
            Song* fresh = NewComposition();
            if (!SwapCurrentSong(fresh, {}))
                delete fresh;
            else
            {
                CompositionHistory::Get().ClearUntitledHistory();
                CompositionHistory::Get().Open(nullptr, true);
                // There was no song before: no instances to release.
                CompositionOpened();
                MarkCompositionSaved();
            }
        }
    }
    else
    {
        Song* loaded = song.release();
        const int64_t closed = CurrentSongContext();
        if (!SwapCurrentSong(loaded, {}))
        {
            delete loaded;
            outcome = OpenResult::kRefused;
        }
        else
        {
            CompositionHistory::Get().Open(path, Preferences().history_use_memory != 0);
            ReleaseClosedSongInstances(closed);
            AnnounceSongChanged();
            CompositionOpened();
            SetCompositionFolder(PString(path).BeforeLast('/', false, true).String());
            MarkCompositionSaved();
        }
    }
    if (progress != nullptr) window->RemoveFeedbackEntry(progress);
    return outcome;
}

void TESKEditor::CompositionOpened()
{
    Song* song = GetSong();
    if (song == nullptr) return;
    AddMainRenderer();
    // The views' state and everything worked out anew, and the fragments' positions at once, under the
    // window's lock (the main thread draws from them): the start-up calls this on a thread of its own, which
    // must have written all it writes of the song before the window's thread reads it for the snapshot below.
    // Layouts after this (the start-up's fit of the song view) find the structure up to date and write
    // nothing of the song.
    UIWindowBase* window = GetWindow();
    const bool locked = window != nullptr && window->LockWindow();
    // Keys the composition does not store keep what the song view shows.
    GatherSongViewState();
    ReadEditorState(song);
    ReadMIDIGenSettings(song);
    SetStatusText("Composition opened");
    // A control surface shows the opened song's mute, solo and selection lights at its next tick.
    song->muteChanged = 1;
    song->selectionChanged = 1;
    song->InvalidateAll();
    song->UpdateStructure();
    if (locked) window->UnlockWindow();
    // What the read freed (the file's unpacked body, the scratch song's working copies, the song it replaced)
    // stays resident where it lies inside a heap, and the snapshot's flattened song (megabytes for a long
    // one) would come on top of it: handed back first, it is no part of the open's peak.
    malloc_trim(0);
    // The opened state is the first snapshot: undoing the first edit comes back to it. Opening is no change
    // of its own.
    // The snapshot is taken on the window's thread, which then updates the Undo and Redo buttons: reading the
    // history here would race with it.
    if (window != nullptr)
        PostHistorySnapshot("Composition opened");
    else
        UpdateUndoRedoButtons();
}

void TESKEditor::AnnounceSongChanged()
{
    ++fSongChanges;
    RefreshAfterSongReplaced();
}

void TESKEditor::SetStatusText(const char* text)
{
    fStatusText.SetTo(text != nullptr ? text : "");
}

PString TESKEditor::FileNameOf(const char* path)
{
    PString name;
    if (path == nullptr) return name;
    const char* start = std::strrchr(path, '/');
    if (start == nullptr) start = std::strrchr(path, '\\');
    if (start != nullptr)
        name.SetTo(start + 1);
    else if (!(std::strlen(path) == 2 && path[1] == ':')) // a bare drive ("C:") names no file
        name.SetTo(path);
    return name;
}

void TESKEditor::AttachWindowAndHub(UIWindowBase* window, RTSongRendererHandler* hub)
{
    if (fWindow == nullptr) fWindow = window;
    fFilesHub = hub;
    // The playback commands stop what plays before a song is swapped: they play the same hub and song.
    EditorPlaybackLinks links;
    links.hub = hub;
    links.output = fAudioRenderer.get();
    links.window = fWindow;
    links.song = [this] { return GetSong(); };
    ConnectPlayback(std::move(links));
}
