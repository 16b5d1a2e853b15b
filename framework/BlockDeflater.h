#pragma once

#include <cstdint>
#include <zlib.h>

// The one deflate set-up of compressed blocks. PBuffer::Compress and StreamingBlockCompressor both start
// their streams here, so that a block packed in one call and one packed piece by piece hold the same bytes.
// withHeader false gives the bare deflate data, without the stream's two-byte head and its Adler-32 tail:
// the streaming compressor adds those itself (kBlockStreamHead below). 0 with the stream ready for
// deflate(), or −1 (nothing left to end).
int32_t StartBlockDeflater(z_stream* stream, bool withHeader = true);

// Makes a started stream ready for a fresh stream with the same set-up (deflateReset alone would put back
// its level's own search lengths). 0, or −1.
int32_t ResetBlockDeflater(z_stream* stream);

// The head of every block's zlib stream: deflate with a 32 KB window at the set-up's level (2 to 5 read as
// "fast"), no preset dictionary.
inline constexpr uint8_t kBlockStreamHead[2] = {0x78, 0x5E};
