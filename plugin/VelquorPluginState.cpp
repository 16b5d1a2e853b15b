#include "plugin/VelquorPlugin.h"

#include "framework/PBuffer.h"

#include "plugin/PluginStateChunk.h"
#include "plugin/VelquorPluginUnit.h"
#include <algorithm>

bool VelquorPlugin::SerializeState(IByteChunk& chunk) const
{
    if (fInstanceNumber > 1)
    {
        std::lock_guard guard(fInertStateMutex);
        chunk.PutBytes(fInertState.data(), static_cast<int32_t>(fInertState.size()));
        return true;
    }
    if (fUnit == nullptr) return true;
    PBuffer state;
    fUnit->GetState(&state);
    StateGeometry geometry;
    geometry.width = static_cast<int32_t>(fUnit->width);
    geometry.height = static_cast<int32_t>(fUnit->height);
    geometry.left = static_cast<int32_t>(fUnit->left);
    geometry.top = static_cast<int32_t>(fUnit->top);
    AppendStateChunk(
        chunk, geometry,
        std::span<const uint8_t>(state.Data(), static_cast<size_t>(std::max(0, state.Length()))));
    return true;
}

int32_t VelquorPlugin::UnserializeState(const IByteChunk& chunk, int32_t startPos)
{
    const ParsedStateChunk parsed = ParseStateChunk(chunk.Bytes(), startPos);
    if (fInstanceNumber > 1)
    {
        // Kept unread, as it came: what is not a chunk of ours is refused as a working instance refuses it,
        // and leaves the chunk kept before.
        if (parsed.result > 0)
        {
            std::lock_guard guard(fInertStateMutex);
            const auto bytes = chunk.Bytes().subspan(static_cast<size_t>(startPos),
                                                     static_cast<size_t>(parsed.result - startPos));
            fInertState.assign(bytes.begin(), bytes.end());
        }
        return parsed.result;
    }
    if (fUnit == nullptr) return 0;
    if (parsed.hasGeometry)
    {
        // A window that no screen can hold is no geometry to restore.
        fUnit->width =
            static_cast<float>(std::clamp(parsed.geometry.width, Config().minWidth, Config().maxWidth));
        fUnit->height =
            static_cast<float>(std::clamp(parsed.geometry.height, Config().minHeight, Config().maxHeight));
        fUnit->left = static_cast<float>(parsed.geometry.left);
        fUnit->top = static_cast<float>(parsed.geometry.top);
        const EditorSize shown = EditorSizeOnKnownScreen();
        SetEditorSize(shown.width, shown.height);
    }
    if (parsed.result > 0 && parsed.stateLength > 0)
    {
        PBuffer bytes;
        bytes.AddBytes(chunk.GetData() + parsed.stateStart, parsed.stateLength);
        fUnit->SetState(bytes);
    }
    return parsed.result;
}
