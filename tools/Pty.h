// The simulated serial adapter: a pseudo-terminal whose slave side the tool opens as its
// port, optionally reached through a symbolic link that looks like a serial device.
#pragma once

#include <string>

class Pty {
public:
    Pty() = default;
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // Creates the pseudo-terminal in raw mode at 57600 baud. The slave side stays open in
    // this process for as long as the adapter exists, so that the master never sees a
    // hang-up when the tool closes its end, and so that the line speed the tool sets can
    // be read back.
    bool Open(std::string& error);

    // Places a link at path; an empty path asks for the first free /dev/ttyV<n>, if /dev
    // is writable (no link otherwise).
    bool MakeLink(const std::string& path, std::string& error);

    // Closes both sides and removes the link, as if the adapter were unplugged. The link
    // path is remembered for Open + RestoreLink.
    void Close();
    void RemoveLink();
    bool RestoreLink(std::string& error);

    bool IsOpen() const { return Master >= 0; }
    int MasterFd() const { return Master; }
    const std::string& SlavePath() const { return Slave; }
    const std::string& LinkPath() const { return Link; }
    // What the tool opens: the link if there is one, else the slave device.
    std::string PortPath() const { return Link.empty() ? Slave : Link; }

    // The output speed currently set on the line, in baud (0 if unknown).
    int Baud() const;

    // Bytes written to the line that the tool has not read yet.
    int Unread() const;

private:
    int Master = -1;
    int SlaveHold = -1;
    std::string Slave;
    std::string Link;
    bool LinkPlaced = false;
};
