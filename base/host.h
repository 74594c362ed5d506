// The window system as the program logic sees it: modal boxes, the message loop, the clock.
// QtHost (ui/) implements it for the real program; tests use a scripted host.
#pragma once
#include <chrono>
#include <string>

namespace hm {

// Message-box button sets and answers, as the callers pass and test them. vbDefaultButton2, added to a set, makes
// its second button (No of Yes/No) the one that Enter presses.
enum MsgButtons : int { vbOKOnly = 0, vbYesNoCancel = 3, vbYesNo = 4, vbDefaultButton2 = 256 };
// The button set of a buttons value, without the default-button choice.
inline int ButtonSet(int buttons) { return buttons & 0xFF; }
enum MsgAnswer : int { vbOK = 1, vbCancel = 2, vbYes = 6, vbNo = 7 };

using Clock = std::chrono::system_clock;

class Host {
public:
    virtual ~Host() = default;
    // A modal message box; returns the button pressed (vbOK, vbCancel, vbYes, vbNo).
    virtual int MsgBox(const std::string& prompt, int buttons, const std::string& title) = 0;
    // A modal input box; Cancel returns "".
    virtual std::string InputBox(const std::string& prompt, const std::string& title,
                                 const std::string& defaultText) = 0;
    // Lets the window system paint and handle pending events.
    virtual void DoEvents() = 0;
    virtual Clock::time_point Now() = 0;
    virtual void Sleep(int milliseconds) = 0;
    // Asks the program to end with this status once control returns to the event loop.
    virtual void Quit(int status) = 0;

    // The modal boxes open now. A box runs a message loop of its own, which goes on delivering timer ticks and
    // clicks to the window under it while the handler that asked waits for the answer.
    int OpenBoxes() const { return openBoxes_; }

protected:
    // Held by an implementation for as long as one of its boxes is open.
    class BoxOpen {
    public:
        explicit BoxOpen(Host& host) : host_(host) { ++host_.openBoxes_; }
        ~BoxOpen() { --host_.openBoxes_; }
        BoxOpen(const BoxOpen&) = delete;
        BoxOpen& operator=(const BoxOpen&) = delete;

    private:
        Host& host_;
    };

private:
    int openBoxes_ = 0;
};

// A host with no window system: boxes answer at once (OK / No / ""), the clock is the real one.
class HeadlessHost : public Host {
public:
    int MsgBox(const std::string&, int buttons, const std::string&) override {
        return ButtonSet(buttons) == vbOKOnly ? vbOK : vbNo;
    }
    std::string InputBox(const std::string&, const std::string&, const std::string&) override { return ""; }
    void DoEvents() override {}
    Clock::time_point Now() override { return Clock::now(); }
    void Sleep(int) override {}
    void Quit(int status) override { quitStatus = status; quitRequested = true; }
    bool quitRequested = false;
    int quitStatus = 0;
};

} // namespace hm
