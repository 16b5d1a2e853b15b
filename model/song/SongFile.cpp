#include "framework/BulkStorage.h"
#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "framework/SafeFileWriter.h"
#include "framework/StreamingBlockCompressor.h"
#include "library/InstrumentManager.h"
#include "model/phrase/AudioSampleSource.h"
#include "model/phrase/Chunk.h"
#include "model/phrase/MissingAudioReport.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "theory/GuitarSetup.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

namespace
{
// Whether the last body read on this thread took its generator settings chunk (a chunk that does not read
// leaves the song's settings): Load reads into a scratch song and takes the settings from it only then.
thread_local bool tGeneratorSettingsRead = false;

// While Save flattens a body, what is written so far goes to the file's compressor after each track, so the
// packing of a large song runs beside its flattening instead of after it.
struct SaveStream
{
    StreamingBlockCompressor* compressor = nullptr;
    int32_t fed = 0;
};
thread_local SaveStream* tSaveStream = nullptr;

void FeedSaveStream(SaveStream* stream, const PBuffer& out)
{
    if (stream == nullptr || out.Length() <= stream->fed) return;
    stream->compressor->Feed(out.Data() + stream->fed, out.Length() - stream->fed);
    stream->fed = out.Length();
}

// After a body the program that hosts plug-ins writes an int32 -1 and its record of the song's instances.
// True, with the marker passed over, when the marker follows at in's cursor.
bool FollowsContextRecord(PBuffer& in)
{
    if (in.Remaining() < 5) return false;
    int32_t marker = 0;
    std::memcpy(&marker, in.Data() + in.Length(), sizeof marker);
    if (marker != InstrumentManager::kContextMarker) return false;
    in.Skip(4);
    return true;
}

constexpr uint32_t kBodyTag = FourCC("VQ40");
constexpr uint32_t kFileMarker = FourCC("Sng5");
// The older generation's body tag, as its bytes stand in the file.
constexpr char kOlderGenerationTag[4] = {'V', 'e', 'l', 'Q'};

constexpr uint32_t kCurrentLayout = 0x80;
constexpr uint32_t kDawViewBit = 0x10;
constexpr uint32_t kDawSizesSetBit = 0x20;
constexpr uint32_t kCompositeTrackBit = 0x40;

constexpr uint16_t kSectionGuitar = 0x01;
constexpr uint16_t kSectionLiveTrigger = 0x02;
constexpr uint16_t kSectionMasterTrack = 0x04;
constexpr uint16_t kSectionGeneratorBlock = 0x08;
constexpr uint16_t kSectionLiveInput = 0x10;
constexpr uint16_t kSectionTriggerKeys = 0x20;
constexpr uint16_t kSectionLiveInputTrack = 0x40;
constexpr uint16_t kAllSections = 0x7F;

constexpr int32_t kMetronomeTrackId = Track::kPreviewTrackId;
// The smallest stored track: its tag and one version byte.
constexpr int32_t kMinTrackChunkSize = 5;
constexpr int32_t kDefaultLaneHeight = 160;
constexpr int32_t kRepairSlotLength = 1024;

bool IsOlderGeneration(const uint8_t* bytes, int32_t size, int32_t offset)
{
    return offset >= 0 && size >= offset + 4 && std::memcmp(bytes + offset, kOlderGenerationTag, 4) == 0;
}

bool HasLEWord(const uint8_t* bytes, int32_t size, int32_t offset, uint32_t word)
{
    if (offset < 0 || size < offset + 4) return false;
    uint32_t value = uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 |
                     uint32_t(bytes[offset + 2]) << 16 | uint32_t(bytes[offset + 3]) << 24;
    return value == word;
}

// Reads an int32 that may be missing; fallback when the data ends before it.
int32_t ReadInt32Or(PBuffer* in, int32_t fallback)
{
    return in->Remaining() >= 4 ? chunk::ReadInt32(in) : fallback;
}

void WriteDate(PBuffer* out)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    out->AddInt32(local.tm_year + 1900);
    out->AddInt32(local.tm_mon + 1);
    out->AddInt32(local.tm_mday);
    out->AddInt32(local.tm_hour);
    out->AddInt32(local.tm_min);
    out->AddInt32(local.tm_sec);
}

