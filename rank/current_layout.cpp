/*
 * Flattens the token text into an array of nodes in page order, classifies the page, and turns the
 * headings of a results page into results. Reader drives the work: Read scans the nodes for page
 * markers and picks the results column, Candidates pairs headings with links, and Result builds a
 * title, link and description from each pair. A subtree is a contiguous index range, so searching
 * a block or taking its text is a plain loop over indexes. The nodes hold views, so the token text
 * must outlive the Reader; the strings returned are copies.
 */
#include "rank/current_layout.h"

#include "page/token_text.h"

#include <QUrlQuery>

#include <algorithm>
#include <utility>

namespace lumetra {
namespace {

using Attribute = std::pair<QStringView, QStringView>;

// One node of the body's tree; texts are views into the token text.
struct Node {
    QStringView name;  // empty for a text
    QStringView text;
    int parent = -1;
    int end = 0;  // one past the node's last descendant
    int depth = 0;
    int attributesFrom = 0;
    int attributeCount = 0;
};

// Nodes stand in the order they start, so a parent's index is lower than its children's, and a
// node's descendants fill the indexes after its own up to end. Candidates and TextOf depend on
// both.
class Tree {
  public:
    explicit Tree(QStringView tokenText) {
        nodes_.reserve(size_t(tokenText.size() / 40));
        page::TokenCursor cursor(tokenText);
        page::Token token;
        std::vector<int> open;
        while (cursor.NextToken(&token)) {
            if (token.code == page::kElementStart) {
                Node node;
                node.name = token.name;
                node.parent = open.empty() ? -1 : open.back();
                node.depth = int(open.size());
                node.attributesFrom = int(attributes_.size());
                node.attributeCount = int(token.attributes.size());
                attributes_.insert(attributes_.end(), token.attributes.begin(),
                                   token.attributes.end());
                open.push_back(int(nodes_.size()));
                nodes_.push_back(node);
            } else if (token.code == page::kElementEnd) {
                // An end token closes the innermost open element without comparing names; one that
                // comes with nothing open is ignored.
                if (!open.empty()) {
                    nodes_[size_t(open.back())].end = int(nodes_.size());
                    open.pop_back();
                }
            } else if (token.code == page::kText) {
                Node node;
                node.text = token.text;
                node.parent = open.empty() ? -1 : open.back();
                node.depth = int(open.size());
                node.end = int(nodes_.size()) + 1;
                nodes_.push_back(node);
            }
        }
        // Elements still open when the tokens run out extend to the last node. If end stayed 0,
        // TextOf would jump back to the start of the tree on meeting such an element hidden.
        for (const int at : open) {
            nodes_[size_t(at)].end = int(nodes_.size());
        }
    }

    int Size() const { return int(nodes_.size()); }
    const Node& operator[](int at) const { return nodes_[size_t(at)]; }
    bool IsElement(int at, QStringView name) const { return nodes_[size_t(at)].name == name; }

    // The attribute's value; a null view when the element has none.
    QStringView Attribute(int at, QStringView name) const {
        const Node& node = nodes_[size_t(at)];
        for (int a = node.attributesFrom; a < node.attributesFrom + node.attributeCount; ++a) {
            if (attributes_[size_t(a)].first == name) {
                const QStringView value = attributes_[size_t(a)].second;
                // An attribute present without a value reads as empty, not null, because
                // HasAttribute takes a null view for absence. A bare data-sncf therefore still
                // counts as present.
                return value.isNull() ? QStringView(u"") : value;
            }
        }
        return {};
    }
    bool HasAttribute(int at, QStringView name) const { return !Attribute(at, name).isNull(); }

  private:
    std::vector<Node> nodes_;
    // Qualified because the member function Attribute hides the type of the same name inside the
    // class.
    std::vector<::lumetra::Attribute> attributes_;
};

// The no-break space is not in this set, so it is kept as a visible character and does not
// collapse.
bool IsSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Elements whose content is not shown as text.
bool IsHidden(QStringView name) {
    return name == u"SCRIPT" || name == u"STYLE" || name == u"NOSCRIPT" || name == u"TEMPLATE";
}

bool IsBlock(QStringView name) {
    static const QStringView kBlocks[] = {
        u"DIV",        u"P",       u"LI",     u"UL",     u"OL",      u"TR",  u"TABLE", u"H1",
        u"H2",         u"H3",      u"H4",     u"H5",     u"H6",      u"DL",  u"DT",    u"DD",
        u"BLOCKQUOTE", u"SECTION", u"HEADER", u"FOOTER", u"ARTICLE", u"NAV", u"PRE",   u"FORM"};
    for (const QStringView block : kBlocks) {
        if (name == block) {
            return true;
        }
    }
    return false;
}

// The visible text of a part of the tree: white space collapsed, with line breaks where the
// reader of the page sees them (or spaces, for a title).
class VisibleText {
  public:
    explicit VisibleText(bool lineBreaks) : lineBreaks_(lineBreaks) {}

