#pragma once

class Song;

// Track::SaveMuteSoloForExport for every track of the song, with the solo state read before any is cleared.
void SaveMuteSoloForExport(Song& song);