SongViewState ReadLegacyViewState(PBuffer* in, uint32_t options, int32_t* countIn)
{
    SongViewState state;
    state.rangeStart = chunk::ReadInt32(in);
    state.rangeStop = chunk::ReadInt32(in);
    state.timelinePosition = chunk::ReadInt32(in);
    state.primaryTimeFormat = chunk::ReadInt32(in);
    state.secondaryTimeFormat = chunk::ReadInt32(in);
    state.playbackSpeed = chunk::ReadInt32(in);
    *countIn = chunk::ReadInt32(in);
    // The six view values are stored bit for bit as floats.
    state.pixelsPerBeat = chunk::ReadFloat(in);
    state.dataPositionX = chunk::ReadFloat(in);
    state.dataPositionY = chunk::ReadFloat(in);
    state.dataRectLeft = chunk::ReadFloat(in);
    state.dataRectTop = chunk::ReadFloat(in);
    state.dataRectRight = chunk::ReadFloat(in);
    state.dataRectBottom = chunk::ReadFloat(in);
    state.masterTrackHeight = chunk::ReadInt32(in);
    chunk::ReadString(in, state.activeViewPath);
    state.loopMode = (options & 0x01) ? 1 : 0;
    state.regionMode = (options & 0x02) ? 1 : 0;
    state.loopRegeneration = (options & 0x08) ? 1 : 0;
    return state;
}

std::array<PreviewSetting, kPreviewKinds> ReadLegacyPreview(PBuffer* in, uint8_t marker)
{
    // Kinds in stored order: chord, rhythm, scale, bass, metronome, metronome (pe), metronome (me), guitar.
    std::array<PreviewSetting, kPreviewKinds> settings;
    for (int kind = 0; kind < 6; ++kind)
    {
        chunk::ReadString(in, settings[kind].group);
        chunk::ReadString(in, settings[kind].name);
    }
    for (int kind = 0; kind < 6; ++kind)
        settings[kind].channel = chunk::ReadInt32(in);
    chunk::ReadString(in, settings[6].group);
    chunk::ReadString(in, settings[6].name);
    settings[6].channel = chunk::ReadInt32(in);
    if (marker >= 8)
    {
        chunk::ReadString(in, settings[7].group);
        chunk::ReadString(in, settings[7].name);
        settings[7].channel = chunk::ReadInt32(in);
    }
    else
        settings[7].channel = settings[6].channel;
    return settings;
}

// A part "Corrupted Part" holding a line "Corrupted Line" holding one C major slot "AA": what a tree without
// parts becomes.
void AddRepairStructure(SongFragment* root)
{
    auto part = std::make_unique<SongFragment>();
    part->name.SetTo("Corrupted Part");
    auto line = std::make_unique<SongFragment>();
    line->name.SetTo("Corrupted Line");
    auto slot = std::make_unique<SongFragment>();
    slot->name.SetTo("AA");
    slot->length = kRepairSlotLength;
    slot->chord = SongFragment::DefaultChord();
    line->AddChild(slot.release());
    part->AddChild(line.release());
    root->AddChild(part.release());
}

