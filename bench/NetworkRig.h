// What the network benchmarks share: a proxy that holds every answer for a round-trip time, as
// a network of that round trip would, and kq6ctl run as a user runs it while this process's
// event loop (where the proxy lives) goes on.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <deque>

namespace NetworkRig {

// Forwards TCP connections to target, holding what comes back for the round-trip time. For a
// dialogue that waits for each answer this is what a network of that round-trip time costs,
// whichever way the delay lies; all on one side keeps it to whole milliseconds of the timer.
class TDelayProxy : public QObject {
public:
    TDelayProxy(quint16 target, int roundTripMs) : m_target(target), m_delayMs(roundTripMs) {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] { Accept(); });
    }
    quint16 Port() const { return m_server.serverPort(); }

private:
    struct TDirection {
        QTcpSocket* To = nullptr;
        int DelayMs = 0;
        std::deque<std::pair<qint64, QByteArray>> Queue;
        QTimer Timer;
    };

    void Accept() {
        QTcpSocket* client = m_server.nextPendingConnection();
        auto* server = new QTcpSocket(client);
        for (QTcpSocket* s : {client, server})
            s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto* up = new TDirection; // client -> server
        auto* down = new TDirection;
        up->To = server;
        down->To = client;
        up->DelayMs = 0;
        down->DelayMs = m_delayMs;
        for (TDirection* d : {up, down}) {
            d->Timer.setSingleShot(true);
            d->Timer.setTimerType(Qt::PreciseTimer);
            connect(&d->Timer, &QTimer::timeout, client, [this, d] { Release(d); });
        }
        connect(client, &QTcpSocket::readyRead, client,
                [this, client, up] { Hold(up, client->readAll()); });
        connect(server, &QTcpSocket::readyRead, client,
                [this, server, down] { Hold(down, server->readAll()); });
        // The client's end is passed on once what it sent has gone out; the rest is left to
        // the end of the run.
        connect(client, &QTcpSocket::disconnected, client,
                [server] { server->disconnectFromHost(); });
        connect(server, &QTcpSocket::disconnected, client,
                [client] { client->disconnectFromHost(); });
        server->connectToHost(QHostAddress::LocalHost, m_target);
    }

    void Hold(TDirection* d, const QByteArray& bytes) {
        if (d->DelayMs == 0 && d->Queue.empty()) {
            d->To->write(bytes);
            d->To->flush();
            return;
        }
        d->Queue.emplace_back(m_clock.nsecsElapsed() / 1000000 + d->DelayMs, bytes);
        if (!d->Timer.isActive())
            d->Timer.start(int(
                std::max<qint64>(0, d->Queue.front().first - m_clock.nsecsElapsed() / 1000000)));
    }

    void Release(TDirection* d) {
        const qint64 now = m_clock.nsecsElapsed() / 1000000;
        while (!d->Queue.empty() && d->Queue.front().first <= now) {
            d->To->write(d->Queue.front().second);
            d->Queue.pop_front();
        }
        d->To->flush();
        if (!d->Queue.empty())
            d->Timer.start(int(std::max<qint64>(0, d->Queue.front().first - now)));
    }

    QTcpServer m_server;
    quint16 m_target;
    int m_delayMs;
    QElapsedTimer m_clock{[] {
        QElapsedTimer t;
        t.start();
        return t;
    }()};
};

struct TProgramRun {
    int Status = -1;
    double Seconds = 0;
    QString Err;
};

// kq6ctl as a user runs it, with this process's event loop running (the proxy lives here).
inline TProgramRun Kq6ctl(const QStringList& args) {
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(KQ6CTL_PATH), args);
    loop.exec();
    TProgramRun run;
    run.Seconds = clock.nsecsElapsed() / 1e9;
    run.Status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.Err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return run;
}

} // namespace NetworkRig
