#pragma once

#include <cstdint>

class AIHelper;
class EditorPreferences;

// The assistant's settings between the editor's preferences and the chat client: copied in when the editor
// window is built, and the values the client's parameter editor changed copied back at shutdown.

// Resets the client and gives it the service, key, model, base URL, temperature, reply token limit and limit
// key of the preferences, and, for a service in use, the install id as its machine identifier.
void ApplyAIPreferences(const EditorPreferences& preferences, AIHelper& helper);
// Copies temperature, reply token limit, base URL and limit key back, adds the run's token counters to the
// all-time ones and resets the client.
void StoreAIPreferences(AIHelper& helper, EditorPreferences& preferences);

// A random number that identifies this installation to the chat service (the "user" of its requests) and
// nothing else: made on first use and kept in the configuration folder ("ai_install_id", private to the
// user). Never 0; a fresh random number for this run when the folder cannot be written.
uint32_t AIInstallId();
