#include "drawing/PngImage.h"

#include "foundation/Exception.h"
#include "foundation/FileHelpers.h"
#include "foundation/SafeFile.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <map>
#include <tuple>
#include <new>
#include <ostream>

namespace Drawing {

namespace {

unsigned char FromInt(int v) {
    v = std::min(std::max(v, 0), 65535);
    return static_cast<unsigned char>((v * 255L + 32767L) / 65535L);
}

unsigned char FromDouble(double v) {
    if (!(v > 0.0))  // NaN counts as 0
        return 0;
    if (v >= 1.0)
        return 255;
    // Rounded half away from zero, as std::lround does: x is below 255, so
    // taking off its whole part is exact.
    const double x = v * 255.0;
    const int whole = static_cast<int>(x);
    return static_cast<unsigned char>(x - whole >= 0.5 ? whole + 1 : whole);
}

double Clamp01(double v) {
    if (!(v > 0.0))
        return 0.0;
    return v > 1.0 ? 1.0 : v;
}

// libpng's output goes to the stream; once the stream has failed there is
// no point in going on.
void WriteToStream(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::ostream*>(png_get_io_ptr(png));
    out->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
    if (!*out)
        png_error(png, "write failed");
}

void FlushStream(png_structp png) { static_cast<std::ostream*>(png_get_io_ptr(png))->flush(); }

// Writes the rows with libpng. Kept apart so that the frame libpng jumps
// back to holds nothing that needs destroying.
bool WritePng(std::ostream* out, int width, int height, int level, unsigned char** rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, WriteToStream, FlushStream);
    if (level >= 0)
        png_set_compression_level(png, level);
    // No row filter: the images are flat colours and thin lines, which
    // deflate compresses as well unfiltered, while trying libpng's filters
    // on every row took a third of the time of an LD step's plots.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ------------------------------------------------------------- encoding
//
// The image data of a PNG is one zlib stream of the rows, each led by its
// filter byte (0: none). A large image's stream is deflated in parts at
// once, one per thread: each part starts from the 32 KB of data before it as
// its dictionary and ends on a byte boundary (a sync flush), so the parts
// joined are one valid deflate stream, at the same compression level, that
// inflates to the same bytes as the stream libpng would write. Parts of the
// same level compress about as well as the whole.

void PutUint32(std::string& to, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        to.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// Writes a chunk: length, type, data, CRC of type and data.
void WriteChunk(std::ostream& out, const char* type, const unsigned char* data, std::size_t size) {
    std::string head;
    PutUint32(head, static_cast<std::uint32_t>(size));
    head.append(type, 4);
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
    for (std::size_t done = 0; done < size;) {
        const uInt piece = static_cast<uInt>(std::min<std::size_t>(size - done, 1u << 30));
        crc = crc32(crc, data + done, piece);
        done += piece;
    }
    std::string tail;
    PutUint32(tail, static_cast<std::uint32_t>(crc));
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    if (size)
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
}

// One part of the stream: raw deflate of `size` bytes at `data`, with the
// `dictionary` bytes before them as history; the last part is finished, the
// others end with a sync flush. The output starts `lead` bytes into `out`
// (room for the zlib header) and leaves room for the Adler-32 after it; it
// is not cleared first, as it is mostly never touched. Also the part's
// Adler-32.
struct Part {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t dictionary = 0;
    bool last = false;
    std::size_t lead = 0;
    std::unique_ptr<unsigned char[]> out;
    std::size_t capacity = 0;
    std::size_t written = 0;   // bytes of out in use, lead included
    uLong adler = 1;
    bool ok = false;
};

void DeflatePart(Part& part, int level) {
    try {
        z_stream z;
        std::memset(&z, 0, sizeof z);
        if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return;
        bool ok = part.dictionary == 0 ||
                  deflateSetDictionary(&z, part.data - part.dictionary, static_cast<uInt>(part.dictionary)) == Z_OK;
        // Room kept after the output: the stream's Adler-32 (last part).
        const std::size_t spare = 8;
        part.capacity = part.lead + deflateBound(&z, static_cast<uLong>(part.size)) + 64;
        part.out.reset(new unsigned char[part.capacity]);
        part.written = part.lead;
        std::size_t in = 0;
        const int flush = part.last ? Z_FINISH : Z_SYNC_FLUSH;
        while (ok) {
            const std::size_t piece = std::min<std::size_t>(part.size - in, 1u << 30);
            z.next_in = const_cast<Bytef*>(part.data + in);
            z.avail_in = static_cast<uInt>(piece);
            const bool final = in + piece == part.size;
            if (part.capacity - part.written < 64 + spare) {
                std::unique_ptr<unsigned char[]> larger(new unsigned char[2 * part.capacity]);
                std::memcpy(larger.get(), part.out.get(), part.written);
                part.out = std::move(larger);
                part.capacity *= 2;
            }
            z.next_out = part.out.get() + part.written;
            z.avail_out = static_cast<uInt>(std::min<std::size_t>(part.capacity - spare - part.written, 1u << 30));
            const int result = deflate(&z, final ? flush : Z_NO_FLUSH);
            in += piece - z.avail_in;
            part.written = static_cast<std::size_t>(z.next_out - part.out.get());
            if (result == Z_STREAM_END)
                break;
            if (result != Z_OK && result != Z_BUF_ERROR) {
                ok = false;
                break;
            }
            // A sync flush is complete once deflate left output room over.
            if (final && in == part.size && !part.last && z.avail_out > 0)
                break;
        }
        deflateEnd(&z);
        if (!ok)
            return;
        uLong adler = adler32(0L, Z_NULL, 0);
        for (std::size_t done = 0; done < part.size;) {
            const uInt piece = static_cast<uInt>(std::min<std::size_t>(part.size - done, 1u << 30));
            adler = adler32(adler, part.data + done, piece);
            done += piece;
        }
        part.adler = adler;
        part.ok = true;
    } catch (const std::bad_alloc&) {
        part.ok = false;
    }
}

// Writes the PNG of the rows held in `data` (each row its filter byte, then
// RGB), deflated in `parts` parts at once.
bool WritePngInParts(std::ostream& out, int width, int height, int level, const unsigned char* data,
                     unsigned parts) {
    const std::size_t stride = static_cast<std::size_t>(width) * 3 + 1;
    const int zlevel = level < 0 ? Z_DEFAULT_COMPRESSION : level;
    const int effective = zlevel == Z_DEFAULT_COMPRESSION ? 6 : zlevel;
    parts = std::max(1u, std::min<unsigned>(parts, static_cast<unsigned>(height)));
    std::vector<Part> pieces(parts);
    const std::size_t window = 32768;
    for (unsigned k = 0; k < parts; ++k) {
        const std::size_t from = stride * (static_cast<std::size_t>(height) * k / parts);
        const std::size_t to = stride * (static_cast<std::size_t>(height) * (k + 1) / parts);
        pieces[k].data = data + from;
        pieces[k].size = to - from;
        pieces[k].dictionary = std::min(from, window);
        pieces[k].last = k + 1 == parts;
        pieces[k].lead = k == 0 ? 2 : 0;
    }
    std::vector<std::thread> helpers;
    try {
        for (unsigned k = 1; k < parts; ++k)
            helpers.emplace_back(DeflatePart, std::ref(pieces[k]), zlevel);
    } catch (const std::system_error&) {
        // No thread to be had: the parts left are deflated here.
    }
    DeflatePart(pieces[0], zlevel);
    for (std::thread& helper : helpers)
        helper.join();
    for (std::size_t k = helpers.size() + 1; k < parts; ++k)
        DeflatePart(pieces[k], zlevel);
    uLong adler = 1;
    for (const Part& part : pieces) {
        if (!part.ok)
            return false;
        adler = adler32_combine(adler, part.adler, static_cast<z_off_t>(part.size));
    }

    static const unsigned char signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    out.write(reinterpret_cast<const char*>(signature), 8);
    std::string header;
    PutUint32(header, static_cast<std::uint32_t>(width));
    PutUint32(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);   // 8-bit RGB, deflate, no interlace
    WriteChunk(out, "IHDR", reinterpret_cast<const unsigned char*>(header.data()), header.size());
    // The zlib header as zlib writes it (a 32 KB window and the level's
    // flag) leads the first part; the Adler-32 of all the data ends the last.
    const unsigned levelFlags = effective < 2 ? 0 : (effective < 6 ? 1 : (effective == 6 ? 2 : 3));
    unsigned zheader = (0x78u << 8) | (levelFlags << 6);
    zheader += 31 - zheader % 31;
    pieces.front().out[0] = static_cast<unsigned char>(zheader >> 8);
    pieces.front().out[1] = static_cast<unsigned char>(zheader & 0xFF);
    Part& last = pieces.back();
    for (int shift = 24; shift >= 0; shift -= 8)
        last.out[last.written++] = static_cast<unsigned char>((adler >> shift) & 0xFF);
    // The stream goes into IDAT chunks of at most a megabyte, each part's
    // bytes in chunks of their own.
    const std::size_t chunk = 1 << 20;
    for (Part& part : pieces) {
        for (std::size_t done = 0; done < part.written; done += chunk)
            WriteChunk(out, "IDAT", part.out.get() + done, std::min(chunk, part.written - done));
        part.out.reset();
    }
    WriteChunk(out, "IEND", nullptr, 0);
    return static_cast<bool>(out);
}

} // namespace

// FreeType library and the faces loaded so far, one per font file. A file
// that failed to load is remembered with a null face so it is not retried.
struct PngImage::Fonts {
    FT_Library library = nullptr;
    bool libraryFailed = false;
    std::map<std::string, FT_Face> faces;