// About what the body of a song takes, a little more rather than less: the body is then written into one
// block, which is cleared once, instead of a block that is copied and cleared again each time it grows.
int64_t EstimateBodySize(const TList<Track*>& tracks)
{
    constexpr int64_t kSongOverhead = 64 * 1024;
    constexpr int64_t kTrackOverhead = 16 * 1024;
    constexpr int64_t kPhraseOverhead = 512;
    constexpr int64_t kStoredNote = 96;
    int64_t size = kSongOverhead;
    for (const Track* track : tracks)
    {
        size += kTrackOverhead;
        for (const PhraseInstance* phrase : track->phrases)
            size += kPhraseOverhead + kStoredNote * phrase->definition.notes.events.CountItems();
    }
    return size;
}
void SeedScratchForLoad(const Song& song, Song& scratch)
{
    // Tracks show the load's progress through the song's callback.
    scratch.feedbackCallback = song.feedbackCallback;
    scratch.feedbackUserData = song.feedbackUserData;
    // What a body leaves alone when it does not carry it: an older layout's count-in, the preview settings
    // behind a zero marker, the envelope's template and the optional sections a short trailer leaves out.
    // The generator settings keep their signature and scale when the chunk gives none; the rest is taken
    // only when the chunk read (TakeLoadedContents).
    scratch.countIn = song.countIn;
    scratch.generatorSettings.signature = song.generatorSettings.signature;
    scratch.generatorSettings.scale = song.generatorSettings.scale;
    scratch.previewSettings = song.previewSettings;
    scratch.globalEnvelope = song.globalEnvelope;
    scratch.liveTriggerOctave = song.liveTriggerOctave;
    scratch.liveTriggerMode = song.liveTriggerMode;
    scratch.activeMasterTrack = song.activeMasterTrack;
    scratch.compositionGeneratorBlock = song.compositionGeneratorBlock;
    scratch.liveQuantisationA = song.liveQuantisationA;
    scratch.liveQuantisationB = song.liveQuantisationB;
    scratch.liveByteA = song.liveByteA;
    scratch.keyAssignmentMode = song.keyAssignmentMode;
    scratch.triggerKeyLimit = song.triggerKeyLimit;
    scratch.liveOctaveShift = song.liveOctaveShift;
    scratch.liveInputTrackId = song.liveInputTrackId;
}

void TakeLoadedContents(Song& song, Song& scratch, bool generatorSettingsRead)
{
    // In the order ReadBody builds a song: the old tracks go, the structure is taken and brought up to date,
    // then the tracks come, then the tempo map. The renderer and the editor hold this song, never the
    // scratch, and the track lock is held, so none of them sees a half-moved song. The report of missing
    // audio files is the scratch's read's and stays.
    song.DeleteAllTracks();
    song.currentFragment = nullptr;
    scratch.currentFragment = nullptr;

    song.name = std::move(scratch.name);
    song.composer = std::move(scratch.composer);
    song.nextTrackId = scratch.nextTrackId;
    song.songId = scratch.songId;
    song.noteShading = scratch.noteShading;
    song.chordNotesDisplay = scratch.chordNotesDisplay;
    song.phraseBackground = scratch.phraseBackground;
    song.phraseLabels = scratch.phraseLabels;
    song.noteColouring = scratch.noteColouring;
    song.compositeOverwriteMode = scratch.compositeOverwriteMode;
    song.noteLabels = scratch.noteLabels;
    song.keyboardNoteNames = scratch.keyboardNoteNames;
    song.nextPhraseId = scratch.nextPhraseId;
    song.compositeLaneHeight = scratch.compositeLaneHeight;
    song.dawView = scratch.dawView;
    song.dawSizesSet = scratch.dawSizesSet;
    song.showCompositeTrack = scratch.showCompositeTrack;
    song.countIn = scratch.countIn;
    song.viewState = std::move(scratch.viewState);
    if (generatorSettingsRead) song.generatorSettings = std::move(scratch.generatorSettings);
    song.previewSettings = std::move(scratch.previewSettings);

    std::swap(song.rootFragment, scratch.rootFragment);
    // The old tree goes with the scratch; until then it names the scratch as its song.
    scratch.rootFragment->AttachToSong(nullptr, &scratch, 0);
    song.rootFragment->AttachToSong(nullptr, &song, 0);
    song.UpdateChangeMarkers();
    song.InvalidateAll();
    song.UpdateStructure();

    // Phrase instances keep their tracks and their link sources: the tracks move as they are.
    song.tracks = std::move(scratch.tracks);
    scratch.tracks.MakeEmpty();
    for (Track* track : song.tracks)
        track->song = &song;

    song.globalEnvelope = scratch.globalEnvelope;
    song.liveTriggerOctave = scratch.liveTriggerOctave;
    song.liveTriggerMode = scratch.liveTriggerMode;
    song.activeMasterTrack = scratch.activeMasterTrack;
    song.compositionGeneratorBlock = std::move(scratch.compositionGeneratorBlock);
    song.liveQuantisationA = scratch.liveQuantisationA;
    song.liveQuantisationB = scratch.liveQuantisationB;
    song.liveByteA = scratch.liveByteA;
    song.keyAssignmentMode = scratch.keyAssignmentMode;
    song.triggerKeyLimit = scratch.triggerKeyLimit;
    song.liveOctaveShift = scratch.liveOctaveShift;
    song.liveInputTrackId = scratch.liveInputTrackId;
    song.fileError.SetTo("");

    song.UpdateTempoMap();
}

} // namespace

