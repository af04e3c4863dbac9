#include "DrawnText.h"

#include "TempDirectory.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {
constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr const char* kSocketDirectory = "/tmp/.X11-unix/X";

// Display numbers far above those Xvfb picks for itself, spread by process so
// that tests running side by side do not meet; a number in use, or left in use
// by a killed run, is passed over.
int freeDisplayNumber() {
    const int start = 5000 + static_cast<int>(getpid() % 4000);
    for (int n = start; n < start + 100; ++n) {
        if (!fileExists(kSocketDirectory + std::to_string(n)) &&
            !fileExists("/tmp/.X" + std::to_string(n) + "-lock"))
            return n;
    }
    throw std::runtime_error("no free display number for the xtrace proxy");
}

// True once a client can connect at `path`: the socket's file appears when the
// proxy binds it, a moment before it listens.
bool accepts(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// `key=value` from a request's line; value up to the next space.
std::string field(const std::string& line, const std::string& key) {
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "";
    const size_t begin = at + key.size() + 2;
    return line.substr(begin, line.find(' ', begin) - begin);
}
}  // namespace

DrawnText::DrawnText(const std::string& display, const std::string& logPath) : logPath_(logPath) {
    const int number = freeDisplayNumber();
    display_ = ":" + std::to_string(number);
    socketPath_ = kSocketDirectory + std::to_string(number);
    LaunchOptions options;
    // -n: the servers here take local clients without credentials; -k: the
    // proxy outlives every client, since the program under test connects more than once.
    options.argv = {"xtrace", "-d", display, "-D", display_, "-n", "-k", "-o", logPath};
    options.stderrPath = logPath + ".stderr";
    proxy_ = std::make_unique<ChildProcess>(options);
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (!accepts(socketPath_)) {
        if (!proxy_->running() || std::chrono::steady_clock::now() >= deadline) {
            throw std::runtime_error("xtrace did not start; see " + logPath + ".stderr");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

DrawnText::~DrawnText() {
    proxy_.reset();
    unlink(socketPath_.c_str());
}

bool DrawnText::openToAllUsers() const { return chmod(socketPath_.c_str(), 0777) == 0; }

std::set<std::string> DrawnText::lines() const {
    // (drawable, y) -> x -> text; a redraw puts the same text at the same place.
    std::map<std::pair<std::string, int>, std::map<int, std::string>> pieces;
    std::ifstream log(logPath_);
    for (std::string line; std::getline(log, line);) {
        if (line.find("): PolyText8 ") == std::string::npos) continue;
        const size_t begin = line.find("s='");
        const size_t end = line.rfind("'}");
        if (begin == std::string::npos || end == std::string::npos || end < begin + 3) continue;
        const std::string x = field(line, "x");
        const std::string y = field(line, "y");
        if (x.empty() || y.empty()) continue;
        pieces[{field(line, "drawable"), std::stoi(y)}][std::stoi(x)] = line.substr(begin + 3, end - begin - 3);
    }
    std::set<std::string> lines;
    for (const auto& [place, row] : pieces) {
        std::string text;
        for (const auto& [x, piece] : row) text += piece;
        lines.insert(text);
    }
    return lines;
}
