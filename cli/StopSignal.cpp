// The stop request behind Ctrl-C and the other termination signals.
#include "StopSignal.h"

#include "Console.h"
#include "TerminationSignals.h"

#include <csignal>

// Turns termination signals into a flag that a command polls through Requested(): Received calls
// OnSignal, which sets m_requested and announces the stop.
TStopSignal::TStopSignal() : m_signals(new TTerminationSignals(true, this)) {
    connect(m_signals, &TTerminationSignals::Received, this, &TStopSignal::OnSignal);
}

TStopSignal::~TStopSignal() = default;

void TStopSignal::OnSignal(int signo) {
    // The flag is not cleared again, so the message appears once.
    if (m_requested)
        return;
    m_requested = true;
    Console::Error(
        signo == SIGINT
            ? QStringLiteral("stopping at the next safe point (Ctrl-C again ends at once)")
            : QStringLiteral("%1: stopping at the next safe point")
                  .arg(TTerminationSignals::Name(signo)));
}
