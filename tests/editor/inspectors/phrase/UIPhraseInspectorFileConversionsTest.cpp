// MIDI files written by python3-mido and a MusicXML file written from the format's description, dropped on
// the library browsers: the phrase inspector's dialogs ask for the group and options and the libraries get
// the records; damaged files add nothing and say why where the user is told.
#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "tests/editor/EditorFilesFixture.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/ui/toolkit/ThemedCanvas.h"

#include "framework/FourCC.h"
#include "generate/generators/PhraseDB.h"
#include "library/Database2.h"
#include "library/DatabaseRecord.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/RhythmDB.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/ChordProgression.h"
#include "theory/ChordProgressionDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Writes a type-1 file at 480 ticks a quarter: one track per name, each playing its pitch on the first
// beats (an empty name gives a track without a name).
constexpr const char* kWriteScript = R"(import sys, mido
f = mido.MidiFile(type=1, ticks_per_beat=480)
names = sys.argv[2].split(',')
for i, name in enumerate(names):
    t = mido.MidiTrack()
    if name: t.append(mido.MetaMessage('track_name', name=name))
    pitch = 48 + 7 * i
    for beat in range(4):
        t.append(mido.Message('note_on', note=pitch, velocity=90, channel=i, time=0))
        t.append(mido.Message('note_off', note=pitch, velocity=0, channel=i, time=480))
    f.tracks.append(t)
f.save(sys.argv[1])
)";

// The search goes depth first and tests an element before its children, so the outermost match in
// the first matching branch wins. A null element gives null, which lets a failed lookup be passed
// in without a check.
UIElement* ConversionFind(UIElement* element, const std::function<bool(UIElement*)>& wanted)
{
    if (element == nullptr) return nullptr;
    if (wanted(element)) return element;
    for (int i = 0; i < element->CountChildren(); ++i)
        if (UIElement* found = ConversionFind(element->ChildAt(i), wanted)) return found;
    return nullptr;
}

// A non-empty VQ_SOURCE_DIR wins. Otherwise the root comes from climbing five levels from this
// source file: phrase, inspectors, editor, tests, then the root. Moving the file to another depth
// means changing the number of parent_path calls.
std::string ConversionSourceRoot()
{
    if (const char* source = std::getenv("VQ_SOURCE_DIR"); source != nullptr && *source != 0) return source;
    return std::filesystem::path(__FILE__)
        .parent_path()
        .parent_path()
        .parent_path()
        .parent_path()
        .parent_path();
}
} // namespace

// Shared set-up for the conversion tests. A typical test writes files into scratch, calls Drop,
// finds the dialog with Dialog, answers it with Uncheck and Press, and then reads the libraries
// with RecordsIn. Others skip the dialog and call ConvertDroppedFiles directly.
class PhraseInspectorFileConversionsTest : public EditorFilesTest
{
public:
    void SetUp() override
    {
        // The base set-up has to come first, because the lines below use scratch and editor, which
        // belong to the base class.
        EditorFilesTest::SetUp();
        // LoadListFile reports success as 0. A fatal failure here ends SetUp, and GoogleTest then
        // skips the test body, so no test runs without the chord list.
        ASSERT_EQ(chords.LoadListFile(
                      nullptr, (ConversionSourceRoot() + "/data/Chords/DefaultChords.vqCHRD").c_str(), 0),
                  0);
        // The three libraries get separate paths under scratch, so what a test counts in them
        // comes from its own conversions.
        phrases = std::make_unique<PhraseDB>((scratch / "Phrases").c_str());
        rhythms = std::make_unique<RhythmDB>((scratch / "Rhythms").c_str());
        progressions = std::make_unique<ChordProgressionDB>((scratch / "Progressions").c_str());
        // The inspector is built inside OnWindow, as are the later calls made on it.
        OnWindow([&] { inspector = new UIPhraseInspector(editor->GetBusContext(), editor.get(), false); });
    }

