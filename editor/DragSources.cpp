/*
 * Builds the messages that dragged browser items carry and turns them into MIDI files when a drag
 * goes to another program. A phrase travels as a copy waiting in DraggedPhrases(), with only its
 * ticket in the message; chords, scales, instruments, progressions and curves travel as plain
 * pointers. MessageDragFiles is installed in the window layer at program start and writes phrases
 * and progressions through AddPhraseFile. Written paths and their folders are remembered in two
 * sets under one mutex, and DeleteDragFiles removes only what it finds there. The remaining
 * functions draw and shrink drag pictures.
 */
#include "editor/DragSources.h"

#include "editor/EditorExports.h"
#include "editor/TESKEditor.h"
#include "framework/DragFiles.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "framework/PMessage.h"
#include "generate/generators/PhraseDB.h"
#include "library/DatabaseRecord.h"
#include "library/InstrumentDB.h"
#include "model/curves/MIDICCCurvePreset.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/RhythmDB.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/ChordProgression.h"
#include "theory/ChordProgressionDB.h"
#include "theory/Scale.h"
#include "theory/ScaleDB.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// In ticks, at 256 to the quarter note: 4 * 256 = 1024, one bar of 4/4. It stands in wherever a
// phrase, a chord or the generation settings give no positive length.
constexpr int32_t kDefaultDragLength = 1024;
constexpr float kDefaultDragTempo = 120.0f;

// Guards both sets below. It is not recursive, so code that holds it must not call NewDragFolder
// or AddPhraseFile, which lock it themselves.
std::mutex gDragFilesMutex;
// Paths exactly as AddPhraseFile put them into a message. DeleteDragFiles looks them up as text,
// so another spelling of the same path would not match.
std::set<std::string> gDragFiles;   // guarded by gDragFilesMutex
// Folders made by NewDragFolder. AddPhraseFile appends a slash and a file name to them, so
// parent_path() of a written file gives back the text stored here.
std::set<std::string> gDragFolders; // guarded by gDragFilesMutex

// Empties the message before giving it its code, so fields from an earlier use of the same object
// cannot mix with those added next.
void StartDragMessage(PMessage* message, uint32_t code)
{
    message->MakeEmpty();
    message->what = code;
}

// The signature a dragged phrase without length is measured in: in the Idea Tool mode the one the song's
// Idea Tool generates in (a phrase dragged there becomes a candidate of that composition), else the
// composition's own when it is valid, else the program-wide one.
TimeSignature DragLengthSignature()
{
    constexpr int32_t kIdeaToolMode = 4;
    TESKEditor* editor = TESKEditor::Current();
    Song* song = editor != nullptr ? editor->GetSong() : nullptr;
    if (song != nullptr && song->rootFragment != nullptr)
    {
        // An invalid generator signature does not end the search: control falls through to the
        // root fragment's own signature below.
        if (editor->GetTransportModel().EditingMode() == kIdeaToolMode)
        {
            const TimeSignature& generated = song->generatorSettings.signature;
            if (generated.IsValid()) return generated;
        }
        if (song->rootFragment->signature.IsValid()) return song->rootFragment->signature;
    }
    // Reached without an editor, a song or a root fragment, and also when no signature tried above
    // was valid.
    return external_time::DefaultSignature();
}

// The default length of generated material ("genlenbar" bars and "genlenbeat" beats) in that signature.
int32_t DefaultDragLength()
{
    // Starts at zero on each call, so no length worked out for an earlier drag under another
    // signature is carried over here.
    int32_t cache = 0;
    const int32_t length = GetGenerationLength(&cache, DragLengthSignature().Packed());
    // A result of zero or less would leave the dragged phrase without length, so one bar of 4/4
    // replaces it.
    return length > 0 ? length : kDefaultDragLength;
}

