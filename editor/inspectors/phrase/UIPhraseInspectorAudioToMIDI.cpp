// Audio phrases into MIDI phrases: the page "Convert audio phrases to MIDI" ('CauM') chooses the track the
// results go to, and its confirmation transcribes every selected audio phrase (monophonic, with pitch bends
// and expression) into a phrase at the same place, all as one undo step.
#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "editor/TESKEditor.h"
#include "fileio/AudioFile.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/AudioSampleSource.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/MonophonicAudioToMIDI.h"
#include "playback/VocalProcessorSettings.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kCreateNewTrack = -1;
constexpr const char* kNewTrackName = "Audio to MIDI";
constexpr uint8_t kTranscribedCurveFlags = 2;

// The bend and expression curves a transcribed phrase plays through.
void AddTranscriptionCurves(Track& track)
{
    if (!track.ccCurves) track.ccCurves = std::make_unique<MIDICCCurveList>();
    for (const int controller : {128, 11})
        if (track.ccCurves->FindCurve(controller, -1) == nullptr)
            if (MIDICCCurve* curve = track.ccCurves->AddCurve(controller, 128))
                curve->SetFlags(kTranscribedCurveFlags);
}

// The tracks that can take a result: MIDI, percussion and guitar tracks of their own.
bool TakesTranscription(const Track& track)
{
    return track.id > 0 && track.GetSourceTrack() == nullptr &&
           (track.type == Track::kTypeMIDI || track.type == Track::kTypePercussion ||
            track.type == Track::kTypeGuitarTab);
}

// The window's lock while a result is placed; headless there is none to take.
class AudioToMIDIWindowLock
{
public:
    explicit AudioToMIDIWindowLock(UIWindowBase* window) : fWindow(window)
    {
        fLocked = fWindow != nullptr && fWindow->LockWindow();
    }
    ~AudioToMIDIWindowLock()
    {
        if (fLocked) fWindow->UnlockWindow();
    }
    AudioToMIDIWindowLock(const AudioToMIDIWindowLock&) = delete;
    AudioToMIDIWindowLock& operator=(const AudioToMIDIWindowLock&) = delete;

private:
    UIWindowBase* fWindow = nullptr;
    bool fLocked = false;
};
} // namespace

VocalProcessorSettings& UIPhraseInspector::AudioToMIDISettings()
{
    if (!fAudioToMIDI) fAudioToMIDI = std::make_unique<VocalProcessorSettings>();
    return *fAudioToMIDI;
}

int32_t UIPhraseInspector::ConvertAudioPhrasesToMIDI()
{
    Song* song = CurrentSong();
    if (song == nullptr) return 0;
    VocalProcessorSettings& settings = AudioToMIDISettings();
    const std::vector<PhraseInstance*> selection = EditorSelection();
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    const std::string count = "0/" + std::to_string(selection.size());
    const layer_id feedback =
        window != nullptr
            ? UIWindowBase::ShowInfoFeedback(window, "Converting audio to MIDI...", count.c_str(), false)
            : 0;
    Track* target = nullptr;
    int32_t converted = 0;
    for (PhraseInstance* audio : selection)
    {
        if (audio == nullptr || !audio->definition.IsAudio()) continue;
        const float tempo = song->GetTempoAt(audio->start);
        // The pool's clip, copied: the transcription works on audio of its own.
        AudioClip clip;
        if (!audio->definition.FindAudioClip(&clip) || clip.samples == nullptr || clip.frames == 0 ||
            clip.channels <= 0 || clip.sampleRate <= 0)
            continue;
        AudioFile copy(clip.frames, clip.channels, clip.sampleRate);
        std::copy(clip.samples.get(), clip.samples.get() + clip.frames * static_cast<size_t>(clip.channels),
                  copy.Samples().begin());
        PhraseDef result;
        std::string error;
        if (!TranscribeMonophonicAudio(copy, settings, tempo, &result, &error)) continue;
        result.name = audio->definition.name;

        AudioToMIDIWindowLock lock(window);
        if (target == nullptr)
        {
            Track* chosen = settings.targetTrack >= 0 ? song->GetTrackByID(settings.targetTrack) : nullptr;
            if (chosen != nullptr && TakesTranscription(*chosen))
            {
                target = chosen;
                if (settings.clearTargetTrack != 0) target->DeletePhrasesInRange(0, 0x7fffff, true);
                AddTranscriptionCurves(*target);
            }
            else
            {
                // A new track right after the audio phrase's; later phrases and batches go there too.
                target = song->AddInstrumentTrackAfter(nullptr, audio->track);
                if (target == nullptr) break;
                if (fEditor != nullptr) fEditor->ApplyNewTrackDefaults(target);
                target->SetName(kNewTrackName);
                target->SetPitchBendRange(12);
                AddTranscriptionCurves(*target);
                settings.targetTrack = target->id;
            }
        }
        auto phrase = std::make_unique<PhraseInstance>(&result);
        phrase->length = result.length;
        if (target->AddNewPhrase(std::move(phrase), audio->start) != nullptr) ++converted;
        target->MarkDirty(0, 0x7fffff, true);
    }
    if (window != nullptr && feedback != 0) window->CloseLayer(feedback, true, true);
    Broadcast("SongStructureChanged", false);
    Do("Audio phrases converted to MIDI (monophonic)");
    return converted;
}

