// Block formatting: a box's width and height from its style, margins collapsing between blocks,
// floats and the lines beside them, boxes taken out of the flow (absolute, fixed) placed against
// their containing block once it is laid out, and the painting order of positioned boxes.
#include <algorithm>

#include "FormControls.h"
#include "LayoutEngine.h"
#include "Text.h"

namespace webview {

namespace {

// Fallback handed to Resolve for the position offsets. An auto offset comes back as this value, so
// it can be told apart from any set offset, zero included.
const int kNone = INT_MIN;

// The display values found inside a table. A box with any of them lays out its content in a
// context of its own. Table and InlineTable are tested separately by their callers.
bool IsTablePart(Display d) {
    return d == Display::TableRowGroup || d == Display::TableHeaderGroup || d == Display::TableFooterGroup ||
           d == Display::TableRow || d == Display::TableCell || d == Display::TableCaption ||
           d == Display::TableColumn || d == Display::TableColumnGroup;
}

// Moves everything of n's own lists made since item `from` (and hit `fromHit`) down by dy.
void ShiftContent(Box* n, size_t from, size_t fromHit, int dy) {
    // Child entries move by their box's origin, which carries the whole subtree along. Every other
    // entry moves its own rect.
    for (size_t i = from; i < n->items.size(); ++i) {
        PaintItem& it = n->items[i];
        if (it.kind == PaintItem::Child) it.box->origin.y += dy;
        else OffsetBy(it.rc, 0, dy);
        // A picture, control or decor drawn for a descendant that does not own its lists also has
        // that descendant's border moved, so the border stays on what is drawn. Boxes that own
        // their lists move with their origin instead.
        if (it.kind == PaintItem::Picture || it.kind == PaintItem::Control || it.kind == PaintItem::Decor)
            if (it.box && it.box != n && !it.box->ownsList) OffsetBy(it.box->border, 0, dy);
    }
    // Hits that name a box are child hits, already moved with that child's origin. Only hits
    // without a box move their rect.
    for (size_t i = fromHit; i < n->hits.size(); ++i)
        if (!n->hits[i].box) OffsetBy(n->hits[i].rc, 0, dy);
}

}  // namespace

// A box starts a new formatting context when it is the root, floats, is out of flow or atomic
// inline, clips on either axis, is a table, flex box or table part, or is a flex container's
// child. Such a box gets its own FloatArea, and margins do not collapse through it.
bool NewFormattingContext(const Box* n) {
    const Style& s = *n->style;
    if (!n->parent) return true;
    if (s.floating != Float::None || s.IsOutOfFlow() || s.IsAtomicInline() || s.ClipsX() || s.ClipsY()) return true;
    if (s.display == Display::Table || s.display == Display::Flex || IsTablePart(s.display)) return true;
    const Style& p = *n->parent->style;
    return p.display == Display::Flex || p.display == Display::InlineFlex;
}

// ---- FloatArea

void FloatArea::Add(const RECT& rc, bool left) {
    // Later questions are never above the newest float's top: floats that end above it are done.
    if (m_items.size() >= 64) {
        // Pruning starts only once 64 floats are held. It drops those ending at or above the new
        // float's top.
        int top = rc.top;
        m_items.erase(std::remove_if(m_items.begin(), m_items.end(), [top](const Item& i) { return i.rc.bottom <= top; }),
                      m_items.end());
    }
    // Each float gets the next sequence number. Shift uses it to move only the floats added after
    // a mark.
    m_items.push_back(Item{rc, left, m_seq++});
    // The lowest bottom seen is kept, so pruning never lowers it.
    m_bottom = std::max(m_bottom, (int)rc.bottom);
    // FlowFloat never places a float above this top, so floats keep their source order vertically.
    m_lastTop = std::max(m_lastTop, (int)rc.top);
}

// Narrows [x0, x1] to the room the floats leave in the band [y, y+h). Left floats push the left
// edge to their right side; right floats pull the right edge to their left side. With x0=0,
// x1=500, a left float ending at 120 and a right float starting at 400, the result is 120 and 400.
void FloatArea::Span(int y, int h, int x0, int x1, int* left, int* right) const {
    int l = x0, r = x1;
    // A zero height still counts as one pixel, so a band at y meets the floats covering y.
    h = std::max(h, 1);
    for (const Item& i : m_items) {
        // Floats with no height are skipped, as are those wholly below or above the band.
        if (i.rc.bottom <= i.rc.top || i.rc.top >= y + h || i.rc.bottom <= y) continue;
        if (i.left) l = std::max(l, (int)i.rc.right);
        else r = std::min(r, (int)i.rc.left);
    }
    *left = l;
    *right = std::max(l, r);
}

// The first float bottom below y, or INT_MAX when none is left. Callers step down to it while they
// look for room.
int FloatArea::NextBottom(int y) const {
    int b = INT_MAX;
    for (const Item& i : m_items)
        if (i.rc.bottom > y) b = std::min(b, (int)i.rc.bottom);
    return b;
}

// Clear::Both counts every float. Clear::Left counts left floats and Clear::Right counts right
// ones. The result is y pushed below the lowest bottom counted.
int FloatArea::Cleared(Clear c, int y) const {
    for (const Item& i : m_items)
        if (c == Clear::Both || (c == Clear::Left) == i.left) y = std::max(y, (int)i.rc.bottom);
    return y;
}

// Moves the floats numbered from `from` on, that is, those added since a Seq() mark. Bottom() is
// only raised to cover them, never lowered.
void FloatArea::Shift(size_t from, int dy) {
    if (!dy) return;
    for (Item& i : m_items)
        if (i.seq >= from) {
            OffsetBy(i.rc, 0, dy);
            m_bottom = std::max(m_bottom, (int)i.rc.bottom);
        }
}

// ---- Boxes

// Puts a laid-out block into owner's lists at (x, y) of owner's coordinates.
void Layouter::Place(Box* n, int x, int y, Box* owner) {
    // Relative offsets move the box only where it is drawn. Left wins over right and top over
    // bottom, and percentages resolve against a base of 0.
    const Style& s = *n->style;
    if (s.position == Position::Relative) {
        int l = s.offset.left.Resolve(0, kNone), r = s.offset.right.Resolve(0, kNone);
        int t = s.offset.top.Resolve(0, kNone), b = s.offset.bottom.Resolve(0, kNone);
        x += l != kNone ? l : r != kNone ? -r : 0;
        y += t != kNone ? t : b != kNone ? -b : 0;
    }
    // The origin is in the owner's coordinates; the child's own coordinates start at its margin
    // edge.
    n->origin = POINT{x, y};
    n->placedIn = owner;
    PaintItem c;
    c.kind = PaintItem::Child;
    c.box = n;
    owner->items.push_back(std::move(c));
    // A child hit: no node, only the box. ShiftContent and Stack recognise child hits by this box.
    owner->hits.push_back(HitBox{RECT{}, nullptr, n});
}

// The forced border-box size is picked up by the Block call that follows. That call gets the width
// plus the box's horizontal margins, which resolve against the width.
int Layouter::Sized(Box* n, int borderWidth, int borderHeight) {
    const Edges m = n->style->margin.Resolve(std::max(0, borderWidth));
    m_forceWidth = std::max(0, borderWidth);
    m_forceHeight = borderHeight;
    return Block(n, m_forceWidth + m.left + m.right);
}

// The forced sizes are read and reset before layout starts. They then apply to this box only, not
// to the descendants LayoutBox lays out inside it.
int Layouter::Block(Box* n, int avail, int* usedWidth) {
    int forceW = m_forceWidth, forceH = m_forceHeight;
    m_forceWidth = m_forceHeight = -1;
    return LayoutBox(n, avail, forceW, forceH, usedWidth);
}

// The border-box width a float, inline-block or absolutely positioned box takes when its width is
// auto: its content's, between its narrowest and its widest, as far as avail allows. -1 for
// replaced elements, which take their own size.
int Layouter::ShrinkToFit(Box* n, int avail) {
    // Images return -1 at once, so the caller passes no forced width and the image's own size
    // applies.
    if (TagIs(n, "img")) return -1;
    const Edges m = n->style->margin.Resolve(std::max(0, avail));
    // Both intrinsic widths are margin-box widths. With a min-content width of 80 and a
    // max-content width of 300, avail 200 gives 200, avail 50 gives 80 and avail 400 gives 300.
    // The margins are then taken off to give the border-box width.
    int w = std::min(std::max(MinContent(n), avail), MaxContent(n));
    return std::max(0, w - m.left - m.right);
}

// A box is reused only when its lists are its own and it was laid out at the same key and forced
// height. Boxes marked keepsOut are never reused: a descendant float or out-of-flow box of theirs
// is placed in lists or float areas beyond this box.
bool Layouter::Reusable(Box* n, int key, int forceHeight) {
    if (!m_reuse || n->needsLayout || !n->ownsList || n->laidWidth != key || n->laidForcedHeight != forceHeight ||
        n->keepsOut)
        return false;
    // A list item's marker shows its ordinal, so a changed ordinal means a new layout.
    if (n->style->display == Display::ListItem && n->laidOrdinal != m_ordinal) return false;
    // Floats of the enclosing context reaching into it would shorten its lines.
    if (m_floats && !NewFormattingContext(n) && m_floats->Bottom() > m_oy) return false;
    return true;
}

int Layouter::LayoutBox(Box* n, int cbWidth, int forceW, int forceH, int* usedWidth) {
    const Style& s = *n->style;
    // Taken before the content is laid out, since FlowBlock changes m_ordinal for nested list
    // items.
    const int ordinal = m_ordinal;
    // Kept by the width it was given: the containing block's, or the forced border-box width.
    const int key = forceW >= 0 ? -2 - forceW : cbWidth;
    if (Reusable(n, key, forceH)) {
        if (usedWidth) *usedWidth = n->laidUsed;
        return n->laidHeight;
    }
    // laidAutoHeight holds the content height from the pass at a definite height, so no second
    // layout is needed.
    if (forceH < 0 && n->laidForcedHeight >= 0 && Reusable(n, key, n->laidForcedHeight)) {
        // Asked the height its content wants after a pass at a definite height (a table row or a
        // flex line measuring before it stretches): answered from that pass, its lists kept for
        // the stretched call that follows.
        if (usedWidth) *usedWidth = n->laidUsed;
        return n->laidAutoHeight;
    }
    // TableKept answers from the table's earlier grid, or returns a negative value when it cannot.
    if ((s.display == Display::Table || s.display == Display::InlineTable) && n->tableGrid) {
        int kept = TableKept(n, key, forceH, usedWidth);
        if (kept >= 0) return kept;
    }
    ++m_tree.laidOut;
    if (IsFormControl(n)) {
        // Drawn by the forms code; remembered here by the same key as any other block.
        int used = 0;
        // The form control reports its used width through `used`. It is stored like a block's, so
        // Reusable can answer later calls.
        const int height = LayOutFormControlBlock(n, cbWidth, m_dc, m_fonts, &used);
        n->needsLayout = false;
        n->ownsList = true;
        n->laidWidth = key;
        n->laidForcedHeight = forceH;
        n->laidHeight = height;
        n->laidUsed = used;
        if (usedWidth) *usedWidth = used;
        return height;
    }
    // About one entry per child and a few of its own: the lists are allocated once, not grown. A
    // table holds its cells' entries: room for what it held last time and some, so that rows
    // patched in later passes fit without moving the list.
    const bool tableList = s.display == Display::Table || s.display == Display::InlineTable;
    // Only tables keep the sizes of their previous lists for the reserve below.
    const size_t lastItems = tableList ? n->items.size() : 0, lastHits = tableList ? n->hits.size() : 0;
    n->items.clear();
    n->hits.clear();
    n->texts.clear();
    n->TakeLists();
    n->items.reserve(std::max(n->children.size() + 3, lastItems + lastItems / 4));
    n->hits.reserve(std::max(n->children.size() + 2, lastHits + lastHits / 4));
    // Cleared here; FlowFloat and DeferOutOfFlow set it again when a descendant of this layout
    // reaches beyond the box.
    n->keepsOut = false;

    // Margins and padding resolve against the containing block's width, the vertical ones
    // included.
    Edges m = s.margin.Resolve(cbWidth);
    const Edges& b = s.border;
    const Edges p = s.padding.Resolve(cbWidth);
    const int frameW = b.left + b.right + p.left + p.right, frameH = b.top + b.bottom + p.top + p.bottom;
    const bool bfc = NewFormattingContext(n);
    const bool replaced = TagIs(n, "img");
    int imgW = 0, imgH = 0;
    if (replaced) ImageSize(n, cbWidth, &imgW, &imgH);

    // Width.
    bool autoWidth = s.width.IsAuto() && forceW < 0;
    int cw;
    // A forced width is a border-box width; the frame is taken off to get the content width.
    if (forceW >= 0) {
        cw = forceW - frameW;
    } else if (!s.width.IsAuto()) {
        cw = s.width.Resolve(cbWidth, 0) - (s.borderBox ? frameW : 0);
    } else if (replaced) {
        cw = imgW;
    } else {
        // An auto width fills the container. With cbWidth 800, margins of 10 each and a frame of
        // 20, the content width is 760.
        cw = cbWidth - m.left - m.right - frameW;
    }
    // Max is applied before min, so min-width wins when the two conflict. A forced width is exempt
    // from both.
    if (forceW < 0) {
        if (!s.maxWidth.IsAuto()) cw = std::min(cw, s.maxWidth.Resolve(cbWidth, 0) - (s.borderBox ? frameW : 0));
        cw = std::max(cw, s.minWidth.Resolve(cbWidth, 0) - (s.borderBox ? frameW : 0));
    }
    // The content width always ends up between 0 and 100000.
    cw = std::max(0, std::min(cw, 100000));
    const bool table = s.display == Display::Table || s.display == Display::InlineTable;
    // A table is as wide as its columns need, between their narrowest and widest.
    if (forceW < 0 && table) cw = TableWidth(n, cbWidth);
    // Floats, out-of-flow and atomic inline boxes take no space from auto margins here.
    if (forceW < 0 && s.floating == Float::None && !s.IsOutOfFlow() && !s.IsAtomicInline()) {
        // Auto margins share what a narrower block leaves of its container.
        int rest = cbWidth - cw - frameW - m.left - m.right;
        bool la = s.margin.left.IsAuto(), ra = s.margin.right.IsAuto();
        // With rest 101, the left margin gains 50 and the right margin 51. With only the left
        // margin auto, all the rest goes left and the box is pushed right. With only the right
        // margin auto, nothing is added.
        if (rest > 0 && la && ra) m.left += rest / 2, m.right += rest - rest / 2;
        else if (rest > 0 && la) m.left += rest;
    }

    // Height, when it does not depend on the content.
    int definite = -1;
    // A forced height is a border-box height, so the frame is subtracted.
    if (forceH >= 0) {
        definite = std::max(0, forceH - frameH);
    } else if (table) {
        // A table's set height is its border box's, and only a minimum: TableContent applies it.
    } else if (s.height.kind == Length::Px || (s.height.kind == Length::Percent && m_cbHeight >= 0)) {
        definite = std::max(0, s.height.Resolve(m_cbHeight, 0) - (s.borderBox ? frameH : 0));
    } else if (replaced) {
        definite = imgH;
    }
    // A forced height bypasses min and max. Percentage limits apply only against a known
    // containing height.
    if (definite >= 0 && forceH < 0) {
        if (!s.maxHeight.IsAuto() && (s.maxHeight.kind == Length::Px || m_cbHeight >= 0))
            definite = std::min(definite, s.maxHeight.Resolve(m_cbHeight, 0) - (s.borderBox ? frameH : 0));
        if (s.minHeight.kind == Length::Px || m_cbHeight >= 0)
            definite = std::max(definite, s.minHeight.Resolve(m_cbHeight, 0) - (s.borderBox ? frameH : 0));
        definite = std::max(0, definite);
    }

    // The context its content is laid out in.
    FloatArea* oldFloats = m_floats;
    Box* oldRoot = m_bfcRoot;
    const int oldOx = m_ox, oldOy = m_oy, oldCbHeight = m_cbHeight, oldRaise = m_raise;
    std::vector<OutOfFlow>* oldAbsolute = m_absolute;
    std::vector<OutOfFlow>* oldFixed = m_fixed;
    Box* oldAbsoluteOwner = m_absoluteOwner;
    FloatArea own;
    // A new context gets a float area local to this call, and its coordinates start at this box.
    // m_ox and m_oy give a box's place within the root of its context.
    if (bfc) {
        m_floats = &own;
        m_bfcRoot = n;
        m_ox = m_oy = 0;
    }
    std::vector<OutOfFlow> positioned, fixed;
    // Absolutely positioned descendants wait in `positioned` until this box's size is known. The
    // root also collects fixed boxes.
    const bool containing = s.IsPositioned() || !n->parent;
    if (containing) {
        m_absolute = &positioned;
        m_absoluteOwner = n;
    }
    if (!n->parent) m_fixed = &fixed;
    // Children resolve percentage heights against this box's definite height, or see -1 when it is
    // auto.
    m_cbHeight = definite;
    m_raise = 0;
    // Floats added from here on can be moved together if this box's content shifts down later.
    const size_t floatMark = m_floats ? m_floats->Seq() : 0;

    // Entry 0 of the item and hit lists is held for the box's own decor and hit. It is filled once
    // the border box is known.
    n->items.push_back(PaintItem());
    n->hits.push_back(HitBox{});
    // Content starts inside the margin, border and padding. The box's coordinates include its own
    // margins.
    const int cx = m.left + b.left + p.left, cy = m.top + b.top + p.top;
    int used = 0;
    Lines lines{};
    // A line's item and span lists from the pool: boxes nest, each takes one while it is laid out.
    if (!m_linePool.empty()) {
        lines.items.swap(m_linePool.back().first);
        lines.spans.swap(m_linePool.back().second);
        m_linePool.pop_back();
    }
    // With no border or padding on top, and no context of its own, the first child's top margin
    // collapses through this box's top.
    lines.topOpen = !bfc && b.top == 0 && p.top == 0;
    int h;
    bool flow = false;
    if (s.display == Display::Table || s.display == Display::InlineTable) {
        h = TableContent(n, cx, cy, cw, n, &used);
    } else if (s.display == Display::Flex || s.display == Display::InlineFlex) {
        h = FlexContent(n, cx, cy, cw, n, &used);
    } else if (replaced) {
        h = imgH;
        used = cw;
        PaintItem pic;
        pic.kind = PaintItem::Picture;
        pic.image = n->imageIndex;
        // A definite height, such as one from CSS, wins over the image's own height for the drawn
        // rect.
        pic.rc = RECT{cx, cy, cx + cw, cy + (definite >= 0 ? definite : imgH)};
        if (!s.hidden) n->items.push_back(pic);
    } else {
        flow = true;
        h = Flow(n, cx, cy, cw, n, &used, lines);
    }

    // Margins that collapse through its top and bottom.
    const bool bottomOpen = flow && !bfc && b.bottom == 0 && p.bottom == 0 && definite < 0 &&
                            s.minHeight.Resolve(0, 0) <= 0;
    int top = m.top, bottom = m.bottom;
    bool selfCollapsing = false;
    if (flow) {
        if (lines.topOpen) top = CollapseMargins(m.top, lines.leading);
        // No in-flow content was placed, both edges are open and the height is zero. The top and
        // bottom margins then collapse into one.
        if (lines.atTop && lines.topOpen && bottomOpen && h == 0) {
            selfCollapsing = true;
            top = bottom = CollapseMargins(top, m.bottom);
        } else if (bottomOpen) {
            bottom = CollapseMargins(m.bottom, lines.pending);
        } else {
            // A margin that cannot pass through the bottom stays inside the box and adds to its
            // height.
            h += lines.pending;
        }
    }
    // A context root's auto height grows to hold its floats. own.Bottom() is in the box's
    // coordinates, so cy is taken off.
    if (bfc && (definite < 0 || forceH >= 0)) h = std::max(h, own.Bottom() - cy);
    // The height before clamping. Button centring and laidAutoHeight rely on it.
    const int contentHeight = h;
    if (definite >= 0) {
        h = definite;
    } else {
        // Limits here resolve against the caller's containing height, since m_cbHeight now holds
        // this box's own.
        if (!s.maxHeight.IsAuto() && (s.maxHeight.kind == Length::Px || oldCbHeight >= 0))
            h = std::min(h, s.maxHeight.Resolve(oldCbHeight, 0) - (s.borderBox ? frameH : 0));
        if (s.minHeight.kind == Length::Px || oldCbHeight >= 0)
            h = std::max(h, s.minHeight.Resolve(oldCbHeight, 0) - (s.borderBox ? frameH : 0));
        // Pages without a standards doctype get a body at least as tall as the view, as browsers
        // keep doing for them.
        if (TagIs(n, "body") && n->parent && !n->parent->parent && IsQuirksDocument(n->node)) {
            const Style& r = *n->parent->style;
            const Edges rm = r.margin.Resolve(cbWidth), rp = r.padding.Resolve(cbWidth);
            int room = m_viewH - rm.top - rm.bottom - rp.top - rp.bottom - r.border.top - r.border.bottom - m.top -
                       m.bottom - frameH;
            h = std::max(h, room);
        }
        // An auto height is clamped to between 0 and 10000000.
        h = std::max(0, std::min(h, 10000000));
    }
    // With h 40 and content 20, all content moves down 10. Index 1 is the first entry after the
    // held entry 0.
    if (TagIs(n, "button") && h > contentHeight) {
        // A button taller than its content holds it in the middle, as browsers draw buttons.
        const int middle = (h - contentHeight) / 2;
        ShiftContent(n, 1, 1, middle);
        if (lines.firstBaseline >= 0) lines.firstBaseline += middle;
        if (lines.lastBaseline >= 0) lines.lastBaseline += middle;
    }
    // When the top margin grew by collapsing with the first child's, everything laid out at cy
    // moves down by the difference. That covers the lists, floats added since floatMark when the
    // float area is shared, and the static positions of out-of-flow boxes recorded with this box
    // as owner.
    const int dy = top - m.top;
    if (dy) {
        ShiftContent(n, 1, 1, dy);
        if (!bfc && m_floats) m_floats->Shift(floatMark, dy);
        if (m_absolute)
            for (OutOfFlow& o : *m_absolute)
                if (o.staticOwner == n) o.at.y += dy;
        if (m_fixed)
            for (OutOfFlow& o : *m_fixed)
                if (o.staticOwner == n) o.at.y += dy;
        if (lines.firstBaseline >= 0) lines.firstBaseline += dy;
        if (lines.lastBaseline >= 0) lines.lastBaseline += dy;
    }
    const RECT box{m.left, top, m.left + cw + frameW, top + frameH + h};
    // The returned height is the margin-box height, collapsed margins included.
    const int height = top + (box.bottom - box.top) + bottom;
    // After a forced-height pass, the height the content alone wants is kept for the reuse path
    // above.
    n->laidAutoHeight = forceH >= 0 ? top + frameH + contentHeight + bottom : height;
    n->firstBaseline = lines.firstBaseline;
    n->lastBaseline = lines.lastBaseline;
    n->border = box;

    if (s.display == Display::ListItem && s.listStyle != ListStyle::None && !s.listInside && !s.hidden) {
        // With no text line to give a first baseline, the marker sits one strut below the content
        // top.
        int baseline = lines.firstBaseline >= 0 ? lines.firstBaseline : box.top + b.top + p.top + lines.strutAbove;
        Marker(n, box.left + b.left + p.left, baseline, ordinal);
    }

    // Its out-of-flow descendants, now that the box they are placed against is known.
    m_floats = oldFloats;
    m_bfcRoot = oldRoot;
    m_ox = oldOx, m_oy = oldOy;
    if (containing) {
        RECT padding{box.left + b.left, box.top + b.top, box.right - b.right, box.bottom - b.bottom};
        // Absolute boxes are placed against the padding box, the border box less its borders.
        LayOutPositioned(padding, positioned, n);
    }
    if (!n->parent) LayOutPositioned(RECT{0, 0, m_viewW, m_viewH}, fixed, n);
    m_absolute = oldAbsolute;
    m_absoluteOwner = oldAbsoluteOwner;
    m_fixed = oldFixed;
    m_cbHeight = oldCbHeight;
    m_raise = oldRaise;

    // The held entry 0 becomes the box's own decor, drawn first and under its content.
    n->items[0].kind = PaintItem::Decor;
    n->items[0].rc = box;
    n->items[0].box = n;
    n->backgroundImage = s.backgroundImage.empty() ? -1 : m_doc.ImageFor(s.backgroundImage);
    n->hits[0] = HitBox{box, n->node};
    // A table that placed nothing positioned (and takes in no positioned descendants) keeps its order.
    if (!(table && m_tableStackless && !containing)) Stack(n);
    m_tableStackless = false;

    // What it draws; a box that clips keeps its border box and records its content's size.
    RECT extent = box, content = box;
    for (size_t i = 0; i < n->items.size(); ++i) {
        const PaintItem& it = n->items[i];
        RECT r = it.rc;
        if (it.kind == PaintItem::Child) {
            // Cells' entries carry their extent already.
            if (IsEmpty(r)) {
                r = it.box->extent;
                OffsetBy(r, it.box->origin.x, it.box->origin.y);
            }
        } else {
            ++m_tree.itemsBuilt;
        }
        if (IsEmpty(r)) continue;
        Unite(extent, r);
        // Content leaves out the box's own decor, so it measures only what lies inside.
        if (it.box != n || it.kind != PaintItem::Decor) Unite(content, r);
    }
    if (s.ClipsX() || s.ClipsY()) {
        RECT padding{box.left + b.left, box.top + b.top, box.right - b.right, box.bottom - b.bottom};
        // The scrollable size is at least the padding box. Content overflowing it gets the padding
        // added past its far edge. With a padding box of 0..200, content reaching 250 and right
        // padding 10, the width is 260.
        n->contentSize = SIZE{std::max(padding.right, content.right + (content.right > padding.right ? p.right : 0)) -
                                  padding.left,
                              std::max(padding.bottom, content.bottom + (content.bottom > padding.bottom ? p.bottom : 0)) -
                                  padding.top};
        // A clipping box draws nothing beyond its border box.
        extent = box;
    }
    // Only entries 0 go. The picture and the outside marker were already left out for hidden
    // boxes.
    if (s.hidden) {
        // It takes its space; what it draws itself is left out, its visible descendants stay.
        n->items.erase(n->items.begin());
        n->hits.erase(n->hits.begin());
    }
    n->extent = extent;
    n->marginTop = top;
    n->marginBottom = bottom;
    n->selfCollapsing = selfCollapsing;
    // An auto-width box reports the width its content used, not the width it was given. The
    // margins added are those after auto margins shared the rest.
    int usedTotal = (autoWidth && !replaced ? used : cw) + frameW + m.left + m.right;
    if (usedWidth) *usedWidth = usedTotal;
    n->needsLayout = false;
    n->ownsList = true;
    n->laidWidth = key;
    n->laidForcedHeight = forceH;
    n->laidOrdinal = ordinal;
    n->laidHeight = height;
    n->laidUsed = usedTotal;
    lines.items.clear();
    lines.spans.clear();
    // The buffers go back to the pool emptied but with their capacity kept.
    m_linePool.emplace_back(std::move(lines.items), std::move(lines.spans));
    return height;
}

// Positioned children paint after the in-flow content, in z-index order; negative ones first.
void Layouter::Stack(Box* n) {
    // Nothing is sorted unless some child entry is a positioned box.
    auto positioned = [](const Box* b) { return b && b->style->IsPositioned(); };
    bool any = false;
    for (const PaintItem& it : n->items)
        if (it.kind == PaintItem::Child && positioned(it.box)) any = true;
    if (!any) return;
    // z-index auto sorts as 0.
    auto z = [](const Box* b) { return b->style->zAuto ? 0 : b->style->zIndex; };
    // There are three layers. Negative-z positioned children come first. In-flow content and every
    // non-child entry come next. Positioned children with z-index 0 or more come last.
    auto layer = [&](const Box* b, bool isChild) {
        if (!isChild || !positioned(b)) return 1;
        return z(b) < 0 ? 0 : 2;
    };
    // Entry 0, the box's own decor, stays first. stable_sort keeps tree order within the middle
    // layer and among equal z-indexes.
    std::stable_sort(n->items.begin() + 1, n->items.end(), [&](const PaintItem& a, const PaintItem& c) {
        int la = layer(a.box, a.kind == PaintItem::Child), lc = layer(c.box, c.kind == PaintItem::Child);
        if (la != lc) return la < lc;
        if (la == 1) return false;
        return z(a.box) < z(c.box);
    });
    // Hits are sorted the same way; a hit naming a box is a child hit.
    std::stable_sort(n->hits.begin() + 1, n->hits.end(), [&](const HitBox& a, const HitBox& c) {
        int la = layer(a.box, a.box != nullptr), lc = layer(c.box, c.box != nullptr);
        if (la != lc) return la < lc;
        if (la == 1) return false;
        return z(a.box) < z(c.box);
    });
}

// Flow content: blocks stacked with their margins collapsing, inline content broken into lines.
int Layouter::Flow(Box* n, int x, int y, int width, Box* owner, int* usedWidth, Lines& lines) {
    lines.x = x;
    lines.y = y;
    lines.width = width;
    lines.align = n->style->align;
    lines.block = n;
    // The indent applies to the first line; percentages resolve against the content width.
    lines.indent = n->style->textIndent.Resolve(width, 0);
    lines.ordinal = 1;
    std::string start;
    // The start attribute of an ol sets the first ordinal. atoi gives 0 for text that is not a
    // number.
    if (TagIs(n, "ol") && GetAttr(n->node, "start", &start)) lines.ordinal = atoi(start.c_str());
    Strut(*n->style, &lines.strutAbove, &lines.strutBelow);
    int used = 0;
    const Style& s = *n->style;
    // An inside marker is an inline text item at the start of the first line. Its number is
    // m_ordinal, which the enclosing list's FlowBlock set for this item.
    if (s.display == Display::ListItem && s.listInside && s.listStyle != ListStyle::None) {
        LineItem it;
        it.own = MarkerText(s.listStyle, m_ordinal) + L" ";
        it.length = it.own.size();
        it.font = m_fonts.Get(s);
        it.style = &s;
        it.source = n;
        it.node = n->node;
        it.w = Measure(it.font, it.own, &s);
        int height = 0;
        TextExtents(s, it.font, &it.above, &it.below, &it.ascent, &height);
        it.h = height;
        it.hidden = s.hidden;
        Add(std::move(it), lines, owner);
    }
    for (auto& c : n->children) {
        Box* k = c.get();
        if (k->style->display == Display::None) continue;
        // Only element boxes can float, be out of flow or be block-level; text always goes inline.
        if (k->element && k->style->IsOutOfFlow()) {
            DeferOutOfFlow(k, lines, owner);
        } else if (k->element && k->style->floating != Float::None) {
            FlowFloat(k, lines, owner);
        } else if (k->element && BlockLevel(*k->style)) {
            // The inline content gathered so far is ended as lines before a block starts below it.
            Flush(lines, owner, true);
            FlowBlock(k, lines, owner, &used);
        } else {
            Inline(k, lines, owner);
        }
    }
    Flush(lines, owner, true);
    if (usedWidth) *usedWidth = std::max(used, lines.maxWidth);
    // The height counts from y to the last placed content. The trailing pending margin is left to
    // the caller.
    return lines.y - y;
}

// Used where no margin collapses through the bottom: the last child's pending margin is added to
// the height.
int Layouter::Children(Box* n, int x, int y, int width, Box* owner, int* usedWidth) {
    Lines lines{};
    int h = Flow(n, x, y, width, owner, usedWidth, lines);
    return h + lines.pending;
}

void Layouter::FlowBlock(Box* k, Lines& lines, Box* owner, int* used) {
    const Style& ks = *k->style;
    const bool kbfc = NewFormattingContext(k);
    const int t = ks.margin.top.Resolve(lines.width, 0);
    // The child's top margin joins the parent's leading margin when nothing has been placed yet
    // and the parent's top is open.
    const bool intoTop = lines.atTop && lines.topOpen;
    // A first guess at the border top, from the child's specified top margin. It is corrected once
    // the child's collapsed margin is known.
    int borderTop = intoTop ? lines.y : lines.y + CollapseMargins(lines.pending, t);
    int clearTo = kNone;
    if (ks.clear != Clear::None && m_floats) {
        // Clearance is computed in context coordinates, hence m_oy on both sides.
        int c = m_floats->Cleared(ks.clear, borderTop + m_oy) - m_oy;
        if (c > borderTop) clearTo = borderTop = c;
    }
    int x = lines.x, avail = lines.width;
    if (kbfc && m_floats && m_floats->Bottom() > borderTop + m_oy) {
        // A formatting context of its own sits beside the floats, not under them; below them when
        // its width does not fit there.
        const int need = ks.width.kind == Length::Px ? MaxContent(k) : 0;
        const int x0 = lines.x + m_ox, x1 = x0 + lines.width;
        int l = 0, r = 0;
        for (;;) {
            m_floats->Span(borderTop + m_oy, 1, x0, x1, &l, &r);
            // The search stops when the box fits or when no float narrows the band. Otherwise the
            // border top steps down to the next float bottom.
            if (r - l >= need || (l == x0 && r == x1)) break;
            int next = m_floats->NextBottom(borderTop + m_oy);
            if (next == INT_MAX) break;
            clearTo = borderTop = next - m_oy;
        }
        x = l - m_ox;
        avail = r - l;
    }
    // The list item takes the line's next ordinal, which LayoutBox reads through m_ordinal.
    if (ks.display == Display::ListItem) m_ordinal = lines.ordinal++;
    const int ox = m_ox, oy = m_oy;
    // The margin-box top the child is laid out at. m_ox and m_oy move there, so floats inside it
    // get context coordinates.
    const int guess = borderTop - t;
    m_ox += x;
    m_oy += guess;
    const size_t mark = m_floats ? m_floats->Seq() : 0;
    int w = 0;
    LayoutBox(k, avail, -1, -1, &w);
    m_ox = ox, m_oy = oy;
    // The child's top margin after its own collapsing; it may have absorbed its first child's.
    const int kt = k->marginTop;
    int origin;
    // A self-collapsing box keeps the line position. Its collapsed margin joins the leading or
    // pending margin, so the next sibling's margin collapses with it.
    if (k->selfCollapsing && clearTo == kNone) {
        // Its border box lies where its own top margin would put it; all its margins go on down.
        origin = (intoTop ? lines.y : lines.y + CollapseMargins(lines.pending, t)) - kt;
        if (intoTop) lines.leading = CollapseMargins(lines.leading, kt);
        else lines.pending = CollapseMargins(lines.pending, kt);
        Place(k, x, origin, owner);
    } else {
        if (clearTo != kNone) {
            // With clearance, the border top is the lower of the cleared position and the position
            // the collapsed margins give.
            borderTop = std::max(clearTo, lines.y + CollapseMargins(lines.pending, kt));
        } else if (intoTop) {
            // The margin passes up into the parent's leading margin, and the border top stays at
            // the line position.
            lines.leading = CollapseMargins(lines.leading, kt);
            borderTop = lines.y;
        } else {
            borderTop = lines.y + CollapseMargins(lines.pending, kt);
        }
        origin = borderTop - kt;
        Place(k, x, origin, owner);
        lines.y = borderTop + (k->border.bottom - k->border.top);
        // The bottom margin waits to collapse with whatever follows.
        lines.pending = k->marginBottom;
        lines.atTop = false;
        if (k->firstBaseline >= 0 && lines.firstBaseline < 0) lines.firstBaseline = origin + k->firstBaseline;
        if (k->lastBaseline >= 0) lines.lastBaseline = origin + k->lastBaseline;
    }
    // Floats placed inside the child were put there for the guessed origin. With guess 100 and
    // origin 112 they move down 12. A child with its own context keeps its floats to itself.
    if (m_floats && !kbfc && origin != guess) m_floats->Shift(mark, origin - guess);
    *used = std::max(*used, w + (x - lines.x));
}

void Layouter::FlowFloat(Box* k, Lines& lines, Box* owner) {
    const Style& ks = *k->style;
    // On a line that already has content, a float that does not fit beside it is queued in
    // floatsAfter rather than placed now.
    if (!lines.items.empty()) {
        // Beside the current line when it fits there, else below it.
        const Edges m = ks.margin.Resolve(lines.width);
        // An auto width is measured by its max-content width, which already includes margins. A
        // set width has its margins added.
        int need = (ks.width.IsAuto() ? MaxContent(k) : ks.width.Resolve(lines.width, 0) + m.left + m.right);
        if (lines.cursor + need > lines.right - lines.left) {
            lines.floatsAfter.push_back(k);
            return;
        }
    }
    // An auto-width float is shrunk to fit the line width and then laid out at that forced
    // border-box width.
    int bw = ks.width.IsAuto() ? ShrinkToFit(k, lines.width) : -1;
    const int ox = m_ox, oy = m_oy;
    LayoutBox(k, lines.width, bw, -1, nullptr);
    m_ox = ox, m_oy = oy;
    const Edges m = ks.margin.Resolve(lines.width);
    // The float's border edges are in its own coordinates, which start at its margin edge. Adding
    // the right and bottom margins gives the full margin-box width and height.
    const int mw = k->border.right + m.right, mh = k->border.bottom + k->marginBottom;
    int y = lines.y;
    // On an empty line the float goes below the pending margin, unless that margin collapses
    // through the parent's top.
    if (lines.items.empty() && !(lines.atTop && lines.topOpen)) y += lines.pending;
    const bool left = ks.floating == Float::Left;
    if (m_floats) {
        // A float never starts above an earlier float's top.
        int by = std::max(y + m_oy, m_floats->LastTop());
        if (ks.clear != Clear::None) by = m_floats->Cleared(ks.clear, by);
        const int x0 = lines.x + m_ox, x1 = x0 + lines.width;
        int l = x0, r = x1;
        for (;;) {
            m_floats->Span(by, mh, x0, x1, &l, &r);
            // The search stops when the margin box fits or when no float narrows the band.
            // Otherwise it steps down past the next float bottom.
            if (r - l >= mw || (l == x0 && r == x1)) break;
            int nb = m_floats->NextBottom(by);
            if (nb == INT_MAX) break;
            by = nb;
        }
        int fx = left ? l : r - mw;
        m_floats->Add(RECT{fx, by, fx + mw, by + mh}, left);
        Place(k, fx - m_ox, by - m_oy, owner);
        // The float lives in the context's area, so each ancestor up to the context root is marked
        // keepsOut and will not be reused.
        for (Box* p = k->parent; p && p != m_bfcRoot; p = p->parent) p->keepsOut = true;
    } else {
        // Without a float area the float is placed at the line's side and does not narrow any
        // line.
        Place(k, left ? lines.x : lines.x + lines.width - mw, y, owner);
    }
    // A line already begun is narrowed to the room beside the new float, measured over one strut's
    // height.
    if (lines.started && m_floats) {
        // The line being filled starts beside the new float.
        int l = 0, r = 0;
        m_floats->Span(lines.y + m_oy, lines.strutAbove + lines.strutBelow, lines.x + m_ox,
                       lines.x + lines.width + m_ox, &l, &r);
        lines.left = l - m_ox;
        lines.right = r - m_ox;
    }
}

void Layouter::DeferOutOfFlow(Box* k, Lines& lines, Box* owner) {
    bool fixedBox = k->style->position == Position::Fixed;
    std::vector<OutOfFlow>* list = fixedBox ? m_fixed : m_absolute;
    // With no list to wait in, the box is not laid out here.
    if (!list) return;
    // The static position on an empty line is the line start, below the pending margin unless that
    // margin collapses through the parent's top.
    POINT at{lines.x, lines.y + (lines.atTop && lines.topOpen ? 0 : lines.pending)};
    // Within a line, the static position is where the next inline item would go.
    if (!lines.items.empty()) at = POINT{lines.left + lines.cursor, lines.y};
    list->push_back(OutOfFlow{k, owner, at});
    Box* cb = fixedBox ? nullptr : m_absoluteOwner;
    // Ancestors up to the containing block are marked keepsOut. For a fixed box no ancestor stops
    // the walk, so every ancestor is marked.
    for (Box* p = k->parent; p && p != cb; p = p->parent) p->keepsOut = true;
}

// Lays out the boxes waiting for owner, against its padding box (or the viewport for fixed ones).
void Layouter::LayOutPositioned(const RECT& padding, std::vector<OutOfFlow>& list, Box* owner) {
    for (size_t i = 0; i < list.size(); ++i) {
        // Copied, because laying out k can add to the list and move its storage. The index loop
        // also picks up boxes added that way.
        OutOfFlow o = list[i];
        Box* k = o.box;
        const Style& s = *k->style;
        POINT st = o.at;
        // The static position is moved from its owner's coordinates into this owner's by adding
        // each container's origin up the chain.
        for (const Box* c = o.staticOwner; c && c != owner; c = Container(c)) st.x += c->origin.x, st.y += c->origin.y;
        const int cbw = padding.right - padding.left, cbh = padding.bottom - padding.top;
        const Edges m = s.margin.Resolve(cbw);
        const int l = s.offset.left.Resolve(cbw, kNone), r = s.offset.right.Resolve(cbw, kNone);
        const int t = s.offset.top.Resolve(cbh, kNone), b = s.offset.bottom.Resolve(cbh, kNone);
        int bw = -1, bh = -1;
        if (s.width.IsAuto()) {
            // With both horizontal offsets set, an auto width fills the space between them.
            // Otherwise it shrinks to fit what the set offsets leave.
            if (l != kNone && r != kNone) bw = std::max(0, cbw - l - r - m.left - m.right);
            else bw = ShrinkToFit(k, cbw - (l != kNone ? l : 0) - (r != kNone ? r : 0));
        }
        if (s.height.IsAuto() && t != kNone && b != kNone) bh = std::max(0, cbh - t - b - m.top - m.bottom);
        const int oldCb = m_cbHeight;
        // Percentage heights inside resolve against the padding box's height.
        m_cbHeight = cbh;
        int mh = LayoutBox(k, cbw, bw, bh, nullptr);
        m_cbHeight = oldCb;
        const int mw = k->border.right + m.right;
        // Left wins over right; with neither set, the box stays at its static position. The
        // vertical position works the same way.
        int x = l != kNone ? padding.left + l : r != kNone ? padding.right - r - mw : st.x;
        int y = t != kNone ? padding.top + t : b != kNone ? padding.bottom - b - mh : st.y;
        // Both offsets and a size: auto margins share the rest, centring it.
        if (l != kNone && r != kNone && !s.width.IsAuto() && s.margin.left.IsAuto() && s.margin.right.IsAuto())
            x += std::max(0, cbw - l - r - mw) / 2;
        if (t != kNone && b != kNone && !s.height.IsAuto() && s.margin.top.IsAuto() && s.margin.bottom.IsAuto())
            y += std::max(0, cbh - t - b - mh) / 2;
        Place(k, x, y, owner);
    }
}

// ---- Intrinsic widths

void Layouter::ImageSize(Box* n, int avail, int* w, int* h) {
    const Style& s = *n->style;
    // The src attribute is read and resolved once per box; an empty src gives index -1.
    if (!n->imageRead) {
        std::string src;
        n->imageIndex = GetAttr(n->node, "src", &src) && !Trim(src).empty()
                            ? m_doc.ImageFor(ResolveUrl(m_doc.Url(), src))
                            : -1;
        n->imageRead = true;
    }
    int natW = 0, natH = 0;
    if (n->imageIndex >= 0 && n->imageIndex < (int)m_doc.Images().size()) {
        natW = m_doc.Images()[n->imageIndex].width;
        natH = m_doc.Images()[n->imageIndex].height;
    }
    // The width may be a percentage of avail. The height counts only as px.
    int iw = s.width.Resolve(avail, -1), ih = s.height.kind == Length::Px ? s.height.px : -1;
    if (iw >= 0 && s.borderBox) iw = std::max(0, iw - s.border.left - s.border.right);
    // The missing side follows the natural aspect ratio: a 400x200 image 100 wide is 50 tall. With
    // no natural size, the missing side equals the given one.
    if (iw < 0 && ih < 0) iw = natW, ih = natH;
    else if (iw < 0) iw = natH ? natW * ih / natH : ih;
    else if (ih < 0) ih = natW ? natH * iw / natW : iw;
    *w = std::min(iw, 100000);
    *h = std::min(ih, 100000);
}

// The width a box's content takes on one line (margin box), remembered until the subtree changes.
int Layouter::MaxContent(Box* n) {
    // Cached per box; values of 0 or more are kept.
    if (n->maxContent >= 0) return n->maxContent;
    // Tables and flex boxes measure themselves; a negative answer falls through to the general
    // case.
    int special = n->style->display == Display::Table || n->style->display == Display::InlineTable ? TableMaxContent(n)
                  : n->style->display == Display::Flex || n->style->display == Display::InlineFlex ? FlexMaxContent(n)
                                                                                                  : -1;
    if (special >= 0) return n->maxContent = special;
    const Style& s = *n->style;
    // Percentages resolve against 0 here, since no width is known yet.
    const Edges m = s.margin.Resolve(0), p = s.padding.Resolve(0);
    const int frame = s.border.left + s.border.right + p.left + p.right;
    int inner = 0;
    if (s.width.kind == Length::Px) {
        inner = s.width.px - (s.borderBox ? frame : 0);
    } else if (TagIs(n, "img")) {
        int h = 0;
        ImageSize(n, 100000, &inner, &h);
    } else {
        int line = 0;
        // The pending-space flag is saved and cleared, so this box's run starts without a space
        // and the outer run resumes as it was.
        const bool space = m_widthSpace;
        m_widthSpace = false;
        for (auto& c : n->children) InlineWidth(c.get(), line, inner);
        m_widthSpace = space;
        inner = std::max(inner, line);
        if (!s.maxWidth.IsAuto() && s.maxWidth.kind == Length::Px)
            inner = std::min(inner, s.maxWidth.px - (s.borderBox ? frame : 0));
    }
    if (s.minWidth.kind == Length::Px) inner = std::max(inner, s.minWidth.px - (s.borderBox ? frame : 0));
    // The result is a margin-box width, clamped to between 0 and 100000.
    n->maxContent = std::max(0, std::min(100000, std::max(0, inner) + frame + m.left + m.right));
    return n->maxContent;
}

int Layouter::MinContent(Box* n) {
    // Tables are answered before the image and flex branch below, so that branch serves only
    // images and flex boxes.
    if (n->minContent >= 0) return n->minContent;
    if (n->style->display == Display::Table || n->style->display == Display::InlineTable)
        return n->minContent = TableMinContent(n);
    const Style& s = *n->style;
    const Edges m = s.margin.Resolve(0), p = s.padding.Resolve(0);
    const int frame = s.border.left + s.border.right + p.left + p.right;
    int inner = 0;
    if (s.width.kind == Length::Px) {
        inner = s.width.px - (s.borderBox ? frame : 0);
    } else if (TagIs(n, "img") || s.display == Display::Table || s.display == Display::InlineTable ||
               s.display == Display::Flex || s.display == Display::InlineFlex) {
        inner = MaxContent(n) - frame - m.left - m.right;
        // A flex box's narrowest width is its widest unbreakable piece; an image keeps its
        // max-content width.
        if (s.display != Display::Table && !TagIs(n, "img")) {
            // Tables and flex boxes: their widest piece, as their own files do not say.
            int line = 0, widest = 0;
            for (auto& c : n->children) InlineWidth(c.get(), line, widest, true);
            inner = std::max(widest, line);
        }
    } else {
        int line = 0;
        for (auto& c : n->children) InlineWidth(c.get(), line, inner, true);
        inner = std::max(inner, line);
    }
    if (s.minWidth.kind == Length::Px) inner = std::max(inner, s.minWidth.px - (s.borderBox ? frame : 0));
    n->minContent = std::max(0, std::min(100000, std::max(0, inner) + frame + m.left + m.right));
    return n->minContent;
}

// Adds an inline box's width to the running line; blocks and breaks end the line. narrowest: every
// break opportunity is taken (min-content).
int Layouter::InlineWidth(Box* n, int& line, int& widest, bool narrowest) {
    const Style& s = *n->style;
    if (s.display == Display::None) return 0;
    if (n->element && s.IsOutOfFlow()) return 0;
    if (!n->element) {
        // Text is measured with its parent element's style and font.
        const Style& o = n->parent ? *n->parent->style : s;
        HFONT font = m_fonts.Get(o);
        // pre and pre-wrap keep spaces, and pre-line also breaks at newlines. Only nowrap and pre
        // never wrap.
        const bool keep = o.whiteSpace == WhiteSpace::Pre || o.whiteSpace == WhiteSpace::PreWrap;
        const bool lines = keep || o.whiteSpace == WhiteSpace::PreLine;
        const bool wraps = o.whiteSpace != WhiteSpace::Nowrap && o.whiteSpace != WhiteSpace::Pre;
        if (narrowest && wraps) {
            // Every space and CJK character is a break: the line is only the current word.
            size_t i = 0;
            bool first = true;
            while (i < n->text.size()) {
                if (IsSpace(n->text[i])) {
                    widest = std::max(widest, line);
                    line = 0;
                    ++i;
                    continue;
                }
                // Two words with no space between them, as WordEnd splits CJK text, start a new
                // piece.
                if (!first) {
                    // Words that meet without a space break there (CJK).
                    widest = std::max(widest, line);
                    line = 0;
                }
                first = false;
                size_t e = WordEnd(n->text, i);
                line += Measure(font, n->text.data() + i, e - i, &o);
                i = e;
            }
            widest = std::max(widest, line);
            return 0;
        }
        if (lines) {
            size_t i = 0;
            // The <= lets a trailing newline yield a final empty part.
            while (i <= n->text.size()) {
                size_t e = n->text.find(L'\n', i);
                if (e == std::wstring::npos) e = n->text.size();
                std::wstring part = n->text.substr(i, e - i);
                // pre-line collapses spaces within each line; pre and pre-wrap keep them.
                if (!keep) part = CollapseSpaces(part);
                line += Measure(font, part, &o);
                if (e < n->text.size()) {
                    widest = std::max(widest, line);
                    line = 0;
                }
                i = e + 1;
            }
            widest = std::max(widest, line);
            return 0;
        }
        // Word by word as lines measure them, a space only between words, so that a box shrunk to
        // this width holds its text on one line.
        size_t i = 0;
        // m_widthSpace carries a space across text nodes. The space is measured only when a word
        // follows it on a line that already has content.
        while (i < n->text.size()) {
            if (IsSpace(n->text[i])) {
                m_widthSpace = true;
                ++i;
                continue;
            }
            size_t e = WordEnd(n->text, i);
            line += Measure(font, n->text.data() + i, e - i, &o, m_widthSpace && line > 0);
            m_widthSpace = false;
            i = e;
        }
        widest = std::max(widest, line);
        return 0;
    }
    // A line break ends the line, and no space carries over it.
    if (TagIs(n, "br")) {
        widest = std::max(widest, line);
        line = 0;
        m_widthSpace = false;
        return 0;
    }
    // A pending space before an atomic inline or image is measured in the parent's font.
    if (m_widthSpace && line > 0 && (s.IsAtomicInline() || TagIs(n, "img")) && !BlockLevel(s) && n->parent) {
        // The space before an atomic inline is the parent's.
        const Style& o = *n->parent->style;
        line += Measure(m_fonts.Get(o), L" ", &o);
    }
    if (s.IsAtomicInline() || TagIs(n, "img")) m_widthSpace = false;
    if (IsFormControl(n)) {
        line += FormControlOuterWidth(n, m_dc, m_fonts);
        widest = std::max(widest, line);
        m_widthSpace = false;
        return 0;
    }
    // An inline image adds its margin-box width.
    if (TagIs(n, "img") && !BlockLevel(s)) {
        int w = 0, h = 0;
        ImageSize(n, 100000, &w, &h);
        const Edges m = s.margin.Resolve(0), p = s.padding.Resolve(0);
        line += w + s.border.left + s.border.right + p.left + p.right + m.left + m.right;
        widest = std::max(widest, line);
        return 0;
    }
    if (s.floating != Float::None) {
        // Floats side by side at the widest, alone at the narrowest.
        if (narrowest) widest = std::max(widest, MinContent(n));
        else line += MaxContent(n);
        widest = std::max(widest, line);
        return 0;
    }
    // A block ends the line and counts on its own.
    if (BlockLevel(s)) {
        widest = std::max(widest, line);
        line = 0;
        widest = std::max(widest, narrowest ? MinContent(n) : MaxContent(n));
        return 0;
    }
    if (s.IsAtomicInline()) {
        // At the narrowest an atomic inline starts its own piece, since a line may break before
        // it.
        if (narrowest) {
            widest = std::max(widest, line);
            line = 0;
        }
        line += narrowest ? MinContent(n) : MaxContent(n);
        widest = std::max(widest, line);
        return 0;
    }
    const Edges m = s.margin.Resolve(0), p = s.padding.Resolve(0);
    // An inline box adds its left margin, border and padding before its children and the right
    // ones after them.
    line += m.left + s.border.left + p.left;
    for (auto& c : n->children) InlineWidth(c.get(), line, widest, narrowest);
    line += m.right + s.border.right + p.right;
    widest = std::max(widest, line);
    return 0;
}

}  // namespace webview
