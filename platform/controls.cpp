#include "platform/controls.h"

#include <QEvent>
#include <QHeaderView>
#include <QImageReader>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/system.h"

namespace lumetra::platform {
namespace {

// The selection mark of an option label: a light fill behind the caption.
const QColor kSelectionFill(174, 203, 255);

// Longer runs without a blank make a wrapping box break its lines anywhere.
constexpr qsizetype kLongestWrappedWord = 1000;

// Shaping is what Latin text can do without, and most of the time a long text takes to show.
void DrawWithoutShaping(QWidget* box) {
    QFont font;  // only the strategy is set; the rest still follows the container's font
    font.setStyleStrategy(QFont::PreferNoShaping);
    box->setFont(font);
}

bool HasLongWord(const QTextBlock& block) {
    if (!block.isValid() || block.length() <= kLongestWrappedWord) {
        return false;
    }
    const QString text = block.text();
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLongestWrappedWord) {
            return true;
        }
    }
    return false;
}

QString ForDisplay(QString text) {
    // A lone CR or LF shows as a line break too; only the model keeps them apart.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar(u'\r'), QChar(u'\n'));
    return text;
}

}  // namespace

int TwipsToPixelsX(float twips) {
    return static_cast<int>(std::lround(twips / Screen().twipsPerPixelX));
}

int TwipsToPixelsY(float twips) {
    return static_cast<int>(std::lround(twips / Screen().twipsPerPixelY));
}

// ---- Control ------------------------------------------------------------------------------

void Control::SetLeft(float left) {
    rect_.Left = left;
    ApplyGeometry();
}

void Control::SetTop(float top) {
    rect_.Top = top;
    ApplyGeometry();
}

void Control::SetWidth(float width) {
    rect_.Width = width;
    ApplyGeometry();
}

void Control::SetHeight(float height) {
    rect_.Height = height;
    ApplyGeometry();
}

void Control::Move(float left, float top, float width, float height) {
    rect_ = {left, top, width, height};
    ApplyGeometry();
}

void Control::ApplyGeometry() {
    self_->setGeometry(TwipsToPixelsX(rect_.Left), TwipsToPixelsY(rect_.Top),
                       TwipsToPixelsX(rect_.Width), TwipsToPixelsY(rect_.Height));
}

// ---- Label --------------------------------------------------------------------------------

Label::Label(QWidget* parent) : QLabel(parent), Control(this) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
}

void Label::SetCaption(const QString& caption) {
    setText(caption);
    update();
}

void Label::SetAlignment(Align align) {
    align_ = align;
    update();
}

void Label::SetBackStyle(BackStyle style) {
    backStyle_ = style;
    update();
}

void Label::SetBackColor(const QColor& color) {
    backColor_ = color;
    update();
}

void Label::SetForeColor(const QColor& color) {
    foreColor_ = color;
    update();
}

void Label::SetBorderStyle(BorderStyle style) {
    borderStyle_ = style;
    update();
}

void Label::SetSelectionMark(int mark) {
    selectionMark_ = mark;
    update();
}

void Label::SetWrap(bool wrap) {
    wrap_ = wrap;
    setWordWrap(wrap);
    update();
}

bool Label::event(QEvent* event) {
    if (RelayMouseEvent(this, event, mouse_)) {
        return true;
    }
    return QLabel::event(event);
}

void Label::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (selectionMark_ != 0) {
        painter.fillRect(rect(), kSelectionFill);
    } else if (backStyle_ == BackStyle::Opaque) {
        painter.fillRect(rect(), backColor_);
    }
    QRect textArea = rect();
    if (borderStyle_ == BorderStyle::Single) {
        painter.setPen(QColor(Qt::black));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        textArea.adjust(1, 1, -1, -1);
    }
    int flags = Qt::AlignTop;
    switch (align_) {
        case Align::Left:
            flags |= Qt::AlignLeft;
            break;
        case Align::Right:
            flags |= Qt::AlignRight;
            break;
        case Align::Center:
            flags |= Qt::AlignHCenter;
            break;
    }
    flags |= wrap_ ? Qt::TextWordWrap : Qt::TextSingleLine;
    flags |= Qt::TextShowMnemonic;
    painter.setPen(isEnabled() ? foreColor_ : palette().color(QPalette::Disabled, QPalette::Text));
    painter.setFont(font());
    painter.drawText(textArea, flags, text());
}

// ---- Text boxes ---------------------------------------------------------------------------

TextBox::TextBox(QWidget* parent) : QLineEdit(parent), Control(this) {
    setFrame(true);
    DrawWithoutShaping(this);
    // Whatever is typed or pasted is taken whole (the toolkit's default cuts at 32,767).
    setMaxLength(std::numeric_limits<int>::max());
}

