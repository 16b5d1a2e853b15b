#pragma once

class Song;
class SongView;
class Track;
class UIElement;

// The Idea Tool's lists of candidates: a track's phrases, rhythms and variations, each a column with its
// "Use:" choice, and the master track's progressions. Adding and removing goes through the edit path.
namespace idea_tool
{
UIElement* PhraseCandidates(SongView& view, Track& track, UIElement* use, float width);
UIElement* RhythmCandidates(SongView& view, Track& track, UIElement* use, float width);
UIElement* VariationCandidates(SongView& view, Track& track, UIElement* use, float width);
// The master track's list of possible progressions, copied from the progression browser's selection.
UIElement* ProgressionCandidates(SongView& view, Song& song);
} // namespace idea_tool
