#pragma once

#include "framework/PString.h"

class PMessage;

// The church modes article: the settings' "church_modes_article_url", else the encyclopaedia's page.
inline constexpr const char* kDefaultChurchModesArticle = "https://en.wikipedia.org/wiki/Mode_(music)";
PString ChurchModesArticleAddress(const PMessage* settings);
// Opens the church modes article in the desktop's browser; false (nothing started) for an address that is
// not a web page.
bool OpenChurchModesArticle(const char* address);
