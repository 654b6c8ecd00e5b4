#include "genome/GrowthRate.h"

#include "drawing/FontFinder.h"
#include "drawing/PngImage.h"
#include "foundation/Exception.h"
#include "foundation/FileHelpers.h"
#include "foundation/SafeFile.h"
#include "genome/ChromPool.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace Simulation {
namespace PopulationGrowth {

namespace {

// A quarter turn as the charts have always written it.
constexpr double Upright = 1.570795;

// A pixel coordinate: truncated toward zero, kept well inside the int range
// (the image ignores whatever lies outside it anyway).
int Pixel(double value) {
    constexpr double limit = 1e9;
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::max(-limit, std::min(limit, value)));
}

// Where the sizes of a chart go in the image.
struct ChartGeometry {
    long long first;
    unsigned base;
    int xMargin;
    int yMargin;
    double xScale;
    double yScale;
    int top;   // the plot area's upper edge

    int X(long long generation) const {
        return Pixel(xMargin + static_cast<double>(generation - first) * xScale);
    }
    // Sizes below the first generation's, or above the plot area, stay on
    // its edges.
    int Y(unsigned size) const {
        const double y = yMargin + (static_cast<double>(size) - static_cast<double>(base)) * yScale;
        return std::max(yMargin, std::min(top, Pixel(y)));
    }
};

} // namespace

