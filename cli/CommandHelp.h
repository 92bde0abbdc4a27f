// kq6ctl COMMAND --help: the usage, what the command does and the options it takes.
#pragma once

#include <QString>

// Empty for an unknown command.
QString CommandHelp(const QString& command);