// The copy a receiver takes over: a generated phrase whose notes were never made is marked to make them,
// and a phrase without length gets the given length.
std::unique_ptr<PhraseDef> DraggedCopy(const PhraseDef& phrase, int32_t lengthIfNone)
{
    // The flags and the length are changed on this copy only; the phrase in the database or in the
    // caller's hands stays as it was.
    auto copy = std::make_unique<PhraseDef>(phrase);
    constexpr uint32_t kGeneratedFlag = 0x100;
    constexpr uint32_t kNotesMadeFlag = 0x200000;
    constexpr uint32_t kRegenerateFlag = 0x200;
    // Flags 0x100 become 0x300. Flags 0x200100 become 0x200300 only when the phrase holds no
    // events, since the notes-made flag alone does not prove that notes are there. A phrase
    // without 0x100 keeps its flags, even when it is empty.
    if ((copy->flags & kGeneratedFlag) != 0 &&
        ((copy->flags & kNotesMadeFlag) == 0 || copy->notes.CountEvents() == 0))
        copy->flags |= kRegenerateFlag;
    if (copy->length <= 0) copy->length = lengthIfNone;
    return copy;
}

// Puts the copy into the hand-off slot and writes only the ticket into the message. The receiver
// gets the phrase by taking that ticket; until then the slot owns it.
void AddDraggedPhrase(PMessage* message, const PhraseDef& phrase, int32_t lengthIfNone)
{
    message->AddBool("delete_phrase", true);
    message->AddInt32("phrase", DraggedPhrases().Put(DraggedCopy(phrase, lengthIfNone)));
}

// The harmony and tempo a phrase is written with: those at the song's play cursor.
struct DragHarmony
{
    BasicChord chord;
    Scale scale;
    float tempo = kDefaultDragTempo;
};

// Starts from a usable default (major scale, 120 bpm) and replaces chord, scale and tempo one by
// one, so a fragment that lacks one of them still supplies the others.
DragHarmony HarmonyAtCursor()
{
    DragHarmony harmony;
    harmony.scale.SetMajor();
    TESKEditor* editor = TESKEditor::Current();
    Song* song = editor != nullptr ? editor->GetSong() : nullptr;
    if (song == nullptr || song->rootFragment == nullptr) return harmony;
    // The last tick inside the root fragment. The maximum keeps it from falling below the start:
    // with start 0 and length 0 the sum is -1 and the end becomes 0. std::clamp needs its lower
    // bound not to exceed its upper one.
    const int32_t end =
        std::max(song->rootFragment->start, song->rootFragment->start + song->rootFragment->length - 1);
    // A cursor outside the composition is pulled to its nearest edge. With start 0 and length
    // 4096, a cursor at 5000 reads the harmony at 4095.
    const int32_t cursor = std::clamp(editor->GetTransportModel().Cursor(), song->rootFragment->start, end);
    SongFragment* slot = song->GetFragmentAtClamped(cursor, 3);
    if (slot == nullptr) return harmony;
    if (const BasicChord* chord = slot->GetChord()) harmony.chord = *chord;
    if (const Scale* scale = slot->GetScale(0)) harmony.scale = *scale;
    // A tempo of 1 or less counts as not set, and the default of 120 stays.
    const float tempo = slot->GetTempo();
    if (tempo > 1.0f) harmony.tempo = tempo;
    return harmony;
}

// A folder of its own for each drag inside the user's private drag folder, so two drags never share a file
// and nothing of the user's is replaced.
std::string NewDragFolder()
{
    // An empty result means no folder could be had; callers then write no file.
    std::string folder = drag_files::NewFolder();
    if (folder.empty()) return {};
    // Taken only after the folder has been made, so the lock covers just the insertion.
    std::lock_guard lock(gDragFilesMutex);
    gDragFolders.insert(folder);
    return folder;
}

// Writes one phrase into the given folder, records the path for DeleteDragFiles and adds it to the
// message as a further "file" field. Calling it repeatedly with one message and one folder builds
// a drag of several files.
void AddPhraseFile(PMessage* message, const std::string& folder, const PhraseDef& phrase,
                   const DragHarmony& harmony)
{
    // The instance has a definition of its own, so the default length set next does not reach the
    // const phrase passed in.
    PhraseInstance instance(&phrase);
    if (instance.definition.length <= 0) instance.definition.length = kDefaultDragLength;
    const std::string name = ExportFileNamePart(phrase.name.String()).String();
    std::string path = folder + "/" + name + ".mid";
    // Phrases with equal names in one drag share the folder, so a number is added until the name
    // is free: Riff.mid, then Riff(1).mid, then Riff(2).mid. kMaxExportFileNumber bounds the
    // search.
    for (int number = 1; std::filesystem::exists(path) && number < kMaxExportFileNumber; ++number)
        path = folder + "/" + name + "(" + std::to_string(number) + ").mid";
    instance.ExportMIDIFile(path.c_str(), &harmony.chord, &harmony.scale, harmony.tempo);
    {
        // The lock covers only the insertion, not the writing of the file before it.
        std::lock_guard lock(gDragFilesMutex);
        gDragFiles.insert(path);
    }
    // The path is named even when the file could not be written: the receiver reports what it cannot read.
    message->AddString("file", path.c_str());
}

