// The window's control kinds on Qt Widgets: label, text box, push button, picture box,
// image, frame, timer, list view (report view) and image list.
//
// Every visible control keeps its position and size as single-precision twips; those values
// are the truth and read back exactly as written. The widget shows them converted to pixels
// with the screen's twips-per-pixel factors.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <memory>
#include <vector>

#include "core/twips.h"
#include "platform/clock.h"
#include "platform/events.h"

namespace lumetra::platform {

using core::TwipRect;

// Twips to whole pixels, the nearest one.
int TwipsToPixelsX(float twips);
int TwipsToPixelsY(float twips);

// Position, size and tab index of a control, in twips.
class Control {
  public:
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    float Left() const { return rect_.Left; }
    float Top() const { return rect_.Top; }
    float Width() const { return rect_.Width; }
    float Height() const { return rect_.Height; }
    TwipRect Rect() const { return rect_; }

    void SetLeft(float left);
    void SetTop(float top);
    void SetWidth(float width);
    void SetHeight(float height);
    void Move(float left, float top, float width, float height);

    int TabIndex() const { return tabIndex_; }
    void SetTabIndex(int index) { tabIndex_ = index; }

    QWidget* Widget() const { return self_; }

    // Shows the twip geometry at the current screen factors.
    void ApplyGeometry();

  protected:
    explicit Control(QWidget* self) : self_(self) {}

  private:
    QWidget* self_;
    TwipRect rect_;
    int tabIndex_ = -1;
};

enum class Align { Left, Right, Center };
enum class BackStyle { Transparent, Opaque };
enum class BorderStyle { None, Single };

// A caption drawn on its container. "&" marks an access key, as on buttons.
class Label : public QLabel, public Control {
    Q_OBJECT
  public:
    explicit Label(QWidget* parent);

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);

    void SetAlignment(Align align);
    void SetBackStyle(BackStyle style);
    BackStyle GetBackStyle() const { return backStyle_; }
    void SetBackColor(const QColor& color);
    void SetForeColor(const QColor& color);
    QColor ForeColor() const { return foreColor_; }
    void SetBorderStyle(BorderStyle style);
    BorderStyle GetBorderStyle() const { return borderStyle_; }
    // The selection mark of an option label: 0 off, 1 on.
    void SetSelectionMark(int mark);
    int SelectionMark() const { return selectionMark_; }
    void SetWrap(bool wrap);

    MouseSignals* Mouse() { return &mouse_; }

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    MouseSignals mouse_;
    Align align_ = Align::Left;
    BackStyle backStyle_ = BackStyle::Opaque;
    BorderStyle borderStyle_ = BorderStyle::None;
    QColor backColor_ = Qt::white;
    QColor foreColor_ = Qt::black;
    int selectionMark_ = 0;
    bool wrap_ = false;
};

// Text boxes take any amount of text, and their time to lay it out grows with its length
// (up to a megabyte within a second): Latin text is drawn without shaping, and a wrapping
// box breaks a very long word anywhere.

// A single-line text box.
class TextBox : public QLineEdit, public Control {
    Q_OBJECT
  public:
    explicit TextBox(QWidget* parent);
    QString Text() const { return text(); }
    void SetText(const QString& text) { setText(text); }
};

// A multi-line text box. Its text keeps CR LF line breaks exactly: what is written reads
// back character for character, and a line break typed by the user reads as CR LF.
class MultiLineTextBox : public QPlainTextEdit, public Control {
    Q_OBJECT
  public:
    explicit MultiLineTextBox(QWidget* parent);

    QString Text() const;
    void SetText(const QString& text);
    // Puts the caret at the end and inserts the text there, without rewriting the box.
    void AppendAtEnd(const QString& text);
    // A bar asked for shows always. Without the horizontal one the lines wrap at the box's
    // width; without the vertical one, a vertical bar shows while the text is taller than the
    // box, as on any multi-line box.
    void SetScrollBars(bool horizontal, bool vertical);

  private:
    void OnContentsChange(int position, int removed, int added);
    // Wrapping at word boundaries takes time that grows with the square of a word too long
    // for a line; while a block holds such a word, the box breaks its lines anywhere.
    void FollowLongWords(int from, int to);

    int longWordBlock_ = 0;  // where the box last found a word too long for word wrapping
    mutable QString text_;
    mutable bool userEdited_ = false;
    bool writing_ = false;
};

class PushButton : public QPushButton, public Control {
    Q_OBJECT
  public:
    explicit PushButton(QWidget* parent);
    QString Caption() const { return text(); }
    // The caption's access key becomes the button's shortcut, then CaptionChanged follows.
    void SetCaption(const QString& caption);

  signals:
    void CaptionChanged();
};

