// The body token text: the flat list of tokens that the browser component's page script writes
// for document.body's children, in one text. Both the legacy serialiser and the readers of
// today's results layout walk it with TokenCursor, so its rules live here once.
#pragma once

#include <QStringView>
#include <QtGlobal>

#include <utility>
#include <vector>

namespace lumetra::page {

// Token codes of the flat list (numbers in it):
//   kElementStart, name, attribute count, then that many (name, value) pairs
//   kElementEnd                     closes the innermost open element
//   kText, text                     a text or CDATA node
//   kComment, text                  a comment
enum TokenCode : int {
    kElementStart = 1,
    kElementEnd = 2,
    kText = 3,
    kComment = 8,
};

// The token text: each item of the list in turn, a number as its decimal digits and ";", a
// text as its length in UTF-16 units, ":" and the text itself ("1;3:DIV1;5:class1:g" starts
// a DIV with one attribute). The list ends at its first malformed item.
struct TokenItem {
    enum Kind { kNone, kNumber, kString };
    Kind kind = kNone;
    qint64 number = 0;
    QStringView text;

    // A missing item and a number read as an empty text; a text or a missing item is no number.
    QStringView Text() const { return kind == kString ? text : QStringView(); }
    qint64 Number(qint64 otherwise) const { return kind == kNumber ? number : otherwise; }
};

// One token of the list, its texts viewed in the token text.
struct Token {
    TokenCode code = kElementEnd;
    QStringView name;  // the element's name as the browser reports it
    QStringView text;  // a text's or comment's content
    std::vector<std::pair<QStringView, QStringView>> attributes;  // (name, value) in order
};

// Walks a token text item by item or token by token. A malformed list never fails: a missing
// item counts as empty (a name, a text) or zero (a count), an attribute list stops where the
// list ends, and an unknown code or a malformed item ends the list.
class TokenCursor {
  public:
    explicit TokenCursor(QStringView tokenText);

    bool AtEnd() const { return next_.kind == TokenItem::kNone; }
    // The next item; kNone once the list has ended.
    TokenItem NextItem();
    // Reads the next token into *token (its attribute list reused); false at the end of the list.
    bool NextToken(Token* token);

  private:
    void ReadAhead();

    QStringView text_;
    qsizetype at_ = 0;
    TokenItem next_;
};

}  // namespace lumetra::page
