#include "editor/songview/SongViewHeaderCallbacks.h"

#include "editor/KeyboardFocusHandler.h"
#include "editor/TESKEditor.h"
#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewHost.h"
#include "editor/songview/SongViewTheme.h"
#include "framework/ColorConversion.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "library/Instrument.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCNames.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "playback/SF2Roster.h"
#include "ui/toolkit/UIIcons.h"
#include "ui/toolkit/UILevelMeter.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
constexpr uint32_t kOpaqueBlack = 0xFF000000;
constexpr uint32_t kOpaqueRed = 0xFFFF0000;
constexpr uint32_t kMutedRed = 0xFFFF5050;
constexpr uint32_t kSilencedRed = 0xFFAF5050;
constexpr uint32_t kSoloGreen = 0xFF50FF50;

void PaintBox(PDrawSurface* surface, float left, float top, float right, float bottom, uint32_t colour)
{
    surface->FillRect(PRect{left, top, right, bottom}, pixel_mode::Copy, colour);
}

// The control's rectangle less its four corner pixels.
void FillCorneredBox(const mini_element_info& item, PDrawSurface* surface, uint32_t colour)
{
    const float x = item.x, y = item.y, w = item.width, h = item.height;
    PaintBox(surface, x + 1, y + 1, x + w - 1, y + h - 1, colour);
    PaintBox(surface, x + 1, y, x + w - 1, y + 1, colour);
    PaintBox(surface, x + 1, y + h - 1, x + w - 1, y + h, colour);
    PaintBox(surface, x, y + 1, x + 1, y + h - 1, colour);
    PaintBox(surface, x + w - 1, y + 1, x + w, y + h - 1, colour);
}

// The icon centred in the control; its top-left corner, or nothing when the cache has no such icon.
bool DrawCentredIcon(const mini_element_info& item, PDrawSurface* surface, uint32_t code, uint32_t colour,
                     int size, PPoint* corner = nullptr, float* iconWidth = nullptr)
{
    PDrawSurface* icon = GetIconBitmap(code, colour, size, 0);
    if (icon == nullptr || icon->Width() <= 0) return false;
    const auto iw = static_cast<float>(icon->Width());
    const auto ih = static_cast<float>(icon->Height());
    const float left = item.x + std::floor((item.width - iw) / 2);
    const float top = item.y + std::floor((item.height - ih) / 2);
    surface->DrawBitmap(icon, PRect{left, top, left + iw, top + ih}, pixel_mode::Blend);
    if (corner != nullptr) *corner = PPoint{left, top};
    if (iconWidth != nullptr) *iconWidth = iw;
    return true;
}

// The icon button most callbacks draw: the cornered box in the background, the icon in the graphics colour.
bool IconButton(mini_element_info* item, PDrawSurface* surface, uint32_t code, header_colours::pair colours)
{
    FillCorneredBox(*item, surface, colours.background);
    DrawCentredIcon(*item, surface, code, colours.graphics, static_cast<int>(item->height));
    return true;
}

bool IconButton(mini_element_info* item, PDrawSurface* surface, uint32_t code, bool lit)
{
    return IconButton(item, surface, code, lit ? header_colours::Lit() : header_colours::Normal());
}

// The drag handles and the A and B buttons: an icon without a box.
bool BareIcon(mini_element_info* item, PDrawSurface* surface, uint32_t code, uint32_t colour, int size)
{
    DrawCentredIcon(*item, surface, code, colour, size);
    return true;
}

const EditorPreferences* Preferences(const SongView* view)
{
    return view != nullptr && view->editor != nullptr ? &view->editor->Preferences() : nullptr;
}

uint32_t TitleColour(const SongView& view, const Track* track)
{
    if (track == nullptr || track->selected == 0) return song_theme::Colour(song_theme::kTrackTitle);
    return song_theme::Colour(header_colours::TracksHaveFocus(view)
                                  ? song_theme::kTrackTitleSelectedActive
                                  : song_theme::kTrackTitleSelectedInactive);
}

// The title text of a label: made on first use in the UI font; its text is set only when it changed, so that
// the block keeps its measure until then.
PFormattedText& PrepareTitle(std::unique_ptr<PFormattedText>& block, const PString& wanted)
{
    if (!block)
    {
        PFontManager* fonts = PFontManager::Get();
        PFont* font = fonts->GetFont("system", 256, 0, 0);
        block = std::make_unique<PFormattedText>("", font, kOpaqueBlack);
        if (font != nullptr) font->Release();
    }
    if (block->Text() != wanted) block->SetText(wanted);
    return *block;
}

