#include "standalone/AudioTestTone.h"

#include "fileio/AudioFile.h"
#include "fileio/AudioSamplePool.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/PreviewSongs.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "theory/BasicChord.h"

#include <cmath>

namespace
{
// Audio phrase lengths count 512 ticks per second (tempo 120).
constexpr double kTicksPerSecond = 512.0;
constexpr int32_t kDefaultRate = 48000;
} // namespace

std::shared_ptr<const AudioFile> AudioTestTone::MakeTone(int32_t rate)
{
    if (rate <= 0) rate = kDefaultRate;
    auto tone = std::make_shared<AudioFile>(static_cast<size_t>(rate) * kSeconds, kChannels, rate);
    tone->MakeSine(kFrequency);
    tone->FadeIn();
    tone->FadeOut();
    return tone;
}

bool AudioTestTone::Toggle(RTSongRendererHandler& hub, void* owner, int32_t rate)
{
    if (hub.StopRenderer(owner)) return false;

    // A chord preview song gives the tempo, the part and the chord; its chord track is not wanted.
    std::unique_ptr<Song> song = preview_songs::CreatePreviewSong(BasicChord("tmp"), nullptr);
    if (song == nullptr) return false;
    if (Track* chordTrack = song->GetTrack(0)) song->DeleteTrack(chordTrack->id);

    AudioSamplePool* pool = AudioSamplePool::Get();
    const int32_t sample = pool->AddSample(kSampleName);
    std::shared_ptr<const AudioFile> tone = pool->GetAudioFile(sample);
    // A clip made before the device changed its rate would sound off pitch: it is made again.
    if (tone == nullptr || (rate > 0 && tone->SampleRate() != rate))
    {
        tone = MakeTone(rate);
        pool->SetAudioFile(sample, tone);
    }

    Track* track = song->AddAudioTrack();
    if (track == nullptr) return false;
    const auto length = static_cast<int32_t>(
        std::lround(static_cast<double>(tone->FrameCount()) * kTicksPerSecond / tone->SampleRate()));
    PhraseDef def;
    def.length = length;
    def.flags = PhraseDef::kAudio;
    def.name.SetTo("audiotest");
    def.audio_path.SetTo(kSampleName);
    def.SetAudioSample(sample);
    auto phrase = std::make_unique<PhraseInstance>(&def);
    phrase->start = 0;
    phrase->track = track;
    track->phrases.AddItem(phrase.release());
    track->channel = 0;
    song->rootFragment->length = length;

    // The renderer owns the song and leaves the hub once the tone has sounded.
    auto* renderer = new RTSongRenderer(song.release(), true, true);
    if (hub.AddRenderer(renderer, owner) == nullptr || !hub.HasRenderer(renderer))
    {
        delete renderer;
        return false;
    }
    renderer->Prepare(0, 0, -1, false);
    return true;
}