// The record's owner decides which database is asked, because phrase and rhythm records come
// through the same drag functions. Null for a null record, a record of any other database, or a
// database that does not exist.
const PhraseDef* PhraseOfRecord(DatabaseRecord* record)
{
    if (record == nullptr) return nullptr;
    if (PhraseDB* phrases = GetPhraseDB(); phrases != nullptr && record->owner == phrases)
        return phrases->GetPhraseDef(record);
    if (RhythmDB* rhythms = GetRhythmDB(); rhythms != nullptr && record->owner == rhythms)
        return rhythms->GetPhraseDef(record);
    return nullptr;
}
} // namespace

HandOffSlot<PhraseDef>& DraggedPhrases()
{
    // Created on first use, so it is ready whenever it is first asked for. Sources and receivers
    // must go through this one slot, as a ticket means nothing in another.
    static HandOffSlot<PhraseDef> slot;
    return slot;
}

// A null record still gives a message of the chord kind, with both pointers null, so a receiver
// has to check them before use. The scale, instrument and progression messages below behave alike.
void ChordDragMessage(DatabaseRecord* record, PMessage* message)
{
    StartDragMessage(message, drag_code::kChord);
    message->AddPointer("record", record);
    message->AddPointer("chord", record != nullptr ? GetChordOfRecord(record) : nullptr);
}

void ScaleDragMessage(DatabaseRecord* record, PMessage* message)
{
    StartDragMessage(message, drag_code::kScale);
    message->AddPointer("record", record);
    message->AddPointer("scale", record != nullptr ? GetScaleOfRecord(record) : nullptr);
}

void InstrumentDragMessage(DatabaseRecord* record, PMessage* message)
{
    StartDragMessage(message, drag_code::kInstrument);
    message->AddPointer("record", record);
    // The lookup runs only for a real record; without one the field is still added, as a null
    // pointer.
    message->AddPointer("instrument",
                        record != nullptr ? InstrumentDB::GetInstrumentOfRecord(record) : nullptr);
}

void ProgressionDragMessage(DatabaseRecord* record, PMessage* message)
{
    StartDragMessage(message, drag_code::kProgression);
    message->AddPointer("record", record);
    message->AddPointer("chordprogression",
                        record != nullptr ? ChordProgressionDB::GetProgression(record) : nullptr);
}

// Unlike its neighbours it sends no payload pointer: the receiver has to get the curve from the
// record.
void CurveDragMessage(DatabaseRecord* record, PMessage* message)
{
    if (record == nullptr) return;
    StartDragMessage(message, drag_code::kCurve);
    message->AddPointer("record", record);
}

// There is no database record behind this progression, so the message has no "record" field. The
// pointer is not owned by the message, and the progression must outlive the drag.
void MakeProgressionDragMessage(ChordProgression* progression, PMessage* message)
{
    StartDragMessage(message, drag_code::kProgression);
    message->AddPointer("chordprogression", progression);
}

// Works in two ways. Without asFiles only the dragged record counts and the selection is ignored;
// with asFiles the selection is written out and the record parameter is not used.
void PhraseDragMessage(DatabaseRecord* record, PMessage* message, bool asFiles,
                       const std::vector<DatabaseRecord*>& selected)
{
    if (!asFiles)
    {
        StartDragMessage(message, drag_code::kPhrase);
        message->AddPointer("record", record);
        const PhraseDef* phrase = PhraseOfRecord(record);
        // A record without a phrase leaves a phrase message with no ticket in it. The default
        // length is worked out now, from the signature in force when the drag starts.
        if (phrase != nullptr) AddDraggedPhrase(message, *phrase, DefaultDragLength());
        return;
    }
    StartDragMessage(message, drag_code::kFiles);
    TESKEditor* editor = TESKEditor::Current();
    if (editor != nullptr && editor->GetWindow() != nullptr)
        UIWindowBase::ShowInfoFeedback(editor->GetWindow(), "Dragging selected phrases as MIDI", nullptr,
                                       true);
    // Read once before the loop, so all files of this drag are written under the same chord, scale
    // and tempo.
    const DragHarmony harmony = HarmonyAtCursor();
    const std::string folder = NewDragFolder();
    // The message keeps its files code but names no file.
    if (folder.empty()) return;
    // Files follow the order of the selection. An entry that yields no phrase is skipped and
    // leaves no gap among the "file" fields.
    for (DatabaseRecord* item : selected)
        if (const PhraseDef* phrase = PhraseOfRecord(item)) AddPhraseFile(message, folder, *phrase, harmony);
}

