// The track inspector's guitar settings without a window: the buttons of a Guitar track, the conversion
// when the set-up is first asked for, and the tab export's file names, folders and safe writing.
#include "editor/inspectors/track/UITrackInspector.h"

#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIWindowBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// A path that cannot be opened gives an empty string rather than an error, so a search for text in
// the result fails when nothing was written. Binary mode keeps the line endings exactly as stored.
std::string GuitarTabFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class UITrackGuitarSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        guitar = new Track(Track::kTypeMIDI, 1, nullptr, &song, false, 0);
        guitar->SetName("Lead");
        song.AddTrack(guitar);
        // The song gets a single chain of nested fragments under its root: part, line, slot. Only
        // the innermost has its length set here, to 1024.
        auto* part = new SongFragment;
        song.rootFragment->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        auto* slot = new SongFragment;
        slot->length = 1024;
        line->AddChild(slot);
        song.SetStructureChanged(false);
        song.UpdateStructure();
        editor.SetSong(&song);
        // Stands in for the save dialog: it records what it was asked and returns whatever answer
        // holds at the time of the call, so a test can change the reply between exports. A null
        // folder is recorded as an empty string because std::string cannot be built from null; the
        // other three arguments must not be null.
        editor.SetSavePanel(
            [this](const char* title, const char* filters, const char* folder, const char* proposed)
            {
                asked.push_back({title, filters, folder != nullptr ? folder : "", proposed});
                return PString(answer.c_str());
            });
        inspector = new UITrackInspector(editor.GetBusContext(), &editor);
        inspector->ShowTrack(guitar);
    }
    void TearDown() override
    {
        inspector->Release();
        // Members are destroyed in reverse order, so song goes before editor. The editor has to
        // let go of the song here, while it still exists, and after the inspector has been
        // released.
        editor.SetSong(nullptr);
    }
    // Takes the same message route as a kind button, then refreshes the inspector directly so that
    // the buttons can be checked as soon as this returns.
    void ChooseKind(int32_t kind)
    {
        PMessage message(FourCC("TRhi"));
        message.AddInt32("hint", kind);
        inspector->MessageReceived(&message);
        inspector->UpdateTrackProperties();
    }

    // One entry per opened panel. The strings are copies, so they stay valid after the panel call
    // has returned.
    struct asked_panel
    {
        std::string title, filters, folder, proposed;
    };
    // Declared first, so the theme is set before the editor is built and lasts until after it is
    // destroyed.
    ThemeScope theme{"Dark V5"};
    ScratchFolder scratch;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    Song song;
    Track* guitar = nullptr;
    UITrackInspector* inspector = nullptr;
    std::vector<asked_panel> asked;
    std::string answer;
};

TEST_F(UITrackGuitarSettingsTest, AGuitarTrackShowsItsButtonsAndIsConvertedOnce)
{
    ASSERT_NE(inspector->guitarSettingsButton, nullptr);
    ASSERT_NE(inspector->tabExportButton, nullptr);
    EXPECT_TRUE(inspector->guitarSettingsButton->IsHidden());
    EXPECT_TRUE(inspector->tabExportButton->IsHidden());
    EXPECT_EQ(guitar->tabConverted, 0);

    // Never converted: asking for the set-up converts the track (here, with no window, at once).
    ChooseKind(Track::kTypeGuitarTab);
    EXPECT_EQ(guitar->type, Track::kTypeGuitarTab);
    EXPECT_EQ(guitar->tabConverted, 1);
    EXPECT_FALSE(inspector->guitarSettingsButton->IsHidden());
    EXPECT_FALSE(inspector->tabExportButton->IsHidden());
    EXPECT_EQ(inspector->tabExportButton->HelpText(), "Export tab as MusicXML");

    ChooseKind(Track::kTypeMIDI);
    EXPECT_TRUE(inspector->guitarSettingsButton->IsHidden());
    EXPECT_TRUE(inspector->tabExportButton->IsHidden());

    // A set-up change reported by the editor is what a later close looks at; it is cleared when used.
    guitar->type = Track::kTypeGuitarTab;
    // The flag is raised by hand in place of an editor's report, with the type set directly so
    // that no kind message takes part.
    inspector->guitarSettingsChanged = true;
    inspector->GuitarSettingsClosed(guitar->id);
    EXPECT_FALSE(inspector->guitarSettingsChanged);
    // A track gone while the dialog was open is left alone.
    inspector->GuitarSettingsClosed(12345);
}

