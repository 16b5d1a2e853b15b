#include "model/song/ChordFromPitchTable.h"

#include "model/song/Song.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"

void ChordFromPitchTable(const uint8_t* table, BasicChord* out)
{
    if (out == nullptr) return;
    out->Clear();
    if (table == nullptr) return;
    bool keys[128];
    for (int pitch = 0; pitch < 128; ++pitch)
        keys[pitch] = table[pitch] != 0;
    // Takes at most the 32 lowest pitches and leaves out empty when none is held.
    FindChordForKeys(keys, out);
}

void Song::GetHeldLiveChord(BasicChord* out) const
{
    ChordFromPitchTable(liveInputHandler, out);
}
