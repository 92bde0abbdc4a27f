// For a signal handler: the interrupted code's errno, given back when the handler returns. A
// signal can land between a failed call and the look at errno that follows it (the output,
// settings-file and trace writers); a call in the handler that fails, or only sets errno on its
// way, must not change what that code reads.
#pragma once

#include <cerrno>

class TKeptErrno {
public:
    TKeptErrno() : m_saved(errno) {}
    ~TKeptErrno() { errno = m_saved; }
    TKeptErrno(const TKeptErrno&) = delete;
    TKeptErrno& operator=(const TKeptErrno&) = delete;

private:
    const int m_saved;
};
