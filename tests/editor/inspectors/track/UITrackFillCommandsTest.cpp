// The track inspector's whole-track phrase commands without a window: which rows the Actions view shows per
// kind of track, selecting, deselecting and removing every phrase, the magnet menu's modes and the fill with
// the master track's chords or with one phrase, and the range and status text of a phrase fill.
#include "editor/inspectors/track/UITrackInspector.h"

#include "editor/EditorTransportModel.h"
#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "generate/generators/PhraseDB.h"
#include "generate/variations/VariationTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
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
        // The "+join" fills add the built-in "Join Notes" variation, as the program registers them at start.
        RegisterVariationTemplates();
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
    const char* commands[] = {"seal", "desa", "ReAT", "Fil!", "Fill",
                              "Fil4", "Fil2", "Fil5", "MagA", "magnet menu"};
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

// Each fill command replaces the track's phrases by one "Chord Generator" phrase over the whole line of four
// chords: with voice leading the phrase keeps to the scale, with "+join" the track gets "Join Notes".
TEST_F(UITrackFillCommandsTest, AFillWithTheMasterChordsReplacesThePhrasesButNotOnAGhost)
{
    AddPhrase(piano, 0);
    const struct
    {
        const char* code;
        uint32_t command;
        bool locked;
        bool joined;
    } fills[] = {{"Fill", FourCC("Fill"), false, false},
                 {"Fil4", FourCC("Fil4"), true, false},
                 {"Fil2", FourCC("Fil2"), false, true},
                 {"Fil5", FourCC("Fil5"), true, true}};
    for (const auto& f : fills)
    {
        Send(f.command);
        ASSERT_EQ(piano->GetPhraseCount(), 1) << f.code << ": one phrase over all lines";
        const PhraseInstance* filled = piano->phrases.ItemAt(0);
        EXPECT_EQ(filled->start, 0) << f.code;
        EXPECT_EQ(filled->length, 4096) << f.code;
        EXPECT_EQ(filled->lock_to_scale == PhraseInstance::kLockNearest, f.locked) << f.code;
        bool join = false;
        for (int i = 0; i < piano->processors.CountItems(); ++i)
            join = join || piano->processors.ItemAt(i)->name == "Join Notes";
        EXPECT_EQ(join, f.joined) << f.code;
    }

    Track* ghost = AddFillTrack("Echo", Track::kTypeMIDI);
    ghost->ghostOf = piano;
    ghost->ghostOfId = piano->id;
    inspector->ShowTrack(ghost);
    Send(FourCC("Fill"));
    EXPECT_EQ(ghost->GetPhraseCount(), 0);
}

