// The pictures under the names of the phrase, rhythm and envelope browsers' rows, and a large custom phrase
// folder listed by the loader while the window keeps its rows.
#include "StartedEditorFixture.h"

#include "editor/DragSources.h"
#include "editor/TESKEditor.h"
#include "editor/browsers/BrowserRecordPicture.h"
#include "editor/browsers/BrowserRowThumbnail.h"
#include "editor/browsers/UICurveDB.h"
#include "editor/browsers/UIPhraseDB.h"
#include "editor/phraseeditor/PhraseThumbnails.h"
#include "editor/timeline/CurveDragImage.h"
#include "editor/timeline/UICurveEditor.h"
#include "framework/PBuffer.h"
#include "framework/PDrawSurface.h"
#include "framework/PLock.h"
#include "framework/PRandom.h"
#include "framework/SeedTime.h"
#include "generate/generators/GeneratorRegistry.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "generate/generators/PhraseDB.h"
#include "library/DatabaseRecord.h"
#include "model/curves/MIDICCCurvePreset.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/RhythmDB.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UITextListItems.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Compares the pictures in browser rows, drags and properties panels pixel by pixel with pictures
// rendered directly from the same records. One group of tests runs on a started editor and its
// global phrase and rhythm libraries, the other on an envelope browser with a library and window
// of its own. A row's thumbnail is painted by drawing, so a test first brings the row into view,
// lets the window draw, and then reads the picture. In the started editor, rows are mostly handled
// inside OnWindow, and library records are walked under the library's lock. The loader test
// instead holds the window's lock itself while another thread builds the new rows.
PDrawSurface BrowserPicture(UIKitWindow* window, UIElement* element, int width, int height);

namespace
{

// The sizes are compared first, so the loops never read outside b and pictures of different sizes
// count as different. Two blank pictures of one size are equal, which is why callers also check
// that a picture has something in it.
bool SamePixels(const PDrawSurface& a, const PDrawSurface& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x)
            if (a.PixelAt(x, y) != b.PixelAt(x, y)) return false;
    return true;
}

// The top eight bits of a pixel are its alpha, and any value above zero counts: 0x01000000 gives 1
// and passes, while 0x00FFFFFF gives 0 and is passed over. A picture without pixels yields false.
bool HasOpaquePixel(const PDrawSurface& picture)
{
    for (int32_t y = 0; y < picture.Height(); ++y)
        for (int32_t x = 0; x < picture.Width(); ++x)
            if ((picture.PixelAt(x, y) >> 24) != 0) return true;
    return false;
}

// Returns null for a null row, for a row without an accessory and for one whose accessory is of
// another type, so one call tells text rows from picture rows. The thumbnail is only borrowed from
// the row.
BrowserRowThumbnail* ThumbnailOf(UIListItem* row)
{
    return row != nullptr ? dynamic_cast<BrowserRowThumbnail*>(row->accessory) : nullptr;
}

class RowPicturesStarted : public StartedEditor
{
};

} // namespace

