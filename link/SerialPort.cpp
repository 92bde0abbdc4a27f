// The serial port: the line named by the device, picked at the open.
#include "SerialPort.h"

#include "NetLine.h"
#include "PortKind.h"
#include "TermiosLine.h"

// Passes each call on to one of two line objects, picked from the device name at every Open and
// made when first needed. Without a current line, the queries answer false or empty and Write
// answers NotOpen.
TSerialPort::TSerialPort(QObject* parent) : QObject(parent) {}

TSerialPort::~TSerialPort() {
    Close();
}

// Runs once per line object, right after it is made; a second run would deliver every signal
// twice.
void TSerialPort::Adopt(TLine* line) {
    connect(line, &TLine::RxData, this, &TSerialPort::RxData);
    connect(line, &TLine::Note, this, &TSerialPort::Note);
    connect(line, &TLine::Advice, this, &TSerialPort::Advice);
}

bool TSerialPort::Open(QString* error) {
    Close();
    // A malformed name returns before a line is asked, so an earlier failure's answer must not
    // linger.
    m_failureIsNews = false;
    QString why;
    TNetPortName address;
    switch (PortKind::Of(m_device, &why, &address)) {
    case TPortKind::Malformed:
        if (error)
            *error = why;
        return false;
    case TPortKind::Network:
        if (!m_net) {
            m_net = std::make_unique<TNetLine>();
            Adopt(m_net.get());
        }
        m_net->SetAddress(address, m_device);
        m_line = m_net.get();
        break;
    case TPortKind::Local:
        if (!m_termios) {
            m_termios = std::make_unique<TTermiosLine>();
            Adopt(m_termios.get());
        }
        m_termios->SetPath(m_device);
        m_line = m_termios.get();
        break;
    }
    // Open may run the event loop, where a nested Close or Open changes m_line; the copy still
    // names the line this call started.
    TLine* line = m_line;
    if (line->Open(m_baudRate, error))
        return true;
    m_failureIsNews = line->FailureIsNews();
    // Unless another Open from inside the wait has the port now.
    if (m_line == line && !line->Active())
        m_line = nullptr;
    return false;
}

bool TSerialPort::Active() const {
    return m_line && m_line->Active();
}

bool TSerialPort::Lost() const {
    return m_line && m_line->Lost();
}

QString TSerialPort::LostReason() const {
    return m_line ? m_line->LostReason() : QString();
}

QString TSerialPort::UpdateRefusal() const {
    return m_line ? m_line->UpdateRefusal() : QString();
}

QString TSerialPort::OpeningText() const {
    return m_line ? m_line->OpeningText() : QString();
}

// m_line is null before the line closes, so a call coming back in meanwhile finds no line.
void TSerialPort::Close() {
    if (m_line)
        std::exchange(m_line, nullptr)->Close();
}

// The speed is stored only once accepted: an active line may refuse it and the old one stays.
// Otherwise only the sign is checked, so 0 fails and 9600 waits for the next Open.
bool TSerialPort::SetBaudRate(int baud) {
    if (m_line && m_line->Active()) {
        if (!m_line->SetBaudRate(baud))
            return false;
    } else if (baud <= 0) {
        return false;
    }
    m_baudRate = baud;
    return true;
}

TPortWriteResult TSerialPort::Write(const QByteArray& bytes) {
    return m_line ? m_line->Write(bytes) : TPortWriteResult::NotOpen;
}

QByteArray TSerialPort::ReadAvailable() {
    return m_line ? m_line->ReadAvailable() : QByteArray();
}

void TSerialPort::GiveBackLines() {
    TTermiosLine::GiveBackLines();
}
