// The socket between the lock guard and its keeper: short text lines both ways, and a way to
// start the other process. Messages:
//   "windows ID ID ..."  my cover windows, one per X screen (hexadecimal X ids), sent by each side
//                        as soon as they exist
//   "ready"              guard -> keeper: a new guard covers; let go of the grabs
//   "released"           keeper -> guard: the grabs are free; take them now
//   "unlocked"           guard -> keeper: the right password was typed; take your covers down
// End of file means the other process has died.
#pragma once

#include <X11/Xlib.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orbo::guard {

class PeerLink {
public:
    explicit PeerLink(int fd = -1) : fd_(fd) {}
    ~PeerLink() { close(); }
    PeerLink(const PeerLink&) = delete;
    PeerLink& operator=(const PeerLink&) = delete;

    int fd() const { return fd_; }
    bool connected() const { return fd_ >= 0; }
    void adopt(int fd);
    void close();
    bool send(const std::string& line);
    // The complete lines that have arrived; *closed becomes true at end of file or on an error.
    std::vector<std::string> receive(bool* closed);
    // Waits up to `ms` for the other side to close its end (it exits); true when it did.
    bool waitForClose(int ms);

private:
    int fd_ = -1;
    std::string pending_;
};

// "windows 0x... 0x..." and back.
std::string windowsMessage(const std::vector<Window>& windows);
std::vector<Window> parseWindows(const std::string& list);
std::string windowList(const std::vector<Window>& windows); // "0x..,0x.."

// Starts this same program (/proc/self/exe) with `args`, its end of a new socket pair on fd 3;
// our end goes into *ours. The pid, or -1.
pid_t spawnPeer(const std::vector<std::string>& args, int* ours);

// "exit 3", "signal 11", or "running" when it has not ended yet (reaped when it has).
std::string reapPeer(pid_t pid);

} // namespace orbo::guard