int32_t Song::FlattenBinary(PBuffer* out)
{
    // Taken at once: only the body Save asked for is streamed, never one a nested call might write.
    SaveStream* const stream = tSaveStream;
    tSaveStream = nullptr;
    PAutoLock lock(trackLock);
    if (!lock) return -1;

    // A later track with an id an earlier one already has gets a fresh id.
    for (int i = 0; i < tracks.CountItems(); ++i)
    {
        Track* track = tracks.ItemAt(i);
        for (int j = 0; j < i; ++j)
        {
            if (tracks.ItemAt(j)->id == track->id)
            {
                track->id = nextTrackId++;
                break;
            }
        }
    }

    const int64_t estimate = int64_t{out->Length()} + EstimateBodySize(tracks);
    if (estimate < int64_t{INT32_MAX}) out->Reserve(static_cast<int32_t>(estimate), 0);
    out->AddUInt32(kBodyTag);
    out->AddInt32(kBodyVersion);
    out->AppendString(name);
    out->AppendString(composer);
    WriteDate(out);
    out->AddInt32(nextTrackId);
    out->AddUInt64(songId);
    out->AddInt32(noteShading);
    out->AddInt32(chordNotesDisplay);
    out->AddInt32(phraseBackground);
    out->AddInt32(phraseLabels);
    out->AddInt32(noteColouring);
    out->AddInt32(compositeOverwriteMode);
    out->AddInt32(noteLabels);
    out->AddInt32(keyboardNoteNames);
    out->AddInt32(nextPhraseId);
    out->AddInt32(compositeLaneHeight);

    uint32_t options = kCurrentLayout;
    if (dawView) options |= kDawViewBit;
    if (dawSizesSet) options |= kDawSizesSetBit;
    if (showCompositeTrack) options |= kCompositeTrackBit;
    out->AddUInt32(options);

    viewState.Write(out);
    FlattenGeneratorSettings(*out);
    out->AddUInt8(1);
    previewSettings.Write(out);

    rootFragment->Flatten(out);

    int32_t stored = 0;
    for (Track* track : tracks)
        if (track->id != kMetronomeTrackId) ++stored;
    out->AddInt32(stored);
    FeedSaveStream(stream, *out);
    // Written as leaving LIVE mode would leave the tracks: its transpose marks stay in this session.
    const std::vector<PhraseParameter*> lifted = LiftLiveTransposeMarks();
    for (Track* track : tracks)
    {
        if (track->id == kMetronomeTrackId) continue;
        track->Flatten(*out);
        FeedSaveStream(stream, *out);
    }
    RestoreLiveTransposeMarks(lifted);

    globalEnvelope.Flatten(out);
    out->AddInt32(0);
    out->AddUInt16(kAllSections);

    FlattenGuitarSetup(CopyGlobalGuitarSetup(), out);
    out->AddUInt8(liveTriggerOctave);
    out->AddUInt8(liveTriggerMode);
    out->AddUInt8(activeMasterTrack);
    out->AddSizedBlock(compositionGeneratorBlock);
    out->AddInt32(liveQuantisationA);
    out->AddInt32(liveQuantisationB);
    out->AddUInt8(liveByteA);
    out->AddUInt8(keyAssignmentMode);
    out->AddUInt8(triggerKeyLimit);
    out->AddUInt8(liveOctaveShift);
    out->AddUInt8(0);
    out->AddInt32(0);
    out->AddInt32(liveInputTrackId);
    return 0;
}

