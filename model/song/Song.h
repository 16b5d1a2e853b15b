#pragma once

#include "framework/PBuffer.h"
#include "framework/PLock.h"
#include "framework/PString.h"
#include "framework/TArray.h"
#include "framework/TList.h"
#include "framework/TObjectList.h"
#include "model/controller/PhraseController.h"
#include "model/song/CompositionGeneratorSettings.h"
#include "model/song/FragmentLookupMemo.h"
#include "model/song/KeyedValueTable.h"
#include "model/song/LiveTrigger.h"
#include "model/song/PublishedTempoMap.h"
#include "model/song/RenderedAudio.h"
#include "model/song/SongViewState.h"
#include "model/song/StatusMessage.h"
#include "model/song/TimeSignature.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class BasicChord;
class Instrument;
class PhraseDef;
class PhraseInstance;
class Scale;
class SlotNameCounts;
class SongFragment;
class SongRenderWorker;
class Track;

// The composition: the root of the fragment tree (parts, lines, chord slots), the tracks in display order
// with the lock that guards them, the tempo map, the song-wide view options and editor state, and the path
// it was loaded from. The editor's thread edits it; the renderer reads it under the track lock.
//
// Each section below is kept by the code that implements it, in its own source file.
class Song
{
public:
    // Progress feedback while a song loads: kind 0 adds an entry, 1 updates its text and progress, 2 removes
    // it. Returns the entry.
    using FeedbackCallback = void* (*)(int kind, void* userData, void* entry, const char* text,
                                       float progress);
    // Called before every range render and when the event buffers are refilled.
    using RangeHook = std::function<void(int32_t start, int32_t end, int32_t flag)>;
    // Told that a track's content between start and end changed (Track::MarkDirty), on the thread that
    // changed it, never on the audio thread or inside a render pass.
    using PhraseChangeHook = std::function<void(int32_t start, int32_t end, Track* track)>;

    static constexpr int32_t kWholeSongEnd = 0x7FFFFF;

    // ---- core: members, construction and small operations (owner: song) ----
    explicit Song(const char* path = nullptr);
    ~Song();
    Song(const Song&) = delete;
    Song& operator=(const Song&) = delete;

    FeedbackCallback feedbackCallback = nullptr;
    void* feedbackUserData = nullptr;

    TObjectList<SongFragment*> structureClipboard;
    int32_t clipboardLength = 0;
    // The global envelope's points of the range the tracks last copied (ticks relative to its start), and
    // that range's length.
    std::vector<MIDICCPoint> envelopeClipboard;
    int32_t envelopeClipboardLength = 0;

    uint8_t chordCacheStale = 1;
    TList<BasicChord*> chordCache;
    // Whether the chord cache, as last collected, holds no null and its starts never decrease.
    bool chordCacheSorted = false;
    uint8_t scaleCacheStale = 1;
    TObjectList<Scale*> scaleCache;
    // The same for the scale cache.
    bool scaleCacheSorted = false;

    TList<Track*> tracks; // owned
    PLock trackLock;

    int32_t nextPhraseId = 1;
    // A new phrase's id: the next one, or, while the song's tracks are worked on side by side, 0 until they
    // are all done and the phrase gets the one working on them one after the other gives it (PhraseIdLedger).
    int32_t TakePhraseId(PhraseInstance* phrase);
    int32_t exportTrackId = 0;
    int32_t exportStart = 0;
    int32_t exportEnd = 0;
    PString exportTrackName;
    uint8_t exportSelectedOnly = 0;

    SongFragment* rootFragment = nullptr; // owned
    FragmentLookupMemo currentFragment;   // the last lookup's fragment

    uint8_t liveChordSwitch = 0;
    const uint8_t* liveInputHandler = nullptr; // first 128 bytes: one held flag per MIDI pitch; not owned

    PString name = "Composition";
    PString composer = "Composer Name";
    PString filePath;
    uint64_t songId = 0;
    int32_t nextTrackId = 1;
    int32_t showCompositeTrack = 0;
    int32_t globalEnvelopeMode = 0;
    PhraseController globalEnvelope;

    uint8_t mergePending = 1;
    uint8_t positionsStale = 1;
    uint8_t tempoMapStale = 1;
    uint8_t loadTracks = 1;

    int32_t eventBufferIndex = 0;
    int32_t eventBufferStart[2] = {0, 0};
    int32_t eventBufferEnd[2] = {0, 0};

    int32_t noteShading = 2;
    int32_t chordNotesDisplay = 2;
    int32_t phraseBackground = 2;
    int32_t noteColouring = 139;
    int32_t phraseLabels = 1;
    int32_t noteLabels = 0;
    int32_t keyboardNoteNames = 0;
    int32_t compositeOverwriteMode = 0;
    int32_t compositeLaneHeight = 320;
    uint8_t dawView = 0;
    // The DAW view has given every track its first DAW height ("Reset track sizes:" "Once"); saved with the
    // composition (the option word's second view flag), so "Once" stays once over sessions.
    uint8_t dawSizesSet = 0;

    int32_t playPhrases = 0;
    PBuffer trackClipboard;
    int32_t countIn = 0;

