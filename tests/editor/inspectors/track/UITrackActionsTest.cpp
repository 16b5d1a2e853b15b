// The track inspector's track list commands without a window: the folder and order rules of the move
// commands, selection by number, cut and duplicate, removing a folder, and the Actions view's buttons for
// each kind of track.
#include "editor/inspectors/track/UITrackInspector.h"

#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "model/song/TrackTemplateDB.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/window/UIWindowBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// A song from a picture of its list: a name starting with "F" a folder, ">x" a member of the folder above,
// anything else a track.
void BuildActionsSong(Song& song, const std::vector<std::string>& names)
{
    int32_t folderId = -1;
    for (const std::string& entry : names)
    {
        const bool folder = entry[0] == 'F';
        const bool member = entry[0] == '>';
        // Id 0: the song gives each the next free id, as it does to every new track.
        auto* track = new Track(folder ? Track::kTypeFolder : Track::kTypeMIDI, 0, nullptr, &song, false, 0);
        track->SetName(member ? entry.c_str() + 1 : entry.c_str());
        song.AddTrack(track);
        if (folder) folderId = track->id;
        track->folderId = member ? folderId : -1;
    }
}

// The list as the same picture.
std::vector<std::string> ActionsSongPicture(Song& song)
{
    std::vector<std::string> names;
    for (int i = 0; i < song.GetTrackCount(); ++i)
    {
        Track* track = song.GetTrack(i);
        names.push_back((track->folderId >= 0 ? ">" : "") + std::string(track->name.String()));
    }
    return names;
}

Track* ActionsTrackNamed(Song& song, const char* name)
{
    for (int i = 0; i < song.GetTrackCount(); ++i)
        if (std::string(song.GetTrack(i)->name.String()) == name) return song.GetTrack(i);
    return nullptr;
}

class UITrackActionsTest : public ::testing::Test
{
protected:
    void SetUp() override { editor.SetSong(&song); }
    void TearDown() override
    {
        if (inspector != nullptr) inspector->Release();
        editor.SetSong(nullptr);
    }
    void Start(const std::vector<std::string>& names)
    {
        BuildActionsSong(song, names);
        inspector = new UITrackInspector(editor.GetBusContext(), &editor);
    }
    void SendOn(const char* name, uint32_t code)
    {
        if (name != nullptr) inspector->ShowTrack(ActionsTrackNamed(song, name));
        PMessage message(code);
        inspector->MessageReceived(&message);
    }
    std::vector<std::string> Buttons()
    {
        std::vector<std::string> names;
        for (int i = 0; i < inspector->actionsView->CountChildren(); ++i)
            if (const char* name = inspector->actionsView->ChildAt(i)->GetName(); name != nullptr)
                names.emplace_back(name);
        return names;
    }

    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    Song song;
    UITrackInspector* inspector = nullptr;
};

// The move commands keep every folder's members directly below it.
TEST_F(UITrackActionsTest, MovesKeepTheFolderRules)
{
    struct move_case
    {
        const char* label;
        std::vector<std::string> before;
        const char* moved;
        uint32_t code;
        std::vector<std::string> after;
    };
    const std::vector<move_case> cases = {
        {"plain track down", {"A", "B", "C"}, "A", FourCC("MDTr"), {"B", "A", "C"}},
        {"down onto a folder joins it", {"A", "F", ">x"}, "A", FourCC("MDTr"), {"F", ">A", ">x"}},
        {"the last member down leaves the folder",
         {"F", ">x", ">y", "B"},
         "y",
         FourCC("MDTr"),
         {"F", ">x", "y", "B"}},
        {"up from below a folder's last member joins it",
         {"F", ">x", "B"},
         "B",
         FourCC("MUTr"),
         {"F", ">x", ">B"}},
        {"the first member up leaves it", {"A", "F", ">x", ">y"}, "x", FourCC("MUTr"), {"A", "x", "F", ">y"}},
        {"a folder moves down with its block",
         {"F", ">x", ">y", "B", "C"},
         "F",
         FourCC("MDTr"),
         {"B", "F", ">x", ">y", "C"}},
        {"a folder moves up above the folder block above",
         {"Fa", ">u", "Fb", ">x"},
         "Fb",
         FourCC("MUTr"),
         {"Fb", ">x", "Fa", ">u"}},
        {"the last folder down stays", {"A", "F", ">x"}, "F", FourCC("MDTr"), {"A", "F", ">x"}},
        {"the first track up stays", {"A", "B"}, "A", FourCC("MUTr"), {"A", "B"}},
    };
    for (const move_case& c : cases)
    {
        SCOPED_TRACE(c.label);
        if (inspector != nullptr) inspector->Release();
        inspector = nullptr;
        song.DeleteAllTracks();
        Start(c.before);
        SendOn(c.moved, c.code);
        EXPECT_EQ(ActionsSongPicture(song), c.after);
    }
}

