// Message boxes: a modal box with a text, an icon and OK, and the seam that takes the boxes
// instead of showing them (for tests, and for the run on the command line).
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace lumetra::platform {

enum class MessageIcon { Information, Critical };

struct MessageBoxCall {
    QString text;
    MessageIcon icon;
    QString caption;
};

// A modal box with the text, the icon and an OK button, captioned with the product name.
// Returns when the user has closed it.
void ShowMessageBox(QWidget* parent, const QString& text, MessageIcon icon);

// While set, message boxes are handed to this function instead of being shown, so tests
// never block. An empty function restores the real boxes.
void SetMessageBoxHandlerForTesting(std::function<void(const MessageBoxCall&)> handler);
// The same for a program that has nobody to close a box (the run on the command line).
void SetMessageBoxHandler(std::function<void(const MessageBoxCall&)> handler);

}  // namespace lumetra::platform