// MessageDragFiles calls this with asFile set while the hand-off slot is locked. That path must
// therefore stay clear of DraggedPhrases(), whose mutex cannot be locked twice by one thread.
void PhraseDefDragMessage(const PhraseDef& phrase, PMessage* message, bool asFile)
{
    if (!asFile)
    {
        StartDragMessage(message, drag_code::kPhrase);
        // The assistant's phrases come without a browser's context: a length of 0 is a bar of 4/4.
        AddDraggedPhrase(message, phrase, kDefaultDragLength);
        return;
    }
    StartDragMessage(message, drag_code::kFiles);
    const std::string folder = NewDragFolder();
    if (!folder.empty()) AddPhraseFile(message, folder, phrase, HarmonyAtCursor());
}

namespace
{
// A progression as block chords one after the other, each as long as the progression makes it (a chord
// without length lasts a bar of 4/4), its notes those of the chord in the scale at the play cursor (degree
// chords need one).
PhraseDef ProgressionAsPhrase(const ChordProgression& progression, const Scale& scale)
{
    PhraseDef phrase;
    // AddPhraseFile makes the file name from this name, so an unnamed progression is written as
    // Chords.mid.
    phrase.name = progression.name.IsEmpty() ? PString("Chords") : progression.name;
    struct block
    {
        int32_t start;
        int32_t length;
        std::vector<int> pitches;
    };
    // The chords are gathered first and turned into notes in a second pass, because the note list
    // is cleared with the total length, which is known only after the last chord.
    std::vector<block> blocks;
    // Where the next chord starts. Chord lengths of 1024, 0 and 512 give the starts 0, 1024 and
    // 2048 and an end of 2560, the second chord counting as 1024.
    int32_t end = 0;
    for (int i = 0; i < progression.CountChords(); ++i)
    {
        const BasicChord* placed = progression.GetChord(i);
        if (placed == nullptr) continue;
        // Worked on as a copy: CalculateNotes changes the chord, and the progression belongs to
        // someone else.
        BasicChord chord = *placed;
        const int32_t length = chord.length > 0 ? chord.length : kDefaultDragLength;
        chord.CalculateNotes(&scale);
        block b{end, length, {}};
        for (int note = 0; note < chord.intervals.Count(); ++note)
        {
            const int pitch = chord.GetNotePitch(note, &scale);
            // MIDI note numbers run from 0 to 127. A note outside is dropped, while the chord
            // keeps its place and length.
            if (pitch >= 0 && pitch <= 127) b.pitches.push_back(pitch);
        }
        // A sum past the integer range ends the phrase there.
        if (length > INT32_MAX - end) break;
        // Advanced only for a chord that is kept, so the end always matches the blocks gathered so
        // far.
        end += length;
        blocks.push_back(std::move(b));
    }
    // A progression without usable chords still becomes a valid phrase: one silent bar of 4/4.
    phrase.length = end > 0 ? end : kDefaultDragLength;
    phrase.notes.Clear(phrase.length);
    for (const block& b : blocks)
        for (const int pitch : b.pitches)
            phrase.notes.AddEvent(PhraseNoteEvent(b.start, b.length, pitch, 100));
    return phrase;
}
} // namespace

