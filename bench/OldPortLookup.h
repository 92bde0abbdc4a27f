// The port list as the tool looked it up before it watched for changes: the serial port
// library's list (a walk over every tty under /sys) at every refresh, plus the virtual ports.
// Benchmarks time it beside the current look-up.
#pragma once

#include "PortNames.h"

#include <QSerialPortInfo>
#include <QStringList>

inline QString OldPortNamesText() {
    QStringList ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports << info.systemLocation();
    ports << PortNames::VirtualPorts();
    ports.removeDuplicates();
    ports.sort();
    return PortNames::JoinPortNames(ports);
}
