#include "platform/kit/Xdnd.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{
constexpr const char* kUriListType = "text/uri-list";
constexpr const char* kPlainUtf8Type = "text/plain;charset=utf-8";
constexpr const char* kPlainType = "text/plain";
// The property our drop target has the source's data put into.
constexpr const char* kDropProperty = "VELQUOR_XDND_DROP";
// The one the list goes into while the files hover.
constexpr const char* kHoverProperty = "VELQUOR_XDND_HOVER";
// How deep the window tree is searched for a window that takes drops.
constexpr int kMaxTreeDepth = 16;

Atom AtomOf(Display* display, const char* name)
{
    return XInternAtom(display, name, False);
}

bool Unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsThisHost(const std::string& host)
{
    if (host.empty() || host == "localhost") return true;
    char name[256] = {};
    return gethostname(name, sizeof name - 1) == 0 && host == name;
}

// The path of one file URI, or false.
bool PathOfUri(const std::string& uri, std::string* path)
{
    constexpr std::string_view kScheme = "file://";
    if (uri.size() < kScheme.size()) return false;
    for (size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(uri[i])) != kScheme[i]) return false;
    const size_t slash = uri.find('/', kScheme.size());
    if (slash == std::string::npos) return false;
    if (!IsThisHost(uri.substr(kScheme.size(), slash - kScheme.size()))) return false;
    std::string decoded;
    for (size_t i = slash; i < uri.size(); ++i)
    {
        const char c = uri[i];
        if (c == '%')
        {
            if (i + 2 >= uri.size()) return false;
            const int high = HexValue(uri[i + 1]);
            const int low = HexValue(uri[i + 2]);
            if (high < 0 || low < 0) return false;
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        }
        else if (c == '?' || c == '#')
        {
            return false;
        }
        else
        {
            decoded += c;
        }
    }
    if (decoded.empty() || decoded.front() != '/' || decoded.find('\0') != std::string::npos) return false;
    *path = std::move(decoded);
    return true;
}

// The message goes to the window to and names the window about (they differ where to is about's proxy).
void SendClientMessage(Display* display, Window to, Window about, Atom type, long l0, long l1, long l2,
                       long l3, long l4)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = about;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, to, False, NoEventMask, &event);
}

// The single window of a window's XA_WINDOW property; 0 when there is none.
Window WindowProperty(Display* display, Window window, Atom property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    Window value = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr)
    {
        if (type == XA_WINDOW && format == 32 && count == 1) value = *reinterpret_cast<Window*>(data);
        XFree(data);
    }
    return value;
}

// A window's XdndProxy when the proxy names itself too: a proxy left behind by a program that ended, or a
// window id since given to another window, does not.
Window ValidProxy(Display* display, Window window)
{
    const Atom proxyAtom = AtomOf(display, "XdndProxy");
    const Window proxy = WindowProperty(display, window, proxyAtom);
    if (proxy == 0) return 0;
    return WindowProperty(display, proxy, proxyAtom) == proxy ? proxy : 0;
}

// Errors about windows that went away meanwhile (a target closing mid-drag) only mean that one request did
// nothing; Xlib's default handler would end the process.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

namespace xdnd
{
std::string FileUri(const std::string& path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : path)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (Unreserved(byte))
        {
            uri += c;
            continue;
        }
        uri += '%';
        uri += kHex[byte >> 4];
        uri += kHex[byte & 0xF];
    }
    return uri;
}

std::string UriList(const std::vector<std::string>& paths)
{
    std::string list;
    for (const std::string& path : paths)
        list += FileUri(path) + "\r\n";
    return list;
}