// Each row of the phrase and rhythm browsers carries its record's picture under the name, made when the row
// is first drawn: the picture of the record's own definition within 64 x 32, inside the row it made taller.
// Rows out of view make none.
TEST_F(RowPicturesStarted, PhraseAndRhythmRowsShowTheirRecordsPicturesOnceDrawn)
{
    // The rhythm flag picks the library and the way the expected picture is rendered; the tab
    // number is what ShowBrowserTab needs to bring that browser forward.
    struct row_case
    {
        const char* browserName;
        bool rhythm;
        int32_t tab;
    };
    for (const row_case& c : {row_case{"UIPhraseDB", false, 0}, row_case{"UIRhythmDB", true, 1}})
    {
        SCOPED_TRACE(c.browserName);
        // Both browsers are of the class UIPhraseDB and differ only in the name they are found by,
        // so one test body serves both.
        auto* browser = dynamic_cast<UIPhraseDB*>(editor->GetBusContext()->FindChild(c.browserName));
        ASSERT_NE(browser, nullptr);
        Database2* library = c.rhythm ? static_cast<Database2*>(GetRhythmDB()) : GetPhraseDB();
        // Chosen in the first window block and used again in the second, so the list must keep its
        // row objects while the frames in between are drawn.
        UIListItem* shown = nullptr;
        OnWindow(
            [&]
            {
                songEditor->ShowBrowserTab(c.tab);
                browser->ListModel()->ExpandAll();
                UIList* list = browser->ListModel()->List();
                list->LayoutItems(true);
                int generators = 0;
                for (UIListItem* row : list->items)
                {
                    auto* record = static_cast<DatabaseRecord*>(row->data);
                    // Rows without a record are group headings; they have no definition to look up
                    // and are checked separately below.
                    if (record == nullptr) continue;
                    const PhraseDef* definition =
                        c.rhythm ? GetRhythmDB()->GetPhraseDef(record) : GetPhraseDB()->GetPhraseDef(record);
                    ASSERT_NE(ThumbnailOf(row), nullptr) << record->name.String();
                    // Generators have their take's picture (below); the record compared is a plain one.
                    if (definition->IsGenerated() || (definition->flags & PhraseDef::kRhythmGenerated) != 0)
                        ++generators;
                    else if (shown == nullptr)
                        shown = row;
                }
                // Only the phrase library has to hold generators; a rhythm library without them is
                // accepted.
                if (!c.rhythm)
                {
                    EXPECT_GT(generators, 0);
                }
                ASSERT_NE(shown, nullptr);
                // A group row stays text.
                for (UIListItem* row : list->items)
                    if (row->data == nullptr)
                    {
                        EXPECT_EQ(ThumbnailOf(row), nullptr);
                    }
                // A row out of view paints no thumbnail, so the chosen row has to be scrolled into
                // view before the frames that follow, or the Painted check would fail.
                list->ScrollItemToTop(shown);
            });
        Frames();
        Frames();
        std::unique_ptr<PDrawSurface> expected;
        // Borrowed from the thumbnail, not owned. An ASSERT inside the lambda leaves only the
        // lambda, so if the thumbnail was not painted this stays null and the check after the
        // block ends the test.
        const PDrawSurface* picture = nullptr;
        OnWindow(
            [&]
            {
                BrowserRowThumbnail* thumbnail = ThumbnailOf(shown);
                ASSERT_TRUE(thumbnail->Painted()) << "drawn with its row";
                picture = thumbnail->Picture();
                auto* record = static_cast<DatabaseRecord*>(shown->data);
                PhraseDef copy;
                copy.CopyFrom(c.rhythm ? *GetRhythmDB()->GetPhraseDef(record)
                                       : *GetPhraseDB()->GetPhraseDef(record),
                              true);
                // The rhythm is rendered at 128 and the phrase at 64 by 32. The fit below brings
                // both into the row's box, so a rhythm 128 pixels wide is halved to 64 before the
                // pixels are compared.
                expected = c.rhythm ? RenderRhythmThumbnail(copy, 128) : RenderPhraseThumbnail(copy, 64, 32);
                ASSERT_NE(expected, nullptr);
                ASSERT_TRUE(FitImageWithin(expected.get(), 64, 32, nullptr));
                // The picture lies under the name, inside the row.
                const PRect row = shown->GetFrame();
                const PRect frame = thumbnail->GetFrame();
                // At least 8 pixels are left above the picture for the name. With a row top at 100
                // the picture may start at 108 or lower, and the row must be at least 32 + 8 = 40
                // high. The half pixel at the bottom allows for fractional frames.
                EXPECT_GE(frame.top, row.top + 8);
                EXPECT_LE(frame.bottom, row.bottom + 0.5f);
                EXPECT_GE(row.Height(), 32 + 8);

                // The last record row of a long list lies far out of view and has drawn nothing yet.
                UIListItem* last = nullptr;
                for (UIListItem* row : browser->ListModel()->List()->items)
                    if (row->data != nullptr) last = row;
                // In a library of 40 records or fewer the last row may be in view and rightly
                // painted, so the check is made only for longer ones, and not when the last row is
                // the one scrolled to.
                if (last != nullptr && last != shown && library->CountRecords() > 40)
                {
                    EXPECT_FALSE(ThumbnailOf(last)->Painted());
                }
            });
        ASSERT_NE(picture, nullptr);
        EXPECT_LE(picture->Width(), 64);
        EXPECT_LE(picture->Height(), 32);
        // Without this, two fully transparent pictures would pass the comparison that follows.
        EXPECT_TRUE(HasOpaquePixel(*picture));
        EXPECT_TRUE(SamePixels(*picture, *expected)) << "the record's own picture";
    }
}

