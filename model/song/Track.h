#pragma once

#include "framework/LCHColor.h"
#include "framework/PString.h"
#include "framework/TArray.h"
#include "framework/TList.h"
#include "framework/TObjectList.h"
#include "library/DrumMap.h"
#include "library/Instrument.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/ForwardingRule.h"
#include "model/song/RenderedAudio.h"
#include "model/song/StatusMessage.h"
#include "model/song/TimedEventList.h"
#include "theory/GuitarSetup.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class PBuffer;
class PhraseInstance;
class Song;
class SongFragment;
namespace pitch_resolution
{
class WindowHarmonyCache;
}

// One lane of a song: its phrase instances, processor chain, instrument and channel, display settings,
// track-generation settings and the two event buffers the renderer reads.
//
// Each section below is kept by the code that implements it, in its own source file.
class Track
{
public:
    // ---- core: fields, construction, display name, dirty range, status (owner: track) ----
    // Track types.
    static constexpr int32_t kTypeMIDI = 0;
    static constexpr int32_t kTypePercussion = 1;
    static constexpr int32_t kTypeGuitarChords = 2;
    static constexpr int32_t kTypeAudio = 3;
    static constexpr int32_t kTypeFolder = 4;
    static constexpr int32_t kTypeRhythm = 5;
    static constexpr int32_t kTypeGuitarTab = 7;
    // Ids of the preview tracks: -100 is never silenced by another track's solo (also the metronome).
    static constexpr int32_t kPreviewTrackId = -100;
    static constexpr int32_t kPreviewTrackId2 = -101;
    static constexpr int32_t kWholeTrackEnd = 0x7FFFFF;

    using FeedbackCallback = void* (*)(int kind, void* userData, void* entry, const char* text,
                                       float progress);

    // preset may be null; with adoptPreset the preset is taken as it is and shared (its sound font is not
    // released by this track). A channelChoice of 0 or more is the channel of a track that does not adopt its
    // preset, instead of the song's lowest free one (a search through every track of the song).
    Track(int32_t type, int32_t id, const Instrument* preset, Song* owner, bool adoptPreset,
          int32_t channelChoice = -1);
    ~Track();
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;

    void SetName(const char* text);
    const PString& GetName() const { return name; }
    // The label shown for the track: name itself when no decoration applies, else the cached displayName
    // with "{ch}" and "{preset}" expanded and the ghost prefix added.
    const PString& GetDisplayName();
    // The display name as the track's header shows it: with the number of its plug-in instance appended
    // ("Synth #2") while another instance of the same plug-in plays in the composition. Not cached: loading
    // or releasing another instance renumbers it.
    PString GetLabel();

    int32_t GetID() const { return id; }
    void SetID(int32_t trackId) { id = trackId; }
    Song* GetSong() const { return song; }
    // The track this one takes its phrases from (the track it is a ghost of); null when none.
    Track* GetSourceTrack() const { return ghostOf; }
    // The track's phrase envelope; while the track follows the song's envelope, that one is copied into it
    // first.
    PhraseController& GetEnvelope();
    int32_t GetType() const { return type; }
    void SetType(int32_t trackType) { type = trackType; }
    int32_t GetLaneHeight() const { return laneHeight; }
    void SetColour(const LCHColor& value) { colour = value; }
    Instrument& GetInstrument() { return instrument; }
    int32_t GetChannel() const { return channel; }
    uint8_t GetMute() const { return muted; }
    uint8_t GetSolo() const { return solo; }
    int32_t GetCompositeMode() const { return compositeMode; }
    // Locked against editing: while the song shows its composite track, a track in state 1 there takes no
    // new phrases.
    bool IsEditingDisabled() const;
    uint8_t GetSelected() const { return selected; }
    void SetInComposite(bool value) { inComposite = value ? 1 : 0; }
    bool IsInComposite() const { return type != kTypePercussion && inComposite != 0; }

    // Extends the pending regeneration range and clears the track's and the song's status messages; a range
    // already covered changes nothing.
    void MarkDirty(int32_t start, int32_t end, bool force);
    void MarkAllDirty(bool force) { MarkDirty(0, kWholeTrackEnd, force); }
    void MarkPhrasesChanged(bool validateLinks);
    // Copies preset (null: keeps the current one) into the track's preset with this track's channel and
    // device. channel >= 0 sets the channel; -1 lets a pending automatic choice pick one (channel 10 for a
    // MIDI percussion preset, else the song's lowest free channel for the kind).
    void AssignInstrument(const Instrument* preset, int32_t channelChoice);
    // No pitch counts as sounding any more.
    void ResetSoundingNotes();
    // A note-on the renderer sent adds 1 to its pitch's count, a note-off takes 1 (never below 0).
    void CountSoundingNote(uint8_t note, bool on);
    // Every controller curve sends its current value again at the next event collection. Safe on the audio
    // thread: it only leaves a mark, which the collection (already under the curve list's lock) applies.
    void Rewind();
    // Clears the track's and the owning song's status message.
    void ClearStatus();