// Each branch tests the code of the incoming message, never that of the local one. Drags of files
// return from their own branch; a progression or a phrase is first written into the local message,
// whose paths the last loop collects.
std::vector<std::string> MessageDragFiles(const PMessage& message)
{
    std::vector<std::string> files;
    PMessage written;
    if (message.what == drag_code::kProgression)
    {
        void* pointer = nullptr;
        // FindPointer gives 0 on success. A missing or null progression ends here, before a folder
        // is made.
        if (message.FindPointer("chordprogression", &pointer) != 0 || pointer == nullptr) return files;
        const DragHarmony harmony = HarmonyAtCursor();
        // The chords carry their own pitches: the phrase is written against no chord.
        DragHarmony plain;
        plain.scale = harmony.scale;
        plain.tempo = harmony.tempo;
        // A progression edited against a scale of its own (the Chord Selector's) reads its degrees there.
        void* scale = nullptr;
        // The scale is copied, so the sender's object is needed only during this call. It replaces
        // the cursor's scale both for working out the pitches and for writing the file.
        if (message.FindPointer("scale", &scale) == 0 && scale != nullptr)
            plain.scale = *static_cast<const Scale*>(scale);
        const std::string folder = NewDragFolder();
        if (folder.empty()) return files;
        written.what = drag_code::kFiles;
        // The phrase is a temporary that lives until the call ends, which is enough because
        // AddPhraseFile keeps no reference to it.
        AddPhraseFile(&written, folder,
                      ProgressionAsPhrase(*static_cast<const ChordProgression*>(pointer), plain.scale),
                      plain);
    }
    if (message.what == drag_code::kFiles)
    {
        // A drag of files goes out as it is; those written for a drag are now another program's too.
        for (int i = 0; const char* file = message.GetString("file", i); ++i)
        {
            files.emplace_back(file);
            drag_files::MarkGivenOut(file);
        }
        return files;
    }
    if (message.what == drag_code::kOutsideFiles)
    {
        // Only files written for a drag leave: a message that names any other file offers nothing of it.
        for (int i = 0; const char* file = message.GetString("file", i); ++i)
            if (drag_files::IsDragFile(file))
            {
                files.emplace_back(file);
                drag_files::MarkGivenOut(file);
            }
        return files;
    }
    // Stays 0 when the message has no ticket; 0 is never given out as one.
    int32_t ticket = 0;
    // Looks at the phrase without taking it, so it stays in the slot under its ticket. An unknown
    // or used ticket leaves the local message without files, and the result is empty.
    if (message.what == drag_code::kPhrase && message.FindInt32("phrase", &ticket) == 0)
        DraggedPhrases().With(ticket,
                              [&](const PhraseDef& phrase) { PhraseDefDragMessage(phrase, &written, true); });
    for (int i = 0; const char* file = written.GetString("file", i); ++i)
        files.emplace_back(file);
    return files;
}

namespace
{
// Drags of phrases reach other programs as MIDI files; the window layer asks only once a drag leaves our
// windows, so one that stays inside them never writes a file.
[[maybe_unused]] const bool kMessageDragFilesInstalled =
    (UIKitWindow::SetMessageDragFiles(MessageDragFiles), true);
} // namespace

// Names the paths as given, without checking them. The check comes in MessageDragFiles, which
// passes on only those that drag_files knows as drag files.
void OutsideFilesDragMessage(const std::vector<std::string>& paths, PMessage* message)
{
    StartDragMessage(message, drag_code::kOutsideFiles);
    for (const std::string& path : paths)
        message->AddString("file", path.c_str());
}

bool DragFileLeftOurWindows(const std::string& path)
{
    return drag_files::WasGivenOut(path);
}

void DeleteDragFiles(const PMessage& message)
{
    // Held for the whole loop, so looking up a path, deleting the file and forgetting it happen as
    // one step for other threads.
    std::lock_guard lock(gDragFilesMutex);
    for (int i = 0;; ++i)
    {
        const char* file = message.GetString("file", i);
        if (file == nullptr) break;
        auto found = gDragFiles.find(file);
        // Covers paths not written here and also a path named twice: the first round has already
        // removed it from the set.
        if (found == gDragFiles.end()) continue;
        // With an error code the file system calls report failure through it instead of throwing,
        // so one file that cannot be deleted does not stop the rest.
        std::error_code error;
        // A copy of the path, because erasing the entry below ends the life of the string that
        // found points to, and the folder is still to be derived from it.
        const std::filesystem::path path(*found);
        std::filesystem::remove(path, error);
        gDragFiles.erase(found);
        // The drag's own folder goes once its last file has gone.
        const std::string folder = path.parent_path().string();
        // In a folder of two files the first round finds it not empty and leaves it; the second
        // round removes it. A folder not in the set is never removed.
        if (gDragFolders.count(folder) != 0 && std::filesystem::is_empty(folder, error))
        {
            std::filesystem::remove(folder, error);
            gDragFolders.erase(folder);
        }
    }
}

