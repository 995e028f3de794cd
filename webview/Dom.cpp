/*
 * Wraps libdom's reference-counted node API in plain helpers and implements the Document. The
 * Document feeds a hubbub parser into a dom_document in chunks, parses fragments for inner HTML,
 * writes a subtree back out as HTML, and collects scripts and style sheets in document order.
 * Getters drop the reference libdom hands back (Borrow), so callers get pointers that stay valid
 * only while the node stays attached. The tree walks are iterative, climbing with ParentOf and
 * NextSibling, and whole trees are released in bounded-depth pieces. Begin must come before Feed
 * and Finish, and Drop releases the parser, the script numbers and the tree together.
 */
#include "Dom.h"

#include <hubbub/errors.h>
// namespace is a C++ keyword: this renames any use of it inside the C headers included below, and
// the #undef restores it before C++ code follows.
#define namespace dom_namespace_
extern "C" {
#include <dom/bindings/hubbub/parser.h>
}
#undef namespace

#include <algorithm>

#include "Text.h"

namespace webview {

namespace {

// A libdom string made from UTF-8, released when it goes out of scope.
class DomStr {
public:
    explicit DomStr(const std::string& s) { dom_string_create((const uint8_t*)s.data(), s.size(), &m_s); }
    ~DomStr() {
        if (m_s) dom_string_unref(m_s);
    }
    // Not copyable: the object owns one reference, which two copies would each release.
    DomStr(const DomStr&) = delete;
    DomStr& operator=(const DomStr&) = delete;
    dom_string* get() const { return m_s; }

private:
    dom_string* m_s = nullptr;
};

// Consumes the caller's reference. A null string, as a failed getter leaves it, gives an empty
// string.
std::string Take(dom_string* s) {
    if (!s) return std::string();
    std::string r(dom_string_data(s), dom_string_byte_length(s));
    dom_string_unref(s);
    return r;
}

// libdom returns new references from its getters; the tree keeps its nodes alive, so a node that
// is still attached can be handed out borrowed.
dom_node* Borrow(dom_node* n) {
    // The getter's reference is dropped at once. The pointer stays usable only because the parent
    // or document still references the node.
    if (n) dom_node_unref(n);
    return n;
}

// Reports success without doing anything, so script elements are built but never run by the
// parser.
dom_hubbub_error IgnoreScript(void*, dom_node*) {
    return DOM_HUBBUB_OK;
}

// Discards every parser message.
void Quiet(uint32_t, void*, const char*, ...) {}

// Returns null on failure. Begin still stores whatever *doc holds, and Feed and Finish then do
// nothing because m_parser is null.
dom_hubbub_parser* NewParser(dom_document** doc) {
    dom_hubbub_parser_params p{};
    p.enc = "UTF-8";  // the view converts every page to UTF-8 before parsing
    p.fix_enc = true;
    p.enable_script = true;  // <noscript> content is not shown
    p.script = IgnoreScript;
    p.msg = Quiet;
    dom_hubbub_parser* parser = nullptr;
    if (dom_hubbub_parser_create(&p, &parser, doc) != DOM_HUBBUB_OK) return nullptr;
    return parser;
}

// InnerHtml writes no close tag and no children for these elements.
bool IsVoidTag(const std::string& t) {
    static const char* kVoid[] = {"br", "img", "hr", "meta", "link", "input", "area", "base", "col", "wbr",
                                  "param", "source", "embed", "track"};
    for (const char* v : kVoid)
        if (t == v) return true;
    return false;
}

// With attr set, the double quote is also escaped, because InnerHtml writes attribute values
// inside double quotes. For example, a<b & "c" becomes a&lt;b &amp; &quot;c&quot;.
void Escape(const std::string& s, std::string& out, bool attr) {
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"' && attr) out += "&quot;";
        else out += c;
    }
}

}  // namespace

// Gives false for null, or when libdom cannot report a type. t starts at the count value, which
// matches no real type.
bool IsElement(dom_node* n) {
    dom_node_type t = DOM_NODE_TYPE_COUNT;
    return n && dom_node_get_node_type(n, &t) == DOM_NO_ERR && t == DOM_ELEMENT_NODE;
}