    FeedbackCallback feedbackCallback = nullptr;
    void* feedbackUserData = nullptr;
    float peakLeft = 0.0f;
    float peakRight = 0.0f;
    float previousPeakLeft = 0.0f;
    float previousPeakRight = 0.0f;
    // How often each pitch was sent as a note-on and not yet released. The audio thread counts while window
    // threads reset: atomics, so that neither ever waits for the other.
    std::array<std::atomic<uint8_t>, 128> soundingNotes{};
    std::atomic<bool> curvesRewound{false};
    TObjectList<PhraseInstance*> clipboard;
    int32_t clipboardLength = 0;
    // Which of the track's curves that follow time edits a copied range's points came from: the phrase
    // envelope, a controller curve (by controller and channel) or a processor parameter (by their indices),
    // so that a paste finds the same curve even when curves were added or removed since the copy.
    struct TimeCurveKey
    {
        enum Kind : uint8_t
        {
            kPhraseEnvelope,
            kController,
            kProcessorParameter
        };
        Kind kind = kPhraseEnvelope;
        uint8_t controller = 0;
        uint8_t channel = 0;
        int32_t processor = 0;
        int32_t parameter = 0;
        bool operator==(const TimeCurveKey&) const = default;
    };
    struct CurveClip
    {
        TimeCurveKey key;
        std::vector<MIDICCPoint> points; // ticks relative to the copied range's start
    };
    // The curve points of the clipboard's range; only curves that had points there have an entry.
    std::vector<CurveClip> curveClipboard;
    RenderContext renderContext;
    TimedEventList eventBuffers[2];
    float volume = 1.0f;
    int32_t channel = 0;
    uint8_t autoChannel = 0;
    uint8_t savedMute = 0;
    uint8_t savedSolo = 0;
    uint8_t exportMuted = 0;
    guitar_setup guitarSetup;
    uint8_t tabConverted = 0;
    uint8_t tabEditable = 0;
    int32_t id = 0;
    int32_t renderMark = 0;
    Song* song = nullptr;
    Instrument instrument; // bound to channel and midiOutputDevice
    int32_t type = kTypeMIDI;
    uint8_t instrumentShared = 0;
    PString name;
    PString displayName;
    int32_t laneHeight = 0;
    int32_t savedLaneHeight = 0;
    LCHColor colour;
    uint8_t muted = 0;
    uint8_t solo = 0;
    int32_t compositeMode = 0;
    uint8_t envelopesExpanded = 0;
    uint8_t selected = 0;
    uint8_t folderOpen = 1;
    int32_t folderId = -1;
    int32_t noteColouring = 139;
    uint8_t hidden = 0;
    uint8_t showChordNotes = 1;
    uint8_t showAllNotes = 0;
    int32_t phraseLabels = 1;
    int32_t noteShading = 2;
    int32_t phraseBackground = 2;
    uint8_t noteLabels = 0;
    uint8_t showPhraseEnvelope = 0;
    uint8_t showKeyboard = 1;
    uint8_t keyboardNoteNames = 0;
    uint8_t phrasesChanged = 0;
    uint8_t dirty = 0;
    uint8_t dirtyForce = 0;
    int32_t dirtyStart = 0;
    int32_t dirtyEnd = kWholeTrackEnd;
    uint8_t inComposite = 0;
    int16_t lowestNote = 64;
    int16_t highestNote = 64;
    int16_t pitchBendRange = 2;
    TList<PhraseController*> processors;  // owned
    TObjectList<PhraseInstance*> phrases; // sorted by start tick
    // Held aside by a drop that may still be given up (HoldPhrasesAside); owned while held.
    std::vector<PhraseInstance*> heldAsidePhrases;
    bool phrasesHeldAside = false;
    // The phrase a lane shows in the track while something is dragged over it, or while its drop asks its
    // options: heard and seen, but not the track's yet, so a save leaves it out. Null when none.
    const PhraseInstance* previewPhrase = nullptr;
    TList<PhraseInstance*> deferredPhrases;
    int32_t defaultArticulationValue = -1;
    int32_t articulationSet = 0;
    int32_t articulationGroup = 0;
    int32_t defaultArticulation = 0;
    int32_t midiOutputDevice = -1;
    PString midiOutputDeviceName;
    PhraseNoteList scratchNotes;
    PhraseController phraseEnvelope;
    PhraseController phraseEnvelopeBackup;
    uint8_t hasPhraseEnvelope = 0;
    uint8_t renderedInPass = 0;
    TList<PhraseInstance*> pendingPhrases;
    TList<Track*> dependentTracks;
    PhraseInstance rhythmPhrase;
    int32_t program = 0;
    // The file last rendered of this track alone for a drag-out.
    RenderedAudio renderedAudio;
    int32_t viewLaneHeight = 160;
    int32_t altLaneHeight = 0;
    int32_t savedNoteColouring = 11;

    // Track generation (the Idea Tool) and harmonisation settings.
    int32_t ideaEnabled = 1;
    TObjectList<PhraseInstance*> ideaPhrases;
    TObjectList<PhraseDef*> ideaRhythms;
    TObjectList<PhraseController*> ideaVariations;
    int32_t ideaPhraseCount = 2;
    int32_t ideaArrangement = 0;
    int32_t ideaRhythmCount = 1;
    int32_t ideaVariationCount = 1;
    float ideaVariationsPerPhrase = 0.5f;
    int32_t ideaMagnet = 0;
    int32_t ideaLock = 0;
    PString ideaCustomOrder;
    int32_t ideaBindVariations = 1;
    int32_t ideaRhythmUse = 0;
    int32_t ideaVariationsInOrder = 1;
    int32_t ideaRandomVariations = 0;
    int32_t ideaRandomPhrases = 1;
    int32_t ideaRemoveUsed = 0;
    int32_t algo = 0;
    PString rulename;
    int32_t chrdpos = 0;
    int32_t allow23and6 = 3;
    int32_t allowdom7 = 0;
    int32_t allow6th7th = 3;
    int32_t expectedness = 0;
    int32_t startwith = 1;
    int32_t endwith = 128;
    int32_t simplifyc = 1;

