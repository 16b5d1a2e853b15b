// The track headers' mute and solo shortcuts, pressed as keys: what each does to a song with a folder, its
// undo label, and Shift clearing every mute and solo whatever track is current.
#include "tests/editor/EditorFilesFixture.h"

#include "editor/KeyboardFocusHandler.h"
#include "editor/inspectors/track/UITrackInspector.h"
#include "framework/FourCC.h"
#include "platform/kit/KeyCodes.h"

#include <functional>
#include <string>
#include <vector>

namespace track_mute_solo_shortcuts_test
{
namespace
{

// Sends the mute and solo keys through the editor's key handling to a song with a folder "Band"
// holding "Bass" and "Drums", and "Lead" outside it. A table row sets flags, selects and shows a
// track, presses its key, compares the names of the silenced and the solo tracks, then undoes once
// and checks the label and the saved body. All flags are cleared before each row, so the rows do
// not depend on each other. A second test moves the mute key to one whose shifted form already has
// a shortcut.
constexpr int32_t kMuteKey = 'Q';
constexpr int32_t kSoloKey = 'J';

struct MuteSoloCase
{
    const char* label;
    // May be empty, for rows that start with no flag set; it is tested before it is called.
    std::function<void(Song&)> before; // flags set before the key
    const char* current;               // the track the inspector shows
    int32_t key;
    int32_t modifiers;
    // The tracks silenced afterwards, in list order, and those solo.
    std::vector<std::string> silenced;
    // Read from the track's own solo flag, whereas the silenced list uses IsEffectivelyMuted and
    // so also holds tracks that are quiet only because another one is solo.
    std::vector<std::string> solo;
    const char* undoLabel;
};

class TrackMuteSoloShortcuts : public EditorFilesTest
{
protected:
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        OnWindow(
            [&]
            {
                Song* song = Current();
                // Removes the first track until none is left: the expected lists name every
                // matching track, so a leftover one would upset them.
                while (song->GetTrackCount() > 0)
                    song->DeleteTrack(song->GetTrack(0)->id);
                // Added before the others, so "Band" comes first in the lists the rows expect.
                Track* folder = song->AddFolderTrack();
                folder->SetName("Band");
                for (const char* name : {"Bass", "Drums", "Lead"})
                {
                    auto* track = new Track(Track::kTypeMIDI, 0, nullptr, song, false, 0);
                    track->SetName(name);
                    song->AddTrack(track);
                }
                song->MoveTrackIntoFolder(Named("Bass"), folder);
                song->MoveTrackIntoFolder(Named("Drums"), folder);
                inspector = new UITrackInspector(editor->GetBusContext(), editor.get());
                // The user's keys: the table has none for these two.
                KeyboardFocusHandler& keys = *editor->GetFocusHandler();
                keys.FindShortcut(FourCC("trak"), FourCC("Mute"))->key = kMuteKey;
                keys.FindShortcut(FourCC("trak"), FourCC("Solo"))->key = kSoloKey;
                // Both shortcuts belong to the "trak" area, so the focus is put there before any
                // key is sent.
                keys.SetFocusArea(FourCC("trak"), 0);
            });
    }
    void TearDown() override
    {
        OnWindow([&] { inspector->Release(); });
        EditorFilesTest::TearDown();
    }

    // Gives the first track of that name, or null; the callers use the result unchecked, so they
    // must name a track that SetUp made.
    Track* Named(const std::string& name)
    {
        for (Track* track : Current()->tracks)
            if (name == track->name.String()) return track;
        return nullptr;
    }
    // Takes a plain function pointer, so the tests passed in can be lambdas only if they capture
    // nothing.
    std::vector<std::string> Names(bool (*test)(Track&))
    {
        std::vector<std::string> names;
        for (Track* track : Current()->tracks)
            if (test(*track)) names.emplace_back(track->name.String());
        return names;
    }

