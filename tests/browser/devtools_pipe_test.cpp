// Message framing and the pipe's command/reply/event traffic over real POSIX pipes, with the
// test playing the browser's end.
#include "platform/browser/devtools_pipe.h"

#include "tests/support/pending_events.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace lumetra::platform {
namespace {

using lumetra::testing::HandlePendingEvents;

// A literal with its NULs, without the terminating one.
template <qsizetype N>
QByteArray Bytes(const char (&text)[N]) {
    // The explicit length keeps embedded NULs: building a QByteArray from the pointer alone would
    // stop at the first one. N also counts the literal's own terminator, hence N - 1.
    return QByteArray(text, N - 1);
}

TEST(MessageFramer, SplitsAtNulWhateverTheChunks) {
    // The stream is 34 bytes: four terminated messages and an unfinished tail. The two NULs in a
    // row stand for an empty message, which the framer must hand out rather than swallow.
    const QByteArray stream = Bytes("{\"a\":1}\0{\"b\":2}\0\0{\"c\":") + Bytes("3}\0{\"partial");
    const std::vector<QByteArray> expected = {"{\"a\":1}", "{\"b\":2}", "", "{\"c\":3}"};
    // Size 1 puts every NUL in a piece of its own. Size 7 ends the first piece right after
    // {"a":1}, so its NUL opens the next piece. The full size delivers all four messages in one
    // Append.
    for (qsizetype chunk : {qsizetype(1), qsizetype(2), qsizetype(7), stream.size()}) {
        MessageFramer framer;
        std::vector<QByteArray> got;
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            const QByteArray piece = stream.mid(at, chunk);
            framer.Append(piece.constData(), piece.size());
            QByteArray message;
            // Next is drained after each Append because one piece can complete several messages,
            // or none.
            while (framer.Next(&message)) {
                got.push_back(message);
            }
        }
        EXPECT_EQ(got, expected) << "chunk " << chunk;
        EXPECT_EQ(framer.Buffered(), 9) << "chunk " << chunk;  // {"partial
    }
}

// The browser's end of the two pipes.
struct FakeBrowserEnd {
    int commands = -1;  // what the pipe sent
    int replies = -1;   // what the test answers
    // Owned by this struct and deleted in the destructor.
    DevToolsPipe* pipe = nullptr;

    FakeBrowserEnd() {
        int toBrowser[2];
        int fromBrowser[2];
        // The checks are EXPECT and not ASSERT because a fatal gtest assertion returns from its
        // function, which a constructor does not allow.
        EXPECT_EQ(::pipe2(toBrowser, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(fromBrowser, O_CLOEXEC), 0);
        commands = toBrowser[0];
        replies = fromBrowser[1];
        // Each pipe is split between the two sides: DevToolsPipe gets the end it reads replies
        // from and the end it writes commands to. This struct keeps the opposite ends and closes
        // only those.
        pipe = new DevToolsPipe(fromBrowser[0], toBrowser[1]);
    }
    ~FakeBrowserEnd() {
        // Deleted first, while both of the browser's ends are still open, so the teardown does not
        // run into an end of file or a broken pipe.
        delete pipe;
        CloseCommands();
        CloseReplies();
    }
    void CloseCommands() {
        // Setting the field to -1 makes a second call harmless. A test may close an end early and
        // the destructor closes it again; without the guard that could hit an unrelated descriptor
        // that has reused the number.
        if (commands >= 0) {
            ::close(commands);
            commands = -1;
        }
    }
    void CloseReplies() {
        if (replies >= 0) {
            ::close(replies);
            replies = -1;
        }
    }
    void Answer(const QByteArray& bytes) const {
        // One write must take all the bytes, so this suits only answers that fit into the pipe's
        // buffer. A larger one would block here, with nobody reading. A failed ASSERT leaves
        // Answer only; the calling test goes on.
        ASSERT_EQ(::write(replies, bytes.constData(), size_t(bytes.size())), bytes.size());
    }
    // Reads what the pipe has written so far, split at NUL.
    QList<QJsonObject> Sent() const {
        QByteArray all;
        char buffer[4096];
        // The writing end stays open, so a blocking read would hang once the pipe is drained. With
        // O_NONBLOCK it returns -1 instead and ends the loop. The bytes are consumed, so a later
        // call gives only newer commands. Tests call this straight after Send without running the
        // event loop, and so rely on Send having written by the time it returns.
        const int flags = ::fcntl(commands, F_GETFL);
        ::fcntl(commands, F_SETFL, flags | O_NONBLOCK);
        ssize_t n;
        while ((n = ::read(commands, buffer, sizeof buffer)) > 0) {
            all.append(buffer, n);
        }
        QList<QJsonObject> out;
        // The last NUL leaves an empty piece at the end of the split, which is skipped. A piece
        // that is not valid JSON still adds an empty object, so it shows up in the count.
        for (const QByteArray& m : all.split('\0')) {
            if (!m.isEmpty()) {
                out << QJsonDocument::fromJson(m).object();
            }
        }
        return out;
    }
};

TEST(DevToolsPipe, RoutesRepliesByIdAndPassesEventsOn) {
    FakeBrowserEnd end;
    QList<QJsonObject> replies;
    end.pipe->Send("Page.navigate", {{"url", "http://a/"}}, "S1",
                   [&](const QJsonObject& m) { replies << m; });
    end.pipe->Send("Browser.close");
    const QList<QJsonObject> sent = end.Sent();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].value("method").toString(), "Page.navigate");
    EXPECT_EQ(sent[0].value("sessionId").toString(), "S1");
    EXPECT_EQ(sent[0].value("params").toObject().value("url").toString(), "http://a/");
    // Without a session the key must be absent, not present with an empty value.
    EXPECT_FALSE(sent[1].contains("sessionId"));
    const int id = sent[0].value("id").toInt();
    ASSERT_NE(id, sent[1].value("id").toInt());

    // The spy has to exist before the event loop runs, since it records only signals emitted after
    // its construction.
    QSignalSpy events(end.pipe, &DevToolsPipe::EventReceived);
    // An unknown id and a message that is not JSON are passed over; the rest still arrives.
    end.Answer(Bytes("{\"id\":999,\"result\":{}}\0not json\0") +
               "{\"method\":\"Page.lifecycleEvent\",\"params\":{\"name\":\"load\"}}" +
               QByteArray(1, '\0') + "{\"id\":" + QByteArray::number(id) +
               ",\"result\":{\"loaderId\":\"L\"}}" + QByteArray(1, '\0'));
    // The awaited reply is the last message written. Once it is here, the ones before it have been
    // read too, so the event count below needs no wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !replies.isEmpty(); }, 5000));
    EXPECT_EQ(replies[0].value("result").toObject().value("loaderId").toString(), "L");
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0][0].toJsonObject().value("method").toString(), "Page.lifecycleEvent");
}

