// Message boxes on QMessageBox, or handed to the installed handler.
#include "platform/message_box.h"

#include <QMessageBox>

#include "platform/program.h"

namespace lumetra::platform {
namespace {

std::function<void(const MessageBoxCall&)>& MessageBoxOverride() {
    static std::function<void(const MessageBoxCall&)> handler;
    return handler;
}

}  // namespace

// A handler replaces the box entirely: parent is then unused, and the call returns as soon as the
// handler does.
void ShowMessageBox(QWidget* parent, const QString& text, MessageIcon icon) {
    const MessageBoxCall call{text, icon, ProductName()};
    if (MessageBoxOverride()) {
        MessageBoxOverride()(call);
        return;
    }
    // exec runs a nested event loop, so other events of the program are still handled while the
    // box is open.
    QMessageBox box(
        icon == MessageIcon::Critical ? QMessageBox::Critical : QMessageBox::Information,
        call.caption, call.text, QMessageBox::Ok, parent);
    box.exec();
}

void SetMessageBoxHandlerForTesting(std::function<void(const MessageBoxCall&)> handler) {
    SetMessageBoxHandler(std::move(handler));
}

// Both setters fill the same slot, so the last call wins, whichever name it used.
void SetMessageBoxHandler(std::function<void(const MessageBoxCall&)> handler) {
    MessageBoxOverride() = std::move(handler);
}

}  // namespace lumetra::platform
