// MIDI files dropped on the phrase or rhythm browser, and MIDI or MusicXML files dropped on the progression
// browser, become records of that library: the inspector asks for the group and the conversion's options in
// a modal dialog ('MFCo', 'MFCr', 'MFCp') and converts every dropped file, a folder with its whole tree into
// a group of the folder's name. The files are untrusted: they go through the bounded readers, and a file
// that cannot be read adds nothing.
#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "editor/TESKEditor.h"
#include "fileio/MIDIFileImport.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "framework/PRect.h"
#include "generate/MIDIFileConversions.h"
#include "generate/generators/PhraseDB.h"
#include "model/phrase/RhythmDB.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/Platform.h"
#include "theory/ChordProgressionDB.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/RecentItemsHandler.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace
{
// The three codes choose the library in LibraryOf, the converter in ConvertDroppedFiles and the
// layout of the dialog. FileConversionCommand turns away other codes, because LibraryOf and the
// converter's last branch take whatever is left for a progression.
constexpr uint32_t kToPhrasesCode = FourCC("MFCo");
constexpr uint32_t kToRhythmsCode = FourCC("MFCr");
constexpr uint32_t kToProgressionsCode = FourCC("MFCp");
constexpr int32_t kMaxLimitBars = 64;
constexpr const char* kLimitHelp = "Chop the end of dropped MIDI files (in 4/4 Bars).";

// The conversion settings every inspector shares while the program runs: the last choices are offered again.
struct file_conversion_settings
{
    // One of the values of the "Conversion:" selector: 0 None, 1 chord relative, 2 scale relative.
    // The first dialog of a run therefore proposes chord relative.
    int32_t phraseMode = 1;
    // Both limits count bars, and 0 imports the whole file, matching the "Import all" entry.
    int32_t phraseLimit = 0;
    int32_t rhythmLimit = 0;
};

file_conversion_settings& ConversionSettings()
{
    // A static object keeps its address until the program ends, so the dialog's selectors can hold
    // pointers to its fields after the method that built them has returned.
    static file_conversion_settings settings;
    return settings;
}

// The name a dropped folder gives its group: the last part of its path ('/' first, else '\'), nothing for a
// bare drive.
std::string DroppedFolderName(const std::string& path)
{
    // Trailing separators go first, or "D:\Midi\" would yield an empty name instead of "Midi". The
    // size test keeps a lone "/" from being emptied before back() is called again.
    std::string trimmed = path;
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\'))
        trimmed.pop_back();
    // "C:\" has been cut to "C:" by now and gives no name.
    if (trimmed.size() == 2 && trimmed[1] == ':') return {};
    // A backslash counts as separator where the path has no '/': "a/b\c" gives "b\c", while
    // DroppedFileName gives "c" for the same path.
    size_t separator = trimmed.rfind('/');
    if (separator == std::string::npos) separator = trimmed.rfind('\\');
    return separator == std::string::npos ? trimmed : trimmed.substr(separator + 1);
}

std::string DroppedFileName(const std::string& path)
{
    size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

constexpr const char* kPleaseWait = "This takes some time. Please wait.";
constexpr auto kCountInterval = std::chrono::milliseconds(100);

// "This takes some time. Please wait. (3/10)": the files done of all the batch visits.
std::string ConversionCountText(int32_t done, int32_t total)
{
    return std::string(kPleaseWait) + " (" + std::to_string(done) + "/" + std::to_string(total) + ")";
}

bool IsFolder(const std::string& path)
{
    // The overload with an error code does not throw. A path that is missing or cannot be queried
    // counts as a file and is left to the file converter to refuse.
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// "Import all", "1 Bar", "2 Bars" … "64 Bars", bound to the setting.
UIElement* LimitSelector(int32_t* setting)
{
    auto* limit = new UIUniversalController2T<int32_t>();
    limit->AddValue("Import all", 0)->AddValue("1 Bar", 1);
    // The loop starts at 2 because the singular "1 Bar" was added by hand; with "Import all" the
    // list has 65 entries.
    for (int32_t bars = 2; bars <= kMaxLimitBars; ++bars)
        limit->AddValue((std::to_string(bars) + " Bars").c_str(), bars);
    // The binding carries the choice out of the dialog: the confirmation reads the shared settings
    // and does not ask this control. SetValue then shows the choice already stored there.
    limit->fBoundVariable = setting;
    limit->SetValue(*setting);
    limit->SetName("limit");
    limit->SetHelpText(kLimitHelp);
    return limit;
}

UICheckBox* OptionBox(const char* label, const char* help)
{
    auto* box = new UICheckBox(label, static_cast<uint32_t>(0), nullptr, false);
    box->SetName(label);
    // The options start checked in each new dialog; unlike the mode and the limits they are not
    // kept in the shared settings.
    box->SetState(1);
    if (help != nullptr) box->SetHelpText(help);
    return box;
}

Database2* LibraryOf(uint32_t code)
{
    if (code == kToPhrasesCode) return GetPhraseDB();
    if (code == kToRhythmsCode) return GetRhythmDB();
    return GetChordProgressionDB();
}
} // namespace

// Converts the batch on the calling thread and returns the sum of what the converters report; a
// folder of progressions adds nothing to that sum. It also works without a window, and then shows
// no progress, error or notice. A file that fails does not stop the rest.
int32_t UIPhraseInspector::ConvertDroppedFiles(uint32_t code, const std::vector<std::string>& paths,
                                               const dropped_file_options& options)
{
    Database2* library = LibraryOf(code);
    if (library == nullptr || paths.empty()) return 0;
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    const char* title =
        code == kToProgressionsCode ? "Converting MIDI/MusicXML Files..." : "Converting MIDI Files...";
    // Zero stands for no open layer, here and in the tests before each CloseLayer.
    layer_id feedback =
        window != nullptr ? UIWindowBase::ShowInfoFeedback(window, title, kPleaseWait, false) : 0;
    const std::string& group = options.group;
    // The message counts the files done of all the batch visits. This thread is the window's, busy until
    // the batch ends: the count is drawn at once, a few times a second.
    int32_t total = 0;
    // A folder weighs as many steps as it has files to convert, since its converter calls stepDone
    // itself: two files and a folder of eight make a total of 10.
    for (const std::string& path : paths)
        total += IsFolder(path) ? CountFolderConversionFiles(path.c_str()) : 1;
    int32_t done = 0;
    auto countShown = std::chrono::steady_clock::now();
    // The lambda captures the locals by reference, so it may be called only while this method
    // runs; the folder converters get it as their progress callback.
    const auto stepDone = [&](const char*)
    {
        ++done;
        const auto now = std::chrono::steady_clock::now();
        // Redraws are at least 100 ms apart, except that the last file is shown at once. At 30 ms
        // a file, a batch of ten draws the counts 4, 8 and 10.
        if (window == nullptr || (now - countShown < kCountInterval && done < total)) return;
        countShown = now;
        // The text changes by replacing the layer, so feedback must hold the newest one: that is
        // the layer the end of the batch closes.
        if (feedback != 0) window->CloseLayer(feedback, true, true);
        feedback =
            UIWindowBase::ShowInfoFeedback(window, title, ConversionCountText(done, total).c_str(), false);
        if (window->CanDrawNow())
        {
            // The rectangle to draw starts at 0, 0 and takes only its size from the bounds,
            // whatever position they carry.
            const PRect bounds = window->GetBounds();
            window->DrawRectNow(PRect(0, 0, bounds.Width(), bounds.Height()));
        }
    };
    // The browser's list stays as it is until the whole batch is in; it is rebuilt once after.
    const bool notifying = library->NotificationsOn();
    // Notifications are switched off here only if they were on, and switched on again under the
    // same condition, so a caller that had silenced the library finds it still silent.
    if (notifying) library->SetNotifications(false);
    int32_t made = 0;
    // What a very long file's conversion tells the user, shown once the conversion is done.
    std::vector<std::string> notices;
    for (const std::string& path : paths)
    {
        if (IsFolder(path))
        {
            const std::string name = DroppedFolderName(path);
            // The folder becomes a sub-group of the chosen group: "Ballads" dropped with the group
            // "Jazz" goes to "Jazz\Ballads", and without a group to "Ballads".
            const std::string sub = group.empty() ? name : group + "\\" + name;
            if (code == kToPhrasesCode)
                made += ConvertFolderToPhrases(path.c_str(), sub.c_str(), options.conversion, options.crop,
                                               options.barLimit, stepDone, &notices);
            else if (code == kToRhythmsCode)
                made += ConvertFolderToRhythms(path.c_str(), sub.c_str(), options.crop, options.barLimit,
                                               stepDone);
            else
                ConvertFolderToProgressions(path.c_str(), sub.c_str(), options.saveLengths,
                                            options.nameFromFile, stepDone);
            // The converter has already counted the folder's files through stepDone; reaching the
            // call at the loop's end would count the folder once more.
            continue;
        }
        if (code == kToPhrasesCode)
        {
            // The track choice belongs to the one file the dialog listed.
            const std::vector<int32_t>* tracks =
                paths.size() == 1 && options.tracks.has_value() ? &*options.tracks : nullptr;
            std::string notice;
            made += ConvertMIDIToPhrases(path.c_str(), group.c_str(), options.conversion, options.crop,
                                         options.barLimit, tracks, &notice);
            // With several files the notice needs the file's name to say which one it means; a
            // single file was named in the dialog's title.
            if (!notice.empty())
                notices.push_back(paths.size() > 1 ? DroppedFileName(path) + ": " + notice : notice);
        }
        else if (code == kToRhythmsCode)
        {
            made += ConvertMIDIToRhythms(path.c_str(), group.c_str(), options.crop, options.barLimit);
        }
        else
        {
            // The sign tells the outcome: above zero records were made, zero means no chords were
            // found, below zero the file could not be read. Only a positive result is added, so a
            // failure does not lower the sum.
            const int32_t result = ConvertFileToProgression(path.c_str(), group.c_str(), options.saveLengths,
                                                            options.nameFromFile);
            if (result > 0) made += result;
            // Without a window there is nowhere to show an error, but the file still counts as
            // done.
            if (window == nullptr)
            {
                stepDone(path.c_str());
                continue;
            }
            if (result == 0)
                UIWindowBase::ShowErrorFeedback(window, "No chords found in the file");
            else if (result < 0)
                UIWindowBase::ShowErrorFeedback(
                    window,
                    (DroppedFileName(path) + ": file format issue. File cannot be opened or wrong format.")
                        .c_str());
        }
        // A file counts as done whether or not it gave a record, otherwise the count would stop
        // short of the total.
        stepDone(path.c_str());
    }
    // Notifications come back before the list is rebuilt and the library saved.
    if (notifying) library->SetNotifications(true);
    if (window != nullptr && feedback != 0) window->CloseLayer(feedback, true, true);
    // As the import page warns of what it leaves out of such a file.
    if (Platform* platform = window != nullptr ? window->GetPlatform() : nullptr)
        for (const std::string& notice : notices)
            platform->ShowMessageBox(MessageBoxIcon::Warning, MessageBoxButtons::OK, "MIDI import",
                                     notice.c_str());
    // The converted records are shown where they went; the converters use "Converted" for no group.
    const std::string shown = group.empty() ? std::string("Converted") : group;
    if (DatabaseUI* model = DatabaseUI::OfContextTree(library, this); model != nullptr && model->List())
    {
        // The list missed the changes while notifications were off. It is rebuilt before expanding
        // and scrolling, so that a group made by this batch can be found in it.
        model->RegenerateList();
        model->ExpandGroup(shown.c_str());
        model->ScrollToGroup(shown.c_str());
    }
    library->Save();
    return made;
}

// Builds the dialog and returns; the conversion runs later, from the confirmation. True means the
// code was one of the three, even when there was no file or no window to work with; false leaves
// the message to other handlers.
bool UIPhraseInspector::FileConversionCommand(uint32_t code, PMessage* message)
{
    if (code != kToPhrasesCode && code != kToRhythmsCode && code != kToProgressionsCode) return false;
    std::vector<std::string> paths;
    const char* file = nullptr;
    // The message holds the paths under one repeated name, and a result other than 0 ends the
    // list. Empty entries are skipped without ending it.
    for (int i = 0; message->FindString("file", &file, i) == 0; ++i)
        if (file != nullptr && *file != 0) paths.emplace_back(file);
    if (paths.empty()) return true;
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    if (window == nullptr) return true;
    // Stays null when the message names no group, which makes the dialog propose the group used
    // last.
    const char* given = nullptr;
    message->FindString("group", &given);
    file_conversion_settings& settings = ConversionSettings();

    auto* form = new UIElement(VERTICAL, "convertfiles", 0, 0);
    const float margin = PFontManager::ScaleSize(1.0f);
    form->SetMargins(margin, margin, margin, margin);
    // The width of the "Limit length: " caption serves as label column for all rows of the phrase
    // and rhythm dialog, so their fields line up.
    const float labels =
        static_cast<float>(PFontManager::Get()->StringWidth("Limit length: ", nullptr, nullptr, nullptr));
    UITextControl* groupField = nullptr;
    // The boxes that a code's dialog does not build stay null, and the confirmation reads null as
    // switched on.
    UICheckBox* crop = nullptr;
    UICheckBox* lengths = nullptr;
    UICheckBox* fileName = nullptr;
    std::string title;
    const size_t count = paths.size();
    const std::string leaf = DroppedFileName(paths.front());
    // Which of the one file's tracks stay checked; shared with the boxes' handlers and the confirmation.
    auto tracks = std::make_shared<std::vector<int32_t>>();
    // Tells a file whose tracks could not be listed from one where the user unchecked them all. In
    // both cases the vector is empty, but only the second is a choice to pass on.
    bool listedTracks = false;

    if (code == kToProgressionsCode)
    {
        const float groupLabel =
            static_cast<float>(PFontManager::Get()->StringWidth("Group:", nullptr, nullptr, nullptr)) + 10;
        groupField = new UITextControl(200, "Group:", groupLabel, 0);
        // The message's group comes first, then the last one used, and "Converted" if the result
        // is empty.
        const std::string proposed = given != nullptr                  ? given
                                     : last_rhythm_group_str.IsEmpty() ? ""
                                                                       : last_rhythm_group_str.String();
        groupField->SetText(proposed.empty() ? "Converted" : proposed.c_str(), "Group");
        groupField->SetupRecentItems("pr_recentgroups", this, nullptr);
        form->AddChild(groupField, -1);
        lengths = OptionBox("Save length for each chord",
                            "Decide to save the length for each chord, or just the chord without length");
        fileName = OptionBox("Use file name for naming the progression",
                             "Otherwise the name will include the chord names");
        form->AddChild(lengths, -1);
        form->AddChild(fileName, -1);
        title = count == 1 ? "Convert '" + leaf + "' to chord progression"
                           : "Convert " + std::to_string(count) + " MIDI/MusicXML Files To Chord Progression";
    }
    else
    {
        const bool phrases = code == kToPhrasesCode;
        groupField = new UITextControl(200, 0);
        const PString& last = phrases ? last_phrase_group_str : last_rhythm_group_str;
        groupField->SetText(given != nullptr ? given : last.String(), "Group");
        groupField->SetupRecentItems(phrases ? "pe_recentgroups" : "re_recentgroups", this, nullptr);
        form->AddChild(new UILabelGroup("Group:", labels, groupField), -1);
        form->AddChild(
            new UILabelGroup("", labels,
                             new UILabelGroup(PString("(use backslash '\\' for sub-groups, slash can "
                                                      "be used, e.g. 3/4)"),
                                              0xff0000)),
            -1);
        if (phrases)
        {
            auto* mode = new UIUniversalController2T<int32_t>();
            mode->AddValue("None", 0)->AddValue("To Chord Relative", 1)->AddValue("To Scale Relative", 2);
            mode->fBoundVariable = &settings.phraseMode;
            mode->SetValue(settings.phraseMode);
            mode->SetName("conversion");
            form->AddChild(new UILabelGroup("Conversion:", labels, mode), -1);
        }
        crop = OptionBox("Crop empty space from beginning/end", nullptr);
        form->AddChild(new UILabelGroup("Crop:", labels, crop), -1);
        form->AddChild(
            new UILabelGroup("Limit length:", labels,
                             LimitSelector(phrases ? &settings.phraseLimit : &settings.rhythmLimit)),
            -1);
        // Track ids have a meaning within one file only, so a folder or several files get no track
        // list.
        if (phrases && count == 1 && !IsFolder(paths.front()))
        {
            form->AddChild(new UILabelGroup("Select tracks:", -1, new UIElement(VERTICAL, nullptr, 0, 0)),
                           -1);
            auto* list = new UIElement(VERTICAL, "tracks", 0, 0);
            list->SetMargins(labels, 0, 0, 0);
            MIDIFileImport import(paths.front().c_str());
            // This song serves just to list the tracks and is freed at the end of the block. The
            // handlers therefore keep track ids and no Track pointers; the conversion starts again
            // from the path.
            std::unique_ptr<Song> song(import.IsValid() ? import.Convert() : nullptr);
            listedTracks = song != nullptr;
            for (int32_t i = 0; song != nullptr && i < song->GetTrackCount(); ++i)
            {
                Track* track = song->GetTrack(i);
                const int32_t id = track->GetID();
                // Each listed track starts out chosen, in step with the checked state OptionBox
                // gives its box.
                tracks->push_back(id);
                const PString& named = track->name;
                const std::string label =
                    named.IsEmpty() ? "Track " + std::to_string(i + 1) : std::string(named.String());
                UICheckBox* box = OptionBox(label.c_str(), nullptr);
                // The handler captures the shared vector by value and so keeps it alive after this
                // method returns. The search prevents double entries. A track checked again goes
                // to the end: 1, 2, 3 becomes 2, 3, 1 after unchecking and checking 1.
                box->SetClickHandler(
                    [tracks, id](UIButton* clicked)
                    {
                        auto found = std::find(tracks->begin(), tracks->end(), id);
                        if (clicked->GetState() != 0 && found == tracks->end()) tracks->push_back(id);
                        if (clicked->GetState() == 0 && found != tracks->end()) tracks->erase(found);
                    });
                list->AddChild(box, -1);
            }
            form->AddChild(list, -1);
        }
        title = count == 1 ? "Convert '" + leaf + (phrases ? "' To Phrase" : "' to rhythm")
                           : "Convert " + std::to_string(count) +
                                 (phrases ? " MIDI Files To Phrases" : " MIDI Files To Rhythm");
    }
    groupField->SetName("group");

    window->OpenStandardModalLayer2(
        form, title.c_str(), modal_buttons::kOK | modal_buttons::kCancel, 0,
        [this, code, paths, groupField, crop, lengths, fileName, tracks, listedTracks]
        {
            dropped_file_options options;
            const char* text = groupField->GetText();
            options.group = text != nullptr ? text : "";
            // Read at confirmation, so the values are those the bound selectors hold now, not
            // those from when the dialog opened.
            const file_conversion_settings& chosen = ConversionSettings();
            options.conversion = chosen.phraseMode;
            options.barLimit = code == kToPhrasesCode ? chosen.phraseLimit : chosen.rhythmLimit;
            options.crop = crop == nullptr || crop->GetState() != 0;
            options.saveLengths = lengths == nullptr || lengths->GetState() != 0;
            options.nameFromFile = fileName == nullptr || fileName->GetState() != 0;
            if (listedTracks) options.tracks = *tracks;
            // A group enters the recent items on confirmation only, and an empty one is left out.
            if (groupField->recentItems != nullptr && !options.group.empty())
                groupField->recentItems->AddItem(options.group.c_str());
            ConvertDroppedFiles(code, paths, options);
        });
    return true;
}