    UITrackInspector* inspector = nullptr;
};

TEST_F(TrackMuteSoloShortcuts, KeysMuteSoloAndClearWithTheirUndoSteps)
{
    const auto soloLead = [](Song& song)
    {
        for (Track* track : song.tracks)
            if (std::string(track->name.String()) == "Lead") track->SetSolo(true, nullptr);
    };
    // With "Lead" solo, the silenced tracks are "Bass" and "Drums"; the folder itself is not
    // listed. Pressing mute on "Bass" then adds it to the solo tracks, which leaves only "Drums"
    // silenced.
    const std::vector<MuteSoloCase> cases = {
        {"mute a track", nullptr, "Lead", kMuteKey, 0, {"Lead"}, {}, "Track 'Lead' muted"},
        {"mute a folder mutes its members",
         nullptr,
         "Band",
         kMuteKey,
         0,
         {"Band", "Bass", "Drums"},
         {},
         "Track 'Band' muted"},
        {"unmute a folder unmutes its members",
         [](Song& song)
         {
             // Mutes the folder and whatever lies in one, so "Band", "Bass" and "Drums" but not
             // "Lead".
             for (Track* track : song.tracks)
                 track->muted = track->type == Track::kTypeFolder || track->folderId >= 0 ? 1 : 0;
         },
         "Band",
         kMuteKey,
         0,
         {},
         {},
         "Track 'Band' unmuted"},
        {"solo a track silences the others",
         nullptr,
         "Lead",
         kSoloKey,
         0,
         {"Bass", "Drums"},
         {"Lead"},
         "Track 'Lead' solo set"},
        {"solo a folder solos its members",
         nullptr,
         "Band",
         kSoloKey,
         0,
         {"Lead"},
         {"Band", "Bass", "Drums"},
         "Track 'Band' solo set"},
        {"mute while a track is solo solos instead",
         soloLead,
         "Bass",
         kMuteKey,
         0,
         {"Drums"},
         {"Bass", "Lead"},
         "Track 'Bass' solo set"},
        {"Shift with mute clears everything",
         [&](Song& song)
         {
             // One track solo and another muted, with a third one current that has neither: the
             // clearing must reach both kinds of flag on tracks other than the current one.
             soloLead(song);
             for (Track* track : song.tracks)
                 if (std::string(track->name.String()) == "Bass") track->muted = 1;
         },
         "Drums",
         kMuteKey,
         static_cast<int32_t>(key_modifier::kShift),
         {},
         {},
         "Mute and solo disabled in all tracks"},
        {"Shift with solo too",
         soloLead,
         "Band",
         kSoloKey,
         static_cast<int32_t>(key_modifier::kShift),
         {},
         {},
         "Mute and solo disabled in all tracks"},
    };
    for (const MuteSoloCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        OnWindow(
            [&]
            {
                // Needed in every row, because the undo brings back the flags the previous row had
                // set before its key.
                for (Track* track : Current()->tracks)
                {
                    track->muted = 0;
                    track->solo = 0;
                }
                if (c.before) c.before(*Current());
                Current()->SelectOnly(Named(c.current));
                inspector->ShowTrack(Named(c.current));
                // The flags are recorded as a step of their own, so undoing the key returns to
                // them and not to the state before the setup.
                editor->Do("%s", "Set up");
            });
        const std::string before = SavedSongBody(*Current());
        OnWindow([&] { editor->HandleKeyDown(c.key, c.modifiers, c.key); });
        EXPECT_EQ(Names([](Track& track) { return track.IsEffectivelyMuted(); }), c.silenced);
        EXPECT_EQ(Names([](Track& track) { return track.solo != 0; }), c.solo);
        Post(file_command::kUndo);
        EXPECT_EQ(editor->RedoHelpText().View(),
                  std::string("Redo last action  (Ctrl+Y):\n[m]") + c.undoLabel + "[/m]");
        EXPECT_TRUE(SameBody(SavedSongBody(*Current()), before)) << "not undone";
    }
}

// The key with Shift is a shortcut of its own in the area: that one runs, not the clearing.
TEST_F(TrackMuteSoloShortcuts, AShiftedKeyOfAnotherActionWins)
{
    OnWindow(
        [&]
        {
            editor->GetFocusHandler()->FindShortcut(FourCC("trak"), FourCC("Mute"))->key = 'C';
            // Muted beforehand so that both the mute key's toggle and the clearing would show as a
            // change to 0.
            Named("Lead")->muted = 1;
            Current()->SelectOnly(Named("Lead"));
            inspector->ShowTrack(Named("Lead"));
        });
    // The starting value is kept and only a difference is asked for, so the test holds whether the
    // composite track was shown or hidden.
    const int32_t composite = Current()->showCompositeTrack;
    OnWindow([&] { editor->HandleKeyDown('C', static_cast<int32_t>(key_modifier::kShift), 'C'); });
    EXPECT_NE(Current()->showCompositeTrack, composite) << "Shift+C shows or hides the composite track";
    EXPECT_EQ(Named("Lead")->muted, 1);
}

} // namespace
} // namespace track_mute_solo_shortcuts_test
