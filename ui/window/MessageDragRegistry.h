#pragma once

#include <cstdint>

class PMessage;

// Names one drag of a message between our windows; 0 names none. Tokens are never given out twice.
using drag_token = uint64_t;

// The messages being dragged, each under a token that lives exactly as long as its drag. A window that is
// dragged over or dropped on gets its copy through the token, so a message never travels as an address: a
// drag that has ended, or whose source window has gone, is simply not found. Any thread.
class MessageDragRegistry
{
public:
    // Keeps a copy of the message for the drag that the source window runs.
    static drag_token Register(const PMessage& message, const void* source);
    static void Unregister(drag_token token);
    // Ends every drag of a window that goes away.
    static void UnregisterSource(const void* source);
    // A copy of the dragged message; false, leaving out alone, when no drag has the token.
    static bool CopyMessage(drag_token token, PMessage* out);
    static int32_t Count();

    // The drag the pointer carries now (one at a time: there is one pointer). Cancel asks it to end without
    // a drop; true when there was one to ask.
    static void SetRunning(drag_token token);
    static drag_token Running();
    static bool CancelRunning();
    static bool IsCancelled(drag_token token);
};