namespace
{

// A library of custom phrases, one file each, under the editor's custom phrase folder.
void WriteCustomPhrases(PhraseDB& phrases, int count)
{
    // Notifications stay off from the first added phrase until the records are unloaded again, so
    // that this passing content is not announced and the browser's rows are left as the test will
    // count them.
    phrases.SetNotifications(false);
    for (int i = 0; i < count; ++i)
    {
        auto phrase = std::make_unique<PhraseDef>();
        // The prefix is what the test later counts loaded rows by, so the two must change
        // together.
        phrase->name = PString::Format("Loaded %04d", i);
        phrase->length = 512;
        phrase->notes.length = 512;
        PhraseNoteEvent& note = phrase->notes.AddEvent();
        // The start cycles through 0, 128, 256 and 384, so a note of 128 ends at 512 at the
        // latest, the phrase's length. For i = 7 the note starts at 384, ends at 512 and has index
        // 48 + 7 = 55. The index stays within 48 to 71, which fits int8_t.
        note.start = (i % 4) * 128;
        note.length = 128;
        note.flags = PhraseNoteEvent::kAbsoluteNote;
        note.note_index = static_cast<int8_t>(48 + i % 24);
        phrases.AddPhraseDef(false, std::move(phrase), "Loaded", false);
    }
    // Saving has to come before the unload: the loader can read back only what has reached the
    // disk.
    phrases.Save();
    // The files stay; the records go, for the loader to read them back.
    phrases.UnloadCustomFolder();
    phrases.SetNotifications(true);
}

// Counts regular files at any depth and leaves out the folders themselves. The error code keeps a
// missing folder from throwing when it is opened; the count is then 0, which the caller's check
// reports.
int CountFiles(const std::string& folder)
{
    int files = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file()) ++files;
    return files;
}

} // namespace

// A custom phrase folder of a few thousand files: the loader reads it and builds the browser's rows while the
// window holds its lock and goes on drawing the rows it has; only the swap waits for the window.
TEST_F(RowPicturesStarted, ALargeCustomFolderIsListedWhileTheWindowKeepsItsRows)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // The threads meet the same way over fewer files.
    constexpr int kPhrases = 400;
#else
    constexpr int kPhrases = 2000;
#endif
    auto* browser = dynamic_cast<UIPhraseDB*>(editor->GetBusContext()->FindChild("UIPhraseDB"));
    ASSERT_NE(browser, nullptr);
    PhraseDB* phrases = GetPhraseDB();
    const std::string folder(editor->CustomLoaders().GetCustomPhraseFolder().View());
    ASSERT_FALSE(folder.empty());
    WriteCustomPhrases(*phrases, kPhrases);
    ASSERT_GE(CountFiles(folder), kPhrases);
    DatabaseUI* model = browser->ListModel();
    // Taken after the custom records were unloaded and before the loader starts, so it is the
    // count the window must go on showing.
    const int rowsBefore = model->List()->CountItems();

    // The lock must be held before the loader starts; otherwise the loader could swap its rows in
    // before the first poll, and the off-screen list would never be seen.
    ASSERT_TRUE(window->LockWindow());
    editor->CustomLoaders().StartCustomPhraseLoader();
    bool builtWhileHeld = false;
    // The deadline ends the loop if the list never appears. The outcome is kept in a flag and
    // reported after the lock is released and the loader joined, so a failure leaves neither
    // behind.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!builtWhileHeld && std::chrono::steady_clock::now() < giveUp)
    {
        builtWhileHeld = model->HasOffScreenList();
        if (!builtWhileHeld) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Must be read while the lock is still held, since the swap may happen as soon as it is
    // released.
    const int rowsWhileHeld = model->List()->CountItems();
    // The lock is released before the join because the swap waits for the window: joining while
    // holding it could leave both threads waiting for each other.
    window->UnlockWindow();
    editor->CustomLoaders().JoinCustomLoaders();

    EXPECT_TRUE(builtWhileHeld) << "the rows were built without the window's lock";
    EXPECT_EQ(rowsWhileHeld, rowsBefore) << "the shown rows stay until the swap";
    Drain();
    int loadedRows = 0;
    OnWindow(
        [&]
        {
            EXPECT_FALSE(model->HasOffScreenList()) << "swapped in";
            for (UIListItem* row : model->List()->items)
            {
                const auto* record = static_cast<const DatabaseRecord*>(row->data);
                // Group rows have no record, and records from elsewhere lack the prefix, so the
                // count comes to exactly the phrases written above.
                if (record != nullptr && record->name.View().starts_with("Loaded ")) ++loadedRows;
                // The rows were built in a list that was not on screen; after the swap each must
                // point to the list that now shows it.
                EXPECT_EQ(row->list, model->List());
            }
        });
    EXPECT_EQ(loadedRows, kPhrases);
}

