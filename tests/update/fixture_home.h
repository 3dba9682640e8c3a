// What the update tests share: a private folder with the location files' homes pointed into
// it, a small web server on 127.0.0.1, and OpenPGP keys made with gpg for signing installers.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/env_guard.h"
#include "platform/process.h"

namespace qb::test {

// Replaces what the file held. The stream is a temporary, so the file is closed by the end of the
// statement and can be read at once.
inline void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const std::filesystem::path& path) {
    // A file that cannot be opened reads as an empty text, without an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder of the test's own, with the per-user data folder (APPDATA), the base folder
// (QUIREBIND_INBOX) and the temporary folder (TMPDIR) inside it.
class UpdateHome {
  public:
    UpdateHome()
        : appdata_guard_("APPDATA"), inbox_guard_("QUIREBIND_INBOX"), tmp_guard_("TMPDIR") {
        std::string templ = (std::filesystem::temp_directory_path() / "qb-update-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) ADD_FAILURE() << "mkdtemp";
        root_ = templ;
        std::filesystem::create_directories(user_dir());
        std::filesystem::create_directories(base_dir());
        std::filesystem::create_directories(tmp_dir());
        ::setenv("APPDATA", (root_ / "appdata").c_str(), 1);
        ::setenv("TMPDIR", tmp_dir().c_str(), 1);
        ::setenv("QUIREBIND_INBOX", base_dir().c_str(), 1);
    }
    ~UpdateHome() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    UpdateHome(const UpdateHome&) = delete;
    UpdateHome& operator=(const UpdateHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path user_dir() const { return root_ / "appdata" / "Quirebind"; }
    std::filesystem::path base_dir() const { return root_ / "base"; }
    std::filesystem::path tmp_dir() const { return root_ / "tmp"; }
    // What is in the temporary folder.
    std::vector<std::filesystem::path> in_tmp() const {
        std::vector<std::filesystem::path> found;
        for (const auto& e : std::filesystem::directory_iterator(tmp_dir())) {
            found.push_back(e.path());
        }
        return found;
    }
    void set_user_location(const std::string& text) const {
        write_text(user_dir() / "update-source.txt", text);
    }

  private:
    EnvGuard appdata_guard_;
    EnvGuard inbox_guard_;
    EnvGuard tmp_guard_;
    std::filesystem::path root_;
};

// Serves fixed answers for paths on 127.0.0.1 until it is destroyed. A path that is not
// known answers 404; with `hang` set, connections are taken and never answered.
class WebServer {
  public:
    WebServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, so parallel runs do not collide; getsockname
        // then tells which one it is.
        addr.sin_port = 0;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, 16) != 0) {
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
        }
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // The socket listens and port_ is set before the thread starts, so a client that connects
        // at once waits in the queue until serve takes it.
        thread_ = std::thread([this] { serve(); });
    }
    ~WebServer() {
        // Set before the shutdown, which on Linux wakes the blocked accept4 with an error, so that
        // the loop then finds stop_ and ends. The listener is closed after the join, or its number
        // could be reused while the thread still accepts on it.
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
        for (int fd : held_) ::close(fd);
    }
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    std::string url(const std::string& path) const {
        // The path must begin with a slash. It is looked up whole, so a query counts as part of
        // it.
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    void put(const std::string& path, std::string body) {
        std::lock_guard lock(mutex_);
        files_[path] = std::move(body);
    }
    // Cannot be turned off again. Connections held this way do not show up in requests().
    void hang() { hang_ = true; }
    // The paths asked for, in order.
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // The last request's head, header lines included.
    std::string last_head() {
        std::lock_guard lock(mutex_);
        return last_head_;
    }

  private:
    void serve() {
        while (!stop_) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            if (hang_) {
                // Kept open so that the client waits and does not see the connection end. Until
                // the join only this thread touches held_, so it needs no lock.
                held_.push_back(fd);
                continue;
            }
            answer(fd);
            ::close(fd);
        }
    }
    void answer(int fd) {
        std::string request;
        char buf[4096];
        // The head may arrive in pieces, and the blank line ends it. A client that hangs up before
        // that is neither answered nor recorded.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            request.append(buf, static_cast<std::size_t>(n));
        }
        // In GET /a.exe HTTP/1.1 the first space is at 3, so start is 4; the next space is at 10,
        // which leaves six characters, /a.exe.
        const std::size_t start = request.find(' ') + 1;
        std::string path = request.substr(start, request.find(' ', start) - start);
        std::string status = "404 Not Found", body = "not here\n";
        {
            // The lock ends before the reply is sent, so a slow client does not hold up put or
            // requests. Unknown paths are recorded as well.
            std::lock_guard lock(mutex_);
            requests_.push_back(path);
            last_head_ = request;
            if (auto it = files_.find(path); it != files_.end()) {
                status = "200 OK";
                body = it->second;
            }
        }
        const std::string reply = "HTTP/1.1 " + status +
                                  "\r\nContent-Length: " + std::to_string(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body;
        std::size_t sent = 0;
        while (sent < reply.size()) {
            // send may take just a part, so the loop goes on from there. MSG_NOSIGNAL makes a
            // closed connection an error and not a SIGPIPE that would end the test program.
            const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_ = false;
    std::atomic<bool> hang_ = false;
    std::vector<int> held_;
    std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::vector<std::string> requests_;
    std::string last_head_;
    std::thread thread_;
};

// Two signing keys in a GNUPGHOME of their own: "ours" (exported as the update keyring) and
// "other", which no keyring of the program holds.
class SigningKeys {
  public:
    explicit SigningKeys(const std::filesystem::path& dir) : home_(dir / "gnupg") {
        std::filesystem::create_directories(home_);
        std::filesystem::permissions(home_, std::filesystem::perms::owner_all);
        // The loopback mode keeps gpg from opening a passphrase window, and with never the keys do
        // not expire.
        for (const char* who :
             {"Quirebind Updates <updates@example.org>", "Someone Else <else@example.org>"}) {
            gpg({"--quick-generate-key", "--passphrase", "", "--pinentry-mode", "loopback", who,
                 "ed25519", "sign", "never"});
        }
        keyring_ = dir / "update-keyring.gpg";
        // Just the first key is exported, so a signature by the other one is well formed but comes
        // from a key that the keyring lacks.
        gpg({"--output", keyring_.string(), "--export", "updates@example.org"});
    }
    ~SigningKeys() {
        // gpg started an agent for this home: end it with the home.
        (void)run_program({"gpgconf", "--homedir", home_.string(), "--kill", "gpg-agent"});
    }
    SigningKeys(const SigningKeys&) = delete;
    SigningKeys& operator=(const SigningKeys&) = delete;

    const std::filesystem::path& keyring() const { return keyring_; }

    // A detached signature of the file by "ours" or "other".
    std::string sign(const std::filesystem::path& file, bool ours = true) const {
        // For app.exe this is app.exe.tmp.sig in the same folder, which must therefore be
        // writable. It is deleted once its bytes are read.
        const std::filesystem::path sig = file.string() + ".tmp.sig";
        std::filesystem::remove(sig);
        gpg({"--local-user", ours ? "updates@example.org" : "else@example.org", "--output",
             sig.string(), "--detach-sign", file.string()});
        std::string bytes = read_text(sig);
        std::filesystem::remove(sig);
        return bytes;
    }

  private:
    void gpg(std::vector<std::string> args) const {
        std::vector<std::string> argv = {"gpg", "--homedir", home_.string(), "--batch", "--yes"};
        argv.insert(argv.end(), args.begin(), args.end());
        auto run = run_program(argv);
        // ASSERT leaves just this function: the test counts as failed, but the caller goes on, and
        // sign returns an empty text if gpg wrote no signature.
        ASSERT_TRUE(run && run->exit_code == 0) << "gpg " << args.front() << " failed";
    }

    std::filesystem::path home_;
    std::filesystem::path keyring_;
};

}  // namespace qb::test