bool CreateProgressionDragImage(const ChordProgression& progression, PDrawSurface* image, PPoint* hotSpot)
{
    const int count = progression.CountChords();
    if (image == nullptr || count < 1) return false;
    constexpr uint32_t kDragBox = 0xFFFFFFFF;
    constexpr uint32_t kDragInk = 0xFF000000;
    constexpr int kPad = 4;
    // A long progression is shown by its beginning: the picture only says what is being dragged.
    constexpr int kMaxShown = 16;
    PFontManager* fonts = PFontManager::Get();
    PFont* font = fonts->GetSystemFont();
    std::vector<std::unique_ptr<PFormattedText>> names;
    int width = 0;
    int height = 0;
    int total = 0;
    for (int i = 0; i < count; ++i)
    {
        const BasicChord* chord = progression.GetChord(i);
        if (chord == nullptr) continue;
        // Added before the limit on shown names is tested, so the length line covers the whole
        // progression even when only its first 16 chords are drawn.
        total += chord->length;
        if (static_cast<int>(names.size()) >= kMaxShown) continue;
        // A copy, since the chord in the const progression must not change while its name is made.
        BasicChord copy(*chord);
        auto text = std::make_unique<PFormattedText>(copy.GetDisplayNamePlain(15, nullptr, true, false), font,
                                                     kDragInk);
        width += text->GetWidth() + 2 * kPad;
        height = std::max<int>(height, text->GetHeight());
        names.push_back(std::move(text));
    }
    std::unique_ptr<PFormattedText> lengthLine;
    if (total > 0)
    {
        char line[48];
        // The total in whole quarters: four chords of 1024 ticks give 4096 / 256 = 16 and the text
        // "Length: 16/4". A remainder below a quarter is cut off.
        std::snprintf(line, sizeof line, "Length: %d/4", total / 256);
        lengthLine = std::make_unique<PFormattedText>(line, font, kDragInk);
    }
    if (font != nullptr) font->Release();
    const int boxHeight = height + 2 * kPad;
    const int lineHeight = lengthLine != nullptr ? lengthLine->GetHeight() + kPad : 0;
    // The picture is as wide as the wider of the two rows, so a single short chord name does not
    // cut off the length text.
    width = std::max(width, lengthLine != nullptr ? lengthLine->GetWidth() + 2 * kPad : 0);
    // The extra pixel holds the right and bottom frame lines. With no name and no length line the
    // width is 0, and the image is left alone.
    if (width <= 0 || !image->Reset(PRect(0, 0, static_cast<float>(width + 1),
                                          static_cast<float>(boxHeight + lineHeight + 1))))
        return false;
    // Sets all pixels to zero first, for any part to the right of the last box when the length
    // line is the wider row.
    image->FillRect(image->Bounds(), pixel_mode::Copy, 0);
    int x = 0;
    for (const std::unique_ptr<PFormattedText>& text : names)
    {
        const int boxWidth = text->GetWidth() + 2 * kPad;
        const PRect box(static_cast<float>(x), 0, static_cast<float>(x + boxWidth + 1),
                        static_cast<float>(boxHeight + 1));
        // The frame is made by filling the box with ink and then its inside, one pixel smaller on
        // each side, with the box colour.
        image->FillRect(box, pixel_mode::Copy, kDragInk);
        image->FillRect(PRect(box.left + 1, 1, box.right - 1, box.bottom - 1), pixel_mode::Copy, kDragBox);
        const PPoint origin(static_cast<float>(x + kPad), static_cast<float>(kPad));
        text->Draw(image, &origin);
        // Each box is boxWidth + 1 pixels wide but the next starts after boxWidth, so neighbours
        // share one frame line instead of showing a double one.
        x += boxWidth;
    }
    if (lengthLine != nullptr)
    {
        image->FillRect(PRect(0, static_cast<float>(boxHeight + 1), static_cast<float>(width + 1),
                              static_cast<float>(boxHeight + lineHeight + 1)),
                        pixel_mode::Copy, kDragBox);
        const PPoint origin(static_cast<float>(kPad), static_cast<float>(boxHeight + 1));
        lengthLine->Draw(image, &origin);
    }
    if (hotSpot != nullptr) *hotSpot = PPoint(static_cast<float>(kPad), static_cast<float>(kPad));
    return true;
}