// CDATA sections count as text, so TextContent and InnerHtml include their contents.
bool IsText(dom_node* n) {
    dom_node_type t = DOM_NODE_TYPE_COUNT;
    return n && dom_node_get_node_type(n, &t) == DOM_NO_ERR && (t == DOM_TEXT_NODE || t == DOM_CDATA_SECTION_NODE);
}

// Lower-cased so that comparisons with literals such as "body" or "script" hold whatever case
// libdom reports.
std::string TagOf(dom_node* n) {
    if (!IsElement(n)) return std::string();
    dom_string* s = nullptr;
    dom_node_get_node_name(n, &s);
    return ToLower(Take(s));
}

dom_node* ParentOf(dom_node* n) {
    dom_node* p = nullptr;
    if (n) dom_node_get_parent_node(n, &p);
    return Borrow(p);
}

dom_node* FirstChild(dom_node* n) {
    dom_node* c = nullptr;
    if (n) dom_node_get_first_child(n, &c);
    return Borrow(c);
}

dom_node* NextSibling(dom_node* n) {
    dom_node* c = nullptr;
    if (n) dom_node_get_next_sibling(n, &c);
    return Borrow(c);
}

dom_node* PreviousSibling(dom_node* n) {
    dom_node* c = nullptr;
    if (n) dom_node_get_previous_sibling(n, &c);
    return Borrow(c);
}

dom_string* AttrName(const char* name) {
    // Callers name attributes with a handful of literals, asked for over and over: a small cache
    // by the name's address (its text checked too, as an address may come to hold another name)
    // in front of the map of every name made.
    struct Recent {
        const char* at = nullptr;
        std::string text;
        dom_string* name = nullptr;
    };
    static Recent recent[64];
    static std::unordered_map<std::string, dom_string*> names;
    // The slot comes from the address shifted right by 3 and masked to 0..63. For example, address
    // 0x1048 gives 521 & 63 = 9.
    Recent& r = recent[(reinterpret_cast<uintptr_t>(name) >> 3) & 63];
    // Both the address and the text must match, so a reused address that now holds another name
    // falls through to the map.
    if (r.at == name && r.text == name) return r.name;
    auto it = names.find(name);
    // Each distinct name is interned once and never released, so the returned pointers stay valid
    // for the whole process.
    if (it == names.end()) {
        dom_string* s = nullptr;
        dom_string_create_interned((const uint8_t*)name, strlen(name), &s);
        it = names.emplace(name, s).first;
    }
    r.at = name;
    r.text = name;
    r.name = it->second;
    return r.name;
}

bool GetAttr(dom_node* e, dom_string* name, std::string* value) {
    if (!IsElement(e)) return false;
    dom_string* v = nullptr;
    // Names are lower case, as the HTML parser and setAttribute make them: looked up as they are,
    // without the HTML element's lower-casing of the name on every call.
    if (dom_element_get_attribute_ns(e, nullptr, name, &v) != DOM_NO_ERR || !v) return false;
    // value may be null when only presence is asked.
    if (value) value->assign(dom_string_data(v), dom_string_byte_length(v));
    dom_string_unref(v);
    return true;
}

bool GetAttr(dom_node* e, const char* name, std::string* value) {
    return GetAttr(e, AttrName(name), value);
}

// Gives an empty string both when the attribute is absent and when it is present but empty;
// GetAttr tells the two apart.
std::string Attr(dom_node* e, const char* name) {
    std::string v;
    GetAttr(e, name, &v);
    return v;
}

void SetAttr(dom_node* e, const std::string& name, const std::string& value) {
    if (!IsElement(e)) return;
    DomStr k(ToLower(name)), v(value);
    // libdom reads an element's classes when its class attribute is made, not when an existing
    // one's value changes: made anew, so that selectors see the new classes.
    if (ToLower(name) == "class") dom_element_remove_attribute(e, k.get());
    dom_element_set_attribute(e, k.get(), v.get());
}

void RemoveAttr(dom_node* e, const std::string& name) {
    if (!IsElement(e)) return;
    DomStr k(ToLower(name));
    dom_element_remove_attribute(e, k.get());
}