    // A MIDI file of the tracks, written by mido; empty when mido failed.
    std::string WriteMIDI(const std::string& path, const std::string& names)
    {
        const std::string script = (scratch / "write.py");
        // The stream is a temporary that closes at the end of this statement, so the script is
        // completely on disk before Python starts. The script is written again on each call.
        std::ofstream(script) << kWriteScript;
        // The script reads the path as argv[1] and the comma-separated names as argv[2]. The
        // single quotes keep spaces together for the shell, so neither the path nor a name may
        // contain a single quote, and a name may not contain a comma.
        const std::string command = "/usr/bin/python3 '" + script + "' '" + path + "' '" + names + "'";
        return std::system(command.c_str()) == 0 ? path : std::string();
    }
    std::string WriteText(const std::string& path, const std::string& text)
    {
        // Binary mode keeps the bytes as given, which the damaged MIDI files need. The path is
        // returned so that a call can stand directly in a list of files.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Sends the inspector the message of a drop, with one "file" string per path. As the tests use
    // the codes, MFCo makes phrases, MFCr rhythms and MFCp progressions. A null group leaves the
    // field out altogether, which differs from sending an empty text.
    void Drop(uint32_t code, const std::vector<std::string>& files, const char* group)
    {
        PMessage message(code);
        for (const std::string& file : files)
            message.AddString("file", file.c_str());
        if (group != nullptr) message.AddString("group", group);
        // The message is a local captured by reference, so it must still be alive when the lambda
        // runs; OnWindow has to finish the call before Drop returns.
        OnWindow([&] { inspector->MessageReceived(&message); });
    }
    // The open conversion dialog: the topmost layer with a "group" field.
    UIElement* Dialog()
    {
        UIElement* dialog = nullptr;
        OnWindow(
            [&]
            {
                // Layers are walked from the highest index down and the loop stops at the first
                // hit, so a dialog lying over another one is preferred. The result stays null if
                // no layer has the field.
                for (int i = window->CountLayers() - 1; i >= 0 && dialog == nullptr; --i)
                    if (Named(window->LayerAt(i)->element, "group") != nullptr)
                        dialog = window->LayerAt(i)->element;
            });
        return dialog;
    }
    static UIElement* Named(UIElement* dialog, const std::string& name)
    {
        // Elements without a name are skipped before the comparison, since comparing a std::string
        // with a null pointer is undefined.
        return ConversionFind(dialog,
                              [&](UIElement* e) { return e->GetName() != nullptr && e->GetName() == name; });
    }
    void Uncheck(UIElement* dialog, const char* label)
    {
        OnWindow(
            [&]
            {
                // A missing element and one that is not a check box both end up null here, so the
                // assertion below covers both. It leaves only the lambda: the test is marked as
                // failed but goes on after Uncheck.
                auto* box = dynamic_cast<UICheckBox*>(Named(dialog, label));
                ASSERT_NE(box, nullptr) << label;
                // The state is cleared before Invoke, so whatever Invoke sets off finds the box
                // already off.
                box->SetState(0);
                box->Invoke(0);
            });
    }
    void Press(UIElement* dialog, const char* label)
    {
        OnWindow(
            [&]
            {
                auto* button = dynamic_cast<UIButton*>(
                    ConversionFind(dialog,
                                   [label](UIElement* e)
                                   {
                                       // Buttons are found by their visible label, not by name.
                                       // Check boxes are ruled out so that a track called "OK"
                                       // could not be taken for the button.
                                       auto* b = dynamic_cast<UIButton*>(e);
                                       return b != nullptr && dynamic_cast<UICheckBox*>(e) == nullptr &&
                                              b->Label().View() == label;
                                   }));
                ASSERT_NE(button, nullptr) << label;
                button->Invoke(1);
            });
        // The tests read the libraries and the shown messages as soon as Press returns, so what
        // the press set in motion has to be worked off here first.
        Drain();
    }
    // Group names must match exactly, so records of a subgroup are left out: "Mine\Grooves" does
    // not bring in "Mine\Grooves\Latin". Records without a group are skipped. Sorting frees the
    // expectations from the library's own order, and equal names are kept, so the size is a true
    // count.
    std::vector<std::string> RecordsIn(Database2& library, const std::string& group)
    {
        std::vector<std::string> names;
        const TList<DatabaseRecord*>& all = library.Records();
        for (int32_t i = 0; i < all.CountItems(); ++i)
            if (const char* in = library.GetRecordGroup(all.ItemAt(i)); in != nullptr && group == in)
                names.push_back(all.ItemAt(i)->name.String());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Members are destroyed in reverse order of declaration, so the libraries go before the chord
    // list and the theme, and all of these go before the members of the base class.
    ThemeScope theme{"Dark V5"};
    ChordDB chords;
    std::unique_ptr<PhraseDB> phrases;
    std::unique_ptr<RhythmDB> rhythms;
    std::unique_ptr<ChordProgressionDB> progressions;
    UIPhraseInspector* inspector = nullptr;
};

// One file lists its tracks under "Select tracks:" (a track the file leaves unnamed as the reader names it);
// the two left checked become phrases of the group.
TEST_F(PhraseInspectorFileConversionsTest, OneDroppedFileBecomesAPhrasePerCheckedTrack)
{
    REQUIRE_MIDO_FOR_EXPORT();
    // The trailing comma makes Python's split return a fourth, empty name, which gives the track
    // without a name. The pitches are 48, 55, 62 and 69, with four notes in each track.
    const std::string file = WriteMIDI((scratch / "band.mid"), "Piano,Bass,Lead,");
    ASSERT_FALSE(file.empty());
    Drop(FourCC("MFCo"), {file}, "Drops");
    UIElement* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    for (const char* listed : {"Piano", "Bass", "Lead", "Track"})
        EXPECT_NE(Named(dialog, listed), nullptr) << listed;
    Uncheck(dialog, "Bass");
    Uncheck(dialog, "Track");
    Press(dialog, "OK");
    // A phrase is named after the file without its extension, an underscore and the track. Lead
    // stands before Piano because RecordsIn sorts.
    EXPECT_EQ(RecordsIn(*phrases, "Drops"), (std::vector<std::string>{"band_Lead", "band_Piano"}));
    DatabaseRecord* piano = phrases->FindRecord("band_Piano", "Drops");
    ASSERT_NE(piano, nullptr);
    // The script writes four on/off pairs per track, and each pair counts as one event.
    EXPECT_EQ(phrases->GetPhraseDef(piano)->notes.CountEvents(), 4);
    EXPECT_FALSE(Shows("Converting MIDI Files...")) << "the progress note is closed";

    // Two files: the track choice is not offered and every track with notes is converted.
    const std::string second = WriteMIDI((scratch / "duo.mid"), "Low,High");
    Drop(FourCC("MFCo"), {file, second}, "Both");
    dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    // Bass is a track of the first file, so its absence shows that the list itself is missing, not
    // just that a box is off.
    EXPECT_EQ(Named(dialog, "Bass"), nullptr);
    Press(dialog, "OK");
    // Four tracks from band.mid and two from duo.mid make six. Bass and the unnamed track are
    // among them, so the boxes cleared in the first dialog have no effect on this one.
    EXPECT_EQ(RecordsIn(*phrases, "Both").size(), 6u);
}

// A dropped folder goes, tree and all, into a group of the folder's name under the group text; each file's
// tracks become rhythms.
TEST_F(PhraseInspectorFileConversionsTest, ADroppedFolderBecomesAGroupOfItsName)
{
    REQUIRE_MIDO_FOR_EXPORT();
    const std::filesystem::path folder = std::filesystem::path(scratch / "Grooves");
    // create_directories also makes the missing parent, so Grooves and Latin both come from this
    // one call.
    std::filesystem::create_directories(folder / "Latin");
    ASSERT_FALSE(WriteMIDI((folder / "rock.mid").string(), "Kick").empty());
    ASSERT_FALSE(WriteMIDI((folder / "Latin" / "clave.mid").string(), "Clave").empty());
    int32_t made = 0;
    UIPhraseInspector::dropped_file_options options;
    options.group = "Mine";
    // This calls the conversion directly, without a dialog. The return value is the number of
    // records made, here one for each of the two single-track files.
    OnWindow([&] { made = inspector->ConvertDroppedFiles(FourCC("MFCr"), {folder.string()}, options); });
    EXPECT_EQ(made, 2);
    // Group levels are joined with a backslash: the group text, the dropped folder, then its
    // subfolders. The rhythm of this one-track file carries the file's name alone, while the
    // phrase made from the same file below is called "rock_Kick".
    EXPECT_EQ(RecordsIn(*rhythms, "Mine\\Grooves"), std::vector<std::string>{"rock"});
    EXPECT_EQ(RecordsIn(*rhythms, "Mine\\Grooves\\Latin"), std::vector<std::string>{"clave"});

    // With an empty group text the folder's name must stand alone, with no backslash in front of
    // it.
    options.group = "";
    // The trailing slash matters: std::filesystem gives an empty filename for a path that ends in
    // one, yet the group must still be called "Grooves".
    OnWindow([&]
             { made = inspector->ConvertDroppedFiles(FourCC("MFCo"), {folder.string() + "/"}, options); });
    EXPECT_EQ(made, 2);
    EXPECT_EQ(RecordsIn(*phrases, "Grooves"), std::vector<std::string>{"rock_Kick"});
}

// The chord symbols of a MusicXML file become a progression with exactly its chords; a file without chords
// and a damaged one each say so and add nothing.
TEST_F(PhraseInspectorFileConversionsTest, MusicXMLHarmonyBecomesAProgressionAndDamagedFilesSaySo)
{
    // The symbol as a score writes it: the kind's value and the text printed for it.
    const auto harmony = [](const char* step, const char* kind, const char* text)
    {
        // For G, dominant and "7" this gives a root-step of G and a kind element with the text "7"
        // and the value dominant.
        return std::string("<harmony><root><root-step>") + step + "</root-step></root><kind text=\"" + text +
               "\">" + kind + "</kind></harmony>";
    };
    // With one division per quarter, a duration of 4 is four quarters, which fills one 4/4
    // measure.
    const std::string note =
        "<note><pitch><step>C</step><octave>4</octave></pitch><duration>4</duration></note>";
    std::string score = "<?xml version=\"1.0\"?>\n<score-partwise version=\"3.1\"><part-list><score-part "
                        "id=\"P1\"><part-name>Lead</part-name></score-part></part-list><part id=\"P1\">";
    const std::vector<std::array<const char*, 3>> symbols = {
        {"C", "major", ""}, {"A", "minor", "m"}, {"F", "major", ""}, {"G", "dominant", "7"}};
    for (size_t m = 0; m < symbols.size(); ++m)
    {
        score += "<measure number=\"" + std::to_string(m + 1) + "\">";
        // MusicXML attributes stay in force until they are changed, so the first measure sets the
        // divisions and the time for all four.
        if (m == 0)
            score += "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></"
                     "time></attributes>";
        score += harmony(symbols[m][0], symbols[m][1], symbols[m][2]) + note + "</measure>";
    }
    score += "</part></score-partwise>\n";
    const std::string good = WriteText((scratch / "changes.musicxml"), score);
    const std::string none = WriteText(
        (scratch / "plain.xml"), "<?xml version=\"1.0\"?>\n<score-partwise version=\"3.1\"><part id=\"P1\">"
                                 "<measure number=\"1\"><attributes><divisions>1</divisions></attributes>" +
                                     note + "</measure></part></score-partwise>\n");
    // Half of the text has lost its closing tags, so it is no longer well-formed XML.
    const std::string damaged = WriteText((scratch / "cut.musicxml"), score.substr(0, score.size() / 2));
    // A whole file whose one note lasts longer than any composition can hold.
    std::string longNote = score;
    // rfind picks the note of the fourth measure, so the three measures before it stay readable.
    // The 22 below is the length of the text being replaced, and the new number is too large for a
    // signed 64-bit integer.
    const size_t duration = longNote.rfind("<duration>4</duration>");
    ASSERT_NE(duration, std::string::npos);
    longNote.replace(duration, 22, "<duration>99999999999999999999</duration>");
    const std::string oversized = WriteText((scratch / "huge.musicxml"), longNote);

    // No group is sent here, and the record is then looked up under "Converted", the group used in
    // that case.
    Drop(FourCC("MFCp"), {good}, nullptr);
    UIElement* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    Press(dialog, "OK");
    DatabaseRecord* record = progressions->FindRecord("changes", "Converted");
    ASSERT_NE(record, nullptr);
    ChordProgression* read = ChordProgressionDB::GetProgression(record);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->CountChords(), 4);
    // Roots are semitones above C: C is 0, A is 9, F is 5 and G is 7.
    const std::vector<int> roots = {0, 9, 5, 7};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(read->GetChord(i)->root, roots[static_cast<size_t>(i)]) << i;
        // One 4/4 measure is 1024 units, or 256 a quarter, so the chords start at 0, 1024, 2048
        // and 3072.
        EXPECT_EQ(read->GetChord(i)->start, i * 1024) << "lengths are kept";
    }
    // Chord 1 is the A minor: root, minor third and fifth.
    EXPECT_EQ(std::vector<int>(read->GetChord(1)->intervals.begin(), read->GetChord(1)->intervals.end()),
              (std::vector<int>{0, 3, 7}));

