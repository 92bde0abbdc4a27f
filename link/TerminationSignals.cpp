// The self-pipe behind the termination signals.
#include "TerminationSignals.h"

#include "KeptErrno.h"
#include "SerialPort.h"

#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
// A repeat of the signal last passed on, within this time of it or of the report it brought,
// is the same request: under timeout(1) one Ctrl-C arrives twice, from the terminal and
// forwarded, and a terminal that closes may send its hang-up more than once.
constexpr std::int64_t kRepeatNs = 1'000'000'000;

int g_pipe[2] = {-1, -1};
struct sigaction g_previous[std::size(kSignals)]{};
bool g_installed[std::size(kSignals)]{};
volatile sig_atomic_t g_endOnSecond = 0;
// Shared between the handler and the UI thread: lock-free atomics are safe in both.
std::atomic<int> g_lastSignal{0};
std::atomic<std::int64_t> g_lastAtNs{0};
static_assert(std::atomic<int>::is_always_lock_free &&
              std::atomic<std::int64_t>::is_always_lock_free);

std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now); // async-signal-safe
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The shell's rule: a signal that was ignored when the program started (nohup, a job started
// with & from a script) stays ignored. A request to end, SIGTERM, is always heard.
bool KeepsInheritedIgnore(int signo) {
    return signo != SIGTERM;
}

void OnSignal(int signo) {
    // Only async-signal-safe work here; the pipe may be full, and the write fail.
    const TKeptErrno keptErrno;
    const int last = g_lastSignal.load();
    if (last != 0) {
        if (signo == last && MonotonicNs() - g_lastAtNs.load() < kRepeatNs)
            return;
        if (g_endOnSecond) {
            TSerialPort::GiveBackLines();
            struct sigaction byDefault {};
            byDefault.sa_handler = SIG_DFL;
            sigemptyset(&byDefault.sa_mask);
            sigaction(signo, &byDefault, nullptr);
            raise(signo); // delivered, and ends the program, as soon as this handler returns
            return;
        }
    }
    g_lastSignal.store(signo);
    g_lastAtNs.store(MonotonicNs());
    const char byte = char(signo);
    // A full pipe already holds a request.
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
}

} // namespace

TTerminationSignals::TTerminationSignals(bool endOnSecond, QObject* parent) : QObject(parent) {
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_endOnSecond = endOnSecond;
    g_lastSignal = 0;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { Drain(); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (const int signo : kSignals)
        sigaddset(&action.sa_mask, signo);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction inherited {};
        sigaction(kSignals[i], nullptr, &inherited);
        g_installed[i] = !(inherited.sa_handler == SIG_IGN && KeepsInheritedIgnore(kSignals[i]));
        if (g_installed[i])
            sigaction(kSignals[i], &action, &g_previous[i]);
    }
}

TTerminationSignals::~TTerminationSignals() {
    if (g_pipe[0] < 0)
        return;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        if (g_installed[i])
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
        for (ssize_t i = 0; i < n; ++i) {
            emit Received(int(static_cast<unsigned char>(bytes[i])));
            // The request has been answered (a stop reported, a window closed): a repeat
            // that follows the answer closely was sent with the first.
            g_lastAtNs = MonotonicNs();
        }
    }
}
