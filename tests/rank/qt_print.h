#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

// Readable GoogleTest messages for Qt strings (found by argument-dependent lookup).
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '{';
    for (const QString& s : list) {
        *os << '"' << s.toStdString() << "\" ";
    }
    *os << '}';
}