MultiLineTextBox::MultiLineTextBox(QWidget* parent) : QPlainTextEdit(parent), Control(this) {
    setTabChangesFocus(true);
    DrawWithoutShaping(this);
    connect(document(), &QTextDocument::contentsChange, this, &MultiLineTextBox::OnContentsChange);
}

void MultiLineTextBox::OnContentsChange(int position, int, int added) {
    if (!writing_) {
        userEdited_ = true;
    }
    FollowLongWords(position, position + added);
}

void MultiLineTextBox::FollowLongWords(int from, int to) {
    if (lineWrapMode() == QPlainTextEdit::NoWrap) {
        return;
    }
    const QTextDocument* doc = document();
    const bool anywhere = wordWrapMode() == QTextOption::WrapAnywhere;
    if (anywhere) {
        // Any edit may have taken the long word away, or split it: look where it was, then
        // through the whole text (one pass per edit, only while the box breaks anywhere).
        if (HasLongWord(doc->findBlockByNumber(longWordBlock_))) {
            return;
        }
        from = 0;
        to = doc->characterCount();
    }
    const QTextBlock last = doc->findBlock(to);
    for (QTextBlock block = doc->findBlock(from); block.isValid(); block = block.next()) {
        if (HasLongWord(block)) {
            longWordBlock_ = block.blockNumber();
            if (!anywhere) {
                setWordWrapMode(QTextOption::WrapAnywhere);
            }
            return;
        }
        if (block == last) {
            break;
        }
    }
    if (anywhere) {
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);  // none is too long now
    }
}

QString MultiLineTextBox::Text() const {
    if (userEdited_) {
        // Rebuilt from the document once per edit burst, not on every read.
        QString raw = document()->toRawText();
        QString text;
        text.reserve(raw.size() + raw.size() / 16);
        for (const QChar c : raw) {
            if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
                text += QStringLiteral("\r\n");
            } else {
                text += c;
            }
        }
        text_ = std::move(text);
        userEdited_ = false;
    }
    return text_;
}

void MultiLineTextBox::SetText(const QString& text) {
    writing_ = true;
    text_ = text;
    userEdited_ = false;
    setPlainText(ForDisplay(text));
    writing_ = false;
}

void MultiLineTextBox::AppendAtEnd(const QString& text) {
    Text();  // fold in the user's edits first
    writing_ = true;
    text_ += text;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(ForDisplay(text));
    setTextCursor(cursor);
    writing_ = false;
    ensureCursorVisible();
}

void MultiLineTextBox::SetScrollBars(bool horizontal, bool vertical) {
    setLineWrapMode(horizontal ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

// ---- Push button --------------------------------------------------------------------------

PushButton::PushButton(QWidget* parent) : QPushButton(parent), Control(this) {
    setAutoDefault(false);
}

void PushButton::SetCaption(const QString& caption) {
    setText(caption);
    emit CaptionChanged();
}

// ---- Picture box and image ----------------------------------------------------------------

QPixmap LoadPicture(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

PictureControl::PictureControl(QWidget* parent) : QWidget(parent), Control(this) {
    setMouseTracking(true);
}

void PictureControl::SetPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

void PictureControl::SetStretch(bool stretch) {
    stretch_ = stretch;
    update();
}

bool PictureControl::event(QEvent* event) {
    if (RelayMouseEvent(this, event, mouse_)) {
        return true;
    }
    return QWidget::event(event);
}

void PictureControl::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) {
        return;
    }
    QPainter painter(this);
    if (stretch_) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), picture_);
    } else {
        painter.drawPixmap(0, 0, picture_);
    }
}

// ---- Frame --------------------------------------------------------------------------------

Frame::Frame(QWidget* parent) : QFrame(parent), Control(this) {
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    colours.setColor(QPalette::WindowText, QColor(128, 128, 128));
    setPalette(colours);
    SetBorderStyle(BorderStyle::Single);
}

void Frame::SetBorderStyle(BorderStyle style) {
    borderStyle_ = style;
    if (style == BorderStyle::Single) {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
    } else {
        setFrameStyle(QFrame::NoFrame);
    }
}

bool Frame::event(QEvent* event) {
    if (RelayMouseEvent(this, event, mouse_)) {
        return true;
    }
    return QFrame::event(event);
}

// ---- Timer --------------------------------------------------------------------------------

Timer::Timer(QObject* parent) : QObject(parent) {}

Timer::~Timer() = default;

void Timer::SetInterval(int ms) {
    intervalMs_ = ms;
    if (enabled_) {
        Start();
    }
}

void Timer::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (enabled) {
        Start();
    } else {
        ticks_.reset();
    }
}

void Timer::Start() {
    ticks_.reset();  // a fresh interval, never two of them
    ticks_ = CurrentClock().StartTicks(intervalMs_, [this] { emit Tick(); });
}

// ---- List view ----------------------------------------------------------------------------