    drummap drumMap;
    int32_t voicingKind = 0;
    int32_t useMasterVoicing = 1;
    PString voicingPreset;
    int32_t applyVoicingOnChord = 0;
    float editorZoom = -1.0f;
    int32_t editorScrollRow = -1;
    int32_t editorScrollOffset = 0;
    std::unique_ptr<MIDICCCurveList> ccCurves;
    std::unique_ptr<MIDICCCurve> velocityCurve;
    int32_t ghostOfId = -1;
    Track* ghostOf = nullptr;
    uint8_t ghostApplyVariations = 0;
    float renderDepth = 0.0f;
    uint8_t processorsChanged = 0;
    // LIVE playback of the track's phrases, saved with the track: timing offset (-3 to 3: -1/2 to +1/2 of a
    // beat), tempo (-4 to 4: 25% to 400%) and velocity (0 pattern, 1 key, 2 blend). Files and scenes may hold
    // other values: they are kept as read and used clamped.
    int8_t timingOffset = 0;
    int8_t playbackTempo = 0;
    uint8_t velocitySource = 0;
    uint8_t masterTrack = 0;
    int16_t generatorChannel = -1;
    StatusMessage status;
    uint8_t noteKinds = 0;
    uint8_t noteKindChord = 0;
    uint8_t noteKindScale = 0;
    uint8_t noteKindAbsolute = 0;

    // ---- view mode restore (owner: track) ----
    // ApplyTrackViewMode and RestoreTrackViewMode (model/song/TrackViewMode.h) work on the fields above.

    // ---- phrase list (owner: phraselist) ----
    // Shows the validation report ("... removed for the following reason(s):") to the user; the application
    // installs one that posts it as an 'Alrt' message. Without one the report is dropped.
    using AlertHook = std::function<void(const char* text)>;
    static void SetAlertHook(AlertHook hook);
    // Makes a controller the rhythm-only "Dummy" generator (the generator library installs it); a generated
    // phrase dropped on a percussion track is turned into one.
    using ControllerSetup = std::function<void(PhraseController& controller)>;
    static void SetRhythmOnlySetup(ControllerSetup setup);

    // Places p at tick (the composition must hold the tick once clamped into it), gives it a length when it
    // has none, an id and this track, then validates. True: the track owns p. False: p could not be placed
    // and stays the caller's, or validation removed and deleted it again (AddNewPhrase spares callers the
    // difference).
    bool AddPhrase(PhraseInstance* p, int32_t tick);
    void FillRangeWithPhrase(const PhraseDef* def, int32_t from, int32_t to, bool select, bool link,
                             bool magnet);
    void RepeatPhraseUntil(PhraseInstance* p, int32_t end, bool link);
    // Deletes every phrase starting in [from, to) or ending in (from, to], and every phrase linked to one.
    void DeletePhrasesInRange(int32_t from, int32_t to, bool validate);
    // Deletes every phrase but keep (a phrase that replaces all the others), as DeletePhrasesInRange does
    // over the whole track.
    void DeletePhrasesExcept(const PhraseInstance* keep);
    // Takes every phrase but keep out of the list as it is, links and ids untouched, for PutBackPhrases to
    // return them unchanged (a drop that may still be given up shows what it would leave). The caller holds
    // them meanwhile; empty when the song lock was refused.
    std::vector<PhraseInstance*> TakeOutPhrasesExcept(const PhraseInstance* keep);
    // Returns phrases taken out, in their order and before the phrases the list holds now.
    void PutBackPhrases(std::vector<PhraseInstance*> taken);
    // A drop that would replace the track's phrases and still asks its options holds them aside: out of the
    // list, which shows and plays the dropped phrase alone, yet still the track's (owned by it, and what a
    // save writes for it, so that the composition saved meanwhile is the one before the drop). False, with
    // nothing held, when the song lock was refused or phrases are held already.
    bool HoldPhrasesAside(const PhraseInstance* keep);
    // The held phrases come back as they were, before the phrases the list holds now.
    void PutBackHeldPhrases();
    bool HoldsPhrasesAside() const { return phrasesHeldAside; }
    // Takes p out of the list, handing its definition to the phrases linked to it. Returns p when it was
    // kept, null when deleted, not found or the song lock was refused.
    PhraseInstance* RemovePhrase(PhraseInstance* p, bool deleteIt, bool validate);
    // Takes p out of the list and deletes it, as RemovePhrase without validation does, for a phrase that no
    // phrase of another track links to (a MIDI import's own phrases, which it never links): the other tracks
    // are not searched, so a file of thousands of tracks does not cost tracks x tracks. Links inside this
    // track are handed over as RemovePhrase does. False when p is not here or the song lock was refused.
    bool DeleteUnlinkedPhrase(PhraseInstance* p);
    // Sorts when the list changed, points every link at its root ahead of it, and removes phrases past the
    // composition's end and morphers without a valid source (reported through the alert hook). Every
    // morpher left gets the phrases it bridges (MorphSources.h).
    void ValidatePhrases();
    void SortPhrases(bool propagate);
    // Cuts p at tick (TrackConversions.cpp): p keeps the part before it as a plain phrase, the returned
    // right part is placed at tick. Null for a forwarded phrase, a tick not strictly inside p, or an empty
    // right part. p is removed when no note is left in it.
    PhraseInstance* SplitPhraseAt(PhraseInstance* p, int32_t tick);
    // Joins the phrases into one plain phrase "Glued" of absolute notes over their whole span, in their
    // stead; null for fewer than two.
    PhraseInstance* GluePhrases(const TList<PhraseInstance*>& list);
    // Places the inner phrases of a phrase container on the track in its stead; other phrases stay.
    void ExpandPhraseContainer(PhraseInstance* p);
    void GetListOfSelectedPhrases(TList<PhraseInstance*>& out) const;
    TList<PhraseInstance*> ListOfSelectedPhrases() const;
    int32_t SelectAllPhrases();
    int32_t DeselectAllPhrases();
    int32_t GetPhraseCount() const { return phrases.CountItems(); }
    PhraseInstance* GetPhrase(int32_t index) const;
    bool ContainsPhrase(const PhraseInstance* p) const;
    PhraseInstance* GetPhraseAt(int32_t tick) const;
    // Never null: a shared "Major" scale on C / C major chord when the song has nothing at tick.
    const Scale* GetScaleAt(int32_t tick);
    const BasicChord* GetChordAt(int32_t tick);
    // AddPhrase for a new instance: the placed instance, or null (then it is gone: not placed, or placed and
    // removed again by validation).
    PhraseInstance* AddNewPhrase(std::unique_ptr<PhraseInstance> p, int32_t tick);
    // AddNewPhrase for each instance at its own start, validating once after the last (one sort instead of
    // one per phrase: a MIDI import places thousands). What is not placed is deleted.
    void AddNewPhrases(std::vector<std::unique_ptr<PhraseInstance>> batch);

private:
    enum class PlaceResult
    {
        NotPlaced,           // still the caller's
        RemovedByValidation, // deleted
        Placed,
    };
    PlaceResult PlacePhrase(PhraseInstance* p, int32_t tick);
    // PlacePhrase up to the validation, which the caller owes: whether p was put in the list. Without
    // lookUpLine the song's last-lookup cache is not set to the tick's line (a batch asks only whether the
    // tick lies in the composition).
    bool PutPhrase(PhraseInstance* p, int32_t tick, bool lookUpLine = true);
    void ValidateAfterPlacing();
    void ConvertForPercussion(PhraseInstance* p);
    // The phrases linked to p, in any track of the song, stop depending on it.
    void HandOverLinks(PhraseInstance* p, bool otherTracks = true);
    void DetachAndDelete(PhraseInstance* p);
    // Deletes the phrases goes picks and the copies of those, the copies first; the caller validates.
    void DeletePhrasesWhere(const std::function<bool(PhraseInstance&)>& goes);
    void DeleteTouchingPhrases(int32_t from, int32_t to);

public:
    // ---- track chunk and note-forwarding records (owner: phraselist) ----
    static constexpr uint32_t kChunkTag = 0x7472616B; // "trak"
    static constexpr uint8_t kChunkVersion = 1;
    static constexpr uint32_t kGenerationChunkTag = 0x696B7274; // "trki"
    static constexpr int32_t kGenerationChunkVersion = 1;