    ~Fonts() {
        for (auto& entry : faces)
            if (entry.second)
                FT_Done_Face(entry.second);
        if (library)
            FT_Done_FreeType(library);
    }

    // The face of the font file at the pixel size, untransformed; null when
    // the file does not exist or is not a usable font.
    FT_Face Face(const char* fontFile, int fontSize) {
        if (!fontFile || fontSize < 1)
            return nullptr;
        std::string name(fontFile);
        auto found = faces.find(name);
        if (found == faces.end()) {
            FT_Face face = nullptr;
            if (Utility::FileExists(name) && Library()) {
                if (FT_New_Face(library, name.c_str(), 0, &face) != 0)
                    face = nullptr;
            }
            found = faces.emplace(name, face).first;
        }
        FT_Face face = found->second;
        if (!face)
            return nullptr;
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(fontSize)) != 0)
            return nullptr;
        FT_Set_Transform(face, nullptr, nullptr);
        return face;
    }

    bool Library() {
        if (!library && !libraryFailed && FT_Init_FreeType(&library) != 0) {
            library = nullptr;
            libraryFailed = true;
        }
        return library != nullptr;
    }

    // One rendered glyph: its coverage bitmap (top row first), where it
    // stands from the whole-pixel pen position, and the pen's advance.
    struct Glyph {
        bool loaded = false;      // false when the character could not be loaded
        int left = 0;             // bitmap_left
        int top = 0;              // bitmap_top
        unsigned width = 0;
        unsigned rows = 0;
        double scale = 1.0;       // coverage = value / scale
        std::vector<unsigned char> values;
        FT_Pos advanceX = 0;
        FT_Pos advanceY = 0;
    };

