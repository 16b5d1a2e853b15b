#include "SongViewFixture.h"

#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongViewHeaderCallbacks.h"
#include "editor/songview/SongViewTheme.h"
#include "editor/songview/UILightWeightButton.h"
#include "framework/ColorConversion.h"
#include "framework/LCHColor.h"
#include "library/Instrument.h"
#include "tests/support/PixelTable.h"
#include "ui/toolkit/UIIcons.h"
#include "ui/toolkit/UILevelMeter.h"

#include <algorithm>
#include <set>
#include <string>

namespace song_view_header_controls_test
{

using namespace segment_kind;

namespace
{
using List = TObjectList<mini_element_info*>;

uint32_t CodeOf(const char* code)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8 | static_cast<uint8_t>(code[3]);
}

std::string Code(uint32_t id)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>((id >> (24 - 8 * i)) & 0xFF);
    return s;
}

::testing::AssertionResult SameSurfaces(const PDrawSurface& a, const PDrawSurface& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.PixelAt(x, y) != b.PixelAt(x, y))
                return ::testing::AssertionFailure() << "differs at " << x << ", " << y << std::hex << ": "
                                                     << a.PixelAt(x, y) << " against " << b.PixelAt(x, y);
    return ::testing::AssertionSuccess();
}

mini_element_info* Find(List& list, const char* code)
{
    for (mini_element_info* item : list)
        if (item->id == CodeOf(code)) return item;
    return nullptr;
}

// The header callbacks in the built-in theme, with the Idea Tool's controls in every header.
class SongViewHeaderControls : public SongViewTest
{
public:
    void SetUp() override
    {
        SongViewTest::SetUp();
        UIColorManager::Get()->ApplyBuiltinTheme("Dark V5", false);
    }

    SongView& MakeIdeaView()
    {
        SongView& v = MakeView();
        v.editing_mode = 4;
        v.RebuildLayout();
        return v;
    }

    // The codes of the controls whose availability answer is yes.
    std::set<std::string> Available(SongView& v, const Track* track)
    {
        List& list = *BandOf(track)->controls;
        std::set<std::string> out;
        for (mini_element_info* item : list)
        {
            if (item->draw != nullptr) item->available = item->draw(item, nullptr, &v) ? 1 : 0;
            if (item->available != 0) out.insert(Code(item->id));
        }
        return out;
    }

    // Draws one control at (0, 0) into a fresh surface of its size filled with a colour no callback uses.
    PDrawSurface DrawAlone(SongView& v, mini_element_info& item)
    {
        PDrawSurface surface =
            MakeSurface(static_cast<int32_t>(item.width), static_cast<int32_t>(item.height), kUntouched);
        item.x = item.y = 0;
        item.draw(&item, &surface, &v);
        return surface;
    }

    static constexpr uint32_t kUntouched = 0xFF010203;
};

