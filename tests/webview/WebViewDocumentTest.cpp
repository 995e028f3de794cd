// The web view's document: the HTML5 tree hubbub builds, the page's charset, the cascade
// (libcss with our user-agent sheet, page sheets, style and presentational attributes), the
// layout's cost on nested and deep pages, and incremental restyle and relayout after a change.
// Real pages over loopback HTTP from the stand-in, real views painted into their bitmaps.
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "Dom.h"
#include "Text.h"
#include "View.h"
#include "WebViewTestSupport.h"

using namespace webtest;

namespace {

// Served base64-encoded as the PNG at /img/icon.png; the activities test waits for its pixels to
// show up as pure red in the painted view.
const char kRedPng[] =
    "iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGP4z8AARwzEcQCukw/x0F8jngAAAABJRU5ErkJggg==";

// Test fixture adding lookups into a loaded view's own document (elements by id, computed style,
// the body's markup) and a loader that measures how long the thread stays busy while a page loads.
class WebViewDocument : public ViewFixture {
protected:
    // Searches the view's live document, so it sees changes the test made through SetAttr or
    // SetInnerHtml.
    dom_node* ById(wkeWebView v, const char* id) { return v->doc.ElementById(id); }
    // A missing id fails the check without aborting the test and yields an empty string, so the
    // caller's comparison fails too instead of dereferencing null.
    std::string Computed(wkeWebView v, const char* id, const char* property) {
        dom_node* n = ById(v, id);
        EXPECT_NE(nullptr, n) << id;
        return n ? webview::ComputedValue(v, n, property) : std::string();
    }
    // Only the body's inner markup is compared, so the html, head and body wrappers each case is
    // served in never appear in the expected strings.
    std::string BodyHtml(wkeWebView v) { return v->doc.InnerHtml(v->doc.Body()); }
    // Pumps while the page loads, posting a message to the thread every few milliseconds; returns
    // the longest time one of them waited to be handled.
    DWORD LoadWatchingTheThread(wkeWebView v, const std::string& url, bool* finished) {
        // The loop ends only when a new finished load is recorded, so loads finished earlier in
        // the same fixture do not end it at once.
        size_t before = m_finished.size();
        wkeLoadW(v, Wide(url).c_str());
        // Both are GetTickCount values in milliseconds: longest is the worst wait seen, posted is
        // when the probe now in flight was sent.
        DWORD longest = 0, posted = 0;
        // Only one probe is in flight at a time, and the next one is posted only after the last
        // was handled, so each measurement covers a single stretch of work. For example, a probe
        // posted at tick 1000 and seen at 1350 records 350.
        bool waiting = false;
        const DWORD start = ::GetTickCount();
        // Unsigned subtraction keeps the elapsed time right across a tick-count wrap. After 60 s
        // the loop gives up and the caller sees finished as false.
        while (m_finished.size() == before && ::GetTickCount() - start < 60000) {
            if (!waiting) {
                ::PostThreadMessageW(::GetCurrentThreadId(), WM_APP + 7, 0, 0);
                posted = ::GetTickCount();
                waiting = true;
            }
            MSG msg;
            // The queue is drained completely on each pass. The probe is a thread message, so it
            // arrives with no window handle.
            while (::PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
                // The probe is consumed here and not dispatched, because no window exists to
                // receive it.
                if (msg.hwnd == NULL && msg.message == WM_APP + 7) {
                    // GetTickCount advances in steps of roughly 10 to 16 ms, so short waits read
                    // as 0 or one step.
                    longest = std::max(longest, ::GetTickCount() - posted);
                    waiting = false;
                    continue;
                }
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
            // Gives the view its interval-driven work between pumps, so loading and layout steps
            // that run there make progress during the wait.
            wkeRepaintIfNeededAfterInterval(v);
            ::Sleep(2);
        }
        *finished = m_finished.size() > before;
        return longest;
    }
};

// Encodes the text in code page 936 (GBK) to build pages in that encoding. Passing -1 as the
// length makes the returned count include the terminating null, hence n - 1. A failed or too-long
// conversion (over 512 bytes) returns an empty string.
std::string Gbk(const wchar_t* text) {
    char buf[512] = {0};
    int n = ::WideCharToMultiByte(936, 0, text, -1, buf, sizeof(buf), NULL, NULL);
    return std::string(buf, n > 0 ? n - 1 : 0);
}

// Expected text values are UTF-8, the form TextContent returns them in.
std::string Utf8(const wchar_t* text) {
    return webview::WideToUtf8(text);
}

}  // namespace

// Each case's body is wrapped in a complete document and served at /tree followed by its index.
// One view loads them in turn, and the parsed body is compared with the markup a standard HTML5
// tree builder yields.
TEST_F(WebViewDocument, TreeIsBuiltAsHtml5Says) {
    // A button start tag closes an open button, so forty unclosed buttons must come out as forty
    // siblings rather than a forty-deep nest.
    std::string forty, fortyExpected;
    for (int i = 0; i < 40; ++i) {
        forty += "<button>" + std::to_string(i);
        fortyExpected += "<button>" + std::to_string(i) + "</button>";
    }
    const struct {
        const char* name;
        std::string body, expected;
    } cases[] = {
        {"unclosed p", "<p>one<p>two<div>three</div>", "<p>one</p><p>two</p><div>three</div>"},
        {"misnested formatting", "<b><i>x</b>y</i>z", "<b><i>x</i></b><i>y</i>z"},
        {"table gets its body", "<table><tr><td>a<td>b</table>",
         "<table><tbody><tr><td>a</td><td>b</td></tr></tbody></table>"},
        {"content fostered out of a table", "<table><div>x</div><tr><td>y</table>",
         "<div>x</div><table><tbody><tr><td>y</td></tr></tbody></table>"},
        {"forty unclosed buttons are siblings", forty, fortyExpected},
        {"list items close each other", "<ul><li>a<li>b</ul>", "<ul><li>a</li><li>b</li></ul>"},
    };
    // Route i is "/tree" plus i, so the index ties each route to the case it serves.
    Json::Value spec;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        spec["routes"].append(PageRoute("/tree" + std::to_string(i), "<!DOCTYPE html><html><head></head><body>" +
                                                                         cases[i].body + "</body></html>"));
    standin::Scenario sc(spec);
    ASSERT_TRUE(sc.Ok()) << sc.Error();
    wkeWebView v = NewView();
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        // A failed load stops the test, but a wrong tree only fails its own case, so the remaining
        // cases still run.
        ASSERT_TRUE(LoadAndWait(v, sc.Url("/tree" + std::to_string(i)))) << cases[i].name;
        EXPECT_EQ(cases[i].expected, BodyHtml(v)) << cases[i].name;
    }
}

