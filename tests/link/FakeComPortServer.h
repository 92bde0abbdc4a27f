// A serial server for the network line's tests, on 127.0.0.1 in the test's own event loop:
// telnet with the com-port option, and a model of its serial port's time. Bytes go out on its
// port at the speed set, ten bits each; a speed change that comes while bytes are still on the
// wire is refused (answered with the speed in use), as a port that cannot change under a byte
// would; a confirmation may be held back for a while, as by a station far away. It can stop
// reading, agree to binary or not, and suspend the client's sending.
#pragma once

#include <QElapsedTimer>

#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cerrno>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class TFakeComPortServer : public QObject {
public:
    // What went out on the port, at which speed.
    struct TSegment {
        int Baud = 0;
        QByteArray Bytes;
    };

    bool AgreeBinary = true;
    int ConfirmDelayMs = 0;
    bool Reading = true;
    // Reads the connection at the port's pace (what leaves the port in each 10 ms), from a
    // small receive buffer, so that the client's last bytes wait on their way.
    bool PacedReading = false;

    QList<TSegment> Data;
    QList<int> SpeedRequests;
    QList<int> SpeedAnswers;
    int Connections = 0;
    bool Ended = false; // the client's end of the connection came
    // It came as a reset: a serial server then drops what it has not yet sent to its port,
    // as ser2net does, where a close lets it finish first.
    bool Reset = false;

    TFakeComPortServer() {
        m_clock.start();
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] { Accept(); });
        connect(&m_pace, &QTimer::timeout, this, [this] { ReadSome(); });
    }

    ~TFakeComPortServer() override {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    quint16 Port() const { return m_server.serverPort(); }
    QString Url() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(Port()); }

    QByteArray AllData() const {
        QByteArray all;
        for (const TSegment& s : Data)
            all += s.Bytes;
        return all;
    }
    int Baud() const { return m_baud; }

    void Suspend() { SendComPort(108, {}); }
    void Resume() { SendComPort(109, {}); }
    void StopReading() { Reading = false; }
    // Bytes of the device's, to the client.
    void SendData(const QByteArray& bytes) { Send(bytes); }
    // A modem-state notice, in the client's system buffer when this returns (on the loopback
    // a send is delivered at once), without a turn of the event loop.
    void NoticeNow() {
        const int fd = m_peer ? int(m_peer->socketDescriptor()) : m_fd;
        if (fd >= 0)
            ::send(fd, "\xff\xfa\x2c\x6b\x00\xff\xf0", 7, MSG_NOSIGNAL);
    }

