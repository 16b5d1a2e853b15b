#pragma once

#include "framework/FourCC.h"
#include "framework/PPoint.h"
#include "framework/PString.h"
#include "platform/kit/Platform.h"

#include <cstdint>
#include <functional>
#include <vector>

class InputSnapshot;
class PMessage;
class PlatformWindowEvents;

enum class KitEventType
{
    MouseDown,
    MouseUp,
    MouseMoved,
    MouseLeft,
    MouseWheel,
    KeyDown,
    KeyUp,
    TextInput,
    FocusChanged,
    Resized,
    CloseRequested,
    FilesDropped,
    // Files of another program dragged over a window (where the platform can tell): they came in at where,
    // moved to where, or went away without a drop.
    FilesEntered,
    FilesMoved,
    FilesLeft,
    // Files of another program that the platform refused before any window saw them (a folder, a file of
    // another computer): text says why.
    DropRefused,
};

// One input event of a native window in the platform-neutral form: what the SDL pump makes of SDL's events
// and what tests inject into the headless platform, so that both reach windows by the same path.
struct kit_event
{
    KitEventType type = KitEventType::MouseMoved;
    kit_window window = 0;
    PPoint where;
    uint32_t button = 0; // 1 left, 2 middle, 4 right
    int32_t clicks = 0;
    float dx = 0;
    float dy = 0;
    int32_t key = 0; // a program key code
    bool modifierKey = false;
    uint32_t modifiers = 0; // the full key_modifier mask at a key event
    bool focused = false;
    int32_t width = 0;
    int32_t height = 0;
    PString text;
    std::vector<PString> files;
    // For FilesEntered and FilesMoved of a drag that waits for it: told once whether the window takes the
    // files where they are now (false when no window heard of them), which the dragging program shows.
    std::function<void(bool)> answer;
};

namespace kit_message
{
constexpr uint32_t kDrop = FourCC("_DRP");
constexpr uint32_t kKeyDown = FourCC("_KYD");
// A released key (modifier keys alone excepted), with "key" and "modifiers".
constexpr uint32_t kKeyUp = FourCC("_KYU");
} // namespace kit_message

// The most input events one pump inside a local mouse loop handles.
constexpr int32_t kPendingEventLimit = 20;

// The most files one drop delivers, and the longest path taken: paths come from other programs.
constexpr size_t kMaxDroppedFiles = 1024;
constexpr size_t kMaxDroppedPathBytes = 4096;

// Whether a dropped path is taken: not empty, within kMaxDroppedPathBytes, well-formed UTF-8 without NUL or
// other control characters.
bool IsAcceptableDroppedPath(const char* path, size_t length);

// '_DRP' with one "file" per acceptable path, in order, at most kMaxDroppedFiles of them.
PMessage DroppedFilesMessage(const std::vector<PString>& files);

// Records the event in the snapshot, then tells the receiver (may be null). Runs on the main thread.
void DeliverKitEvent(const kit_event& event, InputSnapshot& snapshot, PlatformWindowEvents* receiver);
// Gives the event's answer, when it has one, from the receiver that heard it (null: none did). The platforms
// call it once for each event they deliver or drop. Main thread.
void AnswerFilesDrag(const kit_event& event, PlatformWindowEvents* receiver);