bool ParseUriList(const std::string& list, std::vector<std::string>* paths, std::string* reason)
{
    paths->clear();
    if (list.size() >= kMaxUriListBytes)
    {
        *reason = kListTooLongText;
        return false;
    }
    size_t start = 0;
    while (start < list.size())
    {
        size_t end = list.find('\n', start);
        if (end == std::string::npos) end = list.size();
        std::string line = list.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\0'))
            line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        std::string path;
        if (!PathOfUri(line, &path))
        {
            paths->clear();
            *reason = kNotLocalText;
            return false;
        }
        paths->push_back(std::move(path));
    }
    if (paths->empty())
    {
        *reason = kNotLocalText;
        return false;
    }
    return true;
}

bool CheckDroppedFile(const std::string& path, std::string* reason)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
    {
        *reason = kMissingText;
        return false;
    }
    if (S_ISDIR(st.st_mode))
    {
        *reason = kFolderText;
        return false;
    }
    if (!S_ISREG(st.st_mode))
    {
        *reason = kNotFileText;
        return false;
    }
    if (st.st_size > kMaxDroppedFileBytes)
    {
        *reason = kTooLargeText;
        return false;
    }
    return true;
}

// ---- Source ----

std::unique_ptr<Source> Source::Start(const char* displayName, const std::vector<std::string>& paths)
{
    if (paths.empty()) return nullptr;
    Display* display = XOpenDisplay(displayName);
    if (display == nullptr) return nullptr;
    std::unique_ptr<Source> source(new Source());
    source->fDisplay = display;
    source->fPaths = paths;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // Never mapped: it owns the selection and hears the target's answers, nothing more.
    source->fWindow = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent,
                                    InputOnly, CopyFromParent, CWOverrideRedirect, &attributes);
    XSetSelectionOwner(display, AtomOf(display, "XdndSelection"), source->fWindow, CurrentTime);
    XFlush(display);
    return source;
}

Source::~Source()
{
    if (fDisplay == nullptr) return;
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    if (fTarget != 0 && !fDropSent) Leave();
    XDestroyWindow(fDisplay, fWindow);
    XSync(fDisplay, False);
    XSetErrorHandler(previous);
    XCloseDisplay(fDisplay);
}

void Source::Send(const char* type, long l1, long l2, long l3, long l4)
{
    SendClientMessage(fDisplay, fDeliverTo != 0 ? fDeliverTo : fTarget, fTarget, AtomOf(fDisplay, type),
                      static_cast<long>(fWindow), l1, l2, l3, l4);
}

void Source::Leave()
{
    if (fTarget == 0) return;
    Send("XdndLeave", 0, 0, 0, 0);
    fTarget = 0;
    fDeliverTo = 0;
    fAccepted = false;
    fWaitingStatus = false;
    fPositionSent = false;
}

unsigned long Source::AwareWindowAt(int rootX, int rootY, long* version, unsigned long* deliverTo)
{
    const Window root = DefaultRootWindow(fDisplay);
    const Atom aware = AtomOf(fDisplay, "XdndAware");
    Window at = root;
    for (int depth = 0; depth < kMaxTreeDepth; ++depth)
    {
        int x = 0;
        int y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(fDisplay, root, at, rootX, rootY, &x, &y, &child) || child == 0) break;
        at = child;
        // A window that names a proxy takes drops through it: the proxy says whether, and hears the messages.
        const Window proxy = ValidProxy(fDisplay, at);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(fDisplay, proxy != 0 ? proxy : at, aware, 0, 1, False, AnyPropertyType, &type,
                               &format, &count, &after, &data) == Success &&
            data != nullptr)
        {
            const long offered = count == 1 && format == 32 ? *reinterpret_cast<long*>(data) : 0;
            XFree(data);
            // A target of an older version than ours still speaks the common part; version 3 is the oldest.
            if (offered >= 3)
            {
                *version = std::min(offered, kVersion);
                *deliverTo = proxy != 0 ? proxy : at;
                return at;
            }
        }
    }
    return 0;
}

