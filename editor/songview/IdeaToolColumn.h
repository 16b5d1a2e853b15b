#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

class SongView;
class Track;
class UIElement;
class UIUniversalController;

// The panels the view shows in its Idea Tool column. They are children of the view while they are shown; a
// rebuild of the band list detaches them, and they are deleted only at the rebuild after, because the
// rebuild may have been started by one of their own controls.
class IdeaToolColumn
{
public:
    explicit IdeaToolColumn(SongView& view) : fView(view) {}
    ~IdeaToolColumn();
    IdeaToolColumn(const IdeaToolColumn&) = delete;
    IdeaToolColumn& operator=(const IdeaToolColumn&) = delete;

    // After the bands were laid out: retires the panels shown so far and, in the Idea Tool mode, gives the
    // timeline, the master track and every taking-part track their panel.
    void Rebuild();
    // Takes the shown panels out of the view (before a rebuild detaches the view's children); they are kept
    // until the next Rebuild.
    void Retire();
    // The arrangement control of the track's current panel; null when no panel of the track exists.
    UIUniversalController* ArrangementControl(int32_t trackId) const;
    void SetArrangementControl(int32_t trackId, UIUniversalController* control);
    int CountShown() const { return static_cast<int>(fShown.size()); }
    // Build a band's panel ahead of the band, so that the band can take the panel's height; the next Rebuild
    // shows them. The master track's: the band height it needs (and in *minHeight the least). A track's: the
    // least height of its band, 0 when the track shows no panel.
    int32_t PrepareMasterPanel(int32_t* minHeight);
    int32_t PrepareTrackPanel(Track& track);
    // The least height of a band that shows the panel (0 without one).
    static int32_t LeastBandHeight(const UIElement* panel);
    // A panel sits 4 pixels below its band's top and leaves 8 below it.
    static constexpr int32_t kPanelInset = 12;

private:
    void Show(UIElement* panel);
    // The track's panel: its settings, its harmonization's when it is the melody track; null when it takes no
    // part.
    UIElement* BuildTrackPanel(Track& track);
    void DropPreparedPanels();

    SongView& fView;
    UIElement* fMaster = nullptr;
    std::unordered_map<int32_t, UIElement*> fTrackPanels;
    std::vector<UIElement*> fShown;
    std::vector<UIElement*> fRetired;
    std::vector<UIElement*> fJustRetired;
    std::unordered_map<int32_t, UIUniversalController*> fArrangementControls;
};