    uint8_t liveTriggerOctave = 2;
    uint8_t liveTriggerMode = 1;
    int32_t liveQuantisationA = 256;
    int32_t liveQuantisationB = 256;
    uint8_t liveByteA = 1;
    uint8_t keyAssignmentMode = 0;
    uint8_t triggerKeyLimit = 60;
    uint8_t liveOctaveShift = 0;
    // Working state of the live input: the active timeline section, the held trigger key (negative as a
    // signed byte when none) and its velocity.
    int32_t liveSectionStart = -1;
    int32_t liveSectionLength = 0;
    uint8_t liveKey = 255;
    uint8_t liveKeyVelocity = 64;
    int32_t liveInputTrackId = 0;
    uint8_t activeMasterTrack = 0;
    PBuffer compositionGeneratorBlock;

    StatusMessage status;
    PString dragFilePath;
    // The file last rendered of the whole song for a drag-out.
    RenderedAudio renderedAudio;
    // Set by the window's thread, read and cleared by the meter thread's control-surface lights.
    std::atomic<uint8_t> muteChanged{0};
    std::atomic<uint8_t> selectionChanged{0};
    // Chords are being entered from a MIDI keyboard (the master header's 'keyb'); not saved.
    uint8_t keyboardChordInput = 0;
    RangeHook beforeRenderHook;
    RangeHook refillHook;
    // The editor silences a track whose notes change under the playing cursor.
    PhraseChangeHook phraseChangeHook;

    void SetFeedbackCallback(FeedbackCallback callback, void* userData);
    static uint64_t MakeSongId();
    // The context key of the song's hosted plug-in instances: its id, made when the song is made and kept
    // in its body, so that a song read back (a load, an undo) finds the instances it played on.
    int64_t ContextKey() const { return static_cast<int64_t>(songId); }
    const char* GetFilePath() const;
    void SetFilePath(const char* path);
    void AdvanceFileNameVersion();
    bool ContainsPhrase(const PhraseInstance* instance);
    SongFragment* GetRootFragment() const { return rootFragment; }
    void SetCountIn(int32_t ticks, bool restructure);
    void InvalidateAll();
    // Marks every track dirty over [start, end] (force sets each track's force flag), clearing the status
    // messages of the tracks that change, and resets the event buffers so the next render refills them.
    void InvalidateTracks(int32_t start, int32_t end, bool force);
    void SetStructureChanged(bool applyNow);
    bool InvalidatePhrasesInFragment(SongFragment* fragment);
    int FindFreeChannel(int kind, int32_t instrumentValue, const Track* excluded) const;

    // ---- view state, preview settings and composition generator settings (owner: song) ----
    // The editor's state for this song: where the views stood and which instruments preview what. Keys the
    // song model does not know are kept as they were read.
    KeyedValueTable viewState;
    KeyedValueTable previewSettings;
    CompositionGeneratorSettings generatorSettings;
    // Key to section map of the live mode and the runs of phrases on the live input track; rebuilt, not
    // saved.
    TArray<LiveTrigger> liveKeyMap;
    TArray<LiveTrigger> livePhraseList;
    // Kept and written for the editor; the song model gives them no meaning.
    TArray<PString> textList{PString()};

    // Stores each value under its view-state key.
    void SetViewState(const SongViewState& state);
    // The view-state keys read back; a missing key (or one of another kind) gives the default of state.
    SongViewState GetViewState() const;
    // Stores group, name and channel of each preview under "<prefix>_preview_group", "_name" and "_ch".
    void SetPreviewSettings(const std::array<PreviewSetting, kPreviewKinds>& settings);
    std::array<PreviewSetting, kPreviewKinds> GetPreviewSettings() const;
    // The "sngi" chunk: appends it; 0.
    int32_t FlattenGeneratorSettings(PBuffer& out) const;
    // Reads the chunk at the cursor; 0, or -1 for a wrong tag or version (the song unchanged), a nested scale
    // or progression chunk that is refused, or a progression count beyond the data.
    int32_t UnflattenGeneratorSettings(PBuffer& in);

    // ---- time signature, tempo map and time conversion (owner: fragment) ----
    // Rebuilt under the track lock and published whole; read without a lock on any thread, the real-time one
    // included: each conversion pins the map current when it begins. Empty until the first structure update.
    PublishedTempoMap tempoMap;
    // Index of the segment TimeToTicks used last; any thread writes it, every use checks its bounds.
    mutable std::atomic<int32_t> tempoMapCursor{-1};
    // Playback speed factor: 1 as is, f >= 2 divides the rate by f, f <= 0 multiplies it by -f.
    int32_t tempoMapOption = 1;
    // Frames per second of the audio output; the output (or the renderer) sets it before playing.
    int32_t outputSampleRate = 44100;

