// The style values the layout draws with (the cascade itself is libcss's, see Cascade.h), and the
// small parsers the view needs outside the cascade: colours of presentational attributes and
// declaration lists of style attributes that scripts edit.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace webview {

// How a box takes part in layout (CSS display, after blockification by libcss).
enum class Display : uint8_t {
    Inline, Block, InlineBlock, None, ListItem,
    Table, InlineTable, TableRowGroup, TableHeaderGroup, TableFooterGroup, TableRow, TableCell, TableCaption,
    TableColumn, TableColumnGroup,
    Flex, InlineFlex,
};

enum class Align : uint8_t { Left, Center, Right, Justify };

// A length: unset (auto, or none for max-width/max-height), pixels or a percentage of the
// containing block's width (its height for top/bottom/height).
struct Length {
    enum Kind : uint8_t { Auto, Px, Percent };
    Kind kind = Auto;
    // Px: whole pixels, so that layout converts no float per box; Percent: the percentage.
    union {
        int px = 0;
        float value;
    };
    Length() = default;
    Length(Kind k, float v) : kind(k) {
        if (k == Percent) value = v;
        else px = k == Px ? int(v) : 0;
    }
    int Resolve(int containing, int fallback) const {
        return kind == Px ? px : kind == Percent ? int(value * containing / 100) : fallback;
    }
    bool IsAuto() const { return kind == Auto; }
    bool operator==(const Length& o) const {
        return kind == o.kind && (kind == Percent ? value == o.value : px == o.px);
    }
    bool operator!=(const Length& o) const { return !(*this == o); }
};

struct Edges {
    int top = 0, right = 0, bottom = 0, left = 0;
    bool operator==(const Edges& o) const {
        return top == o.top && right == o.right && bottom == o.bottom && left == o.left;
    }
    bool operator!=(const Edges& o) const { return !(*this == o); }
};

// Four lengths of a box's sides (margins may be auto; margins and padding may be percentages of
// the containing block's width).
struct LengthEdges {
    Length top, right, bottom, left;
    // Pixels against a containing width; auto gives fallback.
    Edges Resolve(int containing, int fallback = 0) const {
        return Edges{top.Resolve(containing, fallback), right.Resolve(containing, fallback),
                     bottom.Resolve(containing, fallback), left.Resolve(containing, fallback)};
    }
    bool operator==(const LengthEdges& o) const {
        return top == o.top && right == o.right && bottom == o.bottom && left == o.left;
    }
    bool operator!=(const LengthEdges& o) const { return !(*this == o); }
};

enum class Position : uint8_t { Static, Relative, Absolute, Fixed };
enum class Float : uint8_t { None, Left, Right };
enum class Clear : uint8_t { None, Left, Right, Both };
enum class Overflow : uint8_t { Visible, Hidden, Auto, Scroll };
enum class WhiteSpace : uint8_t { Normal, Nowrap, Pre, PreWrap, PreLine };
enum class VerticalAlign : uint8_t { Baseline, Middle, Top, Bottom, TextTop, TextBottom, Sub, Super, Length };
enum class BorderStyle : uint8_t { None, Solid, Dashed, Dotted, Double, Groove, Ridge, Inset, Outset };
enum class ListStyle : uint8_t { None, Disc, Circle, Square, Decimal, LowerAlpha, UpperAlpha, LowerRoman, UpperRoman };
enum class Repeat : uint8_t { Repeat, RepeatX, RepeatY, NoRepeat };
enum class Cursor : uint8_t { Auto, Default, Pointer, Text, Move, Wait, Help, NotAllowed };
enum class FlexDirection : uint8_t { Row, RowReverse, Column, ColumnReverse };
enum class FlexWrap : uint8_t { Nowrap, Wrap, WrapReverse };
enum class Justify : uint8_t { FlexStart, FlexEnd, Center, SpaceBetween, SpaceAround, SpaceEvenly };
// align-items / align-self / align-content; Auto only for align-self (take the parent's).
enum class FlexAlign : uint8_t { Auto, Stretch, FlexStart, FlexEnd, Center, Baseline, SpaceBetween, SpaceAround };

// background-size: auto, cover, contain or two lengths (each may be auto).
struct BackgroundSize {
    enum Kind : uint8_t { Auto, Cover, Contain, Lengths } kind = Auto;
    Length width, height;
    bool operator==(const BackgroundSize& o) const { return kind == o.kind && width == o.width && height == o.height; }
};