    // The glyphs of one font file, size and turn, rendered on first use.
    // A glyph is kept for each character and each sub-pixel offset of the
    // pen (1/64 pixel in x and y), so a glyph drawn from the cache is the
    // very bitmap that rendering it at that pen position gives.
    struct GlyphSet {
        std::map<unsigned long, Glyph> glyphs;
    };
    typedef std::tuple<std::string, int, FT_Fixed, FT_Fixed, FT_Fixed, FT_Fixed> GlyphSetKey;
    std::map<GlyphSetKey, GlyphSet> glyphSets;

    // Advance widths (1/64 pixel, untransformed) by font file, size and
    // character; -1 for a character that could not be loaded.
    std::map<std::tuple<std::string, int, unsigned char>, long> advances;
};

namespace {
// The pixels of the last image this thread let go: a run draws image after
// image of much the same size, and memory taken afresh for each costs the
// system's clearing of every page on top of the background fill.
thread_local std::vector<unsigned char> sparePixels;
} // namespace

// Fixed, not taken from the machine: the parts decide the file's bytes, and a
// run's images should be the same on every machine.
unsigned PngImage::encodingThreads = 4;

PngImage::PngImage(int width, int height, double backgroundGrey, const char* filename)
    : width_(std::max(width, 1)), height_(std::max(height, 1)),
      filename_(filename ? filename : ""), compressionLevel_(-1) {
    pixels_.swap(sparePixels);
    try {
        const size_t stride = static_cast<size_t>(width_) * 3 + 1;
        pixels_.assign(stride * static_cast<size_t>(height_), FromDouble(backgroundGrey));
        for (size_t row = 0; row < static_cast<size_t>(height_); ++row)
            pixels_[row * stride] = 0;   // filter: none
    } catch (const std::bad_alloc&) {
        // Too large to hold: an empty image on which every drawing is
        // ignored and which close() reports as not written.
        width_ = height_ = 0;
    } catch (const std::length_error&) {
        width_ = height_ = 0;
    }
}

