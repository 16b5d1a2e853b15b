#include "playback/MetronomeSong.h"

#include "framework/PLock.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"
#include "playback/MetronomeTrack.h"
#include "theory/BasicChord.h"

namespace
{
constexpr int32_t kMetronomeSongLength = 102400;
constexpr int kChordOctave = 5;
} // namespace

std::unique_ptr<Song> BuildMetronomeSong(float tempo, uint16_t signature, const Instrument* instrument,
                                         int16_t strongNote, int16_t weakNote, int32_t strongExpression,
                                         int32_t weakExpression)
{
    auto song = std::make_unique<Song>();
    song->SetName("metronome");
    SongFragment* root = song->rootFragment;
    root->tempo = tempo;
    root->signature = TimeSignature::FromPacked(signature);
    root->scale.SetMajor();
    root->scale.root = 0;

    auto* line = new SongFragment;
    line->chord = BasicChord("tmp");
    if (line->chord.octave < 0) line->chord.octave = kChordOctave;
    line->start = 0;
    line->length = kMetronomeSongLength;
    root->AddChild(line);
    root->start = 0;
    root->length = kMetronomeSongLength;
    song->UpdateStructure();

    Track* track = nullptr;
    const Instrument* preset = instrument;
    bool named = false;
    {
        PAutoLock lock(song->trackLock);
        if (!lock) return song;
        if (preset == nullptr)
            if (InstrumentDB* db = GetInstrumentDB())
            {
                preset = db->FindInstrument(InstrumentDB::kHostSourceFile, nullptr);
                if (preset == nullptr)
                {
                    preset = db->FindInstrument(nullptr, nullptr);
                    named = true;
                }
            }
        track = new Track(Track::kTypeMIDI, song->nextTrackId++, preset, song.get(), false);
        song->AddTrack(track);
    }
    BuildMetronomeTrack(song.get(), track, preset, strongNote, weakNote, strongExpression, weakExpression);
    // The clicks' builder names the track after the metronome; a stand-in instrument says it is one.
    if (named) track->SetName("{preset}");
    return song;
}