    // Appends the "trak" chunk at the end of out. Returns 0.
    int32_t Flatten(PBuffer& out) const;
    // Reads one "trak" chunk at the cursor over this track's fields. 0, or -1 for a missing or wrong tag or
    // version or a nested chunk that is refused; the track is then partly filled and the caller discards it.
    // A processor that cannot be read is left out and reported instead (unreadableProcessors), as long as
    // the rest of the chunk can be found behind it. A selected track becomes the live input's target.
    int32_t Unflatten(PBuffer& in);
    // A track of a template file or a dropped track: the "trak" chunk and the plug-in instance record behind
    // it. The id becomes 0 (the song gives a new one). Always 0: what could be read stays, and
    // templateTrackDamaged tells whether the track chunk was refused.
    int32_t UnflattenTemplate(PBuffer& in);

    TArray<ForwardingRule> routes; // applied in order after rendering

    // ---- event collection (owner: collect) ----
    // Marks the hits CollectRhythm produces: absolute notes with a fixed pitch.
    static constexpr uint32_t kRhythmHitFlags = 0xC000;
    static constexpr int16_t kRhythmHitPitch = 60;

    // Fills list with the track's events of [start, end): at start 0 the program change and the default
    // articulation, then the controller curves, then the phrases. filter applies the song's "Play Phrases:"
    // choice. A null list only brings the track up to date.
    void CollectMIDIEvents(int32_t start, int32_t end, TimedEventList* list, bool filter);
    // The header events and the events of the selected phrases over the whole song.
    void CollectSelectedMIDIEvents(TimedEventList* list);
    // The rhythm hits of [start, start + length), relative to start, in out (whose length becomes length).
    void CollectRhythm(int32_t start, int32_t length, PhraseNoteList& out);
    // What another track's generator reads of this one: the hits of CollectRhythm, with a rhythm track's
    // overlapping repetitions cleaned as well.
    void GetRhythmInRange(int32_t start, int32_t length, PhraseNoteList& out);
    // Whether collecting [start, end) has to regenerate first: the phrase list changed, or the dirty range
    // meets the window (an empty window meets it when its tick lies inside).
    bool NeedsUpdateForWindow(int32_t start, int32_t end) const;

    // Where each phrase can sound, in list order, so that collection finds a window's phrases without
    // visiting every phrase (the real-time thread asks for a few ticks at a time). Every rendering of the
    // track rebuilds it; every edit that marks the track drops it, and collection then walks the list as it
    // stands.
    void RebuildCollectionIndex();
    void DropCollectionIndex()
    {
        fCollectionIndexValid = false;
        fPitchOrderValid = false;
    }
    bool HasCollectionIndex() const { return fCollectionIndexValid; }
    // Whether collection has a note of pitch sounding at tick: struck before it and with its note-off at or
    // after it, as the last note of the pitch struck before tick ends. The renderer asks it when an edited
    // copy of a song takes over, to tell the held notes the copy goes on with from those the edit took away.
    // kUnknown without a collection index (the track changed since it was rendered) or its notes by pitch
    // (PreparePitchOrder), and in the song's live mode, which places the notes elsewhere. Allocation-free
    // binary searches over the index and each phrase's notes of the pitch; the caller holds the song's track
    // lock.
    enum class NoteState
    {
        kSounding,
        kSilent,
        kUnknown
    };
    NoteState NoteStateAt(int pitch, int32_t tick) const;
    // Orders each phrase's sounding notes by pitch for NoteStateAt, until the collection index is built
    // again: only for songs that an edited copy will replace (a render of every track would pay for it).
    void PreparePitchOrder();

private:
    struct PhraseReach
    {
        int64_t start = 0; // the phrase's start
        int64_t first = 0; // its first sounding tick (notes may start before the phrase)
        int64_t end = 0;   // start + linked length
        // Its sounding notes in fPitchOrder: [pitchOrderBegin, pitchOrderEnd).
        size_t pitchOrderBegin = 0;
        size_t pitchOrderEnd = 0;
    };
    std::vector<PhraseReach> fCollectionIndex;
    std::vector<int64_t>
        collectionReachMax; // running maximum of end, for a binary search to a window's start
    // Each phrase's sounding notes (indices into its rendered notes) by pitch, then in start order.
    std::vector<int32_t> fPitchOrder;
    int32_t fCollectionLead = 0;
    bool fCollectionIndexValid = false;
    bool fPitchOrderValid = false;

