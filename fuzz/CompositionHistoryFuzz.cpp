// Any bytes as the undo history of a composition: an "index" file and the data file of its states, opened as
// the editor opens the history beside a composition, then walked back and forth, added to, trimmed and
// written out; a state loads only when its data are one whole song. Layout of the input: a flags byte (bit 0:
// the history lives on disk, else in memory), the index length (uint16, little-endian), the index, then the
// bytes every state's data file holds.
#include "fuzz/FuzzFiles.h"

#include "generate/PhraseBuiltIns.h"
#include "model/song/CompositionHistory.h"
#include "model/song/Song.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = (RegisterPhraseBuiltIns(), true);
    (void)registered;
    if (size < 3 || size > (1u << 20)) return 0;
    fuzz_files::ClearScratchFolder();

    const bool onDisk = (data[0] & 1) != 0;
    const size_t indexSize = std::min<size_t>(size - 3, size_t(data[1]) | size_t(data[2]) << 8);
    const uint8_t* index = data + 3;
    const uint8_t* state = index + indexSize;
    const size_t stateSize = size - 3 - indexSize;

    const std::string composition = fuzz_files::PathOf("Song.vqCOMP");
    const std::string folder = fuzz_files::PathOf("Song.vqCOMP.history/");
    fuzz_files::WriteFile(folder + "index", index, indexSize);
    std::set<int32_t> ids;
    for (size_t at = 0; at + HistoryEntry::kSize <= indexSize && ids.size() < 16; at += HistoryEntry::kSize)
        ids.insert(HistoryEntry::Decode(index + at).id);
    for (int32_t id : ids)
        fuzz_files::WriteFile(folder + std::to_string(id), state, stateSize);

    CompositionHistory history;
    history.settingsFolder.SetTo(fuzz_files::PathOf("Settings/x").c_str());
    history.settingsFolder = history.settingsFolder.GetFolder();
    history.clock = [] { return HistoryTime{2026, 12, 17, 9, 0, 0}; };
    history.Open(composition.c_str(), !onDisk);

    for (const HistoryEntry& entry : history.Entries())
        history.GetPreviousId(entry.id);
    history.GetNextId();

    // Every state file holds the same bytes: a state loads only when they are one whole song body, and a
    // failed undo says why and stays where it was.
    Song probe;
    PBuffer probeView = PBuffer::Borrow(state, static_cast<int32_t>(stateSize));
    const bool whole =
        stateSize > 0 && probe.Unflatten(&probeView) == 0 && !probeView.RanShort() && probeView.AtEnd();
    const int32_t current = history.GetCurrentId();
    const int32_t target = history.GetPreviousId(-1);
    Song song;
    if (history.Undo(song) == 0)
    {
        if (!whole || history.GetCurrentId() != target) std::abort();
    }
    else if (history.GetCurrentId() != current || (target >= 0 && song.fileError.IsEmpty()))
        std::abort();
    Song earlier;
    history.Undo(earlier);
    Song later;
    history.Redo(later);
    history.AddSong("*Edit", song);
    history.AddSong("*Edit", earlier);
    const int32_t previous = history.GetPreviousId(-1);
    if (previous > 0) history.TrimBefore(previous);
    history.DeleteFollowingStates(history.GetCurrentId());
    history.Flush(true);
    history.ReadLastSession();
    history.CloseSession();
    return 0;
}