int32_t Song::Unflatten(PBuffer* source)
{
    PAutoLock lock(trackLock);
    if (!lock)
    {
        fileError.SetTo("The composition is in use");
        return -1;
    }
    fileError.SetTo("");
    HoldFreshNoteChunks();

    // A masked body is read from an unmasked copy; the source's cursor then follows the copy's.
    const int32_t origin = source->Length();
    int32_t result = 0;
    if (source->Remaining() > 0 && (source->Data()[origin] & 0x80) != 0)
    {
        std::vector<uint8_t> bytes(source->Data() + origin, source->Data() + origin + source->Remaining());
        for (uint8_t& byte : bytes)
            byte ^= kBodyMask;
        PBuffer view = PBuffer::Borrow(bytes.data(), static_cast<int32_t>(bytes.size()));
        result = ReadBody(&view);
        source->SetLength(origin + view.Length());
        if (view.RanShort()) source->NoteShortRead();
    }
    else
        result = ReadBody(source);
    // A failed read is mostly thrown away unrendered; one kept must not keep the older chunks closed.
    if (result != 0) ReleaseFreshNoteChunks();
    return result;
}

int32_t Song::ReadBody(PBuffer* in)
{
    const int32_t origin = in->Length();
    int32_t version = 0;
    if (!chunk::ReadHeader(in, kBodyTag, chunk::VersionWidth::Int32, &version))
    {
        bool older = IsOlderGeneration(in->Data(), in->Capacity(), origin + 4);
        in->SetLength(origin);
        fileError.SetTo(older ? "A composition of the older generation, which this version cannot read"
                              : "Not a composition: the data does not start with a song body");
        return -1;
    }
    if (version != 1 && version != 2)
    {
        fileError = PString::Format("Unsupported composition version %d", version);
        return -1;
    }

    name.SetTo("");
    composer.SetTo("");
    // Reading the tracks reports their missing audio files afresh.
    ClearMissingAudioReport();
    DeleteAllTracks();
    currentFragment = nullptr;

    chunk::ReadString(in, name);
    chunk::ReadString(in, composer);
    for (int i = 0; i < 6; ++i)
        chunk::ReadInt32(in); // the date of writing
    nextTrackId = chunk::ReadInt32(in);
    songId = version >= 2 ? chunk::ReadUInt64(in) : MakeSongId();
    noteShading = chunk::ReadInt32(in);
    chordNotesDisplay = chunk::ReadInt32(in);
    phraseBackground = chunk::ReadInt32(in);
    phraseLabels = chunk::ReadInt32(in);
    noteColouring = chunk::ReadInt32(in);
    compositeOverwriteMode = chunk::ReadInt32(in);
    noteLabels = chunk::ReadInt32(in);
    keyboardNoteNames = chunk::ReadInt32(in);
    nextPhraseId = ReadInt32Or(in, 1);
    compositeLaneHeight = chunk::ReadInt32(in);
    if (compositeLaneHeight < 1) compositeLaneHeight = kDefaultLaneHeight;
    const uint32_t options = chunk::ReadUInt32(in);
    dawView = (options & kDawViewBit) ? 1 : 0;
    dawSizesSet = (options & kDawSizesSetBit) ? 1 : 0;
    showCompositeTrack = (options & kCompositeTrackBit) ? 1 : 0;
    const bool currentLayout = (options & kCurrentLayout) != 0;

    if (currentLayout)
        viewState.Read(in);
    else
    {
        SongViewState state = ReadLegacyViewState(in, options, &countIn);
        viewState.MakeEmpty();
        SetViewState(state);
    }

    // A failed generator-settings chunk does not stop the read.
    tGeneratorSettingsRead = UnflattenGeneratorSettings(*in) == 0;
    const uint8_t previewMarker = chunk::ReadUInt8(in);
    if (currentLayout && previewMarker != 0)
        previewSettings.Read(in);
    else if (!currentLayout && previewMarker > 0)
    {
        previewSettings.MakeEmpty();
        SetPreviewSettings(ReadLegacyPreview(in, previewMarker));
    }

    if (rootFragment->Unflatten(in) != 0)
    {
        fileError.SetTo("The song structure is damaged");
        return -1;
    }
    if (rootFragment->CountChildren() == 0) AddRepairStructure(rootFragment);

    rootFragment->AttachToSong(nullptr, this, 0);
    UpdateChangeMarkers();
    InvalidateAll();
    UpdateStructure();

    if (!loadTracks)
    {
        loadTracks = 1;
        return 0;
    }

    const int32_t count = chunk::ReadInt32(in);
    if (count < 0 || count > in->Remaining() / kMinTrackChunkSize)
    {
        fileError = PString::Format("The track count %d does not fit the data", count);
        return -1;
    }
    // The pool shows the song's progress while the tracks' audio files decode, and only then: the callback's
    // user data (a window) need not outlive the load.
    struct PoolProgress
    {
        explicit PoolProgress(Song& song) : pool(GetAudioSampleSource())
        {
            if (pool != nullptr) pool->SetProgressCallback(song.feedbackCallback, song.feedbackUserData);
        }
        ~PoolProgress()
        {
            if (pool != nullptr) pool->SetProgressCallback(nullptr, nullptr);
        }
        AudioSampleSource* pool;
    } poolProgress(*this);
    for (int32_t i = 0; i < count; ++i)
    {
        auto track = std::make_unique<Track>(Track::kTypeMIDI, -1, nullptr, this, false);
        track->feedbackCallback = feedbackCallback;
        track->feedbackUserData = feedbackUserData;
        if (track->Unflatten(*in) != 0)
        {
            fileError = PString::Format("Track %d of %d is damaged", i + 1, count);
            return -1;
        }
        AddTrack(track.release());
    }

    ResolvePhraseLinks();
    ResolveTrackLinks();

    globalEnvelope.Unflatten(in);
    if (globalEnvelope.CountParameters() > 0) globalEnvelope.parameters[0].kind = parameter_kind::kSlider;

    // A body without the trailer reads as one without optional sections. Every body of the current layout is
    // written with it, so there its absence marks the data as cut short: a file that ends here lost them.
    if (in->Remaining() > 0)
    {
        in->Skip(4);
        ReadOptionalSections(in, chunk::ReadUInt16(in));
    }
    else if (currentLayout)
        in->NoteShortRead();

    // Read into the song while it is in LIVE mode (an undo step there): the tracks are marked for the live
    // keys as entering the mode marks them.
    if (liveTransposeMarked != 0) PrepareTransposeProcessors();

    UpdateTempoMap();
    return 0;
}

