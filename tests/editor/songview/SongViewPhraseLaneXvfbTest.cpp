// A user's clicks on a phrase in a track lane of a real X window (Xvfb, driven by xdotool): the magnet and
// mute buttons above the phrase switch, Alt cuts the phrase in two, and the window's picture shows the mute
// button lit. The song ends as the same presses leave it headless.
#include "SongViewFixture.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "model/phrase/PhraseInstance.h"
#include "tests/support/SongPageXvfb.h"

#include <cmath>
#include <optional>
#include <string>

namespace
{
using namespace xvfb;
using namespace song_page_xvfb;

constexpr int32_t kPhraseLaneWidth = 800;
constexpr int32_t kPhraseLaneHeight = 480;

class SongViewPhraseLaneXvfb : public WithXvfb<SongViewTest>
{
};

int ChangedAroundPhraseButton(const XwdImage& a, const XwdImage& b, PPoint centre)
{
    return ChangedAround(a, b, centre, 4);
}

PPoint PhraseButtonCentre(const PRect& rect)
{
    return PPoint{std::floor((rect.left + rect.right) / 2), std::floor((rect.top + rect.bottom) / 2)};
}

TEST_F(SongViewPhraseLaneXvfb, ClickingMagnetAndMuteThenAltCuttingAPhrase)
{
    auto* phrase = new PhraseInstance();
    phrase->length = 1024;
    phrase->definition.length = 1024;
    phrase->definition.name = "Riff";
    PhraseNoteList notes(PhraseNoteList::kEmpty);
    notes.length = 1024;
    for (int i = 0; i < 4; ++i)
        notes.AddEvent(PhraseNoteEvent(i * 256, 256, 60 + 4 * i, 100));
    phrase->definition.notes = notes;
    phrase->edit_notes = notes;
    phrase->rendered_notes = notes;
    instrument->AddPhrase(phrase, 0);

    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    auto* context = new SongEditorContext(&editor, root.Get(), &host);
    context->SetSong(&song);
    UIKitWindow* window = OpenPageWindow(&platform, context->CreatePanel(), "Velquor Lane", kPhraseLaneWidth,
                                         kPhraseLaneHeight);
    const std::string id = VisibleWindowId(platform, "Velquor Lane");
    ASSERT_FALSE(id.empty()) << "the window never became visible";
    SongView* view = context->GetSongView();
    ASSERT_NE(view, nullptr);
    window->RedrawAll();
    window->RunFrame();
    platform.PumpEvents(50);

    PhraseEditorElement2* lane = nullptr;
    for (const segmentinfo& band : view->segments)
        if (band.kind == segment_kind::SEG_TRACK && band.track == instrument) lane = band.piano_roll;
    ASSERT_NE(lane, nullptr);
    const PPoint magnet = PhraseButtonCentre(lane->GetMagnetButtonRect(phrase));
    const PPoint mute = PhraseButtonCentre(lane->GetMuteButtonRect(phrase));
    const PRect box = lane->GetPhraseBox(phrase);
    const PPoint inside{std::floor(lane->XForTick(512)) + 1, std::floor((box.top + box.bottom) / 2)};
    ASSERT_GT(magnet.x, 0);

    std::optional<XwdImage> before = ReadXwd(Capture({"xwd", "-silent", "-id", id}));
    ASSERT_TRUE(before.has_value()) << "xwd gave no image of the window";
    auto click = [&](PPoint at, bool alt)
    {
        Capture({"xdotool", "mousemove", "--sync", "--window", id, std::to_string(static_cast<int>(at.x)),
                 std::to_string(static_cast<int>(at.y))});
        if (alt) Capture({"xdotool", "keydown", "alt"});
        Capture({"xdotool", "click", "1"});
        if (alt) Capture({"xdotool", "keyup", "alt"});
    };
    click(magnet, false);
    EXPECT_TRUE(PumpUntil(platform, [&] { return phrase->magnet_mode == 1; }))
        << "the magnet click did nothing";
    platform.PumpEvents(600); // not a double click
    click(mute, false);
    EXPECT_TRUE(PumpUntil(platform, [&] { return phrase->muted != 0; })) << "the mute click did not mute";
    EXPECT_STREQ(view->last_undo_label.String(), "Mute edited");
    window->RedrawAll();
    window->RunFrame();
    platform.PumpEvents(100);
    std::optional<XwdImage> muted = ReadXwd(Capture({"xwd", "-silent", "-id", id}));
    ASSERT_TRUE(muted.has_value());
    EXPECT_GT(ChangedAroundPhraseButton(*before, *muted, mute), 0) << "the mute button does not show muted";

    platform.PumpEvents(600);
    click(inside, true);
    EXPECT_TRUE(PumpUntil(platform, [&] { return instrument->phrases.CountItems() == 2; }))
        << "the Alt click did not cut the phrase";
    EXPECT_STREQ(view->last_undo_label.String(), "Phrase split");
    ASSERT_EQ(instrument->phrases.CountItems(), 2);
    EXPECT_EQ(instrument->phrases.ItemAt(1)->start, 512);
    window->Quit();
}
} // namespace