// Order follows libdom's attribute map. Each item's reference is released after it is read, and
// the map's reference is released at the end.
std::vector<std::pair<std::string, std::string>> Attrs(dom_node* e) {
    std::vector<std::pair<std::string, std::string>> out;
    dom_namednodemap* map = nullptr;
    if (!IsElement(e) || dom_node_get_attributes(e, &map) != DOM_NO_ERR || !map) return out;
    dom_ulong n = 0;
    dom_namednodemap_get_length(map, &n);
    for (dom_ulong i = 0; i < n; ++i) {
        dom_node* a = nullptr;
        // An item that cannot be fetched is skipped, and the list goes on.
        if (dom_namednodemap_item(map, i, &a) != DOM_NO_ERR || !a) continue;
        dom_string *name = nullptr, *value = nullptr;
        dom_node_get_node_name(a, &name);
        dom_node_get_node_value(a, &value);
        std::string nm = Take(name);
        out.emplace_back(nm, Take(value));
        dom_node_unref(a);
    }
    dom_namednodemap_unref(map);
    return out;
}

// Null, or a node without character data, gives an empty string.
std::string CharacterData(dom_node* t) {
    dom_string* s = nullptr;
    if (!t || dom_characterdata_get_data(t, &s) != DOM_NO_ERR) return std::string();
    return Take(s);
}

// Only full quirks counts; a limited-quirks document gives false.
bool IsQuirksDocument(dom_node* n) {
    dom_document* doc = nullptr;
    if (!n || dom_node_get_owner_document(n, &doc) != DOM_NO_ERR || !doc) return false;
    dom_document_quirks_mode mode = DOM_DOCUMENT_QUIRKS_MODE_NONE;
    dom_document_get_quirks_mode(doc, &mode);
    dom_node_unref(doc);
    return mode == DOM_DOCUMENT_QUIRKS_MODE_FULL;
}

std::string TextContent(dom_node* n) {
    if (!n) return std::string();
    if (IsText(n)) return CharacterData(n);
    // Iterative: the tree may be very deep.
    std::string out;
    dom_node* c = FirstChild(n);
    while (c) {
        if (IsText(c)) out += CharacterData(c);
        // Only elements are descended into.
        dom_node* down = IsElement(c) ? FirstChild(c) : nullptr;
        if (down) {
            c = down;
            continue;
        }
        while (c && c != n && !NextSibling(c)) c = ParentOf(c);
        c = c && c != n ? NextSibling(c) : nullptr;
    }
    return out;
}

// Inclusive: Contains(n, n) is true. It climbs from c, so the cost grows with c's depth, and a
// null c gives false.
bool Contains(dom_node* n, dom_node* c) {
    for (; c; c = ParentOf(c))
        if (c == n) return true;
    return false;
}

namespace {
// libdom frees a tree recursively, one C stack frame chain per level: a tree thousands of levels
// deep would overflow the stack. Releases parentless n (taking over one reference) in pieces of
// at most kPieceDepth levels, each cut off its parent before anything is freed.
const int kPieceDepth = 128;

// Does nothing for a parentless node. remove_child hands back a reference to the removed node,
// which is dropped here. The caller must already hold its own reference, or the node could be
// freed as it leaves its parent.
void Detach(dom_node* n) {
    dom_node* parent = nullptr;
    dom_node_get_parent_node(n, &parent);
    if (!parent) return;
    dom_node* removed = nullptr;
    dom_node_remove_child(parent, n, &removed);
    if (removed) dom_node_unref(removed);
    dom_node_unref(parent);
}

// Each piece is walked depth-first, no more than kPieceDepth levels below its root. Nodes at
// exactly that depth are collected, then referenced and detached as roots of later pieces, and
// only then is the piece's reference dropped. So each libdom free recurses through at most
// kPieceDepth + 1 levels. For example, a chain of 300 nested nodes is freed as pieces rooted at
// depths 0, 128 and 256, the last holding 44 nodes. keepRoot leaves the first piece's reference
// with the caller.
void ReleaseTree(dom_node* n, bool keepRoot) {
    std::vector<dom_node*> pieces{n};
    bool first = true;
    while (!pieces.empty()) {
        dom_node* piece = pieces.back();
        pieces.pop_back();
        std::vector<dom_node*> cut;
        dom_node* c = piece;
        int depth = 0;
        while (c) {
            // At the cut depth, children are not visited; that node becomes its own piece.
            dom_node* down = depth < kPieceDepth ? FirstChild(c) : nullptr;
            if (depth == kPieceDepth) cut.push_back(c);
            if (down) {
                c = down;
                ++depth;
                continue;
            }
            while (c && c != piece && !NextSibling(c)) {
                c = ParentOf(c);
                --depth;
            }
            c = c && c != piece ? NextSibling(c) : nullptr;
        }
        for (dom_node* k : cut) {
            // This extra reference keeps k alive after Detach drops the parent's hold. It is the
            // reference released when k's own piece ends.
            dom_node_ref(k);
            Detach(k);
            pieces.push_back(k);
        }
        if (!(first && keepRoot)) dom_node_unref(piece);
        first = false;
    }
}

void RemoveChildren(dom_node* e) {
    // FirstChild is read again on each pass, since detaching moves the next child into first
    // place.
    while (dom_node* c = FirstChild(e)) {
        dom_node_ref(c);
        Detach(c);
        ReleaseTree(c, false);
    }
}

}  // namespace