// 'Sel1' to 'Sel9' pick by place in the list, folders included; a number past the list does nothing.
TEST_F(UITrackActionsTest, NumberKeysSelectByPlace)
{
    Start({"F", ">x", "B", "C"});
    SendOn(nullptr, FourCC("Sel1"));
    EXPECT_TRUE(ActionsTrackNamed(song, "F")->selected);
    SendOn(nullptr, FourCC("Sel5"));
    EXPECT_TRUE(ActionsTrackNamed(song, "F")->selected) << "a fifth track that is not there";
    SendOn(nullptr, FourCC("Sel3"));
    EXPECT_FALSE(ActionsTrackNamed(song, "F")->selected);
    EXPECT_TRUE(ActionsTrackNamed(song, "B")->selected);
    SendOn(nullptr, FourCC("Sel0"));
    EXPECT_EQ(song.GetSelectedTrack(0), nullptr);
}

// A duplicate goes right below its source, a cut of the only track leaves none, and removing a folder
// without a window keeps its members outside any folder.
TEST_F(UITrackActionsTest, DuplicateCutAndRemove)
{
    Start({"A", "B", "C"});
    SendOn("A", FourCC("2xTr"));
    ASSERT_EQ(song.GetTrackCount(), 4);
    EXPECT_EQ(ActionsSongPicture(song), (std::vector<std::string>{"A", "A", "B", "C"}));
    EXPECT_EQ(inspector->CurrentTrack(), song.GetTrack(1));

    SendOn("B", FourCC("ReTr"));
    EXPECT_EQ(ActionsSongPicture(song), (std::vector<std::string>{"A", "A", "C"}));
    EXPECT_EQ(inspector->CurrentTrack(), ActionsTrackNamed(song, "C")) << "the next track takes its place";

    inspector->Release();
    inspector = nullptr;
    song.DeleteAllTracks();
    Start({"F", ">x", "B"});
    SendOn("F", FourCC("ReTr"));
    EXPECT_EQ(ActionsSongPicture(song), (std::vector<std::string>{"x", "B"}));

    inspector->Release();
    inspector = nullptr;
    song.DeleteAllTracks();
    Start({"Only"});
    SendOn("Only", FourCC("Xtrk"));
    EXPECT_EQ(song.GetTrackCount(), 0);
    EXPECT_EQ(inspector->CurrentTrack(), nullptr);
    inspector->ShowTrack(nullptr);
    EXPECT_EQ(inspector->nameField, nullptr);
    // The clipboard brings it back.
    SendOn(nullptr, FourCC("Vtrk"));
    EXPECT_EQ(ActionsSongPicture(song), (std::vector<std::string>{"Only"}));
}

// The Actions view's buttons by the kind of track and its place.
TEST_F(UITrackActionsTest, TheButtonsFollowTheTrack)
{
    Start({"F", ">x", "B"});
    inspector->ShowTrack(ActionsTrackNamed(song, "F"));
    std::vector<std::string> names = Buttons();
    EXPECT_EQ(std::count(names.begin(), names.end(), "adFo"), 0) << "a folder into a folder";
    EXPECT_FALSE(inspector->moveUpButton->IsEnabled());
    EXPECT_TRUE(inspector->moveDownButton->IsEnabled());

    inspector->ShowTrack(ActionsTrackNamed(song, "x"));
    names = Buttons();
    EXPECT_EQ(std::count(names.begin(), names.end(), "reFo"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "adFo"), 0);

    inspector->ShowTrack(ActionsTrackNamed(song, "B"));
    names = Buttons();
    EXPECT_EQ(std::count(names.begin(), names.end(), "adFo"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "folder menu"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "c2rh"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "MiEp"), 1);
    EXPECT_FALSE(inspector->moveDownButton->IsEnabled());

    // Into the folder from its menu, then out again.
    SendOn("B", FourCC("adFo"));
    EXPECT_EQ(ActionsSongPicture(song), (std::vector<std::string>{"F", ">x", ">B"}));
    SendOn("B", FourCC("reFo"));
    EXPECT_EQ(ActionsSongPicture(song), (std::vector<std::string>{"F", ">x", "B"}));

    // Audio tracks export no phrases and convert to nothing.
    Track* audio = song.AddAudioTrack();
    inspector->ShowTrack(audio);
    names = Buttons();
    EXPECT_EQ(std::count(names.begin(), names.end(), "MiEp"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "c2rh"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "2xT2"), 0);
    // Only an audio track imports audio.
    EXPECT_EQ(std::count(names.begin(), names.end(), "AuIm"), 1);
    inspector->ShowTrack(ActionsTrackNamed(song, "B"));
    names = Buttons();
    EXPECT_EQ(std::count(names.begin(), names.end(), "AuIm"), 0);
}