    void AddLeadingEvents(int32_t start, int32_t end, TimedEventList* list);
    void CollectRhythmOfTrack(int32_t start, int32_t length, PhraseNoteList& out);
    void CollectRhythmOfRhythmTrack(int32_t start, int32_t length, PhraseNoteList& out);
    // Regeneration of stale notes before collection (Update). Skipped while a render worker serves the song:
    // the notes are then collected as they were last rendered.
    void RegenerateBeforeCollecting();

public:
    // ---- instrument, channel, mute and solo (owner: trackplay) ----
    // Copies preset field by field and loads its font for this track (the given preset keeps its own).
    void SetInstrument(const Instrument* preset);
    // SetInstrument on the given channel byte: the preset's program is selected on that channel.
    void SetInstrumentOnChannel(const Instrument* preset, int32_t channelByte);
    void SetChannel(int32_t value);
    void SetVolume(float value);
    // Hands the track's gain to its synthesiser channel again, changing nothing of the track.
    void SendVolume() const;
    // Kept between 0 and 127 semitones.
    void SetPitchBendRange(int32_t semitones);
    void SetMidiOutputDeviceName(const char* text);
    void SetMute(bool value);
    // silenced (may be null) receives every track that is now silenced, for the caller's note-offs.
    void SetSolo(bool value, TList<Track*>* silenced);
    // The mute playback and export apply; the renderer calls it under the track lock it already holds.
    bool IsMuted() const;
    // Whether the track is silent: a solo track never is, a folder by its own flag, any other track while
    // some track is solo (the preview track -100 excepted), else by its own flag. The headers show and
    // toggle this; it is the rule IsMuted applies, kept as one function so the two cannot drift apart.
    bool IsEffectivelyMuted() const;
    // A selected track receives live MIDI input.
    void SetSelected(bool value);
    // Takes a copy of map as the track's drum map. With "track_convert_phrases_for_drummap_change" on and an
    // old map that has entries, every phrase first records its drums by name under the old map and is then
    // moved to the new one by those names. Returns the track's map.
    drummap& SetDrumMap(const drummap& map);
    // A rhythm track becomes a MIDI track with an "Expression" variation; other tracks stay as they are.
    void ConvertToMIDITrack();
    // (TrackConversions.cpp) The track becomes a rhythm track: every phrase keeps one hit per onset of what
    // it plays now, the processors and curves go.
    void ConvertToRhythmTrack();
    // Every phrase becomes a plain phrase of the notes it plays now, and every processor but "Expression"
    // goes. Nothing for audio and folder tracks, or when the song lock is refused.
    void ConvertToRendered();
    void SetEnvelopesExpanded(bool on);
    bool HasEnvelopes() const;
    // Every controller curve sends its current value again (playback start, a jump in position).
    void ResendCurves();
    // (TrackAudio.cpp) Adds the audio phrases' samples of [position, position + frames) (song frames) into
    // the interleaved stereo buffer at the track's volume, and raises the track's peaks. A phrase plays its
    // clip from its start and stops at its end. The clips must be in the sample pool already: a phrase whose
    // file was never added is added (and decoded) here, which no real-time caller may allow.
    void RenderAudio(int64_t position, float* buffer, int32_t frames);

    // The SFZ loader reports its progress here while a track loads one (one load at a time).
    struct FontLoadFeedback
    {
        FeedbackCallback callback = nullptr;
        void* userData = nullptr;
        void* entry = nullptr;
    };
    static FontLoadFeedback CurrentFontLoadFeedback();

    // ---- guitar fingering and phrase helpers (owner: guitar) ----
    // Gives every note of the phrases (their edit lists with editList, else their rendered notes) a string,
    // fret and finger from guitarSetup, after dropping what a guitar cannot play. The search's status text,
    // or the note that chords were shortened to fit the strings.
    PString ConvertPhrasesToGuitar(bool editList);
    // Makes the phrases a fixed copy of source's, position by position; both end with as many phrases.
    void MirrorPhrasesFrom(Track* source);
    // The first phrase with start < tick < its end; -1 when none.
    int32_t FindPhraseIndexAt(int32_t tick) const;