void Source::AnswerSelectionRequest(const void* raw)
{
    const auto& request = *static_cast<const XSelectionRequestEvent*>(raw);
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = fDisplay;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = 0;
    const Atom property = request.property != 0 ? request.property : request.target;
    const Atom uriList = AtomOf(fDisplay, kUriListType);
    const Atom plainUtf8 = AtomOf(fDisplay, kPlainUtf8Type);
    const Atom plain = AtomOf(fDisplay, kPlainType);
    const Atom utf8 = AtomOf(fDisplay, "UTF8_STRING");
    if (request.selection == AtomOf(fDisplay, "XdndSelection"))
    {
        if (request.target == AtomOf(fDisplay, "TARGETS"))
        {
            const Atom targets[] = {uriList, plainUtf8, plain, utf8};
            XChangeProperty(fDisplay, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(targets), 4);
            reply.xselection.property = property;
        }
        else if (request.target == uriList || request.target == plainUtf8 || request.target == plain ||
                 request.target == utf8 || request.target == XA_STRING)
        {
            std::string text;
            if (request.target == uriList)
                text = UriList(fPaths);
            else
                for (const std::string& path : fPaths)
                    text += (text.empty() ? "" : "\n") + path;
            XChangeProperty(fDisplay, request.requestor, property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
            reply.xselection.property = property;
        }
    }
    XSendEvent(fDisplay, request.requestor, False, NoEventMask, &reply);
}

void Source::HandleEvents()
{
    while (XPending(fDisplay) > 0)
    {
        XEvent event;
        XNextEvent(fDisplay, &event);
        if (event.type == SelectionRequest)
        {
            AnswerSelectionRequest(&event.xselectionrequest);
            continue;
        }
        // A proxy answers in the target's name or in its own.
        const auto from = static_cast<unsigned long>(event.xclient.data.l[0]);
        if (event.type != ClientMessage || fTarget == 0 || (from != fTarget && from != fDeliverTo)) continue;
        if (event.xclient.message_type == AtomOf(fDisplay, "XdndStatus"))
        {
            fWaitingStatus = false;
            fAccepted = (event.xclient.data.l[1] & 1) != 0;
        }
        else if (event.xclient.message_type == AtomOf(fDisplay, "XdndFinished") && fDropSent)
        {
            // Before version 5 the finish says nothing of the outcome: the last status stands.
            const bool taken = fTargetVersion >= 5 ? (event.xclient.data.l[1] & 1) != 0 : fAccepted;
            fEnded = taken ? external_drag_state::Dropped : external_drag_state::Refused;
            fTarget = 0;
            fDeliverTo = 0;
        }
    }
}

void Source::FollowPointer(std::chrono::steady_clock::time_point now)
{
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(fDisplay, DefaultRootWindow(fDisplay), &root, &child, &rootX, &rootY, &x, &y, &mask))
        return;
    long version = 0;
    unsigned long deliverTo = 0;
    const unsigned long under = AwareWindowAt(rootX, rootY, &version, &deliverTo);
    if (under != fTarget)
    {
        Leave();
        if (under != 0)
        {
            fTarget = under;
            fDeliverTo = deliverTo;
            fTargetVersion = version;
            Send("XdndEnter", version << 24, static_cast<long>(AtomOf(fDisplay, kUriListType)),
                 static_cast<long>(AtomOf(fDisplay, kPlainUtf8Type)),
                 static_cast<long>(AtomOf(fDisplay, kPlainType)));
        }
    }
    // One position at a time: the next goes once the target has answered this one.
    if (fTarget != 0 && !fWaitingStatus && (!fPositionSent || rootX != fLastX || rootY != fLastY))
    {
        Send("XdndPosition", 0, (static_cast<long>(rootX) << 16) | (rootY & 0xFFFF), CurrentTime,
             static_cast<long>(AtomOf(fDisplay, "XdndActionCopy")));
        fPositionSent = true;
        fWaitingStatus = true;
        fAskedAt = now;
        fLastX = rootX;
        fLastY = rootY;
    }
}