    void Append(QStringView text) {
        for (const QChar c : text) {
            if (IsSpace(c)) {
                space_ = true;
                continue;
            }
            // Blanks and breaks are held back until the next visible character, so none lead or
            // trail the text. A break wins over a space and repeated breaks count once: "a ",
            // Break, Break, " b" gives a and b on two lines, or "a b" for a title.
            if (!out_.isEmpty()) {
                if (break_) {
                    out_ += lineBreaks_ ? QStringLiteral("\r\n") : QStringLiteral(" ");
                } else if (space_) {
                    out_ += u' ';
                }
            }
            break_ = space_ = false;
            out_ += c;
        }
    }
    void Break() { break_ = true; }
    QString Take() { return std::move(out_); }

  private:
    const bool lineBreaks_;
    QString out_;
    bool space_ = false;
    bool break_ = false;
};

QString TextOf(const Tree& tree, int from, int to, bool lineBreaks) {
    VisibleText text(lineBreaks);
    std::vector<int> blockEnds;
    for (int at = from; at < to;) {
        // Blocks that ended before this node break the line ahead of its text. The innermost block
        // is last on the stack, so several blocks ending at the same place are all popped here.
        while (!blockEnds.empty() && blockEnds.back() <= at) {
            blockEnds.pop_back();
            text.Break();
        }
        const Node& node = tree[at];
        if (node.name.isEmpty()) {
            text.Append(node.text);
        } else if (IsHidden(node.name)) {
            // Skips the whole subtree. An element's end is at least its own index + 1, so the walk
            // still moves forward.
            at = node.end;
            continue;
        } else if (node.name == u"BR") {
            text.Break();
        } else if (IsBlock(node.name)) {
            text.Break();
            blockEnds.push_back(node.end);
        }
        ++at;
    }
    return text.Take();
}

bool IsConsentHost(const QString& host) {
    return host.startsWith(QLatin1String("consent."));
}

// A heading's result: the heading and its link.
struct Candidate {
    int heading;
    int link;
    int area;
};

class Reader {
  public:
    Reader(QStringView tokenText, const QUrl& pageAddress)
        : tree_(tokenText), address_(pageAddress) {}

    ResultsLayoutPage Read() {
        ResultsLayoutPage page;
        page.layout = LayoutFromAddress(address_);
        if (page.layout != PageLayout::kCurrent) {
            return page;
        }
        int rso = -1, search = -1, next = -1;
        bool captcha = false, consent = false, javaScript = false;
        for (int at = 0; at < tree_.Size(); ++at) {
            const Node& node = tree_[at];
            if (node.name.isEmpty()) {
                if (node.parent >= 0 && tree_.IsElement(node.parent, u"NOSCRIPT") &&
                    node.text.contains(u"enablejs")) {
                    javaScript = true;
                }
                continue;
            }
            const QStringView id = tree_.Attribute(at, u"id");
            // Where an id is repeated, the first element in page order wins.
            if (id == u"rso" && rso < 0) {
                rso = at;
            } else if (id == u"search" && search < 0) {
                search = at;
            } else if (id == u"pnnext" && next < 0) {
                next = at;
            } else if (id == u"captcha-form") {
                captcha = true;
            }
            if (tree_.Attribute(at, u"class").contains(u"g-recaptcha")) {
                captcha = true;
            }
            if (node.name == u"FORM") {
                // A form without an action resolves to the page's own address, which
                // LayoutFromAddress has already found not to be on a consent host.
                const QUrl action =
                    address_.resolved(QUrl(tree_.Attribute(at, u"action").toString()));
                consent = consent || IsConsentHost(action.host());
            }
        }
        // The order settles mixed pages: a captcha outranks a consent form, and both outrank a
        // results column. The JavaScript notice decides nothing unless there is no column, so a
        // results page that carries that text in a NOSCRIPT is still read.
        if (captcha) {
            page.layout = PageLayout::kCaptcha;
            return page;
        }
        if (consent) {
            page.layout = PageLayout::kConsent;
            return page;
        }
        const int column = rso >= 0 ? rso : search;
        if (column < 0) {
            page.layout = javaScript ? PageLayout::kJavaScript : PageLayout::kClassic;
            return page;
        }
        page.layout = PageLayout::kCurrent;
        if (next >= 0) {
            const QUrl url = address_.resolved(QUrl(tree_.Attribute(next, u"href").toString()));
            // An empty href would resolve to the page's own address and pass the host test, making
            // the page its own next page, so it is ruled out separately.
            if (!tree_.Attribute(next, u"href").isEmpty() && url.host() == address_.host()) {
                page.nextPage = url.toString(QUrl::FullyEncoded);
            }
        }
        std::vector<Candidate> candidates = Candidates(column, false);
        if (candidates.empty()) {
            candidates = Candidates(column, true);
        }
        // The neighbouring headings bound each result's block; -1 stands for no neighbour on that
        // side.
        for (size_t i = 0; i < candidates.size(); ++i) {
            const int before = i > 0 ? candidates[i - 1].heading : -1;
            const int after = i + 1 < candidates.size() ? candidates[i + 1].heading : -1;
            page.results.push_back(Result(candidates[i], before, after));
        }
        return page;
    }

