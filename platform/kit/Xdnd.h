#pragma once

// The X drag-and-drop protocol (XDND, version 5) on plain Xlib, shared by the standalone's SDL window and the
// plug-in's embedded window: a drag source that offers files to other programs' windows and a drop target
// that takes files from them. Dropped data comes from another program and is never trusted: only file URIs
// of this host survive, each path checked before anything reads it.
#include "platform/kit/Platform.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct _XDisplay;
union _XEvent;

namespace xdnd
{
constexpr long kVersion = 5;
// A dropped list this long or longer is refused unread: no sensible drop of files comes near it.
constexpr size_t kMaxUriListBytes = 64 * 1024;
// A dropped file larger than this is refused before anyone opens it.
constexpr int64_t kMaxDroppedFileBytes = int64_t{1} << 30;
// A target that answers nothing for this long ends the drag.
constexpr std::chrono::milliseconds kSilence{5000};

// The refusals, as the user reads them.
inline constexpr const char* kNotLocalText = "Only files on this computer can be dropped.";
inline constexpr const char* kListTooLongText = "The dropped list of files is too long.";
inline constexpr const char* kFolderText = "A folder cannot be dropped here.";
inline constexpr const char* kNotFileText = "Only ordinary files can be dropped here.";
inline constexpr const char* kTooLargeText = "The dropped file is too large.";
inline constexpr const char* kMissingText = "The dropped file does not exist.";

// "file://" and the path, percent-encoded where a URI needs it.
std::string FileUri(const std::string& path);
// The text/uri-list of the paths: one URI a line, each ending in CR LF.
std::string UriList(const std::vector<std::string>& paths);
// The paths of a dropped text/uri-list. Comment lines are skipped; a URI that is not a file of this host (its
// host empty, "localhost" or this machine's name), a path that does not decode to an absolute one without
// NUL, or a list of kMaxUriListBytes or more refuses the whole drop with its reason.
bool ParseUriList(const std::string& list, std::vector<std::string>* paths, std::string* reason);
// Whether a dropped path is an ordinary file of a size we read: false with the reason otherwise. Links are
// followed, as a file manager's drop of one means the file it names.
bool CheckDroppedFile(const std::string& path, std::string* reason);

// Files dragged out of our windows to another program's. It lives on its own display connection, so that the
// conversation never meets the events of the window system our windows use; each Step does what arrived and
// what the pointer asks for, and returns at once.
class Source : public ExternalDrag
{
public:
    // Null when the display cannot be opened or the paths are empty.
    static std::unique_ptr<Source> Start(const char* displayName, const std::vector<std::string>& paths);
    ~Source() override;

    external_drag_state Step(bool overOurWindows, bool released) override;
    // The X window that the drag is over and that takes drops; 0 when none.
    unsigned long Target() const { return fTarget; }
    // The window the drag's messages go to: the target's proxy when it names one, else the target.
    unsigned long DeliveredTo() const { return fDeliverTo; }

private:
    Source() = default;
    void HandleEvents();
    void AnswerSelectionRequest(const void* request);
    void Send(const char* type, long l1, long l2, long l3, long l4);
    void Leave();
    // Tells the window under the pointer, if it takes drops, where the drag is: it enters a new target
    // (leaving the last) and sends a position once the last has been answered.
    void FollowPointer(std::chrono::steady_clock::time_point now);
    unsigned long AwareWindowAt(int rootX, int rootY, long* version, unsigned long* deliverTo);

    _XDisplay* fDisplay = nullptr;
    unsigned long fWindow = 0;
    std::vector<std::string> fPaths;
    unsigned long fTarget = 0;
    unsigned long fDeliverTo = 0;
    long fTargetVersion = 0;
    bool fAccepted = false;
    bool fWaitingStatus = false;
    bool fPositionSent = false;
    int fLastX = -1;
    int fLastY = -1;
    bool fReleased = false;
    bool fDropSent = false;
    std::chrono::steady_clock::time_point fAskedAt;
    external_drag_state fEnded = external_drag_state::Running;
};

// What a drop target heard: files came over one of its windows (their paths, read while they hover), moved,
// went, were dropped at a point of the root window, or were refused.
struct drop_result
{
    enum class kind
    {
        Nothing,
        // The owner tells the window and then gives its answer (Target::Answer): whether it takes the files
        // where they are.
        Entered,
        Over,
        Left,
        Dropped,
        Refused,
    };
    kind what = kind::Nothing;
    unsigned long window = 0;
    int rootX = 0;
    int rootY = 0;
    std::vector<std::string> paths;
    std::string refusal;
    // For a drop or a refusal: the window heard the files enter while they hovered.
    bool entered = false;
    // For a refusal: it came while the files hovered (they were read and cannot be taken), not at a drop.
    bool hovering = false;
};

// Takes drops on windows of a display connection that its owner reads: the owner hands it every event and
// does what the result says. The files are read as soon as they come over a window, so that the window can
// show what a drop would do and answer whether it takes them there; they are read again at the drop.
class Target
{
public:
    explicit Target(_XDisplay* display) : fDisplay(display) {}
    // Tells other programs that the window takes drops, and that it takes them for another window that names
    // it as its proxy (a host's window forwarding what is dropped on it).
    void Advertise(unsigned long window);
    // The proxy a window names (its XdndProxy) when that proxy names itself as well; 0 otherwise.
    unsigned long ProxyOf(unsigned long window) const;
    // True when the event belonged to a drop; *result then says what came of it. receiver is our window the
    // event arrived at: the window a message names is another one when ours is that window's proxy.
    bool Handle(const _XEvent& event, unsigned long receiver, drop_result* result);
    // The window's answer to the last Entered or Over: the dragging program hears whether the files would be
    // taken where they are. Nothing when no answer is owed (the drag has gone meanwhile).
    void Answer(bool accept);
    // The reason of the last refused drop, empty after an accepted one.
    const std::string& LastRefusal() const { return fLastRefusal; }

private:
    void Finish(bool accepted);
    void SendStatus(bool accept);
    // Asks the source for its list into the property of our window.
    void RequestList(const char* property, unsigned long time);
    // The list the source put into the property (which is deleted), checked: the paths, or false with the
    // reason.
    // *unread: the source gave no list at all (as some give it only at the drop), rather than one refused.
    bool ReadList(unsigned long property, std::vector<std::string>* paths, std::string* reason, bool* unread);

    _XDisplay* fDisplay;
    // The window the source's messages name (the one it thinks it is over), and our window that hears them.
    unsigned long fWindow = 0;
    unsigned long fReceiver = 0;
    unsigned long fSource = 0;
    long fVersion = 0;
    bool fOffersUris = false;
    int fRootX = 0;
    int fRootY = 0;
    // The list asked for while the files hover: asked, answered, and whether the window heard them enter.
    bool fHoverAsked = false;
    bool fHoverAwaited = false;
    // The files read while hovering cannot be taken (a folder, another computer's file): the window was told
    // why, and the drag is refused wherever it goes.
    bool fHoverRefused = false;
    bool fEntered = false;
    // The window owes an answer to the last position; its last answer.
    bool fAnswerOwed = false;
    bool fAccepted = false;
    bool fAwaitingData = false;
    std::string fLastRefusal;
};
} // namespace xdnd