// Covers each source the charset can come from: byte-order mark, Content-Type header, meta tag,
// and guessing from the bytes when nothing is declared.
TEST_F(WebViewDocument, CharsetFromBomHeaderMetaOrTheBytes) {
    const std::string activity = Utf8(L"活动专区");
    // In the stray-byte case the lone 0xFF must decode to U+FFFD (EF BF BD in UTF-8) while the
    // rest stays UTF-8. The UTF-16 case gives its length explicitly because the literal holds NUL
    // bytes: 2 for the mark, 20 for the ten characters of "<div id=t>", and 4 for two more
    // characters.
    const struct {
        const char* name;
        std::string bytes, contentType, expected;
    } cases[] = {
        {"utf-8 byte-order mark", "\xEF\xBB\xBF<div id=t>" + activity + "</div>", "text/html", activity},
        {"gbk in the header", "<div id=t>" + Gbk(L"活动专区") + "</div>", "text/html; charset=GBK", activity},
        {"gb2312 in a meta", "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
                             "</head><body><div id=t>" + Gbk(L"活动专区") + "</div>", "text/html", activity},
        {"undeclared utf-8 with one stray byte stays utf-8",
         "<div id=t>" + activity + "\xFF" + Utf8(L"中心") + "</div>", "text/html",
         activity + "\xEF\xBF\xBD" + Utf8(L"中心")},
        {"undeclared gbk", "<div id=t>" + Gbk(L"活动专区") + "</div>", "text/html", activity},
        {"header wins over meta", "<meta charset=gbk><div id=t>" + activity + "</div>", "text/html; charset=utf-8",
         activity},
        {"utf-16 byte-order mark", std::string("\xFF\xFE<\0d\0i\0v\0 \0i\0d\0=\0t\0>\0\x3B\x6D\xA8\x52", 26), "text/html",
         Utf8(L"活动")},
    };
    // BytesRoute serves the bytes exactly as given, with the given Content-Type, so the header
    // case and the undeclared cases differ only in that header.
    Json::Value spec;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        spec["routes"].append(BytesRoute("/cs" + std::to_string(i), cases[i].bytes, cases[i].contentType));
    standin::Scenario sc(spec);
    ASSERT_TRUE(sc.Ok()) << sc.Error();
    wkeWebView v = NewView();
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        ASSERT_TRUE(LoadAndWait(v, sc.Url("/cs" + std::to_string(i)))) << cases[i].name;
        // Each case's text sits in the element with id t, whatever its encoding.
        dom_node* t = ById(v, "t");
        ASSERT_NE(nullptr, t) << cases[i].name;
        EXPECT_EQ(cases[i].expected, webview::TextContent(t)) << cases[i].name;
    }
}

