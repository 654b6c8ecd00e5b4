/*
 * Reads a written PNG back through libpng's simplified API and checks its pixels. ReadPng fills a
 * Decoded with packed 8-bit RGB rows, whatever the file's own format, and keeps in rgb8 whether
 * that format was already plain RGB. At and Dark then address pixels the drawing's way. On a
 * failed read, data stays empty, so check ok before calling them.
 */
#ifndef CORVANTA_TESTS_SUPPORT_PNGREAD_H
#define CORVANTA_TESTS_SUPPORT_PNGREAD_H

// Reading written PNG files back in tests.

#include <png.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace TestSupport {

// Channels are ints so operator<< prints numbers rather than characters.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// A PNG file decoded with libpng, addressed like the drawing: (1, 1) is the
// bottom-left pixel.
struct Decoded {
    bool ok = false;
    bool rgb8 = false;  // stored as 8-bit RGB without alpha
    int width = 0, height = 0;
    std::vector<unsigned char> data;

    Rgb At(int x, int y) const {
        // PNG rows run top to bottom and each pixel takes 3 bytes. With height 10 and width 4, (1,
        // 1) is row 9 and starts at byte (9*4+0)*3 = 108.
        std::size_t i = (static_cast<std::size_t>(height - y) * width + (x - 1)) * 3;
        return {data[i], data[i + 1], data[i + 2]};
    }
    // Dark only when every channel is below half of 255.
    bool Dark(int x, int y) const {
        Rgb c = At(x, y);
        return c.r < 128 && c.g < 128 && c.b < 128;
    }
};

inline Decoded ReadPng(const std::string& path) {
    Decoded out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return out;
    out.rgb8 = image.format == PNG_FORMAT_RGB;
    // This is set after rgb8 is recorded, so rgb8 keeps the file's own format. It asks libpng to
    // convert to RGB, and the size below is then computed for RGB.
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.data.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows are packed, as At expects.
    out.ok = png_image_finish_read(&image, nullptr, out.data.data(), 0, nullptr) != 0;
    return out;
}

} // namespace TestSupport

#endif
