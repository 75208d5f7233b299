// A memory figure of a process from /proc/PID/status, for benchmarks.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace lumetra::bench {

// The field ("VmRSS", "VmHWM") of the process ("self" or a pid) in MiB; 0 when unknown.
inline double StatusMiB(const QString& process, const QByteArray& field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

}  // namespace lumetra::bench