// Averages blocks of source pixels into a second surface and moves that into the caller's image at
// the end. On failure the image and hot spot are unchanged; a picture that already fits returns
// true untouched.
bool FitImageWithin(PDrawSurface* image, int32_t maxWidth, int32_t maxHeight, PPoint* hotSpot)
{
    if (image == nullptr || image->Pixels() == nullptr || maxWidth < 1 || maxHeight < 1) return false;
    const int32_t width = image->Width();
    const int32_t height = image->Height();
    if (width <= maxWidth && height <= maxHeight) return true;
    // The smaller ratio wins, so both sides fit: 300 x 50 into 150 x 40 gives min(0.5, 0.8) = 0.5
    // and a picture of 150 x 25.
    const double scale =
        std::min(static_cast<double>(maxWidth) / width, static_cast<double>(maxHeight) / height);
    // Keeps a very flat or narrow picture at one pixel or more: 1000 x 2 into 100 x 100 has scale
    // 0.1, and the height of 0.2 would be cut to 0.
    const int32_t fitWidth = std::clamp(static_cast<int32_t>(width * scale), 1, maxWidth);
    const int32_t fitHeight = std::clamp(static_cast<int32_t>(height * scale), 1, maxHeight);
    PDrawSurface fitted;
    if (!fitted.Reset(PRect(0, 0, static_cast<float>(fitWidth), static_cast<float>(fitHeight)))) return false;
    const uint32_t* from = image->Pixels();
    uint32_t* to = fitted.Pixels();
    const int32_t fromStride = width;
    const int32_t toStride = fitted.Width();
    for (int32_t y = 0; y < fitHeight; ++y)
    {
        // The source rows for this target row, multiplied in 64 bits so large pictures cannot
        // overflow. From 50 rows to 25, row 3 covers rows 6 and 7. Neighbouring blocks meet
        // without gap or overlap, and the block has at least one row, so the count is never 0.
        const int32_t top = static_cast<int32_t>(int64_t{y} * height / fitHeight);
        const int32_t bottom = std::max(top + 1, static_cast<int32_t>(int64_t{y + 1} * height / fitHeight));
        for (int32_t x = 0; x < fitWidth; ++x)
        {
            const int32_t left = static_cast<int32_t>(int64_t{x} * width / fitWidth);
            const int32_t right = std::max(left + 1, static_cast<int32_t>(int64_t{x + 1} * width / fitWidth));
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int32_t sy = top; sy < bottom; ++sy)
                for (int32_t sx = left; sx < right; ++sx)
                {
                    const uint32_t pixel = from[int64_t{sy} * fromStride + sx];
                    for (int channel = 0; channel < 4; ++channel)
                        sum[channel] += (pixel >> (8 * channel)) & 0xFF;
                }
            const uint64_t count = static_cast<uint64_t>(bottom - top) * static_cast<uint64_t>(right - left);
            uint32_t averaged = 0;
            // Adding half the count rounds to the nearest value: a sum of 10 over 4 pixels gives
            // (10 + 2) / 4 = 3. The four bytes are averaged separately, so their order in the
            // pixel does not matter.
            for (int channel = 0; channel < 4; ++channel)
                averaged |= static_cast<uint32_t>((sum[channel] + count / 2) / count) << (8 * channel);
            to[int64_t{y} * toStride + x] = averaged;
        }
    }
    *image = std::move(fitted);
    // Scaled by the same factor as the picture, so it stays over the same spot: (4, 4) at scale
    // 0.5 becomes (2, 2).
    if (hotSpot != nullptr)
        *hotSpot = PPoint(static_cast<float>(std::floor(hotSpot->x * scale)),
                          static_cast<float>(std::floor(hotSpot->y * scale)));
    return true;
}

bool ProgressionDragImage(DatabaseRecord* record, PDrawSurface* image, PPoint* hotSpot)
{
    const ChordProgression* progression =
        record != nullptr ? ChordProgressionDB::GetProgression(record) : nullptr;
    // Checked before drawing, so a missing progression or image never reaches CreateDragImage.
    if (progression == nullptr || image == nullptr) return false;
    return progression->CreateDragImage(image, hotSpot);
}