  private:
    // Tests this element alone; Candidates hands the exclusion down to everything inside it.
    bool IsExcludedContainer(int at) const {
        const Node& node = tree_[at];
        if (node.name == u"G-SECTION-WITH-HEADER" || node.name == u"G-SCROLLING-CAROUSEL") {
            return true;
        }
        const QStringView id = tree_.Attribute(at, u"id");
        return id == u"tads" || id == u"tadsb" || id == u"bottomads" || id == u"rhs" ||
               tree_.HasAttribute(at, u"data-initq") || tree_.HasAttribute(at, u"data-text-ad");
    }

    bool IsHeading(int at, bool byRole) const {
        return byRole ? tree_.Attribute(at, u"role") == u"heading" : tree_.IsElement(at, u"H3");
    }

    bool IsLink(int at) const {
        return tree_.IsElement(at, u"A") && tree_.HasAttribute(at, u"href");
    }

    QUrl Address(int link) const {
        QUrl url = address_.resolved(QUrl(tree_.Attribute(link, u"href").toString()));
        if (url.host() == address_.host() && url.path() == QLatin1String("/url")) {
            const QUrlQuery query(url);
            // A q item is taken whenever it is present, even if empty, and url is read otherwise.
            // With an empty value the redirect address itself is kept.
            const QString target =
                query.hasQueryItem(QStringLiteral("q"))
                    ? query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded)
                    : query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
            if (!target.isEmpty()) {
                url = address_.resolved(QUrl(target));
            }
        }
        return url;
    }

    // Headings with their links, in page order, in one forward pass: each node's area,
    // exclusion and nearest link come from its parent's.
    std::vector<Candidate> Candidates(int column, bool byRole) const {
        std::vector<Candidate> out;
        const int size = tree_.Size();
        std::vector<int> area(size_t(size), -1), link(size_t(size), -1);
        std::vector<char> excluded(size_t(size), 0);
        int lastLink = -1;
        // The walk covers the whole tree, not just the column, because featured-snippet blocks can
        // stand outside it. Parents come first, so their values are final by the time a child
        // copies them.
        for (int at = 0; at < size; ++at) {
            const Node& node = tree_[at];
            const int parent = node.parent;
            if (parent >= 0) {
                area[size_t(at)] = area[size_t(parent)];
                link[size_t(at)] = link[size_t(parent)];
                excluded[size_t(at)] = excluded[size_t(parent)];
            }
            if (node.name.isEmpty()) {
                continue;
            }
            // The column starts its own area even inside a BLOCK-COMPONENT, while a
            // BLOCK-COMPONENT starts one only where no area is set yet. One nested in the column
            // thus keeps the column as its area, and Result will not look for a featured answer
            // there.
            if (at == column || (area[size_t(at)] < 0 && node.name == u"BLOCK-COMPONENT")) {
                area[size_t(at)] = at;
            }
            if (IsLink(at)) {
                link[size_t(at)] = at;
            }
            if (!excluded[size_t(at)] && IsExcludedContainer(at)) {
                excluded[size_t(at)] = 1;
            }
            if (area[size_t(at)] < 0 || excluded[size_t(at)] || !IsHeading(at, byRole)) {
                continue;
            }
            // The link around the heading, else the first one inside it.
            int linked = link[size_t(at)];
            for (int inner = at + 1; linked < 0 && inner < node.end; ++inner) {
                if (IsLink(inner)) {
                    linked = inner;
                }
            }
            // A second heading that leads to the link just used would repeat the same result, so
            // it is dropped.
            if (linked < 0 || linked == lastLink) {
                continue;
            }
            const QUrl url = Address(linked);
            if (url.host() == address_.host() && url.path() == QLatin1String("/search")) {
                continue;
            }
            lastLink = linked;
            out.push_back({at, linked, area[size_t(at)]});
        }
        return out;
    }