TEST_F(SongViewHeaderControls, EachTrackKindOffersItsOwnControls)
{
    SongView& v = MakeIdeaView();
    // Audio plays inside the program; the others have a MIDI instrument and so no meter or gain slider.
    const struct
    {
        const Track* track;
        std::set<std::string> available;
    } rows[] = {
        {instrument, {"drgM", "name", "mute", "solo", "view", "idea", "gene", "chor", "scal", "abso"}},
        {percussion, {"drgM", "name", "mute", "solo", "idea", "gene"}},
        {guitar, {"drgM", "name", "mute", "solo", "view", "idea", "chor", "scal", "abso"}},
        {rhythm, {"drgM", "name", "mute", "solo", "view", "idea", "chor", "scal", "abso"}},
        {audio, {"drgA", "name", "mute", "solo", "vume", "slid"}},
        {folder, {"name", "mute", "solo", "view", "idea", "gene", "fold", "eye_"}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Available(v, row.track), row.available) << row.track->name.String();

    // Without the Idea flag an instrument track's Generate button goes; a folder's stays.
    instrument->ideaEnabled = 0;
    folder->ideaEnabled = 0;
    EXPECT_EQ(Available(v, instrument).count("gene"), 0u);
    EXPECT_EQ(Available(v, folder).count("gene"), 1u);
}

TEST_F(SongViewHeaderControls, TitlesTakeTheWidthOfTheirTextAndMemberNamesEightHundred)
{
    SongView& v = MakeView();
    mini_element_info* timeline = Find(v.header_items_2, "name");
    ASSERT_NE(timeline, nullptr);
    EXPECT_FLOAT_EQ(timeline->width, 120); // as built
    timeline->draw(timeline, nullptr, &v);
    ASSERT_TRUE(v.timeline_title_text);
    EXPECT_EQ(v.timeline_title_text->Text(), PString("Timeline"));
    EXPECT_FLOAT_EQ(timeline->width, static_cast<float>(v.timeline_title_text->GetWidth()));
    EXPECT_LT(timeline->width, 120);

    mini_element_info* name = Find(*BandOf(guitar)->controls, "name");
    name->draw(name, nullptr, &v);
    ASSERT_TRUE(name->text);
    EXPECT_EQ(name->text->Text(), PString("Guitar"));
    EXPECT_FLOAT_EQ(name->width, static_cast<float>(name->text->GetWidth()));

    instrument->SetInComposite(true);
    song.showCompositeTrack = 1;
    v.RebuildLayout();
    mini_element_info* member = Find(v.header_items_3, "trnm");
    ASSERT_NE(member, nullptr);
    member->draw(member, nullptr, &v);
    EXPECT_FLOAT_EQ(member->width, 800);
    // Without a track a name reads "???".
    member->track = nullptr;
    member->draw(member, nullptr, &v);
    EXPECT_EQ(v.composite_row_text->Text(), PString("???"));
}

TEST_F(SongViewHeaderControls, ThePluginDeliverableNeverOffersThePluginButton)
{
    PluginSongViewHost pluginHost;
    view = std::make_unique<SongView>(&editor, &pluginHost);
    view->SetSong(&song);
    for (const Track* track : {instrument, percussion, guitar, rhythm, audio, folder})
        EXPECT_EQ(Available(*view, track).count("vst "), 0u) << track->name.String();
    // The view reads its host until it goes: it goes first.
    view.reset();
}

TEST_F(SongViewHeaderControls, MuteAndSoloColoursFollowTheSongsSoloState)
{
    SongView& v = MakeView();
    const uint32_t normal = song_theme::Colour(song_theme::kButtonBackground);
    auto muteBackground = [&](Track* track)
    {
        mini_element_info* mute = Find(*BandOf(track)->controls, "mute");
        return DrawAlone(v, *mute).PixelAt(1, 1);
    };
    // The fixture's Bass is solo, Strings muted.
    EXPECT_EQ(muteBackground(childSoloed), normal);
    EXPECT_EQ(muteBackground(childMuted), 0xFFFF5050u);
    EXPECT_EQ(muteBackground(instrument), 0xFFAF5050u);
    // A folder is never silenced by another track's solo, nor is the preview track.
    EXPECT_EQ(muteBackground(folder), normal);
    instrument->id = Track::kPreviewTrackId;
    EXPECT_EQ(muteBackground(instrument), normal);
    // A solo track that is also muted shows the plain colours.
    childSoloed->muted = 1;
    EXPECT_EQ(muteBackground(childSoloed), normal);
    // The red backgrounds take a black icon.
    mini_element_info* strings = Find(*BandOf(childMuted)->controls, "mute");
    EXPECT_EQ(header_colours::Mute(*strings).graphics, 0xFF000000u);

    mini_element_info* solo = Find(*BandOf(childSoloed)->controls, "solo");
    EXPECT_EQ(DrawAlone(v, *solo).PixelAt(1, 1), 0xFF50FF50u);
    // The four corner pixels stay as they were.
    EXPECT_EQ(DrawAlone(v, *solo).PixelAt(0, 0), kUntouched);
}

TEST_F(SongViewHeaderControls, TheMasterButtonsShowWhichMasterTrackIsActive)
{
    SongView& v = MakeView();
    mini_element_info* a = Find(v.header_items_1, "AAAA");
    mini_element_info* b = Find(v.header_items_1, "BBBB");
    ASSERT_TRUE(a != nullptr && b != nullptr);
    // The expected picture: the icon in the colour, centred, without a box.
    auto expected = [&](const mini_element_info& item, const char* code, uint32_t colour)
    {
        PDrawSurface surface =
            MakeSurface(static_cast<int32_t>(item.width), static_cast<int32_t>(item.height), kUntouched);
        PDrawSurface* icon = GetIconBitmap(CodeOf(code), colour, static_cast<int>(item.height) + 6, 0);
        const float left = std::floor((item.width - static_cast<float>(icon->Width())) / 2);
        const float top = std::floor((item.height - static_cast<float>(icon->Height())) / 2);
        surface.DrawBitmap(icon,
                           PRect{left, top, left + static_cast<float>(icon->Width()),
                                 top + static_cast<float>(icon->Height())},
                           pixel_mode::Blend);
        return surface;
    };
    const uint32_t lit = header_colours::Lit().graphics;
    const uint32_t plain = header_colours::Normal().graphics;
    song.activeMasterTrack = 0;
    EXPECT_TRUE(SameSurfaces(DrawAlone(v, *a), expected(*a, "Abox", lit)));
    EXPECT_TRUE(SameSurfaces(DrawAlone(v, *b), expected(*b, "Bout", plain)));
    song.activeMasterTrack = 1;
    EXPECT_TRUE(SameSurfaces(DrawAlone(v, *a), expected(*a, "Aout", plain)));
    EXPECT_TRUE(SameSurfaces(DrawAlone(v, *b), expected(*b, "Bbox", lit)));
}

TEST_F(SongViewHeaderControls, AHiddenCompositeMemberIsStruckThroughInRed)
{
    instrument->SetInComposite(true);
    song.showCompositeTrack = 1;
    SongView& v = MakeView();
    mini_element_info* edit = Find(v.header_items_3, "tred");
    ASSERT_NE(edit, nullptr);
    auto reds = [&](float size)
    {
        edit->width = edit->height = size;
        const PDrawSurface surface = DrawAlone(v, *edit);
        int count = 0;
        for (int y = 0; y < surface.Height(); ++y)
            for (int x = 0; x < surface.Width(); ++x)
                if (surface.PixelAt(x, y) == 0xFFFF0000) ++count;
        return count;
    };
    instrument->compositeMode = 1;
    EXPECT_EQ(reds(16), 0);
    instrument->compositeMode = 2;
    EXPECT_GT(reds(16), 0);
    // An icon of six pixels or less has no room for the stroke.
    EXPECT_EQ(reds(6), 0);
}

TEST_F(SongViewHeaderControls, ColourBarsRaiseTheTracksSaturation)
{
    // A colour with the saturation wanted after the trip through OKLCh, and the bar's saturation.
    auto withSaturation = [](uint8_t wanted)
    {
        uint8_t r = 0, g = 0, b = 0;
        HSVToRGB(100, wanted, 200, &r, &g, &b);
        const uint32_t argb = 0xFF000000u | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
        LCHColor lch;
        ColorToHCL(&argb, &lch.hue, &lch.chroma, &lch.lightness, &lch.alpha);
        return lch;
    };
    auto saturation = [](uint32_t argb)
    {
        uint8_t h = 0, s = 0, v = 0;
        RGBToHSV(static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                 static_cast<uint8_t>(argb), &h, &s, &v);
        return s;
    };
    Track& t = *instrument;
    t.colour = withSaturation(220);
    const uint8_t start = saturation(t.colour.ToARGB());
    ASSERT_GE(start, 215);
    for (uint8_t selected : {0, 1})
    {
        t.selected = selected;
        EXPECT_EQ(saturation(header_colours::TrackBar(t)), 255) << int{selected};
    }
    t.colour = withSaturation(200);
    const uint8_t lower = saturation(t.colour.ToARGB());
    ASSERT_LT(lower, 215);
    t.selected = 1;
    EXPECT_EQ(saturation(header_colours::TrackBar(t)), 255);
    t.selected = 0;
    EXPECT_NEAR(saturation(header_colours::TrackBar(t)), lower + 40, 1);
}

TEST_F(SongViewHeaderControls, NoteKindButtonsShowTheTracksNoteSummary)
{
    SongView& v = MakeView();
    List& list = *BandOf(instrument)->controls;
    mini_element_info* chord = Find(list, "chor");
    ASSERT_NE(chord, nullptr);
    ASSERT_TRUE(chord->button);
    UILightWeightButton& button = *chord->button;
    const uint32_t full = song_theme::Colour(song_theme::kChordNote);
    const uint32_t half = (full & 0xFF000000) | (((full >> 16) & 0xFF) * 129 / 256) << 16 |
                          (((full >> 8) & 0xFF) * 129 / 256) << 8 | (full & 0xFF) * 129 / 256;
    EXPECT_EQ(button.label, PString("Chord+"));
    EXPECT_EQ(button.label_color, 0xFFFFFFFFu);
    // The summary byte the track keeps picks the colour at every draw.
    const struct
    {
        uint8_t summary;
        uint32_t fill;
    } rows[] = {{0, 0xFF000000}, {1, half}, {2, full}};
    for (const auto& row : rows)
    {
        instrument->noteKindChord = row.summary;
        EXPECT_EQ(button.colors[button.CurrentState()], row.fill) << int{row.summary};
    }
    // The three keep their widths whatever the header's width, and come as 'chor', 'scal', 'abso'.
    v.LayoutTrackHeaderControls(list, 0, 0, 30, 400);
    EXPECT_FLOAT_EQ(chord->width, PFontManager::ScaleSize(3.5f));
    EXPECT_FLOAT_EQ(Find(list, "abso")->width, PFontManager::ScaleSize(2.0f));
    EXPECT_EQ(Find(list, "scal")->button->label, PString("Scale+"));
    EXPECT_EQ(Find(list, "abso")->button->label, PString("Abs"));

    // Drawn with all notes chord-relative, nothing of the box is opaque black.
    instrument->noteKindChord = 2;
    PDrawSurface surface = MakeSurface(200, 60, 0xFF202020);
    for (mini_element_info* item : list)
        item->visible = item == chord ? 1 : 0;
    v.DrawHeaderControls(list, &surface);
    const PRect r = button.rect;
    EXPECT_FLOAT_EQ(r.left, chord->x);
    for (int x = static_cast<int>(r.left) + 1; x < static_cast<int>(r.right) - 1; ++x)
        EXPECT_NE(surface.PixelAt(x, static_cast<int>(r.bottom) - 2), 0xFF000000u) << x;
}

bool CountingDraw(mini_element_info* item, PDrawSurface* surface, SongView*)
{
    if (surface != nullptr) item->index += 1;
    return true;
}

TEST_F(SongViewHeaderControls, DrawingTakesTheFirstOfBitmapSliderButtonElementAndCallback)
{
    SongView& v = MakeView();
    PDrawSurface red = MakeSurface(4, 4, 0xFFFF0000);
    PDrawSurface blue = MakeSurface(4, 4, 0xFF0000FF);
    List list;
    auto* item = new mini_element_info(FourCC("test"), static_cast<Track*>(nullptr), CountingDraw, 4, 4);
    list.AddItem(item);
    PDrawSurface surface = MakeSurface(8, 8, kUntouched);

    v.DrawHeaderControls(list, &surface);
    EXPECT_EQ(item->index, 1); // only a callback: it draws
    item->bitmap = &red;
    item->bitmap_alt = &blue;
    v.DrawHeaderControls(list, &surface);
    EXPECT_EQ(item->index, 1);
    // Blending an opaque image may leave the last bit of a channel.
    auto mostly = [](uint32_t pixel, int shift) { return ((pixel >> shift) & 0xFF) >= 0xFE; };
    EXPECT_TRUE(mostly(surface.PixelAt(1, 1), 16)) << std::hex << surface.PixelAt(1, 1);
    item->use_alt_bitmap = 1;
    v.DrawHeaderControls(list, &surface);
    EXPECT_TRUE(mostly(surface.PixelAt(1, 1), 0)) << std::hex << surface.PixelAt(1, 1);
    EXPECT_FALSE(mostly(surface.PixelAt(1, 1), 16));

    // An unavailable or hidden control is neither drawn nor hit.
    item->bitmap = nullptr;
    for (auto [visible, available] : {std::pair{0, 1}, std::pair{1, 0}})
    {
        item->visible = static_cast<uint8_t>(visible);
        item->available = static_cast<uint8_t>(available);
        v.DrawHeaderControls(list, &surface);
        EXPECT_EQ(item->index, 1);
        EXPECT_FALSE(item->Hits(1, 1));
    }
    item->visible = item->available = 1;
    EXPECT_TRUE(item->Hits(0, 0));
    EXPECT_FALSE(item->Hits(4, 0)); // right and bottom edges are outside
    EXPECT_FALSE(item->Hits(0, 4));
}

TEST_F(SongViewHeaderControls, OneRowTrackHeaderKeepsTheIdeaButtonBesideSolo)
{
    SongView& v = MakeIdeaView();
    List& list = *BandOf(instrument)->controls;
    const float g = PFontManager::ScaleSize(0.2f);
    const float twoRows =
        std::max(Find(list, "solo")->height, Find(list, "mute")->height) + Find(list, "name")->height + g;
    v.LayoutTrackHeaderControls(list, 0, 0, 200, twoRows);
    EXPECT_EQ(Find(list, "gene")->visible, 1);
    EXPECT_FLOAT_EQ(Find(list, "idea")->y, Find(list, "mute")->y);

    v.LayoutTrackHeaderControls(list, 0, 0, 200, twoRows - 1);
    mini_element_info* solo = Find(list, "solo");
    mini_element_info* idea = Find(list, "idea");
    EXPECT_FLOAT_EQ(idea->x, solo->x + solo->width + g);
    EXPECT_EQ(idea->visible, 1);
    EXPECT_FLOAT_EQ(Find(list, "name")->x, idea->x + idea->width + g);
    // The folder buttons are unavailable here, so they are not drawn whatever their visibility says.
    for (const char* hidden : {"view", "vst ", "enve", "gene", "chor", "scal", "abso"})
        EXPECT_EQ(Find(list, hidden)->visible, 0) << hidden;
}

// The separators under a track band follow the theme's "Track separator height".
TEST_F(SongViewHeaderControls, SeparatorThicknessComesFromTheTheme)
{
    SongView& v = MakeView();
    UIColorManager* colours = UIColorManager::Get();
    const uint32_t entry = song_theme::kTrackSeparatorHeight << 16 | 0xFFFF;
    ASSERT_EQ(SongView::SeparatorThickness(), 1);
    const uint32_t line = song_theme::Colour(song_theme::kTrackSeparatorLine);
    const segmentinfo& band = *BandOf(instrument);
    auto rowsOfLine = [&](int x)
    {
        PDrawSurface surface = MakeSurface(1000, 700, 0xFF000000);
        v.SetFrame(PRect{0, 0, 1000, 700});
        v.Draw(&surface);
        int rows = 0;
        for (int y = band.y + band.height - 1; y > band.y && surface.PixelAt(x, y) == line; --y)
            ++rows;
        return rows;
    };
    const int headerX = v.header_width / 2;
    const int laneX = band.x + 20;
    // Default: a shaded line under the header, one separator row under the lane.
    EXPECT_EQ(rowsOfLine(headerX), 0);
    EXPECT_EQ(rowsOfLine(laneX), 1);
    const struct
    {
        uint32_t value;
        int rows;
    } rows[] = {{3, 4}, {20, 15}};
    for (const auto& row : rows)
    {
        ASSERT_TRUE(colours->SetValue(entry, row.value));
        EXPECT_EQ(SongView::SeparatorThickness(), row.rows);
        EXPECT_EQ(rowsOfLine(headerX), row.rows) << row.value;
        EXPECT_EQ(rowsOfLine(laneX), row.rows) << row.value;
    }
    colours->SetValue(entry, 0);
}

// A track lane tall enough for readable key rows shows its keyboard at the header's right edge, unless the
// track's "Show keyboard" is off or the song is in the DAW view.
TEST_F(SongViewHeaderControls, TheKeyboardStripFollowsShowKeyboardAndTheDAWView)
{
    instrument->laneHeight = 1500;
    SongView& v = MakeView();
    const segmentinfo& band = *BandOf(instrument);
    ASSERT_NE(band.piano_roll, nullptr);
    auto strip = [&]
    {
        PDrawSurface surface = MakeSurface(1000, 1700, 0xFF000000);
        v.SetFrame(PRect{0, 0, 1000, 1700});
        v.Draw(&surface); // the lane's first paint lays out its rows
        v.Draw(&surface);
        std::vector<uint32_t> column;
        for (int y = band.y + 40; y < band.y + band.height - 40; ++y)
            column.push_back(surface.PixelAt(v.header_width - 6, y));
        return column;
    };
    const std::vector<uint32_t> shown = strip();
    EXPECT_GT(std::set<uint32_t>(shown.begin(), shown.end()).size(), 1u);
    instrument->showKeyboard = 0;
    const std::vector<uint32_t> off = strip();
    EXPECT_NE(off, shown);
    instrument->showKeyboard = 1;
    song.dawView = 1;
    EXPECT_EQ(strip(), off);
}

// The editor's meter thread calls the view's redraw until the view goes; a view without a window only lets
// the tick pass.
TEST_F(SongViewHeaderControls, TheMeterRedrawLeavesTheEditorWithTheView)
{
    SongView& v = MakeView();
    v.InstallTrackMeterRedraw();
    editor.Meters().RedrawTrackMeters();
    view.reset();
    // A tick after the view is gone reaches nothing of it.
    editor.Meters().RedrawTrackMeters();
    SUCCEED();
}
// A hosted instrument's meter reads its instance's levels through the reader the standalone installs; without
// a reader, for an instance the reader does not know, for an instrument that is no plug-in and in the plug-in
// deliverable it shows nothing.
TEST_F(SongViewHeaderControls, AHostedInstrumentsMeterShowsItsInstancesLevels)
{
    constexpr instrument_id kPlaying = 0x30000100;
    constexpr instrument_id kOther = 0x20000200;
    int reads = 0;
    const auto reader = [&reads](uint32_t instance, float& left, float& right)
    {
        ++reads;
        if (instance == kPlaying)
        {
            left = 0.9f;
            right = 0.25f;
            return true;
        }
        // A reader that fails may have written into the levels: the editor must not show them.
        left = right = 0.7f;
        return false;
    };
    const auto drawn = [](float left, float right)
    {
        PDrawSurface surface = MakeSurface(80, 5, kUntouched);
        DrawLevelMeter(&surface, PRect{0, 0, 80, 5}, left, right);
        return surface;
    };
    const PDrawSurface silent = drawn(0, 0);
    const PDrawSurface playing = drawn(0.9f, 0.25f);
    ASSERT_FALSE(SameSurfaces(silent, playing));

    SongView& v = MakeView();
    mini_element_info meter(FourCC("vume"), instrument, DrawVolumeMeter, 80, 5);
    const struct
    {
        int32_t kind;
        instrument_id instance;
        bool withReader;
        const PDrawSurface& shows;
        const char* what;
    } cases[] = {
        {InstrumentKind::kVST3Instrument, kPlaying, true, playing, "VST3 instance"},
        {InstrumentKind::kVSTInstrument, kPlaying, true, playing, "VST2 instance"},
        {InstrumentKind::kVST3Instrument, kOther, true, silent, "an instance the reader does not know"},
        {InstrumentKind::kVST3Instrument, 0, true, silent, "no instance"},
        {InstrumentKind::kVST3Instrument, kPlaying, false, silent, "no reader installed"},
        {InstrumentKind::kMIDI, kPlaying, true, silent, "a MIDI device preset"},
    };
    for (const auto& c : cases)
    {
        editor.Meters().SetHostedLevelsReader(c.withReader ? LevelMeters::HostedLevelsReader(reader)
                                                           : nullptr);
        instrument->instrument.kind = c.kind;
        instrument->instrument.pluginInstance = c.instance;
        EXPECT_TRUE(SameSurfaces(DrawAlone(v, meter), c.shows)) << c.what;
    }

    // The plug-in hosts nothing: its meters never ask.
    PluginSongViewHost pluginHost;
    view = std::make_unique<SongView>(&editor, &pluginHost);
    view->SetSong(&song);
    editor.Meters().SetHostedLevelsReader(reader);
    instrument->instrument.kind = InstrumentKind::kVST3Instrument;
    instrument->instrument.pluginInstance = kPlaying;
    reads = 0;
    EXPECT_TRUE(SameSurfaces(DrawAlone(*view, meter), silent));
    EXPECT_EQ(reads, 0);
    view.reset();
    editor.Meters().SetHostedLevelsReader(nullptr);
}
} // namespace
} // namespace song_view_header_controls_test
