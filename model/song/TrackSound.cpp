#include "model/song/Track.h"

#include "framework/PLock.h"
#include "library/SoundFontRoster.h"
#include "model/controller/ControllerTemplates.h"
#include "model/song/Song.h"
#include "model/song/TrackSoundOutput.h"

#include <algorithm>
#include <mutex>
#include <string_view>

namespace
{
constexpr int32_t kSynthChannels = 64;
constexpr int32_t kMaxPitchBendRange = 127;

std::mutex gFontFeedbackMutex;
Track::FontLoadFeedback gFontFeedback;

bool InSynthRange(int32_t channel)
{
    return channel >= 0 && channel < kSynthChannels;
}

bool IsSfz(const Instrument& preset)
{
    if (preset.kind != InstrumentKind::kSoundFont) return false;
    const std::string_view file = preset.file.View();
    return file.ends_with("sfz") || file.ends_with("SFZ");
}

std::string_view FileNameOf(const PString& path)
{
    const std::string_view view = path.View();
    const size_t slash = view.find_last_of("/\\");
    return slash == std::string_view::npos ? view : view.substr(slash + 1);
}

// A track that takes another preset no longer shares the old one (its font reference was its own).
void ForgetSharedFont(Track& track)
{
    track.instrumentShared = 0;
}

// The folder track a member sits in; null when there is none (or no song to look in).
Track* FolderOf(const Track& track)
{
    if (track.folderId < 0 || track.song == nullptr) return nullptr;
    Track* folder = track.song->GetTrackByID(track.folderId);
    return folder != &track ? folder : nullptr;
}

// Walks from member up through its enclosing folders. A folder chain that loops (a damaged file) ends after
// as many steps as the song has tracks.
template <typename Step> void ForEachEnclosingFolder(const Track& member, Step step)
{
    if (member.song == nullptr) return;
    const Track* current = &member;
    for (int steps = member.song->GetTrackCount(); steps > 0; --steps)
    {
        Track* folder = FolderOf(*current);
        if (folder == nullptr) return;
        step(*current, *folder);
        current = folder;
    }
}

template <typename Predicate> bool AllMembers(const Song& song, int32_t folderId, Predicate predicate)
{
    for (const Track* other : song.tracks)
        if (other->folderId == folderId && !predicate(*other)) return false;
    return true;
}

template <typename Visit> void ForEachCurve(const Track& track, Visit visit)
{
    if (!track.ccCurves) return;
    for (int i = 0; i < track.ccCurves->CountCurves(); ++i)
        if (MIDICCCurve* curve = track.ccCurves->CurveAt(i)) visit(*curve);
}

template <typename Visit> void ForEachParameter(const Track& track, Visit visit)
{
    for (PhraseController* processor : track.processors)
        if (processor != nullptr)
            for (PhraseParameter& parameter : processor->parameters)
                visit(parameter);
}

bool IsFixedValue(const PhraseParameter& parameter)
{
    return (parameter.flags & PhraseParameter::kSingleValue) != 0;
}

constexpr uint8_t kCurveHidden = 0x01; // the curve is left out of the lane's display
} // namespace

Track::FontLoadFeedback Track::CurrentFontLoadFeedback()
{
    std::lock_guard guard(gFontFeedbackMutex);
    return gFontFeedback;
}

void Track::SetInstrument(const Instrument* preset)
{
    displayName = "";
    if (preset == nullptr) return;

    const std::string_view fileView = FileNameOf(preset->file);
    const PString fileName(fileView.data(), static_cast<int>(fileView.size()));
    void* entry = nullptr;
    const bool feedback = IsSfz(*preset) && feedbackCallback != nullptr;
    if (feedback)
    {
        const PString text = PString::Format("['wait'] Loading [m]%s", fileName.String());
        entry = feedbackCallback(0, feedbackUserData, nullptr, text.String(), 0.0f);
        std::lock_guard guard(gFontFeedbackMutex);
        gFontFeedback = {feedbackCallback, feedbackUserData, entry};
    }

    if (preset != &instrument)
    {
        ForgetSharedFont(*this);
        // Assignment releases the font held so far and takes a reference on the preset's, when it holds one.
        instrument = *preset;
        instrument.BindChannel(&channel);
        instrument.BindPort(&midiOutputDevice);
        if (instrument.kind == InstrumentKind::kSoundFont)
            if (SoundFontRoster* roster = GetSoundFontRoster())
            {
                if (instrument.fontId < 0) instrument.fontId = roster->Load(instrument.file.String());
                if (instrument.fontId >= 0)
                    roster->SetChannelProgram(instrument.fontId, instrument.program, instrument.bankMSB,
                                              channel);
            }
    }
    instrument.BindChannel(&channel);
    instrument.BindPort(&midiOutputDevice);

    if (feedback)
    {
        {
            std::lock_guard guard(gFontFeedbackMutex);
            gFontFeedback = {};
        }
        const PString text = PString::Format("['chck'] Loaded [m]%s", fileName.String());
        feedbackCallback(1, feedbackUserData, entry, text.String(), -1.0f);
    }

    if (name.IsEmpty()) name = instrument.name;
    SetVolume(volume);
    SetPitchBendRange(pitchBendRange);
}

void Track::SetInstrumentOnChannel(const Instrument* preset, int32_t channelByte)
{
    if (preset == nullptr) return;
    channel = channelByte;
    if (preset == &instrument && instrument.fontId >= 0 && instrument.kind == InstrumentKind::kSoundFont)
        if (SoundFontRoster* roster = GetSoundFontRoster())
            roster->SetChannelProgram(instrument.fontId, instrument.program, instrument.bankMSB, channel);
    SetInstrument(preset);
}

void Track::SetChannel(int32_t value)
{
    channel = value;
    SetVolume(volume);
    displayName = "";
}

