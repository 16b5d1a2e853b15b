/*
 * Maps a service number to its base URL and moves the editor to another service. SelectAIService
 * writes the URL to the preferences, ends a running request and resets the client, and only then
 * rebuilds the status text and the key warning, which read what those steps left behind. Both take
 * OPENAI_API_KEY from the environment as the key when the preference is empty.
 */
#include "editor/EditorAIService.h"

#include "ai/AIHelper.h"
#include "ai/AIServiceClient.h"
#include "editor/TESKEditor.h"

#include <cstdlib>

namespace
{
struct AIServiceEndpoint
{
    int32_t service;
    const char* baseURL;
};
// Service 0 needs its own empty row: without it the fallback would give "none" the URL of service
// 10.
constexpr AIServiceEndpoint kAIServiceEndpoints[] = {
    {0, ""},
    {1, "https://api.openai.com/v1/"},
    {2, "https://openrouter.ai/api/v1/"},
    {3, "http://localhost:1234/v1/"},
    {5, "https://generativelanguage.googleapis.com/v1beta/openai/"},
    {10, "http://localhost:8080/v1/"},
    {11, "http://localhost:11434/v1/"},
};
constexpr int32_t kFallbackService = 10;
} // namespace

const char* AIServiceBaseURL(int32_t service)
{
    for (const AIServiceEndpoint& endpoint : kAIServiceEndpoints)
        if (endpoint.service == service) return endpoint.baseURL;
    // Recurses once for an unlisted number: 4 matches no row, so the call is repeated with 10. Row
    // 10 must stay in the table, or this would never end.
    return AIServiceBaseURL(kFallbackService);
}

void TESKEditor::SelectAIService(int32_t service)
{
    fPreferences.ai_base_url.SetTo(AIServiceBaseURL(service));
    fAIRequests.UpdateAIButtons(service);
    // The client starts again on the new service: a request still running on the old one ends first, as
    // the reset takes the connection it is using away.
    if (fAIRequests.IsAIRequestRunning()) fAIRequests.EndAIRequests();
    AIHelper& assistant = fAIRequests.GetAIHelper();
    assistant.fService = service;
    assistant.fBaseURL = fPreferences.ai_base_url;
    assistant.Reset();
    UpdateAIServiceStatus(service);
    UpdateAIKeyWarning();
}

void TESKEditor::UpdateAIServiceStatus(int32_t service)
{
    const AIHelper& assistant = fAIRequests.GetAIHelper();
    bool hasKey = !fPreferences.ai_api_key.IsEmpty();
    // A variable that exists but is empty counts as no key.
    if (!hasKey)
        if (const char* environment = std::getenv("OPENAI_API_KEY")) hasKey = environment[0] != 0;
    // The first match wins, so a missing key hides whatever state the client is in.
    if (service == 0)
        fAIServiceStatus.SetTo("Select an AI service");
    else if (!hasKey)
        fAIServiceStatus.SetTo(service == 1 ? "Fill the API key that you received from OpenAI,\nor leave it "
                                              "empty to read the key from [b]OPENAI_API_KEY[/b]"
                                            : "Fill the API key");
    else if (assistant.fStatus == ai_status::kNotStarted)
        fAIServiceStatus.SetTo("Not started");
    else if (assistant.fStatus != 0)
        fAIServiceStatus = assistant.GetStatusText();
    else
        fAIServiceStatus.SetTo("Service is running");
}

bool TESKEditor::AIKeySentInClear() const
{
    bool hasKey = !fPreferences.ai_api_key.IsEmpty();
    if (!hasKey)
        if (const char* environment = std::getenv("OPENAI_API_KEY")) hasKey = environment[0] != 0;
    return hasKey && SendsKeyInClear(std::string(fPreferences.ai_base_url.View()));
}

void TESKEditor::UpdateAIKeyWarning()
{
    fPreferenceRows.ShowAIKeyWarning(AIKeySentInClear());
}