    void InvalidateTempoMap() { tempoMapStale = 1; }
    // The tempo data changed (the host's tempo, a fragment's tempo): the tempo map is rebuilt before its next
    // use.
    void MarkTempoChanged() { InvalidateTempoMap(); }
    // Rebuilds the map from the fragment tree; skipped (the old map stays) when the track lock is refused.
    void UpdateTempoMap();
    // Recomputes rate, startTime and duration of every segment of map; null: of a copy of this song's map,
    // which is then published (under the track lock; skipped when it is refused).
    void UpdateTempoMapTimes(TempoMap* map, int32_t rate);
    int64_t TicksToTime(int32_t tick) const;
    int32_t TimeToTicks(int64_t time) const;
    // The host's beat position, times the first segment's denominator / 4, taken as quarter notes; keeps the
    // fraction of a tick.
    int64_t BeatsToTime(double beat) const;
    float GetTempoAt(int32_t tick) const;
    // As GetTempoAt, but where the tempo follows the host, the host's tempo now rather than at the map's last
    // rebuild (real-time safe: it reads the published map and the host's values only).
    float GetCurrentTempoAt(int32_t tick) const;
    TimeSignature GetTimeSignatureAt(int32_t tick) const;
    // Bars and beats counted from 0; every out pointer may be null.
    void GetBarAndBeatAt(int32_t tick, int32_t* bar, int32_t* beat, TimeSignature* signature,
                         int32_t* sectionStart) const;
    int32_t GetSignatureSectionStart(int32_t tick) const;
    // Time units per second: the first segment's rate, or the output sample rate while the map is empty.
    int32_t GetTimeUnitsPerSecond() const;
    // The output sample rate adjusted by tempoMapOption.
    int32_t AdjustedRate(int32_t rate) const;
    // Rebuilds the tempo map and change markers, then fits every phrase on an audio track to the time its
    // file lasts from the phrase's start (SongAudioPhrases.cpp). A phrase whose file is missing keeps its
    // length. Whether any such phrase was met.
    bool UpdateAudioPhrases();

    // ---- structure maintenance, master track chords/scales/markers, placing chords (owner: structure) ----
    // Applies pending structure changes: merges and prunes fragments, recomputes names, colours, starts and
    // lengths, and rebuilds the tempo map. Every song-level lookup runs it first.
    void UpdateStructure();
    // Default names, colours, start ticks and lengths of fragment's subtree (null: the whole tree).
    void UpdateFragmentPositions(SongFragment* fragment = nullptr);
    // Removes every fragment whose subtree totals 0 ticks; the total below fragment (null: the root).
    int32_t PruneEmptyFragments(SongFragment* fragment = nullptr);
    // Joins each merge candidate with its next sibling when their overrides, chord and scale are equal.
    void MergeEqualFragments(SongFragment* fragment = nullptr);

    // Lookups over the updated structure; each remembers its result as the current fragment.
    // Null outside the composition; level negative for the deepest fragment.
    SongFragment* GetFragmentAt(int32_t tick, int level);
    // GetFragmentAt(tick, -1) for a walk in song order: near is the fragment found before (null: none), the
    // structure unchanged since.
    SongFragment* GetDeepestFragmentNear(int32_t tick, SongFragment* near);
    // The tick is first clamped into the composition.
    SongFragment* GetFragmentAtClamped(int32_t tick, int level);
    // Whether GetFragmentAtClamped finds a fragment for any tick: the composition has a length.
    bool HoldsClampedTicks();
    // The scale and chord in force at the deepest fragment of the clamped tick; null in an empty composition.
    // An "Auto" scale lives in a per-thread slot that the next such lookup overwrites.
    const Scale* GetScaleAt(int32_t tick);
    const BasicChord* GetChordAt(int32_t tick);
    // n steps along the deepest fragments from fragment's end; fragment itself for n <= 0, null past the end.
    SongFragment* GetNextFragment(SongFragment* fragment, int n);
    // out becomes the chord of the deepest fragment just before fragment; empty when there is none.
    void GetPreviousChord(const SongFragment* fragment, BasicChord& out);

    const PString& GetName() const { return name; }
    // Names the song and its root fragment; null empties both.
    void SetName(const char* text);

    // Puts a new chord slot (owned by the caller until then, its length set) at tick into the line there,
    // cutting, shortening or removing the slots it covers and spilling past the line's end into the next
    // line. False, slot still the caller's, when the track lock is refused, the slot has no length or no line
    // holds the tick; true when the song took the slot.
    bool InsertFragmentAt(int32_t tick, SongFragment* slot);
    // As InsertFragmentAt for each (tick, slot) in order, with the structure brought up to date once instead
    // of after every slot. Takes every slot (those refused are deleted) and empties the list; returns how
    // many the song took.
    int32_t InsertFragmentsAt(std::vector<std::pair<int32_t, SongFragment*>>& slots);
    // Writes the chords as new chord slots from tick on, each with its own length (1024 when it has none),
    // the scale (null: none) and value as its tempo. The tick after the last placed chord; 0 (nothing
    // changed) for no chords or a tick outside the composition's lines.
    int32_t PlaceChordsAt(int32_t tick, const TList<BasicChord*>& chords, float value, const Scale* scale);

