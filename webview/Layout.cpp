/*
 * Holds the font cache that layout measures text with, the entry point for one layout pass, and
 * the walks over laid-out boxes. Make creates each font once per key and pairs it with a
 * reference-size font of the same face, weight and slant, whose advance table is shared by every
 * size; Width sums those advances and scales them to the font's size. LayOut runs a Layouter over
 * the tree and records the page's size and canvas colour. Container, DocumentOrigin and
 * DocumentBorder add origins along the chain of list owners, and HitAt searches hit lists from
 * last to first, descending into child boxes.
 */
#include "Layout.h"

#include <algorithm>

#include "LayoutEngine.h"
#include "ScrollOffset.h"
#include "Text.h"

namespace webview {

FontCache::~FontCache() {
    // Only these two maps hold created fonts; m_faces, m_metrics and m_advances are keyed by them
    // or point into them, so nothing else is deleted.
    for (auto& kv : m_fonts) DeleteObject(kv.second);
    for (auto& kv : m_references) DeleteObject(kv.second);
}

HFONT FontCache::Make(uint64_t key, int size, bool bold, bool italic, bool underline, int family) {
    // Repeated requests for one key skip the map; the null check keeps the initial key 0 from
    // matching before any font exists.
    if (m_lastFont && key == m_lastKey) return m_lastFont;
    auto it = m_fonts.find(key);
    if (it != m_fonts.end()) {
        m_lastKey = key;
        return m_lastFont = it->second;
    }
    const std::wstring& name = FontFamilyName(family);
    // Generic families and an unnamed face draw with the view's default face.
    bool generic = name.empty() || _wcsicmp(name.c_str(), L"sans-serif") == 0 ||
                   _wcsicmp(name.c_str(), L"serif") == 0 || _wcsicmp(name.c_str(), L"monospace") == 0;
    // A negative height asks GDI for a character (em) height of size pixels rather than a cell
    // height.
    HFONT f = CreateFontW(-size, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic, underline, FALSE, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                          generic ? L"Microsoft YaHei" : name.c_str());
    m_fonts[key] = f;
    // Its advances come from the same face at the reference size.
    uint64_t refKey = (uint64_t)(unsigned)family << 8 | (bold ? 4 : 0) | (italic ? 2 : 0);
    HFONT& ref = m_references[refKey];
    if (!ref)
        ref = CreateFontW(-kReferenceSize, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic, FALSE, FALSE, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                          generic ? L"Microsoft YaHei" : name.c_str());
    // m_advances[ref] starts as an empty vector on first use; the pointer stays valid because map
    // entries never move.
    m_faces[f] = Face{size, &m_advances[ref], ref};
    return f;
}

HFONT FontCache::Get(int size, bool bold, bool italic, int family) {
    size = std::max(1, std::min(size, 4000));
    // The size is clamped to 1..4000, so size << 3 stays below bit 32, where the family starts;
    // bold is bit 2, italic bit 1.
    uint64_t key = (uint64_t)(unsigned)family << 32 | (unsigned)size << 3 | (bold ? 4 : 0) | (italic ? 2 : 0);
    return Make(key, size, bold, italic, false, family);
}

HFONT FontCache::Get(const Style& s) {
    return Get(s.fontSize, s.bold, s.italic, s.fontFamily);
}

HFONT FontCache::Get(int size, bool bold, bool underline) {
    size = std::max(1, std::min(size, 4000));
    // Bit 63 marks these keys, which have no family and use bit 0 for underline.
    uint64_t key = (uint64_t)1 << 63 | (unsigned)size << 3 | (bold ? 4 : 0) | (underline ? 1 : 0);
    return Make(key, size, bold, false, underline, 0);
}

const FontCache::Metrics& FontCache::MetricsOf(HDC dc, HFONT font) {
    if (m_lastMetrics && font == m_metricsFont) return *m_lastMetrics;
    auto it = m_metrics.find(font);
    if (it != m_metrics.end()) {
        m_metricsFont = font;
        m_lastMetrics = &it->second;
        return it->second;
    }
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    // The line height is the cell height plus external leading, never less than 1.
    Metrics m{std::max<int>(1, tm.tmHeight + tm.tmExternalLeading), (int)tm.tmAscent, (int)tm.tmDescent};
    return m_metrics[font] = m;
}

int FontCache::LineHeight(HDC dc, HFONT font) {
    return MetricsOf(dc, font).lineHeight;
}

int FontCache::Ascent(HDC dc, HFONT font) {
    return MetricsOf(dc, font).ascent;
}

int FontCache::Descent(HDC dc, HFONT font) {
    return MetricsOf(dc, font).descent;
}

int FontCache::Width(HDC dc, HFONT font, const wchar_t* s, size_t n, bool leadingSpace) {
    if (!n && !leadingSpace) return 0;
    if (!m_lastFace || font != m_faceFont) {
        auto face = m_faces.find(font);
        if (face == m_faces.end()) return 0;
        m_faceFont = font;
        m_lastFace = &face->second;
    }
    const Face& face = *m_lastFace;
    std::vector<int>& adv = *face.advances;
    // The table covers every UTF-16 unit and is filled lazily; -1 means not yet asked.
    if (adv.empty()) adv.assign(65536, -1);
    const int64_t size = face.size;
    int64_t w = 0;  // reference-size units
    HGDIOBJ old = nullptr;
    if (leadingSpace) {
        // The first unknown ASCII character loads all 128 ASCII advances in one call, with the
        // reference font selected.
        if (adv[L' '] < 0) {
            old = SelectObject(dc, face.reference);
            INT ascii[128] = {};
            GetCharWidth32W(dc, 0, 127, ascii);
            for (int k = 0; k < 128; ++k) adv[k] = ascii[k];
        }
        w += adv[L' '];
    }
    for (size_t i = 0; i < n; ++i) {
        unsigned c = (unsigned)(unsigned short)s[i];
        if (adv[c] < 0) {
            if (!old) old = SelectObject(dc, face.reference);
            // Surrogates are never stored, so they always come here: a high surrogate with a
            // following unit measures the pair as one extent and skips its low half, and a lone or
            // low half adds nothing.
            if (c >= 0xD800 && c <= 0xDFFF) {
                // Half of a surrogate pair: the pair's width, given to its first half.
                if (c <= 0xDBFF && i + 1 < n) {
                    SIZE sz{};
                    GetTextExtentPoint32W(dc, s + i, 2, &sz);
                    w += sz.cx;
                    ++i;
                }
                continue;
            }
            if (c < 128) {
                INT ascii[128] = {};
                GetCharWidth32W(dc, 0, 127, ascii);
                for (int k = 0; k < 128; ++k) adv[k] = ascii[k];
            } else {
                INT cw = 0;
                GetCharWidth32W(dc, c, c, &cw);
                adv[c] = cw;
            }
        }
        w += adv[c];
    }
    if (old) SelectObject(dc, old);
    // The reference-unit sum is scaled to the font's size and rounded: 5000 at size 16 gives
    // (80000 + 512) / 1024 = 78.
    return (int)((w * size + kReferenceSize / 2) / kReferenceSize);
}

void LayOut(RenderTree& tree, Document& doc, int width, HDC measureDc, FontCache& fonts, LayoutResult* previous,
            LayoutResult& r, int viewHeight) {
    r.width = r.height = 0;
    r.canvas = 0xFFFFFFFF;
    Box* root = tree.Root();
    if (!root) return;
    // Kept blocks are allowed only when the previous pass was for the same view height.
    Layouter l(tree, doc, measureDc, fonts, previous != nullptr && previous->viewHeight == viewHeight);
    r.viewHeight = viewHeight;
    // Without a view height the viewport is three quarters of the width, 600 for 800.
    l.SetViewport(std::max(0, width), viewHeight > 0 ? viewHeight : std::max(0, width) * 3 / 4);
    r.height = l.Block(root, std::max(0, width));
    root->origin = POINT{0, 0};
    // Positioned content below the root's box makes the page longer (clipping boxes keep theirs in).
    r.height = std::max<int>(r.height, root->extent.bottom);
    r.width = width;
    // A zero root background falls back to a body child's; the result replaces the default only
    // when its top byte (alpha) is nonzero.
    uint32_t canvas = root->style->background;
    for (auto& c : root->children)
        if (!canvas && c->element && c->tag == "body") canvas = c->style->background;
    if (canvas >> 24) r.canvas = canvas;
}

const Box* Container(const Box* b) {
    // Positioned boxes lie in the list of their containing block (fixed ones in the root's).
    if (b->ownsList && b->placedIn && b->parent) return b->placedIn;
    for (const Box* p = b->parent; p; p = p->parent)
        if (p->ownsList) return p;
    return nullptr;
}

POINT DocumentOrigin(const Box* b) {
    POINT at{0, 0};
    // The origin is the sum of b's origin and those of each container above it.
    for (const Box* c = b; c; c = Container(c)) {
        at.x += c->origin.x;
        at.y += c->origin.y;
    }
    return at;
}

RECT DocumentBorder(const Box* b) {
    // A list owner's border lies in its own frame, so its own document origin is added.
    const Box* frame = b->ownsList ? b : Container(b);
    RECT r = b->border;
    if (frame) {
        POINT at = DocumentOrigin(frame);
        OffsetBy(r, at.x, at.y);
    }
    return r;
}

namespace {

dom_node* HitIn(const Box* b, int x, int y, POINT pt) {
    // Items are searched from last to first so that later-drawn items win.
    for (auto it = b->hits.rbegin(); it != b->hits.rend(); ++it) {
        if (it->box) {
            const Box* c = it->box;
            if (c->needsLayout || !ReachesContent(b, x, y, pt)) continue;
            POINT at = ChildOrigin(b, c, x, y);
            int cx = at.x, cy = at.y;
            RECT e = c->extent;
            OffsetBy(e, cx, cy);
            if (!PtInRect(&e, pt)) continue;
            // A miss inside a child box goes on to earlier items instead of ending the search.
            if (dom_node* n = HitIn(c, cx, cy, pt)) return n;
            continue;
        }
        if (!IsOwnHit(b, *it) && !ReachesContent(b, x, y, pt)) continue;
        POINT from = HitOrigin(b, *it, x, y);
        RECT r = it->rc;
        OffsetBy(r, from.x, from.y);
        if (PtInRect(&r, pt)) return it->node;
    }
    return nullptr;
}

}  // namespace

dom_node* HitAt(const Box* root, POINT pt) {
    // A missing root, a root awaiting layout or one without a list yields no hit.
    if (!root || root->needsLayout || !root->ownsList) return nullptr;
    return HitIn(root, root->origin.x, root->origin.y, pt);
}

}  // namespace webview
