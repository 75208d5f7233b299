/*
 * Carries commands and events between the program and the browser on one thread. OnReadable feeds
 * raw bytes to the framer and hands each complete message to Dispatch, which calls the stored
 * reply for its id or emits EventReceived. Send appends to outgoing_ and WriteQueued writes until
 * the pipe is full; the write notifier then resumes it through OnWritable. Close and Fail both end
 * in CloseDescriptors, which sets failed_ and so stops later sends and dispatching.
 */
#include "platform/browser/devtools_pipe.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

Q_LOGGING_CATEGORY(lcPipe, "lumetra.browser.pipe", QtWarningMsg)

namespace lumetra::platform {

// A second call does nothing, so a SIGPIPE handler installed after the first call stays in place.
void IgnoreSigpipe() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

void MessageFramer::Append(const char* data, qsizetype size) {
    // Drop what has been handed out before the buffer grows again.
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        scanned_ = 0;
        start_ = 0;
    } else if (start_ > (1 << 20) && start_ > buffer_.size() / 2) {
        // Moving the unread tail forward costs a copy, so it waits until over 1 MiB and over half
        // the buffer is consumed: with 3 MiB of 4 MiB handed out, 1 MiB moves. scanned_ is never
        // below start_, so it stays non-negative.
        buffer_.remove(0, start_);
        scanned_ -= start_;
        start_ = 0;
    }
    buffer_.append(data, size);
}

bool MessageFramer::Next(QByteArray* message) {
    // The search resumes at scanned_, so a long message arriving in many chunks is not searched
    // from its start each time. After "ab", NUL, "c", the first call yields "ab" and sets start_
    // to 3; the second finds nothing and sets scanned_ to 4.
    const qsizetype nul = buffer_.indexOf('\0', scanned_);
    if (nul < 0) {
        scanned_ = buffer_.size();
        return false;
    }
    *message = buffer_.mid(start_, nul - start_);
    start_ = nul + 1;
    scanned_ = start_;
    return true;
}

namespace {

// Reading stops after this much per wake-up so a huge message cannot hold the event loop.
constexpr qsizetype kReadBudget = 8 << 20;

void SetNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
}

}  // namespace

DevToolsPipe::DevToolsPipe(int readFd, int writeFd, QObject* parent)
    : QObject(parent), readFd_(readFd), writeFd_(writeFd) {
    IgnoreSigpipe();
    SetNonBlocking(readFd_);
    SetNonBlocking(writeFd_);
#ifdef F_SETPIPE_SZ
    // Larger pipes mean fewer wake-ups for a big page; a refusal costs only speed.
    ::fcntl(readFd_, F_SETPIPE_SZ, 1 << 20);
#endif
    readNotifier_ = new QSocketNotifier(readFd_, QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &DevToolsPipe::OnReadable);
    writeNotifier_ = new QSocketNotifier(writeFd_, QSocketNotifier::Write, this);
    // A pipe with room counts as writable, so an enabled notifier would fire continuously.
    // WriteQueued enables it only when the pipe is full.
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &DevToolsPipe::OnWritable);
}

DevToolsPipe::~DevToolsPipe() {
    Close();
}

void DevToolsPipe::Close() {
    // Set first, so that a Closed signal already queued by Fail sees it and is not emitted.
    closedByOwner_ = true;
    CloseDescriptors();
}

void DevToolsPipe::CloseDescriptors() {
    replies_.clear();
    outgoing_.clear();
    outgoingStart_ = 0;
    // The notifiers go before the descriptors are closed, because they must not watch a closed or
    // reused number. The null and -1 checks let this run again, as when the destructor follows
    // Close.
    if (readNotifier_ != nullptr) {
        readNotifier_->setEnabled(false);
        delete readNotifier_;
        readNotifier_ = nullptr;
    }
    if (writeNotifier_ != nullptr) {
        writeNotifier_->setEnabled(false);
        delete writeNotifier_;
        writeNotifier_ = nullptr;
    }
    if (readFd_ >= 0) {
        ::close(readFd_);
        readFd_ = -1;
    }
    if (writeFd_ >= 0) {
        ::close(writeFd_);
        writeFd_ = -1;
    }
    failed_ = true;
}