bool TitleLabel(mini_element_info* item, PDrawSurface* surface, std::unique_ptr<PFormattedText>& block,
                const PString& wanted, uint32_t colour)
{
    PFormattedText& text = PrepareTitle(block, wanted);
    if (surface == nullptr)
    {
        item->width = static_cast<float>(text.GetWidth());
        return true;
    }
    text.SetColour(colour);
    const PPoint at{item->x, item->y + std::floor((item->height - static_cast<float>(text.GetHeight())) / 2)};
    text.Draw(surface, &at);
    return true;
}

PString TrackDisplayName(Track* track)
{
    return track != nullptr ? track->GetLabel() : PString("???");
}

bool IdeaControlsTrack(const Track& track)
{
    return track.type == Track::kTypeMIDI || track.type == Track::kTypePercussion;
}

} // namespace

namespace header_colours
{
pair Normal()
{
    return {song_theme::Colour(song_theme::kButtonBackground), song_theme::kButtonGraphics << 16};
}

pair Lit()
{
    return {song_theme::Colour(song_theme::kButtonSelectedBackground),
            song_theme::kButtonSelectedGraphics << 16};
}

pair Mute(const mini_element_info& item)
{
    if (item.curve != nullptr)
    {
        const uint8_t muteBits = MIDICCCurve::kBypassRequested | MIDICCCurve::kBypassed;
        if ((item.curve->Flags() & muteBits) != 0) return {kMutedRed, kOpaqueBlack};
        return Normal();
    }
    const Track* track = item.track;
    if (track == nullptr || track->solo != 0) return Normal();
    if (track->muted != 0) return {kMutedRed, kOpaqueBlack};
    if (track->IsEffectivelyMuted()) return {kSilencedRed, kOpaqueBlack};
    return Normal();
}

uint32_t TrackBar(const Track& track)
{
    const uint32_t argb = track.colour.ToARGB();
    uint8_t h = 0, s = 0, v = 0;
    RGBToHSV(static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb),
             &h, &s, &v);
    s = static_cast<uint8_t>(std::min(255, s + (track.selected != 0 ? 80 : 40)));
    uint8_t r = 0, g = 0, b = 0;
    HSVToRGB(h, s, v, &r, &g, &b);
    return (argb & 0xFF000000) | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}

bool TracksHaveFocus(const SongView& view)
{
    return view.editor != nullptr && view.editor->GetFocusHandler() != nullptr &&
           view.editor->GetFocusHandler()->CurrentArea() == FourCC("trak");
}
} // namespace header_colours

bool DrawTimelineTitle(mini_element_info* item, PDrawSurface* surface, SongView* view)
{
    return TitleLabel(item, surface, view->timeline_title_text, "Timeline",
                      song_theme::Colour(song_theme::kTrackTitle));
}

bool DrawMasterTitle(mini_element_info* item, PDrawSurface* surface, SongView* view)
{
    return TitleLabel(item, surface, view->master_title_text, "Master Track",
                      song_theme::Colour(song_theme::kTrackTitle));
}

bool DrawCompositeTitle(mini_element_info* item, PDrawSurface* surface, SongView* view)
{
    return TitleLabel(item, surface, view->composite_title_text, "Composite Track",
                      song_theme::Colour(song_theme::kTrackTitle));
}

bool DrawVoicingTitle(mini_element_info* item, PDrawSurface* surface, SongView* view)
{
    return TitleLabel(item, surface, view->voicing_title_text, "Chord Voicing",
                      song_theme::Colour(song_theme::kTrackTitle));
}

bool DrawTrackName(mini_element_info* item, PDrawSurface* surface, SongView* view)
{
    PFormattedText& text = PrepareTitle(item->text, TrackDisplayName(item->track));
    if (surface == nullptr) return TitleLabel(item, nullptr, item->text, text.Text(), 0);
    if (item->track != nullptr)
    {
        // The name sits on a backdrop of the header's colour, so that a long name stays readable over
        // whatever the header shows beneath it.
        const auto painted = view->track_header_colors.find(item->track);
        const uint32_t header = painted != view->track_header_colors.end()
                                    ? painted->second
                                    : view->TrackHeaderColour(*item->track);
        const uint32_t backdrop = (header & 0x00FFFFFF) | 0xC8000000;
        surface->FillRect(PRect{item->x, item->y - 1, item->x + static_cast<float>(text.GetWidth()),
                                item->y + static_cast<float>(text.GetHeight())},
                          pixel_mode::Blend, backdrop);
    }
    return TitleLabel(item, surface, item->text, text.Text(), TitleColour(*view, item->track));
}

