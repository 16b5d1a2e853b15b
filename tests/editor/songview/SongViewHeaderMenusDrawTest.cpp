// The header menus as the window draws them when they open: a track's display menu with its current choices
// marked, the composite lane's (no keyboard or envelope items), the voicing row's, and the master track's
// colour menu and copy menu. Regenerate after a deliberate change with
//     VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_songview_tests
//     --gtest_filter='SongViewHeaderMenusDraw*'
#include "SongViewFixture.h"

#include "platform/kit/KitMenu.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/PopUpPicture.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIMenuLayout.h"
#include "ui/toolkit/UIPopUp.h"

#include <functional>
#include <vector>

namespace
{
class SongViewHeaderMenusDraw : public SongViewTest
{
protected:
    ThemeScope theme{"Dark V5"};
};

TEST_F(SongViewHeaderMenusDraw, EachHeaderMenuMatchesItsPicture)
{
    SongView& v = MakeView();
    // Choices away from the defaults, so that the marks show which value each group reads.
    instrument->noteColouring = 3; // an older stored value: marked as by note kind
    instrument->noteLabels = 3;
    instrument->phraseLabels = 2;
    instrument->phraseBackground = 1;
    instrument->showChordNotes = 1;
    instrument->showAllNotes = 0;
    instrument->noteShading = 2;
    instrument->showKeyboard = 1;
    instrument->keyboardNoteNames = 0;
    instrument->showPhraseEnvelope = 1;
    song.noteColouring = 141;
    song.noteShading = 1;
    song.keyboardNoteNames = 1;
    editor.Preferences().voicing_track_note_shading = 3;
    editor.Preferences().voicing_track_show_all_note_names = 1;
    editor.Preferences().master_track_color_option = 2;

    const struct
    {
        const char* name;
        std::function<void(UIPopUp&)> build;
    } menus[] = {
        {"songview_header_menu_track",
         [&](UIPopUp& menu) { v.fHeaderMenus.BuildTrackDisplayMenu(menu, instrument); }},
        {"songview_header_menu_composite",
         [&](UIPopUp& menu) { v.fHeaderMenus.BuildTrackDisplayMenu(menu, nullptr); }},
        {"songview_header_menu_voicing",
         [&](UIPopUp& menu) { v.fHeaderMenus.BuildVoicingDisplayMenu(menu); }},
        {"songview_header_menu_master_colour",
         [&](UIPopUp& menu) { v.fHeaderMenus.BuildMasterTrackColorMenu(menu, true); }},
        {"songview_header_menu_master_copy",
         [&](UIPopUp& menu) { v.fHeaderMenus.BuildMasterTrackColorMenu(menu, false); }},
    };
    for (const auto& m : menus)
    {
        UIPopUp menu;
        m.build(menu);
        EXPECT_TRUE(MatchesGolden(PopUpPicture(menu), m.name)) << m.name;
    }
}
} // namespace
