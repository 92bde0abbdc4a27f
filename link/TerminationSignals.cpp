// The self-pipe behind the termination signals.
#include "TerminationSignals.h"

#include "SerialPort.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

int g_pipe[2] = {-1, -1};
struct sigaction g_previous[std::size(kSignals)]{};
volatile sig_atomic_t g_endOnSecond = 0;
volatile sig_atomic_t g_received = 0;

void OnSignal(int signo) {
    // Only async-signal-safe work here.
    if (g_endOnSecond && g_received) {
        TSerialPort::GiveBackLines();
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        sigaction(signo, &byDefault, nullptr);
        raise(signo); // delivered, and ends the program, as soon as this handler returns
        return;
    }
    g_received = 1;
    const char byte = char(signo);
    // A full pipe already holds a request.
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
}

} // namespace

TTerminationSignals::TTerminationSignals(bool endOnSecond, QObject* parent) : QObject(parent) {
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_endOnSecond = endOnSecond;
    g_received = 0;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { Drain(); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (const int signo : kSignals)
        sigaddset(&action.sa_mask, signo);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &action, &g_previous[i]);
}

TTerminationSignals::~TTerminationSignals() {
    if (g_pipe[0] < 0)
        return;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &g_previous[i], nullptr);
    delete m_notifier;
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

QString TTerminationSignals::Name(int signo) {
    switch (signo) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    }
    return QStringLiteral("signal %1").arg(signo);
}

void TTerminationSignals::Drain() {
    char bytes[16];
    for (;;) {
        const ssize_t n = read(g_pipe[0], bytes, sizeof bytes);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i)
            emit Received(int(static_cast<unsigned char>(bytes[i])));
    }
}
