// The remote-console transport: the UDP socket, the request datagram, the reply assembly and the polling rounds.
#include "remote/rcon.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/core.h"

namespace hm {

namespace {

constexpr char kMarker[] = "\xFF\xFF\xFF\xFF";
constexpr size_t kMarkerLen = 4;
constexpr const char* kRconErrorPrefix = "Rcon Error :";
constexpr int kSettleRounds = 11;
constexpr int kSettleMs = 20;
constexpr int kRoundMs = 100;
// Larger than any UDP payload, so a datagram that does not fit was cut and cannot be read.
constexpr size_t kDatagramBuffer = 65536;
// Datagrams taken at one yield: more wait in the socket for the next one (or are dropped by the kernel), so that
// a flood arriving as fast as it is read cannot keep the program from its polling rounds.
constexpr int kDatagramsPerYield = 256;

bool StartsWithMarker(const std::string& d) { return d.compare(0, kMarkerLen, kMarker, kMarkerLen) == 0; }

// The errors a UDP socket reports for an earlier datagram (ICMP answers); they are the socket's error event, not a
// failure to read a datagram.
bool IsAsynchronousError(int e) {
    return e == ECONNREFUSED || e == EHOSTUNREACH || e == ENETUNREACH || e == EHOSTDOWN || e == ENETDOWN ||
           e == ETIMEDOUT || e == EPROTO;
}

void RecordErrno(RconSocket& rcon, int e, const char* source) {
    RconWinsock_Error(rcon, e, std::strerror(e), e, source);
}

// The addresses of a host, IPv4 first (game servers listen on IPv4; a name such as "localhost" may also give ::1).
const addrinfo* PreferredAddress(const addrinfo* list) {
    for (const addrinfo* a = list; a; a = a->ai_next)
        if (a->ai_family == AF_INET) return a;
    return list;
}

} // namespace

RconSocket::~RconSocket() { DisconnectRcon(*this); }

std::string RconRequest(const std::string& password, const std::string& command) {
    return std::string(kMarker, kMarkerLen) + "rcon " + Trim(password) + " " + command;
}

long RconPortOf(const std::string& portText) {
    const double v = LeadingNumber(portText);
    if (!(v > -2147483648.5 && v < 2147483647.5)) return -1;   // beyond a 32-bit port number: no port
    return std::lrint(v);
}

bool ConnectToRcon(App& app, RconSocket& rcon, const std::string& Port, const std::string& IpAddress) {
    rcon.RconLastError = RconError{};
    rcon.RconReply.clear();
    rcon.RconDropped = 0;
    const long port = RconPortOf(Port);
    if (port < 0 || port > 65535 || IpAddress.empty()) return false;
    if (rcon.fd < 0) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_DGRAM;
        hints.ai_protocol = IPPROTO_UDP;
        addrinfo* found = nullptr;
        if (getaddrinfo(IpAddress.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
        const addrinfo* a = PreferredAddress(found);
        sockaddr_storage address{};
        std::memcpy(&address, a->ai_addr, a->ai_addrlen);
        const socklen_t length = a->ai_addrlen;
        const int family = a->ai_family;
        freeaddrinfo(found);
        if (family == AF_INET)
            reinterpret_cast<sockaddr_in*>(&address)->sin_port = htons(static_cast<uint16_t>(port));
        else if (family == AF_INET6)
            reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = htons(static_cast<uint16_t>(port));
        else
            return false;
        const int fd = socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
        if (fd < 0) return false;
        // Connected: the local port is chosen by the system, and only the server's datagrams are delivered.
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
            close(fd);
            return false;
        }
        rcon.fd = fd;
    }
    RconYield(app, rcon);
    return true;
}

void RconYield(App& app, RconSocket& rcon) {
    app.host.DoEvents();
    if (rcon.fd < 0) return;
    std::string buffer(kDatagramBuffer, '\0');
    for (int taken = 0; taken < kDatagramsPerYield;) {
        const ssize_t n = recv(rcon.fd, buffer.data(), buffer.size(), MSG_TRUNC);
        if (n >= 0) {
            ++taken;
            const bool whole = static_cast<size_t>(n) <= buffer.size();
            RconWinsock_DataArrival(rcon, whole, whole ? buffer.substr(0, static_cast<size_t>(n)) : std::string());
            continue;
        }
        const int e = errno;
        if (e == EINTR) continue;
        if (e == EAGAIN || e == EWOULDBLOCK) return;
        if (IsAsynchronousError(e)) {
            RecordErrno(rcon, e, "RconWinsock");
        } else {
            RconWinsock_DataArrival(rcon, false, std::string());
        }
        return;
    }
}

bool SendToRcon(App& app, RconSocket& rcon, const std::string& Command, std::string& ReturnString,
                int HundredMilliSecsTimeOut, int MinWaitTimeMilliSecs) {
    for (int i = 0; i < kSettleRounds; ++i) {
        RconYield(app, rcon);
        app.host.Sleep(kSettleMs);
    }
    rcon.RconReply.clear();
    rcon.RconDropped = 0;
    if (rcon.fd < 0) return false;
    const std::string request = RconRequest(app.frmMain.RconPassword.text, Command);
    if (send(rcon.fd, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) {
        RecordErrno(rcon, errno, "SendData");
        return false;
    }
    RconYield(app, rcon);
    int i = 0;
    for (; i <= HundredMilliSecsTimeOut; ++i) {
        RconYield(app, rcon);
        if (i >= MinWaitTimeMilliSecs && !rcon.RconReply.empty()) break;
        app.host.Sleep(kRoundMs);
    }
    ReturnString = rcon.RconReply;
    if (StartsWith(rcon.RconReply, kRconErrorPrefix)) return false;
    return i < HundredMilliSecsTimeOut;
}

void DisconnectRcon(RconSocket& rcon) {
    if (rcon.fd >= 0) close(rcon.fd);
    rcon.fd = -1;
}

void RconWinsock_DataArrival(RconSocket& rcon, bool readOk, const std::string& datagram) {
    if (!readOk) {
        rcon.RconReply = std::string(kRconErrorPrefix) +
                         (rcon.RconLastError.Number != 0 ? rcon.RconLastError.Description : std::string("Unknown"));
        return;
    }
    const size_t length = datagram.size();
    size_t payload = 0;
    if (length > 10 && StartsWithMarker(datagram) && datagram.compare(kMarkerLen, 5, "print") == 0)
        payload = 10;
    else if (length >= 5 && length <= 10 && StartsWithMarker(datagram))
        payload = kMarkerLen;
    const size_t room = kRconReplyLimit - std::min(rcon.RconReply.size(), kRconReplyLimit);
    const size_t kept = std::min(length - payload, room);
    rcon.RconReply.append(datagram, payload, kept);
    rcon.RconDropped += length - payload - kept;
}

void RconWinsock_Error(RconSocket& rcon, int number, const std::string& description, long scode,
                       const std::string& source) {
    rcon.RconLastError = RconError{number, description, scode, source};
}

} // namespace hm