// One page exercises the cascade's precedence rules. Each case is checked through the computed
// value the view reports for one element and property.
TEST_F(WebViewDocument, CascadeAppliesSpecificityImportanceInheritanceAndHints) {
    const std::string page = R"HTML(<!DOCTYPE html><html><head><style>
#a { color: rgb(255, 0, 0) } div.c { color: rgb(0, 128, 0) } div { color: rgb(0, 0, 255) }
.imp { color: rgb(0, 128, 0) !important } #b { color: rgb(255, 0, 0) }
.p { color: rgb(1, 2, 3); font-size: 20px }
ul > li { font-size: 22px }
li:first-child { font-weight: bold }
[data-x="1"] { background-color: rgb(0, 255, 0) }
#s { color: rgb(255, 0, 0) }
td.x { background-color: rgb(0, 128, 0) }
</style></head><body>
<div id=a class=c>a</div><div id=b class=imp>b</div>
<div class=p><span id=inh>inherits</span></div>
<ul><li id=li1>one</li><li id=li2>two</li><div><li id=li3>deep</li></div></ul>
<p id=attr data-x=1>attr</p>
<div id=s style="color: rgb(9, 9, 9)">style attribute</div>
<table cellpadding=7 border=1><tr><td id=td bgcolor="#ff0000">c</td><td id=tdx class=x bgcolor="#ff0000">x</td></tr></table>
<font id=font color="#0000ff" size=5>f</font><div id=al align=center>al</div><center id=ce>ce</center>
<img id=img width=30 height=20>
</body></html>)HTML";
    Json::Value spec;
    spec["routes"].append(PageRoute("/cascade.html", page));
    standin::Scenario sc(spec);
    ASSERT_TRUE(sc.Ok()) << sc.Error();
    wkeWebView v = NewView();
    ASSERT_TRUE(LoadAndWait(v, sc.Url("/cascade.html")));
    // Expected values are computed-style strings: colours as rgb(), lengths in px, weights as
    // numbers. The deep list item gets the default 16px because `ul > li` needs a direct child.
    const struct {
        const char *id, *property, *expected;
    } cases[] = {
        {"a", "color", "rgb(255, 0, 0)"},          // id beats class beats type
        {"b", "color", "rgb(0, 128, 0)"},          // !important beats the id
        {"inh", "color", "rgb(1, 2, 3)"},          // inherited
        {"inh", "font-size", "20px"},
        {"inh", "display", "inline"},
        {"li1", "font-size", "22px"},              // child combinator
        {"li3", "font-size", "16px"},              // not a child of the list
        {"li1", "font-weight", "700"},             // :first-child
        {"li2", "font-weight", "400"},
        {"attr", "background-color", "rgb(0, 255, 0)"},  // attribute selector
        {"s", "color", "rgb(9, 9, 9)"},            // style attribute beats the sheet
        {"td", "background-color", "rgb(255, 0, 0)"},    // bgcolor
        {"td", "padding-top", "7px"},              // the table's cellpadding
        {"td", "border-top-width", "1px"},         // the table's border
        {"tdx", "background-color", "rgb(0, 128, 0)"},   // the page's sheet beats bgcolor
        {"font", "color", "rgb(0, 0, 255)"},
        {"font", "font-size", "24px"},
        {"al", "text-align", "center"},
        {"ce", "text-align", "center"},
        {"ce", "display", "block"},
        {"img", "width", "30px"},
        {"img", "height", "20px"},
    };
    // Every case is checked even after a failure, and each failure names the element and property.
    for (const auto& c : cases) EXPECT_EQ(c.expected, Computed(v, c.id, c.property)) << c.id << " " << c.property;
}