void Song::ResolvePhraseLinks()
{
    // Links point at their root source: a named source that is the instance itself or a linked copy is no
    // source (a damaged file could otherwise make a chain that loops).
    for (Track* track : tracks)
    {
        for (PhraseInstance* instance : track->phrases)
        {
            if (instance->link_id == 0) continue;
            PhraseInstance* found = nullptr;
            for (Track* other : tracks)
            {
                for (PhraseInstance* candidate : other->phrases)
                {
                    if (candidate->id == instance->link_id)
                    {
                        found = candidate;
                        break;
                    }
                }
                if (found != nullptr) break;
            }
            if (found == instance || (found != nullptr && (found->source != nullptr || found->link_id != 0)))
                found = nullptr;
            instance->source = found;
            instance->link_id = 0;
        }
    }
}

void Song::ReadOptionalSections(PBuffer* in, uint16_t sections)
{
    if (sections & kSectionGuitar)
    {
        // Read into a copy: the fingering jobs read the setup meanwhile, and what a damaged file holds out of
        // range must not reach a search.
        guitar_setup read = CopyGlobalGuitarSetup();
        if (UnflattenGuitarSetup(read, in) == 0) SetGlobalGuitarSetup(read);
    }
    if (sections & kSectionLiveTrigger)
    {
        liveTriggerOctave = chunk::ReadUInt8(in);
        liveTriggerMode = chunk::ReadUInt8(in);
    }
    if (sections & kSectionMasterTrack) activeMasterTrack = chunk::ReadUInt8(in);
    if (sections & kSectionGeneratorBlock)
    {
        // The block holds its bytes as written data; its users read it through ReadingView().
        PBuffer block;
        if (in->ReadSizedBlock(block) != 0) block = PBuffer();
        compositionGeneratorBlock = std::move(block);
    }
    if (sections & kSectionLiveInput)
    {
        liveQuantisationA = chunk::ReadInt32(in);
        liveQuantisationB = chunk::ReadInt32(in);
        liveByteA = chunk::ReadUInt8(in);
        keyAssignmentMode = chunk::ReadUInt8(in);
    }
    if (sections & kSectionTriggerKeys)
    {
        triggerKeyLimit = chunk::ReadUInt8(in);
        liveOctaveShift = chunk::ReadUInt8(in);
        in->Skip(5);
    }
    if (sections & kSectionLiveInputTrack) liveInputTrackId = chunk::ReadInt32(in);
}

