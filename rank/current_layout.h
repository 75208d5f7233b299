// Today's results layout, read from the page's body as the browser built it (the token text of
// page/token_text.h), and the pages that are no results at all.
//
// Which page it is:
// - not results: a captcha or "unusual traffic" page (an address under /sorry/, the captcha
//   form, a reCAPTCHA element), a consent wall (an address on a consent host such as
//   consent.google.com, a form sent to one) or a page that asks to turn on JavaScript (the
//   service's enable-JavaScript frame in a NOSCRIPT);
// - current: the body holds the results column, the element with id "rso" (or "search" where
//   there is no "rso");
// - classic: anything else; its legacy mark-up is for ParseResultsPage.
//
// The organic results of a current page, in page order: each heading (an H3) inside a link or
// around one, in the results column or in a featured-snippet block (a BLOCK-COMPONENT) outside
// it. Left out are headings in ads (#tads, #tadsb, #bottomads, data-text-ad), in "People also
// ask" (data-initq), in carousels and sections with a header (G-SCROLLING-CAROUSEL,
// G-SECTION-WITH-HEADER: images, videos, news), in the knowledge panel (#rhs), and links to
// the service's own /search. Where a layout has no H3 heading link at all, elements with
// role="heading" stand in for them. A host's indented second result and a featured snippet's
// source are results of their own.
//  - title: the heading's text, white space collapsed;
//  - link: the link's address made absolute against the page's address, the service's
//    redirect (/url?q= or /url?url= on the page's host) unwrapped to its target;
//  - description: the visible text of the result's snippet (the first element marked
//    data-sncf with text, after the link, in the result's own block; in a featured-snippet
//    block the answer's heading before the link), white space collapsed, line breaks (BR and
//    the ends of blocks) as CR LF; "N/A" without one.
// The result's own block is the largest part of the page around its heading that holds no
// other result's heading.
//
// Pure and linear in the page: one pass builds a flat tree of views into the token text.
#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

#include <vector>

namespace lumetra {

enum class PageLayout {
    kClassic,     // no results column: the legacy parser's page
    kCurrent,     // today's layout, read here
    kCaptcha,     // a captcha or "unusual traffic" page
    kConsent,     // a consent wall ("Before you continue")
    kJavaScript,  // a page that asks to turn on JavaScript
};

struct LayoutResult {
    QString title;
    QString link;
    QString description;
};

struct ResultsLayoutPage {
    PageLayout layout = PageLayout::kClassic;
    std::vector<LayoutResult> results;  // the organic results of a current page
    // The page's own next-page link (id "pnnext"), absolute; empty when there is none or it
    // leads off the page's host.
    QString nextPage;
};

// Reads the page: tokenText as the browser component hands it over, pageAddress the address of
// the document (links are made absolute against it). Never fails; a malformed token text reads
// up to its first malformed item.
ResultsLayoutPage ReadResultsLayout(QStringView tokenText, const QUrl& pageAddress);

// The kind of page that the address alone tells: kCaptcha under /sorry/, kConsent on a consent
// host; otherwise kCurrent (meaning: the address does not say).
PageLayout LayoutFromAddress(const QUrl& pageAddress);

}  // namespace lumetra
