#pragma once

class TESKEditor;
class UIMenuField;

// The "LLM Model:" list of the song editor's AI settings menu: the field's pop-up emptied and filled with
// the chat service's models, the stored model marked; a choice stores the model in the settings and the
// client. When nothing can be listed (no service chosen, no key, a failed start, no models) the pop-up holds
// one disabled entry that says why. A client not started yet is started on the editor's AI worker: the list
// says "Loading..." meanwhile, and a pop-up that is open then takes the models once the service answered.
void FillAISettingsModelList(TESKEditor& editor, UIMenuField* field);
