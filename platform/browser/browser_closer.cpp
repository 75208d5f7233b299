#include "platform/browser/browser_closer.h"

#include "platform/browser/browser_process.h"
#include "platform/browser/browser_profile.h"
#include "platform/browser/process_support.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <future>
#include <system_error>
#include <vector>

namespace lumetra::platform {

namespace {

// How often a closing browser is looked at.
constexpr int kClosePollMs = 10;
// How often its group's members are looked for in /proc, a look that takes a while.
constexpr std::int64_t kGroupLookMs = 50;
// How long the killed members of a group may take to go before the profile goes all the same.
constexpr std::int64_t kGroupEndMs = 3000;

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct ClosingBrowser {
    // Declared first, destroyed last: the folder goes after the process.
    std::unique_ptr<ProfileFolder> profile;
    std::unique_ptr<BrowserProcess> process;
    std::int64_t killAt = 0;         // the group is killed from here on
    std::int64_t removeBy = 0;       // set once it has exited: the folder goes by then
    std::int64_t nextGroupLook = 0;  // when the group's members are looked for next
};

class BrowserCloser {
  public:
    // Logging is used at destruction, so its category must outlive this object.
    BrowserCloser() { lcProcess(); }
    // At the program's exit.
    ~BrowserCloser() { FinishAll(); }

    void Add(ClosingBrowser browser) {
        closing_.push_back(std::move(browser));
        if (!timer_ && QCoreApplication::instance() != nullptr) {
            timer_ = new QTimer(QCoreApplication::instance());
            timer_->setInterval(kClosePollMs);
            QObject::connect(timer_, &QTimer::timeout, [this] { Poll(); });
            // Once per application object: it forgets its routines when they have run.
            qAddPostRoutine([] { Instance().FinishAll(); });
        }
        if (timer_) {
            timer_->start();
        } else {
            FinishAll();  // no event loop to do it later
        }
    }

    // Kills, reaps and removes everything still closing, blocking.
    void FinishAll() {
        for (ClosingBrowser& browser : closing_) {
            browser.process->Terminate(0);
        }
        closing_.clear();
        removals_.clear();  // each waits for its removal to end
        if (timer_) {
            timer_->stop();
        }
    }

    int Count() const { return static_cast<int>(closing_.size() + removals_.size()); }

    static BrowserCloser& Instance() {
        static BrowserCloser closer;
        return closer;
    }

  private:
    void Poll() {
        const std::int64_t now = NowMs();
        for (auto it = closing_.begin(); it != closing_.end();) {
            BrowserProcess& process = *it->process;
            if (it->removeBy == 0) {
                if (process.HasExited()) {  // reaps it and kills what is left of the group
                    it->removeBy = now + kGroupEndMs;
                } else if (now >= it->killAt) {
                    process.KillGroup();  // the exit follows at once; a later look reaps it
                }
            }
            if (it->removeBy != 0 && now >= it->nextGroupLook) {
                it->nextGroupLook = now + kGroupLookMs;
                if (now >= it->removeBy || !process.GroupExists()) {
                    qCDebug(lcProcess) << "browser" << process.Pid() << "closed";
                    // Removing thousands of files can take a good part of a second: off this
                    // thread, so that the event loop goes on meanwhile.
                    try {
                        removals_.push_back(std::async(
                            std::launch::async,
                            [folder = std::move(it->profile)]() mutable { folder.reset(); }));
                    } catch (const std::system_error&) {
                        // No thread to be had: the folder went here, with the task.
                    }
                    it = closing_.erase(it);
                    continue;
                }
            }
            ++it;
        }
        for (auto it = removals_.begin(); it != removals_.end();) {
            it = it->wait_for(std::chrono::seconds(0)) == std::future_status::ready
                     ? removals_.erase(it)
                     : std::next(it);
        }
        if (Count() == 0 && timer_) {
            timer_->stop();
        }
    }

    std::vector<ClosingBrowser> closing_;
    std::vector<std::future<void>> removals_;  // profile folders being removed
    QPointer<QTimer> timer_;
};

}  // namespace

void CloseInBackground(std::unique_ptr<BrowserProcess> process,
                       std::unique_ptr<ProfileFolder> profile, int graceMs) {
    if (!process) {
        return;  // the profile, if any, goes at once: no browser uses it
    }
    ClosingBrowser browser;
    browser.profile = std::move(profile);
    browser.process = std::move(process);
    browser.killAt = NowMs() + graceMs;
    BrowserCloser::Instance().Add(std::move(browser));
}

int BrowsersStillClosing() {
    return BrowserCloser::Instance().Count();
}

}  // namespace lumetra::platform
