// The library's calls: views, loads, painting, input, callbacks and bindings, and the thread timer
// that drives transfers and page timers.
#include "View.h"

#include <algorithm>
#include <set>

#include "DomAccess.h"
#include "FormControls.h"
#include "Forms.h"
#include "Paint.h"
#include "Script.h"
#include "ScriptEvents.h"
#include "ScriptLimits.h"
#include "ScriptNet.h"
#include "ScrollOffset.h"
#include "Text.h"

using namespace webview;

namespace {

// Process-wide state that every view shares. Every transfer goes through net, views is the set
// that Live checks each public call against, and depth and inTimer are the guards OnTick reads
// before it touches any page state.
struct Runtime {
    bool initialized = false;
    // Zero while no thread timer is set; wkeFinalize kills the timer only when this is nonzero.
    UINT_PTR timer = 0;
    Network net;
    std::set<WvView*> views;
    int depth = 0;         // scripts and callbacks running
    bool inTimer = false;  // the timer routine is running
};

// A function-local static, so the runtime is built on first use by any call, including calls made
// before wkeInitialize.
Runtime& R() {
    static Runtime r;
    return r;
}

// Outlives wkeFinalize: bindings are made once and hold for every later view.
std::vector<Binding>& BindingTable() {
    static std::vector<Binding> table;
    return table;
}

// The SetTimer period: OnTick runs about every 15 ms. Each run spends one slice on parsing, box
// building, network polling and page timers.
const DWORD kTickMs = 15;

// Declared ahead because RunDeferred, the timer routine and the load path call these before their
// definitions.
void DestroyNow(WvView* v);
void ForgetFailedStarts(WvView* v);
void StartLoad(WvView* v, const std::string& url);
void FinishLoad(WvView* v, int result, const std::string& reason);

// Runs when the outermost CallbackScope ends. It carries out the destructions and loads that
// wkeDestroyWebView and wkeLoadW only recorded while a script or callback was running. The views
// are collected into lists first because DestroyNow erases from r.views, which would break
// iteration over the set.
void RunDeferred() {
    Runtime& r = R();
    // Destruction first: a view that is going away does not start its pending load.
    std::vector<WvView*> gone, loads;
    for (WvView* v : r.views) {
        if (v->destroyPending) gone.push_back(v);
        else if (v->loadPending) loads.push_back(v);
    }
    for (WvView* v : gone) DestroyNow(v);
    for (WvView* v : loads) {
        // Checked again before each start, so a view that has left the set or whose pending flag
        // has been cleared is not loaded.
        if (!r.views.count(v) || !v->loadPending) continue;
        v->loadPending = false;
        StartLoad(v, v->pendingUrl);
    }
}

// Each handle is checked, so this does nothing on a view without a surface. All three are reset,
// so a second call frees nothing twice. The DC's original bitmap is selected back before the DC is
// deleted.
void FreeSurface(WvView* v) {
    if (v->memDc) {
        if (v->oldBitmap) SelectObject(v->memDc, v->oldBitmap);
        DeleteDC(v->memDc);
    }
    if (v->dib) DeleteObject(v->dib);
    v->memDc = nullptr;
    v->dib = nullptr;
    v->oldBitmap = nullptr;
}

// Makes a 32-bit DIB of at least 1x1 and selects it into the view's memory DC, which is created on
// first use. On failure the view keeps its previous surface and size. The recorded size is clamped
// at zero, so a 0x0 request gets a 1x1 bitmap but reports 0x0.
bool MakeSurface(WvView* v, int w, int h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = std::max(1, w);
    // A negative height makes the DIB top-down: row 0 is the top of the view.
    bi.bmiHeader.biHeight = -std::max(1, h);
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib) return false;
    if (!v->memDc) v->memDc = CreateCompatibleDC(nullptr);
    if (!v->memDc) {
        DeleteObject(dib);
        return false;
    }
    HGDIOBJ old = SelectObject(v->memDc, dib);
    // Only the first select returns the DC's own bitmap, which FreeSurface needs. Later selects
    // return the previous DIB, which is deleted just below.
    if (!v->oldBitmap) v->oldBitmap = old;
    // The old DIB is deleted only after the new one is selected, so the DC never holds a deleted
    // bitmap.
    if (v->dib) DeleteObject(v->dib);
    v->dib = dib;
    v->width = std::max(0, w);
    v->height = std::max(0, h);
    return true;
}

// Points slot at n, holding a reference to n and releasing the previous one.
void Hold(dom_node*& slot, dom_node* n) {
    // The new reference is taken before the old one is released. With Hold(slot, slot), the node's
    // count therefore never drops to zero in between.
    if (n) dom_node_ref(n);
    if (slot) dom_node_unref(slot);
    slot = n;
}

// If erase finds nothing, the view is already gone and a repeated call returns at once. The fetch
// callbacks and the FailedStarts entries hold the raw pointer, so its transfers are cancelled and
// its entries dropped before the delete.
void DestroyNow(WvView* v) {
    Runtime& r = R();
    if (!r.views.erase(v)) return;
    DropPageNet(v);
    r.net.CancelAll(v);
    ForgetFailedStarts(v);
    Hold(v->hoverNode, nullptr);
    Hold(v->pressedNode, nullptr);
    v->script.reset();
    FreeSurface(v);
    delete v;
}

// Drops what was drawn of the previous document (its boxes refer to its nodes).
void ClearRendering(WvView* v) {
    // Empties the laid-out page and the box tree. needBuild makes the next Relayout build boxes
    // for the new document. The hover and pressed nodes are released because they belong to the
    // old tree.
    v->page = LayoutResult();
    v->render.Clear();
    v->needBuild = true;
    Hold(v->hoverNode, nullptr);
    Hold(v->pressedNode, nullptr);
    ResetForms(v);
}