    // ---- master track chords and scales, along the leaves of the active master track
    // Appends every leaf below from (null: the root; a leaf from itself), depth first.
    void CollectLeafFragments(TList<SongFragment*>& out, SongFragment* from = nullptr);
    // Appends pointers to the leaves' chords, each stamped with its leaf's start and length.
    void CollectChords(TList<BasicChord*>& out);
    // Collects the chord cache again when it is stale, noting whether it came out in order.
    void RefreshChordCache();
    // Collects the scale cache again when it is stale: each scale in force once, with its start and length.
    void RefreshScaleCache();
    // Appends stamped copies that the caller owns.
    void CopyChords(TList<BasicChord*>& out);
    void CopyChordsToProgression(class ChordProgression& progression);
    // Appends one owned copy per run of equal leaf scales, with the run's start and length.
    void CollectScales(TList<Scale*>& out);
    // The chords overlapping [start, start + length], clipped to it and shifted to begin at tick 0.
    void GetChordsInRange(int32_t start, int32_t length, ChordProgression& progression);
    void RecalculateChordNotes();
    int RefreshChords(SongFragment* fragment = nullptr);
    // Converts the chords of fragment's subtree (null: the whole tree) to degrees of their scales; -1 and
    // "%d chord%s did not fit the scale." in message when any does not fit, else 0 and an empty message.
    int CheckChordsFitScale(SongFragment* fragment, PString& message);
    int CheckChordsFitScale(PString& message) { return CheckChordsFitScale(nullptr, message); }
    // Switches the composition between naming its chords by letters and by degrees: every chord is
    // rewritten in the scale in force where it stands (to degrees only when the chords were in letters, to
    // letters only when they were not; an unset scheme counts as letters), then the root keeps 1 or 0. The
    // result and message are CheckChordsFitScale's; a switch to letters always succeeds.
    int SetChordNaming(bool universal, PString& message);
    // Sets the scale, tempo and signature change markers of every chord slot.
    void UpdateChangeMarkers();
    // The chord of the pitches held on the live MIDI input; a chord without notes when none is held.
    void GetHeldLiveChord(BasicChord* out) const;

    // ---- track list, folders and selection (owner: track) ----
    // Track id -3 stands for the first selected track in GetTrackByID.
    static constexpr int32_t kFirstSelectedTrackId = -3;

    // New tracks get the next track id, the song as owner and are appended. Each takes the track lock and
    // returns null (creating nothing) when it is refused.
    Track* AddAudioTrack();
    Track* AddRhythmTrack();
    Track* AddFolderTrack();
    // Without a preset the library's "Plug-in Host" (else its first instrument) is used and the track shows
    // its preset's name. shared: the preset's font stays the caller's.
    Track* AddInstrumentTrack(const Instrument* preset, int shared);
    // Inserted after the given track: at the front when it is not in the list, at the end when null.
    Track* AddInstrumentTrackAfter(const Instrument* preset, Track* after);

    // Adds an existing track under the track lock; a track without id gets the next one.
    void AddTrack(Track* track);
    void InsertTrackAfter(Track* track, Track* after);

    int GetTrackCount() const { return tracks.CountItems(); }
    Track* GetTrack(int index) const { return tracks.ItemAt(index); }
    Track* GetTrackByID(int32_t id) const;
    // The n-th track of the mixer (control surfaces count these): audio, folder and rhythm tracks and tracks
    // whose output is -100 are not counted. Null past the last.
    Track* GetMixerTrack(int n) const;
    // The n-th selected track (from 0) in list order.
    Track* GetSelectedTrack(int n) const;
    // The first rhythm track other than except, else the first other track that is neither audio nor
    // folder.
    Track* FindRhythmSourceTrack(const Track* except) const;
    bool IsAnyTrackSoloed() const;
    // Every track is a folder, the metronome, or a non-audio track playing a MIDI instrument.
    bool IsMIDIOnly() const;

    // Takes the track out of the list without deleting it; null when no track has the id.
    Track* DetachTrack(int32_t id);
    void DeleteTrack(int32_t id);
    // Deletes every track without taking the lock: the caller holds the editor's song lock.
    void DeleteAllTracks();

    void DeselectAllTracks();
    // Makes track the only selected track and the target of live MIDI input.
    void SelectOnly(Track* track);

    // Copies through the track chunk. Both return the new track even when the lock was refused (it is then
    // not in the list).
    Track* DuplicateTrack(Track* source, bool dropPluginInstance);
    Track* CreateGhostTrack(Track* source, bool dropPluginInstance);
    // Gives a ghost copies of its source's phrases and makes it an ordinary track.
    void MaterialiseGhostTrack(Track* track);
    void RefreshGhostTracks(Track* source);
    // Turns stored ids into pointers: ghost sources and forwarding targets.
    void ResolveTrackLinks();

    void CopyTrack(Track* track);
    void CutTrack(Track* track);
    // Null for an empty clipboard or one that does not read.
    Track* PasteTrack(Track* after);

    // The caller holds the editor's song lock; folder must be a folder track.
    void MoveTrackIntoFolder(Track* track, Track* folder);
    void MoveTrackOutOfFolder(Track* track);

    void SetGlobalEnvelopeMode(int32_t mode);

    // Called with the track that live MIDI input should play (null: none) whenever the track selection
    // moves it; the playback layer installs it.
    using LiveTargetHook = std::function<void(Track*)>;
    static void SetLiveTargetHook(LiveTargetHook hook);
    // Routes live MIDI input to track (null: to no track) through the installed hook.
    static void RouteLiveInput(Track* track);

    // ---- composition file (owner: file) ----
    // Every byte of a stored body under the one-byte mask is combined with this value; its high bit is set,
    // so a masked body is told from a plain one (whose first byte is '0' of "VQ40") by its first byte.
    static constexpr uint8_t kBodyMask = 0xA7;
    // Load's result for a file of the older generation ("VelQ" behind the first four bytes).
    static constexpr int32_t kOlderGenerationFile = static_cast<int32_t>(0x80006003u);
    static constexpr int32_t kBodyVersion = 2;

