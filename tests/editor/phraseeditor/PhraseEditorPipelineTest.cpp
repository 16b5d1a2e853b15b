// The drawing pipeline's marks and passes: the drop marks, the "Edited" badge, the two passes of an editable
// lane, the stack levels, the selection colour by keyboard focus and the waveform of audio phrases.
#include "PhraseEditorFixture.h"

#include "editor/KeyboardFocusHandler.h"
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorTheme.h"
#include "fileio/AudioFile.h"
#include "fileio/AudioSamplePool.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/song/Song.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/PixelTable.h"
#include "ui/toolkit/UIColorManager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace phrase_editor_pipeline_test
{

using namespace editing_flags;

namespace
{
constexpr uint32_t kEditedDefinition = 0x200000;
constexpr uint32_t kWorkspaceToken = 0x200000;

class PhraseEditorPipeline : public testing::Test
{
protected:
    void SetUp() override
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        UIColorManager::Get();
    }

    static PDrawSurface Paint(PhraseEditorElement2& element, int width, int height)
    {
        PDrawSurface surface = MakeSurface(width, height, 0xFF000000);
        element.SetFrame(PRect{0, 0, static_cast<float>(width), static_cast<float>(height)});
        element.Draw(&surface);
        return surface;
    }

    static bool Differ(const PDrawSurface& a, const PDrawSurface& b, PRect area)
    {
        for (int y = static_cast<int>(area.top); y < static_cast<int>(area.bottom); ++y)
            for (int x = static_cast<int>(area.left); x < static_cast<int>(area.right); ++x)
                if (a.PixelAt(x, y) != b.PixelAt(x, y)) return true;
        return false;
    }

    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
};

// The phrase editor page over one phrase: keyboard, grid, rows of 8 pixels.
void SetUpPage(PhraseEditorElement2& element, PhraseInstance* phrase)
{
    element.keyboardWidth = 36;
    element.AddPhraseInstance(phrase);
    element.SetTickRange(0, 2048);
    element.SetRowHeight(8);
    element.SetNoteAreaHeight(120);
    element.ComputeNoteRange();
    element.ZoomToFitWidth(256);
}

std::unique_ptr<PhraseInstance> Tune()
{
    return MakeInstance(0, 2048,
                        {{0, 256, 60}, {256, 256, 64}, {512, 512, 67}, {1024, 512, 65}, {1536, 512, 62}});
}
} // namespace

// An edited phrase on the phrase editor page shows the "Edited" badge; a drop-position marker lies over it.
TEST_F(PhraseEditorPipeline, EditedBadgeAndDropMarkerGolden)
{
    auto phrase = Tune();
    phrase->definition.flags |= kEditedDefinition;
    PhraseEditorElement2 element(nullptr, 0x30074393, EM_EDIT_NOTES);
    SetUpPage(element, phrase.get());
    element.markerTop = 40;
    element.markerBottom = 100;
    element.markerLeft = 150;
    element.markerRight = 190;
    EXPECT_TRUE(MatchesGolden(Paint(element, 300, 120), "phrase_editor_badge_drop_marker"));
}

