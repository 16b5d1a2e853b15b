/*
 * Feeds replies containing a phrase to the editor and checks the preview panel that comes out: the
 * pitches it sounds, its picture, its drags and its menu. The reply is adopted by the test window,
 * which records drags and answers menus, so a menu's answer has to be set before the click that
 * opens it. The chat keeps the phrase itself, and tests compare what a button hands out with that
 * object. Work that belongs to other views goes through the chat's services, which are replaced
 * here by lambdas.
 */
#include "AIPanelFixture.h"

#include "editor/DragSources.h"
#include "editor/ai/AIPhrasePreview.h"
#include "editor/phraseeditor/PhraseThumbnails.h"
#include "framework/FourCC.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Track.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ScratchFolder.h"

#include <algorithm>

namespace ai_phrase_preview_test
{

namespace
{
// The modifiers go with the press only; the release carries just the position.
void Click(UIButton* button, int modifiers = 0)
{
    const PRect frame = button->GetFrame();
    const PPoint centre((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    button->MouseDown(centre, 1, 1, modifiers);
    button->MouseUp(centre);
}

class AIPhrasePreview : public AIPanelTest
{
protected:
    // The reply's one phrase as its preview panel.
    UIElement* PreviewOf(const char* reply, RelativeMode mode)
    {
        // The fixture owns the adopted reply until the test ends, so the returned child stays
        // valid. Callers check it for null, the result when the reply gave no phrase panel.
        UIElement* element = Adopt(editor.AIPrepareReply(reply, mode));
        return element->FindChild("aiphrase");
    }

    // Reads the pitch as it sounds, not the number written in the reply, and drops the octave: 67
    // becomes 7, a G.
    static std::vector<int> PitchClasses(PhraseInstance* instance)
    {
        std::vector<int> out;
        for (int i = 0; i < instance->edit_notes.CountEvents(); ++i)
            out.push_back(instance->edit_notes.EventAt(i).note_rendered % 12);
        return out;
    }
};

TEST(AIPhrasePreviewSize, FollowsTheTallestWindowTheScreenAllows)
{
    // The rows sit on both sides of each step: 1080 still gives a height of 64 and 1081 gives 128,
    // and the same is done at 1200 and 1600. The first and last rows lie well away from the steps.
    const struct
    {
        int32_t maxTrackHeight;
        int32_t spacing;
        int32_t height;
    } rows[] = {{720, 6, 64},    {1080, 6, 64},   {1081, 8, 128},  {1200, 8, 128},
                {1201, 10, 192}, {1600, 10, 192}, {1601, 12, 256}, {4320, 12, 256}};
    for (const auto& r : rows)
    {
        const phrase_preview_size size = PhrasePreviewSize(r.maxTrackHeight);
        EXPECT_EQ(size.spacing, r.spacing) << r.maxTrackHeight;
        EXPECT_EQ(size.height, r.height) << r.maxTrackHeight;
    }
}

TEST_F(AIPhrasePreview, RelativeNotesSoundOverCThirteenthAndCMajor)
{
    const struct
    {
        const char* what;
        RelativeMode mode;
        std::vector<int> classes;
    } rows[] = {
        // Chord notes 0, 2 and 4 of C13 (C E G B♭ D F A) are C, G and D.
        {"chord-relative", kChordRelative, {0, 7, 2}},
        // Scale notes 0, 2 and 4 of C major are C, E and G.
        {"scale-relative", kScaleRelative, {0, 4, 7}},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.what);
        // A note is written as start, length and pitch. The text is the same for both rows, so
        // only the mode decides how the last numbers 0, 2 and 4 are read.
        UIElement* preview = PreviewOf("Here: [0 1 0 | 1 1 2 | 2 1 4]", r.mode);
        ASSERT_NE(preview, nullptr);
        PhraseInstance* instance = PhrasePreviewInstance(preview);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(PitchClasses(instance), r.classes);
        EXPECT_NE(instance, nullptr);
    }
    // Absolute notes keep their pitches.
    PhraseInstance* absolute = PhrasePreviewInstance(PreviewOf("[0 1 C4 | 1 1 E4 | 2 2 G4]", kAbsoluteNotes));
    ASSERT_NE(absolute, nullptr);
    ASSERT_EQ(absolute->edit_notes.CountEvents(), 3);
    // G4 is 67, which puts C4 at 60.
    EXPECT_EQ(absolute->edit_notes.EventAt(2).note_rendered, 67);
}

TEST_F(AIPhrasePreview, PanelShowsThePianoRollAndItsButtons)
{
    // The notes differ in length, and the last two start together, so the picture shows a short
    // step as well as a chord.
    UIElement* preview = PreviewOf("[0 1 C4 | 1 0.5 E4 | 1.5 0.5 F4 | 2 2 G4 | 2 2 C5]", kAbsoluteNotes);
    ASSERT_NE(preview, nullptr);
    for (const char* label : {"Drag!", "Edit", "Save...", "Set to..."})
        ASSERT_NE(ButtonNamed(preview, label), nullptr) << label;
    UIElement* roll = preview->FindChild("phrase_preview");
    ASSERT_NE(roll, nullptr);
    EXPECT_EQ(roll->HelpText(), "AI phrase preview");

    // The preview's parent is drawn, so the picture also covers how the panel sits in the reply.
    UIElement* reply = preview->Parent();
    const PRect frame = reply->GetFrame();
    PDrawSurface surface = WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
    DrawElementTree(&surface, reply, surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "ai_phrase_preview"));
}

TEST_F(AIPhrasePreview, DragCarriesACopyOfThePhraseOrWithCtrlAMidiFile)
{
    UIElement* preview = PreviewOf("[0 1 C4 | 1 1 E4 | 2 2 G4]", kAbsoluteNotes);
    ASSERT_NE(preview, nullptr);
    // The phrase of the reply just prepared is the last one in the chat's list.
    PhraseDef* phrase = Chat().objects.phrases.ItemAt(Chat().objects.phrases.CountItems() - 1);

    Click(ButtonNamed(preview, "Drag!"));
    ASSERT_EQ(window.drags.size(), 1u);
    const PMessage& plain = *window.drags[0];
    EXPECT_EQ(plain.what, drag_code::kPhrase);
    EXPECT_TRUE(plain.GetBool("disable_transpose"));
    // The message carries only a number. Taking the phrase by that number passes its ownership to
    // the receiver, here the test.
    std::unique_ptr<PhraseDef> handed = DraggedPhrases().Take(plain.GetInt32("phrase"));
    ASSERT_NE(handed, nullptr);
    EXPECT_NE(handed.get(), phrase) << "the receiver gets a copy; the chat keeps its phrase";
    EXPECT_EQ(handed->notes.CountEvents(), 3);
    // Under the pointer: the phrase as the phrase browser pictures it.
    PhraseDef copy;
    // The expected picture is drawn from a copy, so the chat's phrase is not touched by the
    // comparison.
    copy.CopyFrom(*phrase, true);
    std::unique_ptr<PDrawSurface> expected = RenderPhraseThumbnail(copy, 64, 32);
    ASSERT_NE(expected, nullptr);
    ASSERT_NE(window.dragPictures[0], nullptr) << "a drag without a picture";
    EXPECT_TRUE(SamePicture(*window.dragPictures[0], *expected));
    EXPECT_EQ(window.dragPictures[0]->Width(), 64);
    EXPECT_EQ(window.dragPictures[0]->Height(), 32);
    EXPECT_EQ(window.dragHotSpot.x, 4);
    EXPECT_EQ(window.dragHotSpot.y, 4);
    EXPECT_TRUE(MatchesGolden(*window.dragPictures[0], "ai_drag_phrase"));

    // The same button with the modifier hands over a file path in place of a phrase number, under
    // the same picture.
    Click(ButtonNamed(preview, "Drag!"), 0x2);
    ASSERT_EQ(window.drags.size(), 2u);
    ASSERT_NE(window.dragPictures[1], nullptr) << "the file's drag shows the phrase too";
    EXPECT_TRUE(SamePicture(*window.dragPictures[1], *expected));
    const PMessage& file = *window.drags[1];
    EXPECT_EQ(file.what, drag_code::kFiles);
    EXPECT_TRUE(file.GetBool("disable_transpose"));
    const char* path = file.GetString("file", 0);
    ASSERT_NE(path, nullptr);
    EXPECT_NE(std::string(path).find(".mid"), std::string::npos);
    // The notes in the file are counted only where the reading tool is present; the checks above
    // run everywhere.
    if (mido_support::Available())
    {
        ScratchFolder scratch;
        std::vector<std::string> notes;
        for (const std::string& line : mido_support::Dump(path, scratch.Path()))
            if (line.rfind("note ", 0) == 0) notes.push_back(line);
        EXPECT_EQ(notes.size(), 3u);
    }
    // The file has to exist until it has been read above, so it is deleted last.
    DeleteDragFiles(file);

    // The picture of a phrase without length leaves the chat's phrase as it is.
    phrase->length = 0;
    Click(ButtonNamed(preview, "Drag!"));
    ASSERT_EQ(window.dragPictures.size(), 3u);
    EXPECT_NE(window.dragPictures[2], nullptr);
    EXPECT_EQ(phrase->length, 0);
    // The returned owner is a temporary, so the copy is freed here and does not stay in the shared
    // store.
    DraggedPhrases().Take(window.drags[2]->GetInt32("phrase"));
}

TEST_F(AIPhrasePreview, SetToOffersWhatTheSelectionAllowsAndHandsOnTheChoice)
{
    UIElement* preview = PreviewOf("[0 1 C4 | 1 1 E4]", kAbsoluteNotes);
    ASSERT_NE(preview, nullptr);
    PhraseDef* phrase = Chat().objects.phrases.ItemAt(Chat().objects.phrases.CountItems() - 1);
    std::vector<std::string> calls;
    PhraseInstance* clipped = nullptr;
    // These lambdas hold references to locals of this test, so buttons may be clicked only while
    // it runs.
    Chat().services.insertPhrase = [&](PhraseDef* p, bool newTrack)
    {
        EXPECT_EQ(p, phrase);
        calls.push_back(newTrack ? "new track" : "selected track");
    };
    Chat().services.replaceSelectedPhrases = [&](PhraseDef*) { calls.push_back("replace"); };
    Chat().services.copyPhraseToClipboard = [&](PhraseInstance* instance) { clipped = instance; };
    bool selectedPhrases = false;
    // The answer is read from a flag at each call, so the test can change the selection later
    // without replacing the service.
    Chat().services.hasSelectedPhrases = [&] { return selectedPhrases; };

    AnswerMenuWith("Insert in new track");
    Click(ButtonNamed(preview, "Set to..."));
    // Parentheses mark disabled items. Without a selected track or selected phrases, only the last
    // two can be chosen.
    EXPECT_EQ(lastMenu, (std::vector<std::string>{"(Replace the selected phrases with this one)",
                                                  "(Insert into selected track at current position)",
                                                  "Add to clipboard", "Insert in new track"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"new track"}));

    // A selected track and selected phrases enable the first two.
    auto* track = new Track(Track::kTypeMIDI, 0, nullptr, editor.GetSong(), false);
    editor.GetSong()->AddTrack(track);
    editor.GetSong()->SelectOnly(track);
    selectedPhrases = true;
    AnswerMenuWith("Replace the selected phrases with this one");
    Click(ButtonNamed(preview, "Set to..."));
    EXPECT_EQ(lastMenu[0], "Replace the selected phrases with this one");
    EXPECT_EQ(lastMenu[1], "Insert into selected track at current position");
    AnswerMenuWith("Add to clipboard");
    Click(ButtonNamed(preview, "Set to..."));
    // The clipboard service gets the very instance the preview shows, not a copy.
    EXPECT_EQ(clipped, PhrasePreviewInstance(preview));
    AnswerMenuWith(nullptr);
    Click(ButtonNamed(preview, "Set to..."));
    // Neither the clipboard choice nor the dismissed menu adds a call, so two entries remain after
    // four menus.
    EXPECT_EQ(calls, (std::vector<std::string>{"new track", "replace"}));
    EXPECT_EQ(ButtonNamed(preview, "Set to...")->GetState(), 0);
}
} // namespace
} // namespace ai_phrase_preview_test
