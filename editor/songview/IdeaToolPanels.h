#pragma once

#include "framework/PString.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

class Song;
class SongView;
class Track;
class UIButton;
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

namespace idea_tool
{
inline constexpr int32_t kRandomPreset = -1;
inline constexpr int32_t kRandomOrder = -2;
inline constexpr int32_t kCustomOrder = -3;
inline constexpr const char* kInvalidOrder = "Invalid order!";
inline constexpr const char* kBusy = "The composition is busy: the setting was not changed.";
inline constexpr const char* kSettingChanged = "Idea Tool setting changed";

// Runs change on the track (found by id) under the song's lock and records label as one undo step. False,
// changing nothing, when the track is gone or the lock is refused (which the window is told).
bool EditTrack(SongView& view, int32_t trackId, const char* label, const std::function<void(Track&)>& change);
bool EditSong(SongView& view, const char* label, const std::function<void(Song&)>& change);

// The "Custom Phrase Order" dialog's confirmation for the track: a formula becomes the track's custom order
// (and, with applyToAll, that of every other taking-part track); an empty one falls back to preset 0 and
// answers "Invalid order!". The text shown, empty when all went well.
const char* ConfirmCustomOrder(SongView& view, int32_t trackId, const PString& formula, bool applyToAll);
// Opens the dialog over the view's window for the track; false without a window.
bool OpenCustomOrderDialog(SongView& view, int32_t trackId);
// The dialog's "Apply For All Tracks" choice: one value for the whole run of the program, "No" at start.
int32_t& ApplyForAllTracks();

// Opens the track's "Options" menu below the button.
void OpenIdeasOptions(SongView& view, int32_t trackId, UIButton* button);
} // namespace idea_tool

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