TEST_F(UITrackGuitarSettingsTest, ExportPathsFollowTheirRules)
{
    // The cut is at the last separator, slash or backslash. A bare drive or a server root has no
    // parent to cut to and comes back whole, while a plain file name gives an empty folder.
    struct folder_case
    {
        const char* path;
        const char* folder;
    };
    const folder_case folders[] = {
        {"/home/me/tabs/Lead.musicxml", "/home/me/tabs"},
        {"C:\\Music\\Lead.musicxml", "C:\\Music"},
        {"C:", "C:"},
        {"\\\\server", "\\\\server"},
        {"Lead.musicxml", ""},
    };
    for (const folder_case& c : folders)
        EXPECT_EQ(std::string(UITrackInspector::MusicXMLExportFolder(c.path).String()), c.folder) << c.path;

    // The extension is appended, never swapped: Lead.xml keeps its .xml and becomes
    // Lead.xml.musicxml. Only a path already ending in exactly .musicxml stays as it is.
    struct extension_case
    {
        const char* path;
        const char* written;
    };
    const extension_case extensions[] = {
        {"/t/Lead", "/t/Lead.musicxml"},
        {"/t/Lead.musicxml", "/t/Lead.musicxml"},
        {"/t/Lead.MUSICXML", "/t/Lead.MUSICXML.musicxml"}, // letter case counts
        {"/t/Lead.xml", "/t/Lead.xml.musicxml"},
    };
    for (const extension_case& c : extensions)
        EXPECT_EQ(std::string(UITrackInspector::WithMusicXMLExtension(c.path).String()), c.written) << c.path;

    struct name_case
    {
        std::string name;
        std::string file;
    };
    // Slashes become underscores and leading dots go: ../../etc/passwd turns into .._.._etc_passwd
    // and then _.._etc_passwd. A name with nothing left, such as two dots or an empty one, falls
    // back to Guitar tab, and 300 characters are cut to 200.
    const name_case names[] = {
        {"Lead", "Lead"},     {"AC/DC", "AC_DC"},
        {"..", "Guitar tab"}, {"../../etc/passwd", "_.._etc_passwd"},
        {"", "Guitar tab"},   {std::string(300, 'x'), std::string(200, 'x')},
    };
    for (const name_case& c : names)
    {
        const std::string file = UITrackInspector::SafeTabFileName(c.name.c_str()).String();
        EXPECT_EQ(file, c.file) << c.name;
        EXPECT_EQ(file.find('/'), std::string::npos);
    }
}

TEST_F(UITrackGuitarSettingsTest, SaveWritesTheTabWhereTheUserChoseAndRemembersTheFolder)
{
    ChooseKind(Track::kTypeGuitarTab);
    guitar->SetName("Lead/Rhythm");
    inspector->last_musicxml_load_path.SetTo(scratch.Path().c_str(), static_cast<int>(scratch.Path().size()));
    // The answer has no extension, so finding My tab.musicxml below shows that the export added it
    // to the chosen path.
    answer = scratch.Path() + "/My tab";
    inspector->ExportGuitarTab(guitar);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Export tab as MusicXML");
    EXPECT_EQ(asked[0].filters, "MusicXML files (*.musicxml):*.musicxml:All Files:*.*");
    EXPECT_EQ(asked[0].folder, scratch.Path());
    EXPECT_EQ(asked[0].proposed, "Lead_Rhythm");
    const std::string written = GuitarTabFileText(scratch.Path() + "/My tab.musicxml");
    EXPECT_NE(written.find("<score-partwise"), std::string::npos);
    EXPECT_EQ(std::string(inspector->last_musicxml_load_path.String()), scratch.Path());

    // The next export starts in the folder of the last one.
    std::filesystem::create_directory(scratch.Path() + "/next");
    // The panel still opens in the scratch folder, but the user picks a file in next. Only after
    // that export does the remembered folder move, which the first export could not show because
    // it began and ended in the same folder.
    answer = scratch.Path() + "/next/Second.musicxml";
    inspector->ExportGuitarTab(guitar);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].folder, scratch.Path());
    EXPECT_TRUE(std::filesystem::exists(scratch.Path() + "/next/Second.musicxml"));
    EXPECT_FALSE(std::filesystem::exists(scratch.Path() + "/next/Second.musicxml.musicxml"));
    EXPECT_EQ(std::string(inspector->last_musicxml_load_path.String()), scratch.Path() + "/next");

    // A cancelled panel writes nothing; a folder that does not exist leaves nothing behind.
    answer = "";
    inspector->ExportGuitarTab(guitar);
    answer = scratch.Path() + "/missing/Third";
    inspector->ExportGuitarTab(guitar);
    EXPECT_FALSE(std::filesystem::exists(scratch.Path() + "/missing"));
    // Called directly, the writer reports the failure as -1; the export above only shows that the
    // folder was not created.
    EXPECT_EQ(inspector->WriteGuitarTab(guitar, (scratch.Path() + "/missing/x.musicxml").c_str()), -1);
}

// The General page of a Guitar track, with its "Guitar settings" and "Save" buttons.
TEST_F(UITrackGuitarSettingsTest, TheGuitarGeneralPageLooksAsBefore)
{
    ChooseKind(Track::kTypeGuitarTab);
    inspector->ShowTrack(guitar);
    UIElement* view = inspector->generalPage;
    // The first layout, with no size given, finds the size the page wants. That is rounded up to
    // whole pixels, so 240.3 would become 241, and the page is laid out again at exactly the size
    // of the canvas.
    view->RecalculateLayout(0, 0);
    const float width = std::ceil(view->GetFrame().Width());
    const float height = std::ceil(view->GetFrame().Height());
    view->RecalculateLayout(width, height);
    PDrawSurface canvas = WindowCanvas(static_cast<int>(width), static_cast<int>(height));
    UIWindowBase::DrawDetached(view, PRect(0, 0, width, height), &canvas);
    EXPECT_TRUE(MatchesGolden(canvas, "track_inspector_general_guitar"));
}
} // namespace