// A track replaced by a template takes its place and keeps its instrument; without a template nothing
// changes.
TEST_F(UITrackActionsTest, ATemplateReplacesTheTrackInPlace)
{
    Start({"A", "B", "C"});
    SendOn("B", FourCC("trtr"));
    EXPECT_EQ(ActionsSongPicture(song), (std::vector<std::string>{"A", "B", "C"})) << "no library";

    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    TrackTemplateDB templates(scratch.Path().c_str());
    Track* source = ActionsTrackNamed(song, "C");
    source->colour.hue = 123;
    ASSERT_GE(templates.SaveTrack(source, "Pad", "Mine"), 0);
    Track* target = ActionsTrackNamed(song, "B");
    target->instrument.name = "Kept";
    inspector->ShowTrack(target);
    ASSERT_NE(inspector->templateMenu, nullptr);
    EXPECT_STREQ(inspector->templateMenu->Label().String(), "Pad");
    SendOn(nullptr, FourCC("trtr"));
    ASSERT_EQ(song.GetTrackCount(), 3);
    Track* replaced = song.GetTrack(1);
    EXPECT_STREQ(replaced->name.String(), "Pad");
    EXPECT_FLOAT_EQ(replaced->colour.hue, 123);
    EXPECT_STREQ(replaced->instrument.name.String(), "Kept");
    EXPECT_EQ(inspector->CurrentTrack(), replaced);
    EXPECT_TRUE(replaced->selected);
}

// "Save as track template" warns of a shared multi-timbral plug-in only for a VST2 instrument whose
// plug-in's definition file does not say that each track gets a new instance.
TEST_F(UITrackActionsTest, TheTemplateWarningIsForAVST2PluginThatIsShared)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string folder = scratch / "Instruments";
    std::filesystem::create_directories(folder);
    const auto definition = [&](const char* file, const char* flag)
    {
        std::ofstream(folder + "/" + file + ".vqINST")
            << "vstiplugin=\"/plugins/" << file << "\"; " << flag << "preset_selection=0; \r\n"
            << "name=\"Lead\"; kind=VSTI; _program=0; \r\n";
    };
    definition("Fresh.so", "create_new_instance=1; ");
    definition("Shared.so", "create_new_instance=0; ");
    definition("Unsaid.so", "");
    InstrumentDB database(folder.c_str());
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        ASSERT_EQ(database.LoadListFile(folder.c_str(), entry.path().c_str(), 0), 0);

    struct warning_case
    {
        const char* label;
        int32_t kind;
        const char* file;
        bool warns;
    };
    const warning_case cases[] = {
        {"a new instance for each track", InstrumentKind::kVSTInstrument, "/elsewhere/Fresh.so", false},
        {"shared", InstrumentKind::kVSTInstrument, "/plugins/Shared.so", true},
        {"the file does not say", InstrumentKind::kVSTInstrument, "/plugins/Unsaid.so", true},
        {"no definition file", InstrumentKind::kVSTInstrument, "/plugins/Missing.so", true},
        {"a VST3 plug-in", InstrumentKind::kVST3Instrument, "/plugins/Shared.so", false},
        {"a sound font", InstrumentKind::kSoundFont, "Shared.so", false},
    };
    for (const warning_case& each : cases)
    {
        Instrument instrument;
        instrument.kind = each.kind;
        instrument.file.SetTo(each.file);
        EXPECT_EQ(UITrackInspector::TemplateWarnsOfSharedPlugin(instrument), each.warns) << each.label;
    }
}

// The Actions view of a track beside a folder, in both themes.
TEST_F(UITrackActionsTest, Pictures)
{
    Start({"F", ">x", "Bass"});
    for (const char* theme : {"Dark V5", "OS Y Light"})
    {
        ThemeScope scope{theme};
        inspector->ShowTrack(ActionsTrackNamed(song, "Bass"));
        UIElement* view = inspector->actionsView;
        view->RecalculateLayout(0, 0);
        const float width = std::ceil(view->GetFrame().Width());
        const float height = std::ceil(view->GetFrame().Height());
        view->RecalculateLayout(width, height);
        PDrawSurface canvas = WindowCanvas(static_cast<int>(width), static_cast<int>(height));
        UIWindowBase::DrawDetached(view, PRect(0, 0, width, height), &canvas);
        const std::string golden =
            std::string("track_inspector_actions_") + (std::string(theme) == "Dark V5" ? "dark" : "light");
        EXPECT_TRUE(MatchesGolden(canvas, golden.c_str())) << golden;
    }
}

} // namespace
