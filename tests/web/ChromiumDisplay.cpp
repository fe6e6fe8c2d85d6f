/*
 * Drives a web page by trading lines of text with a child process. An action becomes one JSON
 * command on the child's input, and the caller then blocks for the reply, so commands and replies
 * pair up by order alone. The first Start launches the child and the destructor ends it; without a
 * child a command yields an empty reply. Pictures travel through a temporary file, and longer
 * answers come as a counted list of lines.
 */
#include "ChromiumDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

// Xlib's macros come after the layer's headers.
#include "Support.h"
#include "X11Harness.h"

namespace e2e {

namespace {

using namespace std::chrono_literals;

const char* ButtonName(TMouse b) {
    return b == TMouse::Left ? "left" : b == TMouse::Right ? "right" : "middle";
}

// The page in Chromium. The driver script is a child process spoken to through two pipes, a
// command a line; its standard error (and Chromium's) goes to a file, for Output(). Input carries
// the test's own clock (display.py), as the twin's does, so a loaded machine makes no double
// click of two clicks or two of one.
class TChromiumDisplay : public IDisplay {
public:
    explicit TChromiumDisplay(std::string site) : site_(std::move(site)) {}
    ~TChromiumDisplay() override { Stop(); }

    std::string Name() const override { return "Chromium"; }
    std::string Cannot(TAbility what, int) const override {
        switch (what) {
            case TAbility::Resize: return "a page's canvas has the form's own size";
            case TAbility::Close: return "a page is closed with its tab, not by the program";
            default: return "";
        }
    }
    bool SystemText() const override { return true; }

