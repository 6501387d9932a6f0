/*
 * Decodes a PNG through libpng's simplified API into plain RGB bytes, then packs each three-byte
 * pixel into one integer, red highest.
 */
#include "tests/common/png_read.h"

#include <png.h>

bool read_png(const std::string &path, int32_t *w, int32_t *h, std::vector<uint32_t> &rgb) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    // Set between begin and finish: PNG_IMAGE_SIZE below depends on it.
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> buf(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) return false;
    *w = int32_t(img.width);
    *h = int32_t(img.height);
    rgb.resize(std::size_t(*w) * std::size_t(*h));
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint32_t(buf[3 * i]) << 16 | uint32_t(buf[3 * i + 1]) << 8 | buf[3 * i + 2];
    return true;
}
