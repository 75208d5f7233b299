// The stand-in browser's body reading checked against the real Chromium: for the pages the
// tests serve, the token text that html_tokens.h builds serialises to the very mark-up that
// Chromium's page script gives.
#include "platform/browser/browser_instance.h"
#include "platform/browser/legacy_markup.h"
#include "tests/support/html_tokens.h"
#include "tests/support/qt_printers.h"
#include "tests/support/search_service.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace lumetra::platform {
namespace {

using lumetra::testing::BodyTokenText;
using lumetra::testing::SearchService;

TEST(StandInFidelity, BodyTokensSerialiseAsChromiumReadsThePage) {
    SearchService service;
    service.SetResultsPerPage(10);
    service.SetPageLinks("links", 0, {"", "http://a.test/?x=1&y=2", "/relative path"});
    struct Case {
        QString what;
        QString path;
        QByteArray html;
    };
    QList<Case> cases = {
        {"a generated page", "/search?q=seo+tools",
         SearchService::ResultsPageHtml("seo tools", 0, service.ResultsFor("seo tools", 0))},
        {"odd links", "/search?q=links",
         SearchService::ResultsPageHtml("links", 0, service.ResultsFor("links", 0))},
        {"no results", "/search?q=none&start=2000",
         SearchService::ResultsPageHtml("none", 2000, {})},
    };
    for (const char* name : {"2003-08-us-senate.html", "2007-03-python-num100.html",
                             "2008-07-ruby.html", "2009-03-timetaken.html"}) {
        cases.append({name, QStringLiteral("/fixture/") + name, SearchService::FixturePage(name)});
    }
    // Pages of today's layouts, whose rows the layout reader's tests read from this tree. The
    // others (coffee, domain, hotels, hotels-london, paris) run scripts that restyle images and
    // the side panel once loaded, so Chromium's tree differs from the served one in those
    // attributes alone.
    for (const char* name : {"2023/google.html", "2023/google-100.html",
                             "2023/featured-snippet.html", "2023/matrix.html", "2023/dell.html",
                             "2023/no-results.html", "2023/recaptcha.html", "2026/results.html",
                             "2026/no_results.html", "2026/captcha.html", "2026/soft_block.html"}) {
        QFile file(QStringLiteral(LUMETRA_FIXTURES_DIR "/serp-today/") + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QString path = QStringLiteral("/today/") + QString(name).replace(u'/', u'-');
        const QByteArray html = file.readAll();
        service.SetDocument(path, html);
        cases.append({name, path, html});
    }
    BrowserInstance browser;
    for (const Case& c : cases) {
        ASSERT_FALSE(c.html.isEmpty()) << c.what.toStdString();
        QSignalSpy done(&browser, &BrowserInstance::DocumentComplete);
        browser.Navigate(service.Url(c.path));
        ASSERT_TRUE(done.wait(60000)) << c.what.toStdString();
        EXPECT_EQ(SerializeLegacyMarkup(BodyTokenText(QString::fromUtf8(c.html))),
                  browser.BodyMarkup())
            << c.what.toStdString();
    }
}

}  // namespace
}  // namespace lumetra::platform
