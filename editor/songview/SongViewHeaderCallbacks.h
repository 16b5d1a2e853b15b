#pragma once

#include <cstdint>

class PDrawSurface;
class SongView;
class Track;
struct mini_element_info;

// The draw callbacks of the header controls. Each answers, called without a surface, whether its control is
// available now (label callbacks also size the control to their text), and draws the control when called
// with one. Every draw call returns true.
bool DrawTimelineTitle(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawMasterTitle(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawCompositeTitle(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawVoicingTitle(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawTrackName(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawControllerName(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawCompositeTrackName(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawStructureButton(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawDragHandle(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawAudioDragHandle(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawMasterAButton(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawMasterBButton(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawKeyboardOverrideButton(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawVoicingButton(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawMenuButton(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawChordPreviewButton(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawVoicingPreviewButton(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawGuitarChordsButton(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawChordNamingButton(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawIdeaButton(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawGenerateButton(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawOverwriteButton(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawCompositeEditButton(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawTrackColorBar(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawMuteButton(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawSoloButton(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawEnvelopeButton(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawPluginButton(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawFolderButton(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawFolderNotesButton(mini_element_info* item, PDrawSurface* surface, SongView* view);
bool DrawVolumeMeter(mini_element_info* item, PDrawSurface* surface, SongView* view);

namespace header_colours
{
// The colour pair an icon button draws with: background and icon graphics (ARGB).
struct pair
{
    uint32_t background;
    uint32_t graphics;
};
pair Normal();
pair Lit();
// The mute button's pair for its track or controller curve.
pair Mute(const mini_element_info& item);
// The bar colour of a track: its colour's saturation raised by 80 when selected, by 40 otherwise.
uint32_t TrackBar(const Track& track);
// Whether the keyboard focus lies in the track area.
bool TracksHaveFocus(const SongView& view);
} // namespace header_colours
