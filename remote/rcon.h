// The game server's remote console: one exchange of UDP datagrams with the server. The socket is connected to the
// configured server, so the kernel hands it only that server's datagrams; datagrams from any other address or port
// are never read. Waiting goes through the host (yield, sleep), so the window keeps painting and tests can drive a
// fake clock.
#pragma once
#include <string>

namespace hm {

struct App;

// The last error the socket reported (an ICMP answer such as "connection refused", a failed send).
struct RconError {
    int Number = 0;
    std::string Description;
    long Scode = 0;
    std::string Source;
};

// The most of one reply that is kept: four times the largest datagram. A server (or anyone with its address)
// flooding the console cannot make the reply, and the console line that shows it, any larger.
inline constexpr size_t kRconReplyLimit = 4 * 65536;

// One remote-console socket and what it collected. Closed when destroyed.
struct RconSocket {
    RconSocket() = default;
    ~RconSocket();
    RconSocket(const RconSocket&) = delete;
    RconSocket& operator=(const RconSocket&) = delete;

    int fd = -1;                 // the UDP socket, connected to the server; -1 when closed
    std::string RconReply;       // the reply collected for the command in progress, at most kRconReplyLimit
    size_t RconDropped = 0;      // the bytes of that reply dropped past kRconReplyLimit
    RconError RconLastError;     // the last error the socket reported
};

// The request datagram: four 0xFF bytes, "rcon ", the password without blanks at its ends, a blank, the command.
std::string RconRequest(const std::string& password, const std::string& command);

// The remote port of a port text: its leading number (as typed, "27960abc" gives 27960, "" gives 0), rounded.
long RconPortOf(const std::string& portText);

// Addresses the server (a host name or a dotted address; IPv4 preferred) and opens a UDP socket connected to it.
// Clears RconReply, RconDropped and RconLastError. False when the name does not resolve, the port is out of range
// or the socket cannot be set up.
bool ConnectToRcon(App& app, RconSocket& rcon, const std::string& Port, const std::string& IpAddress);

// Sends Command with the password of RconPassword and collects the reply: after a settle of 11 rounds of 20 ms
// (whatever arrives then is dropped), sends the request and polls in rounds 0 to HundredMilliSecsTimeOut, 100 ms
// apart; from round MinWaitTimeMilliSecs on (a count of rounds) a collected reply ends the wait. ReturnString
// receives the reply (untouched when the send fails). True when a reply came before the last round and does not
// begin with "Rcon Error :".
bool SendToRcon(App& app, RconSocket& rcon, const std::string& Command, std::string& ReturnString,
                int HundredMilliSecsTimeOut, int MinWaitTimeMilliSecs);

// Closes the socket.
void DisconnectRcon(RconSocket& rcon);

// One yield to the window system, then the datagrams that have arrived are taken (RconWinsock_DataArrival), a
// bounded number per yield so that a flood cannot hold the program here, and every error the socket reports is
// recorded (RconWinsock_Error).
void RconYield(App& app, RconSocket& rcon);

// A datagram that arrived: its payload is appended to RconReply ("print" replies lose the marker, "print" and the
// line break; short marked replies lose the marker; anything else is taken whole) up to kRconReplyLimit; the rest
// is dropped and counted in RconDropped. readOk false: the datagram could not be read, and RconReply becomes
// "Rcon Error :" with the last error's description (or "Unknown").
void RconWinsock_DataArrival(RconSocket& rcon, bool readOk, const std::string& datagram);
// An error the socket reported: recorded, nothing else.
void RconWinsock_Error(RconSocket& rcon, int number, const std::string& description, long scode,
                       const std::string& source);

} // namespace hm