// The badge is for a single own phrase marked edited, never in the rhythm mode, with tracks or with bit 49;
// the painter's status text shows whenever its flag is set.
TEST_F(PhraseEditorPipeline, TheBadgeShowsOnlyForOneEditedOwnPhraseOrAStatus)
{
    struct Case
    {
        const char* what;
        bool edited;
        EditingMode2 mode;
        bool secondInstance, noBadgeBit, status;
        bool shown;
    };
    const Case cases[] = {
        {"one edited phrase", true, EM_EDIT_NOTES, false, false, false, true},
        {"not edited", false, EM_EDIT_NOTES, false, false, false, false},
        {"the rhythm mode", true, EM_EDIT_RHYTHM, false, false, false, false},
        {"two phrases", true, EM_EDIT_NOTES, true, false, false, false},
        {"bit 49", true, EM_EDIT_NOTES, false, true, false, false},
        {"a status text", false, EM_EDIT_RHYTHM, true, true, true, true},
    };
    const PRect badgeArea{44, 8, 90, 20};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto phrase = Tune();
        auto other = MakeInstance(0, 256, {});
        auto paint = [&](bool withCondition)
        {
            phrase->definition.flags = withCondition && c.edited ? kEditedDefinition : 0;
            PhraseEditorElement2 element(nullptr, 0x30074393 | (c.noBadgeBit ? EF_NO_EDITED_BADGE : 0),
                                         c.mode);
            SetUpPage(element, phrase.get());
            if (c.secondInstance) element.AddPhraseInstance(other.get());
            if (withCondition && c.status)
            {
                element.painterStatus = 1;
                element.painterStatusText = "Generating";
            }
            return Paint(element, 300, 120);
        };
        EXPECT_EQ(Differ(paint(true), paint(false), badgeArea), c.shown);
    }
    // With tracks there is no badge, whatever the phrase says.
    Track track(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    PhraseInstance* onTrack = Tune().release();
    onTrack->track = &track;
    track.phrases.AddItem(onTrack);
    auto paintLane = [&](uint32_t definitionFlags)
    {
        onTrack->definition.flags = definitionFlags;
        PhraseEditorElement2 element(nullptr, 0x30074393, EM_LANE_EDIT);
        element.keyboardWidth = 36;
        element.AddTrack(&track);
        element.SetTickRange(0, 2048);
        element.SetRowHeight(8);
        element.SetNoteAreaHeight(120);
        element.ComputeNoteRange();
        element.ZoomToFitWidth(256);
        return Paint(element, 300, 120);
    };
    EXPECT_FALSE(Differ(paintLane(kEditedDefinition), paintLane(0), badgeArea));
}

// On a light workspace the badge's box and text turn dark.
TEST_F(PhraseEditorPipeline, TheBadgeTurnsDarkOnALightWorkspace)
{
    UIColorManager* colours = UIColorManager::Get();
    const uint32_t saved = colours->GetColor(kWorkspaceToken);
    const uint32_t link = colours->GetLink(kWorkspaceToken);
    auto paintOn = [&](uint32_t workspace)
    {
        EXPECT_TRUE(colours->SetValue(kWorkspaceToken, workspace));
        auto phrase = MakeInstance(0, 2048, {});
        phrase->definition.flags = kEditedDefinition;
        PhraseEditorElement2 element(nullptr, 0, EM_EDIT_NOTES);
        SetUpPage(element, phrase.get());
        element.keyboardWidth = 0;
        return Paint(element, 120, 40);
    };
    // 120 of each channel is light (76 + 152 + 28 = 256 times the level), 119 dark.
    const PDrawSurface light = paintOn(0xFF787878);
    const PDrawSurface dark = paintOn(0xFF777777);
    EXPECT_TRUE(colours->SetValue(kWorkspaceToken, link != 0 ? link : saved));
    // Light ground: dark text and box only (nothing lighter than the ground); dark ground: the reverse.
    uint32_t lightMin = 0xFF, lightMax = 0, darkMin = 0xFF, darkMax = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
        {
            lightMin = std::min(lightMin, light.PixelAt(x, y) & 0xFF);
            lightMax = std::max(lightMax, light.PixelAt(x, y) & 0xFF);
            darkMin = std::min(darkMin, dark.PixelAt(x, y) & 0xFF);
            darkMax = std::max(darkMax, dark.PixelAt(x, y) & 0xFF);
        }
    EXPECT_LT(lightMin, 0x60u);
    EXPECT_EQ(lightMax, 0x78u);
    EXPECT_GT(darkMax, 0xA0u);
    EXPECT_EQ(darkMin, 0x77u);
}

