#pragma once

#include "framework/PString.h"

#include <optional>
#include <string>
#include <string_view>

// The program-wide table of text variables from which "{name}" placeholders in the names of exported items
// are expanded. The date, the composer, the title and the phrase being exported each set theirs before a
// name is built. Thread-safe.
namespace TextVariables
{
// Replaces the value of name, or appends name when the table lacks it. No value removes the name.
void Set(std::string_view name, std::optional<std::string_view> value);
// The value of name; nothing when the table lacks it.
std::optional<std::string> Get(std::string_view name);
void Clear();
} // namespace TextVariables

// text with every "{name}" whose name the table holds replaced by its value; other braces stay as they are.
PString ExpandVariables(const char* text);
