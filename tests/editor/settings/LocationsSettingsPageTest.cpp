/*
 * Drives the folder settings page through the two ways a path comes in: text committed in a field,
 * and a reply message given to HandleMessage. Each test makes an editor, generates the page from
 * it and places it; tests that expect notices or folder requests then wrap the page in
 * CaughtLocationsPage. Outcomes are read from the fields, the caught calls and the folders the
 * editor holds, and one test carries them through the settings file to a second editor.
 */
#include "editor/settings/LocationsSettingsPage.h"

#include "framework/FourCC.h"
#include "tests/editor/settings/SettingsPageFixture.h"
#include "tests/support/ScratchFolder.h"
#include "ui/toolkit/UITextControl.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using LocationsPage = SettingsPageFixture;
using LocationRow = LocationsSettingsPage::Row;

// One call of the page's feedback. The text is copied into a string, so it does not depend on the
// pointer the page passed.
struct LocationsNotice
{
    std::string text;
    bool error;
};

// The page with its feedback and its folder requests caught.
struct CaughtLocationsPage
{
    // Both callbacks hold this, so the object must stay where it was built and outlive every call
    // the page makes to them.
    explicit CaughtLocationsPage(LocationsSettingsPage* shown) : page(shown)
    {
        page->feedback = [this](const char* text, bool error) { notices.push_back({text, error}); };
        // Keeps a copy of the request and sends nothing on, so the test itself plays the part of
        // whoever answers.
        page->postRequest = [this](PMessage& request) { requests.push_back(request); };
    }
    LocationsSettingsPage* page;
    std::vector<LocationsNotice> notices;
    std::vector<PMessage> requests;
};

// Commits the typed text as Enter does.
void TypeLocation(UITextControl* field, const std::string& text)
{
    field->SetText(text.c_str());
    // Set before onEnter is called, so that the callback finds the edit marked as accepted.
    field->lastEditAccepted = true;
    field->onEnter(field);
}

// Builds the answer to a folder request: the code tells which folder was asked for, and the chosen
// path travels under "file".
PMessage LocationReply(uint32_t code, const std::string& path)
{
    PMessage reply(code);
    reply.AddString("file", path.c_str());
    return reply;
}
} // namespace

TEST_F(LocationsPage, ShowsTheFiveFoldersInTwoThemes)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    // The preferences are filled before the page is generated, which takes its field texts from
    // them.
    editor->Preferences().compositions_directory.SetTo("/home/user/Compositions");
    editor->Preferences().pref_models_folder.SetTo("/home/user/models");
    LocationsSettingsPage* locations = GenerateDirectorySettingsPanel(*editor);
    Place(locations, 900, 320);
    EXPECT_STREQ(locations->Field(LocationRow::Compositions)->GetText(), "/home/user/Compositions");
    EXPECT_STREQ(locations->Field(LocationRow::Models)->GetText(), "/home/user/models");
    {
        ThemeScope dark("Dark V5");
        EXPECT_TRUE(MatchesGolden(Draw(), "settings_locations_dark_v5"));
    }
    {
        ThemeScope light("OS Y Light");
        EXPECT_TRUE(MatchesGolden(Draw(), "settings_locations_os_y_light"));
    }
}

// A path naming a file is refused with the text of where it came from; a typed one puts the field back.
TEST_F(LocationsPage, APathNamingAFileIsRefusedAndTheOldFolderStays)
{
    ScratchFolder scratch;
    const std::string file = scratch / "notes.txt";
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // page looks at the path.
    std::ofstream(file) << "not a folder";
    std::unique_ptr<TESKEditor> editor = NewEditor();
    LocationsSettingsPage* locations = GenerateDirectorySettingsPanel(*editor);
    Place(locations, 900, 320);
    CaughtLocationsPage caught(locations);
    // The folder in force is not known here, so it is noted first and compared after the refusal.
    const std::string rhythmsBefore(editor->CustomLoaders().GetCustomRhythmFolder().View());
    const std::string fieldBefore = locations->Field(LocationRow::Rhythms)->GetText();

    PMessage chosen = LocationReply(LocationsSettingsPage::kRhythmsChosen, file);
    // True means that the message was one of the page's own, not that the path was accepted: this
    // one is refused.
    EXPECT_TRUE(LocationsSettingsPage::HandleMessage(locations, &chosen));
    ASSERT_EQ(caught.notices.size(), 1u);
    EXPECT_EQ(caught.notices[0].text, "A file with the same name already exists!");
    EXPECT_TRUE(caught.notices[0].error);
    EXPECT_EQ(std::string(editor->CustomLoaders().GetCustomRhythmFolder().View()), rhythmsBefore);

    TypeLocation(locations->Field(LocationRow::Rhythms), file);
    // Exactly one more notice: a refused path is reported once, not again when the field is put
    // back.
    ASSERT_EQ(caught.notices.size(), 2u);
    EXPECT_EQ(caught.notices[1].text, "Please select a folder rather than a file!");
    EXPECT_STREQ(locations->Field(LocationRow::Rhythms)->GetText(), fieldBefore.c_str());

    // The phrases say the same in both ways; the model folder's field shows the folder in force.
    TypeLocation(locations->Field(LocationRow::Phrases), file);
    EXPECT_EQ(caught.notices.back().text, "A file with the same name already exists!");
    // Changed after the page was generated, so the field still has its earlier text. Finding
    // "/models" in it after the refusal shows that it is refilled from the preference, not from
    // what it showed before.
    editor->Preferences().pref_models_folder.SetTo("/models");
    TypeLocation(locations->Field(LocationRow::Models), file);
    EXPECT_EQ(caught.notices.back().text, "Please select a folder rather than a file!");
    EXPECT_STREQ(locations->Field(LocationRow::Models)->GetText(), "/models");
    EXPECT_TRUE(editor->Preferences().pref_models_folder == "/models");
}