// A phrase fill covers the timeline region when there is one (counted in beats in its status line), else the
// whole composition; a phrase chosen in the browser names the fill button, and Shift and Ctrl of a shortcut
// make ghost copies and magnets.
TEST_F(UITrackFillCommandsTest, AFillWithTheBrowsersPhraseCoversTheRegionOrTheWholeSong)
{
    EXPECT_FALSE(Shows("FlSe"));
    EXPECT_TRUE(Shows("Fil!"));
    const auto pad = []
    {
        auto def = std::make_unique<PhraseDef>();
        def->name = "50% Pad";
        def->length = 1024;
        return def;
    };
    inspector->browserPhraseSource = pad;
    inspector->ShowTrack(piano);
    ASSERT_TRUE(Shows("FlSe"));
    EXPECT_FALSE(Shows("Fil!"));
    auto* button = dynamic_cast<UIButton*>(inspector->actionsView->FindChild("FlSe"));
    ASSERT_NE(button, nullptr);
    EXPECT_STREQ(button->Label().String(), "Fill with browser selection ('50% Pad')");

    struct range_case
    {
        const char* name;
        int32_t regionStart, regionEnd; // no region when equal
        int32_t start, end;
        const char* where;
    };
    const range_case ranges[] = {
        {"region of eight beats", 1024, 3072, 1024, 3072, "\n(timeline region - 8 beats)"},
        {"no region", 0, 0, 0, 4096, "\n(from start to end)"},
    };
    for (const range_case& c : ranges)
    {
        SCOPED_TRACE(c.name);
        if (c.regionStart < c.regionEnd)
            editor.GetTransportModel().SetSelection(c.regionStart, c.regionEnd);
        else
            editor.GetTransportModel().ClearSelection();
        const UITrackInspector::fill_range range = inspector->FillRange(song);
        EXPECT_EQ(range.start, c.start);
        EXPECT_EQ(range.end, c.end);
        EXPECT_EQ(range.where, c.where);
    }

    // Shift and Ctrl: every phrase after the first a ghost copy of it, with a magnet.
    AddPhrase(piano, 0);
    PMessage shortcut(FourCC("FlSe"));
    shortcut.AddInt32("modi", 0x1 | 0x2);
    inspector->MessageReceived(&shortcut);
    ASSERT_EQ(piano->GetPhraseCount(), 4);
    for (int32_t i = 0; i < piano->GetPhraseCount(); ++i)
    {
        PhraseInstance* phrase = piano->GetPhrase(i);
        EXPECT_EQ(phrase->start, i * 1024);
        EXPECT_STREQ(phrase->definition.name.String(), "50% Pad");
        EXPECT_EQ(phrase->source != nullptr, i > 0) << i;
        EXPECT_EQ(phrase->magnet_mode != 0, i > 0) << i;
    }

    // Without modifiers the copies are plain; a ghost track is refused; a generator the library lacks too.
    PMessage plain(FourCC("FlSe"));
    plain.AddInt32("modi", 0);
    inspector->MessageReceived(&plain);
    for (int32_t i = 0; i < piano->GetPhraseCount(); ++i)
        EXPECT_EQ(piano->GetPhrase(i)->source, nullptr) << i;
    Track* ghost = AddFillTrack("Echo", Track::kTypeMIDI);
    ghost->ghostOf = piano;
    ghost->ghostOfId = piano->id;
    inspector->ShowTrack(ghost);
    inspector->MessageReceived(&plain);
    EXPECT_EQ(ghost->GetPhraseCount(), 0);
    inspector->ShowTrack(piano);
    EXPECT_FALSE(inspector->FillTrackWithPhrase("No Such Generator", nullptr, &plain));
    EXPECT_EQ(piano->GetPhraseCount(), 4);
}

// A generator's shortcut fills the track with the library's generator of that name, from its group
// "Generators".
TEST_F(UITrackFillCommandsTest, AGeneratorShortcutFillsWithTheLibrarysGenerator)
{
    PhraseDB library("");
    struct shortcut_case
    {
        uint32_t code;
        const char* generator;
    };
    for (const shortcut_case& c :
         {shortcut_case{FourCC("FlBa"), "Bass Generator"}, shortcut_case{FourCC("FlAr"), "Arpeggiator"}})
    {
        SCOPED_TRACE(c.generator);
        Send(c.code);
        ASSERT_GT(piano->GetPhraseCount(), 0);
        for (int32_t i = 0; i < piano->GetPhraseCount(); ++i)
            EXPECT_STREQ(piano->GetPhrase(i)->definition.name.String(), c.generator) << i;
    }
}

// Without a phrase chosen in the browser, its shortcut fills nothing.
TEST_F(UITrackFillCommandsTest, TheBrowserFillWithoutAChosenPhraseChangesNothing)
{
    AddPhrase(piano, 0);
    Send(FourCC("FlSe"));
    EXPECT_EQ(piano->GetPhraseCount(), 1);
    EXPECT_STREQ(UITrackInspector::GeneratorOfShortcut(FourCC("FlBa")), "Bass Generator");
    EXPECT_EQ(UITrackInspector::GeneratorOfShortcut(FourCC("FlSe")), nullptr);
}
} // namespace
