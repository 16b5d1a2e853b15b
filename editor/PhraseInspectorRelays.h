#pragma once

class EditorCommandTable;

// The editor window's commands that run the phrase inspector's generator again. Hooks that work off the
// window's looper post them to the window: 'piRH' (a learned melody brought a new rhythm: 'regn') and
// 'piRS' (a melody was learned: 'ReSh') go to the inspector named "Phrase"; 'pgR!' (an edited rhythm of a
// percussion row, with "rhythm_gen", "phrase_inspector" and "edit_reason") goes to the inspector it names,
// 'rego' for a new rhythm generator (reason 7), else 'regM'. Without that inspector nothing happens.
void AddPhraseInspectorRelays(EditorCommandTable& table);