// A blank or failed page: an empty document, laid out at once.
void ShowEmpty(WvView* v, const std::string& url) {
    // Used for about:blank, for a failed fetch and for a new view. It gives a fresh Script for the
    // empty document and marks it for layout, which the next Relayout carries out.
    ClearRendering(v);
    v->parsing = false;
    v->parseText.clear();
    v->sheets.clear();
    v->doc.Parse("", url);
    v->script.reset(new Script(v));
    MarkLayout(v);
}

// Boxes are made in slices of this much: a large page is styled over several ticks.
const DWORD kBuildSliceMs = 80;

// complete: the caller needs the layout now (a query, input): no slices.
void Relayout(WvView* v, bool complete = false) {
    // Not while the page is parsed or its style sheets are on their way: the previous picture
    // (blank once a new document began) stays.
    if (v->parsing || v->sheetsMissing) return;
    // Boxes are built from the document and its sheets again only when needBuild is set. Otherwise
    // a build in progress is continued, or the finished tree is laid out again.
    if (v->needBuild) {
        v->render.Begin(v->doc, v->sheets, v->sheetBases);
        v->needBuild = false;
    }
    // Passing 0 when complete is the no-slice case. An unfinished build returns with needLayout
    // still set, and OnTick then calls Relayout again on later ticks until the build is done.
    if (v->render.Building() && !v->render.Continue(complete ? 0 : kBuildSliceMs)) return;
    LayOutPage(v);
    v->needLayout = false;
    // Only what the changes touched is painted again, when that is known.
    if (!TakeChangeDamage(v)) v->dirty = true;
    // Images found by the layout are fetched once each; the page is laid out again as they arrive.
    auto& images = v->doc.Images();
    // Each image is requested at most once; the requested flag stays set even if the fetch fails.
    for (size_t i = 0; i < images.size(); ++i) {
        if (images[i].requested) continue;
        images[i].requested = true;
        // Captured so that a picture arriving after another document has begun is dropped: the
        // callback compares it with the document's generation at arrival.
        uint32_t generation = v->doc.Generation();
        // The same document keeps its list, so the picture is still at index i when it arrives.
        R().net.Fetch(v, images[i].url, "GET", "", [v, i, generation](Transfer& t) {
            if (!t.ok || t.status >= 400 || v->doc.Generation() != generation) return;
            auto& list = v->doc.Images();
            // Only an image that still has no width is decoded, so a repeated arrival does not
            // trigger a second relayout.
            if (i < list.size() && !list[i].width && DecodeImage(t.body, list[i])) {
                // The layout is invalidated and marked, so the next Relayout places the image at
                // its decoded size.
                v->render.InvalidateLayout();
                MarkLayout(v);
            }
        });
    }
}

// Swapping the list out empties v->scripts before any script runs. Scripts run in document order,
// and the loop stops once the view has no Script. The load event fires after every script has run.
void RunScripts(WvView* v) {
    std::vector<Document::Script> scripts;
    scripts.swap(v->scripts);
    for (size_t i = 0; i < scripts.size() && v->script; ++i)
        v->script->Run(scripts[i].code, scripts[i].external ? scripts[i].src : "inline");
    if (v->script) v->script->FireLoad();
}

// Called after the parse and after each sheet or script arrives. It does its work only on the call
// where nothing is parsing or missing.
void FinishIfReady(WvView* v) {
    if (v->parsing || v->scriptsMissing || v->sheetsMissing) return;
    // Copied before the scripts run, so whatever they do to the view does not change the result
    // reported for this document.
    std::string failure = v->loadFailure;
    RunScripts(v);
    if (ViewAlive(v)) AutoFocus(v);
    FinishLoad(v, failure.empty() ? WKE_LOADING_SUCCEEDED : WKE_LOADING_FAILED, failure);
}

// The parse is complete: the page's style sheets and scripts are gathered (fetched when
// external); loading finishes once all have arrived and the scripts have run.
void AfterParse(WvView* v) {
    // The sheet lists are sized to every sheet, so index i keeps document order. Inline text is
    // filled now; external sheets are filled by their callbacks, with their href kept as the base
    // for relative URLs.
    std::vector<Document::Sheet> sheets = v->doc.CollectSheets();
    v->sheets.assign(sheets.size(), std::string());
    v->sheetBases.assign(sheets.size(), std::string());
    v->sheetsMissing = 0;
    v->scripts = v->doc.CollectScripts();
    v->scriptsMissing = 0;
    // The fetch callbacks compare this with the document's generation and ignore a response that
    // arrives for a document that has since been replaced.
    uint32_t generation = v->doc.Generation();
    for (size_t i = 0; i < sheets.size(); ++i) {
        if (!sheets[i].external) {
            v->sheets[i] = sheets[i].text;
            continue;
        }
        v->sheetBases[i] = sheets[i].href;
        ++v->sheetsMissing;
        Transfer* st = R().net.Fetch(v, sheets[i].href, "GET", "", [v, i, generation](Transfer& s) {
            if (v->doc.Generation() != generation) return;
            // A failed or 4xx/5xx sheet stays empty but is still counted as arrived, so loading
            // still finishes.
            if (i < v->sheets.size() && s.ok && s.status < 400) v->sheets[i] = PageToUtf8(s.body, s.contentType);
            --v->sheetsMissing;
            v->needBuild = true;
            MarkLayout(v);
            FinishIfReady(v);
        });
        // A fetch that could not start is uncounted again, so loading does not wait for a callback
        // that will not come.
        if (!st) --v->sheetsMissing;
    }
    for (size_t i = 0; i < v->scripts.size(); ++i) {
        if (!v->scripts[i].external) continue;
        ++v->scriptsMissing;
        Transfer* st = R().net.Fetch(v, v->scripts[i].src, "GET", "", [v, i, generation](Transfer& s) {
            if (v->doc.Generation() != generation) return;
            if (i < v->scripts.size() && s.ok && s.status < 400) v->scripts[i].code = PageToUtf8(s.body, s.contentType);
            --v->scriptsMissing;
            FinishIfReady(v);
        });
        if (!st) --v->scriptsMissing;
    }
    // Boxes are built only now, with whatever sheets have arrived. Each later sheet sets needBuild
    // again and causes a rebuild.
    v->needBuild = true;
    MarkLayout(v);
    FinishIfReady(v);
}

