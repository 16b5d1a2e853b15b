#pragma once

class AIHelper;
class EditorPreferences;
class UIElement;

// The small editor of the chat client's own settings (base URL, temperature, reply token limit and the
// limit-key flag), which edits the client's fields directly, with the token counters of this run and of the
// earlier ones (from the preferences) as they were when it was built. A new element owned by the caller; the
// client must outlive it. The engine's AIHelper knows nothing of the UI, so this stands in for its
// PrepareParameterEditor.
UIElement* PrepareAIParameterEditor(AIHelper& helper, const EditorPreferences& preferences);