// Computed style of an element as the layout and paint use it; colours are 0xAARRGGBB, alpha 0
// meaning none. Cooked from libcss's computed values (Cascade::Cook); the few properties libcss
// does not know (gap, border-radius, background-size) come from our own pass over the sheets
// (ExtraCascade).
struct Style {
    // What the layout asks of nearly every box comes first, together.
    Display display = Display::Inline;
    Position position = Position::Static;
    Float floating = Float::None;
    Clear clear = Clear::None;
    Overflow overflowX = Overflow::Visible, overflowY = Overflow::Visible;
    WhiteSpace whiteSpace = WhiteSpace::Normal;
    VerticalAlign verticalAlign = VerticalAlign::Baseline;
    Align align = Align::Left;
    bool hidden = false;          // visibility: hidden or collapse
    bool borderBox = false;       // box-sizing: border-box
    bool bold = false;
    bool italic = false;
    bool pre = false;             // whitespace kept (pre, pre-wrap)
    bool underline = false;       // propagates to descendants' text, as browsers draw it
    bool lineThrough = false;
    bool overline = false;
    bool zAuto = true;
    int fontSize = 16;
    int fontFamily = 0;           // FontFamilyName's index; 0: the view's default face
    // line-height: lineHeightPx >= 0 is pixels; else lineHeightFactor times the font size, or the
    // font's own line height when the factor is 0 (normal).
    int lineHeightPx = -1;
    float lineHeightFactor = 0;

    // Box model. Widths and heights: auto; maxWidth/maxHeight auto means none.
    LengthEdges margin, padding;
    Edges border;                 // used widths (0 where the style is none or hidden)
    Length width, height, minWidth, minHeight, maxWidth, maxHeight;
    int letterSpacing = 0;
    int wordSpacing = 0;
    uint32_t color = 0xFF000000;
    uint32_t background = 0;

    float opacity = 1;
    int zIndex = 0;
    LengthEdges offset;           // top, right, bottom, left (auto unless set)
    BorderStyle borderStyle[4] = {BorderStyle::None, BorderStyle::None, BorderStyle::None, BorderStyle::None};
    uint32_t borderColors[4] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};  // top right bottom left
    uint32_t borderColor = 0xFF000000;  // the top's, what old callers draw with
    // border-radius: top-left, top-right, bottom-right, bottom-left; px, or a negative number for
    // a percentage (-50 is 50%: of the border box's width across, of its height down).
    int radius[4] = {0, 0, 0, 0};

    // Text.
    int verticalShift = 0;        // VerticalAlign::Length: pixels up
    Length textIndent;
    ListStyle listStyle = ListStyle::Disc;
    bool listInside = false;
    Cursor cursor = Cursor::Auto;

    // Background.
    std::string backgroundImage;  // absolute URL, empty for none
    Repeat backgroundRepeat = Repeat::Repeat;
    Length backgroundX{Length::Percent, 0}, backgroundY{Length::Percent, 0};
    BackgroundSize backgroundSize;

    // Tables.
    bool borderCollapse = false;
    bool captionBottom = false;
    bool fixedTableLayout = false;
    int borderSpacingX = 0, borderSpacingY = 0;

    // Flex containers and items.
    FlexDirection flexDirection = FlexDirection::Row;
    FlexWrap flexWrap = FlexWrap::Nowrap;
    Justify justifyContent = Justify::FlexStart;
    FlexAlign alignItems = FlexAlign::Stretch;
    FlexAlign alignSelf = FlexAlign::Auto;
    FlexAlign alignContent = FlexAlign::Stretch;
    bool flexBasisContent = false;
    float flexGrow = 0, flexShrink = 1;
    Length flexBasis;             // auto: the item's width or height
    int order = 0;
    int rowGap = 0, columnGap = 0;

    bool IsBlockLevel() const {
        return display == Display::Block || display == Display::ListItem || display == Display::Table ||
               display == Display::Flex;
    }
    bool IsAtomicInline() const {
        return display == Display::InlineBlock || display == Display::InlineTable || display == Display::InlineFlex;
    }
    bool IsPositioned() const { return position != Position::Static; }
    bool IsOutOfFlow() const { return position == Position::Absolute || position == Position::Fixed; }
    bool ClipsX() const { return overflowX != Overflow::Visible; }
    bool ClipsY() const { return overflowY != Overflow::Visible; }

    bool operator==(const Style& o) const;
    bool operator!=(const Style& o) const { return !(*this == o); }
};

// CSS's initial values: the style of a box not styled yet.
const Style& InitialStyle();

// Interned font-family names: the first family of a font-family list that the view can draw with,
// as an index (0 is the default face).
int InternFontFamily(const std::wstring& name);
const std::wstring& FontFamilyName(int index);

// One declaration list, in order.
struct Declarations {
    std::vector<std::pair<std::string, std::string>> items;
};

Declarations ParseDeclarations(const std::string& text);
bool ParseColor(const std::string& text, uint32_t& color);

}  // namespace webview