void DevToolsPipe::Send(const QString& method, const QJsonObject& params, const QString& sessionId,
                        Reply reply) {
    // After a close the command is dropped and its reply is never called.
    if (failed_) {
        return;
    }
    const int id = nextId_++;
    QJsonObject message{{"id", id}, {"method", method}, {"params", params}};
    if (!sessionId.isEmpty()) {
        message.insert("sessionId", sessionId);
    }
    if (reply) {
        // Stored before the write, so that a write that fails at once also clears this reply.
        replies_.emplace(id, std::move(reply));
    }
    outgoing_ += QJsonDocument(message).toJson(QJsonDocument::Compact);
    outgoing_ += '\0';
    qCDebug(lcPipe) << "send" << id << method;
    WriteQueued();
}

void DevToolsPipe::WriteQueued() {
    while (outgoingStart_ < outgoing_.size()) {
        const ssize_t n = ::write(writeFd_, outgoing_.constData() + outgoingStart_,
                                  static_cast<size_t>(outgoing_.size() - outgoingStart_));
        if (n > 0) {
            // A write may take only part of the queue; the offset advances instead of shifting the
            // remaining bytes.
            outgoingStart_ += n;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            writeNotifier_->setEnabled(true);
            return;
        }
        // EPIPE (SIGPIPE is ignored) or another error: the browser is gone.
        Fail(QStringLiteral("the pipe to the browser broke: %1").arg(strerror(errno)), true);
        return;
    }
    outgoing_.clear();
    outgoingStart_ = 0;
    if (writeNotifier_ != nullptr) {
        writeNotifier_->setEnabled(false);
    }
}

void DevToolsPipe::Flush(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!failed_ && outgoingStart_ < outgoing_.size()) {
        // The time left is computed anew each round, so partial writes cannot stretch the total
        // wait beyond timeoutMs.
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) {
            return;
        }
        pollfd p{writeFd_, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        WriteQueued();
    }
}

void DevToolsPipe::OnWritable() {
    if (!failed_) {
        WriteQueued();
    }
}

void DevToolsPipe::OnReadable() {
    char chunk[64 * 1024];
    // Checked before each read, so the last chunk may overshoot it slightly. Bytes left in the
    // pipe make the notifier fire again.
    qsizetype budget = kReadBudget;
    bool ended = false;
    QString error;
    while (budget > 0) {
        const ssize_t n = ::read(readFd_, chunk, sizeof chunk);
        if (n > 0) {
            framer_.Append(chunk, n);
            budget -= n;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        // The end is only noted here, so that complete messages received before it are still
        // dispatched ahead of Closed.
        ended = true;
        error = n == 0 ? QStringLiteral("the browser closed its pipe")
                       : QStringLiteral("reading from the browser failed: %1").arg(strerror(errno));
        break;
    }
    // A reply may delete this object (its owner reacting to it): stop at once then.
    QPointer<DevToolsPipe> alive(this);
    QByteArray message;
    // alive is tested first, because the other two conditions read members. failed_ ends the loop
    // when a reply or an event handler has closed the pipe.
    while (alive && !failed_ && framer_.Next(&message)) {
        Dispatch(message);
    }
    if (alive && ended) {
        Fail(error, false);
    }
}

void DevToolsPipe::Dispatch(const QByteArray& message) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(message, &error);
    if (!document.isObject()) {
        qCWarning(lcPipe) << "ignored a message that is no JSON object:" << error.errorString();
        return;
    }
    const QJsonObject object = document.object();
    const QJsonValue id = object.value("id");
    if (id.isDouble()) {
        const auto it = replies_.find(id.toInt());
        if (it != replies_.end()) {
            // Moved out and erased before the call, because the reply may send another command,
            // close the pipe or delete it. Nothing touches the members afterwards.
            Reply reply = std::move(it->second);
            replies_.erase(it);
            reply(object);
        }
        return;
    }
    emit EventReceived(object);
}

void DevToolsPipe::Fail(const QString& reason, bool queued) {
    if (failed_) {
        return;
    }
    qCDebug(lcPipe) << "closed:" << reason;
    // The pipe is closed before the signal goes out, so receivers find IsOpen() false, and the
    // failed_ check above keeps a second failure from emitting again.
    CloseDescriptors();
    if (queued) {
        // Used by WriteQueued, which may be running inside Send. The timer has this object as its
        // context, so the call is dropped if the pipe is destroyed first.
        QTimer::singleShot(0, this, [this, reason] {
            if (!closedByOwner_) {
                emit Closed(reason);
            }
        });
    } else {
        emit Closed(reason);
    }
}

}  // namespace lumetra::platform
