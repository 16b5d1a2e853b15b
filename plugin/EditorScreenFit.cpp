#include "plugin/EditorScreenFit.h"

#include <algorithm>
#include <cmath>

EditorSize FitEditorToWorkArea(EditorSize saved, const PRect& area, const PlugConfig& config)
{
    EditorSize fitted = saved;
    if (area.Width() > 0 && area.Height() > 0)
    {
        fitted.width = std::min(fitted.width, static_cast<int32_t>(std::floor(area.Width())));
        fitted.height = std::min(fitted.height, static_cast<int32_t>(std::floor(area.Height())));
    }
    fitted.width = std::clamp(fitted.width, config.minWidth, std::max(config.minWidth, config.maxWidth));
    fitted.height = std::clamp(fitted.height, config.minHeight, std::max(config.minHeight, config.maxHeight));
    return fitted;
}