bool DrawControllerName(mini_element_info* item, PDrawSurface* surface, SongView* view)
{
    const char* name = item->curve != nullptr ? GetMIDICCName(item->curve->Controller()) : nullptr;
    return TitleLabel(item, surface, item->text, PString(name != nullptr ? name : "???"),
                      TitleColour(*view, item->track));
}

bool DrawCompositeTrackName(mini_element_info* item, PDrawSurface* surface, SongView* view)
{
    const PString name = TrackDisplayName(item->track);
    if (surface == nullptr)
    {
        PrepareTitle(view->composite_row_text, name);
        item->width = 800;
        return true;
    }
    if (item->track != nullptr && item->track->selected != 0)
        PaintBox(surface, item->x, item->y, 800, item->y + item->height,
                 song_theme::Colour(header_colours::TracksHaveFocus(*view)
                                        ? song_theme::kTrackHeaderSelectedActive
                                        : song_theme::kTrackHeaderSelectedInactive));
    PFormattedText& text = PrepareTitle(view->composite_row_text, name);
    text.SetColour(TitleColour(*view, item->track));
    const PPoint at{item->x, item->y + std::floor((item->height - static_cast<float>(text.GetHeight())) / 2)};
    text.Draw(surface, &at);
    return true;
}

bool DrawStructureButton(mini_element_info* item, PDrawSurface* surface, SongView* view)
{
    if (surface == nullptr) return true;
    const header_colours::pair colours =
        view->DisplaysStructure() ? header_colours::Lit() : header_colours::Normal();
    FillCorneredBox(*item, surface, colours.background);
    const uint32_t plus = song_theme::Colour(colours.graphics >> 16);
    const float x = item->x, y = item->y, w = item->width, h = item->height;
    const float vx = x + std::floor((w - 2) / 2);
    PaintBox(surface, vx, y + 3, vx + 2, y + h - 3, plus);
    const float hy = y + std::floor((h - 2) / 2);
    PaintBox(surface, x + 3, hy, x + w - 3, hy + 2, plus);
    return true;
}

bool DrawDragHandle(mini_element_info* item, PDrawSurface* surface, SongView* /*view*/)
{
    if (surface == nullptr) return true;
    uint32_t code = FourCC("flmu");
    if (item->track != nullptr)
    {
        switch (item->track->type)
        {
        case Track::kTypeMIDI:
            code = FourCC("piaw");
            break;
        case Track::kTypePercussion:
            code = FourCC("prc2");
            break;
        case Track::kTypeAudio:
            code = FourCC("wave");
            break;
        case Track::kTypeFolder:
            code = FourCC("fold");
            break;
        case Track::kTypeRhythm:
            code = FourCC("stro");
            break;
        case Track::kTypeGuitarTab:
            code = FourCC("Gaco");
            break;
        default:
            break;
        }
    }
    return BareIcon(item, surface, code, song_theme::kTrackTitleSelectedActive << 16,
                    static_cast<int>(item->height));
}

bool DrawAudioDragHandle(mini_element_info* item, PDrawSurface* surface, SongView* /*view*/)
{
    if (surface == nullptr) return true;
    return BareIcon(item, surface, FourCC("wave"), song_theme::kTrackTitleSelectedActive << 16,
                    static_cast<int>(item->height));
}

bool DrawMasterAButton(mini_element_info* item, PDrawSurface* surface, SongView* view)
{
    if (surface == nullptr) return true;
    const bool active = view->song != nullptr && view->song->activeMasterTrack == 0;
    const header_colours::pair colours = active ? header_colours::Lit() : header_colours::Normal();
    return BareIcon(item, surface, active ? FourCC("Abox") : FourCC("Aout"), colours.graphics,
                    static_cast<int>(item->height) + 6);
}

bool DrawMasterBButton(mini_element_info* item, PDrawSurface* surface, SongView* view)
{
    if (surface == nullptr) return true;
    const bool active = view->song != nullptr && view->song->activeMasterTrack != 0;
    const header_colours::pair colours = active ? header_colours::Lit() : header_colours::Normal();
    return BareIcon(item, surface, active ? FourCC("Bbox") : FourCC("Bout"), colours.graphics,
                    static_cast<int>(item->height) + 6);
}

bool DrawKeyboardOverrideButton(mini_element_info* item, PDrawSurface* surface, SongView* view)
{
    if (surface == nullptr) return true;
    return IconButton(item, surface, FourCC("piaN"), view->keyboard_chord_override != 0);
}

bool DrawVoicingButton(mini_element_info* item, PDrawSurface* surface, SongView* view)
{
    if (surface == nullptr) return true;
    return IconButton(item, surface, FourCC("voic"), view->show_voicing_track != 0);
}