namespace
{

// The envelope browser over a small library of its own in a window of its own.
class EnvelopeRowPictures : public ::testing::Test
{
protected:
    // The folder is made before the library that is opened on it, and the presets are added before
    // the browser is built over them. The browser's panel then becomes the window's root, so
    // laying out the window lays out the browser.
    void SetUp() override
    {
        folder = (std::filesystem::path(scratch.Path()) / MIDICCCurvePreset::kFolderName).string();
        std::filesystem::create_directories(folder);
        presets = std::make_unique<MIDICCCurvePresetDB>(folder.c_str());
        AddPreset("Swell", "Volume", {{0, 0.0f}, {512, 0.8f}, {1000, 0.3f}});
        AddPreset("Wobble", "Modulation", {{0, 0.5f}, {256, 1.0f}, {700, 0.0f}});
        AddPreset("Blank", "Modulation", {});
        window = new UIKitWindow(&platform, PRect(0, 0, 320, 480), "envelopes", "Envelopes");
        browser = new UICurveDB(&parent, presets.get(), &editor);
        window->SetRootElement(browser->Panel(), nullptr, true, false);
        window->RecalculateLayout2(true);
    }
    // The browser goes first, while the library it was built over still exists. The library then
    // drops its pointer to the browser's model, and it is destroyed last, after the window has
    // quit.
    void TearDown() override
    {
        browser->Release();
        presets->SetBrowserModel(nullptr);
        window->Quit();
        presets.reset();
    }
    // The preset is handed to the library and not deleted here. An empty list of points gives a
    // curve without any, which is how the blank envelope is made.
    void AddPreset(const char* name, const char* group, std::vector<std::pair<int32_t, float>> points)
    {
        auto* preset = new MIDICCCurvePreset;
        preset->curve.SetController(11);
        for (const auto& [tick, value] : points)
            preset->curve.AddPoint(tick, value);
        presets->AddPreset(preset, group, name);
    }
    UIListItem* RowOf(const char* name)
    {
        return browser->ListModel()->RowOfRecord(presets->FindRecord(name));
    }

    // Members are destroyed in reverse order, so the theme and the scratch folder outlast the
    // library, editor and platform declared after them.
    ThemeScope theme{"Dark V5"};
    ScratchFolder scratch;
    std::string folder;
    std::unique_ptr<MIDICCCurvePresetDB> presets;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    Context parent{nullptr, "envelope rows parent"};
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    UICurveDB* browser = nullptr;
};

} // namespace