    // Appends the song body chunk. 0, or -1 when the track lock is refused (nothing appended).
    int32_t FlattenBinary(PBuffer* out);
    // Reads a song body at in's cursor into this song (a masked body is unmasked in a copy first). 0, or -1;
    // on -1 what was read stays, and fileError says why.
    int32_t Unflatten(PBuffer* in);
    // Reads a composition file. A failed read leaves this song as it was and its file path unchanged; the
    // path is taken only on success. The file must be whole: a body that runs short anywhere (even where
    // Unflatten would take zeros or do without the optional sections) or that has bytes after it fails, and
    // so does anything but a regular file of at most kMaxFileSize bytes. 0, -1 (fileError says why) or
    // kOlderGenerationFile.
    int32_t Load(const char* path);
    static constexpr int64_t kMaxFileSize = int64_t(1) << 27;
    // Writes the composition file through a temporary file renamed over the old one; null: the song's own
    // path. 0, or -1 with the old file intact. The song's file path is not changed. In the program that
    // hosts plug-ins the body is followed by the record of the song's hosted instances (InstrumentManager),
    // which Load accepts (and restores through the host) after any body.
    int32_t Save(const char* path);

    // Appends the -1 marker and the record of the song's hosted instances (when the program hosts any),
    // with their states unless includePluginStates is 0; every call sets includePluginStates back to 1.
    // saving: for the composition file (the states then count as saved), not for a history state.
    void AppendHostedInstances(PBuffer* out, bool saving);
    // At in's cursor after a body: the record of the song's hosted instances, when one follows, is checked
    // whole and then restored; each track's hosted instance is then the one the record brought back for its
    // stored id, and a track whose id the record does not name plays on none. 0; -1 (nothing restored,
    // fileError says why) for a damaged record.
    int32_t ReadHostedInstances(PBuffer* in);
    // Points the tracks' hosted instances at the ids they play on now ({stored id, id now}); a track whose
    // stored id is not among them plays on none.
    void RelinkHostedInstances(const std::vector<std::pair<uint32_t, uint32_t>>& links);
    // While 0, the next AppendHostedInstances leaves the plug-in states out (history states that need not
    // carry them).
    uint8_t includePluginStates = 1;

    // Why the last Load, Unflatten or Save failed; empty after a success.
    PString fileError;

private:
    // The insertion itself, with the structure's positions up to date and the track lock held; names keeps
    // the default names the lines' slots take across the insertions of one batch.
    bool InsertSlotIntoLines(int32_t tick, SongFragment* slot, SlotNameCounts& names);
    int32_t ReadBody(PBuffer* in);
    void ReadOptionalSections(PBuffer* in, uint16_t sections);
    // Turns the stored link ids of the phrase instances into their sources.
    void ResolvePhraseLinks();
    // RenderRange's window limits: a start past the song's end is its end, an end past it one tick after it.
    void ClampRenderRange(int32_t* start, int32_t* end) const;
    bool EventBufferHolds(int index, int32_t start, int32_t end, uint64_t pass) const;
    // Without the track lock: makes current the buffer that already holds [start, end) (clamped) at the
    // current render pass, when it is not being filled by the worker. Whether one did.
    bool ServeCollectedAhead(int32_t start, int32_t end, const SongRenderWorker* worker);
    // Collects [start, end) into event buffer index; the number of events collected.
    int32_t FillEventBuffer(int index, int32_t start, int32_t end, uint32_t filter, uint64_t pass);
    // From the start of a read (Unflatten, Load) to the end of the song's first render: a song read beside
    // the one it replaces (an undo, a file opened) then takes its notes from chunks of its own, and the
    // replaced song's chunks go back to the system whole when it goes (BulkStorage::BeginFreshChunks).
    void HoldFreshNoteChunks();
    void ReleaseFreshNoteChunks();
    std::atomic<bool> fHoldsFreshNoteChunks{false};

public:
    // ---- rendering the song's phrases, event buffers, the regeneration worker (owner: songrender) ----
    // Set while a SongRenderWorker serves this song: the real-time path then never regenerates and never
    // waits for the track lock (SongRenderWorker.h).
    std::atomic<SongRenderWorker*> renderWorker{nullptr};
    // Render passes that changed something (RenderPhrases2 returned true). Each event buffer remembers the
    // count it was filled at, so a window collected before a later change is never served again.
    std::atomic<uint64_t> renderPassCount{0};
    uint64_t eventBufferPass[2] = {UINT64_MAX, UINT64_MAX};
    // Set while RenderPhrases2 runs its passes: a track not rendered yet in it awaits rendering.
    uint8_t renderPassActive = 0;
    // Playback passes queued for the render worker, by kind (RegenerateOnPass).
    std::array<std::atomic<uint32_t>, 2> queuedPasses{};