int32_t Song::Load(const char* path)
{
    if (path == nullptr)
    {
        filePath.SetTo("");
        showCompositeTrack = 0;
        globalEnvelopeMode = 0;
        fileError.SetTo("");
        return 0;
    }

    PBuffer file;
    if (const int32_t read = file.ReadFile(path, false, kMaxFileSize); read != 0)
    {
        fileError = read == file_read::kCannotOpen ? PString::Format("Could not open the file \"%s\"", path)
                                                   : PString::Format("Could not open the file \"%s\": it %s",
                                                                     path, FileReadErrorText(read));
        return -1;
    }

    // The body: the unpacked block of a compressed file, else the file itself (unmasked in place).
    PBuffer unpacked;
    const uint8_t* data = nullptr;
    int32_t length = 0;
    if (HasLEWord(file.Data(), file.Capacity(), 0, kFileMarker))
    {
        file.SetLength(0);
        if (unpacked.Decompress(file) != 0)
        {
            fileError.SetTo("The composition file is damaged: its compressed data cannot be unpacked");
            return -1;
        }
        if (!file.AtEnd())
        {
            fileError.SetTo("The composition file is damaged: data follows its compressed block");
            return -1;
        }
        data = unpacked.Data();
        length = unpacked.Capacity();
    }
    else
    {
        length = file.Capacity();
        uint8_t* raw = file.MutableData();
        if (length > 4 && (raw[4] & 0x80) != 0)
            for (int32_t i = 0; i < length; ++i)
                raw[i] ^= kBodyMask;
        if (IsOlderGeneration(raw, length, 4))
        {
            fileError.SetTo("A composition of the older generation, which this version cannot read");
            return kOlderGenerationFile;
        }
        data = raw;
    }

    // Read into a scratch song first, so that a damaged file leaves this song as it was. The readers take
    // zeros for what is missing; a file is whole only when no read ran short and the body ends where the
    // file does, else a save after the load would write the remains of a bad read over a good file.
    Song scratch;
    SeedScratchForLoad(*this, scratch);
    PBuffer view = PBuffer::Borrow(data, length);
    tGeneratorSettingsRead = false;
    const int32_t read = scratch.Unflatten(&view);
    const bool generatorSettingsRead = tGeneratorSettingsRead;
    if (read != 0)
    {
        fileError = scratch.fileError;
        return -1;
    }
    if (view.RanShort())
    {
        fileError.SetTo("The composition file is damaged: it ends before its data do");
        return -1;
    }
    const int32_t recordAt = view.Length();
    if (FollowsContextRecord(view) && InstrumentManager::SkipContextRecord(&view) != 0)
    {
        fileError.SetTo("The composition file is damaged: its record of plug-in instruments is broken");
        return -1;
    }
    if (!view.AtEnd())
    {
        fileError =
            PString::Format("The composition file is damaged: %d bytes follow its data", view.Remaining());
        return -1;
    }

    filePath.SetTo("");
    showCompositeTrack = 0;
    globalEnvelopeMode = 0;
    if (!loadTracks)
    {
        // A song told to read its structure only reads the body again itself, as Unflatten does.
        PBuffer again = PBuffer::Borrow(data, length);
        if (Unflatten(&again) != 0) return -1;
        ReadHostedInstances(&again);
        SetFilePath(path);
        return 0;
    }
    {
        PAutoLock lock(trackLock);
        if (!lock)
        {
            fileError.SetTo("The composition is in use");
            return -1;
        }
        TakeLoadedContents(*this, scratch, generatorSettingsRead);
        // The hold the scratch's read took follows its notes here, until this song's first render.
        if (scratch.fHoldsFreshNoteChunks.exchange(false))
        {
            if (fHoldsFreshNoteChunks.exchange(true)) BulkStorage::EndFreshChunks();
        }
        // Opened into the song while it is in LIVE mode: its tracks get the mode's marks as the old ones had.
        if (liveTransposeMarked != 0) PrepareTransposeProcessors();
    }
    // The instances of a file whose record was checked above: a plug-in that cannot run is left silent.
    view.SetLength(recordAt);
    ReadHostedInstances(&view);
    SetFilePath(path);
    // The tracks were read into the scratch song, whose selection does not reach the live input.
    for (Track* track : tracks)
        if (track->selected != 0)
        {
            RouteLiveInput(track);
            break;
        }
    return 0;
}