    // The three files fail together in one drop, and the messages checked below include the last
    // file's, so a failure does not stop the rest of the batch.
    Drop(FourCC("MFCp"), {none, damaged, oversized}, "Tried");
    dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    Press(dialog, "OK");
    EXPECT_TRUE(Shows("No chords found in the file"));
    EXPECT_TRUE(Shows("cut.musicxml: file format issue. File cannot be opened or wrong format."));
    EXPECT_TRUE(Shows("huge.musicxml: file format issue. File cannot be opened or wrong format."));
    EXPECT_TRUE(RecordsIn(*progressions, "Tried").empty());
}

// Damaged MIDI drops: an empty, a truncated and a header-only file make no record and no crash.
TEST_F(PhraseInspectorFileConversionsTest, DamagedMIDIFilesAddNothing)
{
    REQUIRE_MIDO_FOR_EXPORT();
    const std::string whole = WriteMIDI((scratch / "whole.mid"), "Piano");
    ASSERT_FALSE(whole.empty());
    std::ifstream in(whole, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The 9 bytes cut off are the last note-off (5) and the end-of-track event (4), which the
    // track's length still promises. The first 14 bytes are the complete MThd chunk. The track's
    // "MTrk" fills bytes 14 to 17 and its length bytes 18 to 21, so huge.mid claims 2,147,483,647
    // bytes of track data.
    const std::vector<std::string> files = {
        WriteText((scratch / "empty.mid"), ""),
        WriteText((scratch / "cut.mid"), bytes.substr(0, bytes.size() - 9)),
        WriteText((scratch / "header.mid"), bytes.substr(0, 14)),
        WriteText((scratch / "huge.mid"),
                  bytes.substr(0, 18) + std::string("\x7f\xff\xff\xff", 4) + bytes.substr(22)),
    };
    UIPhraseInspector::dropped_file_options options;
    options.group = "Broken";
    // The same four files go through all three kinds of conversion, and each library is checked
    // afterwards.
    for (uint32_t code : {FourCC("MFCo"), FourCC("MFCr"), FourCC("MFCp")})
        OnWindow([&] { inspector->ConvertDroppedFiles(code, files, options); });
    EXPECT_TRUE(RecordsIn(*phrases, "Broken").empty());
    EXPECT_TRUE(RecordsIn(*rhythms, "Broken").empty());
    EXPECT_TRUE(RecordsIn(*progressions, "Broken").empty());

    // The dialog of one damaged file lists no tracks.
    Drop(FourCC("MFCo"), {files[1]}, nullptr);
    UIElement* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    // The name "Piano" is still readable near the start of cut.mid, so its absence shows that a
    // partly readable track is not offered either.
    EXPECT_EQ(Named(dialog, "Piano"), nullptr);
    Press(dialog, "Cancel");
}

// A file longer than the 2,000 bars that chord detection covers becomes a phrase of every note, and the user
// is warned, as the import page warns of what it leaves out.
TEST_F(PhraseInspectorFileConversionsTest, AVeryLongFileIsConvertedWholeWithAWarning)
{
    REQUIRE_MIDO_FOR_EXPORT();
    const std::string file = scratch / "long.mid";
    const std::string script = scratch / "long.py";
    // At 96 ticks a quarter, the first note lasts from quarter 0 to 1. The second waits another
    // 9000 quarters and starts at 9001, beyond the 8000 quarters that make up 2000 bars of 4/4.
    std::ofstream(script) << "import sys, mido\n"
                             "f = mido.MidiFile(type=1, ticks_per_beat=96)\n"
                             "t = mido.MidiTrack(); f.tracks.append(t)\n"
                             "t.append(mido.MetaMessage('track_name', name='Lead'))\n"
                             "for at in (0, 96 * 9000):\n"
                             "    t.append(mido.Message('note_on', note=60, velocity=90, time=at))\n"
                             "    t.append(mido.Message('note_off', note=60, velocity=0, time=96))\n"
                             "f.save(sys.argv[1])\n";
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + file + "'").c_str()), 0);
    Drop(FourCC("MFCo"), {file}, "Long");
    UIElement* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    Press(dialog, "OK");
    DatabaseRecord* record = phrases->FindRecord("long_Lead", "Long");
    ASSERT_NE(record, nullptr);
    // Both notes are in the phrase, so the limit affects chord detection and not the import of
    // notes.
    EXPECT_EQ(phrases->GetPhraseDef(record)->notes.CountEvents(), 2);
    const std::vector<HeadlessPlatform::message_box_record> boxes = platform.ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, MessageBoxIcon::Warning);
    EXPECT_STREQ(boxes[0].caption.String(), "MIDI import");
    // The count is 1 because only the second note lies past the limit, and the wording has to
    // follow the singular.
    const char* notice =
        "The file is longer than 2000 bars of 4/4: chords are detected only in its first 8000 "
        "quarter notes, 1 note after them is imported without chord detection!";
    EXPECT_STREQ(boxes[0].text.String(), notice);

    // Converting a folder that holds it says the same of it by name, and nothing of its short neighbour.
    const std::filesystem::path folder = std::filesystem::path(scratch / "Long ones");
    // The long file lies one folder down, while the expected message starts with "long.mid: ", so
    // the file is named without its folders.
    std::filesystem::create_directories(folder / "Deeper");
    std::filesystem::copy_file(file, folder / "Deeper" / "long.mid");
    ASSERT_FALSE(WriteMIDI((folder / "short.mid").string(), "Short").empty());
    UIPhraseInspector::dropped_file_options options;
    int32_t made = 0;
    OnWindow([&] { made = inspector->ConvertDroppedFiles(FourCC("MFCo"), {folder.string()}, options); });
    EXPECT_EQ(made, 2);
    // The platform's list keeps growing: the box from the first conversion is still at index 0 and
    // the new one is at index 1.
    const std::vector<HeadlessPlatform::message_box_record> after = platform.ShownMessageBoxes();
    ASSERT_EQ(after.size(), 2u) << "one more, for the long file";
    EXPECT_EQ(after[1].icon, MessageBoxIcon::Warning);
    EXPECT_STREQ(after[1].caption.String(), "MIDI import");
    EXPECT_EQ(std::string(after[1].text.String()), std::string("long.mid: ") + notice);
}