    // Brings every dirty track up to date in dependency order (ghost sources, forwarding sources and the
    // tracks processors take input from before the tracks that use them). full: the editors' pass
    // (Track::RenderPhrases) instead of incremental regeneration. False when the track lock was refused or no
    // track was dirty. Forwarding and ghost tracks that form a cycle are rendered a bounded number of times.
    bool RenderPhrases2(bool full);
    bool RenderPhrases() { return RenderPhrases2(false); }
    // Fills every track's current event buffer with the events of [start, end) (end clamped to the song's
    // length + 1). filter: bit (1 << instrument kind) selects tracks, 0 takes all. The number of events
    // collected, 1 when the buffers already held the window (also while the lock is refused: a window
    // collected ahead plays), 0 when the lock was refused or there are no tracks. With a render worker
    // attached it never regenerates and never waits for the lock. refused, when given, tells a refused lock
    // (the buffers are as they were) from a window that holds nothing.
    int32_t RenderRange(int32_t start, int32_t end, uint32_t filter, bool* refused = nullptr);
    // Collects the window [start, end) (clamped as RenderRange clamps it, every track) into the event buffer
    // the renderer is not reading, so that the RenderRange of that window only swaps the buffers: the
    // real-time thread then never collects a window it was told about in time. Only the render worker and the
    // MIDI devices' wall clock call it, with the track lock held, and only for a song without range hooks
    // (they run when RenderRange asks).
    // False when a buffer already holds the window at the current render pass, or there are no tracks.
    bool PrefetchRange(int32_t start, int32_t end);
    // The same from the real-time thread of a song without a render worker or range hooks: only when the
    // track lock is free at once, after regenerating what is dirty as RenderRange would. True when a buffer
    // then holds the window, so that its RenderRange plays it even if the song is busy by then.
    bool TryPrefetchRange(int32_t start, int32_t end);
    // Without the track lock: makes current a buffer that holds a range covering [start, end) (clamped) at
    // the current render pass, when it is not being filled by the worker. Whether one did. For readers that
    // take only their own range's events from the buffers (the MIDI devices' wall clock).
    bool ServeCollectedCovering(int32_t start, int32_t end, const SongRenderWorker* worker);
    // ---- automatic regeneration on playback passes (owner: songrender) ----
    // The two playback events an instance can regenerate on (PhraseInstance::AutoRegenerate).
    static constexpr int kPassStop = 0;
    static constexpr int kPassLoopEnd = 1;
    // Offers a playback pass of kind to every phrase instance that regenerates automatically (flags 0x80);
    // each counts it and regenerates when its interval is due. Without a render worker this runs here under
    // the track lock: true when an instance regenerated. With one it never blocks and never allocates (the
    // renderer calls it when the loop wraps): the pass is queued for the worker, which serves it before its
    // next render, and the answer is false; the worker's PassCount tells when the new notes are there.
    bool RegenerateOnPass(int kind);
    // Runs the passes queued for the worker; the caller holds the track lock. Whether an instance
    // regenerated.
    bool ServeQueuedPasses();

    // The "send_midiclk" preference (process-wide, off at start): RenderRange adds MIDI clock (24 per quarter
    // note) to the first MIDI track.
    static bool SendsMIDIClock();
    static void SetSendMIDIClock(bool on);

    // ---- MIDI file and chord sheet export; defined in fileio/ next to the MIDI file writer (owner: export)
    // ---- Standard MIDI Files of format 1 at 96 ticks per quarter note: a conductor track, then one track
    // per exported track. Each export holds the track lock while it writes; the file goes through a temporary
    // file renamed over the target, so a failure leaves any old file as it was. 0, or -1 when the lock is
    // refused or the file cannot be written. A range with start >= end means the whole song.

    // With all false, mute and solo choose the tracks; with all true every MIDI, percussion and rhythm track.
    // Program and bank changes (the track's program, its instrument's program and bank, and the curves'
    // program changes and bank selects) are written only with embedProgramChanges.
    int32_t ExportMIDI(const char* path, int32_t start, int32_t end, bool all,
                       bool embedProgramChanges = false);
    int32_t ExportTrackMIDI(const char* path, int32_t trackId, int32_t start, int32_t end,
                            bool embedProgramChanges = false);
    // One file per phrase instance, folder + "/" + the instance's name (made safe for a file name) + ".mid",
    // each over the instance's span; stops at the first failure. 0 also for a null track.
    int32_t ExportTrackPhrasesAsMIDIFiles(Track* track, const char* folder);
    // The selected phrases of track over the span from the earliest selected start to the latest end.
    int32_t ExportSelectedPhrasesToMIDI(const char* path, Track* track);
    // The master track's chords through a temporary "Chords" track filled by the chord track builder; -1
    // when the track lock is refused or the file cannot be written. option goes to the builder; fullRender
    // renders with Track::RenderPhrases instead of incremental regeneration.
    int32_t ExportChordsToMIDI(const char* path, int32_t start, int32_t end, int32_t option, bool fullRender);
    // The chord sheet: one line per chord slot with its position and chord name, and the scale, tempo and
    // signature where they change; "\r\n" line ends. 0, or -1 when the file cannot be written.
    int32_t ExportChordSheet(const char* path);
    // The track writer of the MIDI exports: the events of track index i (the export track when one is set)
    // inside the export range. Returns 0, the delta of the end-of-track event.
    int32_t WriteTrackEvents(int trackIndex, const struct MIDIExportTarget& target);

    // Fills a track with the song's chords as chord phrases: adds the "Join Notes" processor when addJoin is
    // set; option is the builder's. Without one installed (or after null) the chord export uses the song
    // editor's, FillTrackWithMasterChords without voice leading, for the whole process.
    using ChordTrackBuilder = std::function<void(Song& song, Track& track, bool addJoin, int32_t option)>;
    static void SetChordTrackBuilder(ChordTrackBuilder builder);

