// The real window system behind the Host interface: Qt message and input boxes, a throttled event pump, the end
// of the program.
#pragma once
#include <QString>
#include <chrono>

#include "base/host.h"

class QFontMetrics;

namespace hm {

struct App;

class QtHost : public Host {
public:
    // The program whose console takes the boxes of an unattended run.
    void setApp(App* app) { app_ = app; }

    // In automatic mode no box waits for a click: the box goes to the console as ShowMessage writes it, and takes
    // the automatic answer (No; OK for a box with OK alone).
    int MsgBox(const std::string& prompt, int buttons, const std::string& title) override;
    // In automatic mode: "" (as Cancel).
    std::string InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText) override;
    void DoEvents() override;
    Clock::time_point Now() override { return Clock::now(); }
    void Sleep(int milliseconds) override;
    // From the event loop: the loop ends with this status. From inside an operation that yields (a job whose
    // window was closed and the quit confirmed): the program ends at once. Before the loop runs: main() sees
    // quitRequested() and returns the status.
    void Quit(int status) override;

    bool quitRequested() const { return quitRequested_; }
    int quitStatus() const { return quitStatus_; }

private:
    App* app_ = nullptr;
    std::chrono::steady_clock::time_point lastPump_{};
    int pumpDepth_ = 0;
    bool quitRequested_ = false;
    int quitStatus_ = 0;
};

// The least width of an input box: wide enough for its whole title (and its prompt) to show.
int InputBoxWidth(const QFontMetrics& metrics, const QString& title, const QString& prompt);

// Qt strings from and to the program's single-byte Windows-1252 text.
QString FromText(const std::string& s);
std::string ToText(const QString& s);
}