PngImage::~PngImage() {
    if (pixels_.capacity() >= sparePixels.capacity())
        pixels_.swap(sparePixels);
}

void PngImage::setcompressionlevel(int level) {
    compressionLevel_ = level < 0 ? -1 : std::min(level, 9);
}

bool PngImage::close() {
    try {
        if (width_ < 1 || height_ < 1 || filename_.empty())
            Utility::SafeFile::ReportUnwritable(filename_);
        const size_t stride = static_cast<size_t>(width_) * 3 + 1;
        // Written under a temporary name and put in place only when complete:
        // a failed write leaves the file as it was.
        Utility::SafeFile file(filename_, std::ios::binary);
        const unsigned parts = pixels_.size() >= kSplitBytes ? std::max(1u, encodingThreads) : 1u;
        bool written = false;
        if (file.IsOpen() && parts > 1) {
            written = WritePngInParts(file.Stream(), width_, height_, compressionLevel_, pixels_.data(), parts);
        } else if (file.IsOpen()) {
            std::vector<unsigned char*> rows(static_cast<size_t>(height_));
            for (int row = 0; row < height_; ++row)
                rows[static_cast<size_t>(row)] = pixels_.data() + static_cast<size_t>(row) * stride + 1;
            written = WritePng(&file.Stream(), width_, height_, compressionLevel_, rows.data());
        }
        if (file.IsOpen() && !written)
            file.Stream().setstate(std::ios::badbit);
        file.Commit();
        return true;
    } catch (const Utility::Exception::FileNotWritable&) {
        failure_ = std::current_exception();
        return false;   // already reported by name
    }
}

void PngImage::rethrowFailure() const {
    if (failure_)
        std::rethrow_exception(failure_);
    throw Utility::Exception::FileNotWritable(filename_);
}

long long PngImage::Index(int x, int y) const {
    if (x < 1 || y < 1 || x > width_ || y > height_)
        return -1;
    return static_cast<long long>(height_ - y) * (static_cast<long long>(width_) * 3 + 1) + 1 + (x - 1) * 3LL;
}

void PngImage::Put(int x, int y, unsigned char r, unsigned char g, unsigned char b) {
    long long i = Index(x, y);
    if (i < 0)
        return;
    pixels_[i] = r;
    pixels_[i + 1] = g;
    pixels_[i + 2] = b;
}