// Feeds the parser for at most about kParseSliceMs; the rest waits for the next tick.
const DWORD kParseSliceMs = 60;
// Text is fed in 16 KB chunks, and the 60 ms limit is checked after each one. A 100 KB page is fed
// as six 16 KB chunks and one 4 KB chunk, and a slow tick may stop after any of them.
const size_t kParseChunk = 16 * 1024;

// Does nothing unless a parse is in progress, so OnTick can call it on every tick.
void ParseSome(WvView* v) {
    if (!v->parsing) return;
    DWORD start = GetTickCount();
    while (v->parsePos < v->parseText.size()) {
        size_t n = std::min(kParseChunk, v->parseText.size() - v->parsePos);
        v->doc.Feed(v->parseText.data() + v->parsePos, n);
        v->parsePos += n;
        // The unsigned subtraction gives the right elapsed time even when GetTickCount wraps
        // around.
        if (GetTickCount() - start >= kParseSliceMs) return;
    }
    v->doc.Finish();
    v->parsing = false;
    // Swapping with an empty string releases the text's buffer, which clear would keep.
    std::string().swap(v->parseText);
    v->parsePos = 0;
    AfterParse(v);
}

// The completion callback of the document transfer. A failed fetch shows an empty page under the
// requested URL and finishes as failed at once.
void OnDocument(WvView* v, Transfer& t) {
    // Cleared first: OnTick's failed-start check and the load state both read this pointer as the
    // mark that a document fetch is still running.
    v->docTransfer = nullptr;
    if (!t.ok) {
        v->url = t.url;
        ShowEmpty(v, v->url);
        FinishLoad(v, WKE_LOADING_FAILED, t.error);
        return;
    }
    // The transfer's effective URL becomes the page URL and the base for resolving its links,
    // sheets and scripts.
    v->url = t.effectiveUrl;
    ClearRendering(v);
    SetFormCharset(v, t.body, t.contentType);
    v->sheets.clear();
    v->doc.Begin(v->url);
    v->script.reset(new Script(v));
    v->scrollX = v->scrollY = 0;
    // An error status is still parsed and shown. The failure is recorded so that loading finishes
    // as failed: a 404 page is displayed, and its finish reason is "HTTP 404".
    v->loadFailure = t.status >= 400 ? "HTTP " + std::to_string(t.status) : "";
    v->parseText = PageToUtf8(t.body, t.contentType);
    v->parsePos = 0;
    v->parsing = true;
    MarkLayout(v);
    // The first slice is parsed right away; OnTick feeds the rest.
    ParseSome(v);
}

// Ends the view's current load and page activity but keeps the view. It runs before every load, on
// wkeStopLoading and on a deferred destruction.
void StopAll(WvView* v) {
    DropPageNet(v);
    R().net.CancelAll(v);
    v->docTransfer = nullptr;
    v->scripts.clear();
    v->scriptsMissing = 0;
    v->sheetsMissing = 0;
    if (v->parsing) {
        // A stopped load ends its parse where it was.
        v->parsing = false;
        v->doc.Finish();
        std::string().swap(v->parseText);
        v->needBuild = true;
        MarkLayout(v);
    }
    // Page timers and XHR records go with the load; the transfers in xhrs were cancelled just
    // above.
    v->timers.clear();
    v->xhrs.clear();
    v->loading = false;
    v->loadPending = false;
}

// A load that ended without a document transfer: about:blank, whose reason is empty and which
// finishes as a success, or a fetch that could not start. It is reported on the next tick, so the
// finish callback comes after the load call returns.
struct FailedStart {
    WvView* view;
    std::string reason;
};
std::vector<FailedStart>& FailedStarts() {
    static std::vector<FailedStart> list;
    return list;
}

// Drops every entry for v, so a load that has been replaced or a destroyed view never gets a stale
// finish.
void ForgetFailedStarts(WvView* v) {
    auto& list = FailedStarts();
    list.erase(std::remove_if(list.begin(), list.end(), [v](const FailedStart& f) { return f.view == v; }), list.end());
}

// StopAll and ForgetFailedStarts run first, so nothing of the previous load can finish or call
// back into this one.
void StartLoad(WvView* v, const std::string& url) {
    StopAll(v);
    ForgetFailedStarts(v);
    v->requestedUrl = url;
    v->loading = true;
    // about:blank is matched case-insensitively and never touches the network.
    if (ToLower(url) == "about:blank") {
        v->url = url;
        ShowEmpty(v, url);
        FailedStarts().push_back({v, ""});  // finishes on the next tick, as a fetched page would
        return;
    }
    FetchOptions options;
    std::string method = "GET", body;
    // Set by Navigate for a form post. The body is swapped out and the flag cleared, so the post
    // is sent once and a later reload of the same URL is a GET.
    if (v->postPending) {
        method = "POST";
        body.swap(v->postBody);
        v->postPending = false;
        options.headers.push_back("Content-Type: application/x-www-form-urlencoded");
    }
    v->docTransfer = R().net.Fetch(v, url, method, body, options, [v](Transfer& t) { OnDocument(v, t); });
    // The reason tells a URL the network refused from a network that is not running.
    if (!v->docTransfer) FailedStarts().push_back({v, R().net.Running() ? "bad URL" : "library not initialised"});
}

