// The DevTools protocol over the browser's private pipe: NUL-delimited JSON messages, sent
// and received without blocking on the owning thread's event loop (QSocketNotifier).
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <map>

class QSocketNotifier;

namespace lumetra::platform {

// Ignores SIGPIPE for the whole process (once): a write to a pipe whose browser died must
// fail with EPIPE instead of ending the program.
void IgnoreSigpipe();

// Splits a byte stream into NUL-terminated messages. Pure, so it is tested on its own.
class MessageFramer {
  public:
    // Appends bytes as they arrive.
    void Append(const char* data, qsizetype size);
    // Takes the next complete message (without its NUL); false when none is complete.
    bool Next(QByteArray* message);
    qsizetype Buffered() const { return buffer_.size() - start_; }

  private:
    QByteArray buffer_;
    qsizetype start_ = 0;    // first byte not yet handed out
    qsizetype scanned_ = 0;  // bytes before this are known to hold no NUL
};

class DevToolsPipe : public QObject {
    Q_OBJECT
  public:
    // The whole reply message: it holds "result" or "error".
    using Reply = std::function<void(const QJsonObject& message)>;

    // Takes ownership of both descriptors (made non-blocking here). readFd is the browser's
    // fd 4, writeFd its fd 3.
    DevToolsPipe(int readFd, int writeFd, QObject* parent = nullptr);
    ~DevToolsPipe() override;

    // Queues a command; sessionId empty for the browser itself. The reply, if any, is called
    // on this thread when the browser answers; never after Close() or destruction.
    void Send(const QString& method, const QJsonObject& params = {}, const QString& sessionId = {},
              Reply reply = {});
    // Writes what is queued, waiting at most timeoutMs. For the last words before a close.
    void Flush(int timeoutMs);
    // Closes both descriptors; pending replies are dropped. No Closed signal follows.
    void Close();
    bool IsOpen() const { return writeFd_ >= 0; }

  signals:
    // A message without an id: an event of the browser or of one of its sessions.
    void EventReceived(const QJsonObject& message);
    // The browser closed its end or the pipe failed. Emitted once, never from inside Send.
    void Closed(const QString& reason);

  private:
    void OnReadable();
    void OnWritable();
    void WriteQueued();
    void Fail(const QString& reason, bool queued);
    void CloseDescriptors();
    void Dispatch(const QByteArray& message);

    int readFd_ = -1;
    int writeFd_ = -1;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    MessageFramer framer_;
    QByteArray outgoing_;
    qsizetype outgoingStart_ = 0;
    int nextId_ = 1;
    std::map<int, Reply> replies_;
    bool failed_ = false;
    bool closedByOwner_ = false;
};

}  // namespace lumetra::platform
