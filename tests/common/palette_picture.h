// palette_picture: a PNG picture of the screen read back as colour numbers
// of the 16-colour palette (-1 for a pixel of no palette colour), for the
// tests that judge the map's pictures by their colours.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pcvideo.h"
#include "tests/common/png_read.h"

struct palette_picture {
    int32_t w = 0, h = 0;
    std::vector<int> c;
    // The colour at (x, y) of the whole screen; -1 off the picture.
    int at(int32_t x, int32_t y) const {
        if (x < 0 || y < 0 || x >= w || y >= h) return -1;
        return c[std::size_t(y) * std::size_t(w) + std::size_t(x)];
    }
};

inline palette_picture load_palette_picture(const std::string &path) {
    palette_picture p;
    std::vector<uint32_t> rgb;
    if (!read_png(path, &p.w, &p.h, rgb)) {
        ADD_FAILURE() << "no picture " << path;
        return p;
    }
    p.c.resize(rgb.size(), -1);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        for (int k = 0; k < 16; ++k)
            if (pc_palette16[k] == rgb[i]) {
                p.c[i] = k;
                break;
            }
    return p;
}
