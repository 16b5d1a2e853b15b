#pragma once

#include <cstdint>
#include <span>

// The data files the toolkit carries inside itself (cmake/UIToolkitData.cmake assembles them in). They live
// as long as the program.

// The bytes of a built-in theme file such as "Dark V5.vqTHEME"; empty for any other name.
std::span<const uint8_t> GetEmbeddedThemeFile(const char* fileName);
// The zero-terminated SVG template of an icon code; null when there is none.
const char* GetEmbeddedIconTemplate(uint32_t code);
int CountEmbeddedIconTemplates();
