#include "framework/PLock.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "model/controller/ControllerTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/ChordTrackFill.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace
{

std::mutex gPhraseSourceLock;
Song::LibraryPhraseSource gPhraseSource;
Song::ChordPhraseFitter gChordPhraseFitter;

constexpr const char* kChordPhraseName = "Chord Generator";
constexpr const char* kChordPhraseGroup = "Generators";

// The library's "Chord Generator" phrase; without a phrase library, a definition around the registered
// generator of that name. Null when neither knows it.
std::unique_ptr<PhraseDef> NewChordPhraseDef()
{
    Song::LibraryPhraseSource source;
    {
        std::lock_guard guard(gPhraseSourceLock);
        source = gPhraseSource;
    }
    if (source)
        if (std::unique_ptr<PhraseDef> def = source(kChordPhraseGroup, kChordPhraseName)) return def;
    auto def = std::make_unique<PhraseDef>();
    def->name = kChordPhraseName;
    if (std::unique_ptr<PhraseController> generator =
            controller_templates::Create(TemplateKind::Generator, kChordPhraseName))
    {
        def->note_generator = std::move(generator);
        def->flags |= PhraseDef::kGenerated;
    }
    return def;
}

// The signature a chord fill's rhythm follows: the first valid one of the song's structure (the
// composition's own, then its parts', lines' and chord slots' in order), else the default time signature
// setting, else 4/4.
TimeSignature FillSignature(const Song& song)
{
    std::vector<const SongFragment*> pending;
    if (song.rootFragment != nullptr) pending.push_back(song.rootFragment);
    while (!pending.empty())
    {
        const SongFragment* fragment = pending.back();
        pending.pop_back();
        if (fragment->signature.IsValid()) return fragment->signature;
        for (int i = fragment->CountChildren() - 1; i >= 0; --i)
            if (const SongFragment* child = fragment->ChildAt(i)) pending.push_back(child);
    }
    const TimeSignature setting = external_time::DefaultSignature();
    return setting.IsValid() ? setting : TimeSignature::FourFour();
}

// The installed fitter, applied to a chord phrase that plays in signature.
void FitChordPhrase(PhraseDef& def, const TimeSignature& signature)
{
    Song::ChordPhraseFitter fitter;
    {
        std::lock_guard guard(gPhraseSourceLock);
        fitter = gChordPhraseFitter;
    }
    if (fitter) fitter(def, signature.Packed());
}

// The phrase starts as its chord held over its length, one chord-relative note per chord tone, so that the
// track sounds the chords even where the generator does not run; a generator that runs replaces them.
void SeedChordNotes(PhraseDef& def, const BasicChord& chord, int32_t length)
{
    constexpr uint32_t kChordRelative = 0x11;
    def.notes.Clear(length);
    const int tones = std::max(chord.intervals.Count(), 1);
    for (int i = 0; i < tones; ++i)
    {
        PhraseNoteEvent note;
        note.start = 0;
        note.length = length;
        note.flags = kChordRelative;
        note.note_index = static_cast<int8_t>(i);
        note.level = -1;
        note.expr = 1.0f;
        def.notes.AddEvent(note);
    }
}

void AppendVariation(Track& track, const char* name, std::initializer_list<std::pair<int, float>> values)
{
    std::unique_ptr<PhraseController> variation = controller_templates::Create(TemplateKind::Variation, name);
    if (!variation) return;
    for (const auto& [index, value] : values)
        if (PhraseParameter* parameter = variation->ParameterAt(index)) parameter->value = value;
    track.processors.AddItem(variation.release());
    track.processorsChanged = 1;
}

// The track's "Join Notes" variation, or -1.
int JoinNotesIndex(const Track& track)
{
    for (int i = 0; i < track.processors.CountItems(); ++i)
        if (PhraseController* each = track.processors.ItemAt(i);
            each != nullptr && each->name == "Join Notes")
            return i;
    return -1;
}

// One chord phrase per chord slot in [start, end): each lasts its slot, or with extend to the end of its
// line. Slots that start before the previous phrase ends are passed over. Each phrase's rhythm takes the bar
// of the signature at its slot; voiceLeading switches its lock on, which voices each chord nearest the one
// before.
void FillChordPhrases(Song& song, Track& track, int32_t start, int32_t end, bool extend, bool voiceLeading)
{
    song.UpdateStructure();
    TList<SongFragment*> slots;
    song.CollectLeafFragments(slots);
    int32_t last = 0;
    for (SongFragment* slot : slots)
    {
        if (slot->start + slot->length <= start || slot->start < last) continue;
        if (slot->start >= end) break;
        int32_t length = slot->length;
        if (extend && slot->level == 3 && slot->parent != nullptr)
            length = slot->parent->start + slot->parent->length - slot->start;
        if (length <= 0) continue;
        std::unique_ptr<PhraseDef> def = NewChordPhraseDef();
        if (!def) return;
        FitChordPhrase(*def, song.GetTimeSignatureAt(slot->start));
        def->length = length;
        SeedChordNotes(*def, slot->chord, length);
        auto p = std::make_unique<PhraseInstance>(def.get());
        p->length = length;
        p->definition.length = length;
        p->definition.notes.length = length;
        if (voiceLeading) p->lock_to_scale = PhraseInstance::kLockNearest;
        track.AddNewPhrase(std::move(p), slot->start);
        last = slot->start + length;
    }
}

} // namespace