UIElement* UIPhraseInspector::PrepareAudioToMIDIPage()
{
    VocalProcessorSettings& settings = AudioToMIDISettings();
    auto* page = new UIElement(VERTICAL, "audio to midi", 0, 0);
    page->SetMargins(fUnit, fUnit, fUnit, fUnit);
    // The tracks are listed as the page opens.
    auto* menu = new UIPopUp();
    Song* song = CurrentSong();
    std::string marked = "Create new track";
    for (int32_t i = 0; song != nullptr && i < song->GetTrackCount(); ++i)
    {
        Track* track = song->GetTrack(i);
        if (track == nullptr || !TakesTranscription(*track)) continue;
        PMessage message(FourCC("A2Mt"));
        message.AddInt32("value", track->id);
        menu->AddItem(new UIMenuItem(track->GetDisplayName().String(), &message, 0, 0))
            ->SetMarked(track->id == settings.targetTrack);
        if (track->id == settings.targetTrack) marked = track->GetDisplayName().String();
    }
    menu->AddSeparator();
    PMessage create(FourCC("A2Mt"));
    create.AddInt32("value", kCreateNewTrack);
    const bool creating = song == nullptr || settings.targetTrack < 0 ||
                          song->GetTrackByID(settings.targetTrack) == nullptr ||
                          !TakesTranscription(*song->GetTrackByID(settings.targetTrack));
    menu->AddItem(new UIMenuItem("Create new track", &create, 0, 0))->SetMarked(creating);
    if (creating) marked = "Create new track";
    auto* target = new UIMenuField("", marked.c_str(), 0, menu, UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
                                   [this](UIMenuField*, UIMenuItem* item)
                                   {
                                       if (item != nullptr && item->Message() != nullptr)
                                           AudioToMIDISettings().targetTrack =
                                               item->Message()->GetInt32("value", kCreateNewTrack);
                                   });
    target->SetName("Target track:");
    target->SetHelpText("Select a track to create the MIDI phrase in");
    page->AddChild(new UILabelGroup("Target track:", -1, target), -1);
    auto* clear = new UICheckBox("Clear target track", static_cast<uint32_t>(0), nullptr, false);
    clear->SetName("Clear target track");
    clear->SetState(settings.clearTargetTrack != 0 ? 1 : 0);
    clear->SetHelpText("Optionally you can delete all phrases in the target track");
    clear->SetClickHandler([this](UIButton* box)
                           { AudioToMIDISettings().clearTargetTrack = box->GetState() != 0 ? 1 : 0; });
    page->AddChild(clear, -1);
    page->AddChild(new UILabelGroup(PString("Make sure you set pitch bend sensitivity to 12 semitones to get "
                                            "correct pitches!"),
                                    0xFFFFA0A0),
                   -1);
    return page;
}

bool UIPhraseInspector::AudioToMIDICommand(uint32_t code, PMessage*)
{
    if (code != FourCC("CauM")) return false;
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    if (window == nullptr) return true;
    // One page at a time.
    if (fAudioToMIDILayer != 0)
        for (int32_t i = 0; i < window->CountLayers(); ++i)
            if (window->LayerAt(i)->id == fAudioToMIDILayer) return true;
    fAudioToMIDILayer =
        window->OpenStandardModalLayer2(PrepareAudioToMIDIPage(), "Convert audio phrases to MIDI",
                                        modal_buttons::kOK | modal_buttons::kCancel, 0,
                                        [this]
                                        {
                                            fAudioToMIDILayer = 0;
                                            ConvertAudioPhrasesToMIDI();
                                        });
    return true;
}