void ListItemsModel::AddColumn(const QString& header) {
    beginInsertColumns({}, static_cast<int>(headers_.size()), static_cast<int>(headers_.size()));
    headers_.append(header);
    endInsertColumns();
}

void ListItemsModel::AddItem(QStringList texts) {
    const int row = static_cast<int>(rows_.size());
    beginInsertRows({}, row, row);
    rows_.push_back(std::move(texts));
    endInsertRows();
}

void ListItemsModel::AddItems(const QList<QStringList>& rows) {
    if (rows.isEmpty()) {
        return;
    }
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    rows_.insert(rows_.end(), rows.begin(), rows.end());
    endInsertRows();
}

void ListItemsModel::Clear() {
    beginResetModel();
    rows_.clear();
    rows_.shrink_to_fit();
    endResetModel();
}

int ListItemsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ListItemsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QString ListItemsModel::Text(int row, int column) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) {
        return {};
    }
    const QStringList& texts = rows_[static_cast<size_t>(row)];
    return column >= 0 && column < texts.size() ? texts[column] : QString();
}

QVariant ListItemsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() ||
        (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole)) {
        return {};
    }
    return ListCellText(Text(index.row(), index.column()));
}

QVariant ListItemsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < headers_.size()) {
        return headers_[section];
    }
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    }
    return {};
}

QString ListCellText(const QString& text, qsizetype longest) {
    if (text.size() <= longest) {
        return text;
    }
    qsizetype shown = std::max<qsizetype>(longest, 1);
    if (text[shown - 1].isHighSurrogate()) {
        --shown;  // a character is shown whole or not at all
    }
    return text.first(shown) + QChar(u'\u2026');
}

namespace {

// Qt's header measures its sections in bold, for styles that draw the current section so. This
// one highlights none, and a bold face loaded only to be measured is a quarter of a megabyte at
// start-up: it measures in the font it draws with. The section widths are set, not measured, and
// the families the window asks for have bold and regular faces of one line height, so the header
// is as tall as Qt's own.
class ColumnHeaderView : public QHeaderView {
  public:
    explicit ColumnHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

  protected:
    QSize sectionSizeFromContents(int logicalIndex) const override {
        ensurePolished();
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.section = logicalIndex;
        option.fontMetrics = fontMetrics();
        if (model() != nullptr) {
            option.text = model()->headerData(logicalIndex, orientation()).toString();
        }
        return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
    }
};

// Draws a cell as Qt's own delegate does, from no more of its text than fits its width.
class CellDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->rect.width() > 0) {
            option->text = ListCellText(option->text, option->rect.width());
        }
    }
};

}  // namespace

ListView::ListView(QWidget* parent) : QTableView(parent), Control(this) {
    setHorizontalHeader(new ColumnHeaderView(this));
    setItemDelegate(new CellDelegate(this));
    setModel(&model_);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* columns = horizontalHeader();
    columns->setStretchLastSection(false);
    columns->setSectionsMovable(false);
    columns->setSectionsClickable(false);
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FitRowHeight();
}

// One line of text, as the item delegate sizes a row of text.
void ListView::FitRowHeight() {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("Xg");
    const int height =
        style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(height);
}

void ListView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        FitRowHeight();
    }
    QTableView::changeEvent(event);
}

// A table's Home and End stay in the row and go to its first and last column; a list moves
// by whole rows, and they go to the first and the last row, in the column the list shows.
QModelIndex ListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if ((action == MoveHome || action == MoveEnd) && model_.rowCount() > 0) {
        const int column = std::max(currentIndex().column(), 0);
        return model_.index(action == MoveHome ? 0 : model_.rowCount() - 1, column);
    }
    return QTableView::moveCursor(action, modifiers);
}

void ListView::AddColumn(const QString& header, float widthTwips) {
    model_.AddColumn(header);
    columnWidths_.push_back(widthTwips);
    setColumnWidth(model_.columnCount() - 1, TwipsToPixelsX(widthTwips));
}

QString ListView::ColumnHeader(int column) const {
    return model_.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

float ListView::ColumnWidth(int column) const {
    return column >= 0 && column < static_cast<int>(columnWidths_.size())
               ? columnWidths_[static_cast<size_t>(column)]
               : 0.0f;
}

// ---- Image list and stacking --------------------------------------------------------------

QPixmap ImageList::Image(int number) const {
    if (number < 1 || number > Count()) {
        return {};
    }
    return images_[static_cast<size_t>(number - 1)];
}

void StackFrontToBack(const std::vector<QWidget*>& frontToBack) {
    // raise() puts a widget in front of its siblings, so raise from the back forwards.
    for (auto it = frontToBack.rbegin(); it != frontToBack.rend(); ++it) {
        (*it)->raise();
    }
}

}  // namespace lumetra::platform