void Song::SetLibraryPhraseSource(LibraryPhraseSource source)
{
    std::lock_guard guard(gPhraseSourceLock);
    gPhraseSource = std::move(source);
}

void Song::SetChordPhraseFitter(ChordPhraseFitter fitter)
{
    std::lock_guard guard(gPhraseSourceLock);
    gChordPhraseFitter = std::move(fitter);
}

void SetJoinNotes(Track& track, bool join)
{
    const int index = JoinNotesIndex(track);
    if (index >= 0 && !join)
    {
        PhraseController* join = track.processors.ItemAt(index);
        track.processors.RemoveItem(join);
        delete join;
        track.processorsChanged = 1;
        track.MarkAllDirty(true); // also clears the track's and the song's status messages
        return;
    }
    if (index >= 0 || !join) return;
    const int before = track.processors.CountItems();
    AppendVariation(track, "Join Notes", {{0, 1.0f}, {1, 1.0f}});
    if (track.processors.CountItems() != before) track.MarkAllDirty(true);
}

void FillTrackWithChords(Song& song, Track& track, bool joinNotes, bool lock)
{
    SetJoinNotes(track, joinNotes);
    track.DeletePhrasesInRange(0, Song::kWholeSongEnd, true);
    song.UpdateStructure();
    SongFragment::List lines;
    if (song.rootFragment != nullptr) song.rootFragment->CollectByLevel(lines, 2, 2);
    if (lines.CountItems() == 0) song.CollectLeafFragments(lines);
    if (lines.CountItems() == 0) return;
    const SongFragment* first = lines.ItemAt(0);
    const SongFragment* last = lines.ItemAt(lines.CountItems() - 1);
    const int64_t span = int64_t{last->start} + last->length - first->start;
    if (span <= 0 || span > Song::kWholeSongEnd) return;
    const auto length = static_cast<int32_t>(span);

    std::unique_ptr<PhraseDef> def = NewChordPhraseDef();
    if (!def) return;
    FitChordPhrase(*def, FillSignature(song));
    def->length = length;
    // The notes are chord-relative, so one seed follows every chord of the span.
    SeedChordNotes(*def, first->chord, length);
    auto p = std::make_unique<PhraseInstance>(def.get());
    p->length = length;
    p->definition.length = length;
    p->definition.notes.length = length;
    if (lock) p->lock_to_scale = PhraseInstance::kLockNearest;
    track.AddNewPhrase(std::move(p), first->start);
    track.MarkAllDirty(true);
}

void FillTrackWithMasterChords(Song& song, Track& track, bool addJoin, bool voiceLeading, int32_t)
{
    if (addJoin) SetJoinNotes(track, true);
    FillChordPhrases(song, track, 0, Song::kWholeSongEnd, false, voiceLeading);
    track.MarkAllDirty(true);
}

int32_t Song::AddChordTrack(const char* trackName, int32_t transpose, int32_t start, int32_t end, bool extend,
                            bool voiceLeading)
{
    const char* wanted = trackName != nullptr ? trackName : "";
    Track* track = nullptr;
    for (Track* candidate : tracks)
        if (candidate->GetDisplayName() == wanted)
        {
            track = candidate;
            break;
        }
    if (track != nullptr)
        track->DeletePhrasesInRange(start, end, true);
    else
    {
        const Instrument* piano = nullptr;
        if (InstrumentDB* db = GetInstrumentDB()) piano = db->FindInstrument("VQPiano.sf2", "Piano");
        track = new Track(Track::kTypeMIDI, 0, piano, this, false);
        track->SetName(wanted);
        AppendVariation(*track, "Join Notes", {{0, 1.0f}, {1, 1.0f}});
        AppendVariation(*track, "Transpose", {{0, static_cast<float>(transpose)}});
        track->MarkAllDirty(true);
        AddTrack(track);
        if (!tracks.HasItem(track))
        {
            // The track lock was refused: nothing was added.
            delete track;
            return 0;
        }
    }
    FillChordPhrases(*this, *track, start, end, extend, voiceLeading);
    track->MarkAllDirty(true);
    return track->GetID();
}

SongFragment* Song::CreateDefaultStructure(int32_t slotLength, const Scale* scale)
{
    auto* part = new SongFragment;
    rootFragment->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    rootFragment->tempo = 120.0f;
    rootFragment->signature = TimeSignature::FourFour();
    if (scale != nullptr)
        rootFragment->scale = *scale;
    else
        rootFragment->scale.SetMajor();
    rootFragment->chord.SetMajor();
    rootFragment->chord.root = rootFragment->scale.root;
    line->AddChild(NewDefaultSlot(slotLength));
    InvalidateAll();
    SetStructureChanged(true);
    return line;
}

SongFragment* Song::NewDefaultSlot(int32_t slotLength)
{
    auto* slot = new SongFragment;
    slot->chord.SetMajor();
    slot->length = slotLength;
    slot->level = 3;
    slot->tempo = -1.0f;
    slot->song = this;
    return slot;
}

void Song::DecayAudioLevels()
{
    // The meters' refresh never waits for the song: a busy track list skips one step of the fall.
    if (!trackLock.TryLock()) return;
    for (Track* track : tracks)
    {
        if (track == nullptr || track->GetType() != Track::kTypeAudio) continue;
        track->previousPeakLeft = track->peakLeft;
        track->previousPeakRight = track->peakRight;
        track->peakLeft *= 0.8f;
        track->peakRight *= 0.8f;
    }
    trackLock.Unlock();
}
