#include "model/song/Track.h"

#include "model/song/LiveInputRouting.h"

#include "framework/PFontManager.h"
#include "framework/RealTimeScope.h"
#include "library/InstrumentDB.h"
#include "library/InstrumentManager.h"
#include "library/TextVariables.h"
#include "model/controller/ControllerTemplates.h"
#include "model/phrase/PhraseCachePrefetch.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/TrackDisplayDefaults.h"
#include "platform/os/PlatformAlert.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace
{
constexpr const char* kGhostLabelFormat = "['ghst'] %s";

// Lane height of a new track when no font manager exists yet (model use without a UI).
constexpr float kFallbackFontHeight = 12.0f;

int32_t InitialLaneHeight(int32_t type)
{
    if (type == Track::kTypeFolder)
    {
        PFontManager* fonts = PFontManager::Current();
        const float height = fonts != nullptr ? fonts->GetFontHeight() : kFallbackFontHeight;
        return static_cast<int32_t>(2.0f * height);
    }
    return static_cast<int32_t>(PFontManager::ScaleSize(10.0f));
}

// Setting the two table entries and expanding must not interleave with another track's label.
std::mutex gDisplayNameMutex;
} // namespace

Track::Track(int32_t trackType, int32_t trackId, const Instrument* preset, Song* owner, bool adoptPreset,
             int32_t channelChoice)
    : id(trackId), song(owner), type(trackType), instrumentShared(adoptPreset ? 1 : 0)
{
    instrument.BindChannel(&channel);
    instrument.BindPort(&midiOutputDevice);

    const bool fontMissing =
        preset != nullptr && preset->kind == InstrumentKind::kSoundFont && preset->fontId < 0;
    if (adoptPreset && preset != nullptr && !fontMissing)
    {
        // The copy takes a font reference of its own, which the track gives back when it goes.
        instrument = *preset;
        channel = preset->Channel();
        midiOutputDevice = preset->Port();
        instrument.BindChannel(&channel);
        instrument.BindPort(&midiOutputDevice);
    }
    else
    {
        if (preset == nullptr || !adoptPreset) autoChannel = 1;
        instrumentShared = 0;
        AssignInstrument(preset, channelChoice);
        // A chosen channel is as final as one the automatic choice made.
        if (channelChoice >= 0 && preset != nullptr) autoChannel = 0;
    }

    laneHeight = InitialLaneHeight(type);
    colour.hue = static_cast<float>(std::fmod((id - 1) * 54.0 + 230.0, 360.0));
    colour.chroma = 0.2f;
    colour.lightness = 0.8f;
    colour.alpha = 1.0f;

    const TrackDisplayDefaults defaults = GetTrackDisplayDefaults();
    noteColouring = defaults.noteColouring;
    phraseLabels = defaults.phraseLabels;
    showChordNotes = defaults.showChordNotes;
    showAllNotes = defaults.showAllNotes;
    noteShading = defaults.noteShading;
    phraseBackground = defaults.phraseBackground;
    noteLabels = defaults.noteLabels;
    showPhraseEnvelope = defaults.showPhraseEnvelope;
    keyboardNoteNames = defaults.keyboardNoteNames;
    applyVoicingOnChord = defaults.applyVoicingOnChord;

    if (type != kTypeRhythm)
    {
        const bool audio = type == kTypeAudio || instrument.kind == InstrumentKind::kAudio;
        if (auto processor =
                controller_templates::Create(TemplateKind::Variation, audio ? "Audio Gain" : "Expression"))
            processors.AddItem(processor.release());
    }

    if (type != kTypeAudio && type != kTypeFolder)
    {
        PhraseParameter& segments = phraseEnvelope.AddParameter();
        segments.label = "Envelope Segments";
        phraseEnvelope.name = "Track Phrase Envelope";
    }
    if (PhraseParameter* first = phraseEnvelope.ParameterAt(0)) first->curve.RemoveAllPoints();
    hasPhraseEnvelope = 0;

    ResetSoundingNotes();
}

Track::~Track()
{
    TellTrackEnds(this);
    for (PhraseController* processor : processors)
        delete processor;
    processors.MakeEmpty();
    velocityCurve.reset();
    ccCurves.reset();
    // The hosted instance belongs to whoever shared the preset; the font reference is the track's own.
    if (instrumentShared) instrument.pluginInstance = 0;
    // A large track's phrases go one by one with the blocks of the next ones asked for meanwhile: the
    // instance two ahead, and the note lists of the next one (whose pointers came in a step before). Taken
    // out of the list first, as emptying it does.
    if (phrases.IsOwning())
    {
        TList<PhraseInstance*> doomed(std::move(static_cast<TList<PhraseInstance*>&>(phrases)));
        const int count = doomed.CountItems();
        for (int index = 0; index < count; ++index)
        {
            if (index + 2 < count) phrase_prefetch::Instance(doomed.ItemAt(index + 2));
            if (index + 1 < count && doomed.ItemAt(index + 1) != nullptr)
            {
                const PhraseInstance& next = *doomed.ItemAt(index + 1);
                phrase_prefetch::Notes(next.definition.notes);
                phrase_prefetch::Notes(next.rendered_notes);
                phrase_prefetch::Notes(next.edit_notes);
            }
            delete doomed.ItemAt(index);
        }
    }
    phrases.MakeEmpty();
    for (PhraseInstance* held : heldAsidePhrases)
        delete held;
}

