// What the tests read about processes from /proc: who is in a process group, who is a child
// of whom, whether a child is reaped, and which sockets listen on TCP.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <set>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumetra::testing {

struct ProcessStat {
    pid_t pid = 0;
    char state = '?';
    pid_t ppid = 0;
    pid_t pgrp = 0;
    long long cpuTicks = 0;  // user and system time, in clock ticks
};

inline bool ReadStat(pid_t pid, ProcessStat* out) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray line = file.readAll();
    const qsizetype close = line.lastIndexOf(')');  // the name may hold spaces and brackets
    if (close < 0) {
        return false;
    }
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 13) {
        return false;
    }
    out->pid = pid;
    out->state = fields[0].isEmpty() ? '?' : fields[0][0];
    out->ppid = fields[1].toInt();
    out->pgrp = fields[2].toInt();
    out->cpuTicks = fields[11].toLongLong() + fields[12].toLongLong();
    return true;
}

// The processor time that the live processes of a group have used so far, in clock ticks.
inline long long CpuTicksOfGroup(pid_t pgrp) {
    long long ticks = 0;
    for (const QString& name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const pid_t pid = name.toInt(&ok);
        ProcessStat stat;
        if (ok && ReadStat(pid, &stat) && stat.pgrp == pgrp) {
            ticks += stat.cpuTicks;
        }
    }
    return ticks;
}

// The processes that still run (zombies do not count) and meet the condition.
template <typename Condition>
std::vector<pid_t> LiveProcesses(Condition condition) {
    std::vector<pid_t> out;
    for (const QString& name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const pid_t pid = name.toInt(&ok);
        ProcessStat stat;
        if (ok && ReadStat(pid, &stat) && stat.state != 'Z' && stat.state != 'X' &&
            condition(stat)) {
            out.push_back(pid);
        }
    }
    return out;
}

// Processes of the group that still run (zombies waiting for init do not count).
inline std::vector<pid_t> LiveProcessesInGroup(pid_t pgrp) {
    return LiveProcesses([pgrp](const ProcessStat& s) { return s.pgrp == pgrp; });
}

// Children of the process that still run.
inline std::vector<pid_t> LiveChildrenOf(pid_t parent) {
    return LiveProcesses([parent](const ProcessStat& s) { return s.ppid == parent; });
}

// True while pid is a child of this process that has not been reaped (running or zombie).
inline bool IsUnreapedChild(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

inline std::set<QString> ListeningTcpInodes() {
    std::set<QString> out;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        file.readLine();  // header
        while (!file.atEnd()) {
            const QList<QByteArray> f = file.readLine().simplified().split(' ');
            if (f.size() > 9 && f[3] == "0A") {  // LISTEN
                out.insert(QString::fromLatin1(f[9]));
            }
        }
    }
    return out;
}

inline std::set<QString> SocketInodesOf(pid_t pid) {
    std::set<QString> out;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd :
         fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray path = QFile::encodeName(fds.absoluteFilePath(fd));
        char buffer[128] = {};
        const ssize_t n = ::readlink(path.constData(), buffer, sizeof buffer - 1);
        const QString text = n > 0 ? QString::fromLatin1(buffer, n) : QString();
        if (text.startsWith(QLatin1String("socket:["))) {
            out.insert(text.mid(8, text.size() - 9));
        }
    }
    return out;
}

}  // namespace lumetra::testing
