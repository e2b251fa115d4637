// Fixtures of the update tests: a small HTTP server on 127.0.0.1 in a
// thread of its own, ZIP archives written with libzip, and signing with a
// key pair made for the test.
#pragma once

#include "platform/signature.h"

#include <zip.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tphcq::test {

// Answers GET requests from a table of paths; anything else is a 404. A
// silent server accepts connections and never answers.
class LocalHttpServer {
public:
    explicit LocalHttpServer(bool silent = false) : silent_(silent)
    {
        // Close-on-exec keeps the listening socket out of programs the tests start; a child
        // holding it would keep the port open after the server is gone.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free one, so several servers can run at once; getsockname
        // reads the choice back for address().
        addr.sin_port = 0;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0)
            throw std::runtime_error("no local server socket");
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last: serve() works on fd_ at once, and an earlier throw then leaves no running
        // thread behind.
        thread_ = std::thread([this] { serve(); });
    }
    ~LocalHttpServer()
    {
        // serve() looks at stop_ between connections, so join waits for the connection in hand or
        // one 20 ms poll. Only after join may the descriptors be closed, since the thread uses
        // both fd_ and held_.
        stop_ = true;
        thread_.join();
        for (int c : held_) ::close(c);
        ::close(fd_);
    }
    // The running thread holds `this`, so the object must stay where it was built.
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void set(const std::string& path, const std::string& body)
    {
        std::lock_guard lock(mutex_);
        routes_[path] = body;
    }
    void set(const std::string& path, const std::vector<std::uint8_t>& body)
    {
        set(path, std::string(body.begin(), body.end()));
    }
    // The answer for the path stops after its first `bytes` bytes of body
    // (the full length announced) and the connection stays open: a transfer
    // caught half way.
    void stallAfter(const std::string& path, std::size_t bytes)
    {
        // The limit stays for later requests to the path too. One at or beyond the body's length
        // changes nothing.
        std::lock_guard lock(mutex_);
        stalls_[path] = bytes;
    }
    // A copy, in order of arrival. Paths answered with 404 are listed too, and a request that
    // could not be parsed shows as an empty path.
    std::vector<std::string> requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve()
    {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The short timeout brings the loop back to stop_ even when nobody connects.
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::string request;
            char buf[4096];
            // Reads up to the blank line that ends the headers. A client quiet for two seconds, or
            // one that hangs up, is handled with whatever has arrived.
            while (request.find("\r\n\r\n") == std::string::npos) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 2000) <= 0) break;
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<std::size_t>(n));
            }
            // "GET /a.zip HTTP/1.1" has spaces at 3 and 10, so the path is the 6 characters from
            // 4. Without any space, sp1 + 1 wraps to 0 and the second search fails as well.
            const auto sp1 = request.find(' ');
            const auto sp2 = request.find(' ', sp1 + 1);
            const std::string path =
                sp1 == std::string::npos || sp2 == std::string::npos ? "" : request.substr(sp1 + 1, sp2 - sp1 - 1);
            std::string body;
            bool found = false;
            std::size_t stallAt = std::string::npos;
            {
                // The body is copied out under the lock, so a slow send does not hold up set() or
                // requests().
                std::lock_guard lock(mutex_);
                requests_.push_back(path);
                if (auto it = routes_.find(path); it != routes_.end()) {
                    body = it->second;
                    found = true;
                }
                if (auto it = stalls_.find(path); it != stalls_.end()) stallAt = it->second;
            }
            // The request is already recorded here. Keeping the descriptor open makes the client
            // wait instead of seeing the connection end.
            if (silent_) {
                held_.push_back(c);
                continue;
            }
            const std::string head = std::string(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                                     "\r\nContent-Length: " + std::to_string(found ? body.size() : 9) +
                                     "\r\nConnection: close\r\n\r\n";
            std::string reply = head + (found ? body : "not found");
            // With a body of 100 bytes and a limit of 40, the header announces 100 and only 40
            // follow.
            const bool stalls = found && stallAt < body.size();
            if (stalls) reply.resize(head.size() + stallAt);
            std::size_t sent = 0;
            while (sent < reply.size()) {
                // send may take only part of the reply, hence the loop. MSG_NOSIGNAL turns a
                // client that hung up into an error instead of a SIGPIPE that would end the test
                // program.
                const ssize_t n = ::send(c, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            if (stalls) {
                held_.push_back(c);
                continue;
            }
            ::shutdown(c, SHUT_WR);
            ::close(c);
        }
    }

    bool silent_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> routes_;
    std::map<std::string, std::size_t> stalls_;
    std::vector<std::string> requests_;
    // Connections left open on purpose. Only the serving thread touches the list until the
    // destructor has joined it, so it needs no lock.
    std::vector<int> held_;
};

struct ZipEntrySpec {
    std::string name;
    std::string data;
    std::uint32_t unixMode = 0;  // with its file type bits; 0: none recorded
};

// Writes a deflated archive; throws when libzip refuses.
inline void writeZip(const std::string& path, const std::vector<ZipEntrySpec>& entries)
{
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) throw std::runtime_error("zip_open");
    for (const auto& e : entries) {
        // The final 0 leaves the buffer with the caller: libzip reads it as late as zip_close, so
        // `entries` must stay unchanged until then.
        zip_source_t* src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
        const zip_int64_t index = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // A source belongs to the archive only once zip_file_add has succeeded; before that it
            // has to be freed here.
            zip_source_free(src);
            zip_discard(z);
            throw std::runtime_error("zip_file_add " + e.name);
        }
        zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
        // The Unix mode sits in the upper 16 bits of the attributes: 0120777, a symbolic link, is
        // 0xA1FF and is stored as 0xA1FF0000.
        if (e.unixMode)
            zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             e.unixMode << 16);
    }
    // The file is written here. A failed close leaves the handle alive, so it still has to be
    // discarded.
    if (zip_close(z) != 0) {
        zip_discard(z);
        throw std::runtime_error("zip_close");
    }
}

inline std::vector<std::uint8_t> signBytes(const std::vector<std::uint8_t>& bytes, const Ed25519PrivateKey& key)
{
    auto sig = signEd25519(bytes.data(), bytes.size(), key);
    if (!sig) throw std::runtime_error("signing failed");
    return *sig;
}

// A new pair is asked for on each call, so a test must keep one result for both signing and
// checking.
inline Ed25519KeyPair testKeyPair()
{
    auto pair = generateEd25519KeyPair();
    if (!pair) throw std::runtime_error("no key pair");
    return *pair;
}

}  // namespace tphcq::test