// Reads one of the window's pictures, all of them PNG, with Qt's own PNG reader. Naming the
// format and not guessing it keeps Qt from loading every image-format plugin to ask each one;
// a picture that cannot be read is a null pixmap, as QPixmap(path) gives.
QPixmap LoadPicture(const QString& path);

// A control that shows a picture, stretched to the control or at its natural size from the
// top-left corner.
class PictureControl : public QWidget, public Control {
    Q_OBJECT
  public:
    explicit PictureControl(QWidget* parent);
    void SetPicture(const QPixmap& picture);
    QPixmap Picture() const { return picture_; }
    void SetStretch(bool stretch);
    bool Stretch() const { return stretch_; }
    MouseSignals* Mouse() { return &mouse_; }

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    MouseSignals mouse_;
    QPixmap picture_;
    bool stretch_ = false;
};

// A picture box: a window of its own that shows its picture at its natural size.
class PictureBox : public PictureControl {
    Q_OBJECT
  public:
    using PictureControl::PictureControl;
};

// An image drawn on its container.
class Image : public PictureControl {
    Q_OBJECT
  public:
    using PictureControl::PictureControl;
};

// A container with the window background and an optional flat single-line border.
class Frame : public QFrame, public Control {
    Q_OBJECT
  public:
    explicit Frame(QWidget* parent);
    void SetBorderStyle(BorderStyle style);
    BorderStyle GetBorderStyle() const { return borderStyle_; }
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption) { caption_ = caption; }
    MouseSignals* Mouse() { return &mouse_; }

  protected:
    bool event(QEvent* event) override;

  private:
    MouseSignals mouse_;
    BorderStyle borderStyle_ = BorderStyle::Single;
    QString caption_;
};

// Ticks from the clock installed when it was last enabled (platform/clock.h).
class Timer : public QObject {
    Q_OBJECT
  public:
    explicit Timer(QObject* parent);
    ~Timer() override;
    int Interval() const { return intervalMs_; }
    void SetInterval(int ms);
    bool Enabled() const { return enabled_; }
    // Enabling starts a fresh interval; disabling stops the ticks.
    void SetEnabled(bool enabled);

  signals:
    void Tick();

  private:
    void Start();

    int intervalMs_ = 0;
    bool enabled_ = false;
    std::unique_ptr<Clock::Ticks> ticks_;
};

// The rows of a report-view list: one text per column, the first being the item's own. The
// texts are kept whole; what a cell shows is cut short (see ListCellText).
class ListItemsModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;

    void AddColumn(const QString& header);
    void AddItem(QStringList texts);
    // The rows, appended in one insertion.
    void AddItems(const QList<QStringList>& rows);
    void Clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    QString Text(int row, int column) const;

  private:
    QStringList headers_;
    std::vector<QStringList> rows_;
};

// What a cell shows of its text: the text, or for one longer than `longest` characters, its
// start and an ellipsis. Laying out a cell's text takes time that grows with its length, on
// every paint; a whole megabyte would stall the window each time the list is drawn. The model
// gives at most kLongestCellText characters to whatever reads it (a tool tip, a screen reader);
// a cell on screen lays out no more characters than it is wide in pixels, as hardly any
// character is drawn narrower than a pixel.
inline constexpr qsizetype kLongestCellText = 2000;
QString ListCellText(const QString& text, qsizetype longest = kLongestCellText);

// A list view in report view: a header with the columns, and rows of one line each, the whole
// row selected. Home and End go to the first and the last row. The rows all have the height of
// one line of text.
class ListView : public QTableView, public Control {
    Q_OBJECT
  public:
    explicit ListView(QWidget* parent);

    void AddColumn(const QString& header, float widthTwips);
    int ColumnCount() const { return model_.columnCount(); }
    QString ColumnHeader(int column) const;
    float ColumnWidth(int column) const;

    void AddItem(QStringList texts) { model_.AddItem(std::move(texts)); }
    // A page of rows in one insertion: the view, its header and its selection take the page in
    // at once, not row by row.
    void AddItems(const QList<QStringList>& rows) { model_.AddItems(rows); }
    void ClearItems() { model_.Clear(); }
    int ItemCount() const { return model_.rowCount(); }
    QString ItemText(int row, int column) const { return model_.Text(row, column); }

  protected:
    void changeEvent(QEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

  private:
    void FitRowHeight();

    ListItemsModel model_;
    std::vector<float> columnWidths_;
};

// Pictures numbered from 1.
class ImageList {
  public:
    void Add(const QPixmap& picture) { images_.push_back(picture); }
    int Count() const { return static_cast<int>(images_.size()); }
    QPixmap Image(int number) const;

  private:
    std::vector<QPixmap> images_;
};

// Stacks the controls of one container so that the first in the list lies in front.
void StackFrontToBack(const std::vector<QWidget*>& frontToBack);

}  // namespace lumetra::platform
