#pragma once

class SongView;
class UIButton;
class UICircleOfFifth;

// The circle of fifths layer's "Options" button, whose menu sets the circle's colours, what its clicks do to
// the composition's scale, and whether the chord builder shows.
UIButton* CreateCircleOfFifthMenu(SongView* view, UICircleOfFifth* circle);
