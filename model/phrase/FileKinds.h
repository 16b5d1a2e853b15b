#pragma once

bool IsAudioFileName(const char* path);