// The drop-position marker: 4-pixel dashes along its top or its left edge, the last one cut, or a solid bar
// with a tinted area; none when its top is 0.
TEST_F(PhraseEditorPipeline, DropMarkerDashesAndBar)
{
    const uint32_t red = 0xFFFF5555, white = 0xFFFFFFFF;
    auto paint = [&](float top, float bottom, float left, float right, bool dashed, bool horizontal)
    {
        PhraseEditorElement2 element(nullptr, 0, EM_EDIT_NOTES);
        element.SetTickRange(0, 1024);
        element.markerTop = top;
        element.markerBottom = bottom;
        element.markerLeft = left;
        element.markerRight = right;
        element.markerDashed = dashed ? 1 : 0;
        element.markerHorizontal = horizontal ? 1 : 0;
        PDrawSurface surface = MakeSurface(40, 40, 0xFF000000);
        element.SetFrame(PRect{0, 0, 40, 40});
        element.Draw(&surface);
        return surface;
    };
    const PDrawSurface across = paint(10, 30, 2, 13, true, true);
    for (int x = 2; x < 13; ++x)
        for (int y : {9, 10})
            EXPECT_EQ(across.PixelAt(x, y), (x - 2) / 4 % 2 == 0 ? red : white) << x << "," << y;
    EXPECT_NE(across.PixelAt(13, 10), red) << "the last dash is cut at the right end";
    EXPECT_NE(across.PixelAt(5, 11), red) << "two pixels tall";

    const PDrawSurface down = paint(10, 21, 20, 30, true, false);
    for (int y = 10; y < 21; ++y)
        for (int x : {19, 20})
            EXPECT_EQ(down.PixelAt(x, y), (y - 10) / 4 % 2 == 0 ? red : white) << x << "," << y;
    EXPECT_NE(down.PixelAt(20, 21), red);

    const PDrawSurface bar = paint(10, 30, 20, 30, false, false);
    const uint32_t active = phrase_theme::Colour(phrase_theme::kGlobalSelectionActive);
    EXPECT_EQ(bar.PixelAt(19, 15), active);
    EXPECT_EQ(bar.PixelAt(20, 15), active);
    EXPECT_NE(bar.PixelAt(25, 15), active) << "the area is only tinted";
    EXPECT_NE(bar.PixelAt(25, 15), paint(0, 30, 20, 30, false, false).PixelAt(25, 15));

    const PDrawSurface none = paint(0, 30, 20, 30, false, false);
    const PDrawSurface plain = paint(0, 0, 0, 0, false, false);
    EXPECT_FALSE(Differ(none, plain, PRect{0, 0, 40, 40})) << "a marker whose top is 0 is not drawn";
}

// A compact drop strip hatches its frame while a message is dragged over it: green when it would take it, red
// when not, nothing otherwise or without the strip's bit.
TEST_F(PhraseEditorPipeline, ACompactDropStripHatchesByTheDragState)
{
    auto paint = [&](EditingFlags2 flags, int state)
    {
        PhraseEditorElement2 element(nullptr, flags, EM_DISPLAY);
        element.SetTickRange(0, 1024);
        element.SetNoteAreaHeight(20);
        element.ZoomToFitWidth(40);
        element.dropMarkerState = state;
        PDrawSurface surface = MakeSurface(40, 20, 0xFF000000);
        element.SetFrame(PRect{0, 0, 40, 20});
        element.Draw(&surface);
        return surface;
    };
    const PDrawSurface idle = paint(EF_COMPACT | EF_DROP_STRIP, 0);
    const PDrawSurface accepting = paint(EF_COMPACT | EF_DROP_STRIP, 1);
    const PDrawSurface refusing = paint(EF_COMPACT | EF_DROP_STRIP, 2);
    const PRect inside{1, 1, 39, 19};
    EXPECT_TRUE(Differ(accepting, idle, inside));
    EXPECT_FALSE(Differ(accepting, idle, PRect{0, 0, 40, 1})) << "the frame's edge stays clear";
    EXPECT_FALSE(Differ(paint(EF_COMPACT, 1), idle, inside));
    EXPECT_FALSE(Differ(paint(EF_DROP_STRIP, 1), paint(EF_DROP_STRIP, 0), inside));
    // Every hatched pixel leans to green, or to red.
    int green = 0, red = 0;
    for (int y = 1; y < 19; ++y)
        for (int x = 1; x < 39; ++x)
        {
            if (accepting.PixelAt(x, y) != idle.PixelAt(x, y))
                green += ((accepting.PixelAt(x, y) >> 8) & 0xFF) > ((accepting.PixelAt(x, y) >> 16) & 0xFF);
            if (refusing.PixelAt(x, y) != idle.PixelAt(x, y))
                red += ((refusing.PixelAt(x, y) >> 16) & 0xFF) > ((refusing.PixelAt(x, y) >> 8) & 0xFF);
        }
    EXPECT_GT(green, 20);
    EXPECT_GT(red, 20);
}

