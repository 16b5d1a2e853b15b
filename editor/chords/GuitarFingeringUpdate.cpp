#include "editor/chords/GuitarFingeringUpdate.h"

#include "editor/BackgroundSongUse.h"
#include "framework/PLock.h"
#include "framework/TList.h"
#include "model/song/Song.h"
#include "theory/BasicChord.h"
#include "theory/GuitarSetup.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr int64_t kFingeringStopMicros = 400'000;

struct found_fingering
{
    BasicChord chord; // the copy the search ran on
    guitar_fingering fingering;
};
} // namespace

GuitarFingeringUpdate::GuitarFingeringUpdate(Song* song, WindowRunner onWindowThread)
    : GuitarFingeringUpdate([song] { return song; }, nullptr, std::move(onWindowThread))
{
}

GuitarFingeringUpdate::GuitarFingeringUpdate(SongSource currentSong, BackgroundSongUse* use,
                                             WindowRunner onWindowThread)
    : fSource(std::move(currentSong)), fOnWindowThread(std::move(onWindowThread)),
      // The job holds copies, not this: a job outliving the stop timeout must not reach a destroyed owner.
      fWorker("Guitar fingerings", kFingeringStopMicros, true,
              [source = fSource, use, runner = fOnWindowThread, shared = fShared](int32_t)
              { return Run(source, use, runner, shared); })
{
}

GuitarFingeringUpdate::~GuitarFingeringUpdate()
{
    fShared->alive = false;
}

bool GuitarFingeringUpdate::FindNewFingeringForAllChordsAsync()
{
    return fWorker.AddJob(1);
}

bool GuitarFingeringUpdate::Run(const SongSource& source, BackgroundSongUse* use, const WindowRunner& runner,
                                const std::shared_ptr<shared_state>& shared)
{
    const guitar_setup setup = CopyGlobalGuitarSetup();
    if (!IsSearchableGuitarSetup(setup) || !source || !shared->alive) return true;
    if (use != nullptr && !use->Enter()) return true;
    Song* song = source();
    // Copies of the chords, taken under the song's lock; the search itself holds no lock.
    TList<BasicChord*> copies;
    if (song != nullptr)
    {
        PAutoLock lock(song->trackLock);
        if (lock) song->CopyChords(copies);
    }
    if (use != nullptr) use->Leave();
    if (song == nullptr || copies.IsEmpty()) return true;
    auto results = std::make_shared<std::vector<found_fingering>>();
    results->reserve(static_cast<size_t>(copies.CountItems()));
    for (BasicChord* copy : copies)
    {
        found_fingering found;
        found.chord = *copy;
        delete copy;
        if (found.chord.notes.IsEmpty()) found.chord.CalculateNotes(nullptr);
        if (!found.chord.notes.IsEmpty()) found.fingering = found.chord.GetGuitarFingering(true);
        results->push_back(std::move(found));
    }
    if (!runner) return true;
    runner(
        [shared, song, source, results]
        {
            // Another song may have come meanwhile: its chords are not these.
            if (!shared->alive || source() != song) return;
            {
                PAutoLock lock(song->trackLock);
                if (!lock) return;
                TList<BasicChord*> chords;
                song->CollectChords(chords);
                const int count = std::min<int>(chords.CountItems(), static_cast<int>(results->size()));
                for (int i = 0; i < count; ++i)
                {
                    BasicChord* chord = chords.ItemAt(i);
                    const found_fingering& found = (*results)[static_cast<size_t>(i)];
                    // A chord edited since the copy keeps what it has; its own view searches for it.
                    if (found.fingering.count == 0 || !BasicChord::IsSameChord(*chord, found.chord, nullptr))
                        continue;
                    if (chord->notes.IsEmpty()) chord->CalculateNotes(nullptr);
                    chord->fingering = found.fingering;
                    chord->fingeringNotes = chord->notes;
                }
            }
            shared->written.fetch_add(1);
            // Outside the song's lock: the handler records an undo step, which reads the song.
            if (shared->onWritten) shared->onWritten();
        });
    return true;
}
