// png_read: reads a PNG picture back as 0xRRGGBB pixels, for the tests that
// compare pictures of the screen with adapter memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool read_png(const std::string &path, int32_t *w, int32_t *h, std::vector<uint32_t> &rgb);
