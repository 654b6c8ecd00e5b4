#ifndef CORVANTA_DRAWING_PNGIMAGE_H
#define CORVANTA_DRAWING_PNGIMAGE_H

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace Drawing {

// An RGB image in memory that is written to a PNG file by close().
//
// Conventions:
// - Coordinates are pixels, x growing to the right and y upward from the
//   bottom edge. Pixel (1, 1) is the bottom-left one, (width, height) the
//   top-right one; so y = 1 is the last row of the PNG file.
// - Drawing outside the image is ignored: only the pixels that fall inside
//   are changed, nothing wraps round.
// - Colours come either as integers from 0 to 65535 or as doubles from 0.0
//   to 1.0; components outside their range are clamped to it. Pixels are
//   kept with 8 bits per channel: an integer component v becomes
//   round(v * 255 / 65535), a double d becomes round(d * 255).
// - Corners of lines and rectangles may be given in either order.
// - Text is drawn with FreeType from a TrueType font file, named as it is to
//   be opened (FontPath in drawing/FontFinder.h finds the file for a font
//   setting); the font size is the nominal size in pixels. When the font
//   file does not exist or cannot be loaded, text operations draw nothing
//   (and measure 0).
// - The written file is an 8-bit RGB PNG.
class PngImage {
public:
    // An image of width x height pixels filled with the grey level
    // backgroundGrey (0.0 black to 1.0 white), to be written to filename.
    // Sizes below 1 are taken as 1.
    PngImage(int width, int height, double backgroundGrey, const char* filename);
    ~PngImage();

    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;

    int getwidth() const { return width_; }
    int getheight() const { return height_; }
    const std::string& getfilename() const { return filename_; }

    // zlib compression level 0 (none) to 9 (best); a negative level selects
    // zlib's default, a level above 9 is taken as 9.
    void setcompressionlevel(int level);

    // Threads that deflate the data of one large image (at least
    // kSplitBytes of pixels) at once, each a part of the rows; 1 (or 0)
    // writes every image with libpng in one piece. The file differs with
    // the number of parts, the pixels never do.
    static unsigned encodingThreads;
    static constexpr std::size_t kSplitBytes = std::size_t(1) << 20;

    // Writes the image to its file, replacing the file; each call writes the
    // pixels as they are then. The file is written under a temporary name
    // and renamed over the file only once it is complete, so a failed write
    // (no room left, no such folder, an image too large to hold) leaves the
    // file as it was. On failure prints "FileIOError: " and the file name on
    // standard output and returns false.
    [[nodiscard]] bool close();
    // Throws why the last close() failed, as the file writer told it
    // (Utility::Exception::FileNotWritable, with the system's reason).
    [[noreturn]] void rethrowFailure() const;

    void plot(int x, int y, int red, int green, int blue);
    void plot(int x, int y, double red, double green, double blue);

    // Bresenham line; both end points are drawn.
    void line(int x1, int y1, int x2, int y2, int red, int green, int blue);
    void line(int x1, int y1, int x2, int y2, double red, double green, double blue);

    // Fills the rectangle with corners (x1, y1) and (x2, y2), both included.
    void filledsquare(int x1, int y1, int x2, int y2, int red, int green, int blue);
    void filledsquare(int x1, int y1, int x2, int y2, double red, double green, double blue);
    // Same rectangle, each pixel becoming opacity * colour + (1 - opacity) * old.
    // The opacity is clamped to 0.0 .. 1.0.
    void filledsquare_blend(int x1, int y1, int x2, int y2, double opacity,
                            double red, double green, double blue);

    // Fills the diamond centred at (x, y) whose corners lie width / 2 to the
    // left and right and height / 2 above and below the centre: the pixels
    // (px, py) with |px - x| / (width / 2) + |py - y| / (height / 2) <= 1.
    // A width and height of 0 draw the centre pixel alone.
    void filleddiamond(int x, int y, int width, int height, double red, double green, double blue);

    // Draws text with the font file at fontSize pixels, the baseline starting
    // at (x, y) and turned counter-clockwise by angle radians (pi / 2 makes
    // the text run upward). Glyph coverage is blended onto the image, so the
    // edges are anti-aliased. Nothing is drawn when the font file does not
    // exist, cannot be loaded, or fontSize is below 1.
    void plot_text(const char* fontFile, int fontSize, int x, int y, double angle,
                   const char* text, int red, int green, int blue);

    // Advance width in pixels of the text at fontSize with the font file, the
    // distance plot_text moves along the baseline; 0 when the font cannot be
    // loaded.
    int get_text_width(const char* fontFile, int fontSize, const char* text);

private:
    struct Fonts;

    // Index of pixel (x, y) in pixels_, or -1 when it lies outside.
    long long Index(int x, int y) const;
    void Put(int x, int y, unsigned char r, unsigned char g, unsigned char b);
    void Blend(int x, int y, double coverage, double r, double g, double b);
    void Line8(int x1, int y1, int x2, int y2, unsigned char r, unsigned char g, unsigned char b);
    void Fill8(int x1, int y1, int x2, int y2, unsigned char r, unsigned char g, unsigned char b);
    // Sets the pixels x1..x2 of row y (clipped to the image).
    void FillSpan(int y, int x1, int x2, unsigned char r, unsigned char g, unsigned char b);

    int width_;
    int height_;
    std::string filename_;
    int compressionLevel_;
    // Rows top to bottom, each its PNG filter byte (0) then RGB per pixel:
    // the data the file's stream is made of, as it is.
    std::vector<unsigned char> pixels_;
    std::unique_ptr<Fonts> fonts_;
    std::exception_ptr failure_;   // why the last close() failed
};

} // namespace Drawing

#endif
