#pragma once

#include <memory>
#include <vector>

class GuitarFingeringUpdate;
class SongFragment;
class SongView;
class UIGuitarChordView;

// The song view's guitar chord views under the master track's chord names: the views of the current build and
// of the last one, the fingering a view's change writes, and the worker that searches every chord's fingering
// again after a guitar setup change. A class of its own because these views and their worker live apart from
// the rest of the band list; the view shows them while the master header's guitar switch is on.
class GuitarChordViews
{
public:
    explicit GuitarChordViews(SongView& view);
    ~GuitarChordViews();
    GuitarChordViews(const GuitarChordViews&) = delete;
    GuitarChordViews& operator=(const GuitarChordViews&) = delete;

    // The cells' guitar chord views of the current build.
    std::vector<std::unique_ptr<UIGuitarChordView>> guitar_views;
    // Guitar chords shown below the chord names (the master header's 'guit').
    bool ShowsGuitarChords() const;
    // A guitar chord view's new fingering: the tracks play it, the chord's phrases follow, one undo step.
    void FingeringChanged(SongFragment* chord);
    // The worker that searches every chord's fingering again after a guitar setup change, installed for the
    // chord views while this view lives.
    std::unique_ptr<GuitarFingeringUpdate> guitar_fingerings;
    void EnsureGuitarFingeringUpdate();
    void ReleaseGuitarFingeringUpdate();
    // Guitar chord views of the previous build, freed at the next one for the same reason.
    std::vector<std::unique_ptr<UIGuitarChordView>> fRetiredGuitarViews;

private:
    SongView& fView;
};
