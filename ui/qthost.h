// The real window system behind the Host interface: Qt message and input boxes, a throttled event pump.
#pragma once
#include <QString>
#include <chrono>

#include "app/host.h"

namespace hm {

class QtHost : public Host {
public:
    int MsgBox(const std::string& prompt, int buttons, const std::string& title) override;
    std::string InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText) override;
    void DoEvents() override;
    Clock::time_point Now() override { return Clock::now(); }
    void Sleep(int milliseconds) override;
    void Quit(int status) override;

private:
    std::chrono::steady_clock::time_point lastPump_{};
};

// Qt strings from and to the program's single-byte Windows-1252 text.
QString FromText(const std::string& s);
std::string ToText(const QString& s);
}
