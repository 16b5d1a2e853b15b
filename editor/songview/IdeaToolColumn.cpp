#include "editor/songview/IdeaToolColumn.h"

#include "editor/songview/IdeaToolControls.h"
#include "editor/songview/IdeaToolPanels.h"
#include "editor/songview/SongView.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIBorder.h"
#include "ui/toolkit/UIElementFlags.h"

#include <algorithm>

// ---- the column's panels
// -------------------------------------------------------------------------------------

IdeaToolColumn::~IdeaToolColumn()
{
    DropPreparedPanels();
    Retire();
    for (UIElement* panel : fRetired)
        delete panel;
    for (UIElement* panel : fJustRetired)
        delete panel;
}

void IdeaToolColumn::Retire()
{
    // Only the panels the view still holds are looked at: a window that quits deletes the view's children,
    // and a panel it deleted is forgotten here without being touched.
    for (UIElement* panel : fShown)
        if (fView.IndexOfChild(panel) >= 0 && fView.DetachChild(panel) == 0) fJustRetired.push_back(panel);
    fShown.clear();
    fArrangementControls.clear();
}

UIUniversalController* IdeaToolColumn::ArrangementControl(int32_t trackId) const
{
    const auto found = fArrangementControls.find(trackId);
    return found != fArrangementControls.end() ? found->second : nullptr;
}

void IdeaToolColumn::SetArrangementControl(int32_t trackId, UIUniversalController* control)
{
    fArrangementControls[trackId] = control;
}

void IdeaToolColumn::Show(UIElement* panel)
{
    if (panel == nullptr) return;
    fShown.push_back(panel);
    // Out of sight until the column's painter places it.
    panel->MoveTo(PPoint{0, -1000}, false);
    fView.AddChild(panel);
    panel->CalculateGroupLimits();
}

void IdeaToolColumn::Rebuild()
{
    // The panels retired by the rebuild before this one can no longer be in any callback's way; this
    // rebuild's may be. The panels made ahead for this rebuild's bands are not retired.
    if (!fShown.empty()) Retire();
    for (UIElement* panel : fRetired)
        delete panel;
    fRetired.clear();
    fRetired.swap(fJustRetired);
    Song* song = fView.song;
    if (fView.editing_mode == 4 && song != nullptr)
        for (segmentinfo& band : fView.segments)
        {
            band.idea_panel = nullptr;
            if (band.kind == segment_kind::SEG_TIMELINE)
                band.idea_panel = GenerateTimelineIdeaUI(fView, *song);
            else if (band.kind == segment_kind::SEG_MASTER_TRACK)
            {
                band.idea_panel = fMaster != nullptr ? fMaster : GenerateMasterTrackIdeaUI(fView, *song);
                fMaster = nullptr;
            }
            else if (band.kind == segment_kind::SEG_TRACK && band.track != nullptr)
            {
                const auto made = fTrackPanels.find(band.track->id);
                if (made != fTrackPanels.end())
                {
                    band.idea_panel = made->second;
                    fTrackPanels.erase(made);
                }
                else
                    band.idea_panel = BuildTrackPanel(*band.track);
            }
            Show(band.idea_panel);
        }
    // Made ahead for bands that were not built after all.
    DropPreparedPanels();
}

void IdeaToolColumn::DropPreparedPanels()
{
    delete fMaster;
    fMaster = nullptr;
    for (const auto& [id, panel] : fTrackPanels)
        delete panel;
    fTrackPanels.clear();
}

UIElement* IdeaToolColumn::BuildTrackPanel(Track& track)
{
    Song* song = fView.song;
    if (song == nullptr || track.type >= 2 || track.ideaEnabled == 0) return nullptr;
    const CompositionGeneratorSettings& settings = song->generatorSettings;
    const bool melody = track.id == settings.melodyTrackId;
    if (settings.workflow == 1 && melody) return GenerateHarmonizationIdeaUI(fView, track);
    if (settings.workflow == 2 && melody)
    {
        auto* both = idea_tool::IdeaGroup(HORIZONTAL, "ideaboth", 12);
        both->AddChild(GenerateTrackIdeaUI(fView, track));
        // The engraved rule tells the generated melody's settings from its harmonization's.
        auto* border = new UIBorder(0, 1);
        border->SetName("ideaborder");
        both->AddChild(border);
        both->AddChild(GenerateHarmonizationIdeaUI(fView, track));
        return both;
    }
    return GenerateTrackIdeaUI(fView, track);
}

namespace
{
// The panel's limits at the column's width: its preferred and its least height.
void MeasureIdeaPanel(UIElement* panel, float width)
{
    panel->CalculateGroupLimits();
    panel->RecalculateLayout(width, std::max(panel->PreferredHeight(), 1.0f));
    panel->CalculateGroupLimits();
}
} // namespace

int32_t IdeaToolColumn::PrepareMasterPanel(int32_t* minHeight)
{
    delete fMaster;
    fMaster = fView.song != nullptr ? GenerateMasterTrackIdeaUI(fView, *fView.song) : nullptr;
    if (fMaster == nullptr) return 0;
    MeasureIdeaPanel(fMaster, fView.idea_column_width);
    if (minHeight != nullptr) *minHeight = static_cast<int32_t>(fMaster->MinHeight()) + kPanelInset;
    return static_cast<int32_t>(fMaster->PreferredHeight()) + kPanelInset;
}

int32_t IdeaToolColumn::PrepareTrackPanel(Track& track)
{
    const auto old = fTrackPanels.find(track.id);
    if (old != fTrackPanels.end())
    {
        delete old->second;
        fTrackPanels.erase(old);
    }
    UIElement* panel = BuildTrackPanel(track);
    if (panel == nullptr) return 0;
    fTrackPanels[track.id] = panel;
    MeasureIdeaPanel(panel, fView.idea_column_width);
    return static_cast<int32_t>(panel->MinHeight()) + kPanelInset;
}

int32_t IdeaToolColumn::LeastBandHeight(const UIElement* panel)
{
    return panel != nullptr ? static_cast<int32_t>(panel->MinHeight()) + kPanelInset : 0;
}