external_drag_state Source::Step(bool overOurWindows, bool released)
{
    if (fEnded != external_drag_state::Running) return fEnded;
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    HandleEvents();
    const auto now = std::chrono::steady_clock::now();
    auto end = [&](external_drag_state state)
    {
        if (state == external_drag_state::Refused && !fDropSent) Leave();
        fEnded = state;
    };
    if (fEnded != external_drag_state::Running)
    {
        // The target's finish arrived with this step's events.
    }
    else if ((fDropSent || fWaitingStatus) && now - fAskedAt > kSilence)
    {
        // The target stopped answering: the drag ends without a drop.
        end(external_drag_state::Refused);
    }
    else if (fDropSent)
    {
        // Waiting for the target to finish with the files.
    }
    else if (released || fReleased)
    {
        // The pointer is looked at once more where it let go: a window too busy to follow it may see the
        // release first, over a target it never told of the drag, or over another one than it last told.
        if (!std::exchange(fReleased, true) && !overOurWindows) FollowPointer(now);
        if (fTarget == 0 || overOurWindows)
            end(external_drag_state::Refused);
        else if (!fWaitingStatus && fAccepted)
        {
            Send("XdndDrop", 0, CurrentTime, 0, 0);
            fDropSent = true;
            fAskedAt = now;
        }
        else if (!fWaitingStatus)
            end(external_drag_state::Refused);
        // Otherwise the target's answer to the last position decides.
    }
    else if (overOurWindows)
    {
        Leave();
    }
    else
    {
        FollowPointer(now);
    }
    XFlush(fDisplay);
    XSetErrorHandler(previous);
    return fEnded;
}

// ---- Target ----

