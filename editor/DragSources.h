#pragma once

#include "framework/FourCC.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ChordProgression;
class DatabaseRecord;
class PDrawSurface;
class PMessage;
struct PPoint;
class PhraseDef;

// What browser items send when they are dragged: a message whose code names the kind, with pointers into the
// live databases ("record" and the record's payload, not owned by the receiver). A dragged phrase is a copy
// the receiver takes over: it waits in DraggedPhrases() under the ticket in "phrase", so a message that is
// repeated or forged can never hand over a phrase twice or one that is gone.
namespace drag_code
{
inline constexpr uint32_t kChord = FourCC("DRch");
inline constexpr uint32_t kScale = FourCC("DRsc");
inline constexpr uint32_t kInstrument = FourCC("DRin");
inline constexpr uint32_t kProgression = FourCC("DRpr");
inline constexpr uint32_t kCurve = FourCC("DRcv");
inline constexpr uint32_t kPhrase = FourCC("DRph");
inline constexpr uint32_t kFiles = FourCC("_DRP");
// Files written for other programs only (a track or the chords as MIDI): no window of ours takes them, so a
// drag that ends inside our windows changes nothing there.
inline constexpr uint32_t kOutsideFiles = FourCC("DRxf");
} // namespace drag_code

// Owning objects handed from a drag source to its drop target by ticket; each ticket is taken once.
template <typename T> class HandOffSlot
{
public:
    // The ticket (never 0) under which the object waits.
    int32_t Put(std::unique_ptr<T> object)
    {
        std::lock_guard lock(fMutex);
        const int32_t ticket = fNext++;
        if (fNext <= 0) fNext = 1;
        fWaiting[ticket] = std::move(object);
        return ticket;
    }
    // The object of the ticket, once; null for an unknown or already taken ticket.
    std::unique_ptr<T> Take(int32_t ticket)
    {
        std::lock_guard lock(fMutex);
        auto found = fWaiting.find(ticket);
        if (found == fWaiting.end()) return nullptr;
        std::unique_ptr<T> object = std::move(found->second);
        fWaiting.erase(found);
        return object;
    }
    // Lets f look at the object of the ticket without taking it; false for an unknown or taken ticket.
    template <typename F> bool With(int32_t ticket, F f)
    {
        std::lock_guard lock(fMutex);
        auto found = fWaiting.find(ticket);
        if (found == fWaiting.end() || found->second == nullptr) return false;
        f(static_cast<const T&>(*found->second));
        return true;
    }
    int CountWaiting()
    {
        std::lock_guard lock(fMutex);
        return static_cast<int>(fWaiting.size());
    }

private:
    std::mutex fMutex;
    std::map<int32_t, std::unique_ptr<T>> fWaiting;
    int32_t fNext = 1;
};

HandOffSlot<PhraseDef>& DraggedPhrases();

void ChordDragMessage(DatabaseRecord* record, PMessage* message);
void ScaleDragMessage(DatabaseRecord* record, PMessage* message);
void InstrumentDragMessage(DatabaseRecord* record, PMessage* message);
void ProgressionDragMessage(DatabaseRecord* record, PMessage* message);
// Leaves the message untouched for an item without record.
void CurveDragMessage(DatabaseRecord* record, PMessage* message);
// The phrase and rhythm browsers: a copy of the record's phrase for the receiver; with asFiles every selected
// record's phrase as a MIDI file ('_DRP', one "file" per record in order) under the harmony and tempo at the
// song's play cursor.
void PhraseDragMessage(DatabaseRecord* record, PMessage* message, bool asFiles,
                       const std::vector<DatabaseRecord*>& selected);
// One phrase definition (the assistant's results): a copy, or with asFile the phrase as one MIDI file.
void PhraseDefDragMessage(const PhraseDef& phrase, PMessage* message, bool asFile);
// The chord palette's progression buttons.
void MakeProgressionDragMessage(ChordProgression* progression, PMessage* message);
// The picture a dragged progression shows under the pointer: its chord names in a row of framed boxes and,
// when its chords have lengths, "Length: n/4" below. The hot spot is the picture's top-left corner moved in
// by a few pixels. False (and an untouched image) for an empty progression.
bool CreateProgressionDragImage(const ChordProgression& progression, PDrawSurface* image, PPoint* hotSpot);

// Shrinks a picture wider or taller than the box to fit (a list row's picture), keeping its proportions (each
// pixel the average of those it covers), and moves the hot spot with it. False for a picture without pixels.
bool FitImageWithin(PDrawSurface* image, int32_t maxWidth, int32_t maxHeight, PPoint* hotSpot);
// The progression browser's drag picture: the record's progression as ChordProgression::CreateDragImage
// draws it. False (the image untouched) for an item without record or progression.
bool ProgressionDragImage(DatabaseRecord* record, PDrawSurface* image, PPoint* hotSpot);

// A drag of a phrase ('DRph') that leaves our windows for another program's: the phrase written as a MIDI
// file (under the harmony and tempo at the song's play cursor), its path returned; a progression likewise;
// the files of a drag of files ('_DRP') or of an outside-files drag as they are; none for any other message
// or a phrase already taken. The file stays until the program ends, for a program that reads it late.
std::vector<std::string> MessageDragFiles(const PMessage& message);

// A drag of drag files (drag_files::NewFilePath) that only other programs take: one "file" per path.
void OutsideFilesDragMessage(const std::vector<std::string>& paths, PMessage* message);
// Whether the file of such a drag was handed to another program: true once MessageDragFiles has given it out.
// The file of a drag that never left our windows is nobody's and can go.
bool DragFileLeftOurWindows(const std::string& path);

// After the drop: deletes the MIDI files a drag wrote and named in its message ("file" fields), with their
// temporary folders. Paths this process did not write for a drag are left alone.
void DeleteDragFiles(const PMessage& message);