Document::Document() {
    // A fresh Document already holds a parsed empty page, so Root and Body work before any load.
    Parse("", "about:blank");
}

Document::~Document() {
    Drop();
}

// Releases the references held by script numbers, then the tree in depth-bounded pieces.
// m_generation, m_url and the image table are left for Begin to handle.
void Document::Drop() {
    if (m_parser) dom_hubbub_parser_destroy(m_parser);
    m_parser = nullptr;
    for (dom_node* n : m_byId) dom_node_unref(n);
    m_byId.clear();
    m_ids.clear();
    if (m_doc) ReleaseTree((dom_node*)m_doc, false);
    m_doc = nullptr;
}

void Document::Begin(const std::string& url) {
    Drop();
    // Bumped before the new parser exists, so caches see the change even if parser creation fails.
    ++m_generation;
    m_url = url;
    m_images.clear();
    m_imageIndex.clear();
    m_parser = NewParser(&m_doc);
}

void Document::Feed(const char* data, size_t n) {
    // Ignored when no parse is in progress (before Begin, after Finish, or after a failed parser
    // creation) and for empty chunks.
    if (m_parser && n) dom_hubbub_parser_parse_chunk(m_parser, (const uint8_t*)data, n);
}

void Document::Finish() {
    if (!m_parser) return;
    // Completing lets hubbub close any open elements. Once the parser is destroyed, Parsing() is
    // false, and a second call returns early.
    dom_hubbub_parser_completed(m_parser);
    dom_hubbub_parser_destroy(m_parser);
    m_parser = nullptr;
}

void Document::Parse(const std::string& utf8, const std::string& url) {
    Begin(url);
    Feed(utf8.data(), utf8.size());
    Finish();
}

dom_node* Document::Root() const {
    dom_element* e = nullptr;
    if (m_doc) dom_document_get_document_element(m_doc, &e);
    // Null when there is no document.
    return Borrow((dom_node*)e);
}

// Only the root's direct children are searched. A page without a body child falls back to the
// root, as does a missing root, which gives null.
dom_node* Document::Body() const {
    dom_node* root = Root();
    for (dom_node* c = FirstChild(root); c; c = NextSibling(c))
        if (TagOf(c) == "body") return c;
    return root;
}

dom_node* Document::ElementById(const std::string& id) const {
    // An empty id gives null without asking libdom.
    if (!m_doc || id.empty()) return nullptr;
    DomStr s(id);
    dom_element* e = nullptr;
    dom_document_get_element_by_id(m_doc, s.get(), &e);
    return Borrow((dom_node*)e);
}

// Numbers are 1-based positions in m_byId, which leaves 0 for "no node". The first call for a node
// takes a reference that is kept until Drop, and later calls return the same number. For example,
// the first three nodes asked for get 1, 2 and 3.
uint32_t Document::IdOf(dom_node* n) {
    if (!n) return 0;
    auto it = m_ids.find(n);
    if (it != m_ids.end()) return it->second;
    dom_node_ref(n);
    m_byId.push_back(n);
    uint32_t id = (uint32_t)m_byId.size();
    m_ids[n] = id;
    return id;
}