void Target::Advertise(unsigned long window)
{
    const long version = kVersion;
    XChangeProperty(fDisplay, window, AtomOf(fDisplay, "XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    // A proxy names itself, so that a source can tell it from a stale property.
    const Window self = window;
    XChangeProperty(fDisplay, window, AtomOf(fDisplay, "XdndProxy"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&self), 1);
}

unsigned long Target::ProxyOf(unsigned long window) const
{
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    const Window proxy = ValidProxy(fDisplay, window);
    XSetErrorHandler(previous);
    return proxy;
}

void Target::SendStatus(bool accept)
{
    SendClientMessage(fDisplay, fSource, fSource, AtomOf(fDisplay, "XdndStatus"), static_cast<long>(fWindow),
                      accept ? 1 : 0, 0, 0,
                      accept ? static_cast<long>(AtomOf(fDisplay, "XdndActionCopy")) : 0);
}

void Target::Finish(bool accepted)
{
    SendClientMessage(fDisplay, fSource, fSource, AtomOf(fDisplay, "XdndFinished"),
                      static_cast<long>(fWindow), accepted ? 1 : 0,
                      accepted ? static_cast<long>(AtomOf(fDisplay, "XdndActionCopy")) : 0, 0, 0);
    fSource = 0;
    fAwaitingData = false;
}

void Target::Answer(bool accept)
{
    if (!fAnswerOwed || fSource == 0) return;
    fAnswerOwed = false;
    fAccepted = accept;
    SendStatus(accept);
    XFlush(fDisplay);
}

void Target::RequestList(const char* property, unsigned long time)
{
    // The data comes to our own window, whichever window the source named.
    const Atom atom = AtomOf(fDisplay, property);
    XDeleteProperty(fDisplay, fReceiver, atom);
    XConvertSelection(fDisplay, AtomOf(fDisplay, "XdndSelection"), AtomOf(fDisplay, kUriListType), atom,
                      fReceiver, static_cast<Time>(time));
    XFlush(fDisplay);
}

bool Target::ReadList(unsigned long property, std::vector<std::string>* paths, std::string* reason,
                      bool* unread)
{
    *unread = false;
    std::string text;
    bool tooLong = false;
    if (property != 0)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // One byte more than a list may hold tells a list that is too long.
        if (XGetWindowProperty(fDisplay, fReceiver, property, 0, static_cast<long>(kMaxUriListBytes / 4 + 1),
                               True, AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
            data != nullptr)
        {
            // An incremental transfer is only ever used for data far larger than a list of files.
            if (type == AtomOf(fDisplay, "INCR") || after > 0 || count >= kMaxUriListBytes)
                tooLong = true;
            else if (format == 8)
                text.assign(reinterpret_cast<const char*>(data), count);
            XFree(data);
        }
    }
    if (tooLong)
    {
        *reason = kListTooLongText;
        return false;
    }
    if (text.empty())
    {
        *unread = true;
        *reason = kNotLocalText;
        return false;
    }
    if (!ParseUriList(text, paths, reason)) return false;
    for (const std::string& path : *paths)
        if (!CheckDroppedFile(path, reason))
        {
            paths->clear();
            return false;
        }
    return true;
}

bool Target::Handle(const _XEvent& raw, unsigned long receiver, drop_result* result)
{
    const XEvent& event = raw;
    *result = drop_result{};
    if (event.type == SelectionNotify)
    {
        if (event.xselection.requestor != fReceiver ||
            event.xselection.selection != AtomOf(fDisplay, "XdndSelection"))
            return false;
        const Atom hoverProperty = AtomOf(fDisplay, kHoverProperty);
        // A failed conversion names no property: it answers the older request, the list asked for while
        // the files hovered, when that one is still open.
        const bool hover =
            fHoverAwaited && (event.xselection.property == hoverProperty || event.xselection.property == 0);
        if (hover)
        {
            fHoverAwaited = false;
            if (fSource == 0 || fAwaitingData) return true;
            std::vector<std::string> paths;
            std::string reason;
            bool unread = false;
            if (!ReadList(event.xselection.property, &paths, &reason, &unread))
            {
                if (unread)
                {
                    // Nothing to show: the drop is let come, and takes a list the source gives only at the
                    // drop (or its own reading tells the user why nothing comes of it).
                    SendStatus(true);
                    XFlush(fDisplay);
                    return true;
                }
                // Read, and nothing of it can be taken: the window tells why at once, and the source hears
                // that a drop would not be taken.
                fHoverRefused = true;
                SendStatus(false);
                XFlush(fDisplay);
                result->what = drop_result::kind::Refused;
                result->window = fReceiver;
                result->rootX = fRootX;
                result->rootY = fRootY;
                result->refusal = reason;
                result->hovering = true;
                fLastRefusal = reason;
                return true;
            }
            fEntered = true;
            fAnswerOwed = true;
            result->what = drop_result::kind::Entered;
            result->window = fReceiver;
            result->rootX = fRootX;
            result->rootY = fRootY;
            result->paths = std::move(paths);
            return true;
        }
        if (!fAwaitingData) return false;
        result->window = fReceiver;
        result->rootX = fRootX;
        result->rootY = fRootY;
        result->entered = std::exchange(fEntered, false);
        std::string reason;
        std::vector<std::string> paths;
        bool unread = false;
        const bool accepted = ReadList(event.xselection.property, &paths, &reason, &unread);
        Finish(accepted);
        XFlush(fDisplay);
        fLastRefusal = accepted ? std::string() : reason;
        result->what = accepted ? drop_result::kind::Dropped : drop_result::kind::Refused;
        if (accepted) result->paths = std::move(paths);
        result->refusal = reason;
        return true;
    }
    if (event.type != ClientMessage) return false;
    const Atom type = event.xclient.message_type;
    const auto source = static_cast<unsigned long>(event.xclient.data.l[0]);
    if (type == AtomOf(fDisplay, "XdndEnter"))
    {
        fVersion = (event.xclient.data.l[1] >> 24) & 0xFF;
        // A newer protocol than ours may mean anything: such a drag is not ours to take.
        if (fVersion > kVersion) return true;
        // A drag that entered anew without leaving (its source gave up on the last) was left first.
        if (fEntered && fSource != 0)
        {
            result->what = drop_result::kind::Left;
            result->window = fReceiver;
        }
        fWindow = event.xclient.window;
        fReceiver = receiver;
        fSource = source;
        fAwaitingData = false;
        fHoverAsked = false;
        fHoverAwaited = false;
        fHoverRefused = false;
        fEntered = false;
        fAnswerOwed = false;
        fAccepted = false;
        const Atom uriList = AtomOf(fDisplay, kUriListType);
        fOffersUris = false;
        if ((event.xclient.data.l[1] & 1) != 0)
        {
            Atom kind = 0;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(fDisplay, source, AtomOf(fDisplay, "XdndTypeList"), 0, 64, False, XA_ATOM,
                                   &kind, &format, &count, &after, &data) == Success &&
                data != nullptr)
            {
                const auto* atoms = reinterpret_cast<const Atom*>(data);
                for (unsigned long i = 0; i < count && format == 32; ++i)
                    fOffersUris = fOffersUris || atoms[i] == uriList;
                XFree(data);
            }
        }
        for (int i = 2; i < 5; ++i)
            fOffersUris = fOffersUris || static_cast<Atom>(event.xclient.data.l[i]) == uriList;
        return true;
    }
    if (source == 0 || source != fSource) return false;
    result->window = fReceiver;
    if (type == AtomOf(fDisplay, "XdndPosition"))
    {
        fRootX = static_cast<int>((event.xclient.data.l[2] >> 16) & 0xFFFF);
        fRootY = static_cast<int>(event.xclient.data.l[2] & 0xFFFF);
        result->rootX = fRootX;
        result->rootY = fRootY;
        if (!fOffersUris)
        {
            SendStatus(false);
            XFlush(fDisplay);
            return true;
        }
        if (fEntered)
        {
            // The window follows the files and answers for the place they are at now.
            fAnswerOwed = true;
            result->what = drop_result::kind::Over;
            return true;
        }
        if (!fHoverAsked)
        {
            // The answer waits for the list: the window decides once it knows what hovers over it.
            fHoverAsked = true;
            fHoverAwaited = true;
            RequestList(kHoverProperty, static_cast<unsigned long>(event.xclient.data.l[3]));
            return true;
        }
        if (!fHoverAwaited)
        {
            // The list could not be read while the files hovered: they are let come, and the drop's own
            // reading decides. Files read and refused stay refused.
            SendStatus(!fHoverRefused);
            XFlush(fDisplay);
        }
        return true;
    }
    if (type == AtomOf(fDisplay, "XdndLeave"))
    {
        fSource = 0;
        fAnswerOwed = false;
        if (std::exchange(fEntered, false)) result->what = drop_result::kind::Left;
        return true;
    }
    if (type == AtomOf(fDisplay, "XdndDrop"))
    {
        if (!fOffersUris)
        {
            Finish(false);
            XFlush(fDisplay);
            fLastRefusal = kNotLocalText;
            result->what = drop_result::kind::Refused;
            result->refusal = fLastRefusal;
            return true;
        }
        if (fHoverRefused)
        {
            // Let go after the window told why it takes nothing of it: the drag ends, nothing more to say.
            fHoverRefused = false;
            Finish(false);
            XFlush(fDisplay);
            return true;
        }
        if (fEntered && (fAnswerOwed || !fAccepted))
        {
            // Let go where the window said it takes nothing: the drag only leaves.
            fAnswerOwed = false;
            fEntered = false;
            Finish(false);
            XFlush(fDisplay);
            result->what = drop_result::kind::Left;
            return true;
        }
        fAwaitingData = true;
        RequestList(kDropProperty, static_cast<unsigned long>(event.xclient.data.l[2]));
        return true;
    }
    return false;
}
} // namespace xdnd
