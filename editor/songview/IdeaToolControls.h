#pragma once

#include "editor/songview/IdeaToolEditing.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>

class Song;
class SongView;
class Track;
class UIButton;
class UIElement;
class UILabelGroup;
class UIUniversalController;

// The small controls every Idea Tool panel is built from, and the feedback they give.
namespace idea_tool
{
Track* IdeaTrackById(Song* song, int32_t id);
// Shows text in the window's feedback bar and keeps it as the view's last feedback.
void IdeaFeedback(SongView& view, const char* text);
// A change that shows other controls: the song editor rebuilds the bands, and with them the panels.
void RequestIdeaRebuild(SongView& view);
float SystemTextWidth(const char* text);
UIElement* IdeaGroup(int32_t kind, const char* name, float spacing);
UIElement* IdeaSpacer(float width);
// A one-value choice shown as a menu field; change gets the chosen value.
UIUniversalController* IdeaChoice(const char* name, const char* help,
                                  std::initializer_list<std::pair<const char*, int32_t>> values,
                                  int32_t current, std::function<void(int32_t)> change);
UILabelGroup* Labelled(const char* caption, UIElement* content, float captionWidth = -1);
UIButton* RoundedIconButton(uint32_t icon, float scale, bool momentary, const char* help,
                            std::function<void(UIButton*)> click);

// The track's field as a choice written through the edit path.
template <typename Field>
UIUniversalController* TrackChoice(SongView& view, int32_t trackId, const char* name, const char* help,
                                   std::initializer_list<std::pair<const char*, int32_t>> values,
                                   Field Track::*field, int32_t current)
{
    SongView* owner = &view;
    return IdeaChoice(name, help, values, current,
                      [owner, trackId, field](int32_t value)
                      {
                          idea_tool::EditTrack(*owner, trackId, idea_tool::kSettingChanged,
                                               [&](Track& track) { track.*field = value; });
                      });
}
} // namespace idea_tool
