#include "model/song/StatusMessage.h"

#include "framework/PTime.h"

void StatusMessage::Set(const char* message, uint8_t messageKind)
{
    kind = messageKind;
    if (message == nullptr)
    {
        text = "";
        time = 0;
        return;
    }
    text = message;
    time = SystemTimeMicros();
}
