#pragma once

#include "editor/EditorTransportModel.h"

#include <cstdint>
#include <utility>

// The song view's view of the editor's transport model: the play cursor, the editing mode, whether the cursor
// follows a running renderer, and the request to show the whole composition.
class SongViewPort
{
public:
    static constexpr uint32_t kChanges =
        ChangeBit(TransportChange::Cursor) | ChangeBit(TransportChange::EditingMode) |
        ChangeBit(TransportChange::PlayFollow) | ChangeBit(TransportChange::WholeComposition);

    explicit SongViewPort(EditorTransportModel& model) : fModel(model) {}

    int32_t Cursor() const { return fModel.Cursor(); }
    // Positions below -4096 become 0.
    void SetTimelinePosition(int32_t tick) { fModel.SetCursor(tick); }
    int32_t EditingMode() const { return fModel.EditingMode(); }
    void SetEditingMode(int32_t mode) { fModel.SetEditingMode(mode); }
    bool IsLiveMode() const { return fModel.IsLiveMode(); }
    bool PlayFollow() const { return fModel.PlayFollow(); }
    void SetPlayFollow(bool on) { fModel.SetPlayFollow(on); }

    int32_t Bind(EditorTransportModel::Listener listener)
    {
        return fModel.AddListener(std::move(listener), kChanges);
    }
    void Unbind(int32_t id) { fModel.RemoveListener(id); }

private:
    EditorTransportModel& fModel;
};