dom_node* Document::ById(uint32_t id) const {
    // Out-of-range ids, 0 included, give null.
    return id && id <= m_byId.size() ? m_byId[id - 1] : nullptr;
}

// hubbub's fragment parser builds a full html/head/body tree inside a temporary fragment. The
// body's children are moved into a new fragment of this document, and the temporary one is
// released with whatever remains. Gives null when parser or fragment creation fails, or when no
// body element was produced.
dom_node* Document::ParseFragment(const std::string& utf8) {
    if (!m_doc) return nullptr;
    dom_hubbub_parser_params p{};
    p.enc = "UTF-8";
    p.fix_enc = true;
    p.enable_script = true;
    p.script = IgnoreScript;
    p.msg = Quiet;
    dom_hubbub_parser* parser = nullptr;
    dom_document_fragment* frag = nullptr;
    if (dom_hubbub_fragment_parser_create(&p, m_doc, &parser, &frag) != DOM_HUBBUB_OK) return nullptr;
    // The fragment is parsed as a whole page: its content is what lands in the body.
    std::string page = "<body>" + utf8;
    dom_hubbub_parser_parse_chunk(parser, (const uint8_t*)page.data(), page.size());
    dom_hubbub_parser_completed(parser);
    dom_hubbub_parser_destroy(parser);
    dom_node* html = nullptr;
    for (dom_node* c = FirstChild((dom_node*)frag); c; c = NextSibling(c))
        if (TagOf(c) == "html") html = c;
    dom_node* body = nullptr;
    for (dom_node* c = FirstChild(html); c; c = NextSibling(c))
        if (TagOf(c) == "body") body = c;
    dom_document_fragment* out = nullptr;
    if (body && dom_document_create_document_fragment(m_doc, &out) == DOM_NO_ERR && out) {
        while (dom_node* c = FirstChild(body)) {
            // Holding c keeps it alive between leaving the body and joining the new fragment.
            dom_node_ref(c);
            dom_node* removed = nullptr;
            dom_node_remove_child(body, c, &removed);
            if (removed) dom_node_unref(removed);
            dom_node* added = nullptr;
            dom_node_append_child((dom_node*)out, c, &added);
            if (added) dom_node_unref(added);
            dom_node_unref(c);
        }
    }
    // Releases the temporary fragment, including the body, which is now empty.
    ReleaseTree((dom_node*)frag, false);
    return (dom_node*)out;
}

void Document::SetInnerHtml(dom_node* e, const std::string& utf8) {
    if (!IsElement(e) || !m_doc) return;
    dom_node* frag = ParseFragment(utf8);
    // The old children are removed even when the parse fails, which leaves the element empty.
    RemoveChildren(e);
    if (!frag) return;
    // Appending a fragment moves its children.
    dom_node* added = nullptr;
    dom_node_append_child(e, frag, &added);
    if (added) dom_node_unref(added);
    dom_node_unref(frag);
}

// Writes e's children, not e itself. Text inside script and style is copied as is, and other text
// is escaped. For example, <p class="a">x&y</p> is written as <p class="a">x&amp;y</p>.
std::string Document::InnerHtml(dom_node* e) const {
    std::string out;
    if (!e) return out;
    // Iterative walk: open tags on the way down, close tags on the way up.
    dom_node* c = FirstChild(e);
    while (c) {
        bool descend = false;
        if (IsText(c)) {
            std::string parent = TagOf(ParentOf(c));
            if (parent == "script" || parent == "style") out += CharacterData(c);
            else Escape(CharacterData(c), out, false);
        } else if (IsElement(c)) {
            std::string tag = TagOf(c);
            out += "<" + tag;
            for (const auto& a : Attrs(c)) {
                out += " " + a.first + "=\"";
                Escape(a.second, out, true);
                out += "\"";
            }
            out += ">";
            // Comments and other node types write nothing. Void elements are never descended into.
            descend = !IsVoidTag(tag);
        }
        if (descend) {
            if (dom_node* down = FirstChild(c)) {
                c = down;
                continue;
            }
            // An element without children is closed at once.
            out += "</" + TagOf(c) + ">";
        }
        // Each ancestor the walk climbs out of gets its close tag, except e itself.
        while (c && c != e && !NextSibling(c)) {
            c = ParentOf(c);
            if (c && c != e) out += "</" + TagOf(c) + ">";
        }
        c = c && c != e ? NextSibling(c) : nullptr;
    }
    return out;
}

