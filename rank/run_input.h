#pragma once

#include <QString>
#include <QStringList>

namespace lumetra {

// The keyword lines: split at every CR LF pair, nothing trimmed or skipped; "" gives no keyword.
QStringList SplitKeywords(const QString& text);

// The numeric value at the start of the text, read as Visual Basic's Val() reads it: blanks
// (space, tab, LF, CR) are ignored anywhere, then an optional sign, digits with one decimal
// point and an exponent (E or D), or a &H / &O number. No number gives 0; a value too large
// for a double gives an infinity.
double PageCountValue(const QString& text);

// That value made whole, a half going to the even neighbour, clamped to the 32-bit range.
qint32 PageCount(const QString& text);

// The share done after page p of keyword i (from 0) of K keywords, with P the raw page-count
// value: (i * P + p) / (K * P) * 100, rounded half to even and clamped to -32768..32767.
// No share exists when P is not a positive number or K is not positive: that gives 0.
int ProgressPercent(qint64 i, qint64 p, qint64 K, double P);

}  // namespace lumetra