// loading is cleared even when no callback is set, so wkeIsLoadingCompleted turns true. A view
// waiting to be destroyed gets no callback.
void FinishLoad(WvView* v, int result, const std::string& reason) {
    v->loading = false;
    if (!v->onLoadingFinish || v->destroyPending) return;
    CallbackScope scope;
    // Falls back to the requested URL when no document URL was set.
    WvStringRec url{Utf8ToWide(v->url.empty() ? v->requestedUrl : v->url)};
    WvStringRec why{Utf8ToWide(reason)};
    v->onLoadingFinish(v, v->loadingFinishParam, &url, result, &why);
}

// Fires the page timers that are due, across all views, within the tick's script budget.
void RunTimers() {
    Runtime& r = R();
    // Every due timer of every view, the longest waiting first: when the tick's budget runs out,
    // those left over are first in the next tick.
    struct Due {
        WvView* view;
        int id;
        DWORD due;
    };
    std::vector<Due> due;
    DWORD now = GetTickCount();
    for (WvView* v : r.views) {
        if (v->destroyPending || !v->script) continue;
        // The difference is read as signed, so the test holds across a GetTickCount wrap: a timer
        // due 5 ms ahead gives -5 and waits.
        for (const auto& t : v->timers)
            if ((int)(now - t.due) >= 0) due.push_back({v, t.id, t.due});
    }
    // Sorts the oldest due time first. The stable sort keeps view and insertion order among timers
    // that are equally late.
    std::stable_sort(due.begin(), due.end(), [now](const Due& a, const Due& b) { return now - a.due > now - b.due; });
    for (const Due& d : due) {
        // Once the budget is spent, the remaining timers stay due and come first in the next
        // tick's sort.
        if (!TickBudgetLeft()) break;
        WvView* v = d.view;
        // Checked again per timer: an earlier callback in this loop may have marked the view for
        // destruction, or cleared or replaced this timer.
        if (!r.views.count(v) || v->destroyPending || !v->script) continue;
        auto it = std::find_if(v->timers.begin(), v->timers.end(), [&d](const WvView::Timer& t) { return t.id == d.id; });
        if (it == v->timers.end()) continue;
        bool repeat = it->repeat;
        // A repeating timer is rescheduled from now, before it fires, so a late timer does not
        // fire again at once to catch up.
        if (repeat) it->due = GetTickCount() + it->interval;
        v->script->FireTimer(d.id);  // reads whether it repeats before a one-shot is forgotten
        if (!repeat) {
            ClearTimer(v, d.id);
            continue;
        }
        // The callback may have added or removed timers, which makes the iterator invalid, so the
        // timer is looked up again by id.
        if (!r.views.count(v) || !v->script) continue;
        it = std::find_if(v->timers.begin(), v->timers.end(), [&d](const WvView::Timer& t) { return t.id == d.id; });
        if (it == v->timers.end()) continue;
        // Counts consecutive runs that used up the whole script budget; one run that stays under
        // the budget resets the count to zero.
        it->strikes = v->script->LastCallExhausted() ? it->strikes + 1 : 0;
        if (it->strikes >= kTimerStrikes) {
            Log(v, "timer " + std::to_string(d.id) + " cleared: its callback used the whole script budget " +
                       std::to_string(kTimerStrikes) + " times in a row");
            ClearTimer(v, d.id);
        }
    }
}

// The thread timer routine: it reports failed starts, then polls transfers, then parses or builds
// each view, then polls page networking, then runs page timers.
void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD) {
    Runtime& r = R();
    // Never inside itself, nor inside a script or callback that runs a message loop of its own
    // (a bound function may block): the page's state is not to change under the running script.
    if (r.inTimer || r.depth > 0) return;
    // Set for the whole tick, so a message loop run from inside the tick cannot start a nested
    // one.
    r.inTimer = true;
    BeginTick();
    {
        // The tick counts as a callback: loads and destructions requested during it wait until
        // this scope closes, then RunDeferred runs them.
        CallbackScope scope;
        std::vector<FailedStart> failed;
        // Swapped out, so starts that fail while this list is handled are reported on the next
        // tick.
        failed.swap(FailedStarts());
        // Reported only if the view is still loading with no document transfer; a newer load that
        // got a transfer has replaced the failed start.
        for (auto& f : failed)
            if (r.views.count(f.view) && f.view->loading && !f.view->docTransfer)
                FinishLoad(f.view, f.reason.empty() ? WKE_LOADING_SUCCEEDED : WKE_LOADING_FAILED, f.reason);
        r.net.Poll();
        // A copy, since FinishLoad, parsing and scripts can change the view set during the loop.
        std::vector<WvView*> views(r.views.begin(), r.views.end());
        for (WvView* v : views) {
            if (!r.views.count(v) || v->destroyPending) continue;
            // A view either parses a slice or continues a sliced box build. A finished build waits
            // for painting or a query to lay it out.
            if (v->parsing) ParseSome(v);
            else if (v->render.Building() && v->needLayout) Relayout(v);
        }
        PollPageNet();
        RunTimers();
    }
    r.inTimer = false;
}

// Null for a null pointer, for a pointer that is not a view of this runtime, and for a view whose
// destruction is pending.
WvView* Live(wkeWebView v) {
    return v && R().views.count(v) && !v->destroyPending ? v : nullptr;
}

