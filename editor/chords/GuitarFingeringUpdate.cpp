#include "editor/chords/GuitarFingeringUpdate.h"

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
    : fSong(song), fOnWindowThread(std::move(onWindowThread)),
      // The job holds copies, not this: a job outliving the stop timeout must not reach a destroyed owner.
      fWorker("Guitar fingerings", kFingeringStopMicros, true,
              [song, runner = fOnWindowThread, shared = fShared](int32_t)
              { return Run(song, runner, shared); })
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

bool GuitarFingeringUpdate::Run(Song* song, const WindowRunner& runner,
                                const std::shared_ptr<shared_state>& shared)
{
    const guitar_setup setup = CopyGlobalGuitarSetup();
    if (!IsSearchableGuitarSetup(setup) || song == nullptr || !shared->alive) return true;

    // Copies of the chords, taken under the song's lock; the search itself holds no lock.
    TList<BasicChord*> copies;
    {
        PAutoLock lock(song->trackLock);
        if (!lock) return true;
        song->CopyChords(copies);
    }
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
        [shared, song, results]
        {
            if (!shared->alive) return;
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
            shared->written.fetch_add(1);
        });
    return true;
}
