// Language-model replies are outside input: any bytes must read into items, phrases and bends, and any body
// into a chat reply, without reading or writing out of bounds, throwing or running away.
#include "ai/AIReplyParser.h"
#include "ai/AIServiceClient.h"
#include "ai/ReplyPhraseBuilder.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    // The first byte picks the note mode; the rest is the reply.
    static const RelativeMode kModes[] = {kAbsoluteNotes, kChordRelative, kScaleRelative, RelativeMode(5)};
    const RelativeMode mode = kModes[data[0] % 4];
    const std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);

    AIReplyObjects objects;
    (void)ParseAIReply(reply.c_str(), mode, objects);

    TArray<PString> parts = PString(reply.c_str()).Split('|');
    (void)CreatePhraseFromReplyItem(parts, mode);

    PString content;
    TArray<PString> words;
    (void)ClassifyReplyItem(reply.c_str(), &content, &words);

    // The same bytes as a reply body of the chat service.
    const nlohmann::json parsed = ParseReplyJson(reply);
    (void)GetReplyErrorText(parsed);
    (void)CompactJson(parsed);
    return 0;
}
