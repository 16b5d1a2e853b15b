#include "editor/EditorAIService.h"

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
    return AIServiceBaseURL(kFallbackService);
}

void TESKEditor::SelectAIService(int32_t service)
{
    fPreferences.ai_base_url.SetTo(AIServiceBaseURL(service));
    UpdateAIButtons(service);
    UpdateAIKeyWarning();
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
