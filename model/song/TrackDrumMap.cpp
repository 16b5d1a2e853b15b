#include "model/song/Track.h"

#include "model/phrase/PhraseSettings.h"

namespace
{
// "Convert drum notes when changing drum map:" "No" (0) / "Yes" (1).
constexpr PhraseSetting kConvertForDrumMapChange{"track_convert_phrases_for_drummap_change", 0};
} // namespace

drummap& Track::SetDrumMap(const drummap& map)
{
    if (ReadPhraseSetting(kConvertForDrumMapChange) != 0 && !drumMap.entries.empty())
    {
        drummap target = map;
        for (PhraseInstance* p : phrases)
        {
            if (p == nullptr) continue;
            p->StoreDrumNames(&drumMap);
            p->ConvertForNewDrumMap(&target);
        }
    }
    drumMap = map;
    return drumMap;
}
