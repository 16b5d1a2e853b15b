// The track inspector's whole-track phrase commands without a window: which rows the Actions view shows per
// kind of track, selecting, deselecting and removing every phrase, the magnet menu's modes and the fill with
// the master track's chords.
#include "editor/inspectors/track/UITrackInspector.h"

#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
class UITrackFillCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        piano = AddFillTrack("Piano", Track::kTypeMIDI);
        auto* part = new SongFragment;
        song.rootFragment->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        for (int i = 0; i < 4; ++i)
        {
            auto* slot = new SongFragment;
            slot->length = 1024;
            line->AddChild(slot);
        }
        song.SetStructureChanged(false);
        song.UpdateStructure();
        editor.SetSong(&song);
        inspector = new UITrackInspector(editor.GetBusContext(), &editor);
        inspector->ShowTrack(piano);
    }
    void TearDown() override
    {
        inspector->Release();
        editor.SetSong(nullptr);
    }
    Track* AddFillTrack(const char* name, int32_t type)
    {
        auto* track = new Track(type, song.GetTrackCount() + 1, nullptr, &song, false, 0);
        track->SetName(name);
        song.AddTrack(track);
        return track;
    }
    PhraseInstance* AddPhrase(Track* track, int32_t start)
    {
        auto phrase = std::make_unique<PhraseInstance>();
        phrase->definition.length = 1024;
        phrase->length = 1024;
        return track->AddNewPhrase(std::move(phrase), start);
    }
    void Send(uint32_t code)
    {
        PMessage message(code);
        inspector->MessageReceived(&message);
    }
    bool Shows(const char* name) const { return inspector->actionsView->FindChild(name) != nullptr; }

    ThemeScope theme{"Dark V5"};
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    Song song;
    Track* piano = nullptr;
    UITrackInspector* inspector = nullptr;
};

TEST_F(UITrackFillCommandsTest, TheActionsViewOffersTheCommandsToTracksThatHoldPhrases)
{
    Track* audio = AddFillTrack("Voice", Track::kTypeAudio);
    Track* ghost = AddFillTrack("Echo", Track::kTypeMIDI);
    ghost->ghostOf = piano;
    ghost->ghostOfId = piano->id;
    Track* rhythm = AddFillTrack("Beat", Track::kTypeRhythm);
    const char* commands[] = {"seal", "desa", "ReAT", "Fill", "Fil4", "Fil2", "MagA", "magnet menu"};
    struct kind_case
    {
        Track* track;
        bool offered;
    };
    for (const kind_case& c :
         {kind_case{piano, true}, kind_case{rhythm, true}, kind_case{audio, false}, kind_case{ghost, false}})
    {
        SCOPED_TRACE(c.track->name.String());
        inspector->ShowTrack(c.track);
        for (const char* command : commands)
            EXPECT_EQ(Shows(command), c.offered) << command;
    }
    inspector->ShowTrack(audio);
    EXPECT_TRUE(Shows("AuIm"));
    inspector->ShowTrack(piano);
    EXPECT_FALSE(Shows("AuIm"));
    auto* magnets = dynamic_cast<UIMenuField*>(inspector->actionsView->FindChild("magnet menu"));
    ASSERT_NE(magnets, nullptr);
    ASSERT_EQ(magnets->GetPopUp()->CountItems(), 6);
    EXPECT_TRUE(magnets->GetPopUp()->ItemAt(0)->IsMarked());
    EXPECT_EQ(magnets->GetPopUp()->ItemAt(5)->Label(),
              "Activate (each note follows the envelope within key)");
}

TEST_F(UITrackFillCommandsTest, SelectDeselectAndRemoveActOnEveryPhraseOfTheTrackOnly)
{
    Track* other = AddFillTrack("Bass", Track::kTypeMIDI);
    AddPhrase(piano, 0);
    AddPhrase(piano, 2048);
    PhraseInstance* kept = AddPhrase(other, 0);
    Send(FourCC("seal"));
    for (PhraseInstance* p : piano->phrases)
        EXPECT_EQ(p->selected, 1);
    EXPECT_EQ(kept->selected, 0);
    Send(FourCC("desa"));
    for (PhraseInstance* p : piano->phrases)
        EXPECT_EQ(p->selected, 0);
    Send(FourCC("ReAT"));
    EXPECT_EQ(piano->GetPhraseCount(), 0);
    EXPECT_EQ(other->GetPhraseCount(), 1);
}

TEST_F(UITrackFillCommandsTest, TheMagnetMenuSetsEveryPhrasesModeAndOffRestoresTheTransposition)
{
    const int32_t modes[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 128}, {4, 129}, {5, 130}, {6, 0}, {-1, 0}};
    for (const auto& m : modes)
        EXPECT_EQ(UITrackInspector::MagnetModeOfItem(m[0]), m[1]) << m[0];

    PhraseInstance* first = AddPhrase(piano, 0);
    PhraseInstance* second = AddPhrase(piano, 1024);
    first->transpose_amount = 5;
    inspector->ShowTrack(piano);
    UIPopUp* menu = inspector->magnetMenu->GetPopUp();
    const auto choose = [menu](int item)
    {
        for (int i = 0; i < menu->CountItems(); ++i)
            menu->ItemAt(i)->SetMarked(i == item);
    };
    choose(4);
    Send(FourCC("MagA"));
    EXPECT_EQ(first->magnet_mode, 129);
    EXPECT_EQ(second->magnet_mode, 129);
    // The magnet moves the phrase; switching it off brings back the transposition it had.
    first->transpose_amount = 9;
    choose(0);
    Send(FourCC("MagA"));
    EXPECT_EQ(first->magnet_mode, 0);
    EXPECT_EQ(first->transpose_amount, 5);
    EXPECT_EQ(second->magnet_mode, 0);
}

TEST_F(UITrackFillCommandsTest, AFillWithTheMasterChordsReplacesThePhrasesButNotOnAGhost)
{
    AddPhrase(piano, 0);
    Send(FourCC("Fill"));
    EXPECT_GT(piano->GetPhraseCount(), 0);

    Track* ghost = AddFillTrack("Echo", Track::kTypeMIDI);
    ghost->ghostOf = piano;
    ghost->ghostOfId = piano->id;
    inspector->ShowTrack(ghost);
    Send(FourCC("Fill"));
    EXPECT_EQ(ghost->GetPhraseCount(), 0);
}
} // namespace
