// The running simulator: one thread, one poll loop over the pseudo-terminal, the control
// input and the timers of the line, the speed watch and the boot-loader announcement.
#pragma once

#include "BootLoader.h"
#include "Device.h"
#include "Options.h"
#include "Pty.h"
#include "Recorder.h"
#include "Wire.h"

#include <string>
#include <vector>

class Simulator {
public:
    explicit Simulator(const Options& options);

    // Creates the adapter and prints PORT, PTY and READY. False with a message on failure.
    bool Start(std::string& error);
    // Runs until quit, SIGTERM or SIGINT; returns the exit status.
    int Run();

private:
    // Line and protocol.
    void CheckSpeed(int64_t nowNs);
    void ReadLine(int64_t nowNs);
    void TakeArrived(int64_t nowNs);
    void TakeByte(uint8_t byte, int64_t nowNs);
    void PacketByte(uint8_t byte, int64_t nowNs);
    void PacketLine(const std::string& line, int64_t nowNs);
    void BootByte(uint8_t byte, int64_t nowNs);
    void SendReply(const Reply& reply, int64_t nowNs);
    void SendBoot(const Bytes& bytes, int64_t nowNs);
    void Announce(int64_t nowNs);
    void EnterBootMode(int64_t nowNs);
    // The line no longer runs at the boot loader's speed.
    void LeaveBootSpeed();
    void Vanish();
    bool Return(std::string& error);

    // Control input (Control.cpp).
    void ReadControl();
    void ControlLine(const std::string& line);
    void PrintLine(const std::string& line);
    void PrintPorts();

    Options Opts;
    int64_t StartNs;
    Pty Adapter;
    Wire Line;
    Recorder Record;
    Device Unit;
    BootLoader Loader;

    bool BootMode = false;
    bool Announced = false;    // the boot loader has sent 0x40 and not yet received "E"
    bool FlashChanged = false; // erased or written without an announcement ("--no-announce")
    int LastBaud = 0;
    int64_t NextSpeedCheckNs = 0;
    int64_t AnnounceAtNs = Wire::Never;
    std::string RxLine;
    bool RxLineOverflow = false;

    bool ControlOpen = true;
    std::string ControlBuffer;
    bool Quit = false;
    bool VanishPending = false;
    int64_t VanishLatestNs = 0;
};