// Verifies that boxes with equal computed style point at one shared Style object, while a property
// set only on one element, and a later class change, affect only that element's style.
TEST_F(WebViewDocument, BoxesThatStyleAlikeShareOneStyleAndOwnPropertiesStayTheirOwn) {
    // A long list holds a few distinct styles, however many rows: rows, cells, text and the
    // variants a cell is measured with are shared. A radius from a style attribute (a property
    // libcss does not know) and a changed class stay with their own element.
    std::string rows;
    // 2000 rows of two cells each, alternating odd and even classes, with a span and text runs in
    // the second cell.
    for (int i = 0; i < 2000; ++i)
        rows += "<tr class=" + std::string(i % 2 ? "odd" : "even") + "><td width=40>" + std::to_string(i) +
                "</td><td><span class=tag>new</span> text</td></tr>";
    const std::string page = "<!DOCTYPE html><html><head><style>tr.odd { background-color: #eeeeee } "
                             ".tag { display: inline-block; border: 1px solid #ccc }</style></head><body>"
                             "<div id=round style=\"border-radius: 6px; height: 10px\"></div>"
                             "<div id=square style=\"height: 10px\"></div><table>" + rows + "</table></body></html>";
    Json::Value spec;
    spec["routes"].append(PageRoute("/shared.html", page));
    standin::Scenario sc(spec);
    ASSERT_TRUE(sc.Ok()) << sc.Error();
    wkeWebView v = NewView();
    ASSERT_TRUE(LoadAndWait(v, sc.Url("/shared.html")));
    // A long page is styled in slices, a tick each (more of them on a busy machine), and laid out
    // once all its boxes are made.
    for (int tick = 0; tick < 1000 && (v->needLayout || v->render.Building()); ++tick)
        wkeRepaintIfNeededAfterInterval(v);
    // The loop is capped at 1000 ticks. If layout is still pending after that, the test stops here
    // instead of inspecting a half-built tree.
    ASSERT_FALSE(v->needLayout);
    ASSERT_NE(nullptr, v->render.Root());
    // Styles are collected by pointer, so the set's size counts distinct Style objects, not
    // distinct values.
    std::set<const webview::Style*> styles;
    size_t boxes = 0;
    // Walks the render tree with an explicit stack, so even a long list needs no recursion.
    std::vector<const webview::Box*> stack{v->render.Root()};
    while (!stack.empty()) {
        const webview::Box* b = stack.back();
        stack.pop_back();
        ++boxes;
        styles.insert(b->style);
        for (const auto& c : b->children) stack.push_back(c.get());
    }
    // The lower bound is 2000 rows times seven elements and text runs each (row, two cells, the
    // number, the span, its text, the trailing text).
    EXPECT_GT(boxes, 14000u);
    // Thousands of boxes with fewer than 40 style objects means rows, cells and text share them.
    EXPECT_LT(styles.size(), 40u);

    webview::Box* round = v->render.BoxOf(ById(v, "round"));
    webview::Box* square = v->render.BoxOf(ById(v, "square"));
    ASSERT_NE(nullptr, round);
    ASSERT_NE(nullptr, square);
    // radius is set only from the round div's own style attribute, so the square div with an
    // otherwise similar style keeps zero.
    EXPECT_EQ(6, round->style->radius[0]);
    EXPECT_EQ(0, square->style->radius[0]);

    // One row's class changes: its style is another, the rows around it keep theirs.
    webview::Box* tbody = nullptr;
    // The table is looked for among the grandchildren of the root, and its first child box is
    // taken as the row group.
    for (const auto& c : v->render.Root()->children)
        for (const auto& k : c->children)
            if (k->tag == "table" && !k->children.empty()) tbody = k->children[0].get();
    ASSERT_NE(nullptr, tbody);
    ASSERT_GT(tbody->children.size(), 3u);
    // Row index 1 is an odd row. Its style pointer is kept to compare against after the change.
    webview::Box* second = tbody->children[1].get();
    const webview::Style* oddStyle = second->style;
    // SetAttr changes only the DOM. NodeChanged tells the view, which restyles and relays out
    // during the following ticks.
    webview::SetAttr(second->node, "class", "even");
    webview::NodeChanged(v, second->node, webview::ChangeKind::Attribute);
    for (int tick = 0; tick < 1000 && (v->needLayout || v->render.Building()); ++tick)
        wkeRepaintIfNeededAfterInterval(v);
    ASSERT_GT(tbody->children.size(), 3u);
    // The changed row now shares the even row's style. Row 3 is still odd and must keep the very
    // same Style object it had before, not a new equal one.
    EXPECT_EQ(tbody->children[0]->style, tbody->children[1]->style);
    EXPECT_EQ(oddStyle, tbody->children[3]->style);
    // Even rows have no background rule, so their background is zero. Odd rows keep the #eeeeee
    // one.
    EXPECT_EQ(0u, tbody->children[1]->style->background);
    EXPECT_NE(0u, tbody->children[3]->style->background);
}