void Track::SetName(const char* text)
{
    name = text != nullptr ? text : "";
    displayName = "";
}

bool Track::IsEditingDisabled() const
{
    return compositeMode == 1 && song != nullptr && song->showCompositeTrack != 0;
}

const PString& Track::GetDisplayName()
{
    if (!name.Contains("{"))
    {
        if (ghostOf == nullptr) return name;
        displayName = PString::Format(kGhostLabelFormat, name.String());
        return displayName;
    }
    if (!displayName.IsEmpty()) return displayName;

    std::lock_guard guard(gDisplayNameMutex);
    TextVariables::Set("ch", PString::Format("%d", channel + 1).View());
    const PString channelText = channel < 16 ? PString::Format("Channel %d", channel + 1)
                                             : PString::Format("Ch %d (Bus %d Ch %d)", channel + 1,
                                                               channel / 16 + 1, channel % 16 + 1);
    TextVariables::Set("preset", channelText.View());
    displayName = ExpandVariables(name.String());
    if (ghostOf != nullptr) displayName = PString::Format(kGhostLabelFormat, displayName.String());
    return displayName;
}

PString Track::GetLabel()
{
    const PString& shown = GetDisplayName();
    if (instrument.pluginInstance == 0) return shown;
    const int64_t context = song != nullptr ? song->ContextKey() : 0;
    const int32_t number = InstrumentManager::Get()->InstanceNumberFor(instrument.pluginInstance, context);
    return number > 0 ? PString::Format("%s #%d", shown.String(), number) : shown;
}

void Track::MarkDirty(int32_t start, int32_t end, bool force)
{
    // Only an edit is reported: the audio thread and the render passes mark tracks dirty while they render,
    // and the hook may wait for locks they hold.
    if (song != nullptr && song->phraseChangeHook && song->renderPassActive == 0 &&
        !RealTimeScope::IsRealTimeThread())
        song->phraseChangeHook(start, end, this);
    DropCollectionIndex();
    if (dirty)
    {
        if (start >= dirtyStart && end <= dirtyEnd) return;
        dirtyStart = std::min(dirtyStart, start);
        dirtyEnd = std::max(dirtyEnd, end);
        if (force) dirtyForce = 1;
    }
    else
    {
        dirty = 1;
        dirtyForce = force ? 1 : 0;
        dirtyStart = start;
        dirtyEnd = end;
    }
    ClearStatus();
}

void Track::ResetSoundingNotes()
{
    for (std::atomic<uint8_t>& count : soundingNotes)
        count.store(0, std::memory_order_relaxed);
}

void Track::CountSoundingNote(uint8_t note, bool on)
{
    if (note >= soundingNotes.size()) return;
    std::atomic<uint8_t>& count = soundingNotes[note];
    uint8_t now = count.load(std::memory_order_relaxed);
    for (;;)
    {
        if (on ? now == 255 : now == 0) return;
        const auto next = static_cast<uint8_t>(on ? now + 1 : now - 1);
        if (count.compare_exchange_weak(now, next, std::memory_order_relaxed)) return;
    }
}

void Track::Rewind()
{
    curvesRewound.store(true, std::memory_order_release);
}

void Track::ClearStatus()
{
    status.Clear();
    if (song != nullptr) song->status.Clear();
}

void Track::MarkPhrasesChanged(bool validateLinks)
{
    DropCollectionIndex();
    phrasesChanged = 1;
    if (validateLinks) ValidatePhrases();
    ClearStatus();
}

void Track::AssignInstrument(const Instrument* preset, int32_t channelChoice)
{
    displayName = "";
    if (channelChoice >= 0)
    {
        channel = channelChoice;
    }
    else if (autoChannel && preset != nullptr)
    {
        // Without a preset the choice waits for the first real one.
        autoChannel = 0;
        {
            const bool midiPercussion = preset->kind == InstrumentKind::kMIDI &&
                                        (preset->function & instrument_function::kPercussion) != 0 &&
                                        preset->file.IsEmpty();
            if (midiPercussion)
                channel = 9;
            else if (song != nullptr)
                channel =
                    song->FindFreeChannel(preset->kind, static_cast<int32_t>(preset->pluginInstance), this);
        }
    }
    instrument.BindChannel(&channel);
    instrument.BindPort(&midiOutputDevice);
    if (preset != nullptr && preset != &instrument)
    {
        // A shared preset's instance is its owner's: the copy lets go of a use, so the track takes one first.
        if (instrumentShared && instrument.pluginInstance != 0)
            InstrumentManager::Get()->AddInstanceUse(instrument.pluginInstance);
        instrumentShared = 0;
        const int64_t target =
            song != nullptr ? static_cast<int64_t>(song->songId) : instrument_target::kNone;
        PString error;
        instrument.CopyFrom(preset, target, &error);
        if (!error.IsEmpty())
        {
            // The track plays the library's default preset rather than a plug-in that is not there.
            vq::os::PlatformAlert(vq::os::AlertKind::Warning, "Plug-in could not be loaded", error.View());
            instrument.CopyFrom(InstrumentDB::GetInstrumentOfRecord(nullptr), target);
        }
    }
    if (name.IsEmpty() && preset != nullptr) name = preset->name;
    SetVolume(volume);
}
