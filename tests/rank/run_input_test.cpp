// Reading the run's input: keyword lines, the page-count value, and the progress share.
#include "rank/run_input.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumetra {
namespace {

// Only the pair CR LF separates keywords. A lone CR or LF stays inside its keyword, blanks are
// kept, and empty pieces count, so "a\r\n\r\nb\r\n" gives four entries, the last one empty. Empty
// text is the exception: it gives no keyword at all, not one empty keyword.
TEST(SplitKeywords, SplitsAtEveryCrLfOnly) {
    const struct {
        QString text;
        QStringList keywords;
    } cases[] = {
        {"", {}},
        {"seo tools", {"seo tools"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b", ""}},
        {"\r\n", {"", ""}},
        {"a\rb\nc", {"a\rb\nc"}},
        {"a\r\r\nb\n\r\nc", {"a\r", "b\n", "c"}},
        {"  a \r\n\tb ", {"  a ", "\tb "}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitKeywords(c.text), c.keywords) << c.text.toStdString();
    }
}

// A page count can be infinite, because "1e400" reads as infinity instead of failing. The progress
// cases below therefore take it as input too.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Blanks, tabs and line breaks are skipped even inside a number, and reading stops at the first
// character that cannot continue it. An exponent without digits is dropped, so "1e+x" is 1. Hex
// and octal values that fit 16 bits are read as signed: &HFFFF is -1, while &H10000 is 65536. The
// same happens at 32 bits, so &HFFFFFFFF is -1 again.
TEST(PageCountValue, ReadsTheNumberAtTheStartAsValDoes) {
    const struct {
        const char16_t* text;
        double value;
    } cases[] = {
        {u"", 0},
        {u"ten", 0},
        {u"5", 5},
        {u" 1 2 ", 12},
        {u"\t3\r\n0", 30},
        {u"2.5", 2.5},
        {u"1.2.3", 1.2},
        {u".5", 0.5},
        {u".", 0},
        {u"-4", -4},
        {u"+4", 4},
        {u"- 4", -4},
        {u"--4", 0},
        {u"12abc", 12},
        {u"1,5", 1},
        {u"$5", 0},
        {u"1e3", 1000},
        {u"1D2", 100},
        {u"1 e - 2", 0.01},
        {u"1e", 1},
        {u"1e+x", 1},
        {u"1e400", kInf},
        {u"-1e400", -kInf},
        {u"1e-400", 0},
        {u"1e99999999999999999999", kInf},
        {u"&H10", 16},
        {u"&hff", 255},
        {u"& H 1 0", 16},
        {u"&HFFFF", -1},
        {u"&H8000", -32768},
        {u"&H10000", 65536},
        {u"&HFFFFFFFF", -1},
        {u"&H100000000", 4294967296.0},
        {u"&H1G", 1},
        {u"&H", 0},
        {u"&O17", 15},
        {u"&o177777", -1},
        {u"&O8", 0},
        {u"&Z1", 0},
        {u"-&H10", 0},
        {u"\u0663", 0},  // digits beyond ASCII are no digits
        {u"\uFF11", 0},
    };
    for (const auto& c : cases) {
        // The comparison is exact: "1 e - 2" must give the same double as the literal 0.01.
        EXPECT_EQ(PageCountValue(QString::fromUtf16(c.text)), c.value)
            << QString::fromUtf16(c.text).toStdString();
    }
}

// A tie goes to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2. 2147483646.5 is a
// tie just inside the range, so it is rounded to the even 2147483646 and not clamped.
TEST(PageCount, RoundsHalfToEvenAndClampsTo32Bits) {
    constexpr qint32 kMax = std::numeric_limits<qint32>::max();
    constexpr qint32 kMin = std::numeric_limits<qint32>::min();
    const struct {
        const char* text;
        qint32 count;
    } cases[] = {
        {"", 0},
        {"x", 0},
        {"3", 3},
        {"0.5", 0},
        {"1.5", 2},
        {"2.5", 2},
        {"3.5", 4},
        {"2.4999", 2},
        {"-2.5", -2},
        {"-0.4", 0},
        {"&HFFFF", -1},
        {"2147483646.5", 2147483646},
        {"2147483647", kMax},
        {"2147483648", kMax},
        {"-2147483649", kMin},
        {"1e10", kMax},
        {"-1e10", kMin},
        {"1e400", kMax},
        {"-1e400", kMin},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PageCount(c.text), c.count) << c.text;
    }
}

// The share is (i * P + p) / (K * P), with i counting finished keywords from 0 and p counting
// pages from 1. With one keyword and 8 pages, page 1 is 12.5 and shows 12, page 3 is 37.5 and
// shows 38.
TEST(ProgressPercent, SharesOfARunRoundHalfToEven) {
    const struct {
        qint64 keywords;
        double pages;
        QList<int> shown;
    } runs[] = {
        {2, 3, {17, 33, 50, 67, 83, 100}},
        {1, 8, {12, 25, 38, 50, 62, 75, 88, 100}},
    };
    for (const auto& run : runs) {
        QList<int> shown;
        for (qint64 i = 0; i < run.keywords; ++i) {
            for (qint64 p = 1; p <= run.pages; ++p) {
                shown.append(ProgressPercent(i, p, run.keywords, run.pages));
            }
        }
        EXPECT_EQ(shown, run.shown) << run.keywords << " x " << run.pages;
    }
}

// A page count that is zero, negative or NaN gives 0, as does an empty keyword list. Other results
// are clamped to the 16-bit range, not to 100. With infinite or huge P the share falls back to i /
// K, so i = 3 of K = 4 gives 75 although 3 * 1e308 is beyond a double.
TEST(ProgressPercent, OddValuesNeitherDivideByZeroNorOverflow) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr qint64 kBig = std::numeric_limits<qint64>::max();
    const struct {
        const char* what;
        qint64 i, p, K;
        double P;
        int percent;
    } cases[] = {
        {"raw value with a fraction", 0, 2, 1, 2.5, 80},
        {"count raised to 10 during the run", 0, 3, 1, 10, 30},
        {"beyond 100", 0, 10, 1, 1, 1000},
        {"beyond the 16-bit range", 0, kBig, 1, 1, 32767},
        {"below the 16-bit range", -kBig, 1, 1, 1, -32768},
        {"zero pages", 0, 1, 1, 0, 0},
        {"negative pages", 0, 1, 1, -3, 0},
        {"NaN pages", 0, 1, 1, nan, 0},
        {"no keywords", 0, 1, 0, 3, 0},
        {"infinite pages", 1, 5, 2, kInf, 50},
        {"huge pages overflowing i * P", 3, 1, 4, 1e308, 75},
        {"tiny pages", 0, 1, 1, 5e-324, 32767},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgressPercent(c.i, c.p, c.K, c.P), c.percent) << c.what;
    }
}

}  // namespace
}  // namespace lumetra