bool DrawMenuButton(mini_element_info* item, PDrawSurface* surface, SongView* /*view*/)
{
    if (surface == nullptr)
        return item->track == nullptr ||
               (item->track->type != Track::kTypePercussion && item->track->type != Track::kTypeAudio);
    return IconButton(item, surface, FourCC("menu"), false);
}

bool DrawChordPreviewButton(mini_element_info* item, PDrawSurface* surface, SongView* view)
{
    if (surface == nullptr) return true;
    const EditorPreferences* preferences = Preferences(view);
    return IconButton(item, surface, FourCC("volu"),
                      preferences != nullptr && preferences->master_track_chord_preview != 0);
}

bool DrawVoicingPreviewButton(mini_element_info* item, PDrawSurface* surface, SongView* view)
{
    if (surface == nullptr) return true;
    const EditorPreferences* preferences = Preferences(view);
    return IconButton(item, surface, FourCC("volu"),
                      preferences != nullptr && preferences->voicing_track_chord_preview != 0);
}

bool DrawGuitarChordsButton(mini_element_info* item, PDrawSurface* surface, SongView* view)
{
    if (surface == nullptr) return true;
    const EditorPreferences* preferences = Preferences(view);
    return IconButton(item, surface, FourCC("Gaco"),
                      preferences != nullptr && preferences->master_track_guitar_chord != 0);
}

bool DrawChordNamingButton(mini_element_info* item, PDrawSurface* surface, SongView* view)
{
    if (surface == nullptr) return true;
    const SongFragment* root = view->song != nullptr ? view->song->GetRootFragment() : nullptr;
    // The composition's naming setting is -1 until chosen: that is letters, as is 0.
    const bool universal = root != nullptr && root->chordNaming > 0;
    return IconButton(item, surface, universal ? FourCC("IIII") : FourCC("CDEF"), true);
}

bool DrawIdeaButton(mini_element_info* item, PDrawSurface* surface, SongView* /*view*/)
{
    const Track* track = item->track;
    if (surface == nullptr)
        return track != nullptr ? track->type != Track::kTypeAudio : item->song != nullptr;
    const bool lit = track != nullptr
                         ? IdeaControlsTrack(*track) && track->ideaEnabled != 0
                         : item->song != nullptr && item->song->generatorSettings.masterTrackGeneration != 0;
    return IconButton(item, surface, FourCC("bulb"), lit);
}

bool DrawGenerateButton(mini_element_info* item, PDrawSurface* surface, SongView* /*view*/)
{
    const Track* track = item->track;
    if (surface == nullptr)
    {
        if (track != nullptr)
            return track->type == Track::kTypeFolder ||
                   (IdeaControlsTrack(*track) && track->ideaEnabled != 0);
        return item->song != nullptr && item->song->generatorSettings.masterTrackGeneration != 0 &&
               item->song->generatorSettings.workflow == 0;
    }
    return IconButton(item, surface, FourCC("flsh"), {header_colours::Normal().background, kOpaqueRed});
}

bool DrawOverwriteButton(mini_element_info* item, PDrawSurface* surface, SongView* view)
{
    if (surface == nullptr) return true;
    return IconButton(item, surface, FourCC("syna"),
                      view->song != nullptr && view->song->compositeOverwriteMode != 0);
}

bool DrawCompositeEditButton(mini_element_info* item, PDrawSurface* surface, SongView* /*view*/)
{
    if (surface == nullptr) return true;
    const int32_t mode = item->track != nullptr ? item->track->compositeMode : 0;
    const header_colours::pair colours = mode == 0 ? header_colours::Lit() : header_colours::Normal();
    FillCorneredBox(*item, surface, colours.background);
    PPoint corner;
    float iw = 0;
    if (!DrawCentredIcon(*item, surface, FourCC("penc"), colours.graphics, static_cast<int>(item->height),
                         &corner, &iw))
        return true;
    // A hidden member's pencil is struck through from top left to bottom right.
    if (mode == 2 && iw - 3 > 3)
        for (float j = 3; j < iw - 3; ++j)
            PaintBox(surface, corner.x + j - 1, corner.y + j, corner.x + j + 2, corner.y + j + 1, kOpaqueRed);
    return true;
}

bool DrawTrackColorBar(mini_element_info* item, PDrawSurface* surface, SongView* /*view*/)
{
    if (surface == nullptr || item->track == nullptr) return true;
    PaintBox(surface, item->x, item->y, item->x + item->width, item->y + item->height,
             header_colours::TrackBar(*item->track));
    return true;
}