// A text node has its data replaced. Any other node loses all its children and gets one new text
// node, or none when utf8 is empty.
void Document::SetTextContent(dom_node* n, const std::string& utf8) {
    if (!n) return;
    DomStr s(utf8);
    if (IsText(n)) {
        dom_characterdata_set_data(n, s.get());
        return;
    }
    RemoveChildren(n);
    dom_text* t = nullptr;
    if (utf8.empty() || dom_document_create_text_node(m_doc, s.get(), &t) != DOM_NO_ERR || !t) return;
    dom_node* added = nullptr;
    dom_node_append_child(n, (dom_node*)t, &added);
    if (added) dom_node_unref(added);
    dom_node_unref(t);
}

namespace {
// Calls f for every element in document order, without recursion.
template <class F> void ForEachElement(dom_node* root, F f) {
    // f returns whether to descend into the element. False skips its subtree, but the walk goes on
    // with its siblings. Non-elements are passed over without calling f.
    dom_node* c = root;
    while (c) {
        bool descend = IsElement(c) && f(c);
        if (descend) {
            if (dom_node* down = FirstChild(c)) {
                c = down;
                continue;
            }
        }
        while (c && c != root && !NextSibling(c)) c = ParentOf(c);
        c = c && c != root ? NextSibling(c) : nullptr;
    }
}
}  // namespace

std::vector<Document::Script> Document::CollectScripts() const {
    std::vector<Script> out;
    ForEachElement(Root(), [&](dom_node* n) {
        if (TagOf(n) != "script") return true;
        std::string type;
        // A non-blank type that does not contain "javascript" skips the element. For example,
        // text/javascript is kept and module is skipped. A script's own children are never walked.
        if (GetAttr(n, "type", &type) && !Trim(type).empty() && ToLower(type).find("javascript") == std::string::npos)
            return false;
        Script s;
        std::string src;
        // A non-blank src wins over inline text, and it is resolved against the page URL.
        if (GetAttr(n, "src", &src) && !Trim(src).empty()) {
            s.external = true;
            s.src = ResolveUrl(m_url, src);
        } else {
            s.code = TextContent(n);
        }
        out.push_back(std::move(s));
        return false;
    });
    return out;
}

std::vector<Document::Sheet> Document::CollectSheets() const {
    std::vector<Sheet> out;
    ForEachElement(Root(), [&](dom_node* n) {
        std::string tag = TagOf(n);
        if (tag == "style") {
            Sheet s;
            s.text = TextContent(n);
            out.push_back(std::move(s));
            return false;
        }
        if (tag == "link") {
            // rel is padded with spaces and its whitespace made into spaces, so that " stylesheet
            // " matches whole words only. "alternate stylesheet" is excluded.
            std::string rel = " " + ToLower(Attr(n, "rel")) + " ", href = Trim(Attr(n, "href"));
            for (char& ch : rel)
                if (isspace((unsigned char)ch)) ch = ' ';
            if (rel.find(" stylesheet ") != std::string::npos && rel.find(" alternate ") == std::string::npos &&
                !href.empty()) {
                Sheet s;
                s.external = true;
                s.href = ResolveUrl(m_url, href);
                out.push_back(std::move(s));
            }
            return false;
        }
        // The contents of script and template are not searched for sheets.
        return tag != "script" && tag != "template";
    });
    return out;
}

int Document::ImageFor(const std::string& absoluteUrl) {
    // A page of thousands of pictures asks this for each of them in every layout pass.
    auto found = m_imageIndex.emplace(absoluteUrl, (int)m_images.size());
    if (found.second) {
        m_images.emplace_back();
        m_images.back().url = absoluteUrl;
    }
    return found.first->second;
}

}  // namespace webview
