// The reports of a small run opened in a real browser (headless Chromium):
// the summary report, a block report and the locus report. Every image a
// page shows must load, and every file it links (anchors, style sheets,
// the pages and images that clicks open) must exist.
//
// Each page is checked through a copy beside it with a small script
// appended; the script lists the images with their natural widths and the
// resolved links into the DOM, which Chromium dumps once the page has
// loaded.

#include "ld_run_config.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using TestApp::RunProgram;

namespace {

const char* const kScript = R"(<script>
window.addEventListener('load', function () {
    var out = [];
    var images = document.images;
    for (var i = 0; i < images.length; i++) {
        var loaded = images[i].complete && images[i].naturalWidth > 0;
        out.push('IMG ' + (loaded ? 'ok' : 'bad') + ' ' + images[i].naturalWidth + ' ' + images[i].src);
    }
    var links = document.querySelectorAll('a[href], link[href]');
    for (var j = 0; j < links.length; j++)
        out.push('LINK ' + links[j].href);
    var clicks = document.querySelectorAll('[onclick]');
    for (var k = 0; k < clicks.length; k++) {
        var m = /window\.open\('([^']*)'\)/.exec(clicks[k].getAttribute('onclick'));
        if (m) {
            var a = document.createElement('a');
            a.href = m[1];
            out.push('LINK ' + a.href);
        }
    }
    var pre = document.createElement('pre');
    pre.id = 'corvanta-check';
    pre.textContent = '\n' + out.join('\n') + '\nEND-OF-CHECK\n';
    document.body.appendChild(pre);
});
</script>
)";

// The browser, or an empty text when none is installed.
std::string Chromium() {
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (access(path, X_OK) == 0)
            return path;
    return std::string();
}

// A file:// address as a path: no scheme, no fragment or query, %XX decoded.
std::string PathOf(const std::string& url) {
    std::string path = url.substr(std::string("file://").size());
    path = path.substr(0, path.find_first_of("#?"));
    std::string decoded;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size()) {
            decoded += static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += path[i];
        }
    }
    return decoded;
}

class BrowserCheck : public testing::Test {
protected:
    // Loads the page in the browser; returns the lines the script wrote, or
    // fails the test.
    std::vector<std::string> Check(const std::string& browser, const std::string& page) {
        const std::string copy = scratch.File(page + ".check.html");
        TestSupport::WriteFile(copy, TestSupport::ReadFile(scratch.File(page)) + kScript);
        const std::string profile = scratch.File("profile-" + page);
        mkdir(profile.c_str(), 0700);
        const std::string dump = scratch.File(page + ".dom");
        const std::string command =
            "timeout 120 " + TestApp::Quote(browser) +
            " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking"
            " --disable-component-update --disable-sync --user-data-dir=" +
            TestApp::Quote(profile) + " --virtual-time-budget=10000 --dump-dom " + TestApp::Quote("file://" + copy) +
            " > " + TestApp::Quote(dump) + " 2> " + TestApp::Quote(dump + ".err");
        const int status = std::system(command.c_str());
        EXPECT_EQ(status, 0) << command << "\n" << TestSupport::ReadFile(dump + ".err");
        const std::string dom = TestSupport::ReadFile(dump);
        const std::size_t start = dom.find("<pre id=\"corvanta-check\">");
        const std::size_t end = dom.find("END-OF-CHECK", start == std::string::npos ? 0 : start);
        std::vector<std::string> lines;
        if (start == std::string::npos || end == std::string::npos) {
            ADD_FAILURE() << page << ": the check did not run\n" << dom.substr(0, 2000);
            return lines;
        }
        std::istringstream in(dom.substr(start, end - start));
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("IMG ", 0) == 0 || line.rfind("LINK ", 0) == 0)
                lines.push_back(line);
        return lines;
    }

    // Every image loaded and every linked file exists; returns the number of
    // images.
    int ExpectWhole(const std::string& browser, const std::string& page) {
        int images = 0;
        for (const std::string& line : Check(browser, page)) {
            std::istringstream fields(line);
            std::string kind, state, width, url;
            if (line.rfind("IMG ", 0) == 0) {
                fields >> kind >> state >> width >> url;
                EXPECT_EQ(state, "ok") << page << ": " << line;
                EXPECT_GT(std::stoi(width), 0) << page << ": " << line;
                ++images;
            } else {
                fields >> kind >> url;
            }
            if (url.rfind("file://", 0) != 0) {
                ADD_FAILURE() << page << " links outside the run: " << line;
                continue;
            }
            const std::string path = PathOf(url);
            EXPECT_TRUE(access(path.c_str(), R_OK) == 0) << page << " links a missing file: " << path;
        }
        return images;
    }

    TestSupport::ScratchDir scratch{"browser"};
};

} // namespace

TEST_F(BrowserCheck, ReportPagesShowTheirImagesAndLinkExistingFiles) {
    const std::string browser = Chromium();
    if (browser.empty())
        GTEST_SKIP() << "Chromium is not installed (scripts/install-deps.sh installs it): the reports were not "
                        "opened in a browser";
    scratch.Write("sim.cfg", TestApp::LdRunConfig());
    const TestApp::Result run = RunProgram(scratch.Path(), {"sim.cfg"});
    ASSERT_EQ(run.status, 0) << run.output;

    // The summary shows one thumbnail per pool; a block report its two
    // whole-chromosome plots and two per reported block.
    EXPECT_EQ(ExpectWhole(browser, "sim.cfg.Index-sampled-5.ld.html"), 2);
    EXPECT_GE(ExpectWhole(browser, "sim.cfg.5.chrA.ld-sampled.html"), 4);
    ExpectWhole(browser, "sim.cfg.sampled.5.loc.html");
    // The locus report links the block reports.
    EXPECT_NE(TestSupport::ReadFile(scratch.File("sim.cfg.sampled.5.loc.html")).find("sim.cfg.5.chrA.ld-sampled.html#"),
              std::string::npos);
}