// A folder that does not exist yet is taken; an empty phrase field changes nothing, an empty compositions
// field clears that folder; the changed folders are what the next start reads.
TEST_F(LocationsPage, NewFoldersAreTakenAndSurviveARestart)
{
    ScratchFolder scratch;
    const std::string phrases = scratch / "MyPhrases";
    const std::string rhythms = scratch / "MyRhythms";
    const std::string templates = scratch / "MyTemplates";
    // Only the template folder exists beforehand; the phrase and rhythm paths cover folders not
    // yet created.
    std::filesystem::create_directory(templates);
    {
        // This scope ends the first editor before the restart, so the second one cannot share its
        // state.
        std::unique_ptr<TESKEditor> editor = NewEditor();
        // Starts out filled, so that clearing the field below makes a visible change.
        editor->Preferences().compositions_directory.SetTo("/old/compositions");
        LocationsSettingsPage* locations = GenerateDirectorySettingsPanel(*editor);
        Place(locations, 900, 320);
        CaughtLocationsPage caught(locations);

        TypeLocation(locations->Field(LocationRow::Phrases), phrases);
        PMessage rhythmReply = LocationReply(LocationsSettingsPage::kRhythmsChosen, rhythms);
        LocationsSettingsPage::HandleMessage(locations, &rhythmReply);
        PMessage templateReply = LocationReply(LocationsSettingsPage::kTemplatesChosen, templates);
        LocationsSettingsPage::HandleMessage(locations, &templateReply);
        // Joins the loaders before the results are compared, so that no loading is still under
        // way.
        editor->CustomLoaders().JoinCustomLoaders();
        EXPECT_TRUE(caught.notices.empty());
        EXPECT_EQ(std::string(editor->CustomLoaders().GetCustomPhraseFolder().View()), phrases);
        EXPECT_STREQ(locations->Field(LocationRow::Phrases)->GetText(), phrases.c_str());
        EXPECT_EQ(std::string(editor->CustomLoaders().GetCustomRhythmFolder().View()), rhythms);
        EXPECT_STREQ(locations->Field(LocationRow::Rhythms)->GetText(), rhythms.c_str());
        EXPECT_EQ(std::string(editor->GetCustomTrackTemplateFolder().View()), templates);

        // The same empty text is treated differently by field: here the earlier path stays, while
        // for the compositions it is stored as empty.
        TypeLocation(locations->Field(LocationRow::Phrases), "");
        EXPECT_EQ(std::string(editor->CustomLoaders().GetCustomPhraseFolder().View()), phrases);
        TypeLocation(locations->Field(LocationRow::Compositions), "");
        EXPECT_TRUE(editor->Preferences().compositions_directory.IsEmpty());
        // Stores the preferences while the editor is alive; the restart below reads only what
        // reached the settings file.
        editor->StoreEditorPreferences();
    }
    RestartThroughSettingsFile();
    EXPECT_EQ(std::string(settings().GetString("custphr", "").View()), phrases);
    EXPECT_EQ(std::string(settings().GetString("custrhyt", "").View()), rhythms);
    std::unique_ptr<TESKEditor> editor = NewEditor();
    EXPECT_EQ(std::string(editor->GetCustomTrackTemplateFolder().View()), templates);
}

// "Browse..." asks the application for a folder, naming the reply code, the window and the page's handler;
// an answer for a page that has gone is not followed.
TEST_F(LocationsPage, BrowseAsksForAFolderAndTheAnswerReachesOnlyALivePage)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    LocationsSettingsPage* locations = GenerateDirectorySettingsPanel(*editor);
    Place(locations, 900, 320);
    CaughtLocationsPage caught(locations);
    PMessage browse(LocationsSettingsPage::kBrowsePhrases);
    LocationsSettingsPage::HandleMessage(locations, &browse);
    ASSERT_EQ(caught.requests.size(), 1u);
    // Refers into the vector, so it is valid only while no further request is caught.
    PMessage& request = caught.requests[0];
    EXPECT_EQ(request.what, LocationsSettingsPage::kFolderRequest);
    EXPECT_EQ(request.GetInt32("message", 0), int32_t(LocationsSettingsPage::kPhrasesChosen));
    EXPECT_EQ(request.GetString("title", ""), std::string("Select a directory to store custom phrases"));
    EXPECT_EQ(request.GetString("filters", ""), std::string("MIDI Files (*.mid):*.mid:All Files:*.*"));
    void* handler = nullptr;
    void* data = nullptr;
    request.FindPointer("handler", &handler);
    request.FindPointer("handlerdata", &data);
    // The message carries the handler as a plain pointer, so the function is cast for the
    // comparison. Together with "handlerdata" it is all that the answering side needs to call back
    // into the page.
    EXPECT_EQ(handler, reinterpret_cast<void*>(&LocationsSettingsPage::HandleMessage));
    EXPECT_EQ(data, locations);

    // A copy, since the preference itself is what the late answer could change.
    const PString models = editor->Preferences().pref_models_folder;
    delete page;
    // Cleared along with the deletion, so that the fixture's member does not keep pointing at the
    // freed page.
    page = nullptr;
    PMessage late = LocationReply(LocationsSettingsPage::kModelsChosen, "/somewhere/else");
    // data now points to a deleted page, so HandleMessage has to find out that the page is gone
    // before it uses the pointer. It still returns true: the message is dealt with, though nothing
    // is changed.
    EXPECT_TRUE(LocationsSettingsPage::HandleMessage(data, &late));
    EXPECT_TRUE(editor->Preferences().pref_models_folder == models);
}
