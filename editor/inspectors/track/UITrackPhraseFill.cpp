// The track inspector's fills with one phrase: a built-in generator by name, the phrase chosen in the phrase
// browser, or the default fill ('Fil!'). Each fills the timeline region, else the part or line the song
// editor shows, else the whole composition; Shift makes ghost copies and Ctrl turns magnets on.
#include "editor/inspectors/track/UITrackInspector.h"

#include "editor/EditorTransportModel.h"
#include "editor/TESKEditor.h"
#include "editor/browsers/PhraseBrowserChoice.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "generate/generators/PhraseDB.h"
#include "library/DatabaseRecord.h"
#include "model/phrase/PhraseDef.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/Platform.h"
#include "ui/window/UIWindowBase.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// FillWithBrowserPhrase refuses a phrase with exactly this name, because it has to sit between two
// phrases and cannot fill a track by itself.
constexpr const char* kMorpherName = "Vidude Zazavev";
constexpr uint32_t kShiftHeld = 0x1;
constexpr uint32_t kCtrlHeld = 0x2;

// Pairs a shortcut's four-character code with the full name of a generator.
struct generator_shortcut
{
    uint32_t code;
    const char* name;
};
constexpr generator_shortcut kGeneratorShortcuts[] = {
    {FourCC("FlBa"), "Bass Generator"},
    {FourCC("FlFi"), "Fingerpicking Generator"},
    {FourCC("FlGe"), "Generic Generator"},
    {FourCC("FlMe"), "Melody Generator"},
    {FourCC("FlMo"), "Modern Chord Pattern Generator"},
    {FourCC("FlOs"), "Ostinato Generator"},
    {FourCC("FlPe"), "Percussion Generator"},
    {FourCC("FlPi"), "Piano Chord Pattern Generator"},
    {FourCC("FlSP"), "Strum Pattern Generator"},
    {FourCC("FlSt"), "Strings Staccato Generator"},
    {FourCC("FlAr"), "Arpeggiator"},
};

} // namespace

// Scans the table from the top and returns nullptr for a code that is not in it, so a caller can
// tell that the code is no generator shortcut. The text returned is a literal and needs no
// freeing.
const char* UITrackInspector::GeneratorOfShortcut(uint32_t code)
{
    for (const generator_shortcut& entry : kGeneratorShortcuts)
        if (entry.code == code) return entry.name;
    return nullptr;
}

// A browserPhraseSource that has been set takes the place of the phrase browser. The caller owns
// the result, and the fills below treat null as nothing chosen.
std::unique_ptr<PhraseDef> UITrackInspector::BrowserSelectedPhrase() const
{
    return browserPhraseSource ? browserPhraseSource()
                               : PhraseBrowserChoice(fEditor != nullptr ? fEditor->GetBusContext() : nullptr);
}

uint32_t UITrackInspector::FillModifiers(const PMessage* message) const
{
    // A shortcut carries the keys it was pressed with; a button reads them from the desktop.
    int32_t held = 0;
    // FindInt32 gives 0 when the field is present. A stored value of 0 therefore counts as an
    // answer, and keys pressed since the shortcut are not looked at.
    if (message != nullptr && message->FindInt32("modi", &held) == 0) return static_cast<uint32_t>(held);
    Platform* platform = nullptr;
    if (UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr)
        platform = window->GetPlatform();
    return platform != nullptr ? platform->GetModifiers() : GetModifiers();
}