    // A later Start finds the driver running and only sends the new scale. Just the exact reply
    // "ok" counts as success, so a timeout, which gives "", is a failure.
    bool Start(int scale) override {
        if (driver_ <= 0 && !Launch()) return false;
        return Ask("{\"start\": " + std::to_string(scale) + "}") == "ok";
    }
    TShot Shot() override {
        // Built on the unique name mkstemp chose, so two displays running at once do not overwrite
        // each other's picture.
        const std::string path = stderr_ + ".ppm";
        TShot shot;
        test::TImage image;
        if (Ask("{\"shot\": \"" + path + "\"}") == "ok" && test::ReadPpm(path, image))
            shot = {image.Width, image.Height, image.Pixels};
        std::remove(path.c_str());
        return shot;
    }
    // The reply is not used but has to be read: left in the pipe, it would be taken for the answer
    // to the next command.
    void MoveTo(int x, int y) override {
        Ask("{\"move\": [" + std::to_string(x) + ", " + std::to_string(y) + "]}");
    }
    void Press(TMouse b) override { Ask(std::string("{\"press\": \"") + ButtonName(b) + "\"}"); }
    void Release(TMouse b) override {
        Ask(std::string("{\"release\": \"") + ButtonName(b) + "\"}");
    }
    void Pause(int ms) override { Ask("{\"pause\": " + std::to_string(ms) + "}"); }
    std::pair<int, int> Resize(int, int) override { return {0, 0}; }  // Cannot(Resize)
    void SetScale(int scale) override { Ask("{\"scale\": " + std::to_string(scale) + "}"); }
    void Close() override {}  // Cannot(Close)
    std::optional<int> Exit(std::chrono::milliseconds) override { return std::nullopt; }
    std::string Complaints() override {
        std::string all;
        for (const std::string& line : List("{\"complaints\": true}")) all += line + "\n";
        return all;
    }
    std::string Output() override {
        std::ifstream in(stderr_);
        std::ostringstream text;
        text << in.rdbuf();
        return Complaints() + text.str();
    }
    std::vector<TReadNode> AccessibleTree() override {
        std::vector<TReadNode> nodes;
        for (const std::string& line : List("{\"tree\": true}")) {
            std::vector<std::string> f;
            std::istringstream fields(line);
            for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
            // An empty name or text between two tabs still counts as a field. Shorter lines are
            // skipped because indexes up to 8 are read below.
            if (f.size() < 9) continue;
            TReadNode n;
            n.Depth = std::atoi(f[0].c_str());
            n.Role = f[1];
            n.Bounds = {std::atoi(f[2].c_str()), std::atoi(f[3].c_str()), std::atoi(f[4].c_str()),
                        std::atoi(f[5].c_str())};
            n.Name = f[6];
            n.Text = f[7];
            n.Showing = f[8] == "showing";
            nodes.push_back(n);
        }
        return nodes;
    }

private:
    bool Launch() {
        char path[] = "/tmp/glidebox-chromium-display-XXXXXX";
        const int err = mkstemp(path);
        if (err < 0) return false;
        stderr_ = path;
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return false;
        driver_ = fork();
        if (driver_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err, 2);
            // The child keeps only the copies at 0, 1 and 2. If in[1] stayed open here, the script
            // would hold the writing end of its own input and never see it end.
            for (int fd : {in[0], in[1], out[0], out[1], err}) close(fd);
            const std::string script = std::string(GLIDEBOX_SOURCE_DIR) + "/tests/web/display.py";
            execl("/usr/bin/python3", "python3", script.c_str(), site_.c_str(), nullptr);
            // Reached only when execl fails; _exit skips the exit handlers and the unflushed stdio
            // buffers copied from the parent.
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err);
        commands_ = in[1];
        replies_ = out[0];
        return driver_ > 0;
    }
    void Stop() {
        if (driver_ <= 0) return;
        close(commands_);  // the script ends at the end of its input, closing Chromium
        // Up to 200 checks 50 ms apart give the script about ten seconds. Once waitpid has reaped
        // the child, the check after the loop returns -1, not 0, so the kill is skipped.
        for (int i = 0; i < 200 && waitpid(driver_, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(50ms);
        if (waitpid(driver_, nullptr, WNOHANG) == 0) {
            kill(driver_, SIGKILL);
            waitpid(driver_, nullptr, 0);
        }
        // Closed only after the child has gone, so what it prints while ending does not meet a
        // broken pipe.
        close(replies_);
        std::remove(stderr_.c_str());
        driver_ = -1;
    }

    // The reply's first line to `command`, "" when the script does not answer within a minute.
    std::string Ask(const std::string& command) {
        if (driver_ <= 0) return "";
        const std::string line = command + "\n";
        if (write(commands_, line.data(), line.size()) != ssize_t(line.size())) return "";
        return Line();
    }
    std::vector<std::string> List(const std::string& command) {
        std::vector<std::string> lines;
        const std::string head = Ask(command);
        // After "list 3" come three more lines; the count starts past the five characters of "list
        // ". Any other head, a timeout's "" included, gives no lines.
        if (head.rfind("list ", 0) != 0) return lines;
        for (int n = std::atoi(head.c_str() + 5); n > 0; --n) lines.push_back(Line());
        return lines;
    }
    // Returns the next whole line, reading the pipe only when buffer_ holds none. One read may
    // bring several lines or part of one, and what follows the line end stays for the next call.
    // The deadline is set once, so a reply trickling in does not extend it.
    std::string Line() {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        for (;;) {
            if (auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            pollfd p{replies_, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) return "";
            char chunk[4096];
            const ssize_t n = read(replies_, chunk, sizeof chunk);
            if (n <= 0) return "";
            buffer_.append(chunk, std::size_t(n));
        }
    }

    std::string site_, stderr_, buffer_;
    // Above zero only while there is a child to talk to; Ask and Stop do nothing otherwise.
    pid_t driver_ = -1;
    int commands_ = -1, replies_ = -1;
};

}  // namespace

std::unique_ptr<IDisplay> MakeChromiumDisplay(const std::string& site) {
    return std::make_unique<TChromiumDisplay>(site);
}

}  // namespace e2e