void PngImage::Blend(int x, int y, double coverage, double r, double g, double b) {
    long long i = Index(x, y);
    if (i < 0)
        return;
    const double colour[3] = {r, g, b};
    for (int c = 0; c < 3; ++c) {
        double old = pixels_[i + c] / 255.0;
        pixels_[i + c] = FromDouble(coverage * colour[c] + (1.0 - coverage) * old);
    }
}

void PngImage::plot(int x, int y, int red, int green, int blue) {
    Put(x, y, FromInt(red), FromInt(green), FromInt(blue));
}

void PngImage::plot(int x, int y, double red, double green, double blue) {
    Put(x, y, FromDouble(red), FromDouble(green), FromDouble(blue));
}

void PngImage::Line8(int x1, int y1, int x2, int y2, unsigned char r, unsigned char g,
                     unsigned char b) {
    // A line wholly beside the image draws nothing: skip the walk.
    if (std::max(x1, x2) < 1 || std::min(x1, x2) > width_ || std::max(y1, y2) < 1 ||
        std::min(y1, y2) > height_)
        return;
    // Steps in 64 bits so that far-away end points cannot overflow.
    long long x = x1, y = y1;
    const long long dx = std::llabs(static_cast<long long>(x2) - x1);
    const long long dy = -std::llabs(static_cast<long long>(y2) - y1);
    const int sx = x1 < x2 ? 1 : -1;
    const int sy = y1 < y2 ? 1 : -1;
    long long err = dx + dy;
    for (;;) {
        Put(static_cast<int>(x), static_cast<int>(y), r, g, b);
        if (x == x2 && y == y2)
            break;
        const long long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void PngImage::line(int x1, int y1, int x2, int y2, int red, int green, int blue) {
    Line8(x1, y1, x2, y2, FromInt(red), FromInt(green), FromInt(blue));
}

void PngImage::line(int x1, int y1, int x2, int y2, double red, double green, double blue) {
    Line8(x1, y1, x2, y2, FromDouble(red), FromDouble(green), FromDouble(blue));
}

void PngImage::Fill8(int x1, int y1, int x2, int y2, unsigned char r, unsigned char g,
                     unsigned char b) {
    const int bottom = std::max(std::min(y1, y2), 1);
    const int top = std::min(std::max(y1, y2), height_);
    for (int y = bottom; y <= top; ++y)
        FillSpan(y, std::min(x1, x2), std::max(x1, x2), r, g, b);
}

void PngImage::filledsquare(int x1, int y1, int x2, int y2, int red, int green, int blue) {
    Fill8(x1, y1, x2, y2, FromInt(red), FromInt(green), FromInt(blue));
}

void PngImage::filledsquare(int x1, int y1, int x2, int y2, double red, double green,
                            double blue) {
    Fill8(x1, y1, x2, y2, FromDouble(red), FromDouble(green), FromDouble(blue));
}

void PngImage::filledsquare_blend(int x1, int y1, int x2, int y2, double opacity, double red,
                                  double green, double blue) {
    const double a = Clamp01(opacity);
    const double colour[3] = {Clamp01(red), Clamp01(green), Clamp01(blue)};
    // With one opacity and colour, a channel's new value depends on its old
    // value alone: each is worked out as Blend does, once, on first use.
    short blended[3][256];
    std::fill(&blended[0][0], &blended[0][0] + 3 * 256, static_cast<short>(-1));
    const int left = std::max(std::min(x1, x2), 1);
    const int right = std::min(std::max(x1, x2), width_);
    const int bottom = std::max(std::min(y1, y2), 1);
    const int top = std::min(std::max(y1, y2), height_);
    // Runs of one colour are the rule: the last pixel's result is kept.
    unsigned char before[3] = {0, 0, 0}, after[3] = {0, 0, 0};
    bool held = false;
    for (int y = bottom; y <= top && left <= right; ++y) {
        unsigned char* p = pixels_.data() + Index(left, y);
        for (int x = left; x <= right; ++x, p += 3) {
            if (!held || p[0] != before[0] || p[1] != before[1] || p[2] != before[2]) {
                for (int c = 0; c < 3; ++c) {
                    short& v = blended[c][p[c]];
                    if (v < 0)
                        v = FromDouble(a * colour[c] + (1.0 - a) * (p[c] / 255.0));
                    before[c] = p[c];
                    after[c] = static_cast<unsigned char>(v);
                }
                held = true;
            }
            p[0] = after[0];
            p[1] = after[1];
            p[2] = after[2];
        }
    }
}

void PngImage::FillSpan(int y, int x1, int x2, unsigned char r, unsigned char g, unsigned char b) {
    if (y < 1 || y > height_)
        return;
    x1 = std::max(x1, 1);
    x2 = std::min(x2, width_);
    if (x1 > x2)
        return;
    unsigned char* p = pixels_.data() + Index(x1, y);
    for (int x = x1; x <= x2; ++x, p += 3) {
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
}

void PngImage::filleddiamond(int x, int y, int width, int height, double red, double green,
                             double blue) {
    const long long w = std::llabs(static_cast<long long>(width));
    const long long h = std::llabs(static_cast<long long>(height));
    const unsigned char r = FromDouble(red), g = FromDouble(green), b = FromDouble(blue);
    // Inside when |dx| / (w / 2) + |dy| / (h / 2) <= 1, that is
    // 2 |dx| h + 2 |dy| w <= w h, and |dx| <= w / 2, |dy| <= h / 2 (integer
    // halves): each row of the diamond is one span around the centre.
    const long long halfW = w / 2, halfH = h / 2;
    const long long bottom = std::max<long long>(y - halfH, 1);
    const long long top = std::min<long long>(y + halfH, height_);
    for (long long py = bottom; py <= top; ++py) {
        const long long dy = std::llabs(py - y);
        long long reach = halfW;   // a diamond of no height: its middle row whole
        if (h > 0) {
            const long long room = w * h - 2 * dy * w;
            if (room < 0)
                continue;
            reach = std::min(halfW, room / (2 * h));
        }
        const long long left = std::max<long long>(x - reach, 1);
        const long long right = std::min<long long>(x + reach, width_);
        if (left <= right)
            FillSpan(static_cast<int>(py), static_cast<int>(left), static_cast<int>(right), r, g, b);
    }
}

void PngImage::plot_text(const char* fontFile, int fontSize, int x, int y, double angle,
                         const char* text, int red, int green, int blue) {
    if (!text || !*text || !fontFile || fontSize < 1)
        return;
    if (!fonts_)
        fonts_ = std::make_unique<Fonts>();

    const double r = FromInt(red) / 255.0, g = FromInt(green) / 255.0, b = FromInt(blue) / 255.0;
    const double c = std::cos(angle), s = std::sin(angle);
    FT_Matrix matrix;
    matrix.xx = static_cast<FT_Fixed>(std::lround(c * 0x10000));
    matrix.xy = static_cast<FT_Fixed>(std::lround(-s * 0x10000));
    matrix.yx = static_cast<FT_Fixed>(std::lround(s * 0x10000));
    matrix.yy = static_cast<FT_Fixed>(std::lround(c * 0x10000));

    const Fonts::GlyphSetKey key(fontFile, fontSize, matrix.xx, matrix.xy, matrix.yx, matrix.yy);
    auto set = fonts_->glyphSets.find(key);
    if (set == fonts_->glyphSets.end()) {
        if (!fonts_->Face(fontFile, fontSize))
            return;
        set = fonts_->glyphSets.emplace(key, Fonts::GlyphSet()).first;
    }

    // The pen runs in 1/64 pixel relative to (x, y); FreeType's y axis grows
    // upward like the image's, so bitmap_top is the glyph's top row.
    FT_Vector pen = {0, 0};
    for (const char* p = text; *p; ++p) {
        const unsigned char ch = static_cast<unsigned char>(*p);
        // The pen split into whole pixels and a sub-pixel rest (0..63).
        const FT_Pos fracX = ((pen.x % 64) + 64) % 64, fracY = ((pen.y % 64) + 64) % 64;
        const FT_Pos wholeX = (pen.x - fracX) / 64, wholeY = (pen.y - fracY) / 64;
        const unsigned long glyphKey = ch | (static_cast<unsigned long>(fracX) << 8) |
                                       (static_cast<unsigned long>(fracY) << 14);
        auto found = set->second.glyphs.find(glyphKey);
        if (found == set->second.glyphs.end()) {
            FT_Face face = fonts_->Face(fontFile, fontSize);
            if (!face)
                return;
            FT_Vector delta = {fracX, fracY};
            FT_Set_Transform(face, &matrix, &delta);
            Fonts::Glyph glyph;
            if (FT_Load_Char(face, ch, FT_LOAD_RENDER) == 0) {
                const FT_GlyphSlot slot = face->glyph;
                const FT_Bitmap& bitmap = slot->bitmap;
                const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
                const bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.num_grays > 1;
                glyph.loaded = true;
                glyph.left = slot->bitmap_left;
                glyph.top = slot->bitmap_top;
                glyph.advanceX = slot->advance.x;
                glyph.advanceY = slot->advance.y;
                if (mono || gray) {
                    glyph.width = bitmap.width;
                    glyph.rows = bitmap.rows;
                    glyph.scale = gray ? static_cast<double>(bitmap.num_grays - 1) : 1.0;
                    glyph.values.resize(static_cast<size_t>(bitmap.width) * bitmap.rows);
                    const int pitch = bitmap.pitch;
                    for (unsigned row = 0; row < bitmap.rows; ++row) {
                        const unsigned char* line = pitch >= 0
                            ? bitmap.buffer + static_cast<long>(row) * pitch
                            : bitmap.buffer + static_cast<long>(bitmap.rows - 1 - row) * -pitch;
                        for (unsigned col = 0; col < bitmap.width; ++col)
                            glyph.values[static_cast<size_t>(row) * bitmap.width + col] =
                                mono ? ((line[col >> 3] & (0x80 >> (col & 7))) ? 1 : 0) : line[col];
                    }
                }
            }
            FT_Set_Transform(face, nullptr, nullptr);
            found = set->second.glyphs.emplace(glyphKey, std::move(glyph)).first;
        }
        const Fonts::Glyph& glyph = found->second;
        if (!glyph.loaded)
            continue;
        const int left = x + static_cast<int>(wholeX) + glyph.left;
        const int topRow = y + static_cast<int>(wholeY) + glyph.top;
        for (unsigned row = 0; row < glyph.rows; ++row) {
            const unsigned char* values = glyph.values.data() + static_cast<size_t>(row) * glyph.width;
            for (unsigned col = 0; col < glyph.width; ++col)
                if (values[col] > 0)
                    Blend(left + static_cast<int>(col), topRow - static_cast<int>(row),
                          values[col] / glyph.scale, r, g, b);
        }
        pen.x += glyph.advanceX;
        pen.y += glyph.advanceY;
    }
}

int PngImage::get_text_width(const char* fontFile, int fontSize, const char* text) {
    if (!text || !fontFile || fontSize < 1)
        return 0;
    if (!fonts_)
        fonts_ = std::make_unique<Fonts>();
    long total = 0;  // 1/64 pixel
    FT_Face face = nullptr;
    bool faceTried = false;
    for (const char* p = text; *p; ++p) {
        const unsigned char ch = static_cast<unsigned char>(*p);
        const auto key = std::make_tuple(std::string(fontFile), fontSize, ch);
        auto found = fonts_->advances.find(key);
        if (found == fonts_->advances.end()) {
            if (!faceTried) {
                face = fonts_->Face(fontFile, fontSize);
                faceTried = true;
            }
            if (!face)
                return 0;
            const long advance =
                FT_Load_Char(face, ch, FT_LOAD_DEFAULT) == 0 ? static_cast<long>(face->glyph->advance.x) : -1;
            found = fonts_->advances.emplace(key, advance).first;
        }
        if (found->second >= 0)
            total += found->second;
    }
    return static_cast<int>((total + 32) / 64);
}

} // namespace Drawing