    // Receives the error texts of the MIDI exports; without it they are printed.
    std::function<void(const char* text)> exportErrorHook;
    // Set by ExportMIDI with all: WriteTrackEvents then writes every asked-for track whatever its mute and
    // solo.
    uint8_t exportAll = 0;
    // Set by the MIDI exports for WriteTrackEvents: program and bank changes are written.
    uint8_t exportProgramChanges = 0;

    // ---- inserting, removing, copying and pasting time; anchoring content to lines (owner: timeedit;
    // SongTimeEdits.cpp, SongStructureAnchors.cpp) ----
    // Anchors every track's phrases and the points of its curves that follow time edits, and the global
    // envelope's points, to the line each lies in (line and offset).
    void AssignPhrasesToFragments();
    // Updates the structure, then moves every anchored phrase and point back to its line and forgets the
    // anchors.
    void ApplyStructureToTracks();
    // Time inserted into every track and the global envelope; the structure is not changed.
    void InsertTime(int32_t start, int32_t length);
    // InsertTime, then the chord slot at start grows by length.
    void InsertTimeInChordSlot(int32_t start, int32_t length);
    // InsertTime, then the innermost fragment at start (the last one when start is the song's end) grows by
    // length, so the song becomes that much longer. A start outside the song is taken to its nearest end.
    void InsertTimeAndExtend(int32_t start, int32_t length);
    // Removes [start, start + length) from the tracks, the global envelope and the structure.
    void RemoveTime(int32_t start, int32_t length);
    // The structure and every track's content of the range to the clipboards, then RemoveTime.
    void CutTime(int32_t start, int32_t length);
    // Every track's content of the range to its clipboard, then removed from the tracks; the structure
    // stays.
    void CutTrackContent(int32_t start, int32_t length);
    // Every track's content of the range (phrases and curve points) to its clipboard, and the global
    // envelope's points to the song's.
    void CopyTrackContent(int32_t start, int32_t length);
    // InsertStructureAt, then every track and the global envelope paste their clipboards at start. The
    // clipboard length.
    int32_t PasteTime(int32_t start);
    // Every track and the global envelope paste their clipboards at at without moving anything (the
    // overwriting paste's content).
    void PasteTrackContentOver(int32_t at);
    // Copies of the chord slots of the range into target's structure clipboard (null: this song's).
    void CopyStructureRange(int32_t start, int32_t length, Song* target);
    // Copies of the selected chord slots into the clipboard; their span in outStart and outEnd (each may be
    // null).
    void CopySelectedFragments(int32_t* outStart, int32_t* outEnd);
    // Overwrites the structure from start on with source's clipboard (null: this song's).
    void PasteStructureAt(int32_t start, Song* source);
    // Inserts the clipboard's slots at start, the line growing. The clipboard length.
    int32_t InsertStructureAt(int32_t start);
    // Gives the chord slots from start on the chords in order; lengths stay. The tick after the last one.
    int32_t SetChordsFrom(int32_t start, const TList<BasicChord*>& chords);
    // New chord slots for the chords from start on (1024 ticks for a chord without length). The end tick.
    int32_t InsertChordsAt(int32_t start, const TList<BasicChord*>& chords, float tempo, const Scale* scale);
    // Divides the composition anew: an intro part of introBars bars (none for 0 or when the song is not
    // longer), then parts of linesPerPart lines of barsPerLine bars, or with oneLongLine one part with one
    // line. Bars are those of the composition's own signature (a quarter note when it has none). Chord slots
    // are only moved and split and the tracks are not touched, so chords and phrases keep their time. The
    // caller holds the song lock.
    void RebuildStructure(int16_t introBars, int16_t barsPerLine, int16_t linesPerPart, int16_t oneLongLine);
    // ==== live key map, master tracks, track note passes, previews and chord tracks (SongLiveKeys.cpp,
    // SongPreviews.cpp, SongChordTrack.cpp) ====
    // Key assignment modes of the live keys (keyAssignmentMode).
    static constexpr uint8_t kLiveKeysByBars = 0;
    static constexpr uint8_t kLiveKeysByChords = 1;
    static constexpr uint8_t kLiveKeysByLines = 2;
    static constexpr uint8_t kLiveKeysByParts = 3;
    // Set on the first three parameters of a track's "Transpose" processor while the live keys transpose.
    static constexpr uint32_t kLiveTransposeFlag = 0x2;

    // Rebuilds the live key map (consecutive keys from liveTriggerOctave × 12 + 12, one per bar, chord slot
    // with a chord, line or part as keyAssignmentMode says), then the live phrase runs.
    void UpdateLiveTriggers();
    // Rebuilds the runs of phrases on the live input track: a phrase that covers a run's end joins it; a
    // phrase starting exactly at the end begins a run of its own.
    void UpdateLivePhraseRuns();
    // Makes master track 0 (A) or 1 (B) the active one; B starts as a copy of A the first time.
    void SelectMasterTrack(int which);
    // Copies master track source onto the other one.
    void CopyMasterTrack(int source);
    // Every phrase's edit list becomes a copy of its definition's notes, and back; both skip audio and
    // folder tracks and do nothing when the track lock is refused.
    void SaveTrackPhraseNotes();
    void RestoreTrackPhraseNotes();
    // Every track but audio, folder and rhythm tracks gets a "Transpose" processor (its own, else a new one
    // at the end of the chain) with kLiveTransposeFlag on its first three parameters.
    void PrepareTransposeProcessors();
    // Takes kLiveTransposeFlag off the first three parameters of those tracks' "Transpose" processors again.
    void ClearLiveTransposeMarks();
    // Set from PrepareTransposeProcessors to ClearLiveTransposeMarks (LIVE mode); not saved. The marks are
    // the mode's, not the composition's: a body is written as leaving the mode would leave the tracks, and a
    // body read while it is set (an undo step in the mode) gets them back.
    uint8_t liveTransposeMarked = 0;
    // Takes the live marks off the parameters that carry them and gives those parameters, to be marked again
    // with RestoreLiveTransposeMarks. The caller holds the track lock.
    std::vector<PhraseParameter*> LiftLiveTransposeMarks();
    static void RestoreLiveTransposeMarks(const std::vector<PhraseParameter*>& lifted);

