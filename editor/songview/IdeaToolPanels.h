#pragma once

#include <cstdint>

class Song;
class SongView;
class Track;
class UIElement;
class UIUniversalController;

// The settings panels of the Idea Tool column: one row of the timeline (length, signature, where the result
// goes, repeats), the master track's (where the chords come from), each taking-part track's (phrases,
// rhythms, variations, arrangement, options) and the melody track's harmonization. Every control writes
// the song or the track under the song's lock and records one undo step; Generate reads what they wrote.
// The panels hold the view and track ids, never a track pointer, so a track deleted under a panel is not
// found rather than touched.
UIElement* GenerateTimelineIdeaUI(SongView& view, Song& song);
UIElement* GenerateMasterTrackIdeaUI(SongView& view, Song& song);
UIElement* GenerateTrackIdeaUI(SongView& view, Track& track);
UIElement* GenerateHarmonizationIdeaUI(SongView& view, Track& track);

// Fills the arrangement control with the presets for a phrase count ("AB...", value = position), then
// "Random Preset" (-1), "Random Order" (-2) and "Custom Order..." (-3); above 8 phrases only
// "(No Arrangement)" (0).
void PrepareArrangementPresets(UIUniversalController& control, int32_t phrases);