// Lays the page out completely first, so the hit test uses current boxes even in the middle of a
// sliced build.
dom_node* HitTest(WvView* v, int x, int y) {
    if (v->needLayout) Relayout(v, true);
    // The page's bars hide what lies under them.
    if (OnPageBar(v, x, y)) return nullptr;
    // Brings the root box's scroll up to date before hit boxes are shifted by it.
    SyncPageScroll(v);
    return HitAt(v->render.Root(), POINT{x, y});
}

bool Scroll(WvView* v, int dy) {
    return ScrollPage(v, 0, dy);
}

// A click at node: its listeners first, then (unless they prevented it) a link's navigation.
bool Click(WvView* v, dom_node* node, int x, int y, unsigned flags) {
    // A form's click handling is begun before the listeners run and ended afterwards with whether
    // they prevented the default.
    FormClick form = BeginFormClick(v, node);
    int r = DispatchMouse(v, node, "click", x, y, 0, flags, 1);
    // Nothing more happens once the view is gone or a document is being parsed.
    if (!ViewAlive(v) || v->parsing) return (r & EventHandled) != 0;
    if (EndFormClick(v, form, (r & EventDefaultPrevented) != 0)) return true;
    if (r & EventDefaultPrevented) return true;
    // Walks up from the clicked node to the nearest a element. An a without href ends the walk,
    // and the click is reported from the event's result.
    for (dom_node* n = node; n; n = ParentOf(n)) {
        if (TagOf(n) != "a") continue;
        std::string href;
        if (!GetAttr(n, "href", &href)) break;
        std::string h = Trim(href);
        // 11 is the length of "javascript:". The rest is run as page script. A link whose text
        // starts with '#', or an empty link, does not navigate, but the click still counts as
        // used.
        if (ToLower(h).compare(0, 11, "javascript:") == 0) {
            if (v->script) v->script->Run(h.substr(11), v->url + "#link");
        } else if (!h.empty() && h[0] != '#') {
            // The link is resolved against the document URL. target="_blank" in any case asks the
            // host for a new view.
            Navigate(v, ResolveUrl(v->doc.Url(), h), WKE_NAVIGATION_LINK, ToLower(Attr(n, "target")) == "_blank");
        }
        return true;
    }
    return (r & 1) != 0;
}

}  // namespace

