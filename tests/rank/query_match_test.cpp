// The query address of a keyword and page, and the target-URL filter over a page's links.
#include "rank/query_address.h"
#include "rank/target_match.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace lumetra {
namespace {

const QString kHost = "https://search.test";

// Page 1 and anything below it give the short address without a start value. From page 2 on, start
// is (page - 1) * 100, so page 3 gives 200. The largest 32-bit page gives 214748364600, which
// fails if the product is computed in 32 bits. Spaces at the ends of the keyword go, while the two
// inner ones stay as "++".
TEST(QueryAddress, FirstAndLaterPages) {
    const struct {
        QString keyword;
        qint32 page;
        QString address;
    } cases[] = {
        {"  seo  tools ", 1, "/search?hl=en&num=100&q=seo++tools"},
        {"  seo  tools ", 2, "/search?q=seo++tools&hl=en&num=100&lr=&start=100&sa=N"},
        {"  seo  tools ", 3, "/search?q=seo++tools&hl=en&num=100&lr=&start=200&sa=N"},
        {"", 1, "/search?hl=en&num=100&q="},
        {"", 2, "/search?q=&hl=en&num=100&lr=&start=100&sa=N"},
        {"x", 2147483647, "/search?q=x&hl=en&num=100&lr=&start=214748364600&sa=N"},
        {"x", 0, "/search?hl=en&num=100&q=x"},
        {"x", -5, "/search?hl=en&num=100&q=x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QueryAddress(kHost, c.keyword, c.page), kHost + c.address)
            << c.keyword.toStdString() << " page " << c.page;
    }
}

// The term is percent-encoded, so that characters with a meaning in an address stay text.
TEST(QueryAddress, TermIsPercentEncoded) {
    const struct {
        // UTF-16 units, because half a surrogate pair has no UTF-8 form to write here; it is
        // expected as the encoded replacement character, %EF%BF%BD.
        const char16_t* keyword;
        const char* term;
    } cases[] = {
        {u"AT&T", "AT%26T"},
        {u"c#", "c%23"},
        {u"c++", "c%2B%2B"},
        {u"a=b?c/d%", "a%3Db%3Fc%2Fd%25"},
        {u"Az09-_.~", "Az09-_.~"},
        {u"caf\u00E9", "caf%C3%A9"},
        {u"\u65E5\u672C", "%E6%97%A5%E6%9C%AC"},
        {u"\U0001F600", "%F0%9F%98%80"},
        {u"\xD800x", "%EF%BF%BDx"},  // half a surrogate pair
        {u"\ta b\t", "%09a+b%09"},   // only spaces are trimmed
        {u"   ", ""},
    };
    for (const auto& c : cases) {
        const QString keyword = QString::fromUtf16(c.keyword);
        EXPECT_EQ(QueryTerm(keyword), c.term) << c.term;
        EXPECT_EQ(QueryAddress(kHost, keyword, 1),
                  kHost + "/search?hl=en&num=100&q=" + QString::fromLatin1(c.term));
    }
}

// The result holds indexes into the links, counted from 0, or the single entry -1 when nothing
// matches. The target is not trimmed, so a trailing space defeats the match, and letter case is
// ignored beyond ASCII as well.
TEST(FindMatches, CaseIgnoredSubstringOfTheLink) {
    const QStringList links = {"http://www.Example.com/a", "http://other.org/",
                               "HTTP://EXAMPLE.COM/b", "http://\u00C9cole.fr/"};
    const struct {
        const char16_t* target;
        QList<qint32> matches;
    } cases[] = {
        {u"example.com", {0, 2}}, {u"EXAMPLE.COM", {0, 2}}, {u"", {0, 1, 2, 3}},
        {u"example.com ", {-1}},  {u"nowhere", {-1}},       {u"other", {1}},
        {u"\u00E9COLE", {3}},
    };
    for (const auto& c : cases) {
        const QString target = QString::fromUtf16(c.target);
        EXPECT_EQ(FindMatches(links, target), c.matches) << target.toStdString();
    }
}

// A page without blocks parses to one empty link, which an empty target matches at index 0. A list
// with no entries gives -1 even for the empty target.
TEST(FindMatches, ThePagesSingleEmptyEntry) {
    EXPECT_EQ(FindMatches({""}, ""), QList<qint32>{0});
    EXPECT_EQ(FindMatches({""}, "x"), QList<qint32>{-1});
    EXPECT_EQ(FindMatches({}, ""), QList<qint32>{-1});
}

}  // namespace
}  // namespace lumetra
