// Inline formatting: text broken into words and lines (white-space, letter- and word-spacing),
// atomic inlines (images, inline-blocks, form controls), line boxes with their baseline and
// vertical-align, text-align and text-indent, inline elements' padding, borders and backgrounds,
// and list markers.
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "FormControls.h"
#include "LayoutEngine.h"
#include "Text.h"

namespace webview {

namespace {

// Converts n to lowercase Roman numerals by greedy subtraction over a value table that includes
// the subtractive pairs. For example, 1994 takes m (994 left), cm (94), xc (4) and iv, giving
// "mcmxciv". Values of zero or less, or 4000 and up, fall back to decimal digits.
std::wstring Roman(int n, bool upper) {
    static const struct {
        int v;
        const wchar_t* s;
    } kDigits[] = {{1000, L"m"}, {900, L"cm"}, {500, L"d"}, {400, L"cd"}, {100, L"c"}, {90, L"xc"}, {50, L"l"},
                   {40, L"xl"},  {10, L"x"},   {9, L"ix"},  {5, L"v"},    {4, L"iv"},  {1, L"i"}};
    if (n <= 0 || n >= 4000) return std::to_wstring(n);
    std::wstring r;
    for (const auto& d : kDigits)
        while (n >= d.v) r += d.s, n -= d.v;
    if (upper)
        for (wchar_t& c : r) c = (wchar_t)towupper(c);
    return r;
}

// Bijective base 26: n is decremented before each digit, so 26 gives "z" and 27 gives "aa". For
// example, 28 becomes 27, the last digit is 'b' (27 % 26 = 1) and n becomes 1; that then becomes
// 0, giving 'a', so the result is "ab". Values of zero or less fall back to decimal.
std::wstring Alpha(int n, bool upper) {
    if (n <= 0) return std::to_wstring(n);
    std::wstring r;
    while (n > 0) {
        --n;
        r.insert(r.begin(), (wchar_t)((upper ? L'A' : L'a') + n % 26));
        n /= 26;
    }
    return r;
}

// Only nowrap and pre keep text on one line; normal, pre-wrap and pre-line all allow breaks.
bool Wraps(WhiteSpace w) {
    return w != WhiteSpace::Nowrap && w != WhiteSpace::Pre;
}

}  // namespace

// Bullet styles return a single glyph with no period, and ordered styles append "." to the
// ordinal. Any other style yields an empty string, which Marker takes to mean that no marker is
// drawn.
std::wstring MarkerText(ListStyle style, int ordinal) {
    switch (style) {
        case ListStyle::Disc: return L"\x2022";
        case ListStyle::Circle: return L"\x25E6";
        case ListStyle::Square: return L"\x25AA";
        case ListStyle::Decimal: return std::to_wstring(ordinal) + L".";
        case ListStyle::LowerAlpha: return Alpha(ordinal, false) + L".";
        case ListStyle::UpperAlpha: return Alpha(ordinal, true) + L".";
        case ListStyle::LowerRoman: return Roman(ordinal, false) + L".";
        case ListStyle::UpperRoman: return Roman(ordinal, true) + L".";
        default: return std::wstring();
    }
}

// Every run of IsSpace characters, including leading and trailing runs, becomes a single ' '. For
// example, "  a \n b " becomes " a b ".
std::wstring CollapseSpaces(const std::wstring& s) {
    std::wstring r;
    r.reserve(s.size());
    bool space = false;
    for (wchar_t c : s) {
        if (IsSpace(c)) {
            space = true;
            continue;
        }
        if (space) r += L' ';
        space = false;
        r += c;
    }
    if (space) r += L' ';
    return r;
}

// The font's width, plus letter-spacing for each character and word-spacing for each ' '. When
// leadingSpace is set, the font width includes a space before the text, so one more letter- and
// word-spacing is added for it. For example, "ab c" with letter-spacing 1 and word-spacing 3 is 4
// + 3 = 7 wider than the font alone.
int Layouter::Measure(HFONT f, const wchar_t* s, size_t n, const Style* st, bool leadingSpace) {
    int w = m_fonts.Width(m_dc, f, s, n, leadingSpace);
    if (st && (st->letterSpacing || st->wordSpacing)) {
        if (leadingSpace) w += st->letterSpacing + st->wordSpacing;
        for (size_t i = 0; i < n; ++i) {
            w += st->letterSpacing;
            if (s[i] == L' ') w += st->wordSpacing;
        }
    }
    return w;
}

// A style's line box share around the baseline: its font's ascent and descent with half of what
// its line-height adds (or takes) on either side.
void Layouter::TextExtents(const Style& s, HFONT font, int* above, int* below, int* ascent, int* height) {
    // The line height is taken from pixels first, then from the factor times the font size
    // (rounded), and otherwise from the font's own line height.
    const int asc = m_fonts.Ascent(m_dc, font), desc = m_fonts.Descent(m_dc, font);
    int lh = s.lineHeightPx >= 0        ? s.lineHeightPx
             : s.lineHeightFactor > 0 ? int(s.lineHeightFactor * s.fontSize + 0.5f)
                                      : m_fonts.LineHeight(m_dc, font);
    int lead = lh - (asc + desc);
    // Splits the leading so that above + below always equals lh. A positive odd lead puts its
    // extra pixel below. A negative lead rounds away from zero, so above loses the larger half.
    // For example, ascent 12, descent 4 and lh 13 give lead -3, half -2, above 10 and below 3.
    int half = lead >= 0 ? lead / 2 : -((-lead + 1) / 2);
    *above = asc + half;
    *below = lh - *above;
    *ascent = asc;
    *height = asc + desc;
}

// The strut's ascent and height are computed but discarded; only its share above and below the
// baseline is kept.
void Layouter::Strut(const Style& s, int* above, int* below) {
    int ascent = 0, height = 0;
    TextExtents(s, m_fonts.Get(s), above, below, &ascent, &height);
}

// How far vertical-align raises a box whose extents around its baseline are above and below, in
// a parent of style parent.
int Layouter::RaiseOf(const Style& s, const Style& parent, int above, int below) {
    // Positive values raise the box. With a parent font size of 16, sub gives -4 and super gives
    // 6. Middle puts the box's midpoint half an x-height (taken as half the font size) above the
    // baseline: for a box 20 above and 0 below, the result is 4 - 10 = -6. Text-top matches the
    // box's top to the parent font's ascent, and text-bottom matches its bottom to the parent's
    // descent.
    switch (s.verticalAlign) {
        case VerticalAlign::Sub: return -(parent.fontSize / 5 + 1);
        case VerticalAlign::Super: return parent.fontSize / 3 + 1;
        case VerticalAlign::Length: return s.verticalShift;
        case VerticalAlign::Middle: {
            int xHeight = parent.fontSize / 2;
            return xHeight / 2 - (above - below) / 2;
        }
        case VerticalAlign::TextTop: {
            HFONT f = m_fonts.Get(parent);
            return m_fonts.Ascent(m_dc, f) - above;
        }
        case VerticalAlign::TextBottom: {
            HFONT f = m_fonts.Get(parent);
            return below - m_fonts.Descent(m_dc, f);
        }
        default: return 0;
    }
}

void Layouter::ApplyPending(Lines& lines) {
    // The pending amount is skipped only at the top of an open top edge. It is cleared either way,
    // so it is applied at most once.
    if (!(lines.atTop && lines.topOpen)) lines.y += lines.pending;
    lines.pending = 0;
    lines.atTop = false;
}

// Opens a line: its free span beside the floats, moved down past them while need does not fit.
void Layouter::StartLine(Lines& lines, int need) {
    // This is called before every item, but only the first call after a Flush does any work,
    // because Flush clears started.
    if (lines.started) return;
    ApplyPending(lines);
    lines.started = true;
    const int x0 = lines.x, x1 = lines.x + lines.width;
    lines.left = x0;
    lines.right = x1;
    // Floats are kept in coordinates offset by m_ox and m_oy, so the line's coordinates are
    // shifted into theirs and the result is shifted back.
    if (m_floats && m_floats->Bottom() > lines.y + m_oy) {
        const int h = lines.strutAbove + lines.strutBelow;
        int l = 0, r = 0;
        for (;;) {
            m_floats->Span(lines.y + m_oy, h, x0 + m_ox, x1 + m_ox, &l, &r);
            // The search stops once the span is wide enough, or once floats take nothing from the
            // band. In the second case, an item wider than the whole line overflows instead of
            // moving down forever. It also stops when NextBottom reports no further float edge.
            if (r - l >= need || (l == x0 + m_ox && r == x1 + m_ox)) break;
            int nb = m_floats->NextBottom(lines.y + m_oy);
            if (nb == INT_MAX) break;
            lines.y = nb - m_oy;
        }
        lines.left = l - m_ox;
        lines.right = r - m_ox;
    }
    // The first line starts at text-indent. lead keeps that start so that later checks can tell
    // whether anything is on the line yet.
    lines.cursor = lines.lead = lines.firstLine ? lines.indent : 0;
}

// Where a form control sits on the line, as browsers place them: one that shows a line of text
// (fields, buttons, a closed select) on that text's baseline; a checkbox or radio on its border
// box's bottom, its bottom margin below; the rest (text areas, list boxes) on their margin box's
// bottom. box: its border box in its margin box's coordinates.
void Layouter::ControlBaseline(const Box* n, const RECT& box, int* above, int* below) {
    const Style& s = *n->style;
    std::string type;
    if (TagIs(n, "input")) {
        GetAttr(n->node, "type", &type);
        type = ToLower(Trim(type));
    }
    if (type == "checkbox" || type == "radio") {
        *above = box.bottom;
        *below = s.margin.Resolve(0).bottom;
        return;
    }
    std::string multiple, size;
    // The control is a list box when it has a multiple attribute, or a size attribute that parses
    // to a number greater than 1.
    bool listBox = GetAttr(n->node, "multiple", &multiple) ||
                   (GetAttr(n->node, "size", &size) && strtol(size.c_str(), nullptr, 10) > 1);
    bool textLine = TagIs(n, "input") ? type != "file" && type != "range" && type != "image"
                    : TagIs(n, "select") && !listBox;
    // Other controls keep the caller's values: their whole margin box above the baseline and
    // nothing below.
    if (!textLine) return;
    HFONT f = m_fonts.Get(s);
    const int ascent = m_fonts.Ascent(m_dc, f), line = ascent + m_fonts.Descent(m_dc, f);
    const Edges p = s.padding.Resolve(0), &b = s.border;
    const int content = (box.bottom - box.top) - b.top - b.bottom - p.top - p.bottom;
    const int base = box.top + b.top + p.top + (content - line) / 2 + ascent;
    // The item's total height stays the same; only the split around the baseline moves.
    const int total = *above + *below;
    *above = base;
    *below = total - base;
}

// Dispatches in this order: text, hidden, out of flow, float, br, image or form control, other
// atomic inline, and finally a plain inline element whose children join the line.
void Layouter::Inline(Box* n, Lines& lines, Box* owner) {
    if (!n->element) {
        // Its pieces are hit as the element that holds the text.
        AddText(n->text, n->parent, n->parent ? n->parent->node : n->node, lines, owner);
        return;
    }
    const Style& s = *n->style;
    if (s.display == Display::None) return;
    // An element with no parent aligns against its own style.
    const Style& ps = n->parent ? *n->parent->style : s;
    if (s.IsOutOfFlow()) {
        DeferOutOfFlow(n, lines, owner);
        return;
    }
    if (s.floating != Float::None) {
        FlowFloat(n, lines, owner);
        return;
    }
    if (TagIs(n, "br")) {
        StartLine(lines, 0);
        LineItem strut;
        strut.atomic = true;
        // The br item has no width. Its strut gives the line at least the br's own font height.
        Strut(s, &strut.above, &strut.below);
        // Its box is an empty glyph's: no width, the font's height, on the line it ends.
        HFONT font = m_fonts.Get(s);
        int ascent = m_fonts.Ascent(m_dc, font), glyphTop = strut.above - ascent;
        strut.piece = n;
        strut.pieceBox = RECT{0, glyphTop, 0, glyphTop + ascent + m_fonts.Descent(m_dc, font)};
        strut.hidden = s.hidden;
        lines.items.push_back(std::move(strut));
        // last is true, so a justified line that ends in a br is not stretched.
        Flush(lines, owner, true);
        return;
    }
    if (TagIs(n, "img") || IsFormControl(n)) {
        // A collapsed space that came before the box becomes a gap item, measured in the parent's
        // font.
        PendingSpace(lines, ps, owner);
        ++m_tree.laidOut;
        LineItem it;
        it.atomic = true;
        it.node = n->node;
        it.box = n;
        it.style = &s;
        it.hidden = s.hidden;
        const Edges &b = s.border, m = s.margin.Resolve(lines.width), p = s.padding.Resolve(lines.width);
        RECT box;
        if (TagIs(n, "img")) {
            int w = 0, h = 0;
            ImageSize(n, lines.width, &w, &h);
            box = RECT{m.left, m.top, m.left + b.left + p.left + w + p.right + b.right,
                       m.top + b.top + p.top + h + p.bottom + b.bottom};
            it.pieceContent = RECT{box.left + b.left + p.left, box.top + b.top + p.top,
                                   box.left + b.left + p.left + w, box.top + b.top + p.top + h};
        } else {
            SIZE size = FormControlBorderSize(n, lines.width, m_dc, m_fonts);
            box = RECT{m.left, m.top, m.left + size.cx, m.top + size.cy};
        }
        it.piece = n;
        it.pieceBox = box;
        it.w = box.right + m.right;
        it.h = box.bottom + m.bottom;
        // By default the baseline is the bottom margin edge: the whole height is above it.
        it.above = it.h;
        it.below = 0;
        if (!TagIs(n, "img")) ControlBaseline(n, box, &it.above, &it.below);
        it.valign = s.verticalAlign;
        // m_raise is the sum of the ancestors' raises, so nested vertical-align values add up.
        it.raise = m_raise + RaiseOf(s, ps, it.above, it.below);
        it.shift = m_shift;
        // border is set in margin-box coordinates here; Flush later offsets it to the item's place
        // on the line.
        n->border = box;
        n->needsLayout = false;
        n->ownsList = false;
        Add(std::move(it), lines, owner);
        return;
    }
    if (s.IsAtomicInline()) {
        PendingSpace(lines, ps, owner);
        LineItem it;
        it.atomic = true;
        it.node = n->node;
        it.box = n;
        it.style = &s;
        // Shrink to fit: laid out once, at the width its content wants (at most the line's).
        int bw = s.width.IsAuto() ? ShrinkToFit(n, lines.width) : -1;
        // LayoutBox can move the layout origin, so it is saved and restored around the call.
        const int ox = m_ox, oy = m_oy;
        int mh = LayoutBox(n, lines.width, bw, -1, nullptr);
        m_ox = ox, m_oy = oy;
        const Edges m = s.margin.Resolve(lines.width);
        it.w = n->border.right + m.right;
        it.h = mh;
        // Its baseline is its last line's; without lines, or clipping, its bottom margin edge.
        if (n->lastBaseline >= 0 && !s.ClipsY()) {
            it.above = n->lastBaseline;
            it.below = mh - n->lastBaseline;
        } else {
            it.above = mh;
            it.below = 0;
        }
        it.valign = s.verticalAlign;
        it.raise = m_raise + RaiseOf(s, ps, it.above, it.below);
        it.shift = m_shift;
        Add(std::move(it), lines, owner);
        return;
    }
    // An inline element: its start and end edges take room on the line; its children are the line's.
    const Edges m = s.margin.Resolve(lines.width), p = s.padding.Resolve(lines.width);
    const Edges& b = s.border;
    HFONT font = m_fonts.Get(s);
    // The raise and shift are saved so that they reach only this element's descendants and are
    // restored after its children.
    const int savedRaise = m_raise;
    const POINT savedShift = m_shift;
    // An inline element is aligned using its own font's ascent and descent as its extents.
    m_raise += RaiseOf(s, ps, m_fonts.Ascent(m_dc, font), m_fonts.Descent(m_dc, font));
    if (s.position == Position::Relative) {
        const int kAuto = INT_MIN;
        // Offsets resolve against 0, with INT_MIN marking auto. Left wins over right and top over
        // bottom; a right or bottom offset moves the other way.
        int l = s.offset.left.Resolve(0, kAuto), r = s.offset.right.Resolve(0, kAuto);
        int t = s.offset.top.Resolve(0, kAuto), b2 = s.offset.bottom.Resolve(0, kAuto);
        m_shift.x += l != kAuto ? l : r != kAuto ? -r : 0;
        m_shift.y += t != kAuto ? t : b2 != kAuto ? -b2 : 0;
    }
    // The span starts open (last is -1) at the next item index. Flush draws its background over
    // the items it covers on each line.
    lines.spans.push_back(InlineSpan{n, (int)lines.items.size(), -1, m_fonts.Ascent(m_dc, font),
                                     m_fonts.Descent(m_dc, font), m_raise, true, m_shift});
    const int start = m.left + b.left + p.left, end = m.right + b.right + p.right;
    auto edge = [&](int w) {
        LineItem e;
        e.atomic = true;
        e.w = w;
        e.edge = true;
        Add(std::move(e), lines, owner);
    };
    // The span's first item is moved past the pending gap so that the gap stays outside the
    // element's box.
    if (start) {
        PendingSpace(lines, ps, owner);
        lines.spans.back().first = (int)lines.items.size();
        edge(start);
    }
    for (auto& c : n->children) {
        Box* k = c.get();
        if (k->element && k->style->display != Display::None && !k->style->IsOutOfFlow() &&
            k->style->floating == Float::None && BlockLevel(*k->style)) {
            // A block inside inline content breaks the line around it.
            Flush(lines, owner, true);
            int used = 0;
            FlowBlock(k, lines, owner, &used);
            lines.maxWidth = std::max(lines.maxWidth, used);
        } else {
            Inline(k, lines, owner);
        }
    }
    if (end) edge(end);
    // Searches from the back for this element's still-open span and closes it at the current end
    // of the line. Earlier lines have already dropped their part of it.
    for (auto it = lines.spans.rbegin(); it != lines.spans.rend(); ++it)
        if (it->box == n && it->last < 0) {
            it->last = (int)lines.items.size();
            break;
        }
    m_raise = savedRaise;
    m_shift = savedShift;
    n->needsLayout = false;
    n->ownsList = false;
}

// A collapsed space waiting before an atomic inline or an inline element's start edge: it is
// the gap before them, outside their boxes.
void Layouter::PendingSpace(Lines& lines, const Style& s, Box* owner) {
    // The pending space is consumed even when nothing is emitted. At the start of a line (cursor
    // not past lead) it is dropped, so lines never begin with a gap.
    if (!lines.spacePending) return;
    lines.spacePending = false;
    if (!lines.started || lines.cursor <= lines.lead) return;
    LineItem gap;
    gap.atomic = true;
    gap.edge = true;
    gap.spaces = 1;
    gap.w = Measure(m_fonts.Get(s), L" ", &s);
    Add(std::move(gap), lines, owner);
}

void Layouter::AddText(const std::wstring& text, Box* owner, dom_node* node, Lines& lines, Box* into) {
    // owner is the element that holds the text and supplies its style; text with no such element
    // adds nothing.
    if (!owner) return;
    const Style& s = *owner->style;
    HFONT font = m_fonts.Get(s);
    int above = 0, below = 0, ascent = 0, height = 0;
    TextExtents(s, font, &above, &below, &ascent, &height);
    // Only an inline owner's background is painted per word; block backgrounds are drawn
    // elsewhere.
    uint32_t bg = owner->style->display == Display::Inline ? owner->style->background : 0;
    const bool wraps = Wraps(s.whiteSpace);
    const bool keepSpaces = s.whiteSpace == WhiteSpace::Pre || s.whiteSpace == WhiteSpace::PreWrap;
    const bool keepBreaks = keepSpaces || s.whiteSpace == WhiteSpace::PreLine;
    // An item of n characters at t, after a space when lead, w wide.
    auto make = [&](const wchar_t* t, size_t n, bool lead, int w) {
        LineItem it;
        // Words of the text itself are referred to; those of a pre-formatted line's copy are kept.
        const std::less_equal<const wchar_t*> le;  // a total order, also for unrelated arrays
        // A word inside text is referenced. A word from the per-line copies (part, expanded) is
        // copied into own, because those copies are destroyed before Flush reads the item.
        if (le(text.data(), t) && le(t + n, text.data() + text.size())) it.chars = t;
        else it.own.assign(t, n);
        it.length = n;
        it.leadSpace = lead;
        it.font = font;
        it.style = &s;
        it.source = owner;
        it.node = node;
        it.background = bg;
        it.w = w;
        it.h = height;
        it.above = above;
        it.below = below;
        it.ascent = ascent;
        it.raise = m_raise;
        it.shift = m_shift;
        it.hidden = s.hidden;
        return it;
    };
    // A word of n characters at word, measured where it lies in its text.
    auto emit = [&](const wchar_t* word, size_t n, bool spaceBefore) {
        StartLine(lines, 0);
        // A space is kept only if something already follows the indent on this line, so a word
        // that starts a line carries no space.
        const bool lead = spaceBefore && lines.cursor > (lines.firstLine ? lines.indent : 0);
        const int wordW = Measure(font, word, n, &s);
        const int w = lead ? Measure(font, word, n, &s, true) : wordW;
        if (wraps && lines.cursor + w > lines.right - lines.left && !lines.items.empty()) {
            Flush(lines, into);
            // StartLine is given the word's width, so floats are passed until the word fits beside
            // them.
            StartLine(lines, wordW);
            Add(make(word, n, false, wordW), lines, into);
            return;
        }
        LineItem it = make(word, n, lead, w);
        it.spaces = lead ? 1 : 0;
        // spaceWidth is the space's share of w, which Flush uses to keep the gap out of the word's
        // box and background.
        if (lead) it.spaceWidth = w - wordW;
        Add(std::move(it), lines, into);
    };
    if (keepBreaks) {
        size_t i = 0;
        // Uses <= so that the text after the last '\n' is handled too, even when it is empty.
        while (i <= text.size()) {
            size_t e = text.find(L'\n', i);
            if (e == std::wstring::npos) e = text.size();
            std::wstring part = text.substr(i, e - i);
            // Drops the '\r' of a CRLF pair.
            if (!part.empty() && part.back() == L'\r') part.pop_back();
            if (!keepSpaces) {
                // pre-line: spaces collapse, words wrap.
                size_t k = 0;
                while (k < part.size()) {
                    if (IsSpace(part[k])) {
                        lines.spacePending = true;
                        ++k;
                        continue;
                    }
                    size_t w = k;
                    while (w < part.size() && !IsSpace(part[w])) ++w;
                    bool space = lines.spacePending;
                    lines.spacePending = false;
                    emit(part.data() + k, w - k, space);
                    k = w;
                }
            } else {
                std::wstring expanded;
                for (wchar_t c : part) {
                    // Each tab pads to the next multiple of 8 columns within its line. For
                    // example, "ab\t" becomes "ab" plus 6 spaces.
                    if (c == L'\t') expanded.append(8 - expanded.size() % 8, L' ');
                    else expanded += c;
                }
                // pre: each line of text becomes one unbreakable item.
                if (!wraps) {
                    if (!expanded.empty()) {
                        StartLine(lines, 0);
                        Add(make(expanded.data(), expanded.size(), false, Measure(font, expanded, &s)), lines, into);
                    }
                } else {
                    // pre-wrap: spaces kept, lines break after them.
                    size_t k = 0;
                    while (k < expanded.size()) {
                        size_t w = k;
                        while (w < expanded.size() && expanded[w] == L' ') ++w;
                        while (w < expanded.size() && expanded[w] != L' ') ++w;
                        emit(expanded.data() + k, w - k, false);
                        k = w;
                    }
                }
            }
            if (e < text.size()) {
                StartLine(lines, 0);
                // An empty line still needs height, so a strut with the text's extents stands in
                // for content before the forced break.
                if (lines.items.empty()) {
                    LineItem strut;
                    strut.atomic = true;
                    strut.above = above;
                    strut.below = below;
                    lines.items.push_back(std::move(strut));
                }
                Flush(lines, into, true);
            }
            i = e + 1;
        }
        return;
    }
    // normal and nowrap: whitespace only marks a pending space, and WordEnd decides where each
    // word stops.
    size_t i = 0;
    while (i < text.size()) {
        if (IsSpace(text[i])) {
            lines.spacePending = true;
            ++i;
            continue;
        }
        size_t e = WordEnd(text, i);
        bool space = lines.spacePending;
        lines.spacePending = false;
        emit(text.data() + i, e - i, space);
        i = e;
    }
}

void Layouter::Add(LineItem item, Lines& lines, Box* owner) {
    StartLine(lines, item.w);
    // Items with no style use the block's white-space. Items with a style use their own, and any
    // item with a box counts as breakable.
    bool wraps = Wraps(lines.block ? lines.block->style->whiteSpace : WhiteSpace::Normal);
    if (item.style) wraps = Wraps(item.style->whiteSpace) || item.box;
    // Only atomic, non-edge items break here; text breaks in AddText. A line holding only edges
    // and gaps is not flushed, so an element's start edge stays with what follows it.
    if (item.atomic && !item.edge && wraps && lines.cursor + item.w > lines.right - lines.left) {
        bool content = false;
        for (const LineItem& it : lines.items) content = content || !it.edge;
        if (content) {
            Flush(lines, owner);
            StartLine(lines, item.w);
        }
    }
    // The cursor advances even when the item overflows the line.
    lines.cursor += item.w;
    // A line's items are many small ones: room for a line's worth at once, not grown one by one.
    if (lines.items.capacity() == 0) lines.items.reserve(16);
    lines.items.push_back(std::move(item));
}

namespace {

// A box's decoration or form control over rc, in owner's list.
void AddBoxItem(Box* owner, PaintItem::Kind kind, const RECT& rc, Box* box) {
    PaintItem item;
    item.kind = kind;
    item.rc = rc;
    item.box = box;
    owner->items.push_back(std::move(item));
}

}  // namespace

void Layouter::Flush(Lines& lines, Box* owner, bool last) {
    // A collapsed space never carries across a line break.
    lines.spacePending = false;
    if (lines.items.empty()) {
        // Floats waiting for the end of the line are placed even when the line is empty.
        if (!lines.floatsAfter.empty()) {
            std::vector<Box*> floats;
            floats.swap(lines.floatsAfter);
            for (Box* f : floats) FlowFloat(f, lines, owner);
        }
        return;
    }
    // Vertical: the baseline sits below the tallest share above it (the block's strut included).
    int above = lines.strutAbove, below = lines.strutBelow;
    for (const LineItem& it : lines.items) {
        if (it.edge) continue;
        // Top- and bottom-aligned items are left out of the first pass. The second pass grows the
        // line only when they are taller. For example, with above 12 and below 4, a top-aligned
        // item 30 high makes below max(4, 30 - 12) = 18.
        if (it.valign == VerticalAlign::Top || it.valign == VerticalAlign::Bottom) continue;
        above = std::max(above, it.above + it.raise);
        below = std::max(below, it.below - it.raise);
    }
    for (const LineItem& it : lines.items) {
        int h = it.above + it.below;
        if (it.valign == VerticalAlign::Top) below = std::max(below, h - above);
        if (it.valign == VerticalAlign::Bottom) above = std::max(above, h - below);
    }
    const int lineH = above + below;
    const int baseline = lines.y + above;

    // Horizontal: aligned in the line's free span; justified lines widen their spaces.
    const int free = (lines.right - lines.left) - lines.cursor;
    int shift = lines.align == Align::Center ? free / 2 : lines.align == Align::Right ? free : 0;
    // An overflowing line has negative free space; the shift is clamped to 0 so the overflow runs
    // off the right instead.
    shift = std::max(0, shift);
    int gaps = 0;
    // Only non-last lines with room to spare are justified. Spaces on the first item are not
    // counted, because nothing on this line comes before it.
    if (lines.align == Align::Justify && !last && free > 0)
        for (size_t i = 1; i < lines.items.size(); ++i) gaps += lines.items[i].spaces;
    std::vector<int>& xs = m_xs;  // used up before the floats below may flush lines of their own
    xs.assign(lines.items.size() + 1, 0);
    int x = lines.left + shift + lines.lead;
    int given = 0, gap = 0;
    for (size_t i = 0; i < lines.items.size(); ++i) {
        LineItem& it = lines.items[i];
        if (gaps && i > 0 && it.spaces) {
            ++gap;
            // Extra space is handed out cumulatively so rounding never adds up. For example, 10
            // pixels over 3 gaps gives 3, 3 and 4.
            int extra = free * gap / gaps - given;
            given += extra;
            x += extra;
        }
        xs[i] = x;
        x += it.w;
    }
    // The extra entry is the line's right end, which closes spans that run to the end of the line.
    xs[lines.items.size()] = x;

    // Inline elements' backgrounds and borders under their part of the line.
    for (InlineSpan& sp : lines.spans) {
        int lastIndex = sp.last < 0 ? (int)lines.items.size() : sp.last;
        // A span with no items on this line is skipped, unless it starts here; an empty element
        // still draws its edges.
        if (sp.first >= lastIndex && !sp.starts) continue;
        const Style& ss = *sp.box->style;
        const Edges m = ss.margin.Resolve(lines.width), p = ss.padding.Resolve(lines.width);
        const Edges& b = ss.border;
        // The left margin applies only on the line where the span starts, and the right margin
        // only where it ends, so a wrapped element's boxes stay open at the breaks.
        int l = xs[std::min(sp.first, (int)lines.items.size())] + (sp.starts ? m.left : 0);
        // A leading space on the first word lies outside the element's background.
        if (sp.first < lastIndex && !lines.items[sp.first].atomic) l += lines.items[sp.first].spaceWidth;
        int r = xs[lastIndex] - (sp.last >= 0 ? m.right : 0);
        // The box's height comes from the element's own font, padding and border, not from the
        // line's height.
        int top = baseline - sp.raise - sp.above - p.top - b.top;
        int bottom = baseline - sp.raise + sp.below + p.bottom + b.bottom;
        RECT rc{l, top, std::max(l, r), bottom};
        OffsetBy(rc, sp.shift.x, sp.shift.y);
        // A hidden element adds no decoration and no hit box.
        if (ss.hidden) continue;
        // The high byte is the colour's alpha: a fully transparent background with no image and no
        // border draws nothing.
        bool draws = (ss.background >> 24) || !ss.backgroundImage.empty() || b.top || b.right || b.bottom || b.left;
        if (draws) AddBoxItem(owner, PaintItem::Decor, rc, sp.box);
        owner->hits.push_back(HitBox{rc, sp.box->node});
    }

    for (size_t i = 0; i < lines.items.size(); ++i) {
        LineItem& it = lines.items[i];
        x = xs[i];
        if (it.edge) continue;
        int top = it.valign == VerticalAlign::Top      ? lines.y
                  : it.valign == VerticalAlign::Bottom ? lines.y + lineH - (it.above + it.below)
                                                       : baseline - it.raise - it.above;
        x += it.shift.x;
        top += it.shift.y;
        if (it.atomic) {
            // Boxes that own a list are placed as children. Other atomic items are painted
            // directly into the owner's list.
            if (it.box && it.box->ownsList) {
                Place(it.box, x, top, owner);
            } else {
                if (!it.hidden && it.piece) {
                    RECT box = it.pieceBox;
                    OffsetBy(box, x, top);
                    // An image gets its border and background as a Decor item, and its picture
                    // over the content rectangle.
                    if (TagIs(it.piece, "img")) {
                        AddBoxItem(owner, PaintItem::Decor, box, it.piece);
                        PaintItem picture;
                        picture.kind = PaintItem::Picture;
                        picture.image = it.piece->imageIndex;
                        picture.rc = it.pieceContent;
                        OffsetBy(picture.rc, x, top);
                        owner->items.push_back(std::move(picture));
                    } else if (!TagIs(it.piece, "br")) {
                        AddBoxItem(owner, PaintItem::Control, box, it.piece);
                    }
                    owner->hits.push_back(HitBox{box, it.piece->node});
                }
                // Moves the border box from margin-box coordinates to the item's place on the
                // line.
                if (it.box) OffsetBy(it.box->border, x, top);
            }
        } else if (!it.hidden) {
            int glyphTop = baseline - it.raise - it.ascent + it.shift.y;
            int hitLeft = x;
            // The hit box always starts after the word's leading space.
            if (it.spaceWidth) {
                // The space between words belongs to neither word's box; it is drawn as the gap
                // before the word, unless a decoration runs through it.
                const Style* ds = it.source ? it.source->style : nullptr;
                hitLeft = x + it.spaceWidth;
                // With underline, line-through or overline, the space stays in the text run so the
                // line is drawn through the gap.
                if (!ds || !(ds->underline || ds->lineThrough || ds->overline)) {
                    x += it.spaceWidth;
                    it.w -= it.spaceWidth;
                    it.leadSpace = false;
                }
            }
            PaintItem t;
            t.kind = PaintItem::Text;
            t.rc = RECT{x, glyphTop, x + it.w, glyphTop + it.h};
            t.color = it.style->color;
            t.background = it.background;
            t.textAt = (uint32_t)owner->texts.size();
            if (it.leadSpace) owner->texts += L' ';
            owner->texts.append(it.chars ? it.chars : it.own.data(), it.length);
            t.textLength = (uint32_t)(owner->texts.size() - t.textAt);
            t.font = it.font;
            t.box = it.source;
            owner->items.push_back(std::move(t));
            owner->hits.push_back(HitBox{RECT{hitLeft, glyphTop, x + it.w, glyphTop + it.h}, it.node});
        }
    }
    // The first baseline is recorded only once; the last baseline is updated for every line.
    if (lines.firstBaseline < 0) lines.firstBaseline = baseline;
    lines.lastBaseline = baseline;
    // The width used includes the offset of floats on the left, so the block sees the line's full
    // extent.
    lines.maxWidth = std::max(lines.maxWidth, lines.cursor + (lines.left - lines.x));
    lines.y += lineH;
    lines.cursor = 0;
    lines.items.clear();
    lines.started = false;
    lines.firstLine = false;
    // Spans that go on start the next line at its first item.
    size_t open = 0;
    // Open spans are compacted to the front and reset to start at item 0 with no start edge, so
    // the next line draws them without a left margin.
    for (InlineSpan& sp : lines.spans)
        if (sp.last < 0) {
            sp.first = 0;
            sp.starts = false;
            lines.spans[open++] = sp;
        }
    lines.spans.resize(open);
    // Floats met on this line are placed after it, below or beside the finished line.
    if (!lines.floatsAfter.empty()) {
        std::vector<Box*> floats;
        floats.swap(lines.floatsAfter);
        for (Box* f : floats) FlowFloat(f, lines, owner);
    }
}

// An outside marker: its text ends at the content's left edge, on the first line's baseline.
void Layouter::Marker(Box* n, int x, int baseline, int ordinal) {
    const Style& s = *n->style;
    std::wstring text = MarkerText(s.listStyle, ordinal);
    if (text.empty()) return;
    // The trailing space separates the marker from the content.
    text += L" ";
    HFONT font = m_fonts.Get(s);
    int w = Measure(font, text, &s);
    int ascent = m_fonts.Ascent(m_dc, font), h = ascent + m_fonts.Descent(m_dc, font);
    PaintItem t;
    t.kind = PaintItem::Text;
    // The rectangle's right edge is x and its top is the baseline less the ascent. For example, x
    // 40 and w 18 give a rectangle from 22 to 40.
    t.rc = RECT{x - w, baseline - ascent, x, baseline - ascent + h};
    t.color = s.color;
    t.textAt = (uint32_t)n->texts.size();
    t.textLength = (uint32_t)text.size();
    n->texts += text;
    t.font = font;
    t.box = n;
    n->items.push_back(std::move(t));
}

}  // namespace webview
