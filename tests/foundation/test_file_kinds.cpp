// Input files that are no files of data: a FIFO would hold its reader in the
// opening until something writes to it, and a device such as /dev/urandom
// never ends, so the readers refuse them (and sockets) before they open them.

#include "foundation/Exception.h"
#include "foundation/ExecutionLog.h"
#include "foundation/FileHelpers.h"
#include "foundation/LineParser.h"
#include "foundation/StyleSheet.h"
#include "support/TestSupport.h"
#include "support/WatchedFifo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A Unix socket bound at the path, closed (and the path removed) when it goes.
class BoundSocket {
public:
    explicit BoundSocket(const std::string& path) : path(path), fd(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address;
        std::memset(&address, 0, sizeof address);
        address.sun_family = AF_UNIX;
        bound = fd >= 0 && path.size() < sizeof address.sun_path;
        if (bound) {
            std::memcpy(address.sun_path, path.c_str(), path.size());
            bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        }
    }
    ~BoundSocket() {
        if (fd >= 0)
            ::close(fd);
        ::unlink(path.c_str());
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    bool Bound() const { return bound; }

private:
    std::string path;
    int fd;
    bool bound = false;
};

class NoSink : public Utility::AsciiParser {
public:
    bool ParseLine(const char*, unsigned) override { return true; }
};

} // namespace

TEST(SpecialFiles, KindsOfPathsAreToldWithoutOpeningThem) {
    TestSupport::ScratchDir dir("special");
    const std::string file = dir.Write("plain.txt", "text\n");
    TestSupport::WatchedFifo fifo(dir.File("fifo"));
    ASSERT_EQ(::symlink(fifo.Path().c_str(), dir.File("link").c_str()), 0);
    BoundSocket socket(dir.File("socket"));
    ASSERT_TRUE(socket.Bound());

    struct Case {
        std::string path;
        std::string kind;
    };
    const Case cases[] = {
        {file, ""},
        {dir.Path(), ""},            // the readers report a folder as unreadable
        {dir.File("absent"), ""},    // and a missing file as not found
        {"", ""},
        {"/dev/null", "a character device"},
        {"/dev/urandom", "a character device"},   // endless, with line breaks
        {fifo.Path(), "a FIFO"},
        {dir.File("link"), "a FIFO"},
        {dir.File("socket"), "a socket"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Utility::SpecialFileKind(c.path), c.kind);
        if (c.kind.empty()) {
            EXPECT_NO_THROW(Utility::RequireRegularFile(c.path, "Data file"));
            continue;
        }
        try {
            Utility::RequireRegularFile(c.path, "Data file");
            ADD_FAILURE() << "taken";
        } catch (const Utility::Exception::General& e) {
            EXPECT_EQ(e.GetErrorMessage(), "Data file " + c.path + " is not a regular file (it is " + c.kind +
                                               "): input files must be regular files.");
        }
        EXPECT_FALSE(Utility::FileExists(c.path));
    }
    EXPECT_TRUE(Utility::FileExists(file));
    EXPECT_FALSE(fifo.OpenedMeanwhile());
}

// Every foundation reader refuses a FIFO unopened, naming it. A plain stream
// that opens it shows that the watch would see a reader that did.
TEST(SpecialFiles, FoundationReadersRefuseAFifoUnopened) {
    TestSupport::ScratchDir dir("specialreaders");
    const std::string refused = " is not a regular file (it is a FIFO): input files must be regular files.";
    struct Case {
        const char* reader;
        std::string fifo;
        std::function<void(const std::string&)> read;
        std::string message;   // empty: no refusal
    };
    const Case cases[] = {
        {"LineParser", dir.File("sim.cfg"),
         [](const std::string& path) {
             NoSink sink;
             Utility::LineParser('#').Parse(path.c_str(), &sink);
         },
         "File " + dir.File("sim.cfg") + refused},
        {"OpenForReading", dir.File("data.txt"),
         [](const std::string& path) {
             std::ifstream in;
             Utility::OpenForReading(in, path);
         },
         "File " + dir.File("data.txt") + refused},
        {"FileExists", dir.File("font.ttf"),
         [](const std::string& path) { EXPECT_FALSE(Utility::FileExists(path)); }, ""},
        {"ExecutionLog", dir.File("sim.cfg.log"),
         [&dir](const std::string&) {
             Utility::ExecutionLog log(dir.File("sim.cfg").c_str());
             log.LoadFile();
         },
         "Run log " + dir.File("sim.cfg.log") + refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reader);
        TestSupport::WatchedFifo fifo(c.fifo);
        std::string message;
        try {
            c.read(fifo.Path());
        } catch (const Utility::Exception::General& e) {
            message = e.GetErrorMessage();
        }
        EXPECT_EQ(message, c.message);
        EXPECT_FALSE(fifo.OpenedMeanwhile());
    }

    TestSupport::WatchedFifo opened(dir.File("opened"));
    std::ifstream in(opened.Path());
    EXPECT_TRUE(in.is_open());
    EXPECT_EQ(in.get(), std::char_traits<char>::eof());   // the watch wrote nothing and closed
    EXPECT_TRUE(opened.OpenedMeanwhile());
}

// The style sheet is written only where nothing stands: a special file at
// its path (here a FIFO) is neither opened nor replaced.
TEST(SpecialFiles, StyleSheetNeverReplacesASpecialFile) {
    TestSupport::ScratchDir dir("specialcss");
    const std::string prefix = dir.File("sim.cfg");
    ASSERT_EQ(::mkfifo(dir.File("fifo.css").c_str(), 0644), 0);
    EXPECT_EQ(Utility::EnsureStyleSheet(prefix, "fifo.css"), "");
    EXPECT_EQ(Utility::SpecialFileKind(dir.File("fifo.css")), "a FIFO");
    EXPECT_EQ(Utility::EnsureStyleSheet(prefix, "new.css"), dir.File("new.css"));
    EXPECT_NE(TestSupport::ReadFile(dir.File("new.css")), "");
}
