// Draws the window's pictures into a folder (resources/pictures). The pictures are checked
// in; run this again only to change them:  make_pictures resources/pictures
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

// Set once by main before the first Save, which builds each path from it.
QString folder;

// A failed write is reported here and returned as false, leaving the caller free to go on with the
// next picture.
bool Save(const QImage& image, const char* name) {
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "make_pictures: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// A 24-bit picture (no alpha) drawn by the function.
QImage Draw(int width, int height, const std::function<void(QPainter&)>& paint) {
    // Painting is done in 32 bits, a format QPainter handles well, and only the finished picture
    // is packed to 24.
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so without the fill whatever the paint function
    // leaves uncovered would be random.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    // The painter has to let go of the image before its pixels are converted.
    painter.end();
    return image.convertToFormat(QImage::Format_RGB888);
}

QImage VerticalGradient(int width, int height, QColor top, QColor bottom) {
    return Draw(width, height, [&](QPainter& p) {
        // The gradient's axis runs straight down, so colour depends on the row alone: at height
        // 330 the even mix of both colours falls at 165.
        QLinearGradient g(0, 0, 0, height);
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        p.fillRect(0, 0, width, height, g);
    });
}

QImage HorizontalGradient(int width, int height, QColor left, QColor right) {
    return Draw(width, height, [&](QPainter& p) {
        QLinearGradient g(0, 0, width, 0);
        g.setColorAt(0, left);
        g.setColorAt(1, right);
        p.fillRect(0, 0, width, height, g);
    });
}

enum class Glyph { Close, Minimize, Maximize };
enum class State { Pressed, Hover, Normal };

// The state picks face, edge and ink, and the glyph picks the strokes. Close alone departs from
// the shared ink, turning red under the pointer; pressed, every glyph is white.
QImage CaptionButton(Glyph glyph, State state) {
    return Draw(21, 21, [&](QPainter& p) {
        const QColor face = state == State::Pressed ? QColor(120, 150, 210)
                            : state == State::Hover ? QColor(214, 228, 255)
                                                    : QColor(236, 242, 255);
        const QColor edge = state == State::Normal ? QColor(160, 180, 220) : QColor(70, 100, 170);
        QColor ink = state == State::Pressed ? QColor(Qt::white) : QColor(0, 0, 128);
        if (glyph == Glyph::Close && state != State::Normal) {
            ink = state == State::Pressed ? QColor(Qt::white) : QColor(180, 20, 20);
        }
        p.setPen(edge);
        p.setBrush(face);
        // The half-pixel offset puts the one-pixel outline on pixel centres, 0.5 to 20.5, so it
        // fills the outermost pixels of the 21-pixel picture instead of blurring over two.
        p.drawRoundedRect(QRectF(0.5, 0.5, 20, 20), 3, 3);
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Moves the glyph right and down while pressed, so that it seems to sink with the button.
        const double shift = state == State::Pressed ? 0.5 : 0;
        switch (glyph) {
            case Glyph::Close:
                p.drawLine(QPointF(6.5 + shift, 6.5 + shift), QPointF(14.5 + shift, 14.5 + shift));
                p.drawLine(QPointF(14.5 + shift, 6.5 + shift), QPointF(6.5 + shift, 14.5 + shift));
                break;
            case Glyph::Minimize:
                p.drawLine(QPointF(6 + shift, 14.5 + shift), QPointF(15 + shift, 14.5 + shift));
                break;
            case Glyph::Maximize:
                p.drawRect(QRectF(6 + shift, 6 + shift, 9, 9));
                // A second stroke one pixel below the top edge thickens it into a title bar.
                p.drawLine(QPointF(6 + shift, 7 + shift), QPointF(15 + shift, 7 + shift));
                break;
        }
    });
}

QImage Grip() {
    return Draw(18, 15, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        // Dots in a triangle at the lower right, the classic sizing grip.
        for (int fromRight = 0; fromRight < 3; ++fromRight) {
            // The bound shrinks with each column away from the right: three dots, then two, then
            // one, six in all.
            for (int fromBottom = 0; fromBottom + fromRight < 3; ++fromBottom) {
                const int x = 14 - 4 * fromRight;
                const int y = 11 - 4 * fromBottom;
                p.setBrush(QColor(255, 255, 255));
                // The white square goes first, one pixel right and down. The dot then covers part
                // of it, and what remains looks like a lit edge.
                p.drawRect(x + 1, y + 1, 2, 2);
                p.setBrush(QColor(120, 140, 180));
                p.drawRect(x, y, 2, 2);
            }
        }
    });
}