namespace webview {

// Counts the scripts and callbacks running; while the count is above zero, loads and destructions
// are deferred and OnTick does nothing.
CallbackScope::CallbackScope() {
    ++R().depth;
}

// Only the outermost scope runs the deferred work, so nested scopes never destroy a view under an
// outer caller.
CallbackScope::~CallbackScope() {
    if (--R().depth == 0) RunDeferred();
}

bool InCallback() {
    return R().depth > 0;
}

bool ViewAlive(WvView* v) {
    return Live(v) != nullptr;
}

Network& Net() {
    return R().net;
}

// Each line carries the view's name (empty for no view) and goes to the debugger output.
void Log(WvView* v, const std::string& line) {
    std::wstring w = L"webview[" + Utf8ToWide(v ? v->name : "") + L"]: " + Utf8ToWide(line) + L"\n";
    OutputDebugStringW(w.c_str());
}

// Marks the view for a relayout and a full repaint.
void MarkLayout(WvView* v) {
    v->needLayout = true;
    v->dirty = true;
}

void EnsureLayout(WvView* v) {
    if (v->needLayout) Relayout(v, true);
}

// The host's navigation callback may veto by returning false. The create-view callback may return
// another view to load into; a null or dead result loads nothing.
void Navigate(WvView* v, const std::string& url, int type, bool newWindow, const std::string* post) {
    if (!Live(v)) return;
    WvStringRec s{Utf8ToWide(url)};
    if (v->onNavigation) {
        CallbackScope scope;
        if (!v->onNavigation(v, v->navigationParam, type, &s)) return;
    }
    WvView* target = v;
    if (newWindow && v->onCreateView) {
        CallbackScope scope;
        wkeWindowFeatures f{0, 0, v->width, v->height};
        target = v->onCreateView(v, v->createViewParam, type, &s, &f);
    }
    if (!Live(target)) return;
    // The post is left on the target for StartLoad to consume, either now or after a deferred
    // load.
    target->postPending = post != nullptr;
    target->postBody = post ? *post : std::string();
    wkeLoadW(target, s.text.c_str());
}

void ReloadView(WvView* v) {
    wkeReload(v);
}

// A repeating timer fires at least 10 ms apart, and a one-shot waits at least 0 ms: setInterval at
// 0 ms runs every 10 ms, and a negative one-shot delay becomes 0.
void AddTimer(WvView* v, int id, int ms, bool repeat) {
    DWORD interval = (DWORD)std::max(repeat ? 10 : 0, ms);
    v->timers.push_back(WvView::Timer{id, GetTickCount() + interval, interval, repeat, 0});
}

void ClearTimer(WvView* v, int id) {
    v->timers.erase(std::remove_if(v->timers.begin(), v->timers.end(), [id](const WvView::Timer& t) { return t.id == id; }),
                    v->timers.end());
}

void StartXhr(WvView* v, int id, const std::string& method, const std::string& url, const std::string& body) {
    // On completion the XHR record is removed before the script is told. A failed transfer reports
    // status 0 and an empty body.
    Transfer* t = R().net.Fetch(v, url, method.empty() ? "GET" : method, body, [v, id](Transfer& t) {
        auto it = std::find_if(v->xhrs.begin(), v->xhrs.end(), [id](const std::pair<int, Transfer*>& x) { return x.first == id; });
        if (it != v->xhrs.end()) v->xhrs.erase(it);
        if (v->script) v->script->XhrDone(id, t.ok ? t.status : 0, t.ok ? PageToUtf8(t.body, t.contentType) : "");
    });
    // Recorded only when the fetch started, so AbortXhr finds only live transfers.
    if (t) v->xhrs.emplace_back(id, t);
}

// An unknown id, or one whose transfer has finished, is ignored.
void AbortXhr(WvView* v, int id) {
    auto it = std::find_if(v->xhrs.begin(), v->xhrs.end(), [id](const std::pair<int, Transfer*>& x) { return x.first == id; });
    if (it == v->xhrs.end()) return;
    R().net.Cancel(it->second);
    v->xhrs.erase(it);
}

const std::vector<Binding>& Bindings() {
    return BindingTable();
}

// Records a DOM change for layout and painting, choosing between a full rebuild and a local
// change.
void NodeChanged(WvView* v, dom_node* node, ChangeKind kind) {
    if (!v || !node) return;
    v->needLayout = true;
    // The parse or a pending rebuild will make every box anew, so the change itself need not be
    // recorded.
    if (v->needBuild || v->parsing) {  // the whole tree is made anew anyway
        v->dirty = true;
        return;
    }
    if (v->render.Building()) {
        // Half made: the boxes still to make may refer to nodes the change removed. Start over.
        v->needBuild = true;
        v->dirty = true;
        return;
    }
    // When the view is not already fully dirty, NoteChange tries to record only the damaged area;
    // if it cannot, the whole view is repainted.
    if (!v->dirty && !NoteChange(v, node)) v->dirty = true;
    v->render.Changed(node, kind);
}

// Gives the node's border box in document coordinates, with scrolling applied, for scripts that
// read geometry.
bool NodeBox(WvView* v, dom_node* node, RECT* box) {
    if (!v || !node || !box) return false;
    if (v->needLayout) Relayout(v, true);
    // Still not laid out (the page is parsing or its sheets are missing), so there is no box to
    // report.
    if (v->needLayout) return false;
    Box* b = v->render.BoxOf(node);
    if (!b) return false;
    SyncPageScroll(v);
    // The shift that scrolling adds to the document position, applied to both the block and the
    // inline result.
    POINT shift = ScrollShift(b);
    if (b->element && (b->style->display != Display::Inline || b->tag == "img")) {
        // Table rows, row groups and columns are placed in their table's list without owning one.
        Display d = b->style->display;
        bool tablePart = d == Display::TableRow || d == Display::TableRowGroup || d == Display::TableHeaderGroup ||
                         d == Display::TableFooterGroup || d == Display::TableColumn ||
                         d == Display::TableColumnGroup;
        // A box without its own list has no laid-out border box of its own, except images, form
        // controls and table parts that have been laid out.
        if (!b->ownsList && b->tag != "img" && !IsFormControl(b) && !(tablePart && !b->needsLayout)) return false;
        *box = DocumentBorder(b);
        OffsetRect(box, shift.x, shift.y);
        return true;
    }
    // Inline content: an inline element's own parts on its lines (their border boxes, as browsers
    // report them, without the taller inline-blocks or controls inside), else the union of the
    // pieces drawn below it.
    RECT own{}, below{};
    bool anyOwn = false, anyBelow = false;
    // Inline pieces are found through the hit boxes of the box's container; without a laid-out
    // container there are none.
    const Box* frame = Container(b);
    if (!frame || frame->needsLayout) return false;
    // Each hit piece counts if its node's box is b or lies below b. Pieces of b's own element are
    // kept apart from pieces of its content.
    ForEachHit(frame, DocumentOrigin(frame), [&](const RECT& rc, dom_node* node) {
        const bool mine = b->element && node == b->node;
        Box* hb = v->render.BoxOf(node);
        bool inside = mine;
        // Climbs from the piece's box towards the root, looking for b.
        for (Box* x = hb; x && !inside; x = x->parent) inside = x == b;
        if (!inside) return;
        RECT& u = mine ? own : below;
        bool& any = mine ? anyOwn : anyBelow;
        if (!any) u = rc;
        else UnionRect(&u, &u, &rc);
        any = true;
    });
    // The element's own pieces win over its content. A text node has no own pieces, so it gets the
    // union of its pieces.
    if (!anyOwn && !anyBelow) return false;
    *box = anyOwn ? own : below;
    OffsetRect(box, shift.x, shift.y);
    return true;
}

// Reads a computed style value; empty when the node has no box.
std::string ComputedValue(WvView* v, dom_node* node, const std::string& property) {
    if (!v || !node) return std::string();
    if (v->needLayout) Relayout(v, true);
    Box* b = v->render.BoxOf(node);
    if (!b) return std::string();
    // A text box reports its parent element's style.
    if (!b->element && b->parent) b = b->parent;
    return Cascade::Value(b->computed, *b->style, property);
}

dom_node* NodeAt(WvView* v, int x, int y) {
    return ViewAlive(v) ? HitTest(v, x, y) : nullptr;
}

}  // namespace webview