// Picks the span in order of precedence and pairs it with a text for the status message. The text
// starts with a line break because the caller appends it to a finished sentence.
UITrackInspector::fill_range UITrackInspector::FillRange(Song& song) const
{
    fill_range range;
    const EditorTransportModel* transport = fEditor != nullptr ? &fEditor->GetTransportModel() : nullptr;
    if (transport != nullptr && transport->HasValidSelection())
    {
        range.start = transport->SelectionStart();
        range.end = transport->SelectionEnd();
        // A beat is 256 units long, so a region from 1024 to 3072 reads as 8 beats. The division
        // drops a remainder: a length of 2148 also reads as 8.
        range.where = "\n(timeline region - " + std::to_string((range.end - range.start) / 256) + " beats)";
        return range;
    }
    SongEditorContext* songEditor = SongEditorContext::Of(fEditor);
    SongFragment* shown = songEditor != nullptr ? songEditor->ActiveView() : nullptr;
    // Only levels 1 and 2 limit the fill to the shown fragment. A fragment on another level goes
    // on to the whole-length case below.
    if (shown != nullptr && shown->level > 0 && shown->level < 3)
    {
        range.start = shown->start;
        range.end = shown->start + shown->length;
        range.where = std::string("\n(") + shown->GetName().String() + " only)";
        return range;
    }
    const SongFragment* whole = shown != nullptr ? shown : song.rootFragment;
    // Without a shown fragment or a root fragment the end is 0.
    range.end = whole != nullptr ? whole->length : 0;
    range.where = "\n(from start to end)";
    return range;
}

// A record, when given, is used as it is and the name is ignored; otherwise the name is looked up
// among the library's generators. The refusals come before any lock is taken, and each one returns
// false after showing its reason if there is a window.
bool UITrackInspector::FillTrackWithPhrase(const char* name, const PhraseDef* record, const PMessage* message)
{
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    Track* track = CommandTrack();
    const std::string shownName = record != nullptr ? record->name.String() : (name != nullptr ? name : "");
    if (track == nullptr)
    {
        if (window != nullptr)
            UIWindowBase::ShowErrorFeedback(
                window, ("Please select a track to fill\nwith '" + shownName + "'").c_str());
        return false;
    }
    // Declared outside the lookup block because record may point at it until the fill is done.
    PhraseDef generator;
    if (record == nullptr)
    {
        PhraseDB* library = GetPhraseDB();
        if (library == nullptr || name == nullptr || library->FindGenerator(name, &generator) != 0)
        {
            if (window != nullptr)
                UIWindowBase::ShowErrorFeedback(
                    window, ("Error: " + shownName + " not found in the browser").c_str());
            return false;
        }
        record = &generator;
    }
    if (track->ghostOf != nullptr)
    {
        if (window != nullptr)
            UIWindowBase::ShowErrorFeedback(window, "It is not possible to fill a ghost track.");
        return false;
    }
    const uint32_t held = FillModifiers(message);
    const bool ghosts = (held & kShiftHeld) != 0;
    const bool magnets = (held & kCtrlHeld) != 0;

    // Nothing is drawn while the track fills: the window shows it filled once. The window's lock comes
    // before the song's, as everywhere.
    const bool drawingHeld = window != nullptr && window->LockWindow();
    // The counter is touched only when the window lock was obtained. Without the lock the fill
    // still goes ahead, and release then does nothing.
    if (drawingHeld) window->AdjustUpdateCounter(-1);
    // Undoes the hold in reverse order and then redraws. It does not run by itself, so each way
    // out from here on has to call it, or the window stays locked with its updates held back.
    const auto release = [&]
    {
        if (!drawingHeld) return;
        window->AdjustUpdateCounter(1);
        window->UnlockWindow();
        window->RedrawAll();
    };
    Song* song = fEditor->LockSong();
    if (song == nullptr)
    {
        release();
        if (window != nullptr)
            UIWindowBase::ShowErrorFeedback(window, "The song is busy: the track was not filled.");
        return false;
    }
    // Read under the song's lock, since the range may come from the song's own fragments.
    const fill_range range = FillRange(*song);
    std::string status = "Track '" + std::string(track->GetDisplayName().String()) + "' filled";
    if (ghosts && magnets)
        status += " using ghost copies and magnets";
    else if (magnets)
        status += " using magnets";
    else if (ghosts)
        status += " using ghost copies";
    // A Shift fill of a track named Bass with no region and no part shown gives "Track 'Bass'
    // filled using ghost copies", then "(from start to end)" on the next line.
    status += range.where;
    if (window != nullptr) UIWindowBase::ShowInfoFeedback(window, PString(status.c_str()));
    track->FillRangeWithPhrase(record, range.start, range.end, false, ghosts, magnets);
    song->RenderPhrases2(SongViewEditsNotes());
    // Built while the song is still locked because it reads the track's name. The copy is then
    // used after the unlock.
    const std::string label =
        "Track '" + std::string(track->GetDisplayName().String()) + "' filled with " + shownName;
    TESKEditor::UnlockSong(song);
    release();
    // The label goes in as an argument, not as the format, so a percent sign in a track or phrase
    // name is printed as it stands.
    Record("%s", label.c_str());
    PostTrackContentsChanged(this, track, nullptr);
    RefreshSongView(true);
    return true;
}