    // ---- phrase regeneration on a track: render context, chord and scale of a line, pitches, editor
    // render pass (owner: context) ----
    // Fills renderContext for p: chords and scales, "Guit", signature, section start, tempo, p's place and
    // length, and the "LEnd"/"VEnd"/"CEnd" end markers. fragment holds p's start (null: the song's root).
    void PrepareRenderContext(SongFragment* fragment, PhraseInstance* p);
    // The chord (voiced, notes computed for the scale) and the scale that p (may be null) plays with in
    // line, following the track's master track A or B.
    void GetChordAndScale(BasicChord& chord, Scale& scale, SongFragment* line, PhraseInstance* p);
    // The track follows master track A or B and that is not the song's active one: its lines are the
    // secondary ones and its scales the secondary scales.
    bool FollowsOtherMasterTrack() const;
    // chord as the acoustic guitar plays it (its fingering under scale), marked guitar-voiced, no pattern.
    static void VoiceChordForGuitar(BasicChord& chord, const Scale& scale);
    // The deepest fragment at tick (with the structure updated; in the secondary lines with
    // otherMasterTrack, see FollowsOtherMasterTrack), kept as the song's current fragment. Null when nothing
    // holds a tick at or after 0; a tick before the song takes the fragment at tick 0.
    SongFragment* FindRenderLine(int32_t tick, bool otherMasterTrack);
    // In the master track the track follows.
    SongFragment* FindRenderLine(int32_t tick) { return FindRenderLine(tick, FollowsOtherMasterTrack()); }
    // FindRenderLine(tick, false) for a walk in song order: near is the line found before (null: none), the
    // structure unchanged since.
    SongFragment* FindRenderLineNear(int32_t tick, SongFragment* near);
    // Rebuilds p's notes now with its line's render context, and marks the track dirty.
    void RegeneratePhrase(PhraseInstance* p);
    // p and every phrase linked with it get a copy of def. mode 1 keeps the old lengths and cuts the notes,
    // 2 squeezes the notes into the old lengths, others take def's length. Then the list is validated.
    void ReplacePhraseDefinition(PhraseInstance* p, PhraseDef* def, bool clearHistory, uint8_t mode);
    // Resolves every phrase's pitches again, line by line, without regenerating.
    void RecalculatePitches();
    // The editors' pass over the dirty range: regenerates (unless keep) and resolves the phrases there, the
    // editor lists included, without running the processors; the dirty range stays.
    void RenderPhrases(bool keep);
    // The same for a caller rendering several tracks in a row while no chord or scale of the song changes
    // (an import): each line's harmony is prepared once for all of them and kept in harmonies.
    void RenderPhrases(bool keep, pitch_resolution::WindowHarmonyCache& harmonies);

    // ---- track regeneration: Regenerate, RenderPhrase, magnet, overlaps, note summaries (owner: regen) ----
    // Process-wide: the editor is told when a forced regeneration of [start, end) begins on track (called
    // with the song's track lock held). Null clears it.
    using UpdateHook = void (*)(int32_t start, int32_t end, Track* track, void* user);
    static void SetUpdateHook(UpdateHook hook, void* user);

    // Regenerate, then the guitar tab of a guitar track that was dirty.
    void Update();
    // Brings the dirty range, rounded out to quarter notes, up to date: renders the phrases there, runs the
    // processors, forwards notes, cleans overlapping notes and refreshes the note range and kind summaries.
    // A refused song lock leaves the track dirty.
    void Regenerate();
    // Renders the phrase at index with the chord and scale of each line it crosses; start and end widen to
    // include it. A phrase at or after tick 0 that no line holds is skipped.
    void RenderPhrase(PhraseInstance* p, int32_t index, bool ghostSource, bool ghostCopy, bool nextNotes,
                      bool singleLine, bool transition, int32_t& start, int32_t& end);
    // Moves p (at index) by its magnet rule: towards the phrase that ends where it starts, or along the
    // phrase envelope.
    void ApplyMagnet(PhraseInstance* p, int32_t index, const BasicChord& chord, const Scale& scale);
    // When phrasesChanged: a ghost mirrors its source again, a ghost source hands the change to its ghosts,
    // the list is sorted and the flag cleared.
    void PreparePhraseList();
    // Whether another track of the song is a ghost of this one.
    bool IsGhostSource() const;
    // Later notes of one pitch that start before a note ends cut it short; of equal starts and lengths the
    // first is silenced only where the harmony made them one pitch (two descriptions, a voicing's copy).
    static void CleanOverlappingNotes(PhraseNoteList& notes);
    // The chord before line as a phrase's voice-leading (lock) switch hears it: the song's chords from its
    // first line on, each in the inversion and octave nearest the one before. Null for the first line (unless
    // leadInChord sounds) and after a line whose chord sounds nothing. Worked out once per rendering of the
    // track.
    const BasicChord* LedChordBefore(const SongFragment& line);
    // The voiced chord the first line is led from; none while it has no voiced notes. A preview of a phrase
    // taken out of its song sets it to the chord led into the phrase there, so that it sounds as it does
    // in place.
    BasicChord leadInChord;
    // The chord p's notes sound in at line while its lock is on: its chord and scale there (GetChordAndScale)
    // with the chord in the inversion and octave nearest LedChordBefore. The editors describe an edited
    // note against it, so that the note plays where it was put. False when the lock is off or the chord
    // sounds nothing.
    bool LedChordFor(SongFragment& line, PhraseInstance& p, BasicChord& led, Scale& scale);

private:
    // The lines' led chords in song order, for LedChordBefore; each rendering of the track works them out
    // again.
    struct LedChord
    {
        const SongFragment* line = nullptr;
        int32_t start = 0;
        BasicChord chord;
    };
    std::vector<LedChord> fLedChords;
    bool fLedChordsValid = false;
    // A regeneration taken in steps works on the track as Regenerate does.
    friend class TrackRegeneration;

    // Runs the enabled processors over [start, end); whether one asked for the note range to be recomputed.
    bool RunProcessors(int32_t start, int32_t end);
    void RecomputeNoteRange(int32_t start, int32_t end);
    void UpdateNoteKinds();
    void RenderRhythmPhrase();
    // The first note of the phrase after index (the first that starts at or after p's end) as hints in
    // renderContext; with renderNext that phrase is rendered first. Prepares the render context either way.
    void PrepareContextWithHints(SongFragment* line, PhraseInstance* p, int32_t index, bool hints,
                                 bool renderNext, int32_t& start, int32_t& end);
    // RenderPhrases with the harmonies kept there (null: each window prepares its own).
    void RenderPhrasesWith(bool keep, pitch_resolution::WindowHarmonyCache* harmonies);

public:
    // ---- note forwarding (owner: forward) ----
    // The note flag of a rendered note that a rule has forwarded; cleared at the next rendering of the track.
    static constexpr uint32_t kForwardedNote = PhraseNoteEvent::kForwarded;
    // Set by the song-wide rendering while it collects, in pendingPhrases, the forwarded phrases that
    // received notes and must be rendered again.
    bool collectingForwarded = false;

