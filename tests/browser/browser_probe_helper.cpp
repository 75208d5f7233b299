// A stand-in for the browser executable that reports what it was started with: its open
// descriptors, process group and session, SIGPIPE disposition, standard streams, TMPDIR, HOME and
// arguments, to the file named by LUMETRA_PROBE_REPORT. It then starts a grandchild that
// just sleeps (to show that ending the group ends it too) and reads fd 3 until end of file,
// as the real browser does; with LUMETRA_PROBE_MODE=stubborn it ignores the end and stays.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <unistd.h>

int main(int argc, char** argv) {
    std::string report;
    DIR* fds = opendir("/proc/self/fd");
    const int own = fds != nullptr ? dirfd(fds) : -1;
    report += "fds";
    if (fds != nullptr) {
        while (dirent* entry = readdir(fds)) {
            if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != own) {
                report += std::string(" ") + entry->d_name;
            }
        }
        closedir(fds);
    }
    report += "\npid " + std::to_string(getpid());
    report += "\npgid " + std::to_string(getpgrp());
    report += "\nsid " + std::to_string(getsid(0));
    struct sigaction pipe {};
    sigaction(SIGPIPE, nullptr, &pipe);
    report += std::string("\nsigpipe ") + (pipe.sa_handler == SIG_IGN ? "ignored" : "default");
    for (int fd = 0; fd <= 2; ++fd) {
        char target[256] = {};
        const ssize_t n =
            readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
        report += "\nstd" + std::to_string(fd) + " " + (n > 0 ? target : "?");
    }
    const char* tmpdir = std::getenv("TMPDIR");
    report += std::string("\ntmpdir ") + (tmpdir != nullptr ? tmpdir : "");
    const char* home = std::getenv("HOME");
    report += std::string("\nhome ") + (home != nullptr ? home : "");
    for (int i = 1; i < argc; ++i) {
        report += std::string("\narg ") + argv[i];
    }
    report += "\n";

    if (fork() == 0) {
        close(3);
        close(4);
        for (;;) {
            pause();
        }
    }
    const char* path = std::getenv("LUMETRA_PROBE_REPORT");
    if (path != nullptr) {
        const std::string temp = std::string(path) + ".part";
        if (FILE* f = std::fopen(temp.c_str(), "w")) {
            std::fputs(report.c_str(), f);
            std::fclose(f);
            std::rename(temp.c_str(), path);
        }
    }
    char buffer[4096];
    while (read(3, buffer, sizeof buffer) > 0) {
    }
    const char* mode = std::getenv("LUMETRA_PROBE_MODE");
    if (mode != nullptr && std::strcmp(mode, "stubborn") == 0) {
        signal(SIGTERM, SIG_IGN);
        for (;;) {
            pause();
        }
    }
    return 0;
}