    // The ancestor of node below the lowest common ancestor of node and other.
    int BelowCommonAncestor(int node, int other) const {
        // Lifts the deeper node until both are at one depth, then lifts both in step; childOfA
        // trails one step behind a. With node at depth 5, other at depth 4 and their common
        // ancestor at depth 2, the result is node's ancestor at depth 3. Nodes under different
        // roots reach parent -1 together, which ends the loop before -1 is used as an index.
        int a = node, b = other;
        int childOfA = node;
        while (tree_[a].depth > tree_[b].depth) {
            childOfA = a;
            a = tree_[a].parent;
        }
        while (tree_[b].depth > tree_[a].depth) {
            b = tree_[b].parent;
        }
        while (a != b) {
            childOfA = a;
            a = tree_[a].parent;
            b = tree_[b].parent;
        }
        return childOfA;
    }

    // The result's own block: the largest part around its heading without a neighbour's.
    int Block(const Candidate& c, int before, int after) const {
        // Both answers lie on the path from the heading to its root, so the deeper one is the
        // smaller part and leaves out both neighbours. Checking the nearest two is enough: a
        // subtree is a contiguous range, so it cannot reach a farther heading without holding a
        // nearer one. A lone result takes its whole area.
        int block = -1;
        for (const int other : {before, after}) {
            if (other < 0) {
                continue;
            }
            const int below = BelowCommonAncestor(c.heading, other);
            if (block < 0 || tree_[below].depth > tree_[block].depth) {
                block = below;
            }
        }
        return block >= 0 ? block : c.area;
    }

    LayoutResult Result(const Candidate& c, int before, int after) const {
        LayoutResult result;
        result.title = TextOf(tree_, c.heading, tree_[c.heading].end, false);
        result.link = Address(c.link).toString(QUrl::FullyEncoded);
        const int block = Block(c, before, after);
        // The search starts after both the heading and the link, whichever ends last, since either
        // may contain the other. A marked element without visible text leaves the description
        // empty, and the loop goes on to the next.
        const int from = std::max(tree_[c.heading].end, tree_[c.link].end);
        for (int at = from; at < tree_[block].end && result.description.isEmpty(); ++at) {
            if (tree_.HasAttribute(at, u"data-sncf")) {
                result.description = TextOf(tree_, at, tree_[at].end, true);
            }
        }
        if (result.description.isEmpty() && tree_.IsElement(c.area, u"BLOCK-COMPONENT")) {
            // A featured snippet: its answer stands before the source's link.
            for (int at = c.area; at < std::min(c.heading, c.link); ++at) {
                if (tree_.Attribute(at, u"role") == u"heading") {
                    result.description = TextOf(tree_, at, tree_[at].end, true);
                    break;
                }
            }
        }
        if (result.description.isEmpty()) {
            result.description = QStringLiteral("N/A");
        }
        return result;
    }

    Tree tree_;
    const QUrl address_;
};

}  // namespace

PageLayout LayoutFromAddress(const QUrl& pageAddress) {
    // The path is tested before the host, so a /sorry/ address on a consent host counts as a
    // captcha page.
    if (pageAddress.path().startsWith(QLatin1String("/sorry/"))) {
        return PageLayout::kCaptcha;
    }
    if (IsConsentHost(pageAddress.host())) {
        return PageLayout::kConsent;
    }
    return PageLayout::kCurrent;
}

ResultsLayoutPage ReadResultsLayout(QStringView tokenText, const QUrl& pageAddress) {
    return Reader(tokenText, pageAddress).Read();
}

}  // namespace lumetra