// An envelope's row shows its curve as the curve thumbnail draws it; an envelope without points draws an
// empty axis or nothing, never a stale picture; a dragged envelope carries the same picture at (4, 4).
TEST_F(EnvelopeRowPictures, RowsAndDragsShowTheEnvelopesCurve)
{
    browser->ListModel()->ExpandAll();
    browser->ListModel()->RegenerateList();
    window->RecalculateLayout2(true);
    // The returned picture is dropped; the call is made because drawing the panel is what paints
    // the rows' thumbnails, which are read below.
    BrowserPicture(window, browser->Panel(), 320, 480);

    // The blank envelope is left out of this loop because it may have no picture at all, while
    // these two must have one of exactly 64 x 32.
    for (const char* name : {"Swell", "Wobble"})
    {
        SCOPED_TRACE(name);
        UIListItem* row = RowOf(name);
        ASSERT_NE(row, nullptr);
        BrowserRowThumbnail* thumbnail = ThumbnailOf(row);
        ASSERT_NE(thumbnail, nullptr);
        EXPECT_TRUE(thumbnail->Painted());
        const MIDICCCurvePreset* preset = MIDICCCurvePresetDB::PresetOf(presets->FindRecord(name));
        const std::unique_ptr<PDrawSurface> expected = RenderCurveThumbnail(&preset->curve);
        ASSERT_NE(expected, nullptr);
        ASSERT_NE(thumbnail->Picture(), nullptr);
        EXPECT_EQ(thumbnail->Picture()->Width(), 64);
        EXPECT_EQ(thumbnail->Picture()->Height(), 32);
        EXPECT_TRUE(SamePixels(*thumbnail->Picture(), *expected));
        // A press on the picture is the row's: it selects the envelope.
        const PRect pictureFrame = thumbnail->GetFrame();
        const PPoint middle((pictureFrame.left + pictureFrame.right) / 2,
                            (pictureFrame.top + pictureFrame.bottom) / 2);
        EXPECT_EQ(browser->Panel()->FindElementAt(middle, UISearchKind::MouseDown, 0), row->RowElement());

        UIList* list = browser->ListModel()->List();
        ASSERT_TRUE(list->dragImageBuilder);
        TList<UIListItem*> rows;
        rows.AddItem(row);
        PMessage drag;
        PDrawSurface image;
        PPoint hot(0, 0);
        bool owns = false;
        // Calls the list's drag builder directly instead of acting out a mouse drag. It fills the
        // message, the image and the hot spot passed in, and these are checked in turn below.
        list->dragImageBuilder(list, &rows, &drag, &image, &owns, &hot, PPoint(0, 0));
        EXPECT_EQ(drag.what, drag_code::kCurve);
        EXPECT_EQ(drag.GetPointer("record"), static_cast<void*>(presets->FindRecord(name)));
        ASSERT_TRUE(image.HasPixels()) << "the curve, not the row";
        EXPECT_EQ(hot, PPoint(4, 4));
        EXPECT_TRUE(SamePixels(image, *expected));
    }
    BrowserRowThumbnail* blank = ThumbnailOf(RowOf("Blank"));
    ASSERT_NE(blank, nullptr);
    // Both outcomes are accepted for a curve without points: no picture, or one no wider than the
    // row's box.
    if (blank->Picture() != nullptr)
    {
        EXPECT_LE(blank->Picture()->Width(), 64);
    }
}

