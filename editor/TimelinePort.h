#pragma once

#include "editor/EditorTransportModel.h"

#include <cstdint>
#include <utility>

// The timeline inspector's view of the editor's transport model: the selection flag and span.
class TimelinePort
{
public:
    static constexpr uint32_t kChanges = ChangeBit(TransportChange::Selection);

    explicit TimelinePort(EditorTransportModel& model) : fModel(model) {}

    bool HasSelectionFlag() const { return fModel.HasSelectionFlag(); }
    int32_t SelectionStart() const { return fModel.SelectionStart(); }
    int32_t SelectionEnd() const { return fModel.SelectionEnd(); }
    bool HasValidSelection() const { return fModel.HasValidSelection(); }
    // The flag is set exactly when start < end.
    void SetSelection(int32_t start, int32_t end) { fModel.SetSelection(start, end); }
    void ClearSelection() { fModel.ClearSelection(); }

    int32_t Bind(EditorTransportModel::Listener listener)
    {
        return fModel.AddListener(std::move(listener), kChanges);
    }
    void Unbind(int32_t id) { fModel.RemoveListener(id); }

private:
    EditorTransportModel& fModel;
};