    // Adds the chord track named name (or refreshes the track of that display name, whose phrases in
    // [start, end) are replaced): a "Chord Generator" phrase per chord slot from start on, as long as the
    // slot, or with extendToLineEnd to the end of its line, its rhythm fitted to the signature at the slot
    // (SetChordPhraseFitter) and with voiceLeading its lock on. A new track plays the "Piano" of
    // "VQPiano.sf2" through "Join Notes" and "Transpose" by transpose. The track's id; 0 when the track lock
    // was refused.
    int32_t AddChordTrack(const char* name, int32_t transpose, int32_t start, int32_t end,
                          bool extendToLineEnd, bool voiceLeading);
    // Where chord tracks take their "Chord Generator" phrase: (group, name) to a copy of the library's
    // phrase, or null. The phrase library installs it; without it the registered generator of that name is
    // used as it stands.
    using LibraryPhraseSource =
        std::function<std::unique_ptr<PhraseDef>(const char* group, const char* name)>;
    static void SetLibraryPhraseSource(LibraryPhraseSource source);
    // Fits a chord track's "Chord Generator" phrase to the time signature it plays in (packed, numerator in
    // the low byte): a rhythm from the "Rhythm Lab" takes the signature's beat. The phrase library installs
    // it; without it the phrase keeps its rhythm as it stands.
    using ChordPhraseFitter = std::function<void(PhraseDef& def, uint16_t signature)>;
    static void SetChordPhraseFitter(ChordPhraseFitter fitter);
    // One part, one line and one C major chord slot of slotLength ticks, the root at 120 in 4/4 in scale
    // (null: C major) on its tonic; the line.
    SongFragment* CreateDefaultStructure(int32_t slotLength, const Scale* scale);
    // Lets the level meters of audio tracks fall back: each level keeps 0.8 of itself.
    void DecayAudioLevels();

private:
    SongFragment* NewDefaultSlot(int32_t slotLength);

public:
    // ---- part generation, the song view's Generate command (owner: generation; SongPartGeneration.cpp) ----
    // Generates a part by the generator settings: a new part with a progression on the master track and new
    // content on the tracks that take part, repeated and put in place of the composition, the selection
    // [selectionStart, selectionEnd) or the part holding current, or added as the last part. Returns the
    // status text (empty when all went well). startOut (may be null) gets the start of the part holding the
    // result, or selectionStart when none remains; newPart (may be null) the new part when it stays in the
    // structure (targets 0 and 1), else null. ran (may be null) is false when a check refused the run before
    // anything changed: an invalid selection, a missing melody track, no track that takes part having idea
    // phrases to use (a track without them beside others that have them keeps what it holds).
    PString GeneratePart(int32_t* startOut, int32_t selectionStart, int32_t selectionEnd,
                         const SongFragment* current, SongFragment** newPart, bool* ran = nullptr);
    // The new part for GeneratePart: a copy of current or a fresh part with one line, and in workflow 0 its
    // progression. Messages are appended to status.
    SongFragment* CreateGeneratedPart(SongFragment* current, PString& status, int32_t start, int32_t end);
    // Chooses or generates a progression by the settings' progression source and lays it into part's first
    // line.
    void GenerateProgressionForPart(SongFragment* part, PString& status);
    // The scratch part the Generate buttons' "Replace Selection" and "Replace Current Part" work in: added
    // after the last part, [start, end) long, its one line a copy of the range's chord slots; with newChords
    // the generator's progression is laid over that line (messages appended to status). The root's naming
    // scheme and part colours stay as they were, so that the caller's RemoveGenerationPart leaves nothing
    // of it behind. Null for an empty range.
    SongFragment* PrepareGenerationPart(PString& status, int32_t start, int32_t end, bool newChords);
    // Takes the scratch part out again, with whatever the tracks hold in it.
    void RemoveGenerationPart(SongFragment* part);
    // Writes copies of the chord slots of [from, from + length) over the structure from at on.
    void PlaceChordSlots(int32_t from, int32_t length, int32_t at);
    // Gives the line's existing chord slots the progression's chords (slot count and lengths kept) and
    // writes them into the song as selected chord slots; the tracks follow the structure.
    void ApplyProgressionKeepingRhythm(ChordProgression& progression, SongFragment* line);
    // Whether track is rendered by part generation: a MIDI or percussion track with the Idea Tool on.
    static bool TakesPartInGeneration(const Track* track);
};
