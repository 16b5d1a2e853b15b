#pragma once

class Context;
class PMessage;

// How a looper hands a message to its target context's MessageReceived. The framework's lower layers know
// Context only by name, so the context code installs the delivery: a function that calls
// target->MessageReceived (message). It must be installed before the first message names a target, i.e.
// when the first context is made.
using MessageTargetDelivery = bool (*)(Context* target, PMessage* message);

// Installs delivery (null removes it) and returns the one it replaces. Safe from any thread.
MessageTargetDelivery SetMessageTargetDelivery(MessageTargetDelivery delivery);

// The installed delivery's result; false, and the message is dropped, when none is installed or the target
// is null.
bool DeliverToTarget(Context* target, PMessage* message);