std::string GrowthRate::DrawGrowthChart(const char* prefix, int first, int last, int step,
                                        unsigned width, unsigned height, bool returnPage) const {
    const long long increment = step < 1 ? 1 : step;
    const bool large = width > 599 && height > 349;
    const double margin = large ? 0.1 : 0.05;
    const double plot = large ? 0.8 : 0.9;

    const std::string imageName = ChartImageName(prefix);
    const std::string pageName = ChartPageName(prefix);

    // The spans are at least 1: a single generation, a model that does not
    // grow or one that shrinks must not divide by zero.
    const long long xSpan = std::max(1LL, static_cast<long long>(last) - first);
    const unsigned base = GetPopulationSize(static_cast<unsigned>(first));
    const double growth =
        static_cast<double>(GetPopulationSize(static_cast<unsigned>(last))) - static_cast<double>(base);
    long long ySpan = static_cast<long long>(1.05 * growth);
    if (ySpan <= 0)
        ySpan = static_cast<long long>(1.5 * base);
    if (ySpan <= 0)
        ySpan = 1;

    ChartGeometry at;
    at.first = first;
    at.base = base;
    at.xMargin = Pixel(margin * width);
    at.yMargin = Pixel(margin * height);
    at.xScale = width * plot / static_cast<double>(xSpan);
    at.yScale = height * plot / static_cast<double>(ySpan);
    at.top = Pixel(static_cast<double>(height) - at.yMargin);
    const int right = Pixel(static_cast<double>(width) - at.xMargin);
    const int w = static_cast<int>(std::min<unsigned>(width, INT_MAX));
    const int h = static_cast<int>(std::min<unsigned>(height, INT_MAX));

    Drawing::PngImage image(w, h, 0.95, imageName.c_str());
    Utility::SafeFile pageFile(pageName);
    std::ostream& page = pageFile.Stream();

    page << "<HTML><HEADER><TITLE>Population Growth Rate</TITLE></HEADER><BODY>\n"
         << "<LINK REL='stylesheet' TYPE='text/css' HREF='" << Utility::EscapeHtml(ChromPool::cssFilename)
         << "'>\n"
         << "<CENTER><H2>Growth Rate Report</H2>\n"
         << GetHtmlReport() << "\n"
         << "<DIV CLASS='spacer'></DIV>\n"
         << "<IMG SRC='" << Utility::EscapeHtml(Utility::ExtractFilename(imageName))
         << "'></IMG>\n<DIV CLASS='spacer'></DIV>\n"
         << "<TABLE><TR><TH>Generation</TH><TH>PopuationSize</TH></TR>\n";

    image.line(at.xMargin, at.yMargin, right, at.yMargin, 0, 0, 128);
    image.line(at.xMargin, at.yMargin, at.xMargin, at.top, 0, 0, 128);

    // The font is found once per setting; a missing one was reported when
    // the configuration was loaded, so here it only leaves the chart bare.
    const std::string font = large ? Drawing::FontPath(Drawing::labelFont) : std::string();
    const char* f = font.c_str();
    bool tickLabels = false;
    if (large) {
        if (!font.empty()) {
            const int centre = w / 2;
            const std::string title = Utility::ExtractFilename(prefix);
            image.plot_text(f, 16, centre - image.get_text_width(f, 16, title.c_str()) / 2, h - 20, 0.0,
                            title.c_str(), 0, 0, 0);
            const std::string subtitle = "Growthrate - " + GetType();
            image.plot_text(f, 12, centre - image.get_text_width(f, 12, subtitle.c_str()) / 2, h - 35,
                            0.0, subtitle.c_str(), 0, 0, 0);
            image.plot_text(f, 10, centre - image.get_text_width(f, 10, "Generation") / 2, 5, 0.0,
                            "Generation", 0, 0, 0);
            image.plot_text(f, 10, 15, h / 2 - image.get_text_width(f, 10, "Population (K)") / 2,
                            Upright, "Population (K)", 0, 0, 0);
            tickLabels = true;
        }
    }

    // A wide counter: stepping past the last generation never overflows.
    for (long long g = first; g <= last; g += increment) {
        const unsigned size = GetPopulationSize(static_cast<unsigned>(g));
        page << "<TR               ><TD>" << g << "</TD><TD>" << size << "</TD></TR>\n";
        const int x = at.X(g), y = at.Y(size);
        image.line(at.xMargin + 1, y, x, y, 0.75, 0.75, 0.75);
        image.line(x, at.yMargin + 1, x, y, 0.75, 0.75, 0.75);
    }
    page << "\n</TABLE>\n";

    int previousX = 0, previousY = 0;
    for (long long g = first; g <= last; g += increment) {
        const int x = at.X(g), y = at.Y(GetPopulationSize(static_cast<unsigned>(g)));
        if (g == first) {
            previousX = x;
            previousY = y;
        }
        image.line(previousX, previousY, x, y, 0, 0, 0);
        image.filledsquare(x - 2, y + 2, x + 2, y - 2, 0, 0, 0);
        previousX = x;
        previousY = y;
    }

    image.line(right, at.top, right, at.yMargin, 0, 0, 128);
    image.line(right, at.top, at.xMargin, at.top, 0, 0, 128);

    if (large) {
        float fraction = 0.0f;
        for (int i = 0; i < 10; ++i) {
            const float yPart = static_cast<float>(ySpan) * fraction;
            const int y = Pixel(at.yMargin + at.yScale * yPart);
            image.line(at.xMargin, y, right, y, 0.35, 0.35, 0.35);
            if (tickLabels) {
                const std::string label = std::to_string(static_cast<long long>(yPart) + base);
                image.plot_text(f, 7, at.xMargin - image.get_text_width(f, 7, label.c_str()) - 5, y, 0.0,
                                label.c_str(), 0, 0, 0);
            }
            const float xPart = static_cast<float>(xSpan) * fraction;
            const int x = Pixel(at.xMargin + at.xScale * xPart);
            image.line(x, at.yMargin, x, at.top, 0.35, 0.35, 0.35);
            if (tickLabels) {
                const std::string label = std::to_string(static_cast<long long>(xPart) + first);
                image.plot_text(f, 7, x, at.yMargin - image.get_text_width(f, 7, label.c_str()) - 5,
                                Upright, label.c_str(), 0, 0, 0);
            }
            fraction += 0.1f;
        }
    }

    // close() names an image it cannot write and leaves no part of it; the
    // run must not go on as if the chart were there. The page, which shows
    // the image, is then dropped too.
    if (!image.close())
        image.rethrowFailure();
    pageFile.Commit();
    return returnPage ? pageName : imageName;
}

} // namespace PopulationGrowth
} // namespace Simulation