    // The forwarding step of rendering, after the notes are rendered: clears the forwarded marks, empties
    // this track's forwarded phrase on every rule's target (creating it when missing), then applies the rules
    // in order.
    void ApplyForwarding();
    // Applies one rule to the rendered notes: a transposition in place, or copies of the matching notes not
    // yet forwarded into the target's forwarded phrase. A muted rule, or one without target, does nothing.
    void ApplyForwardingRule(ForwardingRule& rule);
    // Whether note (of phrase p) meets a forwarding rule's condition; the transpositions and unknown codes
    // match nothing here.
    bool MatchesForwardingCondition(const ForwardingRule& rule, const PhraseInstance& p,
                                    const PhraseNoteEvent& note) const;
    // The rule's target: the cache when it is still one of the song's tracks, else looked up by targetId (the
    // cache updated). Null when there is none.
    Track* ResolveForwardingTarget(ForwardingRule& rule) const;
    // The forwarded phrase of source on this track, created when missing; either way its lengths become the
    // length of the song's root fragment.
    PhraseInstance* GetForwardedPhrase(Track* source);
    // A new empty forwarded phrase for sourceId, placed on this track at tick 0; null when it cannot be
    // placed.
    PhraseInstance* CreateForwardedPhrase(int32_t sourceId, int32_t length);
    // Every forwarded phrase of source on this track gets length 0 and loses its notes; the phrases stay.
    void ClearForwardedPhrase(Track* source);
    // Removes and deletes every forwarded phrase of length 0 (its link source's length when linked).
    void DeleteInvalidRoutingPhrases();
    // Empties out, then appends the existing target of every forwarding rule (once per rule).
    void GetForwardingTargets(TList<Track*>& out);
    // For a phrase p of this track whose rhythm generator or variations take input from track sourceId:
    // flags the generator for a new run and marks this track dirty over its whole range.
    void InvalidateDependentProcessors(int32_t sourceId, PhraseInstance* p);

public:
    // ---- processor chain, track curves, articulation selection, audio mix, curves across phrases, track
    // generation and arrangement (owner: processors; TrackProcessors.cpp, TrackCurves.cpp,
    // TrackGeneration.cpp, TrackArrangement.cpp) ----
    int32_t GetProcessorCount() const { return processors.CountItems(); }
    // Null outside 0 .. count - 1.
    PhraseController* GetProcessor(int32_t index) const { return processors.ItemAt(index); }
    // The first processor named "Transpose", disabled or not; null when none.
    PhraseController* GetTransposeProcessor() const;
    // The track takes p (null: nothing inserted); an index outside the chain appends.
    void InsertProcessor(PhraseController* p, int32_t index);
    // Takes p out of the chain; it becomes the caller's.
    void RemoveProcessor(PhraseController* p);
    void DeleteAllProcessors();
    // The first stays first and the last stays last.
    void MoveProcessorUp(PhraseController* p);
    void MoveProcessorDown(PhraseController* p);
    // The chain becomes a copy of source's, each processor re-read from its stored form into a fresh copy
    // of its variation; processors whose variation is unknown are left out. Nothing for a null source, an
    // audio or folder track on either side, or a preview track.
    void CopyProcessorsFrom(Track* source);
    // Semitones of the first enabled "Transpose" processor at tick 0, octaves included.
    int32_t GetTransposeAmount() const;

    // Null without a curve list or outside it.
    MIDICCCurve* GetCCCurveAt(int32_t index) const;
    bool HasCCCurve(uint8_t controller) const;
    // A new curve every time; position 0 appends, n inserts before the n-th curve.
    MIDICCCurve* AddCCCurve(uint8_t controller, uint8_t position);
    // The controller to select next (255: none left); 255 as well without a curve list.
    int32_t RemoveCCCurve(uint8_t controller);
    void RemoveAllCCCurves();
    void MoveCCCurveUp(uint8_t controller);
    void MoveCCCurveDown(uint8_t controller);
    // The same guards as CopyProcessorsFrom.
    void CopyCurvesFrom(Track* source);

    int32_t GetArticulationSet() const { return articulationSet; }
    int32_t GetArticulationGroup() const { return articulationGroup; }
    int32_t GetDefaultArticulation() const { return defaultArticulation; }

    // Adds the audio phrases of [position, position + frames) (song frames) into the interleaved stereo
    // target with the track's gain, ramping across the block, and raises the peaks. The gain is volume times
    // the first processor's first parameter (its curve at both ends of the block); a parameter curve
    // without a point counts as 1.
    void MixAudioPhrases(int64_t position, float* target, int32_t frames);

    // Controller curves across the track's phrases (the controller lane editor). Phrase curves are those of
    // the phrase's own list and of its notes; track curves are addressed by their index in the track's list.
    // Appends p's own curve of the controller and then its notes' curves, each with its editor tick offset
    // set to where it sits in the song.
    static void CollectPhraseCurves(PhraseInstance& p, TList<MIDICCCurve*>& out, uint8_t controller);
    // The note-on velocity curve (129) of every phrase's edit list; curve null: the track's own one.
    MIDICCCurve* BuildVelocityCurve(uint8_t channel, MIDICCCurve* curve);

    // Fills the lines below fragment with phrases chosen from the idea settings, arranged by preset or by
    // the custom order. Messages go to status; nothing is rendered.
    void Generate(SongFragment* fragment, PString* status);
    // Generate would refuse: the track asks for idea phrases and has none. Says so in status (may be null).
    bool LacksIdeaPhrases(PString* status);
    // What one generation hands to the arrangement: the chosen definitions (borrowed) and the lengths to
    // advance by, the picked variations and rhythms (borrowed) and the settings given to placed phrases.
    struct ArrangeInput
    {
        bool link = true;
        std::vector<PhraseDef*> definitions;
        std::vector<int32_t> lengths;
        std::vector<PhraseController*> variations;
        std::vector<PhraseDef*> rhythms;
        int32_t magnet = 0;
        int32_t lock = 0;
        bool inOrder = true;
    };
    void ArrangeByPreset(SongFragment* node, int32_t arrangement, const ArrangeInput& input);
    // An order without any letter places nothing, and so does one whose units take no time.
    void ArrangeByCustomOrder(SongFragment* node, const PString& order, const ArrangeInput& input);
    // A "Manual Editing" rhythm generator playing rhythm's notes over length ticks.
    static std::unique_ptr<PhraseController> MakeManualRhythm(const PhraseDef& rhythm, int32_t length);
    // The preset orders for a phrase count (0 and 1 share one list); empty above 8.
    static std::vector<const char*> PresetArrangements(int32_t phraseCount);

