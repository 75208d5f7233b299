// The start-up benchmark's anchor: the least a frameless Qt Widgets window of Lumetra's size
// takes to come up, built and timed beside the program.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(614, 461);
    window.show();
    return app.exec();
}