// A 16-colour icon: a magnifier over a bar chart.
QImage Icon(int size) {
    QImage image = Draw(size, size, [size](QPainter& p) {
        // All coordinates below are on a 32-unit grid, so s is 0.5 for size 16 and 8 for size 256.
        // The three bars share a base at 29, and the handle starts at (25, 16), on the rim of the
        // lens.
        const double s = size / 32.0;
        p.fillRect(0, 0, size, size, QColor(255, 255, 255));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 128));
        p.drawRect(QRectF(3 * s, 20 * s, 5 * s, 9 * s));
        p.drawRect(QRectF(10 * s, 14 * s, 5 * s, 15 * s));
        p.drawRect(QRectF(17 * s, 8 * s, 5 * s, 21 * s));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 0, 255), 3 * s));
        p.drawEllipse(QPointF(20 * s, 11 * s), 7 * s, 7 * s);
        p.setPen(QPen(QColor(0, 0, 255), 4 * s, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(25 * s, 16 * s), QPointF(30 * s, 22 * s));
    });
    // The classic 16-colour palette.
    const QList<QRgb> palette = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
    // ThresholdDither takes the closest palette colour for each pixel, so smoothed edges become
    // solid colours and not dot patterns.
    return image.convertToFormat(QImage::Format_Indexed8, palette, Qt::ThresholdDither);
}

}  // namespace

int main(int argc, char** argv) {
    // Qt removes the options it knows, such as -platform, from argc, so the application has to
    // exist before the arguments are counted.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pictures FOLDER\n");
        return 2;
    }
    folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    bool ok = true;
    // The &= operator always evaluates its right side, so one failed picture doesn't keep the
    // others from being written, yet ok stays false.
    ok &= Save(VerticalGradient(8, 330, QColor(206, 222, 255), QColor(255, 255, 255)),
               "background_upper.png");
    ok &= Save(VerticalGradient(8, 330, QColor(255, 255, 255), QColor(206, 222, 255)),
               "background_lower.png");
    ok &= Save(HorizontalGradient(330, 8, QColor(255, 255, 255), QColor(0, 0, 160)), "rule.png");
    ok &= Save(VerticalGradient(128, 128, QColor(255, 255, 255), QColor(120, 150, 220)),
               "separator.png");
    ok &= Save(Grip(), "grip.png");
    ok &= Save(HorizontalGradient(640, 1, QColor(90, 140, 255), QColor(0, 0, 140)), "progress.png");
    // The count runs on through both loops, so the order of the two lists fixes the file names: 1
    // to 3 are Close, 4 to 6 Minimize, 7 to 9 Maximize, each as pressed, hover, normal.
    // caption_5.png is Minimize under the pointer.
    int number = 1;
    for (Glyph glyph : {Glyph::Close, Glyph::Minimize, Glyph::Maximize}) {
        for (State state : {State::Pressed, State::Hover, State::Normal}) {
            const QByteArray name = "caption_" + QByteArray::number(number++) + ".png";
            ok &= Save(CaptionButton(glyph, state), name.constData());
        }
    }
    // 16 and 32 for the window; all four for the desktop's icon theme.
    for (int size : {16, 32, 48, 256}) {
        ok &= Save(Icon(size), ("icon_" + QByteArray::number(size) + ".png").constData());
    }
    // 1 means at least one picture wasn't written; 2, above, means wrong arguments.
    return ok ? 0 : 1;
}