extern "C" {

// A second call does nothing. The timer has no window, so OnTick runs from this thread's message
// loop.
void wkeInitialize(void) {
    Runtime& r = R();
    if (r.initialized) return;
    r.net.Start();
    r.timer = SetTimer(nullptr, 0, kTickMs, OnTick);
    r.initialized = true;
}

void wkeFinalize(void) {
    Runtime& r = R();
    if (!r.initialized) return;
    std::vector<WvView*> views(r.views.begin(), r.views.end());
    // Inside a script, the views are only marked and are destroyed when the script returns.
    if (r.depth > 0) {
        // Inside a script: the views go when it returns; the loop stops now.
        for (WvView* v : views) wkeDestroyWebView(v);
    } else {
        for (WvView* v : views) DestroyNow(v);
    }
    if (r.timer) KillTimer(nullptr, r.timer);
    r.timer = 0;
    // The network is stopped only when no script is running. Inside a script, transfers the
    // running script may still hold are kept.
    if (r.depth == 0) {
        EndPageNet();
        r.net.Stop();
    }
    // Pending failed starts are dropped; their views are gone or going.
    FailedStarts().clear();
    r.initialized = false;
}

// A 1x1 surface is made first so the view has a DC at once. The recorded size is then set to 0x0,
// so the first wkeResize, even to 1x1, is not skipped as unchanged.
wkeWebView wkeCreateWebView(void) {
    WvView* v = new WvView;
    if (!MakeSurface(v, 1, 1)) {
        FreeSurface(v);
        delete v;
        return nullptr;
    }
    v->width = v->height = 0;
    // The view gets an empty about:blank page before it joins the view set; no finish callback is
    // made for it.
    ShowEmpty(v, "about:blank");
    R().views.insert(v);
    return v;
}

// Inside a callback, StopAll ends the load now and the delete waits for RunDeferred. A dead or
// unknown view is ignored.
void wkeDestroyWebView(wkeWebView v) {
    if (!Live(v)) return;
    if (InCallback()) {
        // Its own script may be running: go when the outermost script or callback returns.
        StopAll(v);
        v->destroyPending = true;
        return;
    }
    DestroyNow(v);
}

void wkeSetName(wkeWebView v, const char* name) {
    if (Live(v)) v->name = name ? name : "";
}

void wkeSetHostWindow(wkeWebView v, HWND host) {
    if (Live(v)) v->host = host;
}

// Inside a callback the load only waits. loading turns true at once, and a later call replaces the
// pending URL, so the last request wins.
void wkeLoadW(wkeWebView v, const wchar_t* url) {
    if (!Live(v) || !url) return;
    std::string u = WideToUtf8(url);
    if (InCallback()) {
        v->loadPending = true;
        v->pendingUrl = u;
        v->loading = true;
        return;
    }
    StartLoad(v, u);
}

// A deferred load is dropped even when no load is running.
void wkeStopLoading(wkeWebView v) {
    if (!Live(v)) return;
    v->loadPending = false;
    if (!v->loading) return;
    StopAll(v);
}

void wkeReload(wkeWebView v) {
    if (!Live(v)) return;
    // The URL last asked for is preferred over the document's effective URL.
    std::string u = v->requestedUrl.empty() ? v->url : v->requestedUrl;
    if (u.empty()) return;
    wkeLoadW(v, Utf8ToWide(u).c_str());
}

bool wkeIsLoadingCompleted(wkeWebView v) {
    return !Live(v) || !v->loading;
}

void wkeResize(wkeWebView v, int width, int height) {
    if (!Live(v) || (width == v->width && height == v->height)) return;
    // Rejects negative sizes and areas over 64M pixels, which is 256 MB at 4 bytes per pixel. A
    // rejected or failed resize keeps the old surface.
    if (width < 0 || height < 0 || (long long)width * height > 64LL * 1024 * 1024) return;
    if (!MakeSurface(v, width, height)) return;
    MarkLayout(v);
}

// Paints only when FireScrollEvent returns true, after laying out any pending changes; otherwise
// it reports no repaint.
bool wkeRepaintIfNeededAfterInterval(wkeWebView v) {
    if (!Live(v) || !FireScrollEvent(v)) return false;
    if (v->needLayout) Relayout(v);
    return RepaintView(v);
}

HDC wkeGetViewDC(wkeWebView v) {
    return Live(v) ? v->memDc : nullptr;
}

void wkeGetRepaintedRect(wkeWebView v, RECT* rect) {
    if (rect) *rect = Live(v) ? v->scrolling.lastPaint : RECT{0, 0, 0, 0};
}

int wkeGetCursorInfoType(wkeWebView v) {
    return Live(v) ? v->scrolling.cursor : WKE_CURSOR_POINTER;
}

// Ignored while a script or callback runs. Scroll bars, then form controls, then the page's
// listeners get the event.
bool wkeFireMouseEvent(wkeWebView v, unsigned int message, int x, int y, unsigned int flags) {
    if (!Live(v) || InCallback()) return false;
    if (v->needLayout) Relayout(v, true);
    if (ScrollBarMouse(v, message, x, y, flags)) return true;
    {
        CallbackScope scope;  // a pick from a drop-down list raises the page's events
        if (FormMouse(v, message, x, y, flags)) return true;
    }
    // A drop-down pick may have destroyed the view; the event then counts as used.
    if (!Live(v)) return true;
    dom_node* hit = HitTest(v, x, y);
    UpdateCursor(v, x, y, hit);
    // Listeners may destroy the view or load another document: that waits until this returns.
    CallbackScope scope;
    // Keeps the hit node alive while listeners run, even if they remove it from the document.
    NodeRef held = NodeRef::Share(hit);
    switch (message) {
    case WM_MOUSEMOVE: {
        // Only a change of node raises mouseout on the old node and mouseover on the new one, each
        // naming the other as related. mousemove is raised on every move.
        if (hit != v->hoverNode) {
            NodeRef old = NodeRef::Share(v->hoverNode);
            Hold(v->hoverNode, hit);
            MoveHover(v, hit);
            DispatchMouse(v, old.get(), "mouseout", x, y, 0, flags, 0, hit);
            if (ViewAlive(v)) DispatchMouse(v, hit, "mouseover", x, y, 0, flags, 0, old.get());
        }
        if (ViewAlive(v)) DispatchMouse(v, hit, "mousemove", x, y, 0, flags);
        return false;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // The pressed node is kept so the matching button-up can tell a click.
        Hold(v->pressedNode, hit);
        FocusAt(v, hit, x, y);
        if (!ViewAlive(v)) return true;
        DispatchMouse(v, hit, "mousedown", x, y, 0, flags, message == WM_LBUTTONDBLCLK ? 2 : 1);
        return hit != nullptr;
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        return (DispatchMouse(v, hit, "mousedown", x, y, message == WM_RBUTTONDOWN ? 2 : 1, flags, 1) & EventHandled) != 0;
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        return (DispatchMouse(v, hit, "mouseup", x, y, message == WM_RBUTTONUP ? 2 : 1, flags, 1) & EventHandled) != 0;
    // A click is raised only when the button goes up on the same node it went down on.
    case WM_LBUTTONUP: {
        NodeRef pressed = NodeRef::Share(v->pressedNode);
        Hold(v->pressedNode, nullptr);
        int r = DispatchMouse(v, hit, "mouseup", x, y, 0, flags, 1);
        if (!hit || hit != pressed.get() || !ViewAlive(v)) return (r & EventHandled) != 0;
        return Click(v, hit, x, y, flags);
    }
    default:
        return false;
    }
}

bool wkeFireMouseWheelEvent(wkeWebView v, int x, int y, int delta, unsigned int flags) {
    if (!Live(v)) return false;
    if (FormWheel(v, x, y, delta)) return true;
    if (v->needLayout) Relayout(v, true);
    return WheelScroll(v, x, y, delta, flags);
}

// Keys go to page listeners first, then to form controls, then to scrolling, each step only if the
// previous one did not prevent the default.
static bool Key(WvView* v, const char* type, unsigned code, unsigned flags, bool scrollKeys) {
    if (!Live(v) || InCallback()) return false;
    int r;
    {
        CallbackScope scope;
        r = DispatchKey(v, type, code, (flags & 0x4000) != 0);
    }
    bool used = (r & EventHandled) != 0;
    if (!(r & EventDefaultPrevented) && Live(v)) {
        CallbackScope scope;
        // A keydown goes to the focused control's key handling, and a keypress to its character
        // input.
        if (std::string(type) == "keydown" ? FormKeyDown(v, code) : std::string(type) == "keypress" && FormChar(v, code))
            return true;
    }
    // The page's listeners come first: one that prevents the default keeps the page still.
    if (scrollKeys && !(r & EventDefaultPrevented) && Live(v)) {
        if (v->needLayout) Relayout(v);
        // One page is the view height less 40, at least 40: a 600-pixel view scrolls 560.
        int page = std::max(40, v->height - 40);
        switch (code) {
        case VK_UP: used = Scroll(v, -40) || used; break;
        case VK_DOWN: used = Scroll(v, 40) || used; break;
        case VK_PRIOR: used = Scroll(v, -page) || used; break;
        case VK_NEXT: used = Scroll(v, page) || used; break;
        // Home scrolls back by the current offset, to the top.
        case VK_HOME: used = Scroll(v, -v->scrollY) || used; break;
        // End scrolls by the whole page height, which reaches the bottom from any offset.
        case VK_END: used = Scroll(v, v->page.height) || used; break;
        // Horizontal keys scroll only when the page has a horizontal bar.
        case VK_LEFT: used = (v->scrolling.barH && ScrollPage(v, -40, 0)) || used; break;
        case VK_RIGHT: used = (v->scrolling.barH && ScrollPage(v, 40, 0)) || used; break;
        default: break;
        }
    }
    return used;
}

bool wkeFireKeyDownEvent(wkeWebView v, unsigned int code, unsigned int flags, bool systemKey) {
    return Key(v, "keydown", code, flags, true);
}

bool wkeFireKeyUpEvent(wkeWebView v, unsigned int code, unsigned int flags, bool systemKey) {
    return Key(v, "keyup", code, flags, false);
}

bool wkeFireKeyPressEvent(wkeWebView v, unsigned int code, unsigned int flags, bool systemKey) {
    return Key(v, "keypress", code, flags, false);
}

// Context-menu events are always reported as unused.
bool wkeFireContextMenuEvent(wkeWebView v, int x, int y, unsigned int flags) {
    return false;
}

void wkeSetFocus(wkeWebView v) {
    if (Live(v)) v->focused = true;
}

void wkeKillFocus(wkeWebView v) {
    if (Live(v)) v->focused = false;
}

void wkeOnNavigation(wkeWebView v, wkeNavigationCallback callback, void* param) {
    if (!Live(v)) return;
    v->onNavigation = callback;
    v->navigationParam = param;
}

void wkeOnCreateView(wkeWebView v, wkeCreateViewCallback callback, void* param) {
    if (!Live(v)) return;
    v->onCreateView = callback;
    v->createViewParam = param;
}

void wkeOnLoadingFinish(wkeWebView v, wkeLoadingFinishCallback callback, void* param) {
    if (!Live(v)) return;
    v->onLoadingFinish = callback;
    v->loadingFinishParam = param;
}

// A name that is already bound is replaced at its index. The binding is defined in every live
// view's script and stays in the table for views made later.
void wkeJSBindFunction(const char* name, jsNativeFunction function, unsigned int argCount) {
    if (!name || !*name || !function) return;
    auto& table = BindingTable();
    size_t index = table.size();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].name == name) index = i;
    if (index == table.size()) table.push_back(Binding{name, function, argCount});
    else table[index] = Binding{name, function, argCount};
    for (WvView* v : R().views)
        if (v->script) v->script->DefineBinding(index);
}

// A null string gives an empty wide string.
const wchar_t* wkeGetStringW(wkeString s) {
    return s ? s->text.c_str() : L"";
}
}