TEST(DevToolsPipe, ReportsTheBrowsersEndOnceAndDropsWaitingReplies) {
    struct Case {
        const char* what;
        bool closeReplies;   // the browser's writing end closes: EOF
        bool closeCommands;  // the browser's reading end closes: the next write fails
    };
    for (const Case c : {Case{"end of file", true, false}, Case{"broken pipe", false, true}}) {
        FakeBrowserEnd end;
        QSignalSpy closed(end.pipe, &DevToolsPipe::Closed);
        bool replied = false;
        end.pipe->Send("Runtime.evaluate", {}, "S", [&](const QJsonObject&) { replied = true; });
        // Each case closes one end only, so Closed can come from just one cause: in the first case
        // commands can still be written, in the second the replies pipe never reaches end of file.
        if (c.closeReplies) {
            end.CloseReplies();
        }
        if (c.closeCommands) {
            end.CloseCommands();
            end.pipe->Send("Page.navigate");  // EPIPE, not SIGPIPE
        }
        // wait counts only signals emitted while it runs, so Closed has to come from the event
        // loop and not from inside Send.
        ASSERT_TRUE(closed.wait(5000)) << c.what;
        // Lets events that are still queued run, so that a second Closed would be counted below.
        ASSERT_TRUE(HandlePendingEvents()) << c.what;
        EXPECT_EQ(closed.size(), 1) << c.what;
        EXPECT_FALSE(end.pipe->IsOpen()) << c.what;
        EXPECT_FALSE(replied) << c.what;
        end.pipe->Send("Page.navigate");  // after the end: nothing, no second signal
        ASSERT_TRUE(HandlePendingEvents()) << c.what;
        EXPECT_EQ(closed.size(), 1) << c.what;
    }
}

TEST(DevToolsPipe, CarriesAMessageLargerThanThePipe) {
    FakeBrowserEnd end;
    // 24 << 20 is 25,165,824 bytes, far more than a pipe holds by default, so the reply can only
    // arrive in many reads.
    QByteArray text(24 << 20, 'x');
    QList<QJsonObject> replies;
    end.pipe->Send("Runtime.evaluate", {}, "S", [&](const QJsonObject& m) { replies << m; });
    // value(0) gives an empty object when nothing was sent, where indexing an empty list would be
    // out of range.
    const QByteArray id = QByteArray::number(end.Sent().value(0).value("id").toInt());
    const QByteArray message = "{\"id\":" + id + ",\"result\":{\"value\":\"" + text + "\"}}" + '\0';
    // Write from a child process, so this thread's event loop reads while it writes.
    const pid_t writer = ::fork();
    // The child only writes and leaves through _exit, so it runs none of the destructors or exit
    // handlers it copied from the test process.
    if (writer == 0) {
        qsizetype at = 0;
        while (at < message.size()) {
            // A write to a pipe may take only part of the data, so the loop continues from where
            // the last one stopped.
            const ssize_t n =
                ::write(end.replies, message.constData() + at, size_t(message.size() - at));
            if (n <= 0) {
                ::_exit(1);
            }
            at += n;
        }
        ::_exit(0);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !replies.isEmpty(); }, 60000));
    EXPECT_EQ(replies[0].value("result").toObject().value("value").toString().size(), text.size());
    int status = 0;
    ::waitpid(writer, &status, 0);
    // A status of zero means the child exited normally with code 0, that is, after writing the
    // whole message.
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace lumetra::platform
