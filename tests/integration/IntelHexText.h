// Intel HEX text for test and benchmark images: 16-byte data records from offset 0, each with
// its checksum, then the end-of-file record.
#pragma once

#include <QByteArray>

inline QByteArray HexText(const QByteArray& bytes) {
    QByteArray text;
    for (int at = 0; at < bytes.size(); at += 16) {
        const QByteArray data = bytes.mid(at, 16);
        QByteArray record;
        record.append(char(data.size()));
        record.append(char(at >> 8));
        record.append(char(at));
        record.append('\0');
        record.append(data);
        quint8 sum = 0;
        for (char b : record)
            sum += quint8(b);
        record.append(char(quint8(-sum)));
        text += ':' + record.toHex().toUpper() + "\r\n";
    }
    return text + ":00000001FF\r\n";
}
