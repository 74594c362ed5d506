// A scripted game server for remote-console tests: a UDP socket on 127.0.0.1 that, at every yield of the scripted
// host, takes the requests that arrived and sends the replies its script gives, each at a set time after the
// request (on the host's fake clock). Replies can also come from a second socket, a stranger at another port.
// And a pacer that makes the scripted host's sleeps take real time, for peers that run on their own.
#pragma once
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/testing.h"

namespace hm::test {

inline const std::string kFF = "\xFF\xFF\xFF\xFF";

// A reply datagram in the game servers' "print" form.
inline std::string PrintDatagram(const std::string& text) { return kFF + "print\n" + text; }

// A UDP socket bound to a free port of 127.0.0.1.
class UdpEndpoint {
public:
    UdpEndpoint() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t n = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    ~UdpEndpoint() { close(fd_); }
    UdpEndpoint(const UdpEndpoint&) = delete;
    UdpEndpoint& operator=(const UdpEndpoint&) = delete;
    int fd() const { return fd_; }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A port of 127.0.0.1 on which nothing listens (free when this returns).
inline int ClosedPort() {
    UdpEndpoint e;
    return e.port();
}

class ScriptedPeer {
public:
    struct Reply {
        int afterMs = 0;              // after the request, on the host's clock
        std::string datagram;
        bool fromStranger = false;    // sent from another port of 127.0.0.1
    };
    // The replies to one request (its password and command); none is silence.
    using Script = std::function<std::vector<Reply>(const std::string& password, const std::string& command)>;

    ScriptedPeer(ScriptedHost& host, Script script) : host_(host), script_(std::move(script)) { Arm(); }
    ~ScriptedPeer() { host_.atNextYield = nullptr; }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    int port() const { return server_.port(); }
    std::string portText() const { return std::to_string(port()); }
    // Every request received, whole, and the commands in them.
    std::vector<std::string> requests, commands;

private:
    struct Pending {
        Clock::time_point due;
        Reply reply;
    };

    void Arm() {
        host_.atNextYield = [this] {
            Pump();
            Arm();
        };
    }

    void Pump() {
        char buffer[65536];
        for (;;) {
            sockaddr_in from{};
            socklen_t n = sizeof from;
            const ssize_t got = recvfrom(server_.fd(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &n);
            if (got < 0) break;
            client_ = from;
            const std::string request(buffer, static_cast<size_t>(got));
            requests.push_back(request);
            // marker, "rcon ", the password, a blank, the command
            const std::string rest = request.size() >= 9 ? request.substr(9) : std::string();
            const size_t blank = rest.find(' ');
            const std::string password = rest.substr(0, blank);
            const std::string command = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
            commands.push_back(command);
            for (const Reply& r : script_(password, command))
                pending_.push_back({host_.now + std::chrono::milliseconds(r.afterMs), r});
        }
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->due > host_.now) {
                ++it;
                continue;
            }
            const int fd = it->reply.fromStranger ? stranger_.fd() : server_.fd();
            sendto(fd, it->reply.datagram.data(), it->reply.datagram.size(), 0,
                   reinterpret_cast<const sockaddr*>(&client_), sizeof client_);
            it = pending_.erase(it);
        }
    }

    ScriptedHost& host_;
    Script script_;
    UdpEndpoint server_, stranger_;
    sockaddr_in client_{};
    std::vector<Pending> pending_;
};

// Keeps the wall clock at least as far on as the scripted host's clock, so that the transport's sleeps take real
// time and a peer running on its own (a real server, a thread) gets to answer.
class RealTimePacer {
public:
    explicit RealTimePacer(ScriptedHost& host) : host_(host), fakeStart_(host.now) { Arm(); }
    ~RealTimePacer() { host_.atNextYield = nullptr; }
    RealTimePacer(const RealTimePacer&) = delete;
    RealTimePacer& operator=(const RealTimePacer&) = delete;

private:
    void Arm() {
        host_.atNextYield = [this] {
            std::this_thread::sleep_until(realStart_ + (host_.now - fakeStart_));
            Arm();
        };
    }
    ScriptedHost& host_;
    Clock::time_point fakeStart_;
    std::chrono::steady_clock::time_point realStart_ = std::chrono::steady_clock::now();
};

} // namespace hm::test
