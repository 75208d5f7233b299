/*
 * Decodes a flat token text, holding one item read ahead in next_. NextItem hands that item out
 * and refills it; NextToken builds tokens from such items. A malformed item moves at_ to the end
 * and leaves next_ empty, so later reads see the end. Items and tokens are views, so the text must
 * outlive them.
 */
#include "page/token_text.h"

#include <limits>

namespace lumetra::page {

TokenCursor::TokenCursor(QStringView tokenText) : text_(tokenText) {
    ReadAhead();
}

void TokenCursor::ReadAhead() {
    next_ = {};
    const qsizetype size = text_.size();
    if (at_ >= size) {
        return;
    }
    const bool negative = text_[at_] == u'-';
    const qsizetype digitsStart = negative ? at_ + 1 : at_;
    qsizetype digitsEnd = digitsStart;
    qint64 value = 0;
    while (digitsEnd < size && text_[digitsEnd] >= u'0' && text_[digitsEnd] <= u'9') {
        // Stops while value * 10 + 9 still fits in 64 bits.
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10) {
            at_ = size;  // no list holds a number that large
            return;
        }
        value = value * 10 + (text_[digitsEnd].unicode() - u'0');
        ++digitsEnd;
    }
    if (digitsEnd == digitsStart || digitsEnd >= size) {
        at_ = size;
        return;
    }
    // In "3:DIV1;" the 3 is a length, so the text is DIV and at_ moves to 5. "5:abc" ends the
    // list, as only 3 units remain.
    const char16_t mark = text_[digitsEnd].unicode();
    if (mark == u';') {
        next_ = {TokenItem::kNumber, negative ? -value : value, {}};
        at_ = digitsEnd + 1;
    } else if (mark == u':' && !negative && value <= size - digitsEnd - 1) {
        next_ = {TokenItem::kString, 0, text_.sliced(digitsEnd + 1, value)};
        at_ = digitsEnd + 1 + value;
    } else {
        at_ = size;
    }
}

TokenItem TokenCursor::NextItem() {
    const TokenItem item = next_;
    if (!AtEnd()) {
        ReadAhead();
    }
    return item;
}

bool TokenCursor::NextToken(Token* token) {
    if (AtEnd()) {
        return false;
    }
    // A text where a code belongs reads as -1 and ends in the default case.
    const qint64 code = NextItem().Number(-1);
    token->attributes.clear();
    token->name = {};
    token->text = {};
    switch (code) {
        case kElementStart: {
            token->code = kElementStart;
            token->name = NextItem().Text();
            const qint64 attributes = NextItem().Number(0);
            for (qint64 a = 0; a < attributes && !AtEnd(); ++a) {
                // Read in its own statement, since the order of evaluating two arguments is not
                // fixed.
                const QStringView name = NextItem().Text();
                token->attributes.emplace_back(name, NextItem().Text());
            }
            return true;
        }
        case kElementEnd:
            token->code = kElementEnd;
            return true;
        case kText:
        case kComment:
            token->code = TokenCode(code);
            token->text = NextItem().Text();
            return true;
        default:
            return false;
    }
}

}  // namespace lumetra::page