// On a lane where every phrase is editable the boxes are painted first and the notes over them, so that a
// later phrase's box does not hide the notes of an earlier phrase reaching under it. The bit is back after
// the paint.
TEST_F(PhraseEditorPipeline, AnEditableLanePaintsTheBoxesFirstAndTheNotesOverThem)
{
    Track track(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    PhraseInstance* first = MakeInstance(0, 1536, {{0, 1536, 60}}).release();
    PhraseInstance* second = MakeInstance(768, 1024, {{256, 256, 64}}).release();
    for (PhraseInstance* phrase : {first, second})
    {
        phrase->track = &track;
        track.phrases.AddItem(phrase);
    }
    const EditingFlags2 lane = 0x5B0B | EF_EDIT_ALL_INSTANCES;
    PhraseEditorElement2 element(nullptr, lane, EM_DISPLAY);
    element.SetOverlapStyle(2);
    element.AddTrack(&track);
    element.SetTickRange(0, 2048);
    element.SetPitchPadding(4);
    element.SetRowHeight(6);
    element.SetNoteAreaHeight(120);
    element.ComputeNoteRange();
    element.ZoomToFitWidth(256);
    const PDrawSurface picture = Paint(element, 256, 120);
    EXPECT_EQ(element.flags, lane);
    float left = 0, top = 0, right = 0, bottom = 0;
    element.GetNoteRect(first, first->rendered_notes.EventAt(0), &left, &top, &right, &bottom);
    const int y = static_cast<int>(std::floor((top + bottom) / 2));
    // The long note looks the same beside the second box and under it.
    const int outside = static_cast<int>(left) + 20;
    const int under = static_cast<int>(element.GetPhraseBox(second).left) + 30;
    EXPECT_EQ(picture.PixelAt(under, y), picture.PixelAt(outside, y));
}

// Phrases stacked at one tick count up in paint order, across tracks too; the hit test finds each one by its
// tab, 8 pixels further right per level.
TEST_F(PhraseEditorPipeline, StackedPhrasesCountUpAndAreFoundByTheirTabs)
{
    auto a = MakeInstance(256, 512, {{0, 256, 60}});
    auto b = MakeInstance(256, 512, {{0, 256, 62}});
    auto c = MakeInstance(256, 256, {{0, 128, 64}});
    auto d = MakeInstance(1024, 512, {{0, 256, 60}});
    PhraseEditorElement2 element(nullptr, EF_KEYBOARD, EM_DISPLAY);
    // In the block view no header square lies over the tabs.
    element.SetBlockDisplay(true);
    for (PhraseInstance* phrase : {a.get(), b.get(), c.get(), d.get()})
        element.AddPhraseInstance(phrase);
    element.SetTickRange(0, 2048);
    element.SetRowHeight(6);
    element.SetNoteAreaHeight(120);
    element.ComputeNoteRange();
    element.ZoomToFitWidth(256);
    Paint(element, 256, 120);
    EXPECT_EQ(a->stack_level, 0);
    EXPECT_EQ(b->stack_level, 1);
    EXPECT_EQ(c->stack_level, 2);
    EXPECT_EQ(d->stack_level, 0);
    for (PhraseInstance* phrase : {a.get(), b.get(), c.get()})
    {
        const PRect box = element.GetPhraseBox(phrase);
        PhraseInstance* hit = nullptr;
        ASSERT_TRUE(
            element.FindPhraseAt(PPoint{box.left + 8.0f * phrase->stack_level + 4, box.top - 6}, &hit));
        EXPECT_EQ(hit, phrase);
    }
}

// A selected phrase's background is the active selection colour while the keyboard works on the workspace,
// and the inactive one when the focus is elsewhere or the window is not active.
TEST_F(PhraseEditorPipeline, TheSelectionColourFollowsTheWorkspaceFocus)
{
    Track track(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    PhraseInstance* phrase = MakeInstance(256, 1024, {{0, 256, 62}}).release();
    phrase->track = &track;
    phrase->selected = 1;
    track.phrases.AddItem(phrase);
    auto paint = [&]
    {
        PhraseEditorElement2 element(nullptr, 0x5B0B, EM_DISPLAY);
        element.AddTrack(&track);
        element.SetTickRange(0, 1536);
        element.SetPitchPadding(4);
        element.SetRowHeight(6);
        element.SetNoteAreaHeight(120);
        element.ComputeNoteRange();
        element.ZoomToFitWidth(240);
        return Paint(element, 240, 120);
    };
    KeyboardFocusHandler* focus = editor.GetFocusHandler();
    ASSERT_NE(focus, nullptr);
    ASSERT_EQ(focus->CurrentArea(), FourCC("work"));
    const PDrawSurface active = paint();
    focus->SetEnabled(false);
    const PDrawSurface windowInactive = paint();
    focus->SetEnabled(true);
    focus->SetFocusArea(FourCC("trak"), 0);
    ASSERT_EQ(focus->CurrentArea(), FourCC("trak"));
    const PDrawSurface elsewhere = paint();
    const PRect whole{0, 0, 240, 120};
    EXPECT_TRUE(Differ(active, windowInactive, whole));
    EXPECT_FALSE(Differ(windowInactive, elsewhere, whole));
}

namespace
{
// A stereo clip of four seconds whose left channel swells and whose right channel fades, in the process's
// pool under a built-in name.
int32_t RampClip()
{
    AudioSamplePool* pool = AudioSamplePool::Get();
    const int32_t id = pool->AddSample("#phrase-editor-ramp");
    auto clip = std::make_shared<AudioFile>(size_t{4 * 48000}, 2, 48000);
    std::span<float> samples = clip->Samples();
    for (size_t i = 0; i < clip->FrameCount(); ++i)
    {
        const float share = static_cast<float>(i) / static_cast<float>(clip->FrameCount());
        const float wave = std::sin(static_cast<float>(i) * 0.05f);
        samples[2 * i] = share * wave;
        samples[2 * i + 1] = (1 - share) * wave * 0.8f;
    }
    pool->SetAudioFile(id, clip);
    return id;
}
} // namespace

// An audio lane: each audio phrase shows its clip's waveform, the selected one in light blue, the other in
// the darkened track colour, with the title drawn over it; a phrase whose clip has no peaks keeps its box and
// header only.
TEST_F(PhraseEditorPipeline, AudioPhrasesShowTheirWaveform)
{
    const int32_t id = RampClip();
    Track track(Track::kTypeAudio, 1, nullptr, nullptr, false);
    auto audio = [&](int start, int sample, const char* name)
    {
        PhraseInstance* phrase = MakeInstance(start, 2048, {}).release();
        phrase->definition.flags = PhraseDef::kAudio;
        phrase->definition.audio_sample = sample;
        phrase->definition.name = name;
        phrase->track = &track;
        track.phrases.AddItem(phrase);
        return phrase;
    };
    audio(0, id, "Swell")->selected = 1;
    audio(2048, id, "Again");
    audio(4096, -77, "Missing");
    PhraseEditorElement2 element(nullptr, 0x5B0B, EM_DISPLAY);
    element.AddTrack(&track);
    element.SetTickRange(0, 6144);
    element.SetNoteAreaHeight(80);
    element.ComputeNoteRange();
    element.ZoomToFitWidth(384);
    EXPECT_TRUE(MatchesGolden(Paint(element, 384, 80), "phrase_editor_audio_lane"));
}

// A lane scrolled into an audio phrase starts its waveform at the audio of the view's first tick, by the
// composition's tempo: a composition that follows the host's tempo (or names none) takes the host's, as the
// song plays it, not 120.
TEST_F(PhraseEditorPipeline, AnAudioPhraseScrolledIntoFollowsTheHostsTempoWhereTheSongDoes)
{
    const int32_t id = RampClip();
    const float hostTempo = external_time::Tempo();
    struct restore_tempo
    {
        float tempo;
        ~restore_tempo() { external_time::SetTempo(tempo); }
    } restore{hostTempo};
    auto paint = [&](float rootTempo, float host)
    {
        external_time::SetTempo(host);
        Song song;
        song.rootFragment->tempo = rootTempo;
        auto* track = new Track(Track::kTypeAudio, 1, nullptr, &song, false);
        song.AddTrack(track);
        PhraseInstance* phrase = MakeInstance(0, 8192, {}).release();
        phrase->definition.flags = PhraseDef::kAudio;
        phrase->definition.audio_sample = id;
        phrase->track = track;
        track->phrases.AddItem(phrase);
        PhraseEditorElement2 element(nullptr, 0x5B0B, EM_DISPLAY);
        element.AddTrack(track);
        element.SetTickRange(2048, 8192);
        element.SetNoteAreaHeight(80);
        element.ComputeNoteRange();
        element.ZoomToFitWidth(384);
        return Paint(element, 384, 80);
    };
    const PRect all{0, 0, 384, 80};
    const PDrawSurface at60 = paint(60, 120);
    EXPECT_TRUE(Differ(at60, paint(120, 120), all)) << "the view's first tick lies elsewhere in the audio";
    for (const float rootTempo : {-2.0f, 0.0f})
    {
        SCOPED_TRACE(rootTempo);
        EXPECT_FALSE(Differ(paint(rootTempo, 60), at60, all)) << "the host's 60 BPM";
        EXPECT_FALSE(Differ(paint(rootTempo, 1), paint(120, 1), all))
            << "120 where the host's is not above 1";
    }
}

namespace
{
// An envelope whose first parameter follows its points (pitches), or holds one value.
PhraseController PitchEnvelope(const std::vector<std::pair<int, float>>& points, float constant = -1)
{
    PhraseController envelope;
    envelope.parameters.emplace_back();
    PhraseParameter& first = envelope.parameters.back();
    first.flags = constant >= 0 ? PhraseParameter::kSingleValue : 0;
    first.value = constant;
    for (const auto& [tick, pitch] : points)
        first.curve.AddPoint(tick, pitch);
    return envelope;
}

// The first track's envelope painted over four beats of 24 pixels, rows of 4 pixels from pitch 50.
PDrawSurface PaintTrackEnvelope(Track* track, EditingMode2 mode, bool shown)
{
    PhraseEditorElement2 element(nullptr, 0, mode);
    element.SetShowEnvelope(shown ? 1 : 0);
    element.AddTrack(track);
    element.SetTickRange(0, 1024);
    element.bottomVisiblePitch = 50;
    element.rowHeight = 4;
    element.SetHorizontalZoom(24);
    PDrawSurface surface = MakeSurface(128, 80, 0xFF000000);
    element.SetFrame(PRect{0, 0, 128, 80});
    element.Draw(&surface);
    return surface;
}
} // namespace

// The phrase envelope over the rows: on a lane with the envelope shown in grey, in the track-envelope mode in
// the track's saturated colour with black discs, and in the global mode the song's in black with blue discs.
// The view starts at a point (a disc at the left edge) and ends between two.
TEST_F(PhraseEditorPipeline, EnvelopeCurvesGolden)
{
    Song song;
    auto* track = new Track(Track::kTypeMIDI, 1, nullptr, &song, false);
    song.AddTrack(track);
    track->phraseEnvelope = PitchEnvelope({{0, 50}, {256, 62}, {768, 58}, {1280, 70}, {3000, 55}});
    track->hasPhraseEnvelope = 1;
    song.globalEnvelope = PitchEnvelope({{512, 64}, {1024, 52}});
    PhraseInstance* phrase =
        MakeInstance(256, 1024, {{0, 256, 60}, {256, 256, 64}, {512, 512, 67}}).release();
    phrase->track = track;
    track->phrases.AddItem(phrase);
    PDrawSurface picture = MakeSurface(240, 300, 0xFF000000);
    const std::pair<EditingMode2, float> modes[] = {
        {EM_DISPLAY, 0}, {EM_TRACK_ENVELOPE, 100}, {EM_GLOBAL_ENVELOPE, 200}};
    for (const auto& [mode, top] : modes)
    {
        PhraseEditorElement2 element(nullptr, 0x5B0B, mode);
        element.SetShowEnvelope(1);
        element.AddTrack(track);
        element.SetTickRange(0, 2048);
        element.fixedLowPitch = 48;
        element.fixedRowHeight = 4;
        element.SetNoteAreaHeight(100);
        element.ComputeNoteRange();
        element.ZoomToFitWidth(240);
        element.SetFrame(PRect{0, top, 240, top + 100});
        element.Draw(&picture);
    }
    EXPECT_TRUE(MatchesGolden(picture, "phrase_editor_envelopes"));
}

// A track that keeps no envelope of its own is drawn with a fresh copy of the song's, which it then holds;
// one with its own keeps it.
TEST_F(PhraseEditorPipeline, ATrackWithoutItsOwnEnvelopeTakesTheSongsWhenDrawn)
{
    Song song;
    auto* follower = new Track(Track::kTypeMIDI, 1, nullptr, &song, false);
    auto* owner = new Track(Track::kTypeMIDI, 2, nullptr, &song, false);
    song.AddTrack(follower);
    song.AddTrack(owner);
    song.globalEnvelope = PitchEnvelope({{0, 55}, {512, 67}});
    song.globalEnvelope.name = "Global Phrase Envelope";
    owner->phraseEnvelope = PitchEnvelope({{0, 60}});
    owner->hasPhraseEnvelope = 1;
    for (const EditingMode2 mode : {EM_DISPLAY, EM_TRACK_ENVELOPE})
        for (Track* track : {follower, owner})
        {
            SCOPED_TRACE(track->id);
            follower->phraseEnvelope = PitchEnvelope({});
            PaintTrackEnvelope(track, mode, true);
            const PhraseController& envelope = track->phraseEnvelope;
            ASSERT_EQ(envelope.CountParameters(), 1);
            if (track == follower)
            {
                EXPECT_EQ(envelope.name, "Global Phrase Envelope");
                EXPECT_EQ(envelope.ParameterAt(0)->curve.CountPoints(), 2);
                EXPECT_EQ(track->hasPhraseEnvelope, 0);
            }
            else
                EXPECT_EQ(envelope.ParameterAt(0)->curve.CountPoints(), 1);
        }
}

// An envelope without points is one line from its value at the view's start to its value at the end, as far
// as the view's whole beats reach; an audio track shows none.
TEST_F(PhraseEditorPipeline, AnEnvelopeWithoutPointsIsOneLine)
{
    Track track(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    track.hasPhraseEnvelope = 1;
    track.phraseEnvelope = PitchEnvelope({}, 60);
    auto paint = [&](int type, bool shown)
    {
        track.SetType(type);
        return PaintTrackEnvelope(&track, EM_DISPLAY, shown);
    };
    const PDrawSurface plain = paint(Track::kTypeMIDI, false);
    const PDrawSurface flat = paint(Track::kTypeMIDI, true);
    // Pitch 60 lies 10 rows of 4 pixels above the bottom, at y 40; 4 beats of 24 pixels end at x 96.
    for (int x : {2, 50, 94})
        EXPECT_TRUE(Differ(flat, plain, PRect{static_cast<float>(x), 38, static_cast<float>(x + 1), 42}))
            << x;
    EXPECT_FALSE(Differ(flat, plain, PRect{0, 0, 128, 35}));
    EXPECT_FALSE(Differ(flat, plain, PRect{0, 45, 128, 80}));
    EXPECT_FALSE(Differ(flat, plain, PRect{100, 0, 128, 80}));
    EXPECT_FALSE(
        Differ(paint(Track::kTypeAudio, true), paint(Track::kTypeAudio, false), PRect{0, 0, 128, 80}));
}
} // namespace phrase_editor_pipeline_test
