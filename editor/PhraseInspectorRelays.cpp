#include "editor/PhraseInspectorRelays.h"

#include "editor/EditorCommandTable.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"

namespace
{
// The edit reasons of a generator's controls that the relay tells apart.
constexpr int32_t kDragReasons = 2;  // below it a drag is under way
constexpr int32_t kNewGenerator = 7; // the row took another rhythm generator

void SendToPhraseInspector(uint32_t code)
{
    ContextRef inspector = Context::FindByName("Phrase");
    if (inspector.Get() == nullptr) return;
    PMessage message(code);
    inspector.Get()->MessageReceived(&message);
}
} // namespace

void AddPhraseInspectorRelays(EditorCommandTable& table)
{
    table.Add(FourCC("piRH"), [](TESKEditor&, PMessage&) { SendToPhraseInspector(FourCC("regn")); });
    table.Add(FourCC("piRS"), [](TESKEditor&, PMessage&) { SendToPhraseInspector(FourCC("ReSh")); });
    table.Add(FourCC("pgR!"),
              [](TESKEditor&, PMessage& message)
              {
                  void* inspector = nullptr;
                  message.FindPointer("phrase_inspector", &inspector);
                  const int32_t reason = message.GetInt32("edit_reason", 0);
                  // Only to an inspector that still exists (the pointer is its context): compared, never
                  // followed.
                  for (const char* name : {"Phrase", "IdeaPhraseGen"})
                  {
                      ContextRef found = Context::FindByName(name);
                      if (found.Get() == nullptr || static_cast<void*>(found.Get()) != inspector) continue;
                      // A drag's runs wait with auto-apply until the value is set.
                      PMessage regenerate(reason == kNewGenerator ? FourCC("rego") : FourCC("regM"));
                      if (reason != kNewGenerator) regenerate.AddBool("dragging", reason < kDragReasons);
                      found.Get()->MessageReceived(&regenerate);
                      return;
                  }
              });
}