// A generator's row shows a take of it seeded from its name: the same picture every time it is made, whatever
// was drawn from the program's random state meanwhile and whatever seed the generator holds (a built-in one
// gets a new one at every start), so that every program shows the same rows.
TEST_F(RowPicturesStarted, AGeneratorsRowShowsTheSameTakeEveryTime)
{
    OnWindow(
        [&]
        {
            struct library_case
            {
                Database2* library;
                // The painters are called directly, so each call makes a new picture and the
                // comparison cannot be met by one a row has kept.
                BrowserRowThumbnail::Painter painter;
                bool rhythm;
            };
            int generators = 0;
            for (const library_case& c : {library_case{GetPhraseDB(), &PhraseRowPicture, false},
                                          library_case{GetRhythmDB(), &RhythmRowPicture, true}})
            {
                PAutoLock lock(c.library->GetLock());
                for (DatabaseRecord* record : c.library->Records())
                {
                    PhraseDef* definition =
                        c.rhythm ? GetRhythmDB()->GetPhraseDef(record) : GetPhraseDB()->GetPhraseDef(record);
                    // The null test comes first so that the others never read through a null
                    // definition. A generator is recognised by either of two marks, IsGenerated or
                    // the rhythm flag, and plain records are skipped.
                    if (definition == nullptr || !(definition->IsGenerated() ||
                                                   (definition->flags & PhraseDef::kRhythmGenerated) != 0))
                        continue;
                    ++generators;
                    SCOPED_TRACE(record->name.String());
                    const std::unique_ptr<PDrawSurface> first = c.painter(c.library, record);
                    ASSERT_NE(first, nullptr);
                    EXPECT_TRUE(HasOpaquePixel(*first));
                    // Draws from the program's state between the two do not change the take.
                    for (int i = 0; i < 5; ++i)
                        RandomDouble(nullptr);
                    const std::unique_ptr<PDrawSurface> again = c.painter(c.library, record);
                    ASSERT_NE(again, nullptr);
                    EXPECT_TRUE(SamePixels(*first, *again));
                }
            }
            // At least six generators must have been compared, so the loop cannot pass by skipping
            // nearly everything.
            EXPECT_GT(generators, 5);

            // Each built-in generator built twice, with the seeds two starts give it, shows the same take in
            // its row.
            PhraseDB* phrases = GetPhraseDB();
            PAutoLock lock(phrases->GetLock());
            int rebuilt = 0;
            for (const BuiltInGenerator& builtIn : BuiltInGenerators())
            {
                // Rhythm generators are passed over here, as are names the phrase library does not
                // hold; the count after the loop makes sure enough were really rebuilt.
                DatabaseRecord* record = builtIn.rhythm ? nullptr : phrases->FindRecord(builtIn.name);
                PhraseDef* definition = record != nullptr ? phrases->GetPhraseDef(record) : nullptr;
                if (definition == nullptr) continue;
                SCOPED_TRACE(builtIn.name);
                ++rebuilt;
                // The record's definition is overwritten in place below, so its content is kept
                // here to be put back; the library is shared with the rest of the program.
                PhraseDef kept;
                kept.CopyFrom(*definition, true);
                // The seven draws move the program's random state and the pause lets the clock
                // advance, so two builds start from different conditions. The new definition is
                // copied into the record's own because the painter is given the record.
                const auto builtAgain = [&]
                {
                    for (int i = 0; i < 7; ++i)
                        RandomDouble(nullptr);
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                    definition->CopyFrom(*BuildGeneratorDef(builtIn), true);
                    return PhraseRowPicture(phrases, record);
                };
                const std::unique_ptr<PDrawSurface> first = builtAgain();
                const std::unique_ptr<PDrawSurface> second = builtAgain();
                // Restored before the assertions, since a failing ASSERT leaves the lambda at once
                // and would otherwise leave the rebuilt definition in the library.
                definition->CopyFrom(kept, true);
                ASSERT_NE(first, nullptr);
                ASSERT_NE(second, nullptr);
                EXPECT_TRUE(SamePixels(*first, *second));
            }
            EXPECT_GT(rebuilt, 5);
        });
}