private:
    void Accept() {
        QTcpSocket* peer = m_server.nextPendingConnection();
        if (m_peer || m_fd >= 0) {
            peer->abort();
            peer->deleteLater();
            return;
        }
        ++Connections;
        peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (PacedReading) {
            // Its own reads on the connection, which tell a reset from a close.
            const int small = 2048;
            m_fd = ::dup(int(peer->socketDescriptor()));
            setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            peer->abort();
            peer->deleteLater();
            m_pace.start(10);
            return;
        }
        m_peer = peer;
        connect(peer, &QTcpSocket::readyRead, this, [this] {
            if (Reading)
                Parse(m_peer->readAll());
        });
        connect(peer, &QTcpSocket::disconnected, this, [this] {
            Ended = true;
            m_peer->deleteLater();
            m_peer = nullptr;
        });
    }

    // Takes what came at once, as a serial server does, and passes on to its port what
    // leaves it in 10 ms. A close lets it finish; a reset drops what has not yet left.
    void ReadSome() {
        if (m_fd < 0 || !Reading)
            return;
        char buffer[4096];
        ssize_t n = 0;
        while (!m_peerClosed && (n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            m_inbox += QByteArray(buffer, qsizetype(n));
        if (!m_peerClosed && n == 0)
            m_peerClosed = true;
        else if (!m_peerClosed && n < 0 && errno != EAGAIN)
            Drop();
        const qsizetype now = std::min<qsizetype>(m_inbox.size(), std::max(1, m_baud / 1000));
        Parse(m_inbox.left(now));
        m_inbox.remove(0, now);
        if (m_peerClosed && m_inbox.isEmpty())
            End();
    }

    void Drop() {
        Reset = true;
        m_inbox.clear();
        End();
    }

    void End() {
        Ended = true;
        m_pace.stop();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    void Send(const QByteArray& bytes) {
        if (m_peer)
            m_peer->write(bytes);
        else if (m_fd >= 0 &&
                 ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) < 0 &&
                 errno == ECONNRESET)
            Drop();
    }

    void SendComPort(quint8 command, const QByteArray& value) {
        QByteArray out("\xff\xfa\x2c", 3);
        out += char(command);
        out += value;
        out += QByteArray("\xff\xf0", 2);
        Send(out);
    }

    void OnWire(char c) {
        if (Data.isEmpty() || Data.last().Baud != m_baud)
            Data << TSegment{m_baud, {}};
        Data.last().Bytes += c;
        const qint64 now = m_clock.nsecsElapsed();
        m_wireFreeNs = std::max(m_wireFreeNs, now) + 10 * 1000000000LL / m_baud;
    }

    void Parse(const QByteArray& bytes) {
        for (const char ch : bytes) {
            const quint8 c = quint8(ch);
            switch (m_state) {
            case 0: // data
                if (c == 0xFF)
                    m_state = 1;
                else if (!(c == 0 && m_cr && !m_binaryFromClient))
                    OnWire(ch);
                m_cr = c == 0x0D;
                break;
            case 1: // after IAC
                m_state = 0;
                if (c == 0xFF) {
                    OnWire(ch);
                } else if (c >= 251) {
                    m_verb = c;
                    m_state = 2;
                } else if (c == 250) {
                    m_sb.clear();
                    m_state = 3;
                }
                break;
            case 2: // option
                Option(m_verb, c);
                m_state = 0;
                break;
            case 3: // subnegotiation
                if (c == 0xFF)
                    m_state = 4;
                else
                    m_sb += ch;
                break;
            case 4:
                if (c == 0xFF) {
                    m_sb += ch;
                    m_state = 3;
                } else {
                    Subnegotiation();
                    m_state = 0;
                }
                break;
            }
        }
    }

    void Option(quint8 verb, quint8 option) {
        if (option == 0 && AgreeBinary) {
            if (verb == 251 && !m_binaryFromClient) { // WILL BINARY: DO
                m_binaryFromClient = true;
                Send(QByteArray("\xff\xfd\x00", 3));
            } else if (verb == 253 && !m_binaryToClient) { // DO BINARY: WILL
                m_binaryToClient = true;
                Send(QByteArray("\xff\xfb\x00", 3));
            }
        } else if (option == 44 && verb == 251) {
            Send(QByteArray("\xff\xfd\x2c", 3));
        }
    }

    void Subnegotiation() {
        if (m_sb.size() < 2 || quint8(m_sb.at(0)) != 44)
            return;
        const quint8 command = quint8(m_sb.at(1));
        const QByteArray value = m_sb.mid(2);
        if (command == 1 && value.size() == 4) {
            const int asked = int(quint8(value[0])) << 24 | int(quint8(value[1])) << 16 |
                              int(quint8(value[2])) << 8 | int(quint8(value[3]));
            SpeedRequests << asked;
            // A port cannot change its speed under a byte that is still going out.
            if (m_clock.nsecsElapsed() >= m_wireFreeNs)
                m_baud = asked;
            const int answer = m_baud;
            const QByteArray bytes = value.left(0) + char(answer >> 24) + char(answer >> 16) +
                                     char(answer >> 8) + char(answer);
            QTimer::singleShot(ConfirmDelayMs, this, [this, answer, bytes] {
                SpeedAnswers << answer;
                SendComPort(101, bytes);
            });
        } else if (command >= 2 && command <= 5 && value.size() == 1) {
            SendComPort(quint8(command + 100), value);
        }
    }

    QTcpServer m_server;
    QTcpSocket* m_peer = nullptr;
    int m_fd = -1; // the connection, read here at the port's pace
    QByteArray m_inbox;
    bool m_peerClosed = false;
    QTimer m_pace;
    QElapsedTimer m_clock;
    qint64 m_wireFreeNs = 0;
    int m_baud = 57600;
    int m_state = 0;
    quint8 m_verb = 0;
    QByteArray m_sb;
    bool m_cr = false;
    bool m_binaryFromClient = false;
    bool m_binaryToClient = false;
};
