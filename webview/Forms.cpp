/*
 * Gives HTML form controls their behaviour inside a view: per-node control state (edited value,
 * caret and anchor, checked flag, chosen option) is created lazily in the view's FormState and
 * found from a bare node through a static registry of all live FormStates. Focus moves through
 * MoveFocus, which fires change, blur and focus through the script's forms.fire and checks after
 * each event that the view and focus survived. Key, character and mouse messages reach text
 * editing (selection, words, clipboard, maxlength, Enter to submit), radio and select navigation,
 * and a scrolling drop-down list whose geometry OpenPopup stores for painting, hit testing and the
 * wheel. Clicks run in two halves: BeginFormClick toggles checkboxes and radios before listeners
 * run, and EndFormClick reverts a prevented click or performs the default action. Submission
 * gathers name/value pairs, percent-encodes them in the page's code page and navigates by GET or
 * POST.
 */
#include "Forms.h"

#include <duktape/duktape.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "FormControls.h"
#include "Script.h"
#include "ScriptEvents.h"
#include "Text.h"
#include "View.h"

namespace webview {

namespace {

// Each FormState adds itself on construction and removes itself on destruction, so FindControl and
// IsFocusedControl can search every view's state from a node alone. A function-local static exists
// before the first constructor pushes into it.
std::vector<FormState*>& Registry() {
    static std::vector<FormState*> list;
    return list;
}

// Presence test: only GetAttr's return decides and the value read is discarded.
bool Has(dom_node* n, const char* attr) {
    std::string v;
    return dom::GetAttr(n, attr, &v);
}

bool Disabled(dom_node* n) {
    return Has(n, "disabled");
}

std::wstring AttrW(dom_node* n, const char* attr) {
    return Utf8ToWide(dom::Attr(n, attr));
}

// Returns the node's state, creating it on first use; a node KindOf rejects gets no entry and
// yields null. The map is keyed by the raw pointer, while the entry holds its own NodeRef and the
// kind found at creation.
ControlState* Get(WvView* v, dom_node* n) {
    auto& map = v->forms.controls;
    auto it = map.find(n);
    if (it != map.end()) return it->second.get();
    ControlKind k = KindOf(n);
    if (k == ControlKind::None) return nullptr;
    std::unique_ptr<ControlState> s(new ControlState);
    s->node = NodeRef::Share(n);
    s->kind = k;
    ControlState* p = s.get();
    map[n] = std::move(s);
    return p;
}

// What the value is before anyone edits it.
std::wstring DefaultValue(dom_node* n, ControlKind k) {
    // A textarea's default is its current text content, so changes to its children show until the
    // user edits.
    if (k == ControlKind::Textarea) return Utf8ToWide(dom::TextContent(n));
    std::wstring v = AttrW(n, "value");
    // Single-line kinds and hidden inputs drop CR and LF from the attribute: a value of "a", LF,
    // "b" reads as "ab".
    if (IsTextKind(k) || k == ControlKind::Hidden) v.erase(std::remove_if(v.begin(), v.end(), [](wchar_t c) {
        return c == L'\r' || c == L'\n';
    }), v.end());
    // Without a value attribute a checkbox or radio reports "on"; value="" is present and keeps
    // the empty string.
    if ((k == ControlKind::Checkbox || k == ControlKind::Radio) && !Has(n, "value")) return L"on";
    // A range whose value is missing or empty reads as "50".
    if (k == ControlKind::Range && v.empty()) return L"50";
    return v;
}

// Once edited, the stored value wins; before that the default is recomputed on every call.
// FindControl is used rather than Get, so reading creates no state.
std::wstring TextOf(WvView*, dom_node* n) {
    const ControlState* s = FindControl(n);
    if (s && s->valueDirty) return s->value;
    return DefaultValue(n, KindOf(n));
}

// A text control's state with its value loaded, ready to edit. Until edited, the value is the
// attribute's (or the textarea's text) as it is now.
ControlState* Editable(WvView* v, dom_node* n) {
    // Before the first edit each call reloads the value, and caret and anchor are clamped because
    // the default may have shrunk since they were set: a caret of 10 over a value now "abc"
    // becomes 3.
    ControlState* s = Get(v, n);
    if (!s) return nullptr;
    if (!s->valueDirty) s->value = DefaultValue(n, s->kind);
    s->caret = std::min(s->caret, s->value.size());
    s->anchor = std::min(s->anchor, s->value.size());
    return s;
}

// Result of the forms prelude's last fire() (the natives' result() records it).
int g_fireOutcome = 0;

// Calls forms.fire with node, type and both flags and returns the outcome bits the script reports
// through SetFireOutcome, which callers test against EventDefaultPrevented. The outcome is zeroed
// first so an unreported call reads as not prevented; with no view, script or node the result is
// 0. keep holds the node while listeners run.
int Fire(WvView* v, dom_node* n, const char* type, bool bubbles, bool cancelable) {
    if (!v || !v->script || !n) return 0;
    g_fireOutcome = 0;
    NodeRef keep = NodeRef::Share(n);
    v->script->Call("forms", "fire", [&](duk_context* ctx) {
        PushNode(ctx, n);
        duk_push_string(ctx, type);
        duk_push_boolean(ctx, bubbles);
        duk_push_boolean(ctx, cancelable);
        return 4;
    });
    return g_fireOutcome;
}

// Controls are focusable unless hidden or disabled; other elements need an href on a link or any
// tabindex, even -1, which TabOrder filters later.
bool Focusable(dom_node* n) {
    if (!dom::IsElement(n)) return false;
    std::string tag = dom::Tag(n);
    ControlKind k = KindOf(n);
    if (k != ControlKind::None) return k != ControlKind::Hidden && !Disabled(n);
    if (tag == "a" && Has(n, "href")) return true;
    return Has(n, "tabindex");
}

// A form= attribute decides alone: if it names no element or a non-form, the control has no form
// and ancestors are not consulted.
NodeRef FormOf(WvView* v, dom_node* n) {
    std::string id;
    if (dom::GetAttr(n, "form", &id)) {
        dom_node* f = v->doc.ElementById(id);
        return f && dom::Tag(f) == "form" ? NodeRef::Share(f) : NodeRef();
    }
    for (NodeRef p = dom::ParentElement(n); p; p = dom::ParentElement(p.get()))
        if (dom::Tag(p.get()) == "form") return p;
    return NodeRef();
}

// The radios of n's group: same name, same form (or both outside any form).
std::vector<NodeRef> RadioGroup(WvView* v, dom_node* n) {
    // An unnamed radio is a group of one. Named radios are searched in the owner form's subtree,
    // or the body when there is no owner, and the list includes n itself in document order; with
    // no body it is empty.
    std::vector<NodeRef> out;
    std::string name = dom::Attr(n, "name");
    if (name.empty()) {
        out.push_back(NodeRef::Share(n));
        return out;
    }
    NodeRef form = FormOf(v, n);
    dom_node* root = form ? form.get() : v->doc.Body();
    if (!root) return out;
    dom::Descendants(root, [&](dom_node* e) {
        return KindOf(e) == ControlKind::Radio && dom::Attr(e, "name") == name && FormOf(v, e).get() == form.get();
    }, out);
    return out;
}

// Marks the state dirty so attributes no longer decide. Checking a radio unchecks the rest of its
// group; unchecking one leaves the others alone.
void SetChecked(WvView* v, dom_node* n, bool on) {
    ControlState* s = Get(v, n);
    if (!s) return;
    // Boxes whose state changed are styled again (:checked).
    auto set = [v](ControlState* c, bool value) {
        // Read before the write so a restyle is requested only when the visible state flips.
        bool was = IsChecked(c, c->node.get());
        c->checked = value;
        c->checkedDirty = true;
        if (was != value) NodeChanged(v, c->node.get(), ChangeKind::Attribute);
    };
    set(s, on);
    if (on && s->kind == ControlKind::Radio)
        for (NodeRef& r : RadioGroup(v, n))
            if (r.get() != n)
                if (ControlState* o = Get(v, r.get())) set(o, false);
    v->dirty = true;
}

void ClosePopup(WvView* v) {
    if (!v->forms.popup) return;
    v->forms.popup = NodeRef();
    v->forms.popupHover = -1;
    v->dirty = true;
}

// The change event of a text control whose value moved since it was focused.
void CommitText(WvView* v, dom_node* n) {
    ControlState* s = Get(v, n);
    // Nothing fires for a control never edited, or whose value is back to what it was at focus.
    if (!s || !IsTextKind(s->kind) || !s->valueDirty || s->value == s->valueAtFocus) return;
    // The baseline moves before the event, so a listener that commits the same control again fires
    // no second change.
    s->valueAtFocus = s->value;
    Fire(v, n, "change", true, false);
}

// The new focus is recorded and the popup closed before any event, so listeners see the new focus.
// The old control's change and blur fire next; focus fires on the new one only if the view
// survived and no listener moved focus meanwhile. Focusing the current node does nothing.
void MoveFocus(WvView* v, dom_node* n) {
    FormState& f = v->forms;
    if (f.focus.get() == n) return;
    NodeRef old = f.focus;
    f.focus = n ? NodeRef::Share(n) : NodeRef();
    ClosePopup(v);
    if (v->render.SetFocus(n)) MarkLayout(v);
    v->dirty = true;
    if (ControlState* s = n ? Get(v, n) : nullptr) {
        if (IsTextKind(s->kind)) {
            // A text control's change baseline is taken at focus and the caret put at the end with
            // no selection.
            std::wstring value = TextOf(v, n);
            s->valueAtFocus = value;
            s->caret = s->anchor = value.size();
        }
    }
    if (old) {
        CommitText(v, old.get());
        if (ViewAlive(v)) Fire(v, old.get(), "blur", false, false);
    }
    if (n && ViewAlive(v) && f.focus.get() == n) Fire(v, n, "focus", false, false);
}

// Indexes outside the option list are ignored. input then change fire only when the selection
// moved; change is skipped if an input listener destroyed the view.
void ChooseOption(WvView* v, dom_node* select, int index) {
    ControlState* s = Get(v, select);
    if (!s) return;
    std::vector<NodeRef> opts = OptionsOf(select);
    if (index < 0 || index >= (int)opts.size()) return;
    int before = SelectedIndex(s, select);
    Choose(s, opts, index);
    // A restyle or repaint shows the new label; its width does not change.
    v->dirty = true;
    if (before != index) {
        Fire(v, select, "input", true, false);
        if (ViewAlive(v)) Fire(v, select, "change", true, false);
    }
}

// Scrolls the open list so that its highlighted row shows.
void ShowHover(FormState& f, int count) {
    // Keeps the hover inside the shown rows and popupFirst within 0..count - popupVisible.
    // Example: 30 options, 20 visible, hover 25, first 0 gives first 25 - 20 + 1 = 6, under the
    // cap of 10. A hover of -1 only clamps.
    int maxFirst = std::max(0, count - f.popupVisible);
    if (f.popupHover >= 0 && f.popupHover < f.popupFirst) f.popupFirst = f.popupHover;
    if (f.popupHover >= f.popupFirst + f.popupVisible) f.popupFirst = f.popupHover - f.popupVisible + 1;
    f.popupFirst = std::max(0, std::min(maxFirst, f.popupFirst));
}

// At most this many rows show at once; a longer list scrolls.
const int kPopupRows = 20;

// Nothing opens for a select with no options or no box. Rows are the select's height less 2,
// clamped to 16..24: a 22-pixel select gives 20-pixel rows.
void OpenPopup(WvView* v, dom_node* select) {
    std::vector<NodeRef> opts = OptionsOf(select);
    RECT box{};
    if (opts.empty() || !NodeBox(v, select, &box)) return;
    FormState& f = v->forms;
    int row = std::max(16, (int)(box.bottom - box.top) - 2);
    row = std::min(row, 24);
    int count = (int)opts.size();
    // Below the select when the list fits there, else on the side with more room.
    int below = v->height - (box.bottom - v->scrollY) - 2, above = box.top - v->scrollY - 2;
    // The box is in document coordinates, so subtracting scrollY gives client-space room below and
    // above.
    int want = std::min(count, kPopupRows);
    // Example: 30 options, 20-pixel rows, 300 pixels below, 500 above: 20 wanted rows need 400,
    // which does not fit below, and below is smaller, so the list opens upward with min(20, 500 /
    // 20) = 20 rows, 402 pixels tall with its border.
    bool down = want * row <= below || below >= above;
    // At least one row shows even when neither side has room for one.
    int rows = std::max(1, std::min(want, (down ? below : above) / row));
    int h = row * rows + 2;
    int top = down ? box.bottom - v->scrollY : box.top - v->scrollY - h;
    // popupRect is in client coordinates, matching the points FormMouse and FormWheel receive.
    f.popup = NodeRef::Share(select);
    f.popupRow = row;
    f.popupVisible = rows;
    f.popupFirst = 0;
    f.popupRect = RECT{box.left, top, box.right, top + h};
    // The highlight starts on the selected option, or -1 with none, and ShowHover scrolls it into
    // view.
    f.popupHover = SelectedIndex(Get(v, select), select);
    ShowHover(f, count);
    v->dirty = true;
}

// Declared ahead because Enter in a text field submits from EditKey.
void SubmitForm(WvView* v, dom_node* form, dom_node* submitter, bool fireEvent);

// What a click on n does to controls, run as the user's click would (listeners, then defaults).
void SyntheticClick(WvView* v, dom_node* n) {
    // The checkbox or radio flips before listeners run so they read the new state; a prevented
    // default makes EndFormClick restore it. EndFormClick is skipped if the view died during
    // dispatch.
    FormClick c = BeginFormClick(v, n);
    int r = DispatchMouse(v, n, "click", 0, 0, 0, 0, 1);
    if (ViewAlive(v)) EndFormClick(v, c, (r & EventDefaultPrevented) != 0);
}

// The form's controls in document order: those inside it and those elsewhere that name it (form=).
std::vector<NodeRef> ControlsOf(WvView* v, dom_node* form) {
    // Without an id no other element can name the form, so only descendants count. With one, the
    // whole document is scanned and FormOf decides, which also drops descendants whose form= names
    // another form.
    std::vector<NodeRef> list;
    dom_node* root = v->doc.Root();
    std::string id = dom::Attr(form, "id");
    if (id.empty() || !root) {
        dom::Descendants(form, [](dom_node* e) { return KindOf(e) != ControlKind::None; }, list);
        return list;
    }
    dom::Descendants(root, [&](dom_node* e) {
        return KindOf(e) != ControlKind::None && FormOf(v, e).get() == form;
    }, list);
    return list;
}

// Reset is cancelable. Dropping each control's state makes values, checks and choices fall back to
// their attributes; layout is redone since widths may change.
void ResetForm(WvView* v, dom_node* form) {
    if (Fire(v, form, "reset", true, true) & EventDefaultPrevented) return;
    for (NodeRef& n : ControlsOf(v, form)) v->forms.controls.erase(n.get());
    v->dirty = true;
    MarkLayout(v);
}

// The label's control: for= names it, else the first one inside.
NodeRef LabelTarget(WvView* v, dom_node* label) {
    // A for= naming a missing element or a non-control gives no target, without looking inside the
    // label; otherwise the search stops at the first control descendant.
    std::string id;
    if (dom::GetAttr(label, "for", &id)) {
        dom_node* n = v->doc.ElementById(id);
        return n && KindOf(n) != ControlKind::None ? NodeRef::Share(n) : NodeRef();
    }
    std::vector<NodeRef> list;
    dom::Descendants(label, [](dom_node* e) { return KindOf(e) != ControlKind::None; }, list, 1);
    return list.empty() ? NodeRef() : list[0];
}

// Every focusable element with a box, in document order.
std::vector<NodeRef> TabOrder(WvView* v) {
    // Order is document order only; a positive tabindex moves nothing forward. Only the exact
    // string "-1" excludes an element, as does having no box or being hidden by style.
    std::vector<NodeRef> list, out;
    dom_node* root = v->doc.Body();
    if (!root) return out;
    dom::Descendants(root, [](dom_node* e) { return Focusable(e); }, list);
    for (NodeRef& n : list) {
        Box* b = v->render.BoxOf(n.get());
        if (b && b->style->display != Display::None && !b->style->hidden && dom::Attr(n.get(), "tabindex") != "-1")
            out.push_back(n);
    }
    return out;
}

bool Shift() {
    // GetKeyState sets the high bit, making the value negative, when the key was down as the
    // current message was posted.
    return GetKeyState(VK_SHIFT) < 0;
}
bool Ctrl() {
    return GetKeyState(VK_CONTROL) < 0;
}

bool IsLow(wchar_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Caret moves step over whole surrogate pairs.
size_t Left(const std::wstring& t, size_t i) {
    // Example: with a pair at units 1 and 2, Left(3) is 1 and Right(1) is 3; Left(0) stays 0 and
    // Right at the end returns the length.
    if (!i) return 0;
    --i;
    if (i && IsLow(t[i])) --i;
    return i;
}
size_t Right(const std::wstring& t, size_t i) {
    if (i >= t.size()) return t.size();
    ++i;
    if (i < t.size() && IsLow(t[i])) ++i;
    return i;
}

// Replaces the selection with text, leaves the caret after it with no selection, and fires input.
// Line breaks are dropped except in a textarea.
void Insert(WvView* v, ControlState* s, const std::wstring& text) {
    size_t a = std::min(s->anchor, s->caret), b = std::max(s->anchor, s->caret);
    std::wstring add = text;
    std::string max;
    if (s->kind != ControlKind::Textarea) {
        add.erase(std::remove_if(add.begin(), add.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }), add.end());
    }
    // maxlength counts UTF-16 units left once the selection is removed: limit 5, value "abcd" with
    // one unit selected leaves 5 - 3 = 2, so a paste of "xyz" inserts "xy". A value already at the
    // limit leaves no room, a maxlength strtol reads as 0 admits nothing, and a negative one sets
    // no limit.
    if (dom::GetAttr(s->node.get(), "maxlength", &max)) {
        long limit = strtol(max.c_str(), nullptr, 10);
        if (limit >= 0) {
            size_t room = (size_t)limit > s->value.size() - (b - a) ? (size_t)limit - (s->value.size() - (b - a)) : 0;
            if (add.size() > room) add.resize(room);
        }
    }
    // With nothing to insert and nothing selected the value stays and no input fires.
    if (add.empty() && a == b) return;
    s->value.replace(a, b - a, add);
    s->valueDirty = true;
    s->caret = s->anchor = a + add.size();
    v->dirty = true;
    Fire(v, s->node.get(), "input", true, false);
}

// On success the clipboard owns the memory; it is freed here only when locking or SetClipboardData
// fails. The size includes the terminating null.
void CopyText(WvView* v, const std::wstring& text) {
    if (!OpenClipboard(v->host)) return;
    EmptyClipboard();
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    if (mem) {
        if (void* p = GlobalLock(mem)) {
            memcpy(p, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
            GlobalUnlock(mem);
            if (!SetClipboardData(CF_UNICODETEXT, mem)) GlobalFree(mem);
        } else {
            GlobalFree(mem);
        }
    }
    CloseClipboard();
}

std::wstring PastedText(WvView* v) {
    std::wstring out;
    // Empty when the clipboard cannot be opened or holds no Unicode text.
    if (!OpenClipboard(v->host)) return out;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(h))) {
            out = p;
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    // Line breaks as the textarea keeps them (a field drops them on insertion).
    out.erase(std::remove(out.begin(), out.end(), L'\r'), out.end());
    return out;
}

bool ReadOnly(dom_node* n) {
    // Either attribute blocks changes; caret moves and selection still work.
    return Has(n, "readonly") || Disabled(n);
}

// Words: runs of letters and digits; each CJK character is a word of its own.
bool WordChar(wchar_t c) {
    // Every unit at or above 0x80 counts, so accented letters join their neighbours; callers split
    // ideographs off.
    return iswalnum(c) || c == L'_' || c >= 0x80;
}
bool Ideograph(wchar_t c) {
    return c >= 0x2E80 && c < 0xD800;
}
// Example in "foo bar": WordStart(t, 5) is 4 and WordEnd(t, 5) is 7. An ideograph at i gives the
// span i..i+1.
size_t WordStart(const std::wstring& t, size_t i) {
    if (i < t.size() && Ideograph(t[i])) return i;
    while (i > 0 && WordChar(t[i - 1]) && !Ideograph(t[i - 1])) --i;
    return i;
}
size_t WordEnd(const std::wstring& t, size_t i) {
    if (i < t.size() && Ideograph(t[i])) return i + 1;
    while (i < t.size() && WordChar(t[i]) && !Ideograph(t[i])) ++i;
    return i;
}

// Start and end of the line (between newlines) holding i.
size_t LineStart(const std::wstring& t, size_t i) {
    while (i > 0 && t[i - 1] != L'\n') --i;
    // Example in "ab", LF, "cd": LineStart(t, 4) is 3 and LineEnd(t, 4) is 5.
    return i;
}
size_t LineEnd(const std::wstring& t, size_t i) {
    while (i < t.size() && t[i] != L'\n') ++i;
    return i;
}

// Handles a key-down in a text control whose value Editable has loaded; true means consumed. a and
// b are the selection bounds from before the switch, and move() keeps the anchor while Shift is
// held so the selection extends.
bool EditKey(WvView* v, ControlState* s, unsigned vk) {
    std::wstring& t = s->value;
    bool shift = Shift(), multi = s->kind == ControlKind::Textarea;
    size_t a = std::min(s->anchor, s->caret), b = std::max(s->anchor, s->caret);
    auto move = [&](size_t to) {
        s->caret = to;
        if (!shift) s->anchor = to;
        v->dirty = true;
    };
    switch (vk) {
    case VK_LEFT:
        if (Ctrl()) {
            // To the start of this word or the one before.
            size_t i = s->caret;
            while (i > 0 && !WordChar(t[i - 1])) --i;
            // Separators before the caret are skipped first; an ideograph is stepped over alone,
            // otherwise the caret goes to its word's start.
            move(i > 0 && Ideograph(t[i - 1]) ? i - 1 : WordStart(t, i));
        } else {
            // Without Shift a selection collapses to its start instead of moving a character.
            move(!shift && a != b ? a : Left(t, s->caret));
        }
        return true;
    case VK_RIGHT:
        if (Ctrl()) {
            // Example in "foo bar" from 0: the word ends at 3 and the space is skipped, landing at
            // 4.
            size_t i = WordEnd(t, s->caret);
            while (i < t.size() && !WordChar(t[i])) ++i;
            move(i);
        } else {
            move(!shift && a != b ? b : Right(t, s->caret));
        }
        return true;
    // Home and End act per line in a textarea unless Ctrl is held, and on the whole text
    // otherwise.
    case VK_HOME: move(multi && !Ctrl() ? LineStart(t, s->caret) : 0); return true;
    case VK_END: move(multi && !Ctrl() ? LineEnd(t, s->caret) : t.size()); return true;
    case VK_UP:
    case VK_DOWN: {
        if (!multi) return true;  // a field keeps them: the page does not scroll
        Box* box = v->render.BoxOf(s->node.get());
        RECT rc{};
        if (box && NodeBox(v, s->node.get(), &rc)) {
            // With a layout, the move follows wrapped visual lines.
            move(TextareaLineMove(v->memDc, rc, box, s->caret, vk == VK_UP ? -1 : 1));
            return true;
        }
        // Fallback over logical lines keeps the column, clamped to the target line's end. In
        // "abcd", LF, "xy" with the caret at 7 (column 2), Up gives min(0 + 2, 4) = 2; from 2,
        // Down gives min(4 + 1 + 2, 7) = 7. Up on the first line goes to 0, Down on the last to
        // the end.
        size_t start = LineStart(t, s->caret), col = s->caret - start;
        if (vk == VK_UP) {
            if (!start) move(0);
            else {
                size_t prev = LineStart(t, start - 1);
                move(std::min(prev + col, start - 1));
            }
        } else {
            size_t end = LineEnd(t, s->caret);
            if (end >= t.size()) move(t.size());
            else move(std::min(end + 1 + col, LineEnd(t, end + 1)));
        }
        return true;
    }
    case VK_BACK:
    case VK_DELETE:
        if (ReadOnly(s->node.get())) return true;
        // Without a selection the span widens by one character, a whole pair if needed; at the
        // matching end of the text nothing is deleted.
        if (a == b) {
            if (vk == VK_BACK) a = Left(t, a);
            else b = Right(t, b);
        }
        if (a == b) return true;
        // The span becomes the selection, so Insert with empty text removes it and fires input.
        s->anchor = a;
        s->caret = b;
        Insert(v, s, L"");
        return true;
    case 'A':
        if (!Ctrl()) return false;
        s->anchor = 0;
        s->caret = t.size();
        v->dirty = true;
        return true;
    case 'C':
    case 'X':
        if (!Ctrl()) return false;
        // A password's text stays in its field.
        if (a != b && s->kind != ControlKind::Password) {
            // Cut deletes only when editable; a read-only control still copies.
            CopyText(v, t.substr(a, b - a));
            if (vk == 'X' && !ReadOnly(s->node.get())) Insert(v, s, L"");
        }
        return true;
    case 'V':
        if (!Ctrl()) return false;
        if (!ReadOnly(s->node.get())) Insert(v, s, PastedText(v));
        return true;
    case VK_RETURN:
        if (multi) return true;  // the character inserts the line break
        {
            // Enter outside any form does nothing. change fires before submitting so listeners see
            // the committed value.
            NodeRef form = FormOf(v, s->node.get());
            if (!form) return true;
            CommitText(v, s->node.get());
            if (!ViewAlive(v)) return true;
            // The form's first submit button is clicked, as if by the user.
            std::vector<NodeRef> buttons;
            // Only the first submit-kind descendant counts; if it is disabled, Enter does nothing
            // even when later buttons are enabled.
            dom::Descendants(form.get(), [](dom_node* e) { return KindOf(e) == ControlKind::Submit; }, buttons, 1);
            if (!buttons.empty()) {
                if (!Disabled(buttons[0].get())) SyntheticClick(v, buttons[0].get());
                return true;
            }
            // Without a button, only a form of one field submits on Enter.
            std::vector<NodeRef> fields;
            // The search stops at two matches, enough to tell the form has more than one field.
            // This submission has no submitter and fires submit.
            dom::Descendants(form.get(), [](dom_node* e) {
                ControlKind k = KindOf(e);
                return k == ControlKind::Text || k == ControlKind::Password;
            }, fields, 2);
            if (fields.size() == 1) SubmitForm(v, form.get(), nullptr, true);
        }
        return true;
    default:
        return false;
    }
}

// Bytes of a name or value in the page's code page, percent-encoded with spaces as '+'.
// Characters the code page lacks are sent as numeric character references.
void Encode(const std::wstring& text, unsigned cp, std::string& out) {
    // Example: U+20AC in a code page lacking it becomes the text "&#8364;", sent as
    // "%26%238364%3B".
    std::string bytes;
    if (cp == CP_UTF8) {
        bytes = WideToUtf8(text);
    } else {
        for (size_t i = 0; i < text.size(); ++i) {
            // A high surrogate followed by a low one converts as one character.
            size_t n = (i + 1 < text.size() && text[i] >= 0xD800 && text[i] <= 0xDBFF && IsLow(text[i + 1])) ? 2 : 1;
            char buf[16];
            BOOL lost = FALSE;
            int k = WideCharToMultiByte(cp, 0, text.data() + i, (int)n, buf, sizeof buf, nullptr, &lost);
            if (k <= 0 || lost) {
                // D83D DE00 combines to 0x10000 + (0x3D << 10) + 0x200 = 128512.
                unsigned code = n == 2 ? 0x10000 + (((unsigned)text[i] - 0xD800) << 10) + ((unsigned)text[i + 1] - 0xDC00)
                                       : (unsigned)text[i];
                bytes += "&#" + std::to_string(code) + ";";
            } else {
                bytes.append(buf, k);
            }
            i += n - 1;
        }
    }
    static const char hex[] = "0123456789ABCDEF";
    // Letters, digits and * - . _ pass; space becomes '+'; any other byte becomes %XX in
    // upper-case hex.
    for (unsigned char c : bytes) {
        if (isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') out += (char)c;
        else if (c == ' ') out += '+';
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}

// keep holds the form while submit listeners run; a prevented submit or destroyed view stops here.
void SubmitForm(WvView* v, dom_node* form, dom_node* submitter, bool fireEvent) {
    NodeRef keep = NodeRef::Share(form);
    if (fireEvent) {
        int r = Fire(v, form, "submit", true, true);
        if ((r & EventDefaultPrevented) || !ViewAlive(v)) return;
    }
    std::vector<NodeRef> list = ControlsOf(v, form);
    std::vector<std::pair<std::wstring, std::wstring>> pairs;
    for (NodeRef& ref : list) {
        dom_node* n = ref.get();
        ControlKind k = KindOf(n);
        std::wstring name = AttrW(n, "name");
        // Unnamed and disabled controls send nothing; only the control's own disabled attribute is
        // checked.
        if (name.empty() || Disabled(n)) continue;
        const ControlState* s = FindControl(n);
        switch (k) {
        case ControlKind::Checkbox:
        case ControlKind::Radio:
            // A checked box sends its value attribute, or "on" without one.
            if (IsChecked(s, n)) pairs.emplace_back(name, DefaultValue(n, k));
            break;
        case ControlKind::Submit:
            // Only the button that caused the submission sends its pair.
            if (n == submitter) pairs.emplace_back(name, AttrW(n, "value"));
            break;
        case ControlKind::Button:
        case ControlKind::Reset:
            break;
        case ControlKind::File:
            pairs.emplace_back(name, L"");
            break;
        case ControlKind::Select: {
            std::vector<NodeRef> opts = OptionsOf(n);
            // A multiple select reads its options' selected attributes and skips disabled options;
            // a single one uses SelectedIndex, so a choice kept in state counts.
            if (Has(n, "multiple")) {
                for (NodeRef& o : opts)
                    if (Has(o.get(), "selected") && !Disabled(o.get())) pairs.emplace_back(name, ControlValue(v, o.get()));
            } else {
                int i = SelectedIndex(s, n);
                if (i >= 0 && i < (int)opts.size()) pairs.emplace_back(name, ControlValue(v, opts[i].get()));
            }
            break;
        }
        case ControlKind::Textarea: {
            // Line breaks go out as CRLF: "a", LF, "b", CR LF, "c", CR, "d" gives each break as CR
            // LF.
            std::wstring t = TextOf(v, n), crlf;
            for (size_t i = 0; i < t.size(); ++i) {
                if (t[i] == L'\r') {
                    if (i + 1 < t.size() && t[i + 1] == L'\n') ++i;
                    crlf += L"\r\n";
                } else if (t[i] == L'\n') {
                    crlf += L"\r\n";
                } else {
                    crlf += t[i];
                }
            }
            pairs.emplace_back(name, crlf);
            break;
        }
        default:
            // Text, password, hidden and range send TextOf: the edited value or the default.
            pairs.emplace_back(name, TextOf(v, n));
            break;
        }
    }
    std::string data;
    for (auto& p : pairs) {
        if (!data.empty()) data += '&';
        Encode(p.first, v->forms.codePage, data);
        data += '=';
        Encode(p.second, v->forms.codePage, data);
    }
    // The submitter's formaction, formmethod or formtarget overrides the form's attribute when
    // present.
    auto pick = [&](const char* own, const char* formAttr) {
        std::string value;
        if (submitter && dom::GetAttr(submitter, own, &value)) return value;
        return dom::Attr(form, formAttr);
    };
    std::string action = Trim(pick("formaction", "action"));
    // An empty action submits to the document's own URL.
    std::string url = action.empty() ? v->doc.Url() : ResolveUrl(v->doc.Url(), action);
    // Only "post" in any case posts; any other method, missing included, is a GET. Only "_blank"
    // opens a new target.
    bool post = ToLower(Trim(pick("formmethod", "method"))) == "post";
    bool blank = ToLower(Trim(pick("formtarget", "target"))) == "_blank";
    if (post) {
        Navigate(v, url, WKE_NAVIGATION_FORM_SUBMIT, blank, &data);
        return;
    }
    // GET drops the URL's existing query and fragment, then appends the data; no pairs gives a URL
    // ending in "?".
    size_t cut = url.find_first_of("?#");
    if (cut != std::string::npos) url.erase(cut);
    Navigate(v, url + "?" + data, WKE_NAVIGATION_FORM_SUBMIT, blank);
}

// Index of a node among a list.
int IndexIn(const std::vector<NodeRef>& list, dom_node* n) {
    // Linear search; -1 when absent.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == n) return (int)i;
    return -1;
}

}  // namespace

// --- State. ------------------------------------------------------------------------------------

FormState::FormState() {
    Registry().push_back(this);
}

FormState::~FormState() {
    // Removes every copy of this pointer so lookups stop reaching the destroyed state.
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

// Drops control state, focus and popup; codePage, dragging and doubleClick are kept.
void FormState::Clear() {
    controls.clear();
    focus = NodeRef();
    popup = NodeRef();
    popupHover = -1;
}

// A button with a missing or unknown type is a submit button. An input with an unlisted or missing
// type is a text control, so "number" or "email" edit as text. The type is trimmed and lowercased
// first.
ControlKind KindOf(dom_node* n) {
    if (!n || !dom::IsElement(n)) return ControlKind::None;
    std::string tag = dom::Tag(n);
    if (tag == "select") return ControlKind::Select;
    if (tag == "textarea") return ControlKind::Textarea;
    std::string type = ToLower(Trim(dom::Attr(n, "type")));
    if (tag == "button") return type == "reset" ? ControlKind::Reset : type == "button" ? ControlKind::Button
                                                                                         : ControlKind::Submit;
    if (tag != "input") return ControlKind::None;
    if (type == "password") return ControlKind::Password;
    if (type == "checkbox") return ControlKind::Checkbox;
    if (type == "radio") return ControlKind::Radio;
    if (type == "button") return ControlKind::Button;
    if (type == "submit" || type == "image") return ControlKind::Submit;
    if (type == "reset") return ControlKind::Reset;
    if (type == "hidden") return ControlKind::Hidden;
    if (type == "file") return ControlKind::File;
    if (type == "range") return ControlKind::Range;
    return ControlKind::Text;
}

bool IsTextKind(ControlKind k) {
    return k == ControlKind::Text || k == ControlKind::Password || k == ControlKind::Textarea;
}

// Searches views in registration order, returning the first match; creates nothing.
const ControlState* FindControl(dom_node* n) {
    for (FormState* f : Registry()) {
        auto it = f->controls.find(n);
        if (it != f->controls.end()) return it->second.get();
    }
    return nullptr;
}

bool IsFocusedControl(dom_node* n) {
    for (FormState* f : Registry())
        if (f->focus.get() == n) return true;
    return false;
}

// Every option descendant in document order, including ones nested in other elements.
std::vector<NodeRef> OptionsOf(dom_node* select) {
    std::vector<NodeRef> out;
    dom::Descendants(select, [](dom_node* e) { return dom::Tag(e) == "option"; }, out);
    return out;
}

// A non-empty label attribute wins. Otherwise whitespace runs collapse to one space and leading
// and trailing ones go: "  Red", LF, " apple " gives "Red apple".
std::wstring OptionLabel(dom_node* option) {
    std::string label;
    if (dom::GetAttr(option, "label", &label) && !label.empty()) return Utf8ToWide(label);
    std::wstring t = Utf8ToWide(dom::TextContent(option)), out;
    bool space = false;
    for (wchar_t c : t) {
        if (iswspace(c)) {
            // Leading whitespace sets no pending space; trailing whitespace leaves one never
            // written.
            space = !out.empty();
            continue;
        }
        if (space) out += L' ';
        space = false;
        out += c;
    }
    return out;
}

// An out-of-range index records an explicit none instead of clearing, so SelectedIndex returns -1
// rather than falling back to selected attributes.
void Choose(ControlState* s, const std::vector<NodeRef>& options, int i) {
    bool in = i >= 0 && i < (int)options.size();
    s->chosen = in ? options[i] : NodeRef();
    s->chosenNone = !in;
}

// Precedence: explicit none gives -1; a chosen option still present gives its index; else the last
// option with a selected attribute (second and third marked gives 2); else 0 for a drop-down with
// options, -1 for a list box (multiple or size above 1) or no options.
int SelectedIndex(const ControlState* s, dom_node* select) {
    std::vector<NodeRef> opts = OptionsOf(select);
    if (s && s->chosenNone) return -1;
    if (s && s->chosen) {
        int i = IndexIn(opts, s->chosen.get());
        if (i >= 0) return i;
    }
    int found = -1;
    for (size_t i = 0; i < opts.size(); ++i)
        if (Has(opts[i].get(), "selected")) found = (int)i;
    if (found >= 0) return found;
    std::string size = dom::Attr(select, "size");
    bool list = Has(select, "multiple") || strtol(size.c_str(), nullptr, 10) > 1;
    return opts.empty() || list ? -1 : 0;
}

bool IsChecked(const ControlState* s, dom_node* n) {
    // Once script or the user sets the state it decides; before that the checked attribute does.
    return s && s->checkedDirty ? s->checked : Has(n, "checked");
}

// An option's value attribute is used even when empty, else its label. A select reports its
// selected option's value or an empty string; text kinds and hidden inputs their current text;
// other kinds their default.
std::wstring ControlValue(WvView* v, dom_node* n) {
    if (dom::Tag(n) == "option") {
        std::string value;
        return dom::GetAttr(n, "value", &value) ? Utf8ToWide(value) : OptionLabel(n);
    }
    ControlKind k = KindOf(n);
    if (k == ControlKind::Select) {
        std::vector<NodeRef> opts = OptionsOf(n);
        int i = SelectedIndex(FindControl(n), n);
        return i >= 0 && i < (int)opts.size() ? ControlValue(v, opts[i].get()) : std::wstring();
    }
    if (IsTextKind(k) || k == ControlKind::Hidden) return TextOf(v, n);
    return DefaultValue(n, k);
}

dom_node* FocusedNode(WvView* v) {
    return v ? v->forms.focus.get() : nullptr;
}

// --- View hooks. -------------------------------------------------------------------------------

void ResetForms(WvView* v) {
    v->forms.Clear();
}

// Sets the submission code page: charsets containing "gb" or equal to "cp936" give 936, those
// containing "big5" give 950, others UTF-8.
void SetFormCharset(WvView* v, const std::string& body, const std::string& contentType) {
    std::string cs = PageCharset(body, contentType);
    unsigned cp = CP_UTF8;
    if (cs.find("gb") != std::string::npos || cs == "cp936") cp = 936;
    else if (cs.find("big5") != std::string::npos) cp = 950;
    else if (cs.empty() && !body.empty()) {
        // Undeclared: GBK when the bytes are not UTF-8, as the page itself was read.
        size_t n = std::min<size_t>(body.size(), 65536);
        while (n > 0 && n < body.size() && ((unsigned char)body[n] & 0xC0) == 0x80) --n;
        // At most 64 KiB is checked, and the end backs off continuation bytes so a sequence cut by
        // the limit is not taken as invalid. MB_ERR_INVALID_CHARS makes any invalid sequence
        // return 0, choosing 936.
        if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, body.data(), (int)n, nullptr, 0) == 0) cp = 936;
    }
    v->forms.codePage = cp;
}

// A press in a text control puts the caret there (Shift extends the selection); in a list box it
// chooses the row (toggles it when the list takes several).
void PressIn(WvView* v, dom_node* n, int x, int y) {
    // The box is moved to client coordinates to match x and y.
    Box* b = v->render.BoxOf(n);
    RECT rc{};
    if (!b || !NodeBox(v, n, &rc)) return;
    OffsetRect(&rc, 0, -v->scrollY);
    ControlKind k = KindOf(n);
    if (IsTextKind(k)) {
        // A text kind always gets state, and Editable loads the value before the caret is placed.
        ControlState* s = Editable(v, n);
        s->caret = std::min(TextIndexAt(v->memDc, rc, b, x, y), s->value.size());
        if (!Shift()) s->anchor = s->caret;
        if (v->forms.doubleClick && k != ControlKind::Password) {
            // A double click selects the word under it.
            s->anchor = WordStart(s->value, s->caret);
            s->caret = WordEnd(s->value, s->caret);
        }
        // Dragging starts only on a single press, so mouse moves after a double click keep the
        // word selection.
        v->forms.dragging = !v->forms.doubleClick;
        v->dirty = true;
        return;
    }
    if (k != ControlKind::Select || ReadOnly(n)) return;
    int row = ListRowAt(v->memDc, rc, b, y);
    if (row < 0) return;
    // A single-choice list box chooses the row, firing only on change; a multiple one toggles the
    // option's selected attribute, which SubmitForm reads, and fires input and change every time.
    if (!Has(n, "multiple")) {
        ChooseOption(v, n, row);
        return;
    }
    std::vector<NodeRef> opts = OptionsOf(n);
    dom_node* o = opts[row].get();
    if (Has(o, "selected")) dom::RemoveAttr(o, "selected");
    else dom::SetAttr(o, "selected", "");
    v->dirty = true;
    Fire(v, n, "input", true, false);
    if (ViewAlive(v)) Fire(v, n, "change", true, false);
}

// Only when nothing has focus: the first focusable body element with autofocus gets it.
void AutoFocus(WvView* v) {
    dom_node* body = v->doc.Body();
    if (!body || v->forms.focus) return;
    std::vector<NodeRef> list;
    dom::Descendants(body, [](dom_node* e) { return Has(e, "autofocus") && Focusable(e); }, list, 1);
    if (list.empty()) return;
    CallbackScope scope;
    MoveFocus(v, list[0].get());
}

// Walks up from the hit node to the nearest focusable element; a disabled control met first
// cancels the press and focus stays. The press then places the caret or picks a row only if focus
// really moved to the target.
void FocusAt(WvView* v, dom_node* hit, int x, int y) {
    dom_node* target = nullptr;
    for (NodeRef n = hit ? NodeRef::Share(hit) : NodeRef(); n; n = dom::ParentElement(n.get())) {
        ControlKind k = KindOf(n.get());
        if (k != ControlKind::None && Disabled(n.get())) return;  // a disabled control takes no focus
        if (Focusable(n.get())) {
            target = n.get();
            break;
        }
    }
    if (target) {
        NodeRef keep = NodeRef::Share(target);
        MoveFocus(v, target);
        if (ViewAlive(v) && v->forms.focus.get() == target) PressIn(v, target, x, y);
        return;
    }
    // A click elsewhere blurs the focused control.
    MoveFocus(v, nullptr);
    // Anything else clicked still matches :focus until the next click, as before.
    if (ViewAlive(v) && v->render.SetFocus(hit)) MarkLayout(v);
}

// Finds the nearest control or label around the node and, for enabled checkboxes and radios,
// toggles before listeners run. For a radio it records whether it was checked and which member was
// (the last checked in document order), so a prevented click can restore the group.
FormClick BeginFormClick(WvView* v, dom_node* node) {
    FormClick c;
    for (NodeRef n = node ? NodeRef::Share(node) : NodeRef(); n; n = dom::ParentElement(n.get())) {
        if (KindOf(n.get()) != ControlKind::None || dom::Tag(n.get()) == "label") {
            c.control = n;
            break;
        }
    }
    dom_node* n = c.control.get();
    if (!n || Disabled(n)) return c;
    ControlKind k = KindOf(n);
    if (k == ControlKind::Checkbox) {
        c.wasChecked = IsChecked(FindControl(n), n);
        SetChecked(v, n, !c.wasChecked);
    } else if (k == ControlKind::Radio) {
        c.wasChecked = IsChecked(FindControl(n), n);
        for (NodeRef& r : RadioGroup(v, n))
            if (IsChecked(FindControl(r.get()), r.get())) c.radioWas = r;
        SetChecked(v, n, true);
    }
    return c;
}

// Returns false with no control, for a label lacking a usable target and for Text kind; otherwise
// true, disabled controls included.
bool EndFormClick(WvView* v, FormClick& c, bool prevented) {
    dom_node* n = c.control.get();
    if (!n) return false;
    if (Disabled(n)) return true;
    ControlKind k = KindOf(n);
    if (k == ControlKind::Checkbox || k == ControlKind::Radio) {
        // A prevented checkbox regains its old state; a prevented radio re-checks the previous
        // member, or unchecks itself when none was checked.
        if (prevented) {
            if (k == ControlKind::Checkbox) SetChecked(v, n, c.wasChecked);
            else if (c.radioWas) SetChecked(v, c.radioWas.get(), true);
            else SetChecked(v, n, false);
            return true;
        }
        // A radio already checked fires nothing; a checkbox always fires input then change.
        if (k == ControlKind::Checkbox || !c.wasChecked) {
            Fire(v, n, "input", true, false);
            if (ViewAlive(v)) Fire(v, n, "change", true, false);
        }
        return true;
    }
    if (prevented) return true;
    switch (k) {
    case ControlKind::Submit: {
        NodeRef form = FormOf(v, n);
        if (form) SubmitForm(v, form.get(), n, true);
        return true;
    }
    case ControlKind::Reset: {
        NodeRef form = FormOf(v, n);
        if (form) ResetForm(v, form.get());
        return true;
    }
    case ControlKind::Select: {
        std::string size = dom::Attr(n, "size");
        // List boxes have no popup; a drop-down's click toggles its list.
        if (Has(n, "multiple") || strtol(size.c_str(), nullptr, 10) > 1) return true;
        if (v->forms.popup.get() == n) ClosePopup(v);
        else OpenPopup(v, n);
        return true;
    }
    case ControlKind::None: {
        // A label: its control gets the focus and the click.
        NodeRef target = LabelTarget(v, n);
        // The target is focused when focusable and then clicked as by the user, running
        // BeginFormClick and EndFormClick on it, so a label for a checkbox toggles it.
        if (!target || Disabled(target.get())) return false;
        if (Focusable(target.get())) {
                    MoveFocus(v, target.get());
        }
        if (ViewAlive(v)) SyntheticClick(v, target.get());
        return true;
    }
    default:
        // Only ControlKind::Text leaves the click unclaimed.
        return k != ControlKind::Text;
    }
}

// An open list takes every key, Tab moves focus, otherwise the focused control's kind decides;
// true means the key was used.
bool FormKeyDown(WvView* v, unsigned vk) {
    FormState& f = v->forms;
    if (f.popup) {
        dom_node* sel = f.popup.get();
        int count = (int)OptionsOf(sel).size();
        switch (vk) {
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_HOME:
        case VK_END: {
            // Page keys move one less than the visible rows, at least 1: hover 5 with 20 visible,
            // PageDown gives 24, clamped to the last option. A hover of -1 moved down lands on 0.
            int page = std::max(1, f.popupVisible - 1);
            int to = vk == VK_UP ? f.popupHover - 1 : vk == VK_DOWN ? f.popupHover + 1 : vk == VK_PRIOR ? f.popupHover - page
                     : vk == VK_NEXT ? f.popupHover + page : vk == VK_HOME ? 0 : count - 1;
            f.popupHover = std::max(0, std::min(count - 1, to));
            ShowHover(f, count);
            v->dirty = true;
            return true;
        }
        case VK_RETURN: {
            // The list closes before choosing, so it is gone when input and change fire; a hover
            // of -1 chooses nothing.
            NodeRef keep = f.popup;
            int pick = f.popupHover;
            ClosePopup(v);
            ChooseOption(v, keep.get(), pick);
            return true;
        }
        case VK_ESCAPE: ClosePopup(v); return true;
        // Tab closes the list and falls through to move focus.
        case VK_TAB: ClosePopup(v); break;
        default: return true;
        }
    }
    if (vk == VK_TAB) {
        std::vector<NodeRef> order = TabOrder(v);
        if (order.empty()) return false;
        int at = IndexIn(order, f.focus.get()), n = (int)order.size();
        // Focus cycles: with 4 stops, Shift+Tab from 0 goes to 3 and Tab from 3 to 0. With focus
        // outside the order, Tab starts at the first and Shift+Tab at the last.
        int next = Shift() ? (at < 0 ? n - 1 : (at + n - 1) % n) : (at < 0 ? 0 : (at + 1) % n);
        dom_node* to = order[next].get();
        MoveFocus(v, to);
        // A text field reached by Tab has its whole text selected.
        if (ControlState* s = ViewAlive(v) && f.focus.get() == to ? Get(v, to) : nullptr)
            if (IsTextKind(s->kind)) {
                // Editable loads the value first so the selection spans the real length.
                Editable(v, to);
                s->anchor = 0;
                s->caret = s->value.size();
            }
        return true;
    }
    dom_node* n = f.focus.get();
    ControlState* s = n ? Get(v, n) : nullptr;
    if (!s) return false;
    switch (s->kind) {
    case ControlKind::Text:
    case ControlKind::Password:
    case ControlKind::Textarea:
        return EditKey(v, Editable(v, n), vk);
    case ControlKind::Checkbox:
        if (vk != VK_SPACE) return false;
        SyntheticClick(v, n);
        return true;
    case ControlKind::Radio: {
        if (vk == VK_SPACE) {
            SyntheticClick(v, n);
            return true;
        }
        // Arrows move to the group's previous or next radio and check it.
        int step = vk == VK_UP || vk == VK_LEFT ? -1 : vk == VK_DOWN || vk == VK_RIGHT ? 1 : 0;
        if (!step) return false;
        std::vector<NodeRef> group = RadioGroup(v, n);
        int at = IndexIn(group, n), count = (int)group.size();
        // A lone radio, or one missing from its group, consumes the arrow without moving.
        if (at < 0 || count < 2) return true;
        for (int k = 1; k < count; ++k) {
            // Adding count * k keeps the index non-negative: with 3 radios at 0 going back, k = 1
            // gives 2, k = 2 gives 1. Disabled members are skipped; the first enabled one is
            // focused and clicked.
            dom_node* to = group[(at + step * k + count * k) % count].get();
            if (Disabled(to)) continue;
            MoveFocus(v, to);
            if (ViewAlive(v) && f.focus.get() == to) SyntheticClick(v, to);
            break;
        }
        return true;
    }
    case ControlKind::Submit:
    case ControlKind::Reset:
    case ControlKind::Button:
    case ControlKind::File:
        if (vk != VK_SPACE && vk != VK_RETURN) return false;
        SyntheticClick(v, n);
        return true;
    case ControlKind::Select: {
        int i = SelectedIndex(s, n), count = (int)OptionsOf(n).size();
        // With nothing selected (i of -1), Up and Down both choose option 0.
        if (vk == VK_UP || vk == VK_LEFT) ChooseOption(v, n, std::max(0, i - 1));
        else if (vk == VK_DOWN || vk == VK_RIGHT) ChooseOption(v, n, std::min(count - 1, i + 1));
        else if (vk == VK_SPACE || vk == VK_F4) OpenPopup(v, n);
        else return false;
        return true;
    }
    default:
        return false;
    }
}

// Handles a typed character. An open list swallows it. Non-text controls claim Space and CR,
// already acted on at key-down, and refuse the rest.
bool FormChar(WvView* v, unsigned ch) {
    FormState& f = v->forms;
    if (f.popup) return true;
    dom_node* n = f.focus.get();
    ControlState* s = n ? Get(v, n) : nullptr;
    if (!s) return false;
    if (!IsTextKind(s->kind)) return s->kind != ControlKind::None && (ch == L' ' || ch == L'\r');
    // In a textarea CR becomes a line break; in a field EditKey already handled Enter.
    if (ch == L'\r') {
        if (s->kind != ControlKind::Textarea) return true;
        ch = L'\n';
    } else if (ch < 0x20 || ch == 0x7F) {
        return true;  // Backspace, Tab, Ctrl+letters: their keys did the work
    }
    if (ReadOnly(n)) return true;
    // A number field takes what a number is written with.
    if (ToLower(Trim(dom::Attr(n, "type"))) == "number" && !wcschr(L"0123456789.-+eE", (wchar_t)ch)) return true;
    // Typing goes through Insert, so maxlength and the input event apply as for pasting.
    Insert(v, Editable(v, n), std::wstring(1, (wchar_t)ch));
    return true;
}

// Returns true when the message was consumed. doubleClick is set from every message so PressIn,
// run for the same press, can see it.
bool FormMouse(WvView* v, unsigned message, int x, int y, unsigned flags) {
    FormState& f = v->forms;
    f.doubleClick = message == WM_LBUTTONDBLCLK;
    // While dragging, the caret follows the pointer and the anchor stays, extending the selection.
    if (f.dragging && message == WM_MOUSEMOVE && (flags & MK_LBUTTON)) {
        ControlState* s = f.focus ? Get(v, f.focus.get()) : nullptr;
        RECT rc{};
        Box* b = s ? v->render.BoxOf(f.focus.get()) : nullptr;
        if (!b || !IsTextKind(s->kind) || !NodeBox(v, f.focus.get(), &rc)) return false;
        OffsetRect(&rc, 0, -v->scrollY);
        Editable(v, f.focus.get());
        s->caret = std::min(TextIndexAt(v->memDc, rc, b, x, y), s->value.size());
        v->dirty = true;
        return true;
    }
    // Reached by a release or by a move without the button held; either ends a drag.
    if (message == WM_LBUTTONUP || message == WM_MOUSEMOVE) f.dragging = false;
    if (!f.popup) return false;
    POINT pt{x, y};
    bool inside = PtInRect(&f.popupRect, pt) != 0;
    // Rows start one pixel below the top edge: top 100, rows of 20, y 145, first 3 give 3 + 44 /
    // 20 = 5. Points past the last option clamp to it.
    int row = inside && f.popupRow > 0 ? f.popupFirst + (y - f.popupRect.top - 1) / f.popupRow : -1;
    int count = (int)OptionsOf(f.popup.get()).size();
    if (row >= count) row = count - 1;
    switch (message) {
    case WM_MOUSEMOVE:
        if (!inside) return false;
        if (row != f.popupHover) {
            f.popupHover = row;
            v->dirty = true;
        }
        return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (!inside) {
            // A press on the select itself closes the list; its click would open it again.
            RECT box{};
            dom_node* sel = f.popup.get();
            // The select's box is in document coordinates, so scrollY is added back to y.
            bool onSelect = NodeBox(v, sel, &box) && x >= box.left && x < box.right && y + v->scrollY >= box.top &&
                            y + v->scrollY < box.bottom;
            ClosePopup(v);
            return onSelect;
        }
        return true;
    case WM_LBUTTONUP:
        if (!inside) return false;
        {
            NodeRef keep = f.popup;
            ClosePopup(v);
            // Releasing over a row closes the list, then chooses the row.
            if (row >= 0) ChooseOption(v, keep.get(), row);
        }
        return true;
    default:
        // Other messages are consumed only over the list.
        return inside;
    }
}

// Only the visible window of labels is built, and the highlight is passed relative to the first
// shown row.
void PaintFormPopup(WvView* v, HDC dc) {
    FormState& f = v->forms;
    if (!f.popup) return;
    Box* b = v->render.BoxOf(f.popup.get());
    if (!b) return;
    std::vector<NodeRef> opts = OptionsOf(f.popup.get());
    std::vector<std::wstring> labels;
    for (int i = f.popupFirst; i < (int)opts.size() && i < f.popupFirst + f.popupVisible; ++i)
        labels.push_back(OptionLabel(opts[i].get()));
    PaintOptionList(dc, f.popupRect, b, labels, f.popupHover - f.popupFirst, f.popupRow);
}

bool FormWheel(WvView* v, int x, int y, int delta) {
    FormState& f = v->forms;
    if (!f.popup) return false;
    POINT pt{x, y};
    // Wheeling outside the list closes it and leaves the wheel to the page.
    if (!PtInRect(&f.popupRect, pt)) {
        ClosePopup(v);
        return false;
    }
    int count = (int)OptionsOf(f.popup.get()).size();
    // Positive deltas scroll up. First 10 and a notch of -120 gives 13, capped at count minus
    // visible rows.
    int first = f.popupFirst - delta / 40;  // three rows a notch
    f.popupFirst = std::max(0, std::min(std::max(0, count - f.popupVisible), first));
    v->dirty = true;
    return true;
}

// --- For the script bindings. -----------------------------------------------------------------

ControlState* ControlOf(WvView* v, dom_node* n) {
    return Get(v, n);
}

ControlState* EditableControl(WvView* v, dom_node* n) {
    return Editable(v, n);
}

std::wstring DefaultValueOf(dom_node* n) {
    return DefaultValue(n, KindOf(n));
}

void SetControlChecked(WvView* v, dom_node* n, bool on) {
    SetChecked(v, n, on);
}

void ClickControl(WvView* v, dom_node* n) {
    SyntheticClick(v, n);
}

NodeRef FormOwner(WvView* v, dom_node* n) {
    return FormOf(v, n);
}

void SubmitFormOf(WvView* v, dom_node* form, dom_node* submitter, bool fireEvent) {
    SubmitForm(v, form, submitter, fireEvent);
}

void ResetFormOf(WvView* v, dom_node* form) {
    ResetForm(v, form);
}

void FocusControl(WvView* v, dom_node* n) {
    // Script focus does nothing for elements that are not focusable, such as disabled or hidden
    // controls.
    if (!Focusable(n)) return;
    MoveFocus(v, n);
}

void BlurControl(WvView* v, dom_node* n) {
    // Blurs only when n holds focus.
    if (v->forms.focus.get() == n) MoveFocus(v, nullptr);
}

void SetFireOutcome(int outcome) {
    // Called by the script natives while Fire runs, to report the event's outcome bits.
    g_fireOutcome = outcome;
}

}  // namespace webview