    // Stored processors that could not be read by the last Unflatten and were left out (each reported
    // through the alert hook).
    int32_t unreadableProcessors = 0;
    // Whether the last UnflattenTemplate found the track chunk damaged (it still returns 0).
    bool templateTrackDamaged = false;
    // Hands text to the installed alert hook; dropped without one.
    static void PostAlert(const char* text);

private:
    void FillLineByPreset(SongFragment* line, int32_t arrangement, const ArrangeInput& input);
    void FillLineWithExisting(SongFragment* line, const ArrangeInput& input);
    void FillLineByOrder(SongFragment* line, const std::string& order, const ArrangeInput& input);

public:
    // ---- time and range editing, anchoring to lines (owner: timeedit; TrackTimeEdits.cpp,
    // TrackRangeEdits.cpp, TrackStructureAnchors.cpp) ----
    // The operations that try the song's track lock do nothing at all when it is refused. None announces the
    // change or records an undo step: callers do.

    // Under the song lock: phrases starting at or after at move right by length (earlier ones stay, even
    // when they reach past at); every curve that follows time moves its points after at.
    void InsertTime(int32_t at, int32_t length);
    // Under the song lock: phrases starting in [at, at + length) are removed, later ones move left by length;
    // the curves drop their points in (at, at + length] and move the later ones.
    void RemoveTime(int32_t at, int32_t length);
    // Under the song lock: copies of the phrases starting in [from, from + length) (forwarded ones excepted)
    // at the same offsets from to, and the curve points of that range copied to to. Nothing else moves.
    void CopyRange(int32_t from, int32_t length, int32_t to);
    // Under the song lock: a copy of [from, from + length) put right after it, everything later moved right.
    void DuplicateRange(int32_t from, int32_t length);
    // The parts of the phrases overlapping the range, placed relative to from, into the track's clipboard,
    // and the points of the time-following curves that removing the range would drop (after from, up to
    // from + length).
    void CopyRangeToClipboard(int32_t from, int32_t length);
    // Under the song lock: inserts clipboardLength ticks at at and adds copies of the clipboard's phrases
    // and curve points.
    void PasteClipboard(int32_t at);
    // Under the song lock: copies of the clipboard's phrases at at plus their offsets; nothing moves, and
    // phrases already there stay under them. A curve with points in the clipboard has its points in
    // (at, at + clipboardLength] replaced by them: two values cannot lie under each other.
    void PasteClipboardOver(int32_t at);
    // Splits every phrase strictly crossing tick. The caller holds the song lock.
    void SplitPhrasesAt(int32_t tick);
    // Moves each anchored point back to its line; points whose line left the song, or whose new tick lies
    // past their line's end, are removed.
    void ReanchorEnvelope(PhraseController& envelope);
    // After a structure edit: every anchored phrase, the points of every curve that follows time edits and
    // of the song's global envelope go back to their lines; what lay in a line that is gone (or no longer
    // fits in it) is removed.
    void FollowStructure();
    // Fits each phrase's length to its notes (a generated phrase is marked for regeneration instead).
    void FitPhraseLengths(bool keepLength);
    // Calls function on every curve that follows time edits: the phrase envelope's first curve (when the
    // track has one), every controller curve, and the envelope of every processor parameter that is not
    // fixed-value.
    void ForEachTimeCurve(const std::function<void(MIDICCCurve&)>& function);
    // The same, with the key that names each curve in the clipboard.
    void ForEachKeyedTimeCurve(const std::function<void(const TimeCurveKey&, MIDICCCurve&)>& function);
    // ---- phrase chord fitting and harmonisation (owner: harmony) ----
    // Describes every note of p again in the note kind kind (pitch_encoding::k…) against the chord and scale
    // in force where it plays (its nominal start: an early note belongs to the beat it anticipates), so
    // that it keeps its pitch; then p's transposition is neutral (amount 0, phrase mode) and the track is
    // marked dirty. A generated phrase is left alone. The fitting stops at the first note without a chord,
    // keeping what it did so far and p's transposition.
    void FitPhraseToChords(int32_t kind, PhraseInstance* p);
    // Writes the chords heard in p into the master track at the phrase (new chord slots from p's start,
    // rounded down to a quarter, cutting what they cover), then fits p to them as FitPhraseToChords does.
    // option: a lowest note below this pitch that stands alone counts as a separate bass.
    void ApplyPhraseChords(int32_t kind, PhraseInstance* p, int32_t option);
    // Gathers the phrases in source's range (those that start in it, or end in it), merges them into one
    // melody and harmonises it with this track's settings into target, whose lines give way to one line of
    // the new chord slots. Messages are appended to report.
    void HarmonizeToFragment(SongFragment* source, SongFragment* target, PString* report);
};

// Deep copies of source into destination (emptied first, the copies owned by the caller), in order: each
// copy at its source's start, with its line offset set to that start, its link cleared and then, when its
// source was linked to a phrase copied earlier in the same call, linked to that copy. A copy of a linked
// phrase gets its own copies of the linked phrase's note and rhythm generators.
void CopyPhrasesWithLinks(const TList<PhraseInstance*>& source, TList<PhraseInstance*>& destination);