void Song::AppendHostedInstances(PBuffer* out, bool saving)
{
    InstrumentManager::Get()->AppendContextRecord(ContextKey(), out, includePluginStates != 0, saving);
    includePluginStates = 1;
}

int32_t Song::ReadHostedInstances(PBuffer* in)
{
    InstrumentManager::InstanceLinks links;
    if (FollowsContextRecord(*in))
    {
        // Checked whole on a copy of the cursor first: a damaged record must not start any plug-in.
        PBuffer check = PBuffer::Borrow(in->Data(), in->Capacity());
        check.SetLength(in->Length());
        if (InstrumentManager::SkipContextRecord(&check) != 0)
        {
            fileError.SetTo("The record of plug-in instruments is broken");
            return -1;
        }
        InstrumentManager::Get()->ReadContextRecord(in, ContextKey(), feedbackCallback, feedbackUserData,
                                                    &links);
    }
    RelinkHostedInstances(links);
    return 0;
}

void Song::RelinkHostedInstances(const std::vector<std::pair<uint32_t, uint32_t>>& links)
{
    // Only an instance the song's own record brought back is played: an id standing alone in a track
    // chunk may be the number of another composition's instance.
    for (Track* track : tracks)
    {
        instrument_id& instance = track->instrument.pluginInstance;
        if (instance == 0) continue;
        const auto found =
            std::find_if(links.begin(), links.end(),
                         [&](const auto& link) { return link.first == (instance & ~instrument_id{0xFF}); });
        instance = found != links.end() ? found->second : 0;
    }
}

int32_t Song::Save(const char* path)
{
    UpdateStructure();
    PBuffer flat;
    StreamingBlockCompressor compressor(kFileMarker);
    SaveStream stream{&compressor, 0};
    tSaveStream = &stream;
    if (FlattenBinary(&flat) != 0)
    {
        fileError.SetTo("The composition is in use");
        return -1;
    }
    // A composition file always keeps the plug-ins' states, whatever the last history state left out.
    includePluginStates = 1;
    AppendHostedInstances(&flat, true);
    FeedSaveStream(&stream, flat);
    PBuffer block;
    if (compressor.Finish(&block) != 0)
    {
        fileError.SetTo("The composition could not be compressed");
        return -1;
    }
    const char* target = path != nullptr ? path : filePath.String();
    if (target == nullptr || *target == 0)
    {
        fileError.SetTo("The composition has no file name");
        return -1;
    }
    const char* refusal = nullptr;
    if (block.WriteFile(target, &refusal) != 0)
    {
        if (refusal == nullptr && IsReadOnlyFile(target)) refusal = kReadOnlyFileText;
        fileError = refusal != nullptr
                        ? PString::Format("Could not write the file \"%s\": %s", target, refusal)
                        : PString::Format("Could not write the file \"%s\"", target);
        return -1;
    }
    fileError.SetTo("");
    return 0;
}
