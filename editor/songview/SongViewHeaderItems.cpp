#include "editor/songview/SongViewHeaderItems.h"

#include "editor/TESKEditor.h"
#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewTheme.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "model/song/Track.h"

#include <cmath>

namespace
{
constexpr float kTitleWidth = 120.0f;

void AddSquare(SongView& view, header_items::List& list, uint32_t id, Track* track = nullptr)
{
    list.AddItem(new mini_element_info(id, view.caption_size, view.caption_size, nullptr, track));
}

// A title label: sized to its text when asked, drawn in the title colour (a selected track's differs).
bool DrawTitle(mini_element_info* item, PDrawSurface* surface, SongView* /*view*/)
{
    if (!item->text) item->text = std::make_unique<PFormattedText>("", nullptr, 0xFF000000);
    if (item->track != nullptr && item->caption == nullptr)
        item->text->SetText(item->track->name);
    else
        item->text->SetText(item->caption != nullptr ? item->caption : "");
    if (surface == nullptr)
    {
        item->width = static_cast<float>(item->text->GetWidth());
        return true;
    }
    const bool selected = item->track != nullptr && item->track->selected != 0;
    item->text->SetColour(
        song_theme::Colour(selected ? song_theme::kTrackTitleSelectedInactive : song_theme::kTrackTitle));
    const PPoint at{item->x,
                    item->y + std::floor((item->height - static_cast<float>(item->text->GetHeight())) / 2)};
    item->text->Draw(surface, &at);
    return true;
}

void AddTitle(SongView& view, header_items::List& list, Track* track = nullptr, const char* caption = nullptr)
{
    auto* item = new mini_element_info(FourCC("name"), kTitleWidth, view.caption_size, DrawTitle, track);
    item->caption = caption;
    list.AddItem(item);
}

bool IdeaControlsShown(const SongView& view)
{
    return view.editing_mode == 4 || view.show_idea_column != 0;
}
} // namespace

namespace header_items
{
void FillTimelineHeader(SongView& view, List& list)
{
    AddTitle(view, list, nullptr, "Timeline");
    AddSquare(view, list, FourCC("stru"));
}

void FillMasterHeader(SongView& view, List& list)
{
    AddSquare(view, list, FourCC("drgM"));
    AddTitle(view, list, nullptr, "Master Track");
    for (uint32_t id : {FourCC("AAAA"), FourCC("BBBB"), FourCC("keyb"), FourCC("voic"), FourCC("view"),
                        FourCC("prev"), FourCC("guit"), FourCC("cde1")})
        AddSquare(view, list, id);
    if (IdeaControlsShown(view))
    {
        AddSquare(view, list, FourCC("idea"));
        AddSquare(view, list, FourCC("gene"));
    }
    for (mini_element_info* item : list)
        if (item->id != FourCC("drgM")) item->song = view.song;
}

void FillCompositeHeader(SongView& view, List& list)
{
    AddTitle(view, list, nullptr, "Composite Track");
    AddSquare(view, list, FourCC("view"));
    AddSquare(view, list, FourCC("over"));
}

void AddCompositeMember(SongView& view, List& list, Track* member)
{
    list.AddItem(new mini_element_info(FourCC("trc1"), 8, 16, nullptr, member));
    list.AddItem(new mini_element_info(FourCC("trnm"), 120, 20, DrawTitle, member));
    list.AddItem(new mini_element_info(FourCC("trc2"), 8, 16, nullptr, member));
    AddSquare(view, list, FourCC("trmu"), member);
    AddSquare(view, list, FourCC("trso"), member);
    AddSquare(view, list, FourCC("tred"), member);
}

void FillVoicingHeader(SongView& view, List& list)
{
    AddTitle(view, list, nullptr, "Chord Voicing");
    AddSquare(view, list, FourCC("view"));
    AddSquare(view, list, FourCC("prev"));
}

void FillTrackHeader(SongView& view, List& list, Track* track)
{
    const int32_t type = track->type;
    if (type == Track::kTypeAudio)
        AddSquare(view, list, FourCC("drgA"), track);
    else if (type != Track::kTypeFolder)
        AddSquare(view, list, FourCC("drgM"), track);
    AddTitle(view, list, track);
    for (uint32_t id : {FourCC("mute"), FourCC("solo"), FourCC("view"), FourCC("enve"), FourCC("vst ")})
        AddSquare(view, list, id, track);
    if (IdeaControlsShown(view))
    {
        AddSquare(view, list, FourCC("idea"), track);
        AddSquare(view, list, FourCC("gene"), track);
    }
    AddSquare(view, list, FourCC("fold"), track);
    AddSquare(view, list, FourCC("eye_"), track);

    const bool buttonsOn =
        view.editor == nullptr || view.editor->Preferences().add_chord_scale_abs_track_buttons != 0;
    const bool notesTrack =
        type != Track::kTypeAudio && type != Track::kTypeFolder && type != Track::kTypePercussion;
    if (buttonsOn && notesTrack && view.editing_mode != 1)
    {
        const float height = PFontManager::ScaleSize(1.0f) - 1;
        for (uint32_t id : {FourCC("chor"), FourCC("scal"), FourCC("abso")})
        {
            const float width = PFontManager::ScaleSize(id == FourCC("abso") ? 2.0f : 3.5f);
            auto* item = new mini_element_info(id, width, height, nullptr, track);
            item->max_width = 200;
            list.AddItem(item);
        }
    }
}

void FillControllerHeader(SongView& view, List& list, Track* track, MIDICCCurve* curve)
{
    AddTitle(view, list, track, "Controller");
    AddSquare(view, list, FourCC("view"), track);
    AddSquare(view, list, FourCC("mute"), track);
    for (mini_element_info* item : list)
        item->curve = curve;
}
} // namespace header_items