// A generator's drag picture and its properties picture are drawn from the same take as its row: the dragged
// phrase shows the row's notes (a rhythm's hits, drawn twice as wide, halve into the row's box), and neither
// changes from one drawing to the next, whatever was drawn from the program's state meanwhile.
TEST_F(RowPicturesStarted, AGeneratorsDragAndPropertiesShowItsRowsTake)
{
    struct browser_case
    {
        const char* browserName;
        bool rhythm;
    };
    for (const browser_case& c : {browser_case{"UIPhraseDB", false}, browser_case{"UIRhythmDB", true}})
    {
        SCOPED_TRACE(c.browserName);
        auto* browser = dynamic_cast<UIPhraseDB*>(editor->GetBusContext()->FindChild(c.browserName));
        ASSERT_NE(browser, nullptr);
        Database2* library = c.rhythm ? static_cast<Database2*>(GetRhythmDB()) : GetPhraseDB();
        OnWindow(
            [&]
            {
                browser->ListModel()->ExpandAll();
                UIList* list = browser->ListModel()->List();
                ASSERT_TRUE(list->dragImageBuilder);
                // Makes a fresh drag picture of one row after moving the program's random state,
                // so two calls in a row also show that the take does not depend on that state.
                const auto dragged = [&](UIListItem* row)
                {
                    for (int i = 0; i < 5; ++i)
                        RandomDouble(nullptr);
                    TList<UIListItem*> rows;
                    rows.AddItem(row);
                    PMessage drag;
                    auto image = std::make_unique<PDrawSurface>();
                    PPoint hot(0, 0);
                    bool owns = false;
                    list->dragImageBuilder(list, &rows, &drag, image.get(), &owns, &hot, PPoint(0, 0));
                    return image;
                };
                // PreparePhraseProperties is given no record and works from the selection, so
                // exactly this record is flagged as selected first. The library's lock covers only
                // the flagging and is released before the panel is built.
                const auto propertiesPicture = [&](DatabaseRecord* record) -> std::unique_ptr<PDrawSurface>
                {
                    for (int i = 0; i < 5; ++i)
                        RandomDouble(nullptr);
                    {
                        PAutoLock lock(library->GetLock());
                        for (DatabaseRecord* each : library->Records())
                            each->SetFlag(record_flag::kSelected, each == record);
                    }
                    std::unique_ptr<UIElement> properties(browser->PreparePhraseProperties());
                    auto* shown =
                        properties != nullptr
                            ? dynamic_cast<BrowserRecordPicture*>(properties->FindChild("record_picture"))
                            : nullptr;
                    // Null stands for a panel without a record picture, which the caller takes as
                    // a reason to skip the generator.
                    if (shown == nullptr || shown->Picture() == nullptr) return nullptr;
                    auto copy = std::make_unique<PDrawSurface>();
                    if (!copy->Reset(shown->Picture()->Bounds())) return nullptr;
                    // The picture belongs to the panel, which is destroyed when this lambda
                    // returns, so its pixels are copied into a surface the caller can own.
                    copy->DrawBitmap(shown->Picture(), shown->Picture()->Bounds(), pixel_mode::Copy);
                    return copy;
                };
                int generators = 0;
                int withProperties = 0;
                for (UIListItem* row : list->items)
                {
                    auto* record = static_cast<DatabaseRecord*>(row->data);
                    if (record == nullptr) continue;
                    const PhraseDef* definition =
                        c.rhythm ? GetRhythmDB()->GetPhraseDef(record) : GetPhraseDB()->GetPhraseDef(record);
                    if (definition == nullptr || !(definition->IsGenerated() ||
                                                   (definition->flags & PhraseDef::kRhythmGenerated) != 0))
                        continue;
                    SCOPED_TRACE(record->name.String());
                    ++generators;
                    const std::unique_ptr<PDrawSurface> first = dragged(row);
                    const std::unique_ptr<PDrawSurface> second = dragged(row);
                    ASSERT_TRUE(first->HasPixels());
                    EXPECT_TRUE(SamePixels(*first, *second)) << "the same take each drag";
                    std::unique_ptr<PDrawSurface> rowPicture;
                    {
                        // The lock has a scope of its own so that it is no longer held when
                        // propertiesPicture takes it again further down.
                        PAutoLock lock(library->GetLock());
                        rowPicture =
                            c.rhythm ? RhythmRowPicture(library, record) : PhraseRowPicture(library, record);
                    }
                    ASSERT_NE(rowPicture, nullptr);
                    // This changes the first drag picture in place, so it has to follow the
                    // comparison with the second one, which keeps its original size.
                    ASSERT_TRUE(FitImageWithin(first.get(), BrowserRowThumbnail::kWidth,
                                               BrowserRowThumbnail::kHeight, nullptr));
                    EXPECT_TRUE(SamePixels(*first, *rowPicture)) << "the row's notes";

                    const std::unique_ptr<PDrawSurface> shown = propertiesPicture(record);
                    if (shown == nullptr) continue; // a generator whose panel shows a note instead
                    ++withProperties;
                    const std::unique_ptr<PDrawSurface> shownAgain = propertiesPicture(record);
                    ASSERT_NE(shownAgain, nullptr);
                    EXPECT_TRUE(SamePixels(*shown, *shownAgain)) << "the same take each time it opens";
                    // Painted straight from the definition at the size the panel uses: 200 for a
                    // rhythm, 160 x 64 for a phrase. The sizes must agree with the panel's, as
                    // SamePixels rejects pictures of different sizes.
                    const std::unique_ptr<PDrawSurface> take = c.rhythm
                                                                   ? RhythmTakePicture(*definition, 200)
                                                                   : PhraseTakePicture(*definition, 160, 64);
                    ASSERT_NE(take, nullptr);
                    EXPECT_TRUE(SamePixels(*shown, *take));
                }
                // The built-in generators are phrases; a rhythm library may hold none.
                if (!c.rhythm)
                {
                    EXPECT_GT(generators, 5);
                    EXPECT_GT(withProperties, 5);
                }
                // Clears the selection flags set for the properties panels, so the records are not
                // left selected for whatever uses the library next.
                PAutoLock lock(library->GetLock());
                for (DatabaseRecord* each : library->Records())
                    each->SetFlag(record_flag::kSelected, false);
            });
    }
}