// The first move lands at y 25, inside #h's 50px height. The second lands at y 75, inside the
// following div, so #h loses its hover.
TEST_F(WebViewDocument, HoverRestylesOnMouseMove) {
    Json::Value spec;
    spec["routes"].append(PageRoute("/hover.html", R"HTML(<html><head><style>
body { margin: 0 } #h { height: 50px; background-color: #ff0000 } #h:hover { background-color: #00ff00 }
</style></head><body><div id=h></div><div style="height: 50px"></div></body></html>)HTML"));
    standin::Scenario sc(spec);
    ASSERT_TRUE(sc.Ok()) << sc.Error();
    wkeWebView v = NewView();
    ASSERT_TRUE(LoadAndWait(v, sc.Url("/hover.html")));
    // PixelAt reads the view's painted bitmap, so this checks the actual picture, not just the
    // computed style.
    EXPECT_EQ(RGB(255, 0, 0), PixelAt(v, 20, 20));
    wkeFireMouseEvent(v, WM_MOUSEMOVE, 30, 25, 0);
    EXPECT_EQ(RGB(0, 255, 0), PixelAt(v, 20, 20));
    EXPECT_EQ("rgb(0, 255, 0)", Computed(v, "h", "background-color"));
    wkeFireMouseEvent(v, WM_MOUSEMOVE, 30, 75, 0);
    EXPECT_EQ(RGB(255, 0, 0), PixelAt(v, 20, 20));
}

// The sheet is served 0.3 s after it is requested. The test expects the load to count as finished
// only once the sheet has been applied.
TEST_F(WebViewDocument, LinkedStyleSheetIsPartOfTheLoad) {
    Json::Value spec;
    spec["routes"].append(PageRoute("/linked.html", R"HTML(<html><head>
<link rel="stylesheet" href="css/site.css"></head><body style="margin: 0"><div id=l>x</div></body></html>)HTML"));
    Json::Value css;
    css["path"] = "/css/site.css";
    css["body"] = "#l { height: 40px; background-color: rgb(0, 0, 200); color: rgb(0, 0, 200) }";
    css["headers"]["Content-Type"] = "text/css";
    css["delay"] = 0.3;
    spec["routes"].append(css);
    standin::Scenario sc(spec);
    ASSERT_TRUE(sc.Ok()) << sc.Error();
    wkeWebView v = NewView();
    ASSERT_TRUE(LoadAndWait(v, sc.Url("/linked.html")));
    // The sheet must be requested exactly once.
    EXPECT_EQ(1u, CountGets(sc, "/css/site.css"));
    // Finished only once the sheet was there: the first picture already has it.
    EXPECT_EQ(RGB(0, 0, 200), PixelAt(v, 100, 20));
    EXPECT_EQ("40px", Computed(v, "l", "height"));
}

// The page declares GBK only in a meta tag and has no doctype. Presentational attributes (bgcolor,
// font size, table width and padding) must both paint and hit-test.
TEST_F(WebViewDocument, LegacyGbkPageWithPresentationalAttributesPaintsAndHitTests) {
    std::string page = "<html><head><meta charset=gbk><title>" + Gbk(L"网吧活动") +
                       "</title></head><body bgcolor=\"#ffffcc\" style=\"margin:0\">"
                       "<center><font color=\"#cc0000\" size=5>" + Gbk(L"本周活动") + "</font></center>"
                       "<table width=\"100%\" cellpadding=4 cellspacing=0>"
                       "<tr><td id=c1 bgcolor=\"#0000ff\" height=40>" + Gbk(L"上网送时长") + "</td></tr>"
                       "<tr><td id=c2 bgcolor=\"#00ff00\" height=40>" + Gbk(L"充值有礼") + "</td></tr>"
                       "</table></body></html>";
    Json::Value spec;
    spec["routes"].append(BytesRoute("/legacy.html", page, "text/html"));
    standin::Scenario sc(spec);
    ASSERT_TRUE(sc.Ok()) << sc.Error();
    wkeWebView v = NewView();
    ASSERT_TRUE(LoadAndWait(v, sc.Url("/legacy.html")));
    dom_node* c1 = ById(v, "c1");
    dom_node* c2 = ById(v, "c2");
    ASSERT_NE(nullptr, c1);
    ASSERT_NE(nullptr, c2);
    EXPECT_EQ(Utf8(L"上网送时长"), webview::TextContent(c1));
    RECT r1{}, r2{};
    ASSERT_TRUE(webview::NodeBox(v, c1, &r1));
    ASSERT_TRUE(webview::NodeBox(v, c2, &r2));
    EXPECT_EQ(40, r1.bottom - r1.top);  // without a doctype the height counts the padding, as in browsers
    // cellspacing=0 makes the second row start exactly where the first ends.
    EXPECT_EQ(r1.bottom, r2.top);
    // A point 20px below the table shows the body's colour.
    EXPECT_EQ(RGB(255, 255, 204), PixelAt(v, 5, r2.bottom + 20));  // the body's bgcolor
    // Probes a point inside each cell, 20px below its top edge.
    EXPECT_EQ(RGB(0, 0, 255), PixelAt(v, 390, r1.top + 20));
    EXPECT_EQ(RGB(0, 255, 0), PixelAt(v, 390, r2.top + 20));
    // Hit-testing at the same points must return the cell elements themselves.
    EXPECT_EQ(c2, webview::NodeAt(v, 390, r2.top + 20));
    EXPECT_EQ(c1, webview::NodeAt(v, 390, r1.top + 20));
}

// Thirty rows use the same image as the banner logo, so one fetch has to serve all of its uses.
TEST_F(WebViewDocument, ActivitiesPageWithTablesAndImages) {
    std::string rows;
    for (int i = 0; i < 30; ++i)
        rows += "<tr class=\"" + std::string(i % 2 ? "odd" : "even") + "\"><td><img src=\"img/icon.png\" width=16 "
                "height=16></td><td class=title>Activity " + std::to_string(i) + "</td><td class=prize>" +
                std::to_string(i * 10) + "</td></tr>";
    std::string page = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8"><style>
body { margin: 0; font-size: 12px } .banner { height: 60px; background-color: #1e90ff }
.banner img { width: 40px; height: 40px; margin: 10px }
tr.odd { background-color: #eeeeee } td.prize { color: #cc0000; text-align: right }
</style></head><body><div class="banner"><img id=logo src="img/icon.png"></div>
<table id=list width="100%">)HTML" + rows + "</table></body></html>";
    Json::Value spec;
    spec["routes"].append(PageRoute("/activities.html", page));
    Json::Value png;
    png["path"] = "/img/icon.png";
    png["body_base64"] = kRedPng;
    png["headers"]["Content-Type"] = "image/png";
    spec["routes"].append(png);
    standin::Scenario sc(spec);
    ASSERT_TRUE(sc.Ok()) << sc.Error();
    // The view is 400 by 300.
    wkeWebView v = NewView(400, 300);
    ASSERT_TRUE(LoadAndWait(v, sc.Url("/activities.html")));
    // y 30 lies inside the 60px-high banner.
    EXPECT_EQ(RGB(0x1e, 0x90, 0xff), PixelAt(v, 200, 30));  // the banner
    // The image arrives after the load and is fetched once for all its uses.
    EXPECT_TRUE(Pump(5000, [&] { return PixelAt(v, 30, 30) == RGB(255, 0, 0); }));
    EXPECT_EQ(1u, CountGets(sc, "/img/icon.png"));
    dom_node* logo = ById(v, "logo");
    ASSERT_NE(nullptr, logo);
    RECT r{};
    ASSERT_TRUE(webview::NodeBox(v, logo, &r));
    // The logo starts after its 10px margin, and its 40px width ends it at 10 + 40 = 50.
    EXPECT_EQ(10, r.left);
    EXPECT_EQ(50, r.right);
    // The point (30, 30) lies within the logo's box on both axes.
    EXPECT_EQ(logo, webview::NodeAt(v, 30, 30));
}

// Twenty-six inline-blocks, each nested in the previous one. Each level's content width depends on
// the level inside it.
TEST_F(WebViewDocument, NestedInlineBlocksAreLaidOutOncePerLevel) {
    std::string open, close;
    for (int i = 0; i < 26; ++i) {
        open += "<span style=\"display:inline-block; padding:1px; text-align:center\">" + std::to_string(i) + " ";
        close += "</span>";
    }
    Json::Value spec;
    spec["routes"].append(PageRoute("/nested.html", "<html><body>" + open + "core" + close + "</body></html>"));
    standin::Scenario sc(spec);
    ASSERT_TRUE(sc.Ok()) << sc.Error();
    wkeWebView v = NewView();
    bool finished = false;
    // Waits for the load while measuring the longest stretch the thread stayed unresponsive.
    DWORD longest = LoadWatchingTheThread(v, sc.Url("/nested.html"), &finished);
    ASSERT_TRUE(finished);
    // No single step of the load may block the thread for a second or more.
    EXPECT_LT(longest, 1000u);
    size_t before = v->render.laidOut;
    // laidOut counts boxes laid out, so the difference measures only the layout caused by the
    // resize.
    wkeResize(v, 380, 300);  // a full layout of the page
    wkeRepaintIfNeededAfterInterval(v);
    // 26 inline-blocks and the html and body blocks: each laid out once.
    EXPECT_LE(v->render.laidOut - before, 30u);
}

// The server's deep route is asked for n=10000. The load must keep the thread responsive, and the
// render tree's depth must stay within kMaxDepth while still going well past 100 levels.
TEST_F(WebViewDocument, DeepPageStaysResponsiveAndIsCappedInDepth) {
    standin::Scenario sc;
    ASSERT_TRUE(sc.Ok()) << sc.Error();
    wkeWebView v = NewView();
    bool finished = false;
    DWORD longest = LoadWatchingTheThread(v, sc.Url("/web/deep?n=10000"), &finished);
    ASSERT_TRUE(finished);
    EXPECT_LT(longest, 1000u);
    EXPECT_TRUE(HasCall(9, 1, 0));  // the script after the deep content ran
    wkeRepaintIfNeededAfterInterval(v);
    ASSERT_NE(nullptr, v->render.Root());
    int depth = 0;
    // Walks every box with an explicit stack and keeps the largest depth recorded on any box.
    std::vector<webview::Box*> boxes{v->render.Root()};
    while (!boxes.empty()) {
        webview::Box* b = boxes.back();
        boxes.pop_back();
        depth = std::max(depth, b->depth);
        for (auto& c : b->children) boxes.push_back(c.get());
    }
    EXPECT_LE(depth, webview::RenderTree::kMaxDepth);
    EXPECT_GT(depth, 100);
}

// Two hundred two-cell rows. Changing one cell must re-lay out only that row's boxes, even when
// the cell grows and the rows below have to move.
TEST_F(WebViewDocument, ChangeInOneRowDoesNotLayOutTheOthers) {
    std::string rows;
    for (int i = 0; i < 200; ++i)
        rows += "<tr><td id=r" + std::to_string(i) + ">row " + std::to_string(i) + "</td><td>more</td></tr>";
    Json::Value spec;
    spec["routes"].append(PageRoute("/rows.html", "<html><body style=\"margin:0\"><table>" + rows + "</table></body></html>"));
    standin::Scenario sc(spec);
    ASSERT_TRUE(sc.Ok()) << sc.Error();
    wkeWebView v = NewView();
    ASSERT_TRUE(LoadAndWait(v, sc.Url("/rows.html")));
    // Finishes any pending layout, so the counts taken next start from a settled tree.
    wkeRepaintIfNeededAfterInterval(v);
    dom_node* cell = ById(v, "r3");
    dom_node* last = ById(v, "r199");
    ASSERT_NE(nullptr, cell);
    ASSERT_NE(nullptr, last);
    RECT lastBefore{}, lastAfter{};
    // The last row's position shows whether the rows below the change moved.
    ASSERT_TRUE(webview::NodeBox(v, last, &lastBefore));

    // A colour: same size, only the row's own boxes are laid out again.
    size_t before = v->render.laidOut;
    // A colour change keeps the cell's size the same.
    webview::SetAttr(cell, "style", "background-color: #ff0000");
    webview::NodeChanged(v, cell, webview::ChangeKind::Attribute);
    RECT r{};
    ASSERT_TRUE(webview::NodeBox(v, cell, &r));
    EXPECT_EQ(RGB(255, 0, 0), PixelAt(v, r.left + 1, r.top + 1));
    // Fewer than 12 boxes out of the table's hundreds were laid out.
    EXPECT_LT(v->render.laidOut - before, 12u);
    ASSERT_TRUE(webview::NodeBox(v, last, &lastAfter));
    EXPECT_EQ(lastBefore.top, lastAfter.top);

    // Taller: the rows below move down, still without being laid out again.
    before = v->render.laidOut;
    // The new child div is 30px tall, so the cell, and every row below it, shifts by exactly that
    // amount.
    v->doc.SetInnerHtml(cell, "row 3<div style=\"height: 30px\"></div>");
    webview::NodeChanged(v, cell, webview::ChangeKind::Children);
    ASSERT_TRUE(webview::NodeBox(v, last, &lastAfter));
    EXPECT_EQ(lastBefore.top + 30, lastAfter.top);
    EXPECT_LT(v->render.laidOut - before, 12u);
    // NodeBox's rectangle is in page coordinates, while NodeAt is given the point minus scrollY,
    // the position in the visible picture.
    EXPECT_EQ(last, webview::NodeAt(v, lastAfter.left + 2, lastAfter.top + 2 - v->scrollY));
}

// The view's picture, as it is painted now.
std::vector<uint32_t> Picture(wkeWebView v) {
    // Repaints first and flushes GDI, so the bitmap holds the finished picture before its bits are
    // copied.
    wkeRepaintIfNeededAfterInterval(v);
    ::GdiFlush();
    DIBSECTION ds{};
    // Returns an empty vector when the view has no DIB or GetObject does not fill a whole
    // DIBSECTION.
    if (!v->dib || ::GetObjectW(v->dib, sizeof(ds), &ds) != sizeof(ds) || !ds.dsBm.bmBits) return {};
    const uint32_t* bits = static_cast<const uint32_t*>(ds.dsBm.bmBits);
    // Copies width times height 32-bit pixels. Both pictures are compared whole, so row order does
    // not matter.
    return std::vector<uint32_t>(bits, bits + (size_t)ds.dsBm.bmWidth * ds.dsBm.bmHeight);
}

// Sums the display items held by every box in the subtree, walking it with an explicit stack.
size_t ItemsInTree(const webview::Box* b) {
    size_t n = 0;
    std::vector<const webview::Box*> stack{b};
    while (!stack.empty()) {
        const webview::Box* x = stack.back();
        stack.pop_back();
        n += x->items.size();
        for (auto& c : x->children) stack.push_back(c.get());
    }
    return n;
}

// The same two changes as in the previous test, but here checked against a page that already
// contains them: the changed view must paint exactly what a fresh load of that page paints.
TEST_F(WebViewDocument, ChangeInOneRowRebuildsOnlyItsItemsAndPaintsAsAFreshLoadWould) {
    // page(true) is the markup the two DOM changes below produce, written out as a page.
    auto page = [](bool changed) {
        std::string rows;
        for (int i = 0; i < 200; ++i) {
            std::string cell = "<td id=r" + std::to_string(i);
            if (changed && i == 3) cell += " style=\"background-color: #ff0000\"";
            cell += ">row " + std::to_string(i) + (changed && i == 3 ? "<div style=\"height: 30px\"></div>" : "");
            rows += "<tr>" + cell + "</td><td>more <b>text</b></td></tr>";
        }
        return "<html><body style=\"margin:0\"><table>" + rows + "</table></body></html>";
    };
    Json::Value spec;
    spec["routes"].append(PageRoute("/before.html", page(false)));
    spec["routes"].append(PageRoute("/after.html", page(true)));
    standin::Scenario sc(spec);
    ASSERT_TRUE(sc.Ok()) << sc.Error();
    wkeWebView v = NewView();
    ASSERT_TRUE(LoadAndWait(v, sc.Url("/before.html")));
    wkeRepaintIfNeededAfterInterval(v);
    dom_node* cell = ById(v, "r3");
    ASSERT_NE(nullptr, cell);
    ASSERT_NE(nullptr, v->render.Root());
    // More than 1000 items overall, so the limit below rules out a full rebuild.
    EXPECT_GT(ItemsInTree(v->render.Root()), 1000u);

    // itemsBuilt counts display items created, so the difference covers only what both changes
    // rebuilt.
    size_t before = v->render.itemsBuilt;
    webview::SetAttr(cell, "style", "background-color: #ff0000");
    webview::NodeChanged(v, cell, webview::ChangeKind::Attribute);
    v->doc.SetInnerHtml(cell, "row 3<div style=\"height: 30px\"></div>");
    webview::NodeChanged(v, cell, webview::ChangeKind::Children);
    std::vector<uint32_t> changed = Picture(v);
    // The cell's own items and one fill for each block above it; none of the other rows'.
    EXPECT_LT(v->render.itemsBuilt - before, 15u);

    // A second view loads the changed page from scratch. Its picture is the reference, compared
    // pixel for pixel.
    wkeWebView fresh = NewView();
    ASSERT_TRUE(LoadAndWait(fresh, sc.Url("/after.html")));
    std::vector<uint32_t> expected = Picture(fresh);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(expected == changed);
    // Further down too: the rows after the change moved, as they lie on the fresh page.
    for (wkeWebView x : {v, fresh}) {
        // Both views scroll to the same offset and are marked dirty, so Picture repaints them and
        // the moved rows below the change are compared too.
        x->scrollY = 2000;
        x->dirty = true;
    }
    EXPECT_TRUE(Picture(fresh) == Picture(v));
}

// Covers focus by click and the + and ~ combinators, which restyle elements other than the one
// that changed.
TEST_F(WebViewDocument, FocusAndSiblingSelectorsRestyleAfterAClickOrAChange) {
    Json::Value spec;
    spec["routes"].append(PageRoute("/focus.html", R"HTML(<html><head><style>
body { margin: 0 } p { margin: 0 } div { height: 20px; background-color: #ff0000 } div:focus { background-color: #00ff00 }
.on + div { background-color: #0000ff } .on ~ p { height: 20px; background-color: #0000ff }
</style></head><body><div id=a></div><div id=b></div><p id=c></p></body></html>)HTML"));
    standin::Scenario sc(spec);
    ASSERT_TRUE(sc.Ok()) << sc.Error();
    wkeWebView v = NewView();
    ASSERT_TRUE(LoadAndWait(v, sc.Url("/focus.html")));
    EXPECT_EQ(RGB(255, 0, 0), PixelAt(v, 5, 5));
    // A click on #a focuses it. The click at y 25 then moves focus to #b, so #a returns to red.
    Click(v, 5, 5);
    EXPECT_EQ(RGB(0, 255, 0), PixelAt(v, 5, 5));
    Click(v, 5, 25);
    EXPECT_EQ(RGB(255, 0, 0), PixelAt(v, 5, 5));
    EXPECT_EQ(RGB(0, 255, 0), PixelAt(v, 5, 25));
    Click(v, 5, 200);  // below them: the focus leaves the divs

    dom_node* a = ById(v, "a");
    ASSERT_NE(nullptr, a);
    // With class on, #a itself stays red. Its adjacent sibling #b turns blue, and the later
    // sibling p gains a 20px blue box.
    webview::SetAttr(a, "class", "on");
    webview::NodeChanged(v, a, webview::ChangeKind::Attribute);
    EXPECT_EQ(RGB(255, 0, 0), PixelAt(v, 5, 5));
    EXPECT_EQ(RGB(0, 0, 255), PixelAt(v, 5, 25));
    EXPECT_EQ(RGB(0, 0, 255), PixelAt(v, 5, 45));
    // Removing the class undoes both: #b is red again, and the p loses its height, so white shows
    // at y 45.
    webview::SetAttr(a, "class", "off");
    webview::NodeChanged(v, a, webview::ChangeKind::Attribute);
    EXPECT_EQ(RGB(255, 0, 0), PixelAt(v, 5, 25));
    EXPECT_EQ(RGB(255, 255, 255), PixelAt(v, 5, 45));
}

// A page script hides #box, writes markup into #list, and reports three checks through one call.
TEST_F(WebViewDocument, ScriptsStillReachTheDocument) {
    Json::Value spec;
    spec["routes"].append(PageRoute("/script.html", R"HTML(<html><body style="margin:0">
<div id=box style="height: 30px; background-color: #ff0000"></div><div id=list></div>
<script>
var b = document.getElementById('box');
b.style.display = 'none';
document.getElementById('list').innerHTML = '<p id=made>one<p>two';
window_external_CppCall(document.getElementById('made') ? 1 : 0, b.style.display == 'none' ? 1 : 0,
  document.getElementById('list').innerHTML == '<p id="made">one</p><p>two</p>' ? 1 : 0);
</script></body></html>)HTML"));
    standin::Scenario sc(spec);
    ASSERT_TRUE(sc.Ok()) << sc.Error();
    wkeWebView v = NewView();
    ASSERT_TRUE(LoadAndWait(v, sc.Url("/script.html")));
    // Exactly one call, with all three checks passed.
    ASSERT_EQ(1u, Calls().size());
    EXPECT_EQ(Call(1, 1, 1), Calls()[0]);
    EXPECT_EQ("none", Computed(v, "box", "display"));
    // The hidden box no longer paints, so its former area shows white.
    EXPECT_EQ(RGB(255, 255, 255), PixelAt(v, 10, 10));
}