void Track::SetVolume(float value)
{
    volume = value;
    SendVolume();
}

void Track::SendVolume() const
{
    if (type == kTypeFolder || instrument.kind != InstrumentKind::kSoundFont || !InSynthRange(channel))
        return;
    if (TrackSoundOutput* output = GetTrackSoundOutput()) output->SetChannelGain(channel, volume);
}

void Track::SetPitchBendRange(int32_t semitones)
{
    if (type == kTypeAudio || type == kTypeFolder) return;
    semitones = std::clamp(semitones, 0, kMaxPitchBendRange);
    pitchBendRange = static_cast<int16_t>(semitones);
    TrackSoundOutput* output = GetTrackSoundOutput();
    if (output == nullptr) return;

    const auto n = static_cast<uint8_t>(semitones);
    switch (instrument.kind)
    {
    case InstrumentKind::kSoundFont:
        if (InSynthRange(channel)) output->SetChannelPitchBendRange(channel, semitones);
        break;
    case InstrumentKind::kMIDI:
    {
        const ControllerValue sequence[] = {{101, 0}, {100, 0}, {6, n}, {101, 127}, {100, 127}};
        output->SendToMIDIOutput(midiOutputDevice, channel, sequence);
        break;
    }
    case InstrumentKind::kVSTInstrument:
    case InstrumentKind::kVST3Instrument:
    {
        const ControllerValue sequence[] = {{101, 0}, {100, 0}, {6, n}, {101, 127}};
        output->SendToPlugin(instrument.pluginInstance, channel, sequence);
        break;
    }
    default:
        break;
    }
}

void Track::SetMidiOutputDeviceName(const char* text)
{
    midiOutputDeviceName = text != nullptr ? text : "";
}

bool Track::IsMuted() const
{
    return IsEffectivelyMuted();
}

bool Track::IsEffectivelyMuted() const
{
    if (solo) return false;
    if (type == kTypeFolder) return muted != 0;
    if (id != kPreviewTrackId && song != nullptr && song->IsAnyTrackSoloed()) return true;
    return muted != 0;
}

void Track::SetMute(bool value)
{
    muted = value ? 1 : 0;
    ForEachEnclosingFolder(
        *this,
        [](const Track& member, Track& folder)
        {
            folder.muted =
                AllMembers(*member.song, member.folderId, [](const Track& t) { return t.IsMuted(); }) ? 1 : 0;
        });
    if (song != nullptr) song->muteChanged = 1;
}

void Track::SetSolo(bool value, TList<Track*>* silenced)
{
    solo = value ? 1 : 0;
    if (song == nullptr) return;
    if (silenced != nullptr)
        for (Track* other : song->tracks)
            if (!other->solo && other->id != kPreviewTrackId && other->type != kTypeFolder &&
                other->IsMuted())
                silenced->AddItem(other);
    ForEachEnclosingFolder(
        *this,
        [](const Track& member, Track& folder)
        {
            folder.solo =
                AllMembers(*member.song, member.folderId, [](const Track& t) { return t.solo != 0; }) ? 1 : 0;
        });
    song->muteChanged = 1;
}

void Track::SetSelected(bool value)
{
    selected = value ? 1 : 0;
    if (song != nullptr) song->selectionChanged = 1;
    Song::RouteLiveInput(value ? this : nullptr);
}

void Track::ConvertToMIDITrack()
{
    if (type != kTypeRhythm) return;
    type = kTypeMIDI;
    laneHeight = 200;
    const bool hasExpression =
        std::any_of(processors.begin(), processors.end(),
                    [](const PhraseController* p) { return p != nullptr && p->name == "Expression"; });
    if (!hasExpression)
        if (auto expression = controller_templates::Create(TemplateKind::Variation, "Expression"))
        {
            processors.AddItem(expression.release());
            processorsChanged = 1;
        }
}

void Track::SetEnvelopesExpanded(bool on)
{
    if ((envelopesExpanded != 0) == on) return;
    if (on)
    {
        ForEachCurve(*this,
                     [](MIDICCCurve& curve)
                     {
                         if ((curve.Flags() & kCurveHidden) == 0)
                             curve.SetFlags(curve.Flags() | MIDICCCurve::kShown);
                     });
        ForEachParameter(*this,
                         [](PhraseParameter& parameter)
                         {
                             if ((parameter.envelope_flags & PhraseParameter::kOffersEnvelope) != 0 &&
                                 !IsFixedValue(parameter))
                                 parameter.flags |= PhraseParameter::kEnvelopeShown;
                         });
    }
    else
    {
        ForEachCurve(*this, [](MIDICCCurve& curve) { curve.SetFlags(curve.Flags() & ~MIDICCCurve::kShown); });
        ForEachParameter(*this,
                         [](PhraseParameter& parameter)
                         {
                             if (!IsFixedValue(parameter))
                                 parameter.flags &= ~PhraseParameter::kEnvelopeShown;
                         });
    }
    envelopesExpanded = on ? 1 : 0;
}

bool Track::HasEnvelopes() const
{
    bool any = false;
    ForEachCurve(*this, [&](MIDICCCurve& curve) { any |= (curve.Flags() & kCurveHidden) == 0; });
    ForEachParameter(
        *this, [&](PhraseParameter& parameter)
        { any |= (parameter.flags & (PhraseParameter::kSingleValue | PhraseParameter::kHidden)) == 0; });
    return any;
}

void Track::ResendCurves()
{
    if (!ccCurves) return;
    // The renderer clears the bit under the list's lock as it sends.
    PAutoLock lock(ccCurves->Lock());
    ForEachCurve(*this, [](MIDICCCurve& curve) { curve.SetFlags(curve.Flags() | MIDICCCurve::kResend); });
}