bool DrawMuteButton(mini_element_info* item, PDrawSurface* surface, SongView* /*view*/)
{
    if (surface == nullptr) return true;
    return IconButton(item, surface, FourCC("mut2"), header_colours::Mute(*item));
}

bool DrawSoloButton(mini_element_info* item, PDrawSurface* surface, SongView* /*view*/)
{
    if (surface == nullptr) return true;
    if (item->track != nullptr && item->track->solo != 0)
        return IconButton(item, surface, FourCC("solo"), {kSoloGreen, kOpaqueBlack});
    return IconButton(item, surface, FourCC("solo"), false);
}

bool DrawEnvelopeButton(mini_element_info* item, PDrawSurface* surface, SongView* /*view*/)
{
    const Track* track = item->track;
    const bool has = track != nullptr && track->type != Track::kTypeAudio && track->HasEnvelopes();
    if (surface == nullptr) return has;
    return IconButton(item, surface, FourCC("rise"), has && track->envelopesExpanded != 0);
}

bool DrawPluginButton(mini_element_info* item, PDrawSurface* surface, SongView* view)
{
    if (surface == nullptr)
    {
        if (view->host != nullptr && view->host->IsPluginDeliverable()) return false;
        return item->track != nullptr && item->track->instrument.GetLoadedPlugin() != nullptr;
    }
    return IconButton(item, surface, FourCC("plug"), false);
}

bool DrawFolderButton(mini_element_info* item, PDrawSurface* surface, SongView* /*view*/)
{
    const Track* track = item->track;
    if (surface == nullptr) return track != nullptr && track->type == Track::kTypeFolder;
    const bool open = track->folderOpen != 0;
    FillCorneredBox(*item, surface, (open ? header_colours::Lit() : header_colours::Normal()).background);
    // Fetched at every draw from the icon cache (one bitmap per colour and size): the button follows the
    // theme in force and its own width, not the first folder button the process drew.
    const int side = static_cast<int>(item->width - 2);
    const PDrawSurface* icon =
        open ? GetIconBitmap(FourCC("folO"), song_theme::kButtonSelectedGraphics << 16, side, side)
             : GetIconBitmap(FourCC("fold"), song_theme::kButtonGraphics << 16, side, side);
    if (icon == nullptr || icon->Width() <= 0) return true;
    const auto iw = static_cast<float>(icon->Width());
    const auto ih = static_cast<float>(icon->Height());
    const float left = item->x + std::floor((item->width - iw) / 2);
    const float top = item->y + std::floor((item->height - ih) / 2);
    surface->DrawBitmap(icon, PRect{left, top, left + iw, top + ih}, pixel_mode::Blend);
    return true;
}

bool DrawFolderNotesButton(mini_element_info* item, PDrawSurface* surface, SongView* /*view*/)
{
    const Track* track = item->track;
    if (surface == nullptr) return track != nullptr && track->type == Track::kTypeFolder;
    // A folder's "chord notes shown" option is the switch that shows its tracks' notes in its band.
    return IconButton(item, surface, FourCC("eye_"), track->showChordNotes != 0);
}

bool DrawVolumeMeter(mini_element_info* item, PDrawSurface* surface, SongView* view)
{
    if (surface == nullptr) return true;
    float left = 0, right = 0;
    Track* track = item->track;
    if (track != nullptr)
    {
        const int32_t kind = track->instrument.kind;
        const bool synthTrack = track->type == Track::kTypeMIDI || track->type == Track::kTypePercussion ||
                                track->type == Track::kTypeGuitarTab;
        if (synthTrack && kind == InstrumentKind::kSoundFont && track->channel >= 0 &&
            track->channel < SF2Roster::kChannels)
        {
            if (const SF2Roster* roster = SF2Roster::Instance())
            {
                left = roster->ChannelPeak(track->channel, 0);
                right = roster->ChannelPeak(track->channel, 1);
            }
        }
        else if (track->type == Track::kTypeAudio)
        {
            left = track->peakLeft;
            right = track->peakRight;
        }
        else if ((kind == InstrumentKind::kVSTInstrument || kind == InstrumentKind::kVST3Instrument) &&
                 track->instrument.pluginInstance != 0 && view != nullptr && view->editor != nullptr &&
                 (view->host == nullptr || !view->host->IsPluginDeliverable()))
        {
            // Only the standalone hosts instances; it installs the reader at start.
            view->editor->Meters().ReadHostedLevels(track->instrument.pluginInstance, left, right);
        }
    }
    DrawLevelMeter(surface, PRect{item->x, item->y, item->x + item->width, item->y + item->height}, left,
                   right);
    return true;
}
