#pragma once

#include <cstdint>

// The base URL of a language-model service as the settings number it ("enable_ai_functions"): 0 none (the
// empty text), 1 OpenAI, 2 OpenRouter, 3 LM Studio on this computer, 5 Gemini, 10 Llama and 11 Ollama on
// this computer; any other number is taken as 10.
const char* AIServiceBaseURL(int32_t service);