bool UITrackInspector::FillWithBrowserPhrase(const PMessage* message)
{
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    // Owned here for the whole call, since FillTrackWithPhrase receives only a raw pointer to it.
    const std::unique_ptr<PhraseDef> chosen = BrowserSelectedPhrase();
    if (chosen == nullptr)
    {
        if (window != nullptr)
            UIWindowBase::ShowErrorFeedback(window, "Please select a phrase in the browser first");
        return false;
    }
    if (std::strcmp(chosen->name.String(), kMorpherName) == 0)
    {
        if (window != nullptr)
            UIWindowBase::ShowInfoFeedback(window, PString("It is not possible to fill a track with 'Vidude "
                                                           "Zazavev'!\nIt has to be inserted between two "
                                                           "phrases."));
        return false;
    }
    return FillTrackWithPhrase(chosen->name.String(), chosen.get(), message);
}

// Works on the fragment the song editor shows, whatever its level, and does not consult FillRange.
// The phrase is settled first, then the ghost test, then the song's lock.
bool UITrackInspector::DefaultFill(const PMessage* message)
{
    Track* track = CommandTrack();
    if (track == nullptr) return false;
    // The browser's choice, else the library's chord generator, else its first "Chord", else its first
    // record.
    std::unique_ptr<PhraseDef> chosen = BrowserSelectedPhrase();
    if (chosen == nullptr)
        if (PhraseDB* library = GetPhraseDB())
        {
            auto found = std::make_unique<PhraseDef>();
            if (library->FindGenerator("Chord Generator", found.get()) == 0)
                chosen = std::move(found);
            else
            {
                // The record belongs to the library, so the lock is kept from the search until its
                // phrase has been copied into found. The copy can then be used after the lock is
                // gone.
                PAutoLock lock(library->GetLock());
                DatabaseRecord* record = library->FindRecord("Chord");
                if (record == nullptr) record = library->GetRecord(0);
                if (record != nullptr)
                {
                    found->CopyFrom(*library->GetPhraseDef(record), true);
                    chosen = std::move(found);
                }
            }
        }
    // Reached with nothing chosen when there is no library, or when it has neither the generator
    // nor a single record.
    if (chosen == nullptr) return false;
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    if (track->ghostOf != nullptr)
    {
        if (window != nullptr)
            UIWindowBase::ShowErrorFeedback(window, "It is not possible to fill a ghost track.");
        return false;
    }
    SongEditorContext* songEditor = SongEditorContext::Of(fEditor);
    SongFragment* shown = songEditor != nullptr ? songEditor->ActiveView() : nullptr;
    if (shown != nullptr)
    {
        const uint32_t held = FillModifiers(message);
        Song* song = fEditor->LockSong();
        if (song == nullptr) return false;
        // The end is the fragment's start plus its length: a fragment at 2048 with length 1024 is
        // filled from 2048 to 3072.
        track->FillRangeWithPhrase(chosen.get(), shown->start, shown->start + shown->length, false,
                                   (held & kShiftHeld) != 0, (held & kCtrlHeld) != 0);
        song->RenderPhrases2(false);
        TESKEditor::UnlockSong(song);
    }
    PostTrackContentsChanged(this, track, nullptr);
    Record("%s", "Track filled with phrases");
    RefreshSongView(true);
    return true;
}