namespace
{
struct conversion_watch
{
    int changes = 0;
};

// The user pointer is the watch that was handed to AddHandler. The other arguments are ignored, so
// any kind of notification counts as a change.
void CountLibraryChange(Database2*, void* user, int32_t, DatabaseHandler*)
{
    ++static_cast<conversion_watch*>(user)->changes;
}
} // namespace

// A batch of files reports one change to the browser, after its last file, and its counting message is gone
// when the batch ends.
TEST_F(PhraseInspectorFileConversionsTest, ABatchHoldsTheListStillAndCountsItsFiles)
{
    REQUIRE_MIDO_FOR_EXPORT();
    const std::filesystem::path folder = std::filesystem::path(scratch / "Batch");
    std::filesystem::create_directories(folder / "More");
    ASSERT_FALSE(WriteMIDI((folder / "a.mid").string(), "A,B").empty());
    ASSERT_FALSE(WriteMIDI((folder / "More" / "b.mid").string(), "C").empty());
    // Not MIDI: visited and counted, but it adds nothing.
    WriteText((folder / "notes.txt").string(), "not a MIDI file");
    // This file lies outside the folder, so the batch mixes a folder and a single file in one
    // call.
    const std::string single = WriteMIDI(scratch / "single.mid", "D");
    ASSERT_FALSE(single.empty());

    UIWindowBase* window = editor->GetWindow();
    ASSERT_NE(window, nullptr);
    conversion_watch watch;
    rhythms->AddHandler(CountLibraryChange, &watch);
    // Notifications must be on beforehand. Otherwise the single change counted below would say
    // nothing about the batch holding them back, and the later check could not show that they were
    // switched on again.
    ASSERT_TRUE(rhythms->NotificationsOn());
    int32_t made = 0;
    // The two starting values differ on purpose: if the lambda never ran, the comparison at the
    // end would fail instead of passing on equal defaults.
    int32_t layersBefore = -1;
    int32_t layersAfter = -2;
    UIPhraseInspector::dropped_file_options options;
    OnWindow(
        [&]
        {
            layersBefore = window->CountLayers();
            // The layers are counted right before and after the call, in the same lambda, so the
            // counting message must already be gone when ConvertDroppedFiles returns.
            made = inspector->ConvertDroppedFiles(FourCC("MFCr"), {folder.string(), single}, options);
            layersAfter = window->CountLayers();
        });
    // The watch lives on this function's stack while the library lives on in the fixture. The
    // handler is removed by the same pointer it was added with.
    rhythms->RemoveHandler(&watch);
    // Two tracks from a.mid, one from b.mid and one from single.mid make four; notes.txt adds
    // none.
    EXPECT_EQ(made, 4);
    EXPECT_EQ(watch.changes, 1) << "the list is rebuilt once, after the batch";
    EXPECT_TRUE(rhythms->NotificationsOn());
    EXPECT_EQ(layersAfter, layersBefore) << "the counting message is gone";
}
