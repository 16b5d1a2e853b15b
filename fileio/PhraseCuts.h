#pragma once

#include <cstdint>
#include <vector>

class Track;

// Cuts the track's phrases at the ticks (in ascending order). Each note goes whole into the piece that holds
// its nominal start (for a note played a little early, the beat it leads into): a cut neither shortens a note
// that sounds across it nor places an early note twice. A note may so sound past its piece's end, as it did
// in the file. Pieces without notes are left out.
void CutPhrasesKeepingNotes(Track& track, const std::vector<int64_t>& cuts);
